#include "tests/support/P2pTvPlayer.h"

#include <stdexcept>

#include "app/engine/AsfFormat.h"
#include "tests/support/AsfMedia.h"

namespace testsupport {

namespace {

size_t Le16At(const std::string& s, size_t at) {
  return static_cast<uint8_t>(s[at]) | (static_cast<size_t>(static_cast<uint8_t>(s[at + 1])) << 8);
}

// The padding a packet declares (0 when its length type has no padding field).
size_t DeclaredPadding(const std::string& p) {
  switch (static_cast<uint8_t>(p[3])) {
    case 0x08:
    case 0x09: return static_cast<uint8_t>(p[5]);
    case 0x11: return Le16At(p, 5);
    default: return 0;
  }
}

// Where the send time of a packet of ffmpeg's forms (and of 0x08) stands.
size_t SendTimeOffset(const std::string& p) {
  switch (static_cast<uint8_t>(p[3])) {
    case 0x08:
    case 0x09: return 6;
    case 0x11: return 7;
    case 0x00:
    case 0x01: return 5;
    default: throw std::runtime_error("P2pTvPlayer: a packet of a form ffmpeg does not write");
  }
}

// A packet of the several-payload form (ffmpeg writes 0x01, 0x09 and 0x11) that holds one
// payload, rewritten in the single-payload form 0x08: the payload-flags byte and the payload's
// length field go, the 1-byte padding length grows by what the packet header lost. False (the
// packet unchanged) for any other packet.
bool ToSinglePayloadForm(std::string& p) {
  const uint8_t type = static_cast<uint8_t>(p[3]);
  size_t sendAt;
  if (type == 0x01) sendAt = 5;
  else if (type == 0x09) sendAt = 6;
  else if (type == 0x11) sendAt = 7;
  else return false;
  const size_t flagsAt = sendAt + 6;
  const uint8_t flags = static_cast<uint8_t>(p[flagsAt]);
  if ((flags & 0x3F) != 1 || (flags >> 6) != 2) return false;
  const size_t h = flagsAt + 1;
  const size_t rep = static_cast<uint8_t>(p[h + 6]);
  const size_t lengthAt = h + 7 + rep;
  const size_t length = Le16At(p, lengthAt);
  const size_t used = 12 + 7 + rep + length;
  if (lengthAt + 2 + length > p.size() || used > p.size() || p.size() - used > 255) return false;
  std::string out = p.substr(0, 5);
  out[3] = 0x08;
  out.push_back(static_cast<char>(p.size() - used));
  out += p.substr(sendAt, 6);                  // send time and duration
  out += p.substr(h, 7 + rep);                 // payload header and replicated data
  out += p.substr(lengthAt + 2, length);       // the payload's data
  out.resize(p.size(), '\0');
  p = out;
  return true;
}

}  // namespace

P2pTvPlayer::P2pTvPlayer(const std::string& asf, Options options, int timeLimitMs)
    : LoopbackServer(timeLimitMs), options_(options) {
  const TAsfHeaderInfo h = ReadAsfHeader(reinterpret_cast<const uint8_t*>(asf.data()), asf.size());
  if (h.Status != arOk || h.MinPacketSize == 0) throw std::runtime_error("P2pTvPlayer: not an ASF file: " + h.Error);
  header_ = asf.substr(0, h.HeaderLength);
  for (uint64_t k = options.firstPacket; k < h.PacketCount; ++k) {
    std::string p = asf.substr(h.HeaderLength + k * h.MinPacketSize, h.MinPacketSize);
    if (p.size() != h.MinPacketSize) break;
    if (ToSinglePayloadForm(p)) ++converted_;
    payloadBytes_.push_back(p.size() - DeclaredPadding(p));
    sendTimeAt_.push_back(SendTimeOffset(p));
    packets_.push_back(p);
  }
}

P2pTvPlayer::~P2pTvPlayer() { Stop(); }

std::string P2pTvPlayer::RelayedFile() const {
  std::string f = header_;
  for (const std::string& p : packets_) f += p;
  return f;
}

std::vector<std::string> P2pTvPlayer::Requests() const {
  std::lock_guard<std::mutex> g(mu_);
  return requests_;
}

void P2pTvPlayer::Serve(FixtureConn& c, int) {
  std::string request;
  if (!c.ReadUntil("\r\n\r\n", request)) return;
  {
    std::lock_guard<std::mutex> g(mu_);
    requests_.push_back(request);
  }
  std::string out;
  if (options_.replyHeader)
    out += "HTTP/1.0 200 OK\r\nServer: P2P TV player\r\nContent-Type: application/octet-stream\r\n\r\n";
  uint32_t seq = 0;
  switch (options_.header) {
    case Wrap::kBare: out += header_; break;
    case Wrap::kHeaderChunk: out += MmshChunk('H', header_, seq++, 0x0C); break;
    case Wrap::kDataChunk: out += MmshChunk('D', header_, seq++, 0); break;
  }
  for (size_t k = 0; k < packets_.size(); ++k)
    out += options_.chunkedPackets ? MmshChunk('D', packets_[k].substr(0, payloadBytes_[k]), seq++, 0) : packets_[k];
  if (c.Write(out)) c.Close();
}

}  // namespace testsupport
