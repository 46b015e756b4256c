#include "app/protocols/rtsp/QuickTimeStream.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "app/protocols/rtsp/RdtReceiver.h"
#include "app/protocols/rtsp/RealReplies.h"
#include "app/protocols/rtsp/RealSession.h"
#include "platform/Strings.h"

std::vector<std::string> QtHeadLines(std::string_view head) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < head.size()) {
    const size_t eol = head.find("\r\n", pos);
    if (eol == std::string_view::npos || eol == pos) break;
    lines.emplace_back(head.substr(pos, eol - pos));
    pos = eol + 2;
  }
  return lines;
}

std::vector<std::string> QtBodyLines(std::string_view body) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < body.size()) {
    size_t eol = body.find('\n', pos);
    if (eol == std::string_view::npos) eol = body.size();
    size_t end = eol;
    if (end > pos && body[end - 1] == '\r') --end;
    lines.emplace_back(body.substr(pos, end - pos));
    pos = eol + 1;
  }
  return lines;
}

void ReadQtSdpLine(std::string_view line, TQtDescription& d) {
  const std::string lower = LowerCase(line);
  auto starts = [&](std::string_view what) { return lower.compare(0, what.size(), what) == 0; };
  if (starts("a=range:npt=now-")) {
    d.Live = true;
  } else if (starts("a=range:npt=0-")) {
    d.LengthSeen = true;
    const std::string v = Trim(std::string_view(line).substr(14));
    char* end = nullptr;
    const double s = std::strtod(v.c_str(), &end);
    d.TimeLengthMs = end != v.c_str() && s > 0 && s < 1e12 ? int64_t(s * 1000.0) : 0;
  } else if (starts("m=")) {
    d.InMedia = true;
  } else if (starts("a=control:") && d.InMedia) {
    const std::string value = Trim(std::string_view(line).substr(10));
    if (value.empty()) return;
    ++d.TrackCount;
    if (starts("a=control:streamid")) d.StreamIdControls = true;
    d.Controls.push_back(value);
  }
}

std::string QtControlBase(const std::vector<std::string>& headLines, const std::string& requestUrl) {
  std::string base, location;
  for (const auto& l : headLines) {
    const std::string lower = LowerCase(l);
    if (lower.compare(0, 13, "content-base:") == 0 && base.empty()) base = Trim(std::string_view(l).substr(13));
    if (lower.compare(0, 17, "content-location:") == 0 && location.empty())
      location = Trim(std::string_view(l).substr(17));
  }
  if (!base.empty()) return base;
  if (!location.empty()) return location;
  return requestUrl;
}

