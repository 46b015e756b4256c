#include "app/media/EncoderOptions.h"

#include <cmath>
#include <cstdlib>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/parseutils.h>
}
#include "app/media/FfmpegLibraries.h"

#include "platform/Strings.h"

namespace {

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  if (s.empty()) return parts;
  size_t from = 0;
  for (;;) {
    const size_t at = s.find(sep, from);
    parts.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) return parts;
    from = at + 1;
  }
}

// "128k", "12.2k", "2M", "64000": bits per second, rounded.
bool ParseBitRate(const std::string& v, int64_t& out) {
  if (v.empty()) return false;
  char* end = nullptr;
  double d = strtod(v.c_str(), &end);
  if (end == v.c_str()) return false;
  std::string suffix(end);
  if (suffix == "k" || suffix == "K")
    d *= 1e3;
  else if (suffix == "M")
    d *= 1e6;
  else if (suffix == "G")
    d *= 1e9;
  else if (!suffix.empty())
    return false;
  if (d < 0 || d > 1e12) return false;
  out = static_cast<int64_t>(std::llround(d));
  return true;
}

bool ParseInt(const std::string& v, int lo, int hi, int& out) {
  int32_t n = 0;
  if (!TryStrToInt(v, n) || n < lo || n > hi) return false;
  out = n;
  return true;
}

bool ParseTime(const std::string& v, int64_t& us) {
  int64_t t = 0;
  if (av_parse_time(&t, v.c_str(), 1) < 0 || t < 0) return false;
  us = t;
  return true;
}

bool ParseStrict(const std::string& v, int& out) {
  static const struct {
    const char* name;
    int value;
  } kNames[] = {{"very", 2}, {"strict", 1}, {"normal", 0}, {"unofficial", -1}, {"experimental", -2}};
  for (const auto& n : kNames)
    if (v == n.name) {
      out = n.value;
      return true;
    }
  return ParseInt(v, -2, 2, out);
}

// The values of one "-target": the norm decides size, rate and group of pictures.
bool ApplyTarget(const std::string& value, double sourceFps, TEncoderOutputSpec& s, std::string& error) {
  std::string kind = value;
  int norm = -1;  // 0 PAL, 1 NTSC
  if (StartsText("pal-", kind)) {
    norm = 0;
    kind = kind.substr(4);
  } else if (StartsText("ntsc-", kind)) {
    norm = 1;
    kind = kind.substr(5);
  } else if (StartsText("film-", kind)) {
    norm = 1;
    kind = kind.substr(5);
  }
  if (kind != "vcd" && kind != "svcd" && kind != "dvd") {
    error = "Unknown target: " + value;
    return false;
  }
  if (norm < 0) {
    // As the ffmpeg program guesses it: 25 frames per second is PAL, 30000/1001 and 24000/1001
    // are NTSC.
    if (std::fabs(sourceFps - 25.0) < 0.01)
      norm = 0;
    else if (std::fabs(sourceFps - 30000.0 / 1001) < 0.01 || std::fabs(sourceFps - 24000.0 / 1001) < 0.01)
      norm = 1;
    else {
      error = "Could not determine norm (PAL/NTSC/NTSC-Film) for target.";
      return false;
    }
  }
  const bool pal = norm == 0;
  s.FrameRateNum = pal ? 25 : 30000;
  s.FrameRateDen = pal ? 1 : 1001;
  s.Gop = pal ? 15 : 18;
  s.Channels = 2;
  if (kind == "vcd") {
    s.Format = "vcd";
    s.VideoCodec = "mpeg1video";
    s.AudioCodec = "mp2";
    s.Width = 352;
    s.Height = pal ? 288 : 240;
    s.VideoBitRate = s.MaxRate = s.MinRate = 1150000;
    s.BufSize = 40 * 1024 * 8;
    s.AudioBitRate = 224000;
    s.SampleRate = 44100;
    s.PacketSize = 2324;
    s.MuxRate = 1411200;
  } else if (kind == "svcd") {
    s.Format = "svcd";
    s.VideoCodec = "mpeg2video";
    s.AudioCodec = "mp2";
    s.Width = 480;
    s.Height = pal ? 576 : 480;
    s.VideoBitRate = 2040000;
    s.MaxRate = 2516000;
    s.MinRate = 0;
    s.BufSize = 224 * 1024 * 8;
    s.AudioBitRate = 224000;
    s.SampleRate = 44100;
    s.PacketSize = 2324;
  } else {
    s.Format = "dvd";
    s.VideoCodec = "mpeg2video";
    s.AudioCodec = "ac3";
    s.Width = 720;
    s.Height = pal ? 576 : 480;
    s.VideoBitRate = 6000000;
    s.MaxRate = 9000000;
    s.MinRate = 0;
    s.BufSize = 224 * 1024 * 8;
    s.AudioBitRate = 448000;
    s.SampleRate = 48000;
    s.PacketSize = 2048;
    s.MuxRate = 10080000;
  }
  return true;
}

