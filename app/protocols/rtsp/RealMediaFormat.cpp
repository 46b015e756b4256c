#include "app/protocols/rtsp/RealMediaFormat.h"

#include <algorithm>

#include "app/core/TaskTypes.h"

namespace {

std::string Cut255(const std::string& s) { return s.substr(0, std::min<size_t>(s.size(), 255)); }

void AppendText16(std::string& s, const std::string& text) {
  const std::string t = text.substr(0, std::min<size_t>(text.size(), 0xFFFF));
  AppendBE16(s, uint32_t(t.size()));
  s += t;
}

}  // namespace

void AppendBE16(std::string& s, uint32_t v) {
  s += char(v >> 8);
  s += char(v);
}
void AppendBE32(std::string& s, uint32_t v) {
  s += char(v >> 24);
  s += char(v >> 16);
  s += char(v >> 8);
  s += char(v);
}

size_t RmStreamChunkSize(const TRtspStreamInfo& s) {
  return 46 + Cut255(s.StreamName).size() + Cut255(s.MimeType).size() + s.HeaderData.size();
}

std::string BuildRealMediaHeader(const std::vector<TRtspStreamInfo>& streams, const TRmContent& content) {
  std::string h;
  // ".RMF": the header count is patched when the session ends.
  h += ".RMF";
  AppendBE32(h, kRmFileHeaderSize);
  AppendBE16(h, 0);
  AppendBE32(h, 0);
  AppendBE32(h, 0);
  // "CONT"
  TRmContent c = content;
  for (std::string* t : {&c.Title, &c.Author, &c.Copyright})
    if (t->size() > 0xFFFF) t->resize(0xFFFF);
  h += "CONT";
  AppendBE32(h, uint32_t(18 + c.Title.size() + c.Author.size() + c.Copyright.size()));
  AppendBE16(h, 0);
  AppendText16(h, c.Title);
  AppendText16(h, c.Author);
  AppendText16(h, c.Copyright);
  AppendBE16(h, 0);
  // "PROP": everything but the stream count is patched later.
  h += "PROP";
  AppendBE32(h, kRmPropSize);
  AppendBE16(h, 0);
  for (int i = 0; i < 9; ++i) AppendBE32(h, 0);
  AppendBE16(h, uint32_t(streams.size()));
  AppendBE16(h, 0);
  // "MDPR" per stream
  for (size_t n = 0; n < streams.size(); ++n) {
    const TRtspStreamInfo& s = streams[n];
    const std::string name = Cut255(s.StreamName), mime = Cut255(s.MimeType);
    h += "MDPR";
    AppendBE32(h, uint32_t(RmStreamChunkSize(s)));
    AppendBE16(h, 0);
    AppendBE16(h, uint32_t(n));
    AppendBE32(h, uint32_t(s.MaxBitRate));
    AppendBE32(h, uint32_t(s.AvgBitRate));
    AppendBE32(h, uint32_t(s.MaxPacketSize));
    AppendBE32(h, uint32_t(s.AvgPacketSize));
    AppendBE32(h, 0);
    AppendBE32(h, uint32_t(s.ActualPreroll));
    AppendBE32(h, uint32_t(s.DurationMs));
    h += char(name.size());
    h += name;
    h += char(mime.size());
    h += mime;
    AppendBE32(h, uint32_t(s.HeaderData.size()));
    h += s.HeaderData;
  }
  // "DATA"
  h += "DATA";
  AppendBE32(h, kRmDataHeaderSize);
  AppendBE16(h, 0);
  AppendBE32(h, 0);
  AppendBE32(h, 0);
  return h;
}

void MakeRmPacketHeader(uint8_t out[kRmPacketHeaderSize], size_t payloadLength, uint16_t stream,
                        uint32_t timestamp, bool keyFrame) {
  PutBE16(out, 0);
  PutBE16(out + 2, uint32_t(std::min<size_t>(payloadLength + kRmPacketHeaderSize, 0xFFFF)));
  PutBE16(out + 4, stream);
  PutBE32(out + 6, timestamp);
  out[10] = 0;
  out[11] = keyFrame ? 2 : 0;
}

void MakeRmIndexRecord(uint8_t out[kRmIndexRecordSize], uint32_t timestamp, uint32_t offset, uint32_t packetNo) {
  PutBE16(out, 0);
  PutBE32(out + 2, timestamp);
  PutBE32(out + 6, offset);
  PutBE32(out + 10, packetNo);
}

std::vector<TRmChunk> WalkRmChunks(std::string_view head, uint64_t fileSize, int maxChunks) {
  std::vector<TRmChunk> chunks;
  if (head.size() < 8 || head.substr(0, 4) != ".RMF") return chunks;
  uint64_t pos = 0;
  for (int i = 0; i < maxChunks && pos + 8 <= head.size() && pos + 8 <= fileSize; ++i) {
    const auto* p = reinterpret_cast<const uint8_t*>(head.data() + pos);
    TRmChunk c;
    c.Id.assign(head.data() + pos, 4);
    c.Offset = pos;
    c.Size = GetBE32(p + 4);
    if (c.Id == "DATA") {
      if (pos + kRmDataHeaderSize > head.size()) break;
      chunks.push_back(c);
      break;
    }
    if (c.Size < 8 || pos + c.Size > head.size()) break;
    chunks.push_back(c);
    pos += c.Size;
  }
  return chunks;
}
