// ASF data packets as a server sends them: the first byte chooses recorded or live reading (and,
// live, the per-key rebasing of a P2P TV channel) and the preroll; the rest is cut into packets
// of the size the second byte chooses, each read and (live) rebased in place with time bases
// carried from packet to packet.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>

#include "app/protocols/wms/AsfPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool live = data[0] & 1;
  const bool keyed = live && (data[0] & 0x80);
  const int32_t preroll = ((data[0] >> 1) & 0x3F) * 100;
  const size_t packet = 1 + data[1] * 4;
  TAsfTimeBases bases;
  std::map<int32_t, int64_t> first;
  const TAsfKeyedBase base = [&first](int32_t key, int64_t value) -> int64_t {
    const auto [it, added] = first.emplace(key, value);
    return added ? -1 : it->second;
  };
  for (size_t at = 2; at < size; at += packet) {
    const size_t n = size - at < packet ? size - at : packet;
    std::unique_ptr<uint8_t[]> b(new uint8_t[n]);  // own allocation: a byte past it is caught
    std::memcpy(b.get(), data + at, n);
    if (keyed) RebaseKeyedPacketTimes(b.get(), n, preroll, bases, base);
    else ProcessAsfPacketTimes(b.get(), n, live, preroll, bases);
  }
  return 0;
}
