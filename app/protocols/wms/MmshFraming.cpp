#include "app/protocols/wms/MmshFraming.h"

#include <cstring>

#include "app/engine/AsfFormat.h"
#include "platform/Strings.h"

namespace {

uint32_t Le16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8); }

bool IsHeaderGuidAt(const uint8_t* p, size_t n) {
  return n >= 16 && memcmp(p, kAsfHeaderObjectGuid.data(), 16) == 0;
}

// The header unit's length from the Header Object at p (n bytes there); 0 when not yet known,
// SIZE_MAX when it cannot be.
size_t HeaderUnitLength(const uint8_t* p, size_t n) {
  if (n < 24) return 0;
  uint64_t size = 0;
  for (int k = 7; k >= 0; --k) size = size << 8 | p[16 + k];
  if (size < 30 || size > kMaxMmshHeaderBytes) return SIZE_MAX;
  return static_cast<size_t>(size) + kAsfDataObjectHeaderSize;
}

bool IsChunkStart(const uint8_t* p) { return p[0] == '$' || (p[0] == 0xA4 && p[1] == 'D'); }

}  // namespace

// --- The reply header ---------------------------------------------------------------------------

void TMmshReplyScanner::Reset() {
  info_ = TMmshReplyInfo{};
  line_.clear();
  stopped_ = false;
  lastLineEmpty_ = false;
  firstLineRead_ = false;
}

void TMmshReplyScanner::Line(const std::string& line) {
  const std::string up = UpperCase(line);
  const std::string low = LowerCase(line);
  if (!firstLineRead_) {
    firstLineRead_ = true;
    info_.ForeignFirstLine = up.find("HTTP/1.") == std::string::npos && UpperCase(Trim(line)).compare(0, 3, "ICY") != 0;
  }
  if (up.find("HTTP/1.") != std::string::npos) {
    const bool ok = up.find("200 OK") != std::string::npos;
    info_.StatusOk = (info_.StatusLine ? info_.StatusOk : true) && ok;
    info_.StatusLine = true;
  }
  if (low.find("accept-ranges:") != std::string::npos) {
    info_.AcceptRanges = true;
    stopped_ = true;
    return;
  }
  if (low.find("features=\"broadcast") != std::string::npos) {
    info_.Broadcast = true;
    return;
  }
  if (low.find("features=\"seekable") != std::string::npos) return;
  if (UpperCase(Trim(line)).compare(0, 7, "ICY 404") == 0) {
    info_.Icy404 = true;
    stopped_ = true;
    return;
  }
  if (low.compare(0, 14, "content-length") == 0) {
    const size_t colon = line.find(':');
    int64_t v = -1;
    if (colon == std::string::npos || !TryStrToInt64(Trim(line.substr(colon + 1)), v) || v < 0 || v > INT32_MAX) {
      info_.BadContentLength = true;
      stopped_ = true;
      return;
    }
    info_.ContentLength = v;
  }
}

size_t TMmshReplyScanner::Feed(const uint8_t* data, size_t n) {
  if (stopped_ || info_.Complete) return 0;
  for (size_t k = 0; k < n; ++k) {
    const char ch = static_cast<char>(data[k]);
    if (ch != '\n' || line_.empty() || line_.back() != '\r') {
      line_.push_back(ch);
      if (line_.size() > kMaxLine) {
        stopped_ = true;
        return k + 1;
      }
      continue;
    }
    line_.pop_back();  // the CR
    if (line_.empty()) {
      if (info_.StatusLine || lastLineEmpty_) {
        info_.Complete = true;
        return k + 1;
      }
      // Blank lines before the status line are not the end of a header.
      lastLineEmpty_ = true;
      continue;
    }
    Line(line_);
    line_.clear();
    if (stopped_) return k + 1;
  }
  return n;
}

// --- The stream header in a reply body -----------------------------------------------------------

