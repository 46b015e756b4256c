/*
 * Cuts the received bytes of MMS over TCP and of RTSP into units, and reads the stream description
 * and ASF packets inside them. Both readers view each feed through TFeedView, hand the complete
 * units to a sink and carry a cut one to the next feed; bad data or a stop from the sink drops
 * everything held. What a sink is given by pointer lies in the feed or the carry buffer, so it
 * must be used or copied within the call, and the sink must not feed or reset its reader. For
 * RTSP, a frame goes through RtpAsfPacket to find the packet and AsfPacketFromRtpForm to bring it
 * to the fixed packet size.
 */
#include "app/protocols/wms/WmsTcpFraming.h"

#include <algorithm>
#include <cstring>

#include "platform/Strings.h"

namespace {

constexpr uint8_t kSignature[4] = {0xCE, 0xFA, 0x0B, 0xB0};
// The first 12 of a GUID's 16 bytes; the object's size follows the whole GUID, at offset 16.
constexpr uint8_t kHeaderGuidPrefix[12] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA};

// The top byte is widened to unsigned before the shift, since a byte of 0x80 or more shifted by 24
// does not fit a signed int.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The carry of a reader: the unread bytes of earlier feeds in front of the new ones. Bytes are
// copied only when some are carried; a feed that ends on a unit boundary copies nothing.
struct TFeedView {
  std::vector<uint8_t>& buf;
  // Where the unread bytes of buf begin; pos equal to buf.size() means nothing is carried.
  size_t& pos;
  // Points either into the caller's bytes or into buf, and Carry tells from this which of the two
  // holds the rest.
  const uint8_t* base;
  size_t size;
  TFeedView(std::vector<uint8_t>& b, size_t& p, const uint8_t* data, size_t n) : buf(b), pos(p) {
    if (pos == buf.size()) {
      buf.clear();
      pos = 0;
      base = data;
      size = n;
    } else {
      // Bytes already handed out are removed only here. With 10 bytes in buf, pos 7 and a feed of
      // 5, the view covers 3 + 5 = 8 bytes.
      buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(pos));
      pos = 0;
      buf.insert(buf.end(), data, data + n);
      base = buf.data();
      size = buf.size();
    }
  }
  // Keeps base[at..size) for the next feed.
  void Carry(size_t at) {
    if (base == buf.data() && !buf.empty()) {
      pos = at;
    } else {
      // The view lies on the caller's bytes, which are not kept after the feed, so the rest is
      // copied. At the end of the feed this copies nothing and leaves buf empty.
      buf.assign(base + at, base + size);
      pos = 0;
    }
  }
  void Drop() {
    buf.clear();
    pos = 0;
  }
};

bool LineStartsWith(std::string_view line, std::string_view name) {
  return line.size() >= name.size() && SameText(std::string(line.substr(0, name.size())), std::string(name));
}

std::string ValueOf(std::string_view line) {
  const size_t c = line.find(':');
  return c == std::string_view::npos ? std::string() : Trim(std::string(line.substr(c + 1)));
}

// A decimal number of at most 18 digits, else -1.
int64_t Decimal(const std::string& s) {
  // Eighteen digits stay below the int64_t limit of about 9.2e18, so the loop cannot overflow.
  // Signs and inner spaces give -1 as well.
  if (s.empty() || s.size() > 18) return -1;
  int64_t v = 0;
  for (char ch : s) {
    if (ch < '0' || ch > '9') return -1;
    v = v * 10 + (ch - '0');
  }
  return v;
}

bool IsTokenChar(uint8_t ch) { return (ch >= 'A' && ch <= 'Z') || ch == '_' || ch == '-'; }

