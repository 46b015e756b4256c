// An RTMP task address with its tags ("<playpath>", "<swfUrl>", "<pageUrl>", "<objectEncoding>"),
// as a captured stream or a pasted address gives it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/protocols/rtmp/RtmpDllDownload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string url(reinterpret_cast<const char*>(data), size);
  const TRtmpAddress a = ParseRtmpTaskUrl(url);
  if (a.Port < 1 || a.Port > 65535) std::abort();
  if (a.ServerUrl.size() > url.size() || a.Playpath.size() > url.size()) std::abort();
  return 0;
}
