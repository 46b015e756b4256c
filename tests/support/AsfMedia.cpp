#include "tests/support/AsfMedia.h"

#include <map>
#include <mutex>
#include <utility>

#include "platform/Process.h"
#include "tests/support/TestSupport.h"

namespace testsupport {

namespace {
const std::string& MakeAsf(int seconds, int packetSize, int offset, std::string* error) {
  static std::mutex mu;
  static TempDir dir;
  static std::map<std::pair<int, int>, std::string> made;
  static std::map<std::pair<int, int>, std::string> errors;
  std::lock_guard<std::mutex> lock(mu);
  const auto key = std::make_pair(seconds * 1000 + offset, packetSize);
  auto it = made.find(key);
  if (it == made.end()) {
    const std::string out = dir / ("media_" + std::to_string(seconds) + "_" + std::to_string(packetSize) + "_" +
                                   std::to_string(offset) + ".asf");
    TProcessOptions o;
    o.Output = TProcessOutput::Capture;
    o.Wait = true;
    o.WaitTimeoutMs = 30000;
    const std::string t = std::to_string(seconds);
    const TProcessResult r = StartProcess(
        "ffmpeg",
        {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=22050", "-t", t, "-c:v", "wmv2", "-b:v", "120k", "-c:a", "wmav2", "-b:a",
         "32k", "-ac", "1", "-packet_size", std::to_string(packetSize), "-output_ts_offset", std::to_string(offset),
         "-f", "asf", out},
        o);
    std::string bytes;
    if (r.Finished && r.ExitCode == 0) bytes = ReadWholeFile(out);
    errors[key] = bytes.empty() ? "ffmpeg failed: " + r.Error + r.Output : "";
    it = made.emplace(key, bytes).first;
  }
  if (error) *error = errors[key];
  return it->second;
}

}  // namespace

const std::string& FfmpegAsf(int seconds, int packetSize, std::string* error) {
  return MakeAsf(seconds, packetSize, 0, error);
}

const std::string& FfmpegAsfOffset(int offsetSeconds, std::string* error) {
  return MakeAsf(3, 3200, offsetSeconds, error);
}

int FfprobePacketCount(const std::string& path) {
  TProcessOptions o;
  o.Output = TProcessOutput::Capture;
  o.Wait = true;
  o.WaitTimeoutMs = 30000;
  const TProcessResult r = StartProcess(
      "ffprobe", {"-v", "error", "-count_packets", "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0", path},
      o);
  if (!r.Finished || r.ExitCode != 0) return -1;
  int total = 0;
  size_t at = 0;
  bool any = false;
  while (at < r.Output.size()) {
    size_t end = r.Output.find('\n', at);
    if (end == std::string::npos) end = r.Output.size();
    const std::string line = r.Output.substr(at, end - at);
    if (!line.empty() && line[0] >= '0' && line[0] <= '9') {
      total += std::stoi(line);
      any = true;
    }
    at = end + 1;
  }
  return any ? total : -1;
}

void PutLe16(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void PutLe32(std::string& s, uint32_t v) {
  PutLe16(s, v & 0xFFFF);
  PutLe16(s, v >> 16);
}
void PutLe64(std::string& s, uint64_t v) {
  PutLe32(s, static_cast<uint32_t>(v));
  PutLe32(s, static_cast<uint32_t>(v >> 32));
}
uint32_t GetLe32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s.at(at + i));
  return v;
}
uint64_t GetLe64(const std::string& s, size_t at) {
  return static_cast<uint64_t>(GetLe32(s, at)) | (static_cast<uint64_t>(GetLe32(s, at + 4)) << 32);
}

std::string MmshChunk(char type, const std::string& payload, uint32_t seq, uint8_t flags) {
  std::string c = "$";
  c.push_back(type);
  PutLe16(c, static_cast<uint32_t>(payload.size() + 8));
  PutLe32(c, seq);
  c.push_back('\0');
  c.push_back(static_cast<char>(flags));
  PutLe16(c, static_cast<uint32_t>(payload.size() + 8));
  return c + payload;
}

}  // namespace testsupport