// Whether the bytes can be the start of an RTSP reply or request (also when cut short).
bool CouldBeMessage(const uint8_t* p, size_t n) {
  static const char kReply[] = "RTSP/";
  // Compares only the bytes at hand, so "RT" still counts as a possible "RTSP/".
  const size_t k = n < 5 ? n : 5;
  if (std::memcmp(p, kReply, k) == 0) return true;
  size_t i = 0;
  while (i < n && IsTokenChar(p[i])) ++i;
  // A method name may be cut short: "PLA" passes, "PLAY " passes, "PLAY:" does not. Binary bytes
  // fail here at once instead of waiting for an empty line.
  return i > 0 && (i == n || p[i] == ' ');
}

}  // namespace

// --- MMS over TCP -----------------------------------------------------------------------------------

TMmshFeed TMmsTcpReader::Feed(const uint8_t* data, size_t n, TMmsUnitSink& sink) {
  TFeedView v(buf_, pos_, data, n);
  size_t at = 0;
  // Eight bytes are the least that tells the kinds apart: a command has its signature at 4 to 7,
  // and a data packet's header is 8 bytes long.
  while (v.size - at >= 8) {
    const uint8_t* p = v.base + at;
    const size_t left = v.size - at;
    TMmsUnit u;
    if (std::memcmp(p + 4, kSignature, 4) == 0) {
      if (left < 16) break;
      const uint32_t len = Le32(p + 8);
      // Checked before waiting for the rest, so a nonsense length fails now and is not carried
      // while the reader waits for bytes that may never come.
      if (len < 20 || len > kMaxMmsCommandBytes) {
        v.Drop();
        return TMmshFeed::kBadData;
      }
      if (left < 16 + static_cast<size_t>(len)) break;
      u.Kind = TMmsUnitKind::kCommand;
      u.Length = 16 + len;
      // Each field is read only if the unit reaches it: the shortest command, 16 + 20 = 36 bytes,
      // has Command and Result 0.
      u.Command = u.Length >= 38 ? Le16(p + 36) : 0;
      u.Result = u.Length >= 44 ? Le32(p + 40) : 0;
    } else {
      const uint16_t len = Le16(p + 6);
      // The length includes the 8 header bytes. A smaller one would wrap PayloadLength, and a
      // length of 0 would keep the loop on the same unit.
      if (len < 8) {
        v.Drop();
        return TMmshFeed::kBadData;
      }
      if (left < len) break;
      u.Kind = TMmsUnitKind::kData;
      u.Length = len;
      u.Location = Le32(p);
      u.Incarnation = p[4];
      u.Payload = p + 8;
      u.PayloadLength = len - 8u;
    }
    u.Bytes = p;
    at += u.Length;
    if (!sink.OnUnit(u)) {
      v.Drop();
      return TMmshFeed::kStopped;
    }
  }
  v.Carry(at);
  return TMmshFeed::kMore;
}

void TMmsTcpReader::Reset() {
  buf_.clear();
  pos_ = 0;
}

// Each text is looked for as two-byte characters at its own fixed offset; if neither is there, the
// kind known so far stays.
uint8_t MmsConnectReplyAuthKind(const uint8_t* p, size_t n, uint8_t current) {
  auto utf16At = [&](size_t at, const char* text) {
    const size_t k = std::strlen(text);
    // "NTLM" at 122 needs 122 + 8 = 130 bytes; a shorter reply is no match and is not read past
    // its end.
    if (n < at + 2 * k) return false;
    for (size_t i = 0; i < k; ++i)
      if (p[at + 2 * i] != static_cast<uint8_t>(text[i]) || p[at + 2 * i + 1] != 0) return false;
    return true;
  };
  if (utf16At(122, "NTLM")) return 2;
  if (utf16At(118, "BASIC")) return 1;
  return current;
}

bool MmsOpenFileReplyIsBroadcast(const uint8_t* p, size_t n) { return n > 63 && p[63] == 2; }

