// Record files of captured RTMP data turned into FLV by the FLV builder.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "libs/flvbuild/FlvBuilder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 200000) return 0;
  std::FILE* src = fmemopen(const_cast<uint8_t*>(data), size ? size : 1, "rb");
  std::FILE* out = std::tmpfile();
  if (src && out && size) {
    std::atomic<int32_t> disposed{0}, total{0}, made{0};
    char name[zqflv::kPathField] = {};
    zqflv::TFlvBuilder b(src, out, "/nonexistent/out.flv", {&disposed, &total, &made, name});
    b.Run();
  }
  if (src) std::fclose(src);
  if (out) std::fclose(out);
  return 0;
}
