// The RTMP de-chunker and the chunk-stream-to-FLV conversion over captured server streams. The
// first byte picks the cut at which the rest is fed in two parts.
#include <cstddef>
#include <cstdint>
#include <string>

#include "libs/rtmprecord/FlvRebuild.h"
#include "libs/rtmprecord/RtmpDechunk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t cut = data[0] % size;
  ++data;
  --size;
  size_t bytes = 0;
  ravelin::TRtmpDechunker d([&bytes](const ravelin::TRtmpMessage& m) { bytes += m.Length; });
  d.Feed(data, cut < size ? cut : size);
  d.Feed(data + (cut < size ? cut : size), size - (cut < size ? cut : size));
  std::string flv;
  ravelin::RtmpBytesToFlv(std::string(reinterpret_cast<const char*>(data), size), flv);
  return 0;
}
