// ParsePacket and its branches. Frames are read by their real IPv4 and TCP header lengths
// (CaptureFrame.h): the payload is what the IPv4 total length says was sent, cut at what was
// captured, so every copy below is bounded by the captured bytes, and payload offsets p[k] stand
// where fixed 20-byte headers would have put them (frame byte 54 + k).
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "libs/rtmprecord/RecordTexts.h"
#include "platform/Messages.h"
#include "sniffer/core/SnifferEngine.h"
#include "sniffer/core/SnifferMessages.h"
#include "sniffer/core/SnifferTexts.h"

namespace sniffer {

namespace {

constexpr size_t kLineLimit = 1000;

bool At(const uint8_t* p, size_t n, size_t at, std::string_view text) {
  return at <= n && text.size() <= n - at && std::memcmp(p + at, text.data(), text.size()) == 0;
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

// The header lines of a request or reply: each line without its CR LF; a line of 1000 bytes ends
// the walk. end is where the walk stops.
template <typename Fn>
void WalkLines(const uint8_t* p, size_t end, Fn&& onLine) {
  size_t start = 0;
  for (size_t i = 0; i + 1 < end; ++i) {
    if (i - start >= kLineLimit) return;
    if (p[i] == '\r' && p[i + 1] == '\n') {
      if (!onLine(std::string_view(reinterpret_cast<const char*>(p + start), i - start), i)) return;
      start = i + 2;
      ++i;
    }
  }
}

// The message body of a command sent in chunks of 128 bytes, with the one-byte continuation
// header after every 128 bytes dropped; the first 12 bytes (the chunk header) stay.
std::string Dechunked128(const uint8_t* p, size_t n, size_t headerBytes) {
  std::string out(reinterpret_cast<const char*>(p), std::min(n, headerBytes));
  for (size_t i = headerBytes, taken = 0; i < n; ++i) {
    if (taken == 128) {
      taken = 0;
      continue;
    }
    out += char(p[i]);
    ++taken;
  }
  return out;
}

// What the look at one position of the RTMP port scan decided.
enum TScanEnd { kScanGoesOn, kScanTaken, kScanEnded };

// Whether position i (13 bytes or more from the end) might start an RTMP command chunk of stream 3 or 8 or
// the text "Play.Start".
inline bool MightStartCommand(const uint8_t* p, size_t i) {
  return ((p[i] == 3 || p[i] == 8) && p[i + 12] == 2) || (p[i] == 'P' && p[i + 1] == 'l');
}

// Calls look(i) for every position i with i + 21 <= n that might start a command, in order, until
// a look ends the scan (kScanTaken or kScanEnded, which is returned).
template <typename Look>
TScanEnd ScanCandidates(const uint8_t* p, size_t n, Look&& look) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i three = _mm_set1_epi8(3), eight = _mm_set1_epi8(8), two = _mm_set1_epi8(2);
  const __m128i bigP = _mm_set1_epi8('P'), smallL = _mm_set1_epi8('l');
  for (; i + 28 <= n; i += 16) {
    const __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
    const __m128i marker = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 12));
    const __m128i chunk = _mm_and_si128(_mm_or_si128(_mm_cmpeq_epi8(at, three), _mm_cmpeq_epi8(at, eight)),
                                        _mm_cmpeq_epi8(marker, two));
    const __m128i status = _mm_and_si128(_mm_cmpeq_epi8(at, bigP), _mm_cmpeq_epi8(next, smallL));
    for (unsigned m = unsigned(_mm_movemask_epi8(_mm_or_si128(chunk, status))); m; m &= m - 1) {
      const size_t at = i + size_t(__builtin_ctz(m));
      if (at + 21 > n) return kScanGoesOn;
      const TScanEnd e = look(at);
      if (e != kScanGoesOn) return e;
    }
  }
#endif
  for (; i + 21 <= n; ++i) {
    if (!MightStartCommand(p, i)) continue;
    const TScanEnd e = look(i);
    if (e != kScanGoesOn) return e;
  }
  return kScanGoesOn;
}

