// The data phase of a Real RTSP connection: the first byte chooses the announced streams and the
// delivery size, the rest is the received byte stream, fed in deliveries of that size.
#include <cstddef>
#include <cstdint>

#include "app/protocols/rtsp/RdtReceiver.h"

namespace {
struct Sink : IRdtSink {
  size_t bytes = 0;
  void RdtPacket(const TRdtPacket& p) override {
    if (p.HeaderOffset + 10 + p.PayloadLength != p.FrameLength) __builtin_trap();
    for (size_t i = 0; i < p.PayloadLength; ++i) bytes += p.Payload[i];
  }
  void RdtServerRequest(int) override {}
  void RdtSmilText(const uint8_t* d, size_t n) override {
    for (size_t i = 0; i < n; ++i) bytes += d[i];
  }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  TRdtSetup s;
  s.StreamCount = 1 + (data[0] & 3);
  s.Set0 = data[0] & 4;
  s.Set1 = data[0] & 8;
  s.Set2 = data[0] & 16;
  s.Set0Alt = data[0] & 32;
  s.MediaKind = (data[0] & 64) ? 8 : 0;
  s.Live = data[0] & 128;
  TRdtReceiver r;
  r.Setup(s);
  r.SetSmilMode((data[0] & 0x3) == 3 && (data[0] & 0x80));
  Sink sink;
  const size_t block = 1 + (data[0] * 131) % 997;
  for (size_t at = 1; at < size; at += block) {
    const size_t n = size - at < block ? size - at : block;
    if (r.Feed(data + at, n, sink) != TRdtResult::kMore) break;
  }
  return 0;
}
