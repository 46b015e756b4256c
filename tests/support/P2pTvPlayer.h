// A local P2P TV player, as a P2P TV task meets one: it relays a channel on a loopback HTTP
// port, built from an ASF file that ffmpeg made. To each GET it answers with an HTTP reply header
// (optional), the file's header unit (bare, in a "$H" chunk or in a "$D" chunk), then the
// file's data packets from a given packet on, bare or each in a "$D" chunk without its
// padding, and closes the connection (the channel ends). The packets that hold one payload in
// the several-payload form are relayed in the single-payload form with a 1-byte padding length
// (length type 0x08), as players relaying a Windows Media server's channel send them.
//
//   P2pTvPlayer player(FfmpegAsfOffset(100), {});
//   player.Start();                 // then record http://127.0.0.1:<player.port()>/
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "tests/support/LoopbackServer.h"

namespace testsupport {

class P2pTvPlayer : public LoopbackServer {
 public:
  enum class Wrap { kBare, kHeaderChunk, kDataChunk };
  struct Options {
    bool replyHeader = true;      // "HTTP/1.0 200 OK" and its lines before the stream
    Wrap header = Wrap::kBare;    // how the header unit comes
    bool chunkedPackets = false;  // each data packet in a "$D" chunk
    size_t firstPacket = 0;       // the channel was joined at this packet of the file
  };

  P2pTvPlayer(const std::string& asf, Options options, int timeLimitMs = 20000);
  ~P2pTvPlayer() override;

  // The data packets relayed to each connection, and how many of them in the 0x08 form.
  size_t packetCount() const { return packets_.size(); }
  size_t singlePayloadPackets() const { return converted_; }
  // Where the send time of relayed packet k stands in it.
  size_t SendTimeAt(size_t k) const { return sendTimeAt_.at(k); }
  // The ASF file of what is relayed: the header unit and the relayed packets, each padded to
  // the packet size, as a file of the same packets would hold them.
  std::string RelayedFile() const;
  // The request lines and headers the player was sent.
  std::vector<std::string> Requests() const;

 protected:
  void Serve(FixtureConn& c, int index) override;

 private:
  Options options_;
  std::string header_;
  std::vector<std::string> packets_;  // whole packets of the packet size
  std::vector<size_t> payloadBytes_;  // per packet: its bytes without the padding
  std::vector<size_t> sendTimeAt_;
  size_t converted_ = 0;
  mutable std::mutex mu_;
  std::vector<std::string> requests_;
};

}  // namespace testsupport