bool IsMediaExtension(const std::string& ext, bool allowSwf) {
  static const char* const kExts[] = {".FLV", ".F4V", ".MP4", ".M4A", ".M4V", ".MP3"};
  for (const char* e : kExts)
    if (ext == e) return true;
  return allowSwf && ext == ".SWF";
}

}  // namespace

void TSnifferEngine::ParsePacket(HWND hwnd, const uint8_t* frame, size_t length) {
  if (length <= 54) return;
  std::lock_guard<std::mutex> g(parserLock_);
  ++PacketCounter;
  ravelin::TFrame f;
  // Not IPv4/TCP, or a frame without payload (a pure acknowledgement with its padding).
  if (!ravelin::ParseFrame(frame, length, f) || f.PayloadLength == 0) return;
  currentUrl_.clear();
  currentExtension_.clear();
  allowSwf_ = allowRipswf_ != 0;
  if (HttpRequest(hwnd, f) || HttpResponse(hwnd, f, frame, length) || RtspDescribe(hwnd, f) || MmsOpen(hwnd, f) ||
      RtmpConnect(f) || RtmpPlay(f) || RtmpStopStatus(hwnd, f))
    return;
  if (!RtmpPortScan(f)) return;
  StreamData(hwnd, f);
}

// Branch 1: a GET request for a media file.
bool TSnifferEngine::HttpRequest(HWND hwnd, const ravelin::TFrame& f) {
  const uint8_t* p = f.Payload;
  const size_t n = f.PayloadLength;
  if (n < 4 || !At(p, n, 0, "GET ")) return false;
  std::string path;
  bool noPath = false;
  WalkLines(p, n, [&](std::string_view line, size_t) {
    if (line.substr(0, 3) == "GET") {
      if (line.size() < 13) {
        noPath = true;
        return false;
      }
      path = std::string(line.substr(4, line.size() - 4 - 9));
    } else if (line.substr(0, 5) == "Host:") {
      currentUrl_ = "http://" + std::string(line.size() > 6 ? line.substr(6) : std::string_view()) + path;
      currentExtension_ = Upper(UrlExtension(currentUrl_));
      return false;
    }
    return true;
  });
  if (noPath) return true;
  if (currentUrl_.empty()) return true;
  SendMessage(hwnd, WM_URL_SEEN, 0, 0);
  if (!IsMediaExtension(currentExtension_, allowSwf_)) return true;
  TNewStream s{f.Destination, f.Source, f.DestinationPort, f.SourcePort, 0,
               uint32_t(f.Sequence + f.PayloadLength), currentUrl_, currentExtension_};
  const int i = CreateStream(s);
  if (i) {
    TStreamRecord& r = Streams.Record(i);
    const std::string title = MakeTitleFromUrl(currentUrl_);
    if (!title.empty() && title.size() <= 40) {
      ravelin::CopyField(r.Title, sizeof r.Title, title);
      r.TitleLength = int32_t(title.size());
    }
  }
  return true;
}

