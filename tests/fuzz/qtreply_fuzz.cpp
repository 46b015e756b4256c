// The reply road of a QuickTime session: the bytes a server sends after DESCRIBE, two SETUPs and
// PLAY, cut into deliveries whose size the first byte chooses, read reply by reply as the
// session reads them (what follows PLAY's reply goes to the data phase). Where the bytes were
// cut must not change what is read; every track control resolves to a URL.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/protocols/rtsp/QuickTimeStream.h"

namespace {

struct Sink : IQtStreamSink {
  size_t frames = 0;
  void QtFrame(const uint8_t*, size_t n) override { frames += n; }
  void QtServerRequest(int) override {}
};

// What the road read: each reply's lines and the track URLs, then the data phase.
std::string Road(const uint8_t* p, size_t n, size_t block) {
  static const char* const kStates[] = {"40", "41", "41", "42"};
  const std::string url = "rtsp://127.0.0.1/clip.mp4";
  std::string carry, seen;
  size_t step = 0;
  bool over = false;
  TQtStreamReader reader;
  Sink sink;
  for (size_t at = 0; at < n && !over; at += block) {
    const std::string_view cut(reinterpret_cast<const char*>(p + at), std::min(block, n - at));
    if (step == 4) {
      over = reader.Feed(reinterpret_cast<const uint8_t*>(cut.data()), cut.size(), sink) != TQtFeed::kMore;
      continue;
    }
    carry.append(cut);
    while (step < 4 && !over) {
      const TQtReply r = ReadQtReply(carry, kStates[step], url);
      if (r.State == TQtReplyState::kIncomplete) break;
      seen += std::to_string(int(r.State)) + ":" + std::to_string(r.Used) + "\n";
      if (r.State != TQtReplyState::kAccepted) {
        over = true;
        break;
      }
      if (r.Used > carry.size()) abort();
      for (const auto& l : r.Lines) seen += l + "\n";
      for (const auto& c : r.Sdp.Controls) seen += QtTrackUrl(r.ControlBase, c) + "\n";
      for (int ch : r.RtcpChannels) seen += std::to_string(ch) + ",";
      carry.erase(0, r.Used);
      if (++step == 4 && !carry.empty()) {
        over = reader.Feed(reinterpret_cast<const uint8_t*>(carry.data()), carry.size(), sink) != TQtFeed::kMore;
        carry.clear();
      }
    }
  }
  return seen + (step == 4 && !over ? std::to_string(sink.frames) : std::string());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t block = 1 + data[0] % 97;
  const std::string whole = Road(data + 1, size - 1, size);
  const std::string cut = Road(data + 1, size - 1, block);
  if (whole != cut) abort();
  return 0;
}
