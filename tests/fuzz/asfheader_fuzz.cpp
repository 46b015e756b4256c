// An ASF header as a server or a part file delivers it: read by the header reader and checked
// for completeness, whole and as MMS-over-HTTP chunks.
#include <cstddef>
#include <cstdint>

#include "app/engine/AsfFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const TAsfHeaderInfo h = ReadAsfHeader(data, size);
  if (h.Status == arOk && (h.HeaderLength > size + 50 || h.MinPacketSize == 0 || h.MinPacketSize > kAsfMaxPacketSize))
    __builtin_trap();  // the reader vouched for sizes it did not check
  CheckAsfHeaderComplete(data, size);
  for (const auto& g : {data, data + (size > 16 ? size - 16 : 0)})
    if (size >= 16) IsKnownAsfGuid(g);
  return 0;
}
