#include "libs/rtmprecord/RtmpDechunk.h"

#include "libs/rtmprecord/CaptureFrame.h"

namespace ravelin {

namespace {
uint32_t Be24(const uint8_t* p) { return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]; }
constexpr uint32_t kMaxChunkSize = 1u << 24;  // messages are at most 2^24 - 1 bytes long
constexpr size_t kMaxStreams = 4096;          // chunk streams kept at once
}  // namespace

bool TRtmpDechunker::Feed(const uint8_t* data, size_t size) {
  if (failed_) return false;
  buf_.append(reinterpret_cast<const char*>(data), size);
  size_t pos = 0;
  for (;;) {
    size_t p = pos;
    const int r = ReadChunk(p);
    if (r < 0) {
      failed_ = true;
      buf_.clear();
      return false;
    }
    if (r == 0) break;
    pos = p;
  }
  buf_.erase(0, pos);
  return true;
}

int TRtmpDechunker::ReadChunk(size_t& pos) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(buf_.data());
  const size_t n = buf_.size();
  size_t p = pos;
  if (p >= n) return 0;
  const uint8_t fmt = b[p] >> 6;
  uint32_t csid = b[p] & 0x3f;
  ++p;
  if (csid == 0) {
    if (p + 1 > n) return 0;
    csid = 64u + b[p];
    p += 1;
  } else if (csid == 1) {
    if (p + 2 > n) return 0;
    csid = 64u + b[p] + 256u * b[p + 1];
    p += 2;
  }
  static const size_t kHeader[4] = {11, 7, 3, 0};
  if (p + kHeader[fmt] > n) return 0;
  auto it = streams_.find(csid);
  if (it == streams_.end()) {
    if (fmt != 0 || streams_.size() >= kMaxStreams) return -1;
    it = streams_.emplace(csid, TChunkStream{}).first;
  }
  TChunkStream& cs = it->second;
  if (fmt != 0 && !cs.Started) return -1;
  const uint8_t* h = b + p;
  uint32_t tsField = 0;
  bool extended = cs.Extended;
  if (fmt <= 2) {
    tsField = Be24(h);
    extended = tsField == 0xffffff;
  }
  p += kHeader[fmt];
  uint32_t ext = 0;
  if (extended) {
    if (p + 4 > n) return 0;
    ext = Be32(b + p);
    p += 4;
  }
  // The header is complete: take its values for the message that starts with this chunk.
  const bool newMessage = cs.Body.empty();
  uint32_t length = cs.Length;
  if (fmt <= 1) length = Be24(h + 3);
  const size_t have = newMessage ? 0 : cs.Body.size();
  const size_t want = length > have ? length - have : 0;
  const size_t take = want < chunkSize_ ? want : chunkSize_;
  if (p + take > n) return 0;
  cs.Extended = extended;
  if (newMessage) {
    const uint32_t t = extended ? ext : tsField;
    if (fmt == 0) {
      cs.Timestamp = t;
      cs.Delta = 0;
      cs.StreamId = uint32_t(h[7]) | (uint32_t(h[8]) << 8) | (uint32_t(h[9]) << 16) | (uint32_t(h[10]) << 24);
    } else if (fmt <= 2) {
      cs.Delta = t;
      cs.Timestamp += t;
    } else {
      cs.Timestamp += cs.Delta;
    }
    if (fmt <= 1) {
      cs.Length = length;
      cs.Type = h[6];
    }
    cs.Started = true;
  }
  cs.Body.append(reinterpret_cast<const char*>(b + p), take);
  p += take;
  pos = p;
  if (cs.Body.size() >= cs.Length) Deliver(cs, csid);
  return 1;
}

size_t TRtmpDechunker::Pending() const {
  size_t n = buf_.size();
  for (const auto& [id, cs] : streams_) n += cs.Body.size();
  return n;
}

void TRtmpDechunker::Deliver(TChunkStream& cs, uint32_t csid) {
  const uint8_t* body = reinterpret_cast<const uint8_t*>(cs.Body.data());
  if (cs.Type == 1 && cs.Body.size() >= 4) {
    const uint32_t size = Be32(body) & 0x7fffffff;
    if (size >= 1 && size <= kMaxChunkSize) chunkSize_ = size;
    sawSetChunkSize_ = true;
  } else if (cs.Type == 2 && cs.Body.size() >= 4) {
    auto it = streams_.find(Be32(body));
    if (it != streams_.end() && &it->second != &cs) it->second.Body.clear();
  }
  ++messages_;
  TRtmpMessage m;
  m.Type = cs.Type;
  m.Timestamp = cs.Timestamp;
  m.StreamId = cs.StreamId;
  m.ChunkStream = csid;
  m.Body = body;
  m.Length = cs.Body.size();
  if (sink_) sink_(m);
  cs.Body.clear();
}

}  // namespace ravelin