// Branch 2: a reply; its Content-Type or an "onMetaData" in its body may start a record.
bool TSnifferEngine::HttpResponse(HWND hwnd, const ravelin::TFrame& f, const uint8_t* frame, size_t length) {
  const uint8_t* p = f.Payload;
  const size_t n = f.PayloadLength;
  if (n < 7 || !At(p, n, 0, "HTTP/1.")) return false;
  bool create = false, sawLength = false;
  int32_t contentLength = 0;
  size_t bodyAt = 0;
  bool headerEnded = false;
  WalkLines(p, n, [&](std::string_view line, size_t end) {
    if (line.empty()) {
      headerEnded = true;
      bodyAt = end + 2;
      return false;
    }
    const std::string ext = ContentTypeExtension(line, allowSwf_);
    if (!ext.empty()) {
      currentExtension_ = ext;
      const int i = Streams.FindStream(f.Source, f.Destination, f.SourcePort, f.DestinationPort, f.Ack);
      // The body bytes of the frame are counted where they are stored (CountStored).
      if (i && Streams.Record(i).State == kStreamCapturing) {
        Streams.Record(i).PacketCount += 1;
      } else if (!i && Streams.Count() < TStreamTable::kCapacity) {
        create = true;
      }
    } else if (line.substr(0, 15) == "Content-Length:") {
      sawLength = true;
      long long v = 0;
      std::sscanf(std::string(line.substr(15)).c_str(), "%lld", &v);
      contentLength = int32_t(std::clamp<long long>(v, 0, INT32_MAX));
    }
    return true;
  });
  const uint8_t* body = headerEnded && bodyAt <= n ? p + bodyAt : nullptr;
  const size_t bodyLength = body ? n - bodyAt : 0;
  int found = Streams.FindStream(f.Source, f.Destination, f.SourcePort, f.DestinationPort, f.Ack);
  if (bodyLength >= 1 && !found && FindOnMetaData(frame, length)) {
    currentUrl_ = "http://";
    currentExtension_ = ".FLV";
    create = true;
  }
  const uint32_t bodySeq = uint32_t(f.Sequence + bodyAt);
  if (create) {
    TNewStream s{f.Source, f.Destination, f.SourcePort, f.DestinationPort, 0, f.Ack, "", currentExtension_};
    s.ExpectedSize = sawLength ? contentLength : 0;
    const int i = CreateStream(s);
    if (i) {
      TStreamRecord& r = Streams.Record(i);
      if (OpenStreamFiles(r, 0) && bodyLength && StorePayload(r, 0, false, bodySeq, body, bodyLength, f.IpTotalLength))
        CountStored(hwnd, i, bodyLength);
    }
    return true;
  }
  if (found && Streams.Record(found).State == kStreamCapturing) {
    TStreamRecord& r = Streams.Record(found);
    if (sawLength && r.Rtmp == 0) r.ExpectedSize = contentLength;
    if (bodyLength && StorePayload(r, 0, true, bodySeq, body, bodyLength, f.IpTotalLength)) CountStored(hwnd, found, bodyLength);
  }
  return true;
}

// A body stored by the reply itself counts as stream data: a file that comes whole with its
// reply (large loopback segments) is announced like any other.
void TSnifferEngine::CountStored(HWND hwnd, int index, size_t n) {
  TStreamRecord& r = Streams.Record(index);
  r.IdleTicks = 0;
  r.StoredBytes += int32_t(n);
  if (r.ExpectedSize < r.StoredBytes) r.ExpectedSize = r.StoredBytes.load();
  if (!r.Listed && r.StoredBytes > 2048) {
    r.Listed = 1;
    SendMessage(hwnd, WM_STREAM_FOUND, WPARAM(index), 0);
  }
}

// Branch 3: an RTSP DESCRIBE names a URL; no record.
bool TSnifferEngine::RtspDescribe(HWND hwnd, const ravelin::TFrame& f) {
  const uint8_t* p = f.Payload;
  const size_t n = f.PayloadLength;
  if (n < 9 || !At(p, n, 0, "DESCRIBE ")) return false;
  WalkLines(p, n, [&](std::string_view line, size_t) {
    if (line.substr(0, 8) != "DESCRIBE") return true;
    if (line.size() > 18) {
      currentUrl_ = std::string(line.substr(9, line.size() - 18));
      currentExtension_ = Upper(UrlExtension(currentUrl_));
    }
    return false;
  });
  SendMessage(hwnd, WM_URL_SEEN, 0, 0);
  return true;
}

