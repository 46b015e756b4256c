// An RTSP reply of a Real/Helix server: the first byte chooses the request in flight, the rest is
// the reply; the RealMedia header walk also reads the bytes as the start of a file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/protocols/rtsp/RealMediaFormat.h"
#include "app/protocols/rtsp/RealReplies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const char* kStates[] = {"00", "01", "02", "03", "04", "05", "07"};
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const TRealReply r = WalkRealReply(bytes, kStates[data[0] % 7]);
  if (r.HeadComplete && r.HeadLength > bytes.size()) __builtin_trap();
  RealMediaKindOfContentBase(bytes);
  RealServerGeneration(bytes);
  WalkRmChunks(bytes, bytes.size() + data[0]);
  return 0;
}
