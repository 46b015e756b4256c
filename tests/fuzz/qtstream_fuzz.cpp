// The data phase of a QuickTime session (interleaved frames mixed with server requests and
// replies) cut into blocks whose sizes the first byte chooses, and the SDP lines of its DESCRIBE
// reply. The frames read must not depend on where the stream was cut, and never leave the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/protocols/rtsp/QuickTimeStream.h"

namespace {
struct Sink : IQtStreamSink {
  std::string frames;
  std::string requests;
  void QtFrame(const uint8_t* f, size_t n) override {
    frames.append(reinterpret_cast<const char*>(f), n);
    RtcpHasBye(f + 4, n - 4);
  }
  void QtServerRequest(int cseq) override { requests += std::to_string(cseq) + ","; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t block = 1 + data[0] % 64;
  const uint8_t* p = data + 1;
  const size_t n = size - 1;
  Sink whole, cut;
  TQtStreamReader a, b;
  const TQtFeed ra = a.Feed(p, n, whole);
  TQtFeed rb = TQtFeed::kMore;
  for (size_t at = 0; at < n && rb == TQtFeed::kMore; at += block) rb = b.Feed(p + at, std::min(block, n - at), cut);
  if (ra == TQtFeed::kMore && rb == TQtFeed::kMore && (whole.frames != cut.frames || whole.requests != cut.requests)) abort();
  TQtDescription d;
  const std::string_view text(reinterpret_cast<const char*>(p), n);
  for (const auto& line : QtBodyLines(text)) ReadQtSdpLine(line, d);
  QtHeadLines(text);
  return 0;
}