// Branch 4: an MMS LinkViewerToMacOpenFile names a file; no record.
bool TSnifferEngine::MmsOpen(HWND hwnd, const ravelin::TFrame& f) {
  const uint8_t* p = f.Payload;
  const size_t n = f.PayloadLength;
  if (n <= 38 || !At(p, n, 12, "MMS") || p[36] != 5 || p[38] != 3) return false;
  std::string name;
  for (size_t i = 56; i < n && name.size() < 1000 && p[i]; i += 2) name += char(p[i]);
  char host[64];
  std::snprintf(host, sizeof host, "mms://%.1d.%.1d.%.1d.%.1d:%d/", f.Destination[0], f.Destination[1],
                f.Destination[2], f.Destination[3], f.DestinationPort);
  currentUrl_ = host + name;
  currentExtension_ = Upper(UrlExtension(currentUrl_));
  SendMessage(hwnd, WM_URL_SEEN, 0, 0);
  return true;
}

void TSnifferEngine::AddConnection(const ravelin::TFrame& f, const char* prefix) {
  TRtmpConnection c;
  ravelin::CopyField(c.Prefix, sizeof c.Prefix, prefix);
  std::memcpy(c.ClientAddress, f.Source, 4);
  std::memcpy(c.ServerAddress, f.Destination, 4);
  c.ClientPort = f.SourcePort;
  c.ServerPort = f.DestinationPort;
  Streams.AddConnection(c);
}

// Branch 5: an RTMP connect at the start of the payload (a client's packet).
bool TSnifferEngine::RtmpConnect(const ravelin::TFrame& f) {
  const uint8_t* p = f.Payload;
  const size_t n = f.PayloadLength;
  if (n <= 21 || p[0] != 3 || p[12] != 2 || !At(p, n, 15, "connect")) return false;
  if (Dechunked128(p, n, 12).find("rtmp") != std::string::npos) AddConnection(f, "");
  if (!Streams.FindStream(f.Destination, f.Source, f.DestinationPort, f.SourcePort, f.Ack)) {
    // The record holds the server's side of the session only: the client's bytes count in
    // another sequence space and would break the join of the server's stream.
    TNewStream s{f.Destination, f.Source, f.DestinationPort, f.SourcePort, 1, f.Ack, "", ".FLV"};
    if (const int i = CreateStream(s)) OpenStreamFiles(Streams.Record(i), 1);
  }
  return true;
}

void TSnifferEngine::TakePlayName(const ravelin::TFrame& f, size_t nameAt, size_t nameLength) {
  if (!nameLength || nameAt > f.PayloadLength || nameLength > f.PayloadLength - nameAt) return;
  const std::string name(reinterpret_cast<const char*>(f.Payload + nameAt), nameLength);
  for (int i = 1; i <= Streams.ConnectionCount(); ++i) {
    TRtmpConnection& c = Streams.Connection(i);
    if (c.PlaySeen || std::memcmp(c.ClientAddress, f.Source, 4) != 0 || std::memcmp(c.ServerAddress, f.Destination, 4) != 0 ||
        c.ClientPort != f.SourcePort || c.ServerPort != f.DestinationPort)
      continue;
    c.PlaySeen = 1;
    currentUrl_ = std::string(c.Prefix) + name + ".flv";
    currentExtension_ = ".FLV";
    return;
  }
}

// Branch 6: an RTMP play at the start of the payload names the stream of its connection.
bool TSnifferEngine::RtmpPlay(const ravelin::TFrame& f) {
  const uint8_t* p = f.Payload;
  const size_t n = f.PayloadLength;
  if (n <= 32 || p[0] != 8) return false;
  if (!((p[12] == 2 && At(p, n, 15, "play")) || (p[13] == 2 && At(p, n, 16, "play")))) return false;
  TakePlayName(f, 32, ravelin::Be16(p + 30));
  return true;
}

