// A loopback Real/Helix RTSP server that serves one RealMedia file (made by ffmpeg's rm muxer) in
// the Real dialogue:
// - OPTIONS: "Server:" line, Session, "RealChallenge1:" with a 32-digit challenge;
// - DESCRIBE: optionally 401 first ("WWW-Authenticate: RN5 realm=..., nonce=\"...\"" or Basic),
//   then 200 with ETag, Content-Base and the Real SDP (StreamCount, Base64 Title/Author/
//   Copyright, LiveStream, per stream m= line, control:streamid=n, length:npt, rtpmap, the bit
//   rate and packet size attributes, StreamName, mimetype and the MDPR type-specific data as
//   OpaqueData, the video stream's wrapped in an MLTI buffer);
// - SETUP streamid=n: stream 0 must carry "RealChallenge2: r, sd=s" with the Marrin stand-in's
//   response and its sd, and "If-Match:" with the ETag; later ones "Session:";
// - SET_PARAMETER must subscribe to every stream;
// - PLAY from "Range: npt=start-": the reply and the first data frames in one write, then each
//   packet at or after start as one "$" frame with an RDT data packet (flags 0x40 stream 0, 0x42
//   stream 1, a sequence number per stream from 0, the key-frame bit, the timestamp, the payload),
//   a status packet in front of some, then the end packet "$ 00 00 0B 82 FF".
// DESCRIBE may carry an ALERT line (a server's notice to the player). It can be live, pace each connection's data, cut the first connection after some packets, send
// broken text there instead, put a server SET_PARAMETER into the data, and write the data in
// small pieces. Checked against ffmpeg's own RTSP client (see the tests).
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "tests/support/LoopbackServer.h"
#include "tests/support/RealMediaFile.h"

namespace testsupport {

class RealRtspServer : public LoopbackServer {
 public:
  struct Options {
    std::string path = "/media/clip.rm";
    bool live = false;
    int auth = 0;                      // 0 none, 1 Basic, 2 RN5
    std::string user = "user", password = "secret";
    bool checkChallenge = true;        // refuse SETUP without the right RealChallenge2
    std::string serverLine = "Helix Server Version 11.1.2.2464 (linux-2.6-glibc23-i686) (RealServer compatible)";
    int cutAfterPackets = -1;          // the first connection closes after this many packets
    bool brokenAtCut = false;          // ... sends broken text there instead of closing
    int inBandRequestAt = -1;          // a server SET_PARAMETER before this packet
    int bytesPerSecond = 0;            // pacing of each connection's data (0: as fast as it goes)
    size_t pieceSize = 0;              // data written in pieces of this size (0: whole frames)
    bool playDataWithReply = true;     // the PLAY reply and the first frames in one write
    std::string smil;                  // serve this SMIL text (one application stream) instead
    std::string alert;                 // an "Alert:" line of this text behind the DESCRIBE reply's headers
    std::string etag;                  // the ETag (a session of the player) instead of the built-in one
  };

  RealRtspServer(std::string rm, Options options, int timeLimitMs = 20000);
  ~RealRtspServer() override;

  std::string Url() const;  // rtsp://127.0.0.1:port + path
  const RmFile& file() const { return file_; }

  // Everything the clients sent: request heads in order, and the answers to our SET_PARAMETER.
  std::vector<std::string> Requests() const;
  std::vector<std::string> Answers() const;
  // What the clients sent from PLAY on while the data went out (keep-alives).
  std::string SentDuringData() const;
  // What went wrong with a request (empty when nothing did).
  std::vector<std::string> Complaints() const;
  int PacketsSent() const;
  int PlayCount() const;

  // One "$" frame with the RDT data packet of p (flags 0x40 | stream << 1, sequence seq), a
  // 3-byte status packet in front of it when asked.
  static std::string RdtFrameOf(const RmPacket& p, uint16_t seq, bool statusInFront);

 protected:
  void Serve(FixtureConn& c, int index) override;

 private:
  std::string Sdp() const;
  std::string Frame(size_t packet, uint16_t seq) const;
  bool SendData(FixtureConn& c, int index, int64_t startMs, std::string pending);
  void Complain(const std::string& what);

  std::string rm_;
  Options o_;
  RmFile file_;
  std::string challenge_ = "4cd9a3b1d0e5f6a7b8c9d0e1f2a3b4c5";
  std::string nonce_ = "9f8e7d6c5b4a3921";
  std::string etag_ = "RTSP-ETag-7731";

  mutable std::mutex mu_;
  std::vector<std::string> requests_, answers_, complaints_;
  std::string duringData_;
  int sent_ = 0;
  int plays_ = 0;
};

}  // namespace testsupport
