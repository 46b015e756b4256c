// Windows Media test content, made by ffmpeg at test time (wmv2 video + wmav2 audio in ASF), and
// builders of the ASF bytes the tests need.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// An ASF file of about `seconds` seconds (wmv2 160x120 + wmav2 mono), made once per process and
// kept in a temporary folder; returns its bytes (empty when ffmpeg failed; the reason is in
// `error`). `packetSize` sets the muxer's data packet size.
const std::string& FfmpegAsf(int seconds = 3, int packetSize = 3200, std::string* error = nullptr);

// Runs ffprobe on a file and returns the number of packets it reads (-1 when it fails).
int FfprobePacketCount(const std::string& path);

// Little-endian writers for building ASF and MMS bytes.
void PutLe16(std::string& s, uint32_t v);
void PutLe32(std::string& s, uint32_t v);
void PutLe64(std::string& s, uint64_t v);
uint32_t GetLe32(const std::string& s, size_t at);
uint64_t GetLe64(const std::string& s, size_t at);

// An MMS-over-HTTP chunk: "$" + type, 16-bit length (payload + 8), 4-byte sequence, an unused
// byte, the flags, the length again, the payload.
std::string MmshChunk(char type, const std::string& payload, uint32_t seq, uint8_t flags);

}  // namespace testsupport

namespace testsupport {
// An ffmpeg-made ASF file whose time stamps start `offsetSeconds` later (-output_ts_offset): the
// same packets with shifted send and presentation times, as a live broadcast joined late sends
// them. Empty when ffmpeg failed.
const std::string& FfmpegAsfOffset(int offsetSeconds, std::string* error = nullptr);
}  // namespace testsupport

namespace testsupport {
// A small ASF data packet of the given length-type value (0x00, 0x01, 0x08, 0x09, 0x11, 0x40,
// 0x41, 0x48 or 0x50), built by the layout of the value: 82 00 00, the value, property flags 5D,
// the send time, and one payload (or several) with the given replicated-data lengths and
// presentation times; each payload carries 3 data bytes. Replicated data of 8 bytes or more
// holds a media object size and the presentation time; a length of 1 (a compressed payload)
// puts the time in the offset field; other lengths hold zeros and no time.
struct TAsfTestPacket {
  std::string Bytes;
  size_t SendTimeAt = 0;
  std::vector<size_t> PresentationAt;  // per payload; 0 where it holds no time
};
TAsfTestPacket AsfTestPacket(uint8_t lengthType, uint32_t send, const std::vector<std::pair<int, uint32_t>>& payloads);
}  // namespace testsupport
