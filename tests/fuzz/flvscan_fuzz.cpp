// An FLV file as the RTMP library reads it back before a resume: the walk over its tags must stay
// inside the bytes and name a length it could cut the file to.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "libs/flv/FlvTags.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const flv::TScan s = flv::ScanBytes(data, size);
  if (s.GoodLength < 0 || s.GoodLength > static_cast<int64_t>(size)) std::abort();
  if (!s.Valid && (s.Tags != 0 || s.GoodLength != 0)) std::abort();
  (void)flv::ResumeSeekMs(s);
  return 0;
}
