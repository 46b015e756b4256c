#include "app/protocols/http/IcyStream.h"

#include <cstring>

#include "platform/Files.h"
#include "platform/Strings.h"

TIcyDemuxer::TIcyDemuxer() = default;

void TIcyDemuxer::ResetCarry() {
  carry_ = 0;
  // The pending flag belongs to the carried bytes: without them the next block starts with audio.
  pending_ = false;
}

void TIcyDemuxer::Feed(const uint8_t* block, size_t len, int32_t metaInt, IIcySink& sink) {
  if (!IcyMetaIntUsable(metaInt) || len == 0) return;
  const size_t need = carry_ + len;
  // Sized at the first block of a stream with metadata, so other downloads do not carry it.
  if (work_.empty()) work_.resize(kWorkBufferSize);
  if (need > work_.size()) work_.resize(need);
  std::memcpy(work_.data() + carry_, block, len);
  const int64_t total = static_cast<int64_t>(need);
  const int64_t m = metaInt;
  carry_ = 0;
  uint8_t* w = work_.data();

  // Keeps w[from..total) for the next block.
  auto keep = [&](int64_t from) {
    const size_t n = static_cast<size_t>(total - from);
    if (from > 0 && n > 0) std::memmove(w, w + from, n);
    carry_ = n;
  };

  int64_t p = 0;
  while (p < total) {
    if (total - p < m + 1) {
      keep(p);
      return;
    }
    if (pending_) {
      // The carried bytes began with the length byte: it is at w[0].
      pending_ = false;
      p = 1;
    } else {
      sink.IcyAudio(w + p, static_cast<size_t>(m));
      p += m + 1;
    }
    const uint8_t lengthByte = w[p - 1];
    if (lengthByte == 0) {
      if (p == total) return;
      continue;
    }
    metaLength_ = lengthByte * 16;
    if (total - p < metaLength_) {
      keep(p - 1);
      pending_ = true;
      return;
    }
    const std::string title = IcyTitleFromMeta(w + p, static_cast<size_t>(metaLength_));
    p += metaLength_;
    sink.IcyTitle(title);
  }
}

void TIcyDemuxer::Flush(IIcySink& sink) {
  const size_t n = carry_;
  const bool audio = !pending_;
  ResetCarry();
  if (audio && n > 0) sink.IcyAudio(work_.data(), n);
}

std::string IcyTitleFromMeta(const uint8_t* meta, size_t len) {
  const std::string_view s(reinterpret_cast<const char*>(meta), len);
  const size_t eq = s.find('=');
  const size_t semi = s.find(';');
  // 0-based span: two past "=" (or the first byte without one) to two before ";" (or the first
  // byte without one).
  const int64_t from = eq == std::string_view::npos ? 0 : static_cast<int64_t>(eq) + 2;
  const int64_t to = semi == std::string_view::npos ? 0 : static_cast<int64_t>(semi) - 2;
  std::string title;
  for (int64_t k = from; k <= to && k < static_cast<int64_t>(len); ++k) {
    if (s[static_cast<size_t>(k)] != '\r') title += s[static_cast<size_t>(k)];
  }
  return title;
}

std::string IcyTrackExtension(std::string_view contentType) {
  if (Pos("/aacp", contentType) > 0) return ".aac";
  if (Pos("/ogg", contentType) > 0) return ".ogg";
  return ".mp3";
}

std::string IcyTrackFileName(std::string_view title, std::string_view extension) {
  std::string name(title);
  name += extension;
  for (char& c : name) {
    if (std::strchr("/\\:*?\"<>|", c) != nullptr && c != '\0') c = '-';
  }
  return SanitizePathComponent(name, std::string("track") + std::string(extension));
}

void SplitIcyTitle(std::string_view title, std::string& artist, std::string& song) {
  const int dash = Pos("-", title);
  artist = Trim(Copy(title, 1, dash - 1));
  song = Trim(Copy(title, dash + 1));
}

std::string TrackSizeText(int64_t size) {
  if (size == 0) return "";
  if (size < 1024) return IntToStr(size) + " byte";
  if (size < 1048576) return Format("%0.2f", static_cast<double>(size) / 1024) + "K";
  if (size < 1073741824) return Format("%0.2f", static_cast<double>(size) / 1048576) + "M";
  return Format("%0.2f", static_cast<double>(size) / 1073741824) + "G";
}
