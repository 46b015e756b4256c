// MMS-over-HTTP framing: a reply (header, stream header, chunks or bare packets) cut into
// blocks. The first byte chooses the block size, the second the bare packet size; the rest is
// the stream. Whatever the bytes, the units read must not depend on where the stream was cut.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/protocols/wms/MmshFraming.h"

namespace {

struct Sink : TMmshUnitSink {
  std::vector<std::string> units;
  bool OnUnit(const TMmshUnit& u) override {
    std::string s(1, static_cast<char>('0' + static_cast<int>(u.Kind)));
    if (u.Payload) s.append(reinterpret_cast<const char*>(u.Payload), u.Length);
    units.push_back(s);
    // Stop now and then, as a complete range does.
    return s.size() % 97 != 5;
  }
};

std::vector<std::string> Read(const uint8_t* data, size_t size, size_t block, size_t bare, TMmshFeed& last) {
  TMmshChunkReader r;
  r.SetBarePacketSize(bare);
  Sink sink;
  last = TMmshFeed::kMore;
  for (size_t at = 0; at < size && last == TMmshFeed::kMore; at += block) {
    const size_t n = size - at < block ? size - at : block;
    last = r.Feed(data + at, n, sink);
  }
  return sink.units;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t block = 1 + data[0] * 13;
  const size_t bare = data[1] == 0 ? 0 : 20 + data[1] * 3;
  data += 2;
  size -= 2;

  TMmshReplyScanner reply;
  const size_t used = reply.Feed(data, size);
  if (used > size) abort();
  FindBodyHeader(data + used, size - used);

  TMmshFeed whole, cut;
  const std::vector<std::string> a = Read(data, size, size == 0 ? 1 : size, bare, whole);
  const std::vector<std::string> b = Read(data, size, block, bare, cut);
  // The feed in blocks sees every unit the whole feed sees, in order, and ends the same way
  // (a stream that is still incomplete at its end may simply wait for more).
  if (whole != TMmshFeed::kMore || cut != TMmshFeed::kMore) {
    if (a != b || whole != cut) abort();
  } else if (a != b) {
    abort();
  }
  return 0;
}