namespace {
// "scheme://..." with a scheme of letters, digits, "+", "-" or "." behind a letter.
bool IsAbsoluteUrl(std::string_view u) {
  const size_t p = u.find("://");
  if (p == std::string_view::npos || p == 0 || !std::isalpha(static_cast<unsigned char>(u[0]))) return false;
  for (size_t k = 0; k < p; ++k) {
    const unsigned char c = static_cast<unsigned char>(u[k]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}
}  // namespace

std::string QtTrackUrl(const std::string& base, const std::string& control) {
  if (IsAbsoluteUrl(control)) return control;
  if (control == "*") return base;
  if (!base.empty() && base.back() == '/') return base + control;
  return base + "/" + control;
}

TQtReply ReadQtReply(std::string_view bytes, std::string_view state, const std::string& requestUrl) {
  TQtReply q;
  const TRealReply r = WalkRealReply(bytes, state);
  if (!r.HeadComplete) {
    if (bytes.size() > kMaxRealReplyHead) q.State = TQtReplyState::kTooLong;
    return q;
  }
  const size_t body = r.ContentLength > 0 ? size_t(std::min<int64_t>(r.ContentLength, int64_t(kMaxRealReply) + 1)) : 0;
  if (r.HeadLength + body > kMaxRealReply) {
    q.State = TQtReplyState::kTooLong;
    return q;
  }
  if (bytes.size() < r.HeadLength + body) return q;  // the SDP is still coming
  q.Used = r.HeadLength + body;
  const std::string_view head = bytes.substr(0, r.HeadLength);
  q.StatusLine = std::string(head.substr(0, head.find("\r\n")));
  q.Lines = QtHeadLines(head);
  q.Session = r.Session;
  if (!r.StatusOk) {
    q.State = TQtReplyState::kRefused;
    return q;
  }
  q.State = TQtReplyState::kAccepted;
  if (state == "40") {
    q.ControlBase = QtControlBase(q.Lines, requestUrl);
    for (auto& l : QtBodyLines(bytes.substr(r.HeadLength, body))) {
      ReadQtSdpLine(l, q.Sdp);
      q.Lines.push_back(std::move(l));
    }
  } else if (state == "41") {
    for (const auto& l : q.Lines) {
      const std::string lower = LowerCase(l);
      const size_t p = lower.find("interleaved=");
      if (lower.compare(0, 10, "transport:") != 0 || p == std::string::npos) continue;
      const size_t digits = lower.find_first_not_of("0123456789", p + 12);
      const int rtp = StrToIntDef(lower.substr(p + 12, (digits == std::string::npos ? lower.size() : digits) - p - 12), -1);
      if (rtp >= 0 && rtp < 255) q.RtcpChannels.push_back(rtp + 1);
    }
  }
  return q;
}

namespace {

// The length of an in-band message at p (its head and its Content-Length body), 0 while it is
// incomplete; tooLong when its head cannot end within the limit.
size_t MessageLength(const uint8_t* p, size_t n, int& cseq, bool& tooLong) {
  const std::string_view bytes(reinterpret_cast<const char*>(p), n);
  const TRealReply r = WalkRealReply(bytes, "88");
  tooLong = false;
  if (!r.HeadComplete) {
    tooLong = n > kMaxInBandMessage;
    return 0;
  }
  if (r.HeadLength > kMaxInBandMessage || r.ContentLength > int64_t(kMaxInBandMessage)) {
    tooLong = true;
    return 0;
  }
  const size_t total = r.HeadLength + size_t(r.ContentLength > 0 ? r.ContentLength : 0);
  if (total > n) return 0;
  cseq = r.CSeq;
  return total;
}

bool StartsUpper(const uint8_t* p, size_t n, const char* what) {
  const size_t k = std::strlen(what);
  if (n < k) return false;
  for (size_t i = 0; i < k; ++i)
    if (std::toupper(p[i]) != static_cast<unsigned char>(what[i])) return false;
  return true;
}

}  // namespace

TQtFeed TQtStreamReader::Feed(const uint8_t* data, size_t n, IQtStreamSink& sink) {
  const uint8_t* base = data;
  size_t size = n;
  if (!carry_.empty()) {
    work_.assign(carry_.begin(), carry_.end());
    work_.insert(work_.end(), data, data + n);
    carry_.clear();
    base = work_.data();
    size = work_.size();
  }
  size_t at = 0;
  TQtFeed result = TQtFeed::kMore;
  while (at < size) {
    const uint8_t* p = base + at;
    const size_t left = size - at;
    if (p[0] == '$') {
      if (left < 4) break;
      const size_t len = (size_t(p[2]) << 8) | p[3];
      if (left < len + 4) break;
      sink.QtFrame(p, len + 4);
      at += len + 4;
      continue;
    }
    const bool request = StartsUpper(p, left, "SET_PARAMETER");
    const bool reply = !request && StartsUpper(p, left, "RTSP/1.");
    if (!request && !reply) {
      // A prefix of one of them waits for its rest.
      if (left < 13 && (std::string_view("SET_PARAMETER").substr(0, left) == UpperCase(std::string_view(reinterpret_cast<const char*>(p), left)) ||
                        std::string_view("RTSP/1.").substr(0, std::min<size_t>(left, 7)) ==
                            UpperCase(std::string_view(reinterpret_cast<const char*>(p), std::min<size_t>(left, 7)))))
        break;
      result = TQtFeed::kBadData;
      break;
    }
    int cseq = -1;
    bool tooLong = false;
    const size_t used = MessageLength(p, left, cseq, tooLong);
    if (tooLong) {
      result = TQtFeed::kTooLong;
      break;
    }
    if (used == 0) break;
    // The next frame begins behind the message: nothing of it goes to the recording.
    if (request) sink.QtServerRequest(cseq);
    at += used;
  }
  if (result == TQtFeed::kMore && at < size) carry_.assign(base + at, base + size);
  if (base == work_.data()) work_.clear();
  return result;
}

bool RtcpHasBye(const uint8_t* p, size_t n) {
  size_t at = 0;
  while (at + 4 <= n) {
    if ((p[at] & 0xC0) != 0x80) return false;
    if (p[at + 1] == 203) return true;
    at += (((size_t(p[at + 2]) << 8) | p[at + 3]) + 1) * 4;
  }
  return false;
}
