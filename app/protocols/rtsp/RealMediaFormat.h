// The RealMedia file layout that the Real RTSP receiver writes and the RealMedia assembly reads.
// All integers are big-endian.
//
//   ".RMF"  18 bytes: id, size 18, object version (2) 0, file version (4) 0, header count (4)
//   "CONT"  18 + title + author + copyright: id, size, version (2), then three 16-bit length +
//           text pairs (title, author, copyright) and an empty comment (16-bit length 0)
//   "PROP"  50 bytes: id, size, version (2); at +10 max bit rate, +14 average bit rate, +18 max
//           packet size, +22 average packet size, +26 packet count, +30 duration (ms), +34
//           preroll, +38 index offset, +42 data offset (4 each), +46 stream count, +48 flags (2)
//   "MDPR"  46 + name + MIME type + type-specific data, one per stream: id, size, version (2),
//           +10 stream number (2), +12 max bit rate, +16 average bit rate, +20 max packet size,
//           +24 average packet size, +28 start time, +32 preroll, +36 duration (4 each), +40 name
//           length (1) and name, MIME length (1) and MIME type, type-specific length (4) and data
//   "DATA"  18 bytes of header: id, size (header + packets), version (2), +10 packet count (4),
//           +14 next data header (4); then the data packets
//   "INDX"  20 bytes of header per indexed stream: id, size 20 (the records are not counted),
//           version (2), +10 record count (4), +14 stream number (2), +16 next index offset (4);
//           then its 14-byte records
//
// A data packet: version (2) 0, length (2) = 12 + payload, stream number (2), timestamp (4),
// packet group (1) 0, flags (1: 2 = key frame), then the payload.
// An index record (the ".strm" files hold runs of them): version (2) 0, timestamp (4), offset of
// the packet's header in the file (4), packets recorded so far (4).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TRtspStreamInfo;

constexpr size_t kRmFileHeaderSize = 18;
constexpr size_t kRmPropSize = 50;
constexpr size_t kRmDataHeaderSize = 18;
constexpr size_t kRmIndexHeaderSize = 20;
constexpr size_t kRmPacketHeaderSize = 12;
constexpr size_t kRmIndexRecordSize = 14;

inline void PutBE16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
inline void PutBE32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}
inline uint32_t GetBE16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
inline uint32_t GetBE32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
void AppendBE16(std::string& s, uint32_t v);
void AppendBE32(std::string& s, uint32_t v);

// The texts of the "CONT" chunk.
struct TRmContent {
  std::string Title, Author, Copyright;
};

// The size of the "MDPR" chunk of a stream (names and MIME types longer than 255 bytes are cut).
size_t RmStreamChunkSize(const TRtspStreamInfo& s);
// The whole header of a fresh RealMedia file: ".RMF", "CONT", "PROP" (stream count set, the other
// values 0 until patched), one "MDPR" per stream with its HeaderData, and an empty "DATA".
std::string BuildRealMediaHeader(const std::vector<TRtspStreamInfo>& streams, const TRmContent& content);

// A 12-byte data packet header.
void MakeRmPacketHeader(uint8_t out[kRmPacketHeaderSize], size_t payloadLength, uint16_t stream,
                        uint32_t timestamp, bool keyFrame);
// A 14-byte index record.
void MakeRmIndexRecord(uint8_t out[kRmIndexRecordSize], uint32_t timestamp, uint32_t offset, uint32_t packetNo);

// One chunk found by WalkRmChunks: its identifier, its offset in the file and its size field.
struct TRmChunk {
  std::string Id;
  uint64_t Offset = 0;
  uint32_t Size = 0;
};
// The header chunks of a RealMedia file held in head (the first bytes of the file; fileSize its
// whole size): from offset 0, at most maxChunks, each bounded by what head holds; the walk stops
// behind "DATA" (its header must be in head) or at the first chunk that does not fit. Empty when
// the file does not begin with ".RMF".
std::vector<TRmChunk> WalkRmChunks(std::string_view head, uint64_t fileSize, int maxChunks = 10);
