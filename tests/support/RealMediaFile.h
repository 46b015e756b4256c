// RealMedia test content made by ffmpeg at test time (its rm muxer: an audio stream first, then
// rv10 or rv20 video), and a reader of RealMedia files for the Real RTSP fixture and the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct RmStream {
  int number = 0;
  uint32_t maxBitRate = 0, avgBitRate = 0, maxPacketSize = 0, avgPacketSize = 0;
  uint32_t preroll = 0, duration = 0;
  std::string name, mime, typeSpecific;
  bool audio() const { return mime.find("audio") != std::string::npos; }
};

struct RmPacket {
  int stream = 0;
  uint32_t timestamp = 0;
  uint8_t flags = 0;  // 2 = key frame
  std::string payload;
};

struct RmFile {
  std::vector<RmStream> streams;
  std::vector<RmPacket> packets;
  std::string title, author, copyright;
  uint32_t duration = 0;
  uint32_t dataPacketCount = 0;   // the DATA chunk's count
  uint32_t indexOffset = 0;       // PROP's
  int indexChunks = 0;
  bool ok = false;
  std::string error;
};

// Reads the chunks and data packets of a RealMedia file.
RmFile ReadRealMedia(const std::string& bytes);

// A RealMedia file of `seconds` seconds made once per process: ac3 audio and rv10 video, or with
// real144 real_144 audio and rv20 video. Empty when ffmpeg failed (the reason in error).
const std::string& FfmpegRealMedia(int seconds = 3, bool real144 = false, std::string* error = nullptr);

// ffprobe's packet count of each stream of a file (empty when it fails).
std::vector<int> FfprobeStreamPackets(const std::string& path);
// ffmpeg decodes the whole file; the error lines it printed ("" when none). ok is false when
// ffmpeg could not run or failed.
std::string FfmpegDecodeErrors(const std::string& path, bool& ok);

}  // namespace testsupport
