#include "app/protocols/rtsp/RealSdp.h"

#include <algorithm>
#include <cmath>

#include "app/engine/Base64.h"
#include "app/protocols/rtsp/RealMediaFormat.h"
#include "platform/Strings.h"

namespace {

bool Has(const std::string& lower, std::string_view what) { return lower.find(what) != std::string::npos; }
bool Starts(const std::string& lower, std::string_view what) { return lower.compare(0, what.size(), what) == 0; }

// The number behind a prefix such as "a=AvgBitRate:integer;".
bool NumberBehind(const std::string& line, size_t prefix, int32_t& out) {
  return TryStrToInt(Trim(std::string_view(line).substr(std::min(prefix, line.size()))), out);
}

// The text between the first quote and the last character ("a=StreamName:string;\"Audio\"").
std::string QuotedValue(const std::string& line) {
  const size_t q = line.find('"');
  if (q == std::string::npos || line.size() < q + 2) return {};
  std::string v = Trim(std::string_view(line).substr(q + 1, line.size() - q - 2));
  if (v.size() > 255) v.resize(255);
  return v;
}

// Base64 of a "buffer;\"...\"" value: the text between ';"' and the closing quote.
std::string BufferValue(const std::string& line) {
  const size_t b = line.find(";\"");
  if (b == std::string::npos) return {};
  const size_t e = line.find('"', b + 2);
  const std::string_view text = std::string_view(line).substr(b + 2, e == std::string::npos ? std::string::npos : e - b - 2);
  return Base64Decode(text);
}

int LastDigit(const std::string& line) {
  if (line.empty() || line.back() < '0' || line.back() > '9') return -1;
  return line.back() - '0';
}

void ClearRunFields(std::vector<TRtspStreamInfo>& v) {
  for (auto& s : v) {
    s.StreamPacketCount = 0;
    s.StreamByteCount = 0;
  }
}

void SetTypeSpecific(TRtspStreamInfo& s, const std::string& opaque, bool audio) {
  if (opaque.size() > kMaxRealOpaqueData) return;
  s.OpaqueData = opaque;
  s.OpaqueLength = int32_t(opaque.size());
  s.IsMulti = opaque.compare(0, 4, "MLTI") == 0 ? 1 : 0;
  std::string header;
  if (!RealTypeSpecificHeader(opaque, header)) header.clear();
  s.HeaderData = header;
  s.HeaderLength = int32_t(header.size());
  s.TypeSpecificLength = s.HeaderLength;
  if (s.IsMulti) s.OpaqueLength = s.HeaderLength;
  if (audio && header.size() > 41) s.AudioCodecByte = uint8_t(header[41]);
}

}  // namespace

bool RealTypeSpecificHeader(std::string_view opaque, std::string& header) {
  if (opaque.size() < 4 || opaque.substr(0, 4) != "MLTI") {
    header.assign(opaque);
    return true;
  }
  // MLTI: rule count r (16 bits), r rule-to-header numbers (16 bits each), header count (16
  // bits), then the headers, each a 32-bit length and its bytes. The last rule's header is used.
  const auto* d = reinterpret_cast<const uint8_t*>(opaque.data());
  const size_t n = opaque.size();
  if (n < 6) return false;
  const size_t r = GetBE16(d + 4);
  if (r == 0 || 2 * r + 6 > n) return false;
  const size_t h = GetBE16(d + 2 * r + 4);
  size_t p = 2 * r + 8;
  for (size_t i = 0; i < h; ++i) {
    if (p + 4 > n) return false;
    p += 4 + size_t(GetBE32(d + p));
    if (p > n) return false;
  }
  if (p + 4 > n) return false;
  const size_t len = GetBE32(d + p);
  p += 4;
  if (len > n - p || len > kMaxRealOpaqueData) return false;
  header.assign(opaque.substr(p, len));
  return true;
}

