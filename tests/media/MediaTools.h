// Test media made by the ffmpeg program at test time, and ffprobe's view of a converted file.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/Process.h"
#include "platform/Strings.h"

namespace mediatest {

inline bool RunTool(const std::string& program, const std::vector<std::string>& args, std::string* output = nullptr) {
  TProcessOptions o;
  o.Output = TProcessOutput::Capture;
  o.Wait = true;
  o.WaitTimeoutMs = 20000;
  const TProcessResult r = StartProcess(program, args, o);
  if (output) *output = r.Output;
  return r.Started && r.Finished && r.ExitCode == 0;
}

// A clip of test picture and tone: seconds long, size "WxH" at 25 frames per second, stereo
// 48000 Hz, in the container the name's extension chooses (H.264 and AAC for ".mp4").
inline void MakeClip(const std::string& path, double seconds, const std::string& size = "320x240") {
  std::string out;
  const std::string d = FormatFloat("0.0##", seconds);
  ASSERT_TRUE(RunTool("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=25:duration=" + d,
                                 "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=" + d, "-ac", "2",
                                 "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac",
                                 "-shortest", path},
                      &out))
      << out;
}

// ffprobe's fields of one stream kind ("v" or "a") and the format's duration.
struct TProbe {
  std::map<std::string, std::string> Video, Audio;
  double Duration = -1;
  bool HasVideo() const { return !Video.empty(); }
  bool HasAudio() const { return !Audio.empty(); }
};

inline TProbe Probe(const std::string& path) {
  TProbe p;
  std::string out;
  if (!RunTool("ffprobe", {"-v", "error", "-show_entries",
                           "stream=codec_type,codec_name,width,height,r_frame_rate,display_aspect_ratio,sample_rate,channels:"
                           "format=duration",
                           "-of", "flat", path},
               &out))
    return p;
  // Lines like: streams.stream.0.codec_name="mpeg4"  format.duration="1.000000"
  size_t from = 0;
  std::map<std::string, std::map<std::string, std::string>> byStream;
  while (from < out.size()) {
    size_t end = out.find('\n', from);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(from, end - from);
    from = end + 1;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    std::string value = line.substr(eq + 1);
    if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
    if (key == "format.duration") {
      p.Duration = StrToFloatDef(value, -1);
      continue;
    }
    if (key.rfind("streams.stream.", 0) != 0) continue;
    const std::string rest = key.substr(15);
    const size_t dot = rest.find('.');
    if (dot == std::string::npos) continue;
    byStream[rest.substr(0, dot)][rest.substr(dot + 1)] = value;
  }
  for (auto& [k, fields] : byStream) {
    if (fields["codec_type"] == "video" && p.Video.empty()) p.Video = fields;
    if (fields["codec_type"] == "audio" && p.Audio.empty()) p.Audio = fields;
  }
  return p;
}

}  // namespace mediatest
