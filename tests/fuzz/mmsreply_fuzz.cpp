// MMS-over-TCP replies: command and data packets cut into blocks (the first byte chooses the
// block size), the reply fields and the header collector on what they hold. Whatever the bytes,
// nothing is read outside them and the units read do not depend on where the stream was cut.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/protocols/wms/WmsTcpFraming.h"

namespace {

struct Sink : TMmsUnitSink {
  std::vector<std::string> units;
  TMmsHeaderCollector header;
  bool OnUnit(const TMmsUnit& u) override {
    if (u.Kind == TMmsUnitKind::kCommand) {
      MmsConnectReplyAuthKind(u.Bytes, u.Length, 0);
      MmsOpenFileReplyIsBroadcast(u.Bytes, u.Length);
    } else {
      header.Add(u.Payload, u.PayloadLength);
    }
    units.emplace_back(reinterpret_cast<const char*>(u.Bytes), u.Length);
    return u.Length % 89 != 3;
  }
};

std::vector<std::string> Read(const uint8_t* data, size_t size, size_t block, TMmshFeed& last) {
  TMmsTcpReader r;
  Sink sink;
  last = TMmshFeed::kMore;
  for (size_t at = 0; at < size && last == TMmshFeed::kMore; at += block)
    last = r.Feed(data + at, size - at < block ? size - at : block, sink);
  return sink.units;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t block = 1 + data[0] * 7;
  ++data, --size;
  TMmshFeed whole, cut;
  const std::vector<std::string> a = Read(data, size, size == 0 ? 1 : size, whole);
  const std::vector<std::string> b = Read(data, size, block, cut);
  if (a != b || whole != cut) abort();
  return 0;
}
