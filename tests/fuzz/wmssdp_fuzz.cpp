// The SDP of a Windows Media server (streams, range, the Base64 ASF header) and the RTSP reply
// that carries it: any bytes, read whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/protocols/wms/WmsTcpFraming.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const TWmsSdp sdp = ParseWmsSdp(std::string_view(reinterpret_cast<const char*>(data), size));
  int audio = 0, video = 0;
  ChooseWmsSdpStreams(sdp, size % 2 == 0, audio, video);
  if (audio >= static_cast<int>(sdp.Streams.size()) || video >= static_cast<int>(sdp.Streams.size())) abort();
  if (sdp.AsfHeader.size() > size) abort();
  TRtspMessage m;
  size_t used = 0;
  if (ReadRtspMessage(data, size, m, used) == TRtspRead::kComplete && (used > size || m.Body.size() > size)) abort();
  return 0;
}