TBodyHeader FindBodyHeader(const uint8_t* body, size_t n) {
  TBodyHeader out;
  if (n == 0) return out;
  if (body[0] == 0x30) {
    if (n < 16) return out;
    if (!IsHeaderGuidAt(body, n)) {
      out.Status = TBodyHeaderStatus::kMalformed;
      return out;
    }
    const size_t need = HeaderUnitLength(body, n);
    if (need == SIZE_MAX) out.Status = TBodyHeaderStatus::kMalformed;
    if (need == 0 || need == SIZE_MAX || n < need) return out;
    out.Header.assign(body, body + need);
    out.Consumed = need;
    out.Status = TBodyHeaderStatus::kComplete;
    return out;
  }
  // Chunks: "$H" contents are assembled until they hold the whole header unit.
  size_t c = 0;
  size_t need = 0;
  while (n - c >= 4) {
    if (!IsChunkStart(body + c)) {
      out.Status = TBodyHeaderStatus::kMalformed;
      return out;
    }
    const size_t len = Le16(body + c + 2);
    if (body[c + 1] == 'E') {
      // The stream ended before its header.
      out.Status = TBodyHeaderStatus::kMalformed;
      return out;
    }
    if (n - c < len + 4) return out;
    if (body[c + 1] == 'H' && len >= 8) {
      if (out.Header.empty() && !IsHeaderGuidAt(body + c + 12, len - 8)) {
        out.Status = TBodyHeaderStatus::kMalformed;
        return out;
      }
      if (out.Header.size() + len - 8 > kMaxMmshHeaderBytes) {
        out.Status = TBodyHeaderStatus::kMalformed;
        return out;
      }
      out.Header.insert(out.Header.end(), body + c + 12, body + c + 4 + len);
      if (need == 0) need = HeaderUnitLength(out.Header.data(), out.Header.size());
      if (need == SIZE_MAX) {
        out.Status = TBodyHeaderStatus::kMalformed;
        return out;
      }
    }
    c += len + 4;
    if (need != 0 && out.Header.size() >= need) {
      out.Header.resize(need);
      out.Consumed = c;
      out.Framed = true;
      out.Status = TBodyHeaderStatus::kComplete;
      return out;
    }
  }
  out.Header.clear();
  return out;
}

// --- The data phase -------------------------------------------------------------------------------

void TMmshChunkReader::Reset() {
  buf_.clear();
  pos_ = 0;
}

TMmshFeed TMmshChunkReader::Feed(const uint8_t* data, size_t n, TMmshUnitSink& sink) {
  TMmshFeed result = TMmshFeed::kMore;
  if (Carried() == 0) {
    // Nothing carried: the units are read where they are and only the cut rest is kept.
    size_t at = 0;
    const bool goOn = Run(data, n, at, sink, result);
    buf_.clear();
    pos_ = 0;
    if (goOn) buf_.assign(data + at, data + n);
    return result;
  }
  buf_.insert(buf_.end(), data, data + n);
  if (!Run(buf_.data(), buf_.size(), pos_, sink, result)) {
    Reset();
    return result;
  }
  buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(pos_));
  pos_ = 0;
  return result;
}

bool TMmshChunkReader::Run(const uint8_t* base, size_t size, size_t& pos, TMmshUnitSink& sink, TMmshFeed& out) {
  for (;;) {
    const size_t left = size - pos;
    if (left == 0) return true;
    const uint8_t* p = base + pos;
    if (left < 3) {
      // Too short to tell what comes: wait, unless it already cannot be a unit.
      if (p[0] != '$' && p[0] != 0xA4 && p[0] != 0x82) break;
      if (left == 2 && p[0] != 0x82 && !IsChunkStart(p)) break;
      return true;
    }
    if (p[0] == 0x82 && p[1] == 0x00 && p[2] == 0x00) {
      if (bare_ == 0) break;
      if (left < bare_) return true;
      const TMmshUnit u{TMmshUnitKind::kPacket, p, bare_};
      pos += bare_;
      if (!sink.OnUnit(u)) {
        out = TMmshFeed::kStopped;
        return false;
      }
      continue;
    }
    if (!IsChunkStart(p)) break;
    if (p[1] == 'E') {
      const TMmshUnit u{TMmshUnitKind::kEnd, nullptr, 0};
      sink.OnUnit(u);
      out = TMmshFeed::kStopped;
      return false;
    }
    if (left < 4) return true;
    const size_t len = Le16(p + 2);
    if (left < len + 4) return true;
    pos += len + 4;
    // A chunk too short for its extension carries no packet; other types carry no media.
    if (len < 8) continue;
    TMmshUnit u;
    u.Payload = p + 12;
    u.Length = len - 8;
    if (p[1] == 'H') u.Kind = TMmshUnitKind::kHeader;
    else if (p[1] == 'D' || p[1] == 'P') u.Kind = TMmshUnitKind::kPacket;
    else continue;
    if (!sink.OnUnit(u)) {
      out = TMmshFeed::kStopped;
      return false;
    }
  }
  out = TMmshFeed::kBadData;
  return false;
}
