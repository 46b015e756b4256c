// Windows Media test content, made by ffmpeg at test time (wmv2 video + wmav2 audio in ASF), and
// builders of the ASF bytes the tests need.
#pragma once

#include <cstdint>
#include <string>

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
