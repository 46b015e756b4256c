// The recorded dialogue of a QuickTime session (".hdr" blocks with the SDP, SETUP and PLAY) as
// the movie build reads it, and the H.264 parameter sets it may carry.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "libs/moviebuild/MovieBuild.h"
#include "libs/moviebuild/SessionDump.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TDialogue d;
  std::string why;
  ParseDialogue(text, d, why);
  uint32_t w = 0, h = 0;
  H264PictureSize(std::vector<uint8_t>(data, data + size), w, h);
  std::string sdp(text);
  SdpHasSupportedMedia(sdp);
  return 0;
}
