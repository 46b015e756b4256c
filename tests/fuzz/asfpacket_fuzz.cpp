// ASF data packets as a server sends them: the first byte chooses recorded or live reading and
// the preroll; the rest is cut into packets of the size the second byte chooses, each read and
// (live) rebased in place with time bases carried from packet to packet.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "app/protocols/wms/AsfPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool live = data[0] & 1;
  const int32_t preroll = (data[0] >> 1) * 100;
  const size_t packet = 1 + data[1] * 4;
  TAsfTimeBases bases;
  for (size_t at = 2; at < size; at += packet) {
    const size_t n = size - at < packet ? size - at : packet;
    std::unique_ptr<uint8_t[]> b(new uint8_t[n]);  // own allocation: a byte past it is caught
    std::memcpy(b.get(), data + at, n);
    ProcessAsfPacketTimes(b.get(), n, live, preroll, bases);
  }
  return 0;
}
