#include "app/protocols/rtsp/RealReplies.h"

#include <algorithm>

#include "platform/Strings.h"

namespace {

std::string ValueOf(const std::string& line) {
  const size_t c = line.find(':');
  return c == std::string::npos ? std::string() : Trim(std::string_view(line).substr(c + 1));
}

bool Has(const std::string& s, std::string_view what) { return s.find(what) != std::string::npos; }

void HeaderLine(const std::string& line, std::string_view state, TRealReply& r) {
  const std::string lower = LowerCase(line);
  const std::string upper = UpperCase(line);
  if (Has(upper, "ALERT")) r.Alert = true;
  if (Has(lower, "set-cookie:")) {
    std::string v = ValueOf(line);
    r.Cookie = v.substr(0, v.find(';'));
  }
  if (Has(lower, "content-length:")) {
    int64_t n = -1;
    if (TryStrToInt64(ValueOf(line), n) && n >= 0) r.ContentLength = n;
  }
  if (lower.compare(0, 8, "session:") == 0) {
    r.Session = ValueOf(line);
    if (state == "01") r.OptionsSession = r.Session;
  }
  if (state == "02") {
    if (lower.compare(0, 5, "etag:") == 0) r.ETag = ValueOf(line);
    if (Has(lower, "content-base:")) r.MediaKind = RealMediaKindOfContentBase(ValueOf(line));
    if (lower.compare(0, 9, "location:") == 0) r.Location = ValueOf(line);
  }
  if (lower.compare(0, 5, "cseq:") == 0) r.CSeq = StrToIntDef(ValueOf(line), -1);
  if (Has(lower, "realchallenge1")) {
    std::string v = ValueOf(line);
    r.Challenge1 = v.substr(0, std::min<size_t>(v.size(), 32));
  }
  if (lower.compare(0, 7, "server:") == 0) {
    if (Has(lower, "server: qtss")) r.QuickTimeServer = true;
    else r.TimestampMode = RealServerGeneration(line);
  }
  // 401 first: its status line also begins "RTSP/1.0 4" and must lead to the authorised DESCRIBE.
  if (Has(lower, "401 unauthorized")) {
    r.AuthRequested = true;
  } else if (lower.compare(0, 5, "rtsp/") == 0) {
    if (Has(upper, "200 OK")) r.StatusOk = true;
    if (Has(upper, "RTSP/1.0 4") || Has(upper, "RTSP/1.1 4") || Has(upper, "RTSP/1.0 5") || Has(upper, "RTSP/1.1 5"))
      r.Failed = true;
  }
  const size_t rn5 = lower.find("www-authenticate: rn5");
  if (rn5 != std::string::npos) {
    r.AuthScheme = 2;
    std::string text = line.substr(std::min(line.size(), rn5 + 22));
    if (text.size() > 99) text.resize(99);
    r.AuthChallenge = text;
    const size_t n = lower.find("nonce=\"");
    if (n != std::string::npos) {
      const size_t e = line.find('"', n + 7);
      r.AuthNonce = line.substr(n + 7, e == std::string::npos ? std::string::npos : e - n - 7);
      if (r.AuthNonce.size() > 99) r.AuthNonce.resize(99);
    }
  } else if (Has(lower, "www-authenticate: basic")) {
    r.AuthScheme = 1;
  }
  if (state == "03" && Has(lower, "set_parameter")) {
    r.InBandRequest = true;
    r.StatusOk = true;
  }
}

}  // namespace

TRealReply WalkRealReply(std::string_view bytes, std::string_view connState) {
  TRealReply r;
  size_t pos = 0;
  const size_t limit = std::min(bytes.size(), kMaxRealReplyHead);
  while (pos < limit) {
    const size_t eol = bytes.find("\r\n", pos);
    if (eol == std::string_view::npos || eol + 2 > limit) break;
    if (eol == pos) {
      r.HeadComplete = true;
      r.HeadLength = pos + 2;
      break;
    }
    HeaderLine(std::string(bytes.substr(pos, eol - pos)), connState, r);
    pos = eol + 2;
  }
  if (r.AuthRequested) r.Failed = false;
  return r;
}

int RealMediaKindOfContentBase(std::string_view value) {
  std::string v = Trim(value);
  if (!v.empty() && v.back() == '/') v.pop_back();
  // The last segment; a "/" inside the query does not end it.
  const size_t q = v.find('?');
  const size_t slash = v.rfind('/', q == std::string::npos ? std::string::npos : q);
  std::string seg = slash == std::string::npos ? v : v.substr(slash + 1);
  seg = LowerCase(seg.substr(0, seg.find('?')));
  auto ends = [&](std::string_view e) { return seg.size() >= e.size() && seg.compare(seg.size() - e.size(), e.size(), e) == 0; };
  if (ends(".ra") || ends(".rm") || ends(".rmvb")) return rmkRealMedia;
  if (ends("smi") || ends("smil")) return rmkSmil;
  if (ends(".mov")) return rmkMov;
  if (ends(".mp4")) return rmkMp4;
  if (ends(".mp3")) return rmkMp3;
  if (ends(".swf")) return rmkSwf;
  if (ends(".gif")) return rmkGif;
  if (ends(".rp")) return rmkRealPix;
  return rmkRealMedia;
}

int RealServerGeneration(std::string_view line) {
  const std::string lower = LowerCase(line);
  if (lower.find("helix") != std::string::npos) return 9;
  if (line.size() < 28 || line[27] < '0' || line[27] > '9') return 8;
  return std::clamp(line[27] - '0', 8, 9);
}