TBodyHeaderStatus TMmsHeaderCollector::Add(const uint8_t* payload, size_t n) {
  // A malformed header stays so until Reset, whatever packets follow.
  if (malformed_) return TBodyHeaderStatus::kMalformed;
  // A payload that begins with the header GUID starts the collection over, so a header sent again
  // replaces a partly gathered one.
  if (n >= 20 && std::memcmp(payload, kHeaderGuidPrefix, 12) == 0) {
    // The Header Object's size: at least its own 30 bytes, at most what the buffer may hold.
    const uint32_t size = Le32(payload + 16);
    // The upper bound leaves room for the 50 bytes added below, so expected_ stays within
    // kMaxMmshHeaderBytes.
    if (size < 30 || size > kMaxMmshHeaderBytes - 50) {
      malformed_ = true;
      return TBodyHeaderStatus::kMalformed;
    }
    started_ = true;
    // The data object's 50-byte header comes behind the header object: a size of 5000 makes 5050
    // bytes expected.
    expected_ = size + 50u;
    header_.clear();
  }
  if (!started_) return TBodyHeaderStatus::kIncomplete;  // packets before the header's start
  // The subtraction cannot wrap, as header_ never grows past expected_. A payload that runs over
  // the end is rejected, not cut, and so is a non-empty one after completion unless it starts a
  // new header.
  if (n > expected_ - header_.size()) {
    malformed_ = true;
    return TBodyHeaderStatus::kMalformed;
  }
  header_.insert(header_.end(), payload, payload + n);
  return header_.size() == expected_ ? TBodyHeaderStatus::kComplete : TBodyHeaderStatus::kIncomplete;
}

void TMmsHeaderCollector::Reset() {
  header_.clear();
  expected_ = 0;
  started_ = malformed_ = false;
}

// --- RTSP messages ------------------------------------------------------------------------------------

