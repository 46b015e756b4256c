// Builds RTMP chunk streams for tests: one message as a format-0 chunk followed by format-3
// continuation chunks of chunkSize bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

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

// One message as a chunk with an 8-byte header (format 1: timestamp delta, length and type, the
// message stream of the chunk stream's last message) followed by format-3 continuation chunks.
inline std::string RtmpMessageChunksDelta(uint8_t csid, uint8_t type, uint32_t delta, const std::string& body,
                                          uint32_t chunkSize = 128) {
  std::string s;
  s += char(0x40 | (csid & 0x3f));
  const uint32_t n = uint32_t(body.size());
  const char h[7] = {char(delta >> 16), char(delta >> 8), char(delta), char(n >> 16), char(n >> 8), char(n), char(type)};
  s.append(h, 7);
  for (size_t p = 0; p < body.size(); p += chunkSize) {
    if (p) s += char(0xC0 | (csid & 0x3f));
    s += body.substr(p, chunkSize);
  }
  return s;
}

inline std::string Amf0Number(double v) {
  uint64_t b;
  std::memcpy(&b, &v, 8);
  std::string s(1, '\x00');
  for (int i = 7; i >= 0; --i) s += char(b >> (8 * i));
  return s;
}

// An AMF0 object of string properties.
inline std::string Amf0Object(const std::vector<std::pair<std::string, std::string>>& props) {
  std::string s(1, '\x03');
  for (const auto& [k, v] : props) s += char(k.size() >> 8) + std::string(1, char(k.size())) + k + Amf0String(v);
  return s + std::string("\x00\x00\x09", 3);
}

// The onStatus command a server sends when a play starts.
inline std::string PlayStartStatus(const std::string& playPath) {
  return Amf0String("onStatus") + Amf0Number(0) + std::string(1, '\x05') +
         Amf0Object({{"level", "status"}, {"code", "NetStream.Play.Start"},
                     {"description", "Started playing " + playPath + "."}});
}

// One tag of an FLV file.
struct TFlvTagCopy {
  uint8_t Type = 0;
  uint32_t Time = 0;
  std::string Data;
  bool operator==(const TFlvTagCopy& o) const { return Type == o.Type && Time == o.Time && Data == o.Data; }
};

// The tags of an FLV file's bytes, up to the first one that is cut short.
inline std::vector<TFlvTagCopy> FlvTagCopies(const std::string& flv) {
  std::vector<TFlvTagCopy> tags;
  if (flv.size() < 13 || flv.compare(0, 3, "FLV") != 0) return tags;
  const auto* b = reinterpret_cast<const uint8_t*>(flv.data());
  size_t pos = 13;
  while (pos + 11 <= flv.size()) {
    const uint32_t size = (uint32_t(b[pos + 1]) << 16) | (uint32_t(b[pos + 2]) << 8) | b[pos + 3];
    if (pos + 11 + size + 4 > flv.size()) break;
    TFlvTagCopy t;
    t.Type = b[pos];
    t.Time = (uint32_t(b[pos + 7]) << 24) | (uint32_t(b[pos + 4]) << 16) | (uint32_t(b[pos + 5]) << 8) | b[pos + 6];
    t.Data = flv.substr(pos + 11, size);
    tags.push_back(std::move(t));
    pos += 11 + size + 4;
  }
  return tags;
}

// A server's side of an RTMP play of an FLV file: a Set Chunk Size (when chunkSize is not 128),
// the play-start status naming playPath, then every tag of the file as a message (script data on
// chunk stream 4, audio on 6, video on 7), the first message of each chunk stream with a 12-byte
// header and its absolute time, the later ones with 8-byte headers and time deltas, as servers
// send them.
inline std::string ServerStreamFromFlv(const std::string& flv, const std::string& playPath, uint32_t chunkSize = 128) {
  std::string s;
  if (chunkSize != 128) {
    const std::string v = {char(chunkSize >> 24), char(chunkSize >> 16), char(chunkSize >> 8), char(chunkSize)};
    s += RtmpMessageChunks(2, 1, 0, 0, v);
  }
  s += RtmpMessageChunks(5, 20, 0, 1, PlayStartStatus(playPath), chunkSize);
  std::map<uint8_t, uint32_t> last;
  for (const TFlvTagCopy& t : FlvTagCopies(flv)) {
    const uint8_t csid = t.Type == 8 ? 6 : t.Type == 9 ? 7 : 4;
    auto it = last.find(csid);
    if (it == last.end())
      s += RtmpMessageChunks(csid, t.Type, t.Time, 1, t.Data, chunkSize);
    else
      s += RtmpMessageChunksDelta(csid, t.Type, t.Time - it->second, t.Data, chunkSize);
    last[csid] = t.Time;
  }
  return s;
}

}  // namespace testsupport