// Every option takes one value except these switches.
bool IsSwitch(const std::string& name) { return name == "-vn" || name == "-an" || name == "-sn" || name == "-y"; }

bool BadValue(const std::string& name, const std::string& value, std::string& error) {
  error = "Invalid value '" + value + "' for option '" + name.substr(1) + "'";
  return false;
}

}  // namespace

std::vector<std::string> SplitOptionWords(const std::string& text) {
  std::vector<std::string> words;
  std::string cur;
  bool inWord = false, quoted = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
      if (inWord) words.push_back(cur);
      cur.clear();
      inWord = false;
    } else {
      cur += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(cur);
  return words;
}

bool ParseInputOptions(const std::string& text, TEncoderInputSpec& wanted, std::string& error) {
  const std::vector<std::string> w = SplitOptionWords(text);
  for (size_t k = 0; k < w.size(); ++k) {
    const std::string& name = w[k];
    if (name == "-vn") { wanted.NoVideo = true; continue; }
    if (name == "-an") { wanted.NoAudio = true; continue; }
    if (name == "-sn") { wanted.NoSubtitles = true; continue; }
    if (name != "-ss" && name != "-f") {
      error = "Unrecognized input option '" + name + "'";
      return false;
    }
    if (k + 1 >= w.size()) {
      error = "Missing argument for option '" + name.substr(1) + "'";
      return false;
    }
    const std::string& v = w[++k];
    if (name == "-ss") {
      if (!ParseTime(v, wanted.StartUs)) return BadValue(name, v, error);
    } else {
      wanted.Format = v;
    }
  }
  return true;
}

