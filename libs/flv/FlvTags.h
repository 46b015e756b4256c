// The FLV file layout, shared by the system's libraries that write FLV files (the recording
// library's rebuild, the FLV builder) and by the RTMP download library that writes them and
// reads them back on resume. Pure byte routines: no file, socket or library state.
//
//   file header (9 bytes): "FLV", version 1, flags (4 audio | 1 video), header length 9 (BE32)
//   then PreviousTagSize0 (BE32, 0)
//   per tag: type (1: 8 audio, 9 video, 18 script data), data size (BE24), timestamp (BE24, low
//            bits) + timestamp extension (1, bits 24..31), stream id (BE24, 0), data,
//            PreviousTagSize (BE32 = 11 + data size)
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

namespace flv {

constexpr size_t kFileHeaderSize = 13;  // the 9-byte header and PreviousTagSize0
constexpr size_t kTagHeaderSize = 11;
constexpr uint8_t kAudio = 8, kVideo = 9, kScript = 18;

// The 13 bytes a new file starts with.
inline std::string FileHeader() {
  static const char h[kFileHeaderSize] = {'F', 'L', 'V', 1, 5, 0, 0, 0, 9, 0, 0, 0, 0};
  return std::string(h, kFileHeaderSize);
}

// The 11 bytes that begin a tag of size data bytes.
inline void TagHeader(uint8_t out[kTagHeaderSize], uint8_t type, uint32_t timestamp, uint32_t size) {
  const uint8_t h[kTagHeaderSize] = {type,
                                     static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 8),
                                     static_cast<uint8_t>(size),
                                     static_cast<uint8_t>(timestamp >> 16), static_cast<uint8_t>(timestamp >> 8),
                                     static_cast<uint8_t>(timestamp), static_cast<uint8_t>(timestamp >> 24),
                                     0, 0, 0};
  std::memcpy(out, h, kTagHeaderSize);
}

// The PreviousTagSize that follows a tag of size data bytes.
inline void PreviousTagSize(uint8_t out[4], uint32_t size) {
  const uint32_t prev = kTagHeaderSize + size;
  out[0] = static_cast<uint8_t>(prev >> 24);
  out[1] = static_cast<uint8_t>(prev >> 16);
  out[2] = static_cast<uint8_t>(prev >> 8);
  out[3] = static_cast<uint8_t>(prev);
}

// Appends one tag with its PreviousTagSize to out.
inline void AppendTag(std::string& out, uint8_t type, uint32_t timestamp, const char* data, uint32_t size) {
  uint8_t h[kTagHeaderSize];
  TagHeader(h, type, timestamp, size);
  out.append(reinterpret_cast<const char*>(h), kTagHeaderSize);
  if (size) out.append(data, size);
  uint8_t p[4];
  PreviousTagSize(p, size);
  out.append(reinterpret_cast<const char*>(p), 4);
}

// One tag with its PreviousTagSize, ready to append.
inline std::string Tag(uint8_t type, uint32_t timestamp, const char* data, uint32_t size) {
  std::string t;
  t.reserve(kTagHeaderSize + size + 4);
  AppendTag(t, type, timestamp, data, size);
  return t;
}

inline uint32_t Be24(const uint8_t* p) { return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]; }

// What an existing file holds, for a resume.
struct TScan {
  bool Valid = false;     // it starts with an FLV header
  int64_t GoodLength = 0; // bytes up to the end of the last complete tag (the rest is cut off)
  int Tags = 0;
  bool HasAudio = false, HasVideo = false;
  uint32_t LastAudioTs = 0, LastVideoTs = 0;  // the latest timestamp of each kind
  bool HasKeyframe = false;
  uint32_t LastKeyframeTs = 0;                // the latest video keyframe
  bool HasScript = false;
};

// Walks the tags of a file of size bytes through read(offset, buffer, count) -> bytes read. A tag
// counts only when its header, its data and its PreviousTagSize are all there and the
// PreviousTagSize matches; the walk stops at the first tag that does not.
inline TScan ScanFile(const std::function<size_t(int64_t, uint8_t*, size_t)>& read, int64_t size) {
  TScan s;
  uint8_t h[kFileHeaderSize];
  if (size < static_cast<int64_t>(kFileHeaderSize) || read(0, h, kFileHeaderSize) != kFileHeaderSize) return s;
  if (h[0] != 'F' || h[1] != 'L' || h[2] != 'V') return s;
  const uint32_t headerLen = (uint32_t(h[5]) << 24) | (uint32_t(h[6]) << 16) | (uint32_t(h[7]) << 8) | h[8];
  if (headerLen < 9 || headerLen > 1024) return s;
  s.Valid = true;
  int64_t pos = static_cast<int64_t>(headerLen) + 4;
  if (pos > size) {
    s.GoodLength = 0;
    return s;
  }
  s.GoodLength = pos;
  while (pos + static_cast<int64_t>(kTagHeaderSize) <= size) {
    uint8_t t[kTagHeaderSize];
    if (read(pos, t, kTagHeaderSize) != kTagHeaderSize) break;
    const uint8_t type = t[0] & 0x1f;
    const uint32_t dataSize = Be24(t + 1);
    const uint32_t ts = Be24(t + 4) | (uint32_t(t[7]) << 24);
    const int64_t end = pos + static_cast<int64_t>(kTagHeaderSize) + dataSize + 4;
    if (end > size) break;
    uint8_t p[4];
    if (read(end - 4, p, 4) != 4) break;
    const uint32_t prev = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    if (prev != kTagHeaderSize + dataSize) break;
    if (type == kAudio) {
      s.HasAudio = true;
      if (ts > s.LastAudioTs) s.LastAudioTs = ts;
    } else if (type == kVideo) {
      s.HasVideo = true;
      if (ts > s.LastVideoTs) s.LastVideoTs = ts;
      uint8_t frame = 0;
      if (dataSize > 0 && read(pos + static_cast<int64_t>(kTagHeaderSize), &frame, 1) == 1 && (frame >> 4) == 1) {
        s.HasKeyframe = true;
        if (ts >= s.LastKeyframeTs) s.LastKeyframeTs = ts;
      }
    } else if (type == kScript) {
      s.HasScript = true;
    }
    ++s.Tags;
    pos = end;
    s.GoodLength = pos;
  }
  return s;
}

// Where a play request should seek to continue a file: servers start at a keyframe at or after
// the time asked for, so the request names the file's last keyframe (what comes again before the
// file's end is dropped by the writer), a little before it, as a server compares the time with
// its own rounded index times; audio alone goes back one second for the same reason.
inline uint32_t ResumeSeekMs(const TScan& s) {
  if (s.HasVideo) return s.HasKeyframe && s.LastKeyframeTs > 100 ? s.LastKeyframeTs - 100 : 0;
  return s.LastAudioTs > 1000 ? s.LastAudioTs - 1000 : 0;
}

// The same walk over bytes in memory.
inline TScan ScanBytes(const uint8_t* data, size_t size) {
  return ScanFile(
      [data, size](int64_t off, uint8_t* out, size_t n) -> size_t {
        if (off < 0 || static_cast<uint64_t>(off) >= size) return 0;
        const size_t k = std::min(n, size - static_cast<size_t>(off));
        std::memcpy(out, data + off, k);
        return k;
      },
      static_cast<int64_t>(size));
}

}  // namespace flv
