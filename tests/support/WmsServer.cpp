#include "tests/support/WmsServer.h"

#include <chrono>
#include <thread>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "app/engine/AsfFormat.h"
#include "app/engine/Base64.h"
#include "platform/Base64.h"
#include "platform/CodePage.h"
#include "tests/support/AsfMedia.h"

namespace testsupport {

namespace {

const uint8_t* U(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The value of the first header line "name: value" of a request (case-insensitive name).
std::string HeaderValue(const std::string& head, const std::string& name) {
  const std::string l = Lower(head);
  const size_t p = l.find("\n" + Lower(name) + ":");
  if (p == std::string::npos) return "";
  size_t v = p + name.size() + 2;
  while (v < head.size() && head[v] == ' ') ++v;
  const size_t e = head.find_first_of("\r\n", v);
  return head.substr(v, e - v);
}

// An MMS command packet from the server: message id command | 0x00040000, then the fields.
std::string ServerCommand(uint16_t command, const std::string& fields, uint32_t seq = 0) {
  std::string body;
  PutLe16(body, command);
  PutLe16(body, 0x0004);
  body += fields;
  while ((body.size() + 36) % 8) body.push_back('\0');
  std::string p("\x01\x00\x00\x00\xCE\xFA\x0B\xB0", 8);
  PutLe32(p, static_cast<uint32_t>(body.size() + 20));
  p += "MMS ";
  PutLe32(p, static_cast<uint32_t>((body.size() + 20) / 8));
  PutLe32(p, seq);
  p.append(8, '\0');
  PutLe32(p, static_cast<uint32_t>((body.size() + 4) / 8));
  return p + body;
}

// MMS data packet: location id, incarnation, flags, length (8 + payload).
std::string MmsDataPacket(uint32_t location, uint8_t incarnation, uint8_t flags, const std::string& payload) {
  std::string p;
  PutLe32(p, location);
  p.push_back(static_cast<char>(incarnation));
  p.push_back(static_cast<char>(flags));
  PutLe16(p, static_cast<uint32_t>(payload.size() + 8));
  return p + payload;
}

std::string Le32Text(uint32_t v) {
  std::string s;
  PutLe32(s, v);
  return s;
}

// Pieces of the header and the flags of each: 0x0C whole, else 0x04 first, 0x00 middle, 0x08 last.
std::vector<std::pair<std::string, uint8_t>> HeaderPieces(const std::string& header, size_t piece) {
  std::vector<std::pair<std::string, uint8_t>> out;
  if (piece == 0 || piece >= header.size()) {
    out.emplace_back(header, 0x0C);
    return out;
  }
  for (size_t at = 0; at < header.size(); at += piece) {
    const bool first = at == 0, last = at + piece >= header.size();
    out.emplace_back(header.substr(at, piece), first ? 0x04 : last ? 0x08 : 0x00);
  }
  return out;
}

// The pacing of a real server: no byte of a connection leaves before its time at the rate.
class Pacer {
 public:
  explicit Pacer(int64_t bytesPerSecond) : rate_(bytesPerSecond), start_(std::chrono::steady_clock::now()) {}
  void Before(size_t bytes) {
    if (rate_ <= 0) return;
    sent_ += static_cast<int64_t>(bytes);
    std::this_thread::sleep_until(start_ + std::chrono::microseconds(sent_ * 1000000 / rate_));
  }

 private:
  int64_t rate_;
  std::chrono::steady_clock::time_point start_;
  int64_t sent_ = 0;
};

// An ASF data packet as RTP carries it: without padding, its length written in a 2-byte packet
// length field (a Windows Media server sends them so; the receiver sizes each packet by that
// field, since the header's packet size no longer holds).
std::string RtpAsfPacket(const std::string& p) {
  if (p.size() < 5) return p;
  const uint8_t flags = static_cast<uint8_t>(p[3]);
  auto fieldLen = [](int type) { return type == 3 ? 4 : type; };  // 0 none, 1 byte, 2 word, 3 dword
  auto readField = [&](size_t at, int len) -> uint32_t {
    uint32_t v = 0;
    for (int i = len - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(p[at + i]);
    return v;
  };
  size_t at = 5;
  const int plenLen = fieldLen((flags >> 5) & 3), seqLen = fieldLen((flags >> 1) & 3), padLen = fieldLen((flags >> 3) & 3);
  const uint32_t length = plenLen ? readField(at, plenLen) : static_cast<uint32_t>(p.size());
  at += plenLen;
  const std::string seq = p.substr(at, seqLen);
  at += seqLen;
  const uint32_t padding = padLen ? readField(at, padLen) : 0;
  at += padLen;
  const size_t end = std::min<size_t>(p.size(), length) - std::min<size_t>(padding, length - at);
  const std::string rest = p.substr(at, end - at);
  std::string out = p.substr(0, 3);
  out.push_back(static_cast<char>((flags & 0x07) | 0x40));  // several payloads, sequence; 2-byte length
  out.push_back(p[4]);
  PutLe16(out, static_cast<uint32_t>(5 + 2 + seq.size() + rest.size()));
  return out + seq + rest;
}

}  // namespace

WmsServer::WmsServer(std::string asf, Options options, int timeLimitMs)
    : LoopbackServer(timeLimitMs), asf_(std::move(asf)), o_(options) {
  const TAsfHeaderInfo h = ReadAsfHeader(U(asf_), asf_.size());
  if (h.Status != arOk || !h.HasDataObject) throw std::runtime_error("WmsServer: not an ASF file: " + h.Error);
  headerLength_ = static_cast<size_t>(h.HeaderLength);
  packetSize_ = h.MinPacketSize;
  durationMs_ = static_cast<uint64_t>(h.DurationMs()) - h.Preroll + static_cast<uint64_t>(std::max(o_.announcedExtraMs, 0));
  // A broadcast's header has no packet count (all ones) and the broadcast flag.
  auto headerOf = [this](const std::string& file, const TAsfHeaderInfo& info) {
    std::string header = file.substr(0, static_cast<size_t>(info.HeaderLength));
    if (o_.announcedExtraMs > 0) {
      std::string longer;
      PutLe64(longer, info.PlayDuration + static_cast<uint64_t>(o_.announcedExtraMs) * 10000);
      header.replace(info.FilePropertiesOffset + 64, 8, longer);
    }
    if (!o_.live) return header;
    std::string all;
    PutLe64(all, ~0ull);
    header.replace(info.FilePropertiesOffset + 56, 8, all);
    header[info.FilePropertiesOffset + 88] = static_cast<char>((header[info.FilePropertiesOffset + 88] & ~2) | 1);
    return header;
  };
  auto packetsOf = [](const std::string& file, const TAsfHeaderInfo& info) {
    std::vector<std::string> out;
    for (uint64_t k = 0; k < info.PacketCount; ++k)
      out.push_back(file.substr(static_cast<size_t>(info.HeaderLength + k * info.MinPacketSize), info.MinPacketSize));
    return out;
  };
  header_ = headerOf(asf_, h);
  packets_ = packetsOf(asf_, h);
  if (o_.streamChange) {
    const std::string& next = o_.nextAsf.empty() ? asf_ : o_.nextAsf;
    const TAsfHeaderInfo n = ReadAsfHeader(U(next), next.size());
    if (n.Status != arOk || !n.HasDataObject) throw std::runtime_error("WmsServer: the next stream is not ASF: " + n.Error);
    header2_ = headerOf(next, n);
    packets2_ = packetsOf(next, n);
  }
  for (const auto& s : h.Streams) {
    streams_.push_back(s.Number);
    video_.push_back(s.Kind == askVideo);
  }
}

WmsServer::~WmsServer() { Stop(); }

uint32_t WmsServer::sendTime(size_t packet) const {
  const uint8_t* p = U(packets_.at(packet));
  size_t at = 0;
  switch (p[3]) {  // the send time's place by the length-type flags
    case 0x01: case 0x00: at = 5; break;
    case 0x09: at = 6; break;
    case 0x11: case 0x41: case 0x40: at = 7; break;
    case 0x48: at = 8; break;
    case 0x50: at = 9; break;
    default: return 0;
  }
  return GetLe32(packets_[packet], at);
}

size_t WmsServer::FirstPacketAtTime(uint64_t ms) const {
  for (size_t k = 0; k < packets_.size(); ++k)
    if (sendTime(k) >= ms) return k;
  return packets_.size();
}

std::vector<std::string> WmsServer::Requests() const {
  std::lock_guard<std::mutex> g(mu_);
  return requests_;
}
std::vector<int> WmsServer::MmsCommands() const {
  std::lock_guard<std::mutex> g(mu_);
  return commands_;
}
int WmsServer::PacketsSent() const {
  std::lock_guard<std::mutex> g(mu_);
  return sent_;
}
void WmsServer::Record(const std::string& text) {
  {
    std::lock_guard<std::mutex> g(mu_);
    requests_.push_back(text);
  }
  recorded_.notify_all();
}

bool WmsServer::WaitForRequests(const std::string& prefix, size_t count, int timeoutMs) const {
  std::unique_lock<std::mutex> g(mu_);
  return recorded_.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] {
    return static_cast<size_t>(std::count_if(requests_.begin(), requests_.end(), [&](const std::string& r) {
             return r.rfind(prefix, 0) == 0;
           })) >= count;
  });
}

bool WmsServer::SendDataUnit(FixtureConn& c, const std::string& unit, const std::string& brokenUnit) {
  bool cut = false;
  {
    std::lock_guard<std::mutex> g(mu_);
    cut = o_.cutAfterPackets >= 0 && sent_ >= o_.cutAfterPackets && (o_.cuts < 0 || cutsDone_ < o_.cuts);
    if (cut) ++cutsDone_;
  }
  if (cut) {
    if (o_.brokenLength) c.Write(brokenUnit);
    if (o_.stall) c.WaitPeerClose();
    return false;
  }
  if (!c.Write(unit)) return false;
  std::lock_guard<std::mutex> g(mu_);
  ++sent_;
  return true;
}

void WmsServer::Serve(FixtureConn& c, int) {
  if (!c.Fill()) return;
  const std::string& b = c.buffered;
  if (b.compare(0, 4, "GET ") == 0) ServeMmsh(c);
  else if (b.size() >= 8 && b.compare(4, 4, "\xCE\xFA\x0B\xB0") == 0) ServeMmst(c);
  else ServeRtsp(c);
}

// --- MMS over HTTP -----------------------------------------------------------------------------------

void WmsServer::ServeMmsh(FixtureConn& c) {
  std::string head;
  if (!c.ReadUntil("\r\n\r\n", head)) return;
  Record(head);
  const std::string l = Lower(head);
  const bool play = l.find("xplaystrm=1") != std::string::npos;
  std::string headerChunks;
  uint32_t seq = 0;
  for (const auto& [piece, flags] : HeaderPieces(header_, o_.headerChunk)) headerChunks += MmshChunk('H', piece, seq++, flags);
  std::string reply = "HTTP/1.0 200 OK\r\nServer: Cougar/9.01.01.3814\r\nCache-Control: no-cache\r\n";
  reply += std::string("Pragma: no-cache,client-id=3320437311,features=\"") +
           (o_.live ? "broadcast,playlist" : "seekable,stridx") + "\"\r\n";
  reply += "Supported: com.microsoft.wm.srvppair, com.microsoft.wm.sswitch, com.microsoft.wm.predstrm\r\n";
  if (!play) {
    reply += "Content-Type: application/vnd.ms.wms-hdr.asfv1\r\nContent-Length: " + std::to_string(headerChunks.size()) +
             "\r\n\r\n";
    c.Write(reply + headerChunks);
    c.Close();
    return;
  }
  reply += "Content-Type: application/x-mms-framed\r\n\r\n";
  if (!c.Write(reply + headerChunks)) return;
  // stream-time=N: from the first packet sent at N ms or later.
  uint64_t from = 0;
  const size_t st = l.find("stream-time=");
  if (st != std::string::npos) from = std::strtoull(l.c_str() + st + 12, nullptr, 10);
  Pacer pacer(o_.pacedBytesPerSecond);
  for (size_t k = FirstPacketAtTime(from); k < packets_.size(); ++k) {
    const std::string unit = MmshChunk('D', packets_[k], static_cast<uint32_t>(k), 0);
    pacer.Before(unit.size());
    std::string broken = unit;
    broken[2] = '\xFF', broken[3] = '\xFF';  // a length far past what follows
    if (!SendDataUnit(c, unit, broken.substr(0, 40))) {
      if (!o_.stall) c.Close();
      return;
    }
  }
  std::string end;
  PutLe32(end, 0);  // reason: the stream ended
  c.Write("$E" + std::string("\x08\x00", 2) + Le32Text(static_cast<uint32_t>(packets_.size())) + end);
  c.Close();
}

// --- MMS over TCP ----------------------------------------------------------------------------------------

void WmsServer::ServeMmst(FixtureConn& c) {
  uint8_t incarnation = 0;
  auto sendHeader = [&](uint8_t id) {
    uint32_t seq = 0;
    for (const auto& [piece, flags] : HeaderPieces(header_, o_.headerChunk))
      if (!c.Write(MmsDataPacket(seq++, id, flags, piece))) return false;
    return true;
  };
  const std::string hr0 = Le32Text(0);
  // The open-file reply: attributes (broadcast in the top byte), duration, packet size, count ...
  auto openReply = [&] {
    std::string f = hr0 + Le32Text(1) + Le32Text(1) + Le32Text(0) + Le32Text(0);
    f += Le32Text(o_.live ? 0x02000000 : 0x00800000);  // broadcast / seekable
    double secs = static_cast<double>(durationMs_) / 1000.0;
    std::string d(8, '\0');
    std::memcpy(&d[0], &secs, 8);
    // The duration again in whole seconds (what MMS readers show as the recording's length).
    f += d + Le32Text(static_cast<uint32_t>(durationMs_ / 1000)) + std::string(16, '\0') +
         Le32Text(static_cast<uint32_t>(packetSize_));
    std::string count;
    PutLe64(count, o_.live ? 0 : packets_.size());
    f += count + Le32Text(152000) + Le32Text(static_cast<uint32_t>(header_.size())) + std::string(36, '\0');
    c.Write(ServerCommand(0x06, f));
  };
  int ntlmResponses = 0;
  for (;;) {
    std::string head;
    if (!c.ReadExact(16, head)) return;
    if (head.compare(4, 4, "\xCE\xFA\x0B\xB0") != 0) return;  // not a command packet: end
    const uint32_t len = GetLe32(head, 8);
    if (len < 20 || len > 65536) return;
    std::string rest;
    if (!c.ReadExact(len, rest)) return;
    const std::string p = head + rest;
    const int command = static_cast<uint8_t>(p[36]) | (static_cast<uint8_t>(p[37]) << 8);
    {
      std::lock_guard<std::mutex> g(mu_);
      commands_.push_back(command);
    }
    switch (command) {
      case 0x01: {  // connect: server version and authentication package
        // A server of Basic logins is of the older kind, whose shorter version puts the package
        // name at 118 (at 122 behind a version 9 server's).
        const std::string version =
            Utf8ToUtf16LEBytes(o_.authPackage == "BASIC" ? "4.1.0.3928" : "9.01.01.3814") + std::string(2, '\0');
        const std::string auth = Utf8ToUtf16LEBytes(o_.authPackage) + std::string(2, '\0');
        std::string f = hr0 + Le32Text(0xF0F0F0EF) + Le32Text(0x0004000B) + Le32Text(0x0003001C);
        f += std::string("\x00\x00\x00\x00\x00\x00\xF0\x3F", 8);  // block group play time 1.0
        f += Le32Text(1) + Le32Text(1) + Le32Text(0x8000) + Le32Text(10000000);
        f += Le32Text(static_cast<uint32_t>(version.size() / 2)) + Le32Text(0) + Le32Text(0) +
             Le32Text(static_cast<uint32_t>(auth.size() / 2));
        c.Write(ServerCommand(0x01, f + version + auth));
        break;
      }
      case 0x18:  // funnel information
        c.Write(ServerCommand(0x15, hr0 + Le32Text(0xF0F0F0F0) + Le32Text(0x00040000) + Le32Text(1) +
                                        Le32Text(0x10000) + Le32Text(1) + Le32Text(0)));
        break;
      case 0x02:  // transport: the funnel is connected (play incarnation, payload size, funnel name)
        c.Write(ServerCommand(0x02, hr0 + Le32Text(0xF0F0F0EF) + Le32Text(0) +
                                        Utf8ToUtf16LEBytes("Funnel Of The Gods") + std::string(2, '\0')));
        break;
      case 0x05:  // open file: a challenge first when the server asks for a login
        if (o_.challenge) {
          c.Write(ServerCommand(0x1A, hr0 + Le32Text(0)));
          break;
        }
        openReply();
        break;
      case 0x1A: {  // the client's security response
        if (o_.authPackage == "BASIC") {
          // 1A 00 03 00, 01 00 00 00, 01 00 00 00, the length, the Base64 of user:password.
          const uint32_t n = p.size() >= 52 ? GetLe32(p, 48) : 0;
          const std::string login = n > 0 && 52 + n <= p.size() ? Base64Decode(p.substr(52, n)) : "";
          Record("security response: basic " + login);
          if (login == o_.login) openReply();
          else c.Write(ServerCommand(0x06, Le32Text(0x80070005)));  // access denied
        } else {
          // The 64-byte block: its NTLM message at 28 (the body's offset 12 + 16).
          const bool negotiate = p.size() >= 88 && p.compare(76, 8, std::string("NTLMSSP\0", 8)) == 0 && p[84] == 1;
          Record(std::string("security response: ntlm ") + (negotiate ? "negotiate" : "other"));
          if (!negotiate) {
            c.Write(ServerCommand(0x06, Le32Text(0x80070005)));
          } else if (++ntlmResponses == 1) {
            // The CHALLENGE message: signature, type 2, an empty target name, flags, the nonce.
            std::string challenge = std::string("NTLMSSP\0", 8) + Le32Text(2) + std::string(8, '\0') + Le32Text(0x00008201);
            challenge += "\x01\x23\x45\x67\x89\xAB\xCD\xEF" + std::string(8, '\0');
            c.Write(ServerCommand(0x1A, Le32Text(1) + Le32Text(static_cast<uint32_t>(challenge.size())) + challenge));
          } else {
            openReply();
          }
        }
        break;
      }
      case 0x15:  // read block: the header follows as header packets (incarnation 2)
        c.Write(ServerCommand(0x11, hr0 + Le32Text(1) + Le32Text(0)));
        if (!sendHeader(2)) return;
        break;
      case 0x33:  // stream selection
        c.Write(ServerCommand(0x21, hr0));
        break;
      case 0x07: {  // start playing from a packet number
        const size_t bodyLen = p.size() - 36;
        uint32_t start = bodyLen >= 28 ? GetLe32(p, 36 + 24) : 0xFFFFFFFF;
        if (bodyLen >= 36) incarnation = static_cast<uint8_t>(p[36 + 32]);
        if (start == 0xFFFFFFFF) start = 0;
        Record("start playing from packet " + std::to_string(start));
        c.Write(ServerCommand(0x05, hr0 + Le32Text(1) + Le32Text(0) + std::string(16, '\0')));
        if (o_.ping) {
          // A ping, and the client's pong before the data goes on.
          c.Write(ServerCommand(0x1B, Le32Text(0) + Le32Text(0)));
          std::string pong;
          if (!c.ReadExact(16, pong) || pong.compare(4, 4, "\xCE\xFA\x0B\xB0") != 0) return;
          std::string pongRest;
          const uint32_t plen = GetLe32(pong, 8);
          if (plen < 20 || plen > 65536 || !c.ReadExact(plen, pongRest)) return;
          pong += pongRest;
          std::lock_guard<std::mutex> g(mu_);
          commands_.push_back(static_cast<uint8_t>(pong[36]) | (static_cast<uint8_t>(pong[37]) << 8));
        }
        const size_t last = o_.streamChange && o_.streamChangeAt >= 0
                                ? std::min(packets_.size(), static_cast<size_t>(o_.streamChangeAt) + 1)
                                : packets_.size();
        Pacer pacer(o_.pacedBytesPerSecond);
        for (size_t k = start; k < last; ++k) {
          const std::string unit = MmsDataPacket(static_cast<uint32_t>(k), incarnation, 0, packets_[k]);
          pacer.Before(unit.size());
          std::string broken = unit;
          broken[6] = '\xF0', broken[7] = '\xFF';
          if (!SendDataUnit(c, unit, broken.substr(0, 40))) {
            if (!o_.stall) c.Close();
            return;
          }
        }
        if (o_.streamChange) {
          // End of this stream with a playlist that goes on, the change, the next header and data.
          c.Write(ServerCommand(0x1E, Le32Text(1) + Le32Text(1)));
          c.Write(ServerCommand(0x20, hr0 + Le32Text(3u << 24)));
          uint32_t seq = 0;
          for (const auto& [piece, flags] : HeaderPieces(header2_, o_.headerChunk))
            if (!c.Write(MmsDataPacket(seq++, 3, flags, piece))) return;
          // The next stream comes at the same pace as the first.
          for (size_t k = 0; k < packets2_.size(); ++k) {
            const std::string unit = MmsDataPacket(static_cast<uint32_t>(k), incarnation, 0, packets2_[k]);
            pacer.Before(unit.size());
            if (!c.Write(unit)) return;
          }
        }
        // The end of the stream; the session ends with it (ffmpeg's client never closes it).
        c.Write(ServerCommand(0x1E, hr0 + Le32Text(1)));
        c.Close();
        return;
      }
      case 0x1B:  // the client's pong
        break;
      case 0x0D:  // close
        c.Close();
        return;
      default:
        break;
    }
  }
}

// --- RTSP with the Windows Media extensions --------------------------------------------------------

void WmsServer::ServeRtsp(FixtureConn& c) {
  const std::string session = "2290938237";
  std::vector<int> channels;
  std::string url;
  for (;;) {
    std::string head;
    if (!c.ReadUntil("\r\n\r\n", head)) return;
    Record(head);
    const std::string method = head.substr(0, head.find(' '));
    const size_t u0 = head.find(' ') + 1;
    url = head.substr(u0, head.find(' ', u0) - u0);
    const std::string cseq = HeaderValue(head, "CSeq");
    const size_t bodyLen = std::strtoul(HeaderValue(head, "Content-Length").c_str(), nullptr, 10);
    std::string body;
    if (bodyLen && !c.ReadExact(bodyLen, body)) return;
    std::string reply = "RTSP/1.0 200 OK\r\nCSeq: " + cseq + "\r\nServer: WMServer/9.1.1.3814\r\n";
    if (method == "OPTIONS") {
      reply += "Public: DESCRIBE, SETUP, TEARDOWN, PLAY, PAUSE, OPTIONS, ANNOUNCE, RECORD, GET_PARAMETER\r\n"
               "Supported: com.microsoft.wm.srvppair, com.microsoft.wm.sswitch, com.microsoft.wm.eosmsg, "
               "com.microsoft.wm.predstrm\r\n\r\n";
      c.Write(reply);
    } else if (method == "DESCRIBE" && !o_.rtspChallenge.empty()) {
      // A login is asked for: the client that has none ends here.
      c.Write("RTSP/1.0 401 Unauthorized\r\nCSeq: " + cseq + "\r\nServer: WMServer/9.1.1.3814\r\nWWW-Authenticate: " +
              o_.rtspChallenge + "\r\nContent-Length: 0\r\n\r\n");
    } else if (method == "DESCRIBE") {
      std::string base = url;
      std::string sdp = "v=0\r\no=- 3320437311 3320437311 IN IP4 127.0.0.1\r\ns=clip\r\nc=IN IP4 0.0.0.0\r\n";
      sdp += "b=AS:160\r\na=maxps:" + std::to_string(packetSize_) + "\r\nt=0 0\r\n";
      sdp += "a=control:" + base + "/\r\n";
      sdp += o_.live ? "a=range:npt=0.000000-\r\na=type:broadcast\r\n"
                     : "a=range:npt=0.000000-" + std::to_string(durationMs_ / 1000) + "." +
                           std::to_string(1000 + durationMs_ % 1000).substr(1) + "000\r\n";
      sdp += "a=recvonly\r\na=pgmpu:data:application/vnd.ms.wms-hdr.asfv1;base64," + Base64Encode(header_) + "\r\n";
      for (size_t k = 0; k < streams_.size(); ++k) {
        const bool v = video_[k];
        sdp += std::string("m=") + (v ? "video" : "audio") + " 0 RTP/AVP 96\r\n";
        sdp += v ? "b=AS:130\r\nb=X-AV:120\r\n" : "b=AS:40\r\n";
        sdp += "a=rtpmap:96 x-asf-pf/1000\r\na=control:" + std::string(v ? "video" : "audio") + "\r\n";
        sdp += "a=stream:" + std::to_string(streams_[k]) + "\r\n";
      }
      reply += "Content-Type: application/sdp\r\nContent-Base: " + base + "/\r\n";
      if (o_.live) reply += "Cache-Control: x-wms-stream-type=\"broadcast\"\r\n";
      reply += "Content-Length: " + std::to_string(sdp.size()) + "\r\n\r\n" + sdp;
      c.Write(reply);
    } else if (method == "SETUP") {
      const std::string transport = HeaderValue(head, "Transport");
      const size_t il = transport.find("interleaved=");
      const int ch = il == std::string::npos ? static_cast<int>(channels.size() * 2) : std::atoi(transport.c_str() + il + 12);
      if (std::find(channels.begin(), channels.end(), ch) == channels.end()) channels.push_back(ch);
      reply += "Session: " + session + ";timeout=60\r\nX-Playlist-Gen-Id: 12\r\n";
      reply += "Transport: RTP/AVP/TCP;unicast;interleaved=" + std::to_string(ch) + "-" + std::to_string(ch + 1) +
               ";ssrc=54f33838;mode=PLAY\r\n\r\n";
      c.Write(reply);
    } else if (method == "PLAY") {
      uint64_t from = 0;
      const std::string range = HeaderValue(head, "Range");
      const size_t npt = range.find("npt=");
      if (npt != std::string::npos) from = static_cast<uint64_t>(std::strtod(range.c_str() + npt + 4, nullptr) * 1000);
      reply += "Session: " + session + "\r\nRange: npt=" + std::to_string(from / 1000) + ".000-\r\n";
      reply += "RTP-Info: url=" + url + "/audio;seq=1;rtptime=0\r\n\r\n";
      if (!c.Write(reply)) return;
      if (channels.empty()) channels.push_back(0);
      uint16_t seq = 1;
      Pacer pacer(o_.pacedBytesPerSecond);
      for (size_t k = FirstPacketAtTime(from); k < packets_.size(); ++k) {
        // Each ASF packet once, on the first channel set up: the packet holds the payloads of
        // every stream, and the client sorts them by their ASF stream numbers.
        std::string unit;
        for (int ch : {channels.front()}) {
          std::string rtp = "\x80";
          rtp.push_back(static_cast<char>(0x80 | 96));  // marker: the packet is whole
          rtp.push_back(static_cast<char>(seq >> 8));
          rtp.push_back(static_cast<char>(seq & 0xFF));
          const uint32_t ts = sendTime(k);
          for (int s = 24; s >= 0; s -= 8) rtp.push_back(static_cast<char>((ts >> s) & 0xFF));
          rtp += std::string("\x54\xF3\x38\x38", 4);
          const std::string packet = RtpAsfPacket(packets_[k]);
          const uint32_t lenOff = static_cast<uint32_t>(packet.size() + 4);  // x-asf-pf: length follows
          rtp.push_back(static_cast<char>(0x40));
          rtp.push_back(static_cast<char>((lenOff >> 16) & 0xFF));
          rtp.push_back(static_cast<char>((lenOff >> 8) & 0xFF));
          rtp.push_back(static_cast<char>(lenOff & 0xFF));
          rtp += packet;
          unit += "$";
          unit.push_back(static_cast<char>(ch));
          unit.push_back(static_cast<char>((rtp.size() >> 8) & 0xFF));
          unit.push_back(static_cast<char>(rtp.size() & 0xFF));
          unit += rtp;
        }
        ++seq;
        pacer.Before(unit.size());
        std::string broken = unit.substr(0, 40);
        broken[2] = '\xFF', broken[3] = '\xFF';
        if (!SendDataUnit(c, unit, broken)) {
          if (!o_.stall) c.Close();
          return;
        }
      }
      const std::string notice = "X-Notice: 2101 \"End-of-Stream Reached\"\r\n";
      c.Write("SET_PARAMETER " + url + " RTSP/1.0\r\nCSeq: 1\r\nSession: " + session +
              "\r\nContent-Type: application/x-wms-extension-cmd\r\n" +
              (o_.noticeInLastLine ? "Content-Length: 0\r\n" + notice : notice + "Content-Length: 0\r\n") + "\r\n");
      // The stream is over: the client's answer to the notice, then the session ends (a client
      // that goes on asking gets no further data anyway).
      std::string answer;
      if (c.ReadUntil("\r\n\r\n", answer)) Record(answer);
      c.Close();
      return;
    } else if (method == "TEARDOWN") {
      c.Write(reply + "\r\n");
      c.Close();
      return;
    } else if (method.rfind("RTSP/", 0) == 0) {
      // The client's answer to our SET_PARAMETER: nothing to reply.
    } else {
      // GET_PARAMETER (packet-pair probe, keep-alive), SET_PARAMETER ...
      c.Write(reply + "Session: " + session + "\r\nContent-Length: 0\r\n\r\n");
    }
  }
}

}  // namespace testsupport
