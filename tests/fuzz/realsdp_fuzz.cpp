// A Real/Helix session description: the first byte chooses the start mode and the file kind, the
// rest is the SDP body; the MLTI reader also gets the raw bytes as an opaque buffer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/protocols/rtsp/RealMediaFormat.h"
#include "app/protocols/rtsp/RealSdp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  TRealSdp sdp;
  const int startMode = 1 + data[0] % 3;
  if (startMode != 1) sdp.Streams.resize(data[0] % 4);
  ParseRealSdp(body, startMode, (data[0] >> 4) % 9, sdp);
  std::string header;
  RealTypeSpecificHeader(body, header);
  const std::string rm = BuildRealMediaHeader(sdp.Streams, TRmContent{sdp.Title, sdp.Author, sdp.Copyright});
  WalkRmChunks(rm, rm.size());
  RealExpectedSize(sdp.Streams, sdp.LiveStream == 1, data[0] & 1, 0, 100000, data[0] % 101);
  return 0;
}