void ParseRealSdp(std::string_view body, int startMode, int mediaKind, TRealSdp& sdp) {
  const bool fill = startMode == 1 || startMode == 2;
  bool inStream = false, notAudio = false;
  int current = 0;
  size_t pos = 0;
  while (pos < body.size()) {
    size_t end = body.find('\n', pos);
    if (end == std::string_view::npos) end = body.size();
    std::string line(body.substr(pos, end - pos));
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string lower = LowerCase(line);
    TRtspStreamInfo* s = current >= 0 && size_t(current) < sdp.Streams.size() ? &sdp.Streams[current] : nullptr;

    if (Starts(lower, "a=livestream")) {
      const int v = LastDigit(line);
      sdp.LiveStream = v < 0 ? 0 : v;
    } else if (Starts(lower, "m=audio") || Starts(lower, "m=video") || Starts(lower, "m=data") ||
               Starts(lower, "m=application")) {
      if (!fill) continue;
      if (Starts(lower, "m=audio")) sdp.HasAudio = true;
      else if (Starts(lower, "m=video")) sdp.HasVideo = true;
      else if (Starts(lower, "m=data")) sdp.HasData = true;
      else sdp.HasApplication = true;
    } else if (Starts(lower, "a=streamcount:")) {
      if (startMode != 1) continue;
      sdp.StreamCountGiven = true;
      const size_t semi = line.find(';');
      int32_t count = 2;
      if (semi == std::string::npos || !TryStrToInt(Trim(std::string_view(line).substr(semi + 1)), count) ||
          count < 0 || count > 255)
        count = 2;
      sdp.Streams.assign(size_t(count), TRtspStreamInfo{});
    } else if (Starts(lower, "a=title:buffer") || Starts(lower, "a=copyright:buffer") || Starts(lower, "a=author:buffer")) {
      if (!fill) continue;
      const std::string v = BufferValue(line);
      if (Starts(lower, "a=title")) sdp.Title = v, sdp.TitleSeen = true;
      else if (Starts(lower, "a=copyright")) sdp.Copyright = v, sdp.CopyrightSeen = true;
      else sdp.Author = v, sdp.AuthorSeen = true;
    } else if (Starts(lower, "a=control:streamid")) {
      if (startMode == 1 && !sdp.StreamCountGiven && sdp.Streams.size() < 255) {
        sdp.Streams.emplace_back();
        ClearRunFields(sdp.Streams);
      }
      current = LastDigit(line);
      // A number beyond the table names no stream: its lines are read over.
      if (current < 0 || size_t(current) >= sdp.Streams.size()) current = -1;
      inStream = true;
      if (fill && current >= 0) sdp.Streams[current].ActualPreroll = 0;
    } else if (Starts(lower, "a=length:npt=")) {
      double seconds = 0;
      const size_t eq = line.rfind('=');
      if (!TryStrToFloat(Trim(std::string_view(line).substr(eq + 1)), seconds) || !(seconds >= 0) || seconds > 4e6)
        continue;
      const int64_t ms = int64_t(seconds * 1000);
      if (inStream && s) s->DurationMs = int32_t(ms);
      if (startMode == 1) sdp.LengthMs = std::max(sdp.LengthMs, ms);
    } else if (!inStream) {
      continue;
    } else if (Starts(lower, "a=rtpmap:")) {
      notAudio = !(Has(lower, "realaudio") || mediaKind != 0);
      if (current == 0) sdp.FirstStreamIsVideo = notAudio;
    } else if (Starts(lower, "a=preroll:integer;")) {
      continue;
    } else if (Starts(lower, "a=maxbitrate:integer;") || Starts(lower, "a=avgbitrate:integer;") ||
               Starts(lower, "a=maxpacketsize:integer;") || Starts(lower, "a=avgpacketsize:integer;") ||
               Starts(lower, "a=actualpreroll:integer;")) {
      if (!fill || !s) continue;
      const size_t semi = line.find(';');
      int32_t v = 0;
      if (!NumberBehind(line, semi + 1, v)) continue;
      if (Starts(lower, "a=maxbitrate")) s->MaxBitRate = v;
      else if (Starts(lower, "a=avgbitrate")) s->AvgBitRate = v;
      else if (Starts(lower, "a=maxpacketsize")) s->MaxPacketSize = v;
      else if (Starts(lower, "a=avgpacketsize")) s->AvgPacketSize = v;
      else s->ActualPreroll = v;
    } else if (Starts(lower, "a=rmff")) {
      if (startMode != 1 || !s || line.size() <= 25) continue;
      const std::string d = Base64Decode(std::string_view(line).substr(25));
      if (d.size() >= 2) s->RuleCount = int32_t(GetBE16(reinterpret_cast<const uint8_t*>(d.data()))) - 2;
    } else if (Starts(lower, "a=opaquedata:buffer;")) {
      if (!fill || !s) continue;
      SetTypeSpecific(*s, BufferValue(line), !notAudio);
    } else if (Starts(lower, "a=streamname:string;") || Starts(lower, "a=mimetype:string;")) {
      TRtspStreamInfo* target = s;
      if (startMode == 2) {
        const size_t k = notAudio ? 1 : 0;
        target = k < sdp.Streams.size() ? &sdp.Streams[k] : nullptr;
      } else if (startMode != 1) {
        target = nullptr;
      }
      if (!target) continue;
      const std::string v = QuotedValue(line);
      if (Starts(lower, "a=streamname")) {
        target->StreamName = v;
        target->StreamNameLength = uint8_t(v.size());
      } else {
        target->MimeType = v;
        target->MimeTypeLength = uint8_t(v.size());
      }
    }
  }
  // The index interval is not in the description: every packet is indexed.
  for (auto& st : sdp.Streams)
    if (st.IndexInterval <= 0) st.IndexInterval = 1;
}

int64_t RealExpectedSize(const std::vector<TRtspStreamInfo>& streams, bool live, bool saveClip,
                         int64_t clipStartMs, int64_t clipEndMs, int percent) {
  if (live) return 0;
  double sum = 0;
  for (const auto& s : streams) {
    double duration = s.DurationMs;
    if (saveClip) duration = double(std::min<int64_t>(s.DurationMs, clipEndMs) - clipStartMs + 1);
    if (duration < 0) duration = 0;
    sum += std::trunc(double(s.AvgBitRate) / 8.0 * duration / 1000.0);
  }
  return int64_t(sum * (100 - std::clamp(percent, 0, 100)) / 100);
}