TRtspRead ReadRtspMessage(const uint8_t* p, size_t n, TRtspMessage& m, size_t& used) {
  // Stays 0 unless the message is complete, so a caller that gets another result has nothing to
  // skip. On those results m may already be partly filled and is not to be used.
  used = 0;
  if (n > 0 && !CouldBeMessage(p, n)) return TRtspRead::kMalformed;
  const std::string_view all(reinterpret_cast<const char*>(p), n);
  const size_t end = all.find("\r\n\r\n");
  // Without an empty line the head may still be arriving, but only up to kMaxRtspHead bytes; this
  // bounds what the reader carries.
  if (end == std::string_view::npos) return n > kMaxRtspHead ? TRtspRead::kMalformed : TRtspRead::kIncomplete;
  if (end > kMaxRtspHead) return TRtspRead::kMalformed;
  m = TRtspMessage();
  m.Head.assign(all.substr(0, end));
  // The first line.
  const std::string_view head(m.Head);
  const size_t eol = head.find("\r\n");
  const std::string_view first = head.substr(0, eol);
  if (first.substr(0, 7) == "RTSP/1.") {
    // "RTSP/1.0 200" is the shortest status line taken: a space at 8 and three digits from 9. If
    // those are no number, Status is 0 and the message is still read.
    if (first.size() < 12 || first[8] != ' ') return TRtspRead::kMalformed;
    const int64_t st = Decimal(std::string(first.substr(9, 3)));
    m.Status = st < 0 ? 0 : static_cast<int>(st);
  } else {
    const size_t sp = first.find(' ');
    if (sp == std::string_view::npos || first.find(" RTSP/1.", sp) == std::string_view::npos) return TRtspRead::kMalformed;
    m.Request = true;
    m.Method.assign(first.substr(0, sp));
  }
  // The header lines.
  size_t at = eol == std::string_view::npos ? head.size() : eol + 2;
  while (at < head.size()) {
    size_t e = head.find("\r\n", at);
    if (e == std::string_view::npos) e = head.size();
    const std::string_view line = head.substr(at, e - at);
    at = e + 2;
    const std::string lower = LowerCase(std::string(line));
    if (LineStartsWith(line, "content-length:")) {
      const int64_t len = Decimal(ValueOf(line));
      // The bound keeps the total below small, so a sender cannot make the reader wait for a body
      // of unlimited size.
      if (len < 0 || len > static_cast<int64_t>(kMaxRtspBody)) return TRtspRead::kMalformed;
      m.ContentLength = len;
    } else if (LineStartsWith(line, "location:")) {
      if (m.Status >= 300 && m.Status <= 399) m.Location = ValueOf(line);
    } else if (LineStartsWith(line, "session:")) {
      std::string v = ValueOf(line);
      const size_t semi = v.find(';');
      // The position found in the lower-case copy is used on v itself, before v is cut at the
      // semicolon: "abc;timeout=30" gives the id "abc" and 30 seconds.
      const size_t t = LowerCase(v).find("timeout=");
      if (t != std::string::npos) {
        size_t k = t + 8, e2 = k;
        while (e2 < v.size() && v[e2] >= '0' && v[e2] <= '9') ++e2;
        const int64_t tv = Decimal(v.substr(k, e2 - k));
        // A missing number, or more than a day (86400 s), becomes 60.
        m.SessionTimeout = tv < 0 || tv > 86400 ? 60 : static_cast<int>(tv);
      }
      if (semi != std::string::npos) v = Trim(v.substr(0, semi));
      m.SessionId = v;
    } else if (LineStartsWith(line, "x-playlist-gen-id:")) {
      m.PlaylistGenId = ValueOf(line);
    }
    if (lower.find("x-wms-stream-type=\"broadcast\"") != std::string::npos) m.Broadcast = true;
    if (lower.find("end-of-stream reached") != std::string::npos) {
      m.EndOfStream = true;
      // Here at lies past the end only after the last line, so the early mark means that more
      // header lines follow the notice.
      if (at < head.size()) m.EndOfStreamEarly = true;
    }
  }
  const size_t total = end + 4 + static_cast<size_t>(m.ContentLength);
  // An incomplete body consumes nothing, and the head is parsed again with the next feed.
  if (n < total) return TRtspRead::kIncomplete;
  m.Body.assign(all.substr(end + 4, static_cast<size_t>(m.ContentLength)));
  if (LowerCase(m.Body).find("end-of-stream reached") != std::string::npos) m.EndOfStream = m.EndOfStreamEarly = true;
  used = total;
  return TRtspRead::kComplete;
}

// --- The interleaved data phase --------------------------------------------------------------------------

TMmshFeed TRtspInterleavedReader::Feed(const uint8_t* data, size_t n, TRtspDataSink& sink) {
  TFeedView v(buf_, pos_, data, n);
  size_t at = 0;
  while (at < v.size) {
    const uint8_t* p = v.base + at;
    const size_t left = v.size - at;
    if (p[0] == '$') {
      if (left < 4) break;
      // The frame length is big-endian, unlike the MMS fields: the bytes 0x05 0xDC mean 1500.
      const size_t len = (static_cast<size_t>(p[2]) << 8) | p[3];
      if (left < 4 + len) break;
      at += 4 + len;
      // Frames of other channels are consumed but not handed on; the position has already moved
      // past them.
      if (p[1] == 0 && !sink.OnFrame(p + 4, len)) {
        v.Drop();
        return TMmshFeed::kStopped;
      }
      continue;
    }
    TRtspMessage m;
    size_t used = 0;
    // Between frames the server may send messages, such as the reply to a keep-alive, so what does
    // not begin with '$' is read as one.
    const TRtspRead r = ReadRtspMessage(p, left, m, used);
    if (r == TRtspRead::kIncomplete) break;
    if (r == TRtspRead::kMalformed) {
      v.Drop();
      return TMmshFeed::kBadData;
    }
    at += used;
    if (!sink.OnMessage(m)) {
      v.Drop();
      return TMmshFeed::kStopped;
    }
  }
  v.Carry(at);
  return TMmshFeed::kMore;
}

