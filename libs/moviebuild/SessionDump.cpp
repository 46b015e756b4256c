/*
 * Reads the text of a streaming session's dialogue, kept as length-prefixed blocks of requests and
 * replies, into the parameters of its sound and video tracks. ParseDialogue drives the work: the
 * DESCRIBE reply's SDP fills each track, the SETUP blocks give its channels, PLAY gives the length
 * and session, and PLAY's reply the starting sequence number and timestamp. Matching is done in a
 * lower-cased copy, while case-sensitive values are cut from the original at the same offsets. A
 * track that fails one step is reset and skipped by the later ones. H264PictureSize decodes a
 * sequence parameter set when the SDP has no clip rectangle.
 */
#include "libs/moviebuild/SessionDump.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>

namespace {

// Changes the text byte for byte and keeps its length, so an offset found in the copy is valid in
// the original. ParseDialogue and ReadSection depend on this.
std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = char(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

// A block found in the text: its body [begin, end) and the offset behind it.
struct TBlock {
  bool Found = false;
  size_t Begin = 0, End = 0;
};

// The colon belongs to the tag, so a search for "setup" does not stop at "[setup_r:". The number
// behind it is the body's length in bytes, and the body starts behind that line's CRLF. Callers
// must test Found, since Begin may be set even when the block is refused.
TBlock FindBlock(std::string_view text, std::string_view name, size_t from) {
  TBlock b;
  const std::string tag = "[" + std::string(name) + ":";
  const size_t at = text.find(tag, from);
  if (at == std::string_view::npos) return b;
  size_t p = at + tag.size();
  uint64_t n = 0;
  size_t digits = 0;
  // Ten digits at most keep n far below the 64-bit limit, so a long run of digits cannot wrap to a
  // small count that passes the size check below.
  while (p < text.size() && std::isdigit(static_cast<unsigned char>(text[p])) && digits < 10) {
    n = n * 10 + uint64_t(text[p] - '0');
    ++p, ++digits;
  }
  const size_t eol = text.find("\r\n", p);
  if (digits == 0 || eol == std::string_view::npos) return b;
  b.Begin = eol + 2;
  // A count beyond the file's end is no block.
  if (n > text.size() - b.Begin) return b;
  b.End = b.Begin + size_t(n);
  b.Found = true;
  return b;
}

// The number at p (decimal), def when there is none.
int64_t NumberAt(std::string_view s, size_t p, int64_t def = -1) {
  while (p < s.size() && s[p] == ' ') ++p;
  // Reading stops after 12 digits, which keeps v inside 64 bits. No sign is accepted, so a
  // negative def can be told apart from a number that was read.
  size_t q = p;
  int64_t v = 0;
  while (q < s.size() && std::isdigit(static_cast<unsigned char>(s[q])) && q - p < 12) v = v * 10 + (s[q++] - '0');
  return q == p ? def : v;
}

// Takes the first occurrence of key at or behind from. A missing key and a key without digits
// behind it both give def.
int64_t NumberAfter(std::string_view s, std::string_view key, size_t from = 0, int64_t def = -1) {
  const size_t at = s.find(key, from);
  return at == std::string_view::npos ? def : NumberAt(s, at + key.size(), def);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = char(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Stops at the first pair that is not hexadecimal and ignores an odd last digit: "121" gives the
// single byte 0x12.
std::vector<uint8_t> HexBytes(std::string_view s, size_t maxBytes) {
  std::vector<uint8_t> out;
  for (size_t k = 0; k + 1 < s.size() && out.size() < maxBytes; k += 2) {
    const int a = HexValue(s[k]), b = HexValue(s[k + 1]);
    if (a < 0 || b < 0) break;
    out.push_back(uint8_t(a * 16 + b));
  }
  return out;
}

// Clears ok when no digit or point stands at p, as behind the dash of an open range "0-". The
// value is then 0.
double SecondsAt(std::string_view s, size_t p, bool& ok) {
  std::string v;
  while (p < s.size() && (std::isdigit(static_cast<unsigned char>(s[p])) || s[p] == '.') && v.size() < 20) v += s[p++];
  ok = !v.empty();
  return ok ? std::strtod(v.c_str(), nullptr) : 0;
}

// The media section of the SDP that starts with the line key: [begin, end).
bool Section(std::string_view sdp, std::string_view key, size_t& begin, size_t& end) {
  begin = sdp.find(key);
  if (begin == std::string_view::npos) return false;
  // The search starts behind the section's own "m=", and the section ends just before the next
  // media line or at the end of the SDP.
  end = sdp.find("\nm=", begin + 1);
  if (end == std::string_view::npos) end = sdp.size();
  return true;
}

// Expects the name in lower case. "x-qt" is tested first because it serves sound and video alike;
// the other names count for one of the two.
TPayloadKind KindOf(const std::string& name, bool sound) {
  if (name == "x-qt") return TPayloadKind::QuickTime;
  if (sound) {
    if (name == "x-qdm") return TPayloadKind::Qdm2;
    if (name == "mpeg4-generic") return TPayloadKind::Aac;
    return TPayloadKind::None;
  }
  if (name == "mp4v-es") return TPayloadKind::Mp4v;
  if (name == "x-sv3v-es") return TPayloadKind::Svq3;
  if (name == "h263-1998" || name == "h263-2000") return TPayloadKind::H263;
  if (name == "h264") return TPayloadKind::H264;
  return TPayloadKind::None;
}

// One media section of the SDP (lower-cased in sdp, as it stands in kept).
bool ReadSection(std::string_view sdp, std::string_view kept, bool sound, TTrackParams& t) {
  size_t b = 0, e = 0;
  if (!Section(sdp, sound ? "m=audio 0 rtp/avp " : "m=video 0 rtp/avp ", b, e)) return false;
  // Present is set before the checks below, so a false return leaves t half filled. The caller has
  // to reset it.
  t.Present = true;
  t.Sound = sound;
  // Defaults that hold when the SETUP reply names no interleaved channel: 2 and 3 for sound, 0 and
  // 1 for video.
  t.RtpChannel = sound ? 2 : 0;
  t.RtcpChannel = t.RtpChannel + 1;
  const std::string_view s = sdp.substr(b, e - b);
  const std::string_view k = kept.substr(b, e - b);
  t.PayloadType = int(NumberAt(s, std::string_view(sound ? "m=audio 0 rtp/avp " : "m=video 0 rtp/avp ").size()));
  if (t.PayloadType < 0) return false;
  const std::string rtpmap = "a=rtpmap:" + std::to_string(t.PayloadType) + " ";
  const size_t m = s.find(rtpmap);
  if (m == std::string_view::npos) return false;
  const size_t nameAt = m + rtpmap.size();
  const size_t slash = s.find('/', nameAt);
  const size_t eol = s.find_first_of("\r\n", nameAt);
  // The slash must lie on the rtpmap line itself, or the name would run on into the following
  // lines.
  if (slash == std::string_view::npos || (eol != std::string_view::npos && slash > eol)) return false;
  t.Kind = KindOf(std::string(s.substr(nameAt, slash - nameAt)), sound);
  if (t.Kind == TPayloadKind::None) return false;
  t.ClockRate = uint32_t(std::clamp<int64_t>(NumberAt(s, slash + 1, 0), 0, 10000000));
  if (sound) {
    const size_t slash2 = s.find('/', slash + 1);
    // Sound needs a channel count behind the clock rate, as in "mpeg4-generic/44100/2". Without
    // the second slash the track is refused.
    if (slash2 == std::string_view::npos || (eol != std::string_view::npos && slash2 > eol)) return false;
    t.Channels = uint32_t(std::clamp<int64_t>(NumberAt(s, slash2 + 1, 0), 0, 64));
  }
  // Any control names the track ("trackid=1", "streamid=0", "stream=0", an absolute URL).
  const size_t ctl = s.find("a=control:");
  if (ctl == std::string_view::npos) return false;
  const size_t ctlEnd = s.find_first_of("\r\n", ctl + 10);
  std::string_view control = s.substr(ctl + 10, (ctlEnd == std::string_view::npos ? s.size() : ctlEnd) - ctl - 10);
  while (!control.empty() && control.back() == ' ') control.remove_suffix(1);
  while (!control.empty() && control.front() == ' ') control.remove_prefix(1);
  if (control.empty() || control.size() > 1024) return false;
  // The control stays in lower case, which is also the form of the SETUP and RTP-Info texts it is
  // compared with.
  t.Control = std::string(control);
  // The value ends at a semicolon, a space or the line's end; an absent key gives an empty view.
  auto valueAfter = [&](std::string_view key, std::string_view text) -> std::string_view {
    const size_t at = text.find(key);
    if (at == std::string_view::npos) return {};
    const size_t from = at + key.size();
    const size_t end = text.find_first_of(";\r\n ", from);
    return text.substr(from, (end == std::string_view::npos ? text.size() : end) - from);
  };
  const size_t clip = s.find("a=cliprect:");
  if (clip != std::string_view::npos) {
    int64_t v[4] = {0, 0, 0, 0};
    size_t p = clip + 11;
    for (int j = 0; j < 4; ++j) {
      v[j] = NumberAt(s, p, 0);
      // A comma on a later line does not count, so a short list leaves the remaining numbers at 0.
      const size_t comma = s.find(',', p);
      if (comma == std::string_view::npos || comma > s.find_first_of("\r\n", p)) break;
      p = comma + 1;
    }
    t.Width = uint32_t(std::clamp<int64_t>(v[3] - v[0], 0, 65535));
    t.Height = uint32_t(std::clamp<int64_t>(v[2] - v[1], 0, 65535));
  }
  if (t.Kind == TPayloadKind::Aac || t.Kind == TPayloadKind::Mp4v) {
    // The whole decoder config (its descriptor carries its real size).
    t.Config = HexBytes(valueAfter("config=", s), 1024);
  } else if (t.Kind == TPayloadKind::H264) {
    const std::string_view plid = valueAfter("profile-level-id=", s);
    // Six hex digits make the three profile bytes: "42e01e" becomes 0x42, 0xE0, 0x1E. Fewer digits
    // drop the track.
    if (plid.size() < 6) return false;
    const auto p = HexBytes(plid.substr(0, 6), 3);
    if (p.size() != 3) return false;
    std::copy(p.begin(), p.end(), t.Profile);
    // Base64 is case-sensitive, so the sets must come from the text as it stands; the lower-cased
    // copy would decode to other bytes.
    const std::string_view sets = valueAfter("sprop-parameter-sets=", k.size() == s.size() ? k : s);
    const size_t comma = sets.find(',');
    t.Sps = DecodeBase64(sets.substr(0, comma));
    // When no further comma follows, the count wraps to a huge value and substr cuts it at the end
    // of sets. Sets behind a second comma are ignored.
    if (comma != std::string_view::npos) t.Pps = DecodeBase64(sets.substr(comma + 1, sets.find(',', comma + 1) - comma - 1));
    if (t.Sps.size() > 0xFFFF || t.Pps.size() > 0xFFFF) return false;
    // A clip rectangle takes precedence over the size in the parameter set. If the set cannot be
    // read, Width and Height stay as they were.
    if (clip == std::string_view::npos) H264PictureSize(t.Sps, t.Width, t.Height);
  }
  return true;
}

// Does a URL the server or the session wrote name the track? The session sets a track up with
// its control as it stands when that is an absolute URL, else with the control behind a base
// and a "/"; RTP-Info may give either form, or the control alone.
bool UrlNamesTrack(std::string_view url, const std::string& control) {
  // The "/" before the control keeps one name from matching the tail of another: "trackid=1" names
  // "movie/trackid=1" but not "movie/mytrackid=1". The strict size test also keeps the index of
  // that character in range.
  if (url == control) return true;
  return url.size() > control.size() && url.substr(url.size() - control.size()) == control &&
         url[url.size() - control.size() - 1] == '/';
}

// Does the SETUP request text name the track? Its request line is "setup " URL " rtsp/1.0".
bool NamesTrack(std::string_view text, const std::string& control) {
  if (text.compare(0, 6, "setup ") != 0) return false;
  const size_t end = text.find(" rtsp/1.0");
  return end != std::string_view::npos && UrlNamesTrack(text.substr(6, end - 6), control);
}

// The SETUP step of one track; false drops it.
bool ReadSetup(std::string_view lower, const TDialogue& d, TTrackParams& t) {
  // Walks the SETUP requests in text order. order counts those before the track's own and stands
  // in for the channel when its reply is absent: the second SETUP then gets channels 2 and 3.
  size_t from = 0;
  int order = 0;
  for (;; ++order) {
    const TBlock b = FindBlock(lower, "setup", from);
    if (!b.Found) return false;
    const std::string_view req = lower.substr(b.Begin, b.End - b.Begin);
    from = b.End;
    if (!NamesTrack(req, t.Control)) continue;
    const int64_t cseq = NumberAfter(req, "cseq:");
    if (cseq < 0) return false;
    const TBlock r = FindBlock(lower, "setup_r", b.End);
    // A reply behind the next SETUP belongs to that later request, so it is treated as absent
    // here.
    const TBlock next = FindBlock(lower, "setup", b.End);
    if (!r.Found || (next.Found && next.Begin < r.Begin)) {
      // The first reply may be left out of the dialogue: servers give the channels in the order
      // of the SETUPs.
      t.RtpChannel = 2 * order;
      t.RtcpChannel = t.RtpChannel + 1;
      return true;
    }
    const std::string_view rep = lower.substr(r.Begin, r.End - r.Begin);
    // The reply must repeat the request's CSeq; otherwise the track is dropped rather than given
    // another exchange's channels.
    if (NumberAfter(rep, "cseq:") != cseq) return false;
    const size_t tr = rep.find("transport: ");
    if (tr == std::string_view::npos) return false;
    const std::string_view line = rep.substr(tr, rep.find("\r\n", tr) - tr);
    if (line.find("rtp/avp/tcp") != std::string_view::npos) {
      const int64_t ch = NumberAfter(line, "interleaved=");
      // The limit is 254 so that the RTCP channel, taken as the next number, still fits the
      // one-byte channel of an interleaved frame.
      if (ch >= 0 && ch < 255) {
        t.RtpChannel = int(ch);
        t.RtcpChannel = int(ch) + 1;
      }
    }
    const size_t ss = line.find("ssrc=");
    if (ss != std::string_view::npos) {
      uint32_t v = 0;
      // Eight hex digits must follow "ssrc=", five characters long, hence 13. A shorter or
      // malformed value leaves Ssrc at 0.
      bool hex = ss + 13 <= line.size();
      for (size_t k = 0; hex && k < 8; ++k) {
        const int h = HexValue(line[ss + 5 + k]);
        if (h < 0) hex = false;
        else v = v * 16 + uint32_t(h);
      }
      t.Ssrc = hex ? v : 0;
    }
    return true;
  }
}

// PLAY's RTP-Info: "rtp-info: url=<u>;seq=<n>;rtptime=<t>, url=..." with one entry per track.
void ReadRtpInfo(std::string_view rep, TTrackParams& t) {
  const size_t info = rep.find("rtp-info:");
  if (info == std::string_view::npos) return;
  const size_t eol = rep.find("\r\n", info);
  const std::string_view line = rep.substr(info + 9, eol == std::string_view::npos ? std::string_view::npos : eol - info - 9);
  size_t at = 0;
  while (at < line.size()) {
    size_t end = line.find(',', at);
    if (end == std::string_view::npos) end = line.size();
    const std::string_view entry = line.substr(at, end - at);
    // Advanced before the tests below, so that each continue moves on to the next entry.
    at = end + 1;
    const size_t u = entry.find("url=");
    if (u == std::string_view::npos) continue;
    const size_t ue = entry.find(';', u);
    if (ue == std::string_view::npos || !UrlNamesTrack(entry.substr(u + 4, ue - u - 4), t.Control)) continue;
    // Searching from the end of the URL keeps a "seq=" inside the URL from being taken for the
    // field.
    const int64_t seq = NumberAfter(entry, "seq=", ue);
    const int64_t ts = NumberAfter(entry, "rtptime=", ue);
    // Both numbers are needed. With one missing, HaveRtpInfo stays as it was and neither value is
    // stored.
    if (seq < 0 || ts < 0) return;
    t.HaveRtpInfo = true;
    t.FirstSeq = uint16_t(seq);
    t.FirstTimestamp = uint32_t(ts);
    return;
  }
}

}  // namespace

// On false, why holds the reason and d may already be partly filled. The steps depend on their
// order: ReadSetup needs the Control that ReadSection found, and ReadRtpInfo looks at the tracks
// that survived both.
bool ParseDialogue(std::string_view text, TDialogue& d, std::string& why) {
  // The tags are matched in the lower-cased copy too: "[describe:" never occurs in a block text
  // before its own tag since every block is found behind the previous one.
  const std::string lower = Lower(text);
  const TBlock desc = FindBlock(lower, "describe", 0);
  if (!desc.Found) return why = "no DESCRIBE block", false;
  const std::string_view req = std::string_view(lower).substr(desc.Begin, desc.End - desc.Begin);
  const size_t u = req.find("describe ");
  const size_t v = u == std::string_view::npos ? u : req.find(" rtsp/1.0", u);
  if (v == std::string_view::npos) return why = "no URL in DESCRIBE", false;
  d.BaseUrl = std::string(req.substr(u + 9, v - u - 9));
  d.CSeq = int(NumberAfter(req, "cseq:"));
  if (d.CSeq < 0) return why = "no CSeq in DESCRIBE", false;
  const TBlock sdpBlock = FindBlock(lower, "describe_r", desc.End);
  if (!sdpBlock.Found) return why = "no DESCRIBE_R block", false;
  const std::string_view sdp = std::string_view(lower).substr(sdpBlock.Begin, sdpBlock.End - sdpBlock.Begin);
  const std::string_view kept = text.substr(sdpBlock.Begin, sdpBlock.End - sdpBlock.Begin);
  // The reset clears Present along with the half-read fields, so one unusable section does not
  // cost the other track.
  if (!ReadSection(sdp, kept, true, d.Sound)) d.Sound = TTrackParams{};
  if (!ReadSection(sdp, kept, false, d.Video)) d.Video = TTrackParams{};
  if (!d.Sound.Present && !d.Video.Present) return why = "no usable track in the SDP", false;
  for (TTrackParams* t : {&d.Sound, &d.Video})
    if (t->Present && !ReadSetup(lower, d, *t)) *t = TTrackParams{};
  if (!d.Sound.Present && !d.Video.Present) return why = "no track was set up", false;
  const TBlock play = FindBlock(lower, "play", 0);
  if (!play.Found) return why = "no PLAY block", false;
  const std::string_view preq = std::string_view(lower).substr(play.Begin, play.End - play.Begin);
  const size_t r = preq.find("range: npt=");
  const size_t s = preq.find("session: ");
  if (r == std::string_view::npos || s == std::string_view::npos) return why = "no range or session in PLAY", false;
  bool ok = false;
  const double start = SecondsAt(preq, r + 11, ok);
  const size_t dash = preq.find('-', r + 11);
  bool endOk = false;
  const double end = dash == std::string_view::npos ? 0 : SecondsAt(preq, dash + 1, endOk);
  // "npt=10-70.5" gives 60.5. An open end, or one not behind the start, gives 0; a start that is
  // no number counts as 0.
  d.Length = endOk && end > start ? end - start : 0;
  // Cut from the original text, because a session identifier is case-sensitive.
  d.Session = std::string(text.substr(play.Begin + s + 9, preq.find("\r\n", s) - s - 9));
  const TBlock pr = FindBlock(lower, "play_r", play.End);
  // The PLAY reply is optional: without it the dialogue still parses, just with no RTP-Info for
  // the tracks.
  if (pr.Found) {
    const std::string_view rep = std::string_view(lower).substr(pr.Begin, pr.End - pr.Begin);
    for (TTrackParams* t : {&d.Sound, &d.Video})
      if (t->Present) ReadRtpInfo(rep, *t);
  }
  return true;
}

// Stops at the first character outside the alphabet, which includes the "=" padding, and drops
// leftover bits that make no whole byte. "Z0I" holds 18 bits and gives 0x67, 0x42. Old bits
// shifted out of acc do no harm, as each byte is taken from the low end.
std::vector<uint8_t> DecodeBase64(std::string_view text) {
  std::vector<uint8_t> out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else break;
    acc = (acc << 6) | uint32_t(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(uint8_t(acc >> bits));
    }
  }
  return out;
}

namespace {

// Exp-Golomb reader over an RBSP (emulation prevention bytes removed). Every value is read with
// the bound the syntax gives it: a value beyond it marks the set as bad and reads as 0, so that
// nothing the stream says reaches the arithmetic unbounded.
struct TBits {
  std::vector<uint8_t> b;
  size_t pos = 0;
  bool bad = false;
  uint32_t Bit() {
    // A read past the end gives 0 and sets bad, which is not cleared again. A caller can therefore
    // read many fields and test bad once, as long as its loops also stop on it.
    if (pos >= b.size() * 8) return bad = true, 0;
    const uint32_t v = (b[pos / 8] >> (7 - pos % 8)) & 1;
    ++pos;
    return v;
  }
  uint32_t Bits(int n) {
    uint32_t v = 0;
    while (n-- > 0) v = (v << 1) | Bit();
    return v;
  }
  // ue(v) of at most max.
  uint32_t Ue(uint32_t max) {
    // Counts the leading zeros and consumes the 1 that ends them, then reads as many bits again.
    // For 00101, zeros is 2 and the last two bits are 1, so the value is 3 + 1 = 4. Thirty-two
    // zeros are refused, which keeps the result within 32 bits.
    int zeros = 0;
    while (!bad && Bit() == 0 && zeros < 32) ++zeros;
    if (zeros >= 32) return bad = true, 0;
    const uint64_t v = (uint64_t(1) << zeros) - 1 + Bits(zeros);
    if (bad || v > max) return bad = true, 0;
    return uint32_t(v);
  }
  // se(v) within [lo, hi].
  int32_t Se(int32_t lo, int32_t hi) {
    // Codes alternate in sign: 1, 2, 3, 4 stand for 1, -1, 2, -2. The 64-bit k keeps k + 1 from
    // wrapping.
    const uint64_t k = Ue(UINT32_MAX);
    const int64_t v = k & 1 ? int64_t((k + 1) / 2) : -int64_t(k / 2);
    if (bad || v < lo || v > hi) return bad = true, 0;
    return int32_t(v);
  }
};

}  // namespace

// Walks the set field by field up to the cropping values. Fields have no fixed positions, so even
// unused ones must be read with their exact length. width and height are written on success alone.
bool H264PictureSize(const std::vector<uint8_t>& sps, uint32_t& width, uint32_t& height) {
  if (sps.size() < 4 || (sps[0] & 0x1F) != 7) return false;
  TBits r;
  // Skips the NAL header byte and drops the 3 of each 0 0 3 sequence: 0 0 3 1 becomes 0 0 1. From
  // k = 3 on, both bytes looked back at lie behind the header.
  for (size_t k = 1; k < sps.size(); ++k) {
    if (k >= 3 && sps[k] == 3 && sps[k - 1] == 0 && sps[k - 2] == 0) continue;
    r.b.push_back(sps[k]);
  }
  const uint32_t profile = r.Bits(8);
  r.Bits(16);
  r.Ue(31);  // seq_parameter_set_id
  // Profiles outside the list below do not carry the chroma format; it is then 4:2:0, written as
  // 1.
  uint32_t chroma = 1;
  if (profile == 100 || profile == 110 || profile == 122 || profile == 244 || profile == 44 || profile == 83 ||
      profile == 86 || profile == 118 || profile == 128 || profile == 138 || profile == 139 || profile == 134) {
    chroma = r.Ue(3);
    if (chroma == 3) r.Bit();
    r.Ue(6);  // bit depths - 8
    r.Ue(6);
    r.Bit();
    // Scaling lists follow when this bit is set. Their values are not needed, but they must be
    // consumed to reach the size fields.
    if (r.Bit()) {
      for (int k = 0; k < (chroma != 3 ? 8 : 12) && !r.bad; ++k) {
        if (!r.Bit()) continue;
        int last = 8, next = 8;
        for (int j = 0; j < (k < 6 ? 16 : 64) && !r.bad; ++j) {
          // Once next becomes 0, the list has no more deltas in the stream, though the loop runs
          // on. With last at 8, a delta of -8 gives 256 % 256 = 0 and ends the reading.
          if (next != 0) next = (last + r.Se(-128, 127) + 256) % 256;
          last = next == 0 ? last : next;
        }
      }
    }
  }
  r.Ue(12);  // log2_max_frame_num - 4
  // Type 0 adds one field, type 1 two signed offsets and a counted list of them, type 2 nothing.
  const uint32_t pocType = r.Ue(2);
  if (pocType == 0) {
    r.Ue(12);
  } else if (pocType == 1) {
    r.Bit();
    r.Se(INT32_MIN + 1, INT32_MAX);
    r.Se(INT32_MIN + 1, INT32_MAX);
    const uint32_t n = r.Ue(255);
    for (uint32_t k = 0; k < n && !r.bad; ++k) r.Se(INT32_MIN + 1, INT32_MAX);
  }
  r.Ue(32);  // max_num_ref_frames
  r.Bit();
  // A picture of at most 1024 x 1024 macroblocks.
  const uint32_t w = r.Ue(1023) + 1, h = r.Ue(1023) + 1;
  const uint32_t frameMbsOnly = r.Bit();
  // This bit is present just when the stream may hold field-coded pictures; reading it otherwise
  // would shift what follows.
  if (!frameMbsOnly) r.Bit();
  r.Bit();
  uint32_t cl = 0, cr = 0, ct = 0, cb = 0;
  if (r.Bit()) {
    // Crops never exceed the picture (16 x 1024 samples each way).
    cl = r.Ue(16384), cr = r.Ue(16384), ct = r.Ue(16384), cb = r.Ue(16384);
  }
  // One test covers all the reads above, and it must come before the sizes are used, since a
  // failed read has returned 0.
  if (r.bad) return false;
  // Crops count in chroma units, not in samples: two samples each way for 4:2:0, and twice the
  // height when frameMbsOnly is 0.
  const uint32_t cropX = chroma == 0 || chroma == 3 ? 1 : 2;
  const uint32_t cropY = (chroma == 1 ? 2 : 1) * (2 - frameMbsOnly);
  // For 1920 x 1080 in frames, w is 120, h is 68 and cb is 4: 68 * 16 - 4 * 2 = 1080. With
  // frameMbsOnly at 0, h counts pairs of rows: 34 * 16 * 2 - 2 * 4 = 1080 with cb at 2.
  const int64_t ww = int64_t(w) * 16 - (int64_t(cl) + cr) * cropX;
  const int64_t hh = int64_t(h) * 16 * (2 - frameMbsOnly) - (int64_t(ct) + cb) * cropY;
  // Crops as large as the picture would give zero or a negative size, which the unsigned casts
  // below would turn into a huge one.
  if (ww <= 0 || hh <= 0) return false;
  width = uint32_t(ww);
  height = uint32_t(hh);
  return true;
}
