#include "tests/support/AsfMedia.h"

#include <map>
#include <mutex>
#include <stdexcept>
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

TAsfTestPacket AsfTestPacket(uint8_t lengthType, uint32_t send, const std::vector<std::pair<int, uint32_t>>& payloads) {
  // Where the send time stands and where the first payload header begins.
  size_t sendAt = 5, h = 11;
  bool several = false;
  switch (lengthType) {
    case 0x00: sendAt = 5, h = 11; break;
    case 0x01: sendAt = 5, h = 12, several = true; break;
    case 0x08: sendAt = 6, h = 12; break;
    case 0x09: sendAt = 6, h = 13, several = true; break;
    case 0x11: sendAt = 7, h = 14, several = true; break;
    case 0x40: sendAt = 7, h = 13; break;
    case 0x41: sendAt = 7, h = 14, several = true; break;
    case 0x48: sendAt = 8, h = 14; break;
    case 0x50: sendAt = 9, h = 15; break;
    default: throw std::invalid_argument("no test layout for this length type");
  }
  TAsfTestPacket out;
  std::string& p = out.Bytes;
  p.assign(h, '\0');
  p[0] = static_cast<char>(0x82);
  p[3] = static_cast<char>(lengthType);
  p[4] = 0x5D;
  for (int i = 0; i < 4; ++i) p[sendAt + i] = static_cast<char>(send >> (8 * i));
  out.SendTimeAt = sendAt;
  if (several) p[h - 1] = static_cast<char>(0x80 | payloads.size());
  for (const auto& [rep, pres] : payloads) {
    const size_t at = p.size();
    p.append(7, '\0');
    p[at] = 0x01;
    p[at + 6] = static_cast<char>(rep);
    std::string repData(static_cast<size_t>(rep), '\0');
    size_t presAt = 0;
    if (rep >= 8) {
      repData[0] = 100;  // media object size
      presAt = at + 11;
    } else if (rep == 1) {
      repData[0] = 5;  // presentation time delta
      presAt = at + 2;
    }
    p += repData;
    if (several) PutLe16(p, 3);
    p += "\xAA\xBB\xCC";
    if (presAt != 0)
      for (int i = 0; i < 4; ++i) p[presAt + i] = static_cast<char>(pres >> (8 * i));
    out.PresentationAt.push_back(presAt);
  }
  return out;
}

}  // namespace testsupport