bool ParseOutputOptions(const std::string& text, double sourceFrameRate, TEncoderOutputSpec& wanted,
                        std::string& error) {
  const std::vector<std::string> w = SplitOptionWords(text);
  for (size_t k = 0; k < w.size(); ++k) {
    const std::string& name = w[k];
    if (IsSwitch(name)) {
      if (name == "-vn") wanted.NoVideo = true;
      if (name == "-an") wanted.NoAudio = true;
      if (name == "-sn") wanted.NoSubtitles = true;
      continue;
    }
    if (name.size() < 2 || name[0] != '-') {
      error = "Unable to find a suitable output format for '" + name + "'";
      return false;
    }
    if (k + 1 >= w.size()) {
      error = "Missing argument for option '" + name.substr(1) + "'";
      return false;
    }
    const std::string& v = w[++k];
    if (name == "-b:a" || name == "-ab") {
      if (!ParseBitRate(v, wanted.AudioBitRate)) return BadValue(name, v, error);
    } else if (name == "-b:v" || name == "-b") {
      if (!ParseBitRate(v, wanted.VideoBitRate)) return BadValue(name, v, error);
    } else if (name == "-vol") {
      if (!ParseInt(v, 0, 1 << 20, wanted.Volume)) return BadValue(name, v, error);
    } else if (name == "-aspect") {
      AVRational r{0, 1};
      if (av_parse_ratio(&r, v.c_str(), 255, 0, nullptr) < 0 || r.num <= 0 || r.den <= 0) return BadValue(name, v, error);
      wanted.AspectNum = r.num;
      wanted.AspectDen = r.den;
    } else if (name == "-t") {
      if (!ParseTime(v, wanted.DurationUs)) return BadValue(name, v, error);
    } else if (name == "-f") {
      wanted.Format = v;
    } else if (name == "-ac") {
      if (!ParseInt(v, 1, 64, wanted.Channels)) return BadValue(name, v, error);
    } else if (name == "-ar") {
      if (!ParseInt(v, 1, 1000000, wanted.SampleRate)) return BadValue(name, v, error);
    } else if (name == "-r") {
      AVRational r{0, 1};
      if (av_parse_video_rate(&r, v.c_str()) < 0 || r.num <= 0 || r.den <= 0) return BadValue(name, v, error);
      wanted.FrameRateNum = r.num;
      wanted.FrameRateDen = r.den;
    } else if (name == "-s") {
      int ww = 0, hh = 0;
      if (av_parse_video_size(&ww, &hh, v.c_str()) < 0) return BadValue(name, v, error);
      wanted.Width = ww;
      wanted.Height = hh;
    } else if (name == "-g") {
      if (!ParseInt(v, 0, 1 << 20, wanted.Gop)) return BadValue(name, v, error);
    } else if (name == "-c:a" || name == "-acodec") {
      wanted.AudioCodec = v;
    } else if (name == "-c:v" || name == "-vcodec") {
      wanted.VideoCodec = v;
    } else if (name == "-astrict" || name == "-strict:a") {
      if (!ParseStrict(v, wanted.AudioStrict)) return BadValue(name, v, error);
    } else if (name == "-vstrict" || name == "-strict:v") {
      if (!ParseStrict(v, wanted.VideoStrict)) return BadValue(name, v, error);
    } else if (name == "-strict") {
      if (!ParseStrict(v, wanted.AudioStrict)) return BadValue(name, v, error);
      wanted.VideoStrict = wanted.AudioStrict;
    } else if (name == "-tag:v" || name == "-vtag") {
      if (v.size() != 4) return BadValue(name, v, error);
      wanted.VideoTag = static_cast<uint8_t>(v[0]) | static_cast<uint8_t>(v[1]) << 8 |
                      static_cast<uint8_t>(v[2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(v[3])) << 24;
    } else if (name == "-vf" || name == "-filter:v") {
      wanted.Filters = MapVideoFilters(v);
    } else if (name == "-threads") {
      if (v == "auto")
        wanted.Threads = 0;
      else if (!ParseInt(v, 0, 1024, wanted.Threads))
        return BadValue(name, v, error);
    } else if (name == "-target") {
      if (!ApplyTarget(v, sourceFrameRate, wanted, error)) return false;
    } else {
      error = "Unrecognized option '" + name.substr(1) + "'";
      return false;
    }
  }
  return true;
}

std::string MapVideoFilters(const std::string& filters) {
  std::string out;
  for (const std::string& f : Split(filters, ',')) {
    std::string g = f;
    const int eqAt = Pos("=", f);
    const std::string name = eqAt > 0 ? Copy(f, 1, eqAt - 1) : f;
    const std::string args = eqAt > 0 ? Copy(f, eqAt + 1) : "";
    const std::vector<std::string> a = Split(args, ':');
    auto level = [&](size_t i) { return i < a.size() ? StrToIntDef(a[i], 0) : 0; };
    if (name == "nativeeq") {
      // Brightness -100..100 onto -1..1, contrast -100..100 onto 0..2 (1 = unchanged).
      g = "eq=brightness=" + FormatFloat("0.00", level(0) / 100.0) +
          ":contrast=" + FormatFloat("0.00", (level(1) + 100) / 100.0);
    } else if (name == "nativehue") {
      // Hue in degrees, saturation -100..100 onto 0..2 (1 = unchanged).
      g = "hue=h=" + IntToStr(level(0)) + ":s=" + FormatFloat("0.00", (level(1) + 100) / 100.0);
    } else if (name == "rotate" && !args.empty()) {
      g = "rotate=" + args + "*PI/180";
    }
    out += (out.empty() ? "" : ",") + g;
  }
  return out;
}
