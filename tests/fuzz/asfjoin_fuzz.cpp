// The part reader of the ASF join: the first two bytes choose the packet size, the third the
// header length, the fourth where the output ends and the part begins; the rest is the output
// (header and packets) and the part. Checks that the output only grows by whole appended packets.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/engine/AsfJoin.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  TAsfJoinLayout layout;
  layout.PacketSize = kAsfJoinMinPacketSize + (data[0] | (data[1] << 8)) % 400;
  layout.HeaderLength = data[2] * 3;
  layout.PacketCount = data[2] % 5;
  layout.VideoStreamCount = data[3] % 3;
  const size_t rest = size - 4;
  const size_t split = rest * data[3] / 255;
  TMemoryStream out, part;
  out.WriteBuffer(data + 4, static_cast<int64_t>(split));
  part.WriteBuffer(data + 4 + split, static_cast<int64_t>(rest - split));
  TAsfPartJoiner joiner(layout);
  try {
    const int64_t before = out.Size();
    const TAsfPartJoiner::TPartResult r = joiner.AppendPart(out, part);
    if (out.Size() != before + r.Appended * layout.PacketSize) abort();
    if (r.Duplicates + r.Appended > part.Size() / layout.PacketSize) abort();
    joiner.AppendBlankPackets(out, layout.PacketCount);
    joiner.AppendSimpleIndexes(out);
  } catch (const EStreamError&) {
  }
  return 0;
}