// Branch 7: the server's "NetStream.Play.Stop" or "NetStream.Pause.Notify" ends its stream.
bool TSnifferEngine::RtmpStopStatus(HWND hwnd, const ravelin::TFrame& f) {
  const uint8_t* p = f.Payload;
  const size_t n = f.PayloadLength;
  if (n < 8 || p[0] != 0x45 || p[7] != 0x14) return false;
  if (!(At(p, n, 70, "Stop") || At(p, n, 65, "Pause"))) return false;
  const int i = Streams.FindStream(f.Source, f.Destination, f.SourcePort, f.DestinationPort, f.Ack);
  if (i && StopStream(i)) SendMessage(hwnd, WM_STREAM_STOPPED, 0, 0);
  return true;
}

// Branch 8: on the RTMP, HTTPS and HTTP ports an RTMP command may stand anywhere in a payload
// (after a handshake, behind a tunnel's header). False when the frame's handling ends here.
bool TSnifferEngine::RtmpPortScan(const ravelin::TFrame& f) {
  auto watched = [](int port) { return port == 1935 || port == 443 || port == 80; };
  if (!watched(f.SourcePort) && !watched(f.DestinationPort)) return true;
  const uint8_t* p = f.Payload;
  const size_t n = f.PayloadLength;
  if (n < 21) return true;
  // Only a position that starts a chunk header of stream 3 or 8 (with the AMF string marker 12
  // bytes on) or the status text can hold what is looked for: the scan tests 16 positions at a
  // time for that and looks closer only where one might start.
  auto look = [&](size_t i) {
    if (p[i] == 3 && p[i + 12] == 2 && At(p, n, i + 15, "connect")) {
      if (Dechunked128(p + i + 12, n - i - 12, 0).find("rtmp") != std::string::npos) AddConnection(f, "RTMP");
      if (Streams.FindStream(f.Destination, f.Source, f.DestinationPort, f.SourcePort, f.Ack)) return kScanTaken;
      TNewStream s{f.Destination, f.Source, f.DestinationPort, f.SourcePort, 1, f.Ack, "", ".FLV"};
      if (const int k = CreateStream(s)) OpenStreamFiles(Streams.Record(k), 1);
      return kScanEnded;
    }
    if (At(p, n, i, "Play.Start")) {
      if (!Streams.FindStream(f.Source, f.Destination, f.SourcePort, f.DestinationPort, f.Ack)) {
        TNewStream s{f.Source, f.Destination, f.SourcePort, f.DestinationPort, 1, f.Ack, "rtmp", ".FLV"};
        if (const int k = CreateStream(s)) OpenStreamFiles(Streams.Record(k), 1);
        // The stream goes on in this very frame (the status is followed by the stream's
        // metadata and first media): it is stored as stream data.
      }
      return kScanGoesOn;
    }
    if (p[i] == 8 && p[i + 12] == 2 && At(p, n, i + 15, "play") && i + 32 <= n)
      TakePlayName(f, i + 32, ravelin::Be16(p + i + 30));
    return kScanGoesOn;
  };
  const TScanEnd end = ScanCandidates(p, n, look);
  return end != kScanEnded;
}

// Branch 9: the server's data of a capturing record.
void TSnifferEngine::StreamData(HWND hwnd, const ravelin::TFrame& f) {
  const int i = Streams.FindStream(f.Source, f.Destination, f.SourcePort, f.DestinationPort, f.Ack);
  if (!i) return;
  TStreamRecord& r = Streams.Record(i);
  if (r.State != kStreamCapturing) return;
  r.PacketCount += 1;
  r.IdleTicks = 0;
  r.StoredBytes += int32_t(f.PayloadLength);
  if (!r.Listed && r.StoredBytes > 2048) {
    r.Listed = 1;
    SendMessage(hwnd, WM_STREAM_FOUND, WPARAM(i), 0);
  }
  if (r.ExpectedSize < r.StoredBytes) r.ExpectedSize = r.StoredBytes.load();
  StorePayload(r, r.Rtmp ? 1 : 0, false, f.Sequence, f.Payload, f.PayloadLength, f.IpTotalLength);
}

}  // namespace sniffer
