// Each payload format's depacketiser: the first byte chooses the format and the sound or video
// writer, the rest is a sequence of interleaved RTP frames as a recording holds them. The media
// go to /dev/null; the tables must stay consistent with what was written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "libs/moviebuild/RtpTracks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const TPayloadKind kinds[] = {TPayloadKind::QuickTime, TPayloadKind::Qdm2, TPayloadKind::Aac, TPayloadKind::Mp4v,
                                       TPayloadKind::Svq3, TPayloadKind::H263, TPayloadKind::H264};
  TTrackParams p;
  p.Present = true;
  p.Kind = kinds[data[0] % 7];
  p.Sound = p.Kind == TPayloadKind::QuickTime ? (data[0] & 0x80) != 0
                                              : (p.Kind == TPayloadKind::Qdm2 || p.Kind == TPayloadKind::Aac);
  p.ClockRate = 44100;
  p.Channels = 1 + (data[0] >> 4) % 2;
  p.HaveRtpInfo = (data[0] & 0x40) != 0;
  p.FirstSeq = 0;
  p.Config = {0x12, 0x10};
  const uint8_t* q = data + 1;
  const size_t n = size - 1;
  auto feed = [&](TTrackWriter& w) {
    size_t at = 0;
    while (at + 4 <= n) {
      const size_t len = (size_t(q[at + 2]) << 8) | q[at + 3];
      if (at + 4 + len > n) break;
      w.Packet(q + at, len + 4);
      at += 4 + len;
    }
    w.EndOfData();
  };
  if (p.Sound) {
    TAudioTrackWriter w(p, "/dev/null");
    feed(w);
    w.Finish(1.5);
    if (w.Atoms.StszSampleSize == 0 && w.Atoms.StszSizes.size() != w.Atoms.Stco.size()) abort();
  } else {
    TVideoTrackWriter w(p, "/dev/null");
    feed(w);
    w.Finish(900);
    uint64_t sum = 0;
    const auto& sizes = w.Atoms.StszSizes;
    const auto& offsets = w.Atoms.Stco;
    if (sizes.size() != offsets.size()) abort();
    for (uint32_t s : sizes) sum += s;
    if (sum != w.MediaBytes() && !sizes.empty() && sum > w.MediaBytes()) abort();
    for (size_t k = 0; k < offsets.size(); ++k)
      if (offsets[k] + uint64_t(sizes[k]) > 16 + w.MediaBytes()) abort();
  }
  return 0;
}
