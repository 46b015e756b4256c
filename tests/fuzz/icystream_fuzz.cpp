// A SHOUTcast reply body with ICY metadata, cut into blocks: the first two bytes choose the
// metadata interval, the third the block size; the rest is the body.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/protocols/http/IcyStream.h"

namespace {
struct Sink : IIcySink {
  size_t audio = 0;
  size_t titles = 0;
  void IcyAudio(const uint8_t*, size_t n) override { audio += n; }
  void IcyTitle(const std::string& t) override { titles += t.size() + 1; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int32_t metaInt = 1 + (data[0] | (data[1] << 8));
  const size_t block = 1 + data[2] * 37;
  TIcyDemuxer d;
  Sink sink;
  for (size_t at = 3; at < size; at += block) {
    const size_t n = size - at < block ? size - at : block;
    d.Feed(data + at, n, metaInt, sink);
  }
  if (size > 3) IcyTitleFromMeta(data + 3, size - 3);
  return 0;
}