void TRtspInterleavedReader::Reset() {
  buf_.clear();
  pos_ = 0;
}

// With at least 12 bytes the time stamp is set even when no packet start is found and the result
// is false.
bool RtpAsfPacket(const uint8_t* rtp, size_t n, uint32_t& timestamp, size_t& packetAt) {
  if (n < 12) return false;
  timestamp = (static_cast<uint32_t>(rtp[4]) << 24) | (rtp[5] << 16) | (rtp[6] << 8) | rtp[7];
  // The x-asf-pf payload header behind the RTP header (and its CSRC list): flags, a 24-bit length
  // or offset, then a relative time stamp, a duration and a location id as its flags say.
  size_t at = 12 + 4u * (rtp[0] & 0x0F);
  if (at + 4 <= n) {
    const uint8_t flags = rtp[at];
    // With rtp[0] 0x80 the flags lie at 12; a flag byte of 0x20 puts the packet at 12 + 4 + 4 =
    // 20, one of 0 puts it at 16.
    size_t k = at + 4;
    if (flags & 0x20) k += 4;
    if (flags & 0x10) k += 4;
    if (flags & 0x08) k += 4;
    // The computed place is used only if the bytes 82 00 00 stand there; otherwise the search
    // below decides.
    if (k + 3 <= n && rtp[k] == 0x82 && rtp[k + 1] == 0 && rtp[k + 2] == 0) {
      packetAt = k;
      return true;
    }
  }
  // Otherwise the first packet start behind the fixed RTP header.
  for (size_t j = 6; j + 3 <= n; ++j)
    if (rtp[j] == 0x82 && rtp[j + 1] == 0 && rtp[j + 2] == 0) {
      packetAt = j;
      return true;
    }
  return false;
}

