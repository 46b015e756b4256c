// A loopback Windows Media server that serves one ASF file three ways on one port, told apart by
// what the client sends first:
// - MMS over HTTP: the header request (reply with the "$H" chunk) and the play request
//   ("Pragma: xPlayStrm=1": "$H", one "$D" chunk per data packet from the packet whose send time
//   reaches stream-time, "$E" at the end); the stream-switch entries are recorded.
// - MMS over TCP: the command dialogue (connect, funnel information, transport, open file, read
//   block with the header packets, stream selection, start playing from a packet number), the
//   data packets, an optional ping before the data (the pong is recorded), the end of the stream
//   and an optional stream change (end of stream with a continuing playlist, stream change, the
//   header again and the data again).
// - RTSP with the Windows Media extensions: OPTIONS, DESCRIBE (SDP with the ASF header as
//   "a=pgmpu" Base64, one media section per ASF stream), SETUP with interleaved RTP over TCP,
//   GET_PARAMETER, PLAY (each ASF packet in one RTP packet of the x-asf-pf payload, on the first
//   channel set up), and the end-of-stream SET_PARAMETER notice.
// It can cut the connection after some data packets, stall there instead, or send one data unit
// with a length that does not fit what follows.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/LoopbackServer.h"

namespace testsupport {

class WmsServer : public LoopbackServer {
 public:
  struct Options {
    bool live = false;              // a broadcast: features="broadcast", a=type:broadcast ...
    int cutAfterPackets = -1;       // close after this many data packets (-1: never)
    bool stall = false;             // with cutAfterPackets: stop sending but keep the connection
    bool brokenLength = false;      // with cutAfterPackets: the next unit's length runs past what is sent
    int cuts = -1;                  // with cutAfterPackets: how many connections are cut; later ones get
                                    // the rest of the stream (-1: every one)
    size_t headerChunk = 0;         // the header in pieces of this size (0: one piece)
    bool ping = false;              // MMS over TCP: a ping before the data
    bool streamChange = false;      // MMS over TCP: a stream change after the data
    // With streamChange: the change comes after the first stream's packet with this number
    // (-1: after its last packet), and the next stream is this ASF file (empty: the same file).
    int streamChangeAt = -1;
    std::string nextAsf;
    std::string authPackage = "NTLM";  // named in the connect reply ("NTLM" or "BASIC")
    // MMS over TCP: the open-file command is answered by a security challenge of authPackage's
    // kind. BASIC: the client's response must carry login (user:password), else the open
    // fails with access denied. NTLM: the client's first response (a NEGOTIATE message) gets
    // a second challenge (result 1, with a CHALLENGE message), its second response the open.
    bool challenge = false;
    std::string login = "user:secret";
    // RTSP: DESCRIBE is refused with 401 and this WWW-Authenticate value (empty: no refusal).
    std::string rtspChallenge;
    // Each connection's data is sent at this many bytes per second (0: as fast as the client
    // reads), as real servers send at a multiple of the stream's rate.
    int64_t pacedBytesPerSecond = 0;
    // The header's play duration says this many ms more than the packets carry, as the headers
    // of recordings cut short do.
    int announcedExtraMs = 0;
    // RTSP: the end-of-stream notice of the server's SET_PARAMETER stands in its last header
    // line (else a Content-Length line follows it).
    bool noticeInLastLine = false;
  };

  WmsServer(std::string asf, Options options, int timeLimitMs = 20000);
  ~WmsServer() override;

  const std::string& asf() const { return asf_; }
  size_t headerLength() const { return headerLength_; }
  size_t packetSize() const { return packetSize_; }
  size_t packetCount() const { return packets_.size(); }
  size_t nextPacketCount() const { return packets2_.size(); }
  uint32_t sendTime(size_t packet) const;

  // What clients asked: request lines and headers (MMSH, RTSP) and MMS command numbers.
  std::vector<std::string> Requests() const;
  std::vector<int> MmsCommands() const;
  // Waits until at least count of the recorded requests begin with prefix; false when timeoutMs
  // pass first.
  bool WaitForRequests(const std::string& prefix, size_t count, int timeoutMs) const;
  // Data packets sent so far, over all connections.
  int PacketsSent() const;

 protected:
  void Serve(FixtureConn& c, int index) override;

 private:
  void ServeMmsh(FixtureConn& c);
  void ServeMmst(FixtureConn& c);
  void ServeRtsp(FixtureConn& c);
  // False when the connection is to end now (cut or stall reached, or the write failed).
  bool SendDataUnit(FixtureConn& c, const std::string& unit, const std::string& brokenUnit);
  void Record(const std::string& text);
  size_t FirstPacketAtTime(uint64_t ms) const;

  std::string asf_;
  Options o_;
  std::string header_;  // the header unit: Header Object + Data Object header
  size_t headerLength_ = 0, packetSize_ = 0;
  uint64_t durationMs_ = 0;
  std::vector<std::string> packets_;
  std::string header2_;  // the next stream's, after a stream change
  std::vector<std::string> packets2_;
  std::vector<int> streams_;  // ASF stream numbers
  std::vector<bool> video_;

  mutable std::mutex mu_;
  mutable std::condition_variable recorded_;  // a request was recorded
  std::vector<std::string> requests_;
  std::vector<int> commands_;
  int sent_ = 0;
  int cutsDone_ = 0;
};

}  // namespace testsupport
