// Captured payloads as the HTTP-FLV capture reads them: FLV request and play-status recognition,
// and segments put in order by the reorder array. The input is a list of segments, each a 4-byte
// sequence number, a 2-byte length and that many payload bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "libs/flvcapture/FlvRecognise.h"
#include "libs/flvcapture/SegmentOrder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)zqrec::FlvRequestUrl(data, size, "tube.test");
  (void)zqrec::HoldsPlayStatus(data, size, false);
  (void)zqrec::HoldsPlayStatus(data, size, true);
  size_t written = 0;
  zqrec::TSegmentOrder order([&](const std::string& r) { written += r.size(); });
  size_t p = 0;
  while (p + 6 <= size) {
    const uint32_t seq = (uint32_t(data[p]) << 24) | (uint32_t(data[p + 1]) << 16) | (uint32_t(data[p + 2]) << 8) |
                         data[p + 3];
    const size_t n = std::min<size_t>((size_t(data[p + 4]) << 8) | data[p + 5], size - p - 6);
    const std::string payload(reinterpret_cast<const char*>(data + p + 6), n);
    (void)zqrec::FlvRequestUrl(data + p + 6, n);
    if (order.Add(seq, payload).PlayStop) break;
    p += 6 + n;
  }
  order.FlushAll();
  return 0;
}