// Rebuilds the packet with new length and padding fields so that it fills exactly packetSize
// bytes. On false, out is left as it was.
bool AsfPacketFromRtpForm(const uint8_t* p, size_t n, size_t packetSize, std::vector<uint8_t>& out) {
  if (n < 5 || p[0] != 0x82 || p[1] != 0 || p[2] != 0) return false;
  const uint8_t flags = p[3];
  // ASF codes the width of a field in two bits: 0 absent, 1 one byte, 2 two bytes, 3 four bytes.
  auto fieldLen = [](int type) -> size_t { return type == 3 ? 4 : static_cast<size_t>(type); };
  const size_t plenLen = fieldLen((flags >> 5) & 3), seqLen = fieldLen((flags >> 1) & 3), padLen = fieldLen((flags >> 3) & 3);
  auto field = [&](size_t at, size_t len) {
    uint32_t v = 0;
    // Goes from the last byte to the first because the fields are little-endian.
    for (size_t i = len; i-- > 0;) v = (v << 8) | p[at + i];
    return v;
  };
  size_t at = 5;
  if (at + plenLen + seqLen + padLen > n) return false;
  // A packet without a length field runs to the end of the received bytes; a stated length beyond
  // them is cut to n further down.
  size_t length = plenLen ? field(at, plenLen) : n;
  at += plenLen;
  const size_t seqAt = at;
  at += seqLen;
  const size_t padding = padLen ? field(at, padLen) : 0;
  at += padLen;
  length = std::min(length, n);
  // Guards the subtraction that follows: the fields and the padding must fit inside the packet.
  if (length < at || padding > length - at) return false;
  const size_t restLength = length - at - padding;
  const bool several = (flags & 0x01) != 0;
  const size_t noLength = 5 + seqLen + restLength;  // the packet without length and padding fields
  if (noLength > packetSize) return false;
  // Example: 990 bytes for a packet size of 1000 leave 10. With one payload, 2 go to the length
  // and 1 to a padding field of value 7, and 7 zero bytes follow. With several payloads, a 1-byte
  // padding field of value 9 and 9 zero bytes fill it.
  const size_t slack = packetSize - noLength;
  // Keeps the several-payloads bit and the width of the sequence field; the bits for the length
  // and padding widths are cleared and set anew below.
  uint8_t f = static_cast<uint8_t>(flags & 0x07);
  std::vector<uint8_t> fields;  // length and padding fields, little-endian
  auto put = [&](size_t v, size_t len) {
    for (size_t i = 0; i < len; ++i) fields.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  if (slack == 0) {
    // Exactly the packet size: no field needed.
  } else if (several || slack < 3) {
    // A padding length of its own (1 or 2 bytes) fills the packet.
    if (slack - 1 <= 0xFF) f |= 0x08, put(slack - 1, 1);
    else if (slack - 2 <= 0xFFFF) f |= 0x10, put(slack - 2, 2);
    else return false;
  } else {
    // One payload: the packet length (2 bytes) and the padding length.
    f |= 0x40;
    put(packetSize, 2);
    const size_t left = slack - 2;
    if (left == 0) {
    } else if (left - 1 <= 0xFF) f |= 0x08, put(left - 1, 1);
    else if (left - 2 <= 0xFFFF) f |= 0x10, put(left - 2, 2);
    else return false;
  }
  out.assign(p, p + 3);
  out.push_back(f);
  out.push_back(p[4]);
  out.insert(out.end(), fields.begin(), fields.end());
  out.insert(out.end(), p + seqAt, p + seqAt + seqLen);
  out.insert(out.end(), p + at, p + at + restLength);
  // The zeros added here are as many as the new padding field states.
  out.resize(packetSize, 0);
  return true;
}

// --- The SDP ------------------------------------------------------------------------------------------------

std::vector<uint8_t> WmsBase64Decode(std::string_view text) {
  // Blanks and line ends are skipped, and any other character outside the alphabet, "=" included,
  // ends the text; leftover bits are dropped. "QUI=" gives the two bytes "AB".
  std::vector<uint8_t> out;
  out.reserve(text.size() * 3 / 4);
  uint32_t acc = 0;
  int bits = 0;
  for (char ch : text) {
    int v;
    if (ch >= 'A' && ch <= 'Z') v = ch - 'A';
    else if (ch >= 'a' && ch <= 'z') v = ch - 'a' + 26;
    else if (ch >= '0' && ch <= '9') v = ch - '0' + 52;
    else if (ch == '+') v = 62;
    else if (ch == '/') v = 63;
    else if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n') continue;
    else break;
    // Old high bits need no masking: they are shifted out of the unsigned value, and only the byte
    // at the current position is read.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

// Reads line by line, and the first test that matches takes the line. Lines before the first media
// line describe the session, later bandwidth and control lines the latest stream.
TWmsSdp ParseWmsSdp(std::string_view body) {
  TWmsSdp sdp;
  int section = 0;
  size_t at = 0;
  while (at < body.size()) {
    size_t e = body.find('\n', at);
    if (e == std::string_view::npos) e = body.size();
    std::string line(body.substr(at, e - at));
    at = e + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string lower = LowerCase(line);
    auto value = [&]() { return ValueOf(line); };
    auto number = [&]() {
      const int64_t v = Decimal(value());
      return v < 0 ? 0 : v;
    };
    // Fetched again for each line, because adding a stream may move the vector's elements.
    TWmsSdpStream* cur = sdp.Streams.empty() ? nullptr : &sdp.Streams.back();
    if (lower.find("a=type:broadcast") != std::string::npos) {
      sdp.Broadcast = true;
    } else if (lower.find("a=range:") != std::string::npos) {
      const size_t dash = line.find('-');
      const std::string end = dash == std::string::npos ? std::string() : Trim(line.substr(dash + 1));
      // Seconds with "." as separator, truncated to whole milliseconds.
      size_t k = 0;
      // "0-123.4567" gives 123 s and 456 ms, so 123456; "0-2.5" is padded to 2500. An open end
      // such as "0-", a second part with other characters or more than 12 whole digits leaves
      // HasRangeEnd false.
      int64_t whole = 0, ms = 0;
      int frac = 0;
      bool ok = !end.empty();
      while (k < end.size() && end[k] >= '0' && end[k] <= '9' && k < 12) whole = whole * 10 + (end[k++] - '0');
      if (k == 0) ok = false;
      if (ok && k < end.size() && end[k] == '.') {
        ++k;
        while (k < end.size() && end[k] >= '0' && end[k] <= '9') {
          if (frac < 3) ms = ms * 10 + (end[k] - '0'), ++frac;
          ++k;
        }
      }
      if (ok && k != end.size()) ok = false;
      while (frac < 3) ms *= 10, ++frac;
      sdp.HasRangeEnd = ok;
      sdp.RangeEndMs = ok ? whole * 1000 + ms : 0;
    } else if (lower.find("a=pgmpu:data:application/vnd.ms.wms-hdr.asfv1") != std::string::npos) {
      const size_t comma = line.find(',');
      sdp.AsfHeader = comma == std::string::npos ? std::vector<uint8_t>() : WmsBase64Decode(std::string_view(line).substr(comma + 1));
      // Set even if the line has no comma and the header stays empty; from here on a control line
      // is no longer taken as the session's.
      sdp.HeaderSeen = true;
    } else if (lower.find("a=control:") != std::string::npos) {
      const size_t c = lower.find("a=control:");
      std::string v = Trim(line.substr(c + 10));
      // The session's own control URL comes before the header and the streams. One trailing "/" is
      // cut; WmsRtspSetupTarget puts its own between a URL and a control value.
      if (!sdp.HeaderSeen && section == 0) {
        if (!v.empty() && v.back() == '/') v.pop_back();
        sdp.ControlUrl = Trim(v);
      } else if (cur) {
        cur->Control = v;
      }
    } else if (lower.find("m=application") != std::string::npos || lower.find("m=audio") != std::string::npos ||
               lower.find("m=video") != std::string::npos) {
      TWmsSdpStream s;
      s.Media = lower.find("m=application") != std::string::npos ? "application"
                : lower.find("m=audio") != std::string::npos   ? "audio"
                                                                : "video";
      section = s.Media == "audio" ? 1 : s.Media == "video" ? 2 : 3;
      sdp.Streams.push_back(s);
    } else if (section != 0 && cur && lower.find("b=as:") != std::string::npos) {
      cur->AsBandwidth = number();
    } else if (section != 0 && cur && lower.find("b=x-av:") != std::string::npos) {
      cur->XavBandwidth = number();
    }
  }
  return sdp;
}

// The results are indices into sdp.Streams, -1 for none, and the earlier stream wins a tie. Audio
// takes the highest AS bandwidth in either mode. For video bandwidths of 50000, 300000 and 90000,
// best quality picks the second and the other mode the first; that mode picks none if all are
// 100000 or more.
void ChooseWmsSdpStreams(const TWmsSdp& sdp, bool bestQuality, int& audio, int& video) {
  audio = video = -1;
  for (size_t i = 0; i < sdp.Streams.size(); ++i) {
    const TWmsSdpStream& s = sdp.Streams[i];
    const int k = static_cast<int>(i);
    if (SameText(s.Media, "audio")) {
      if (audio < 0 || s.AsBandwidth > sdp.Streams[static_cast<size_t>(audio)].AsBandwidth) audio = k;
    } else if (SameText(s.Media, "video")) {
      if (bestQuality) {
        if (video < 0 || s.XavBandwidth > sdp.Streams[static_cast<size_t>(video)].XavBandwidth) video = k;
      } else if (s.XavBandwidth < 100000 &&
                 (video < 0 || s.XavBandwidth < sdp.Streams[static_cast<size_t>(video)].XavBandwidth)) {
        video = k;
      }
    }
  }
}
