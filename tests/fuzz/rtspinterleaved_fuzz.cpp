// The RTSP data phase of a Windows Media session: interleaved frames and RTSP messages cut into
// blocks (the first byte chooses the block size). Whatever the bytes, nothing is read outside
// them and the frames and messages read do not depend on where the stream was cut.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/protocols/wms/WmsTcpFraming.h"

namespace {

struct Sink : TRtspDataSink {
  std::vector<std::string> got;
  bool OnFrame(const uint8_t* rtp, size_t n) override {
    uint32_t ts = 0;
    size_t at = 0;
    if (RtpAsfPacket(rtp, n, ts, at)) {
      if (at >= n) abort();
      std::vector<uint8_t> out;
      if (AsfPacketFromRtpForm(rtp + at, n - at, 64 + n % 200, out) && out.size() != 64 + n % 200) abort();
    }
    got.emplace_back(reinterpret_cast<const char*>(rtp), n);
    return true;
  }
  bool OnMessage(const TRtspMessage& m) override {
    got.push_back(m.Head + "|" + m.Body + "|" + m.SessionId + "|" + m.Location);
    return !m.EndOfStream;
  }
};

std::vector<std::string> Read(const uint8_t* data, size_t size, size_t block, TMmshFeed& last) {
  TRtspInterleavedReader r;
  Sink sink;
  last = TMmshFeed::kMore;
  for (size_t at = 0; at < size && last == TMmshFeed::kMore; at += block)
    last = r.Feed(data + at, size - at < block ? size - at : block, sink);
  return sink.got;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t block = 1 + data[0] * 5;
  ++data, --size;
  TMmshFeed whole, cut;
  const std::vector<std::string> a = Read(data, size, size == 0 ? 1 : size, whole);
  const std::vector<std::string> b = Read(data, size, block, cut);
  // A message whose first line is still being read may be refused only once more bytes show
  // what it is, so a bad stream can fail at a different place; what was read before is the same.
  if (whole == TMmshFeed::kBadData || cut == TMmshFeed::kBadData) {
    const size_t k = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < k; ++i)
      if (a[i] != b[i]) abort();
    return 0;
  }
  if (a != b || whole != cut) abort();
  return 0;
}
