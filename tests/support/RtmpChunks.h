// Builds RTMP chunk streams for tests: one message as a format-0 chunk followed by format-3
// continuation chunks of chunkSize bytes.
#pragma once

#include <cstdint>
#include <string>

namespace testsupport {

inline std::string RtmpMessageChunks(uint8_t csid, uint8_t type, uint32_t timestamp, uint32_t streamId,
                                     const std::string& body, uint32_t chunkSize = 128) {
  std::string s;
  s += char(csid & 0x3f);
  const bool ext = timestamp >= 0xffffff;
  const uint32_t ts = ext ? 0xffffff : timestamp;
  const uint32_t n = uint32_t(body.size());
  const char h[11] = {char(ts >> 16), char(ts >> 8), char(ts), char(n >> 16), char(n >> 8), char(n), char(type),
                      char(streamId), char(streamId >> 8), char(streamId >> 16), char(streamId >> 24)};
  s.append(h, 11);
  const char e[4] = {char(timestamp >> 24), char(timestamp >> 16), char(timestamp >> 8), char(timestamp)};
  if (ext) s.append(e, 4);
  for (size_t p = 0; p < body.size() || p == 0; p += chunkSize) {
    if (p) {
      s += char(0xC0 | (csid & 0x3f));
      if (ext) s.append(e, 4);
    }
    s += body.substr(p, chunkSize);
    if (body.empty()) break;
  }
  return s;
}

// An AMF0 string value (marker 2, BE16 length, text).
inline std::string Amf0String(const std::string& t) {
  return std::string(1, '\x02') + char(t.size() >> 8) + char(t.size() & 0xff) + t;
}

}  // namespace testsupport
