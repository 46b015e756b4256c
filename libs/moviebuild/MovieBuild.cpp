#include "libs/moviebuild/MovieBuild.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

namespace {

// A dialogue larger than this is no recorded session.
constexpr long kMaxDialogue = 16L << 20;

uint32_t BE16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }
uint32_t BE32(const uint8_t* p) { return (BE16(p) << 16) | BE16(p + 2); }

bool ReadFile(const std::string& path, std::string& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fseek(f, 0, SEEK_END);
  const long n = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  bool ok = n >= 0 && n <= kMaxDialogue;
  if (ok) {
    out.resize(size_t(n));
    ok = std::fread(out.data(), 1, out.size(), f) == out.size();
  }
  std::fclose(f);
  return ok;
}

bool PutBE32At(std::FILE* f, long at, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
  const bool ok = std::fseek(f, at, SEEK_SET) == 0 && std::fwrite(b, 1, 4, f) == 4;
  return std::fseek(f, 0, SEEK_END) == 0 && ok;
}

bool AppendTo(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

TMovieBuild::TMovieBuild(std::string dialogue, std::string data, std::string output)
    : dialogue_(std::move(dialogue)), data_(std::move(data)), output_(std::move(output)) {}

TMovieBuild::~TMovieBuild() = default;

bool TMovieBuild::Fail(const std::string& why) {
  error_ = why;
  if (sound_) sound_->Close();
  if (video_) video_->Close();
  return false;
}

bool TMovieBuild::Run() {
  std::string text;
  if (!ReadFile(dialogue_, text)) return Fail("the dialogue file cannot be read");
  if (!ParseDialogue(text, session_, error_)) return false;
  if (session_.Sound.Present) sound_ = std::make_unique<TAudioTrackWriter>(session_.Sound, output_ + ".ado");
  if (session_.Video.Present) video_ = std::make_unique<TVideoTrackWriter>(session_.Video, output_ + ".vdo");
  share_ = sound_ && video_ ? 80 : 99;
  if (!ReadData()) return false;
  // A track that never had a usable packet is left out; its file stays closed on disk.
  if (sound_ && !sound_->Built()) {
    sound_->Close();
    sound_.reset();
  }
  if (video_ && !video_->Built()) {
    video_->Close();
    video_.reset();
  }
  if (!Finish()) return false;
  percent_ = 100;
  return true;
}

bool TMovieBuild::ReadData() {
  std::FILE* f = std::fopen(data_.c_str(), "rb");
  if (!f) return Fail("the data file cannot be read");
  std::fseek(f, 0, SEEK_END);
  const int64_t length = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  std::vector<uint8_t> frame(65536 + 4);
  std::vector<uint8_t> window(1024);
  int64_t pos = 0;
  auto trackOf = [&](int ch, bool& rtcp) -> TTrackWriter* {
    for (TTrackWriter* w : {static_cast<TTrackWriter*>(sound_.get()), static_cast<TTrackWriter*>(video_.get())}) {
      if (!w) continue;
      if (ch == w->Params().RtpChannel) return rtcp = false, w;
      if (ch == w->Params().RtcpChannel) return rtcp = true, w;
    }
    return nullptr;
  };
  while (pos + 4 <= length) {
    if (std::fread(frame.data(), 1, 4, f) != 4) break;
    if (frame[0] == '$') {
      const size_t n = BE16(&frame[2]);
      if (pos + 4 + int64_t(n) > length) break;  // the last frame was cut
      bool rtcp = false;
      TTrackWriter* w = trackOf(frame[1], rtcp);
      if (!w || rtcp) {
        std::fseek(f, long(n), SEEK_CUR);
      } else {
        if (std::fread(&frame[4], 1, n, f) != n) break;
        w->Packet(frame.data(), n + 4);
      }
      pos += 4 + int64_t(n);
      percent_ = int(double(pos) / double(length) * share_);
      continue;
    }
    // Not a frame start: look for the next one in windows of 1024 bytes.
    bool found = false;
    while (!found && length - pos >= 1024) {
      std::fseek(f, long(pos), SEEK_SET);
      if (std::fread(window.data(), 1, 1024, f) != 1024) break;
      for (size_t i = 1; i < 1024 - 16 && !found; ++i) {
        if (window[i] != '$' || window[i + 4] < 0x80 || window[i + 4] > 0x8F) continue;
        bool rtcp = false;
        TTrackWriter* w = trackOf(window[i + 1], rtcp);
        if (!w) continue;
        const uint32_t ssrc = BE32(&window[i + (rtcp ? 8 : 12)]);
        if (w->Params().Ssrc != 0 ? ssrc == w->Params().Ssrc : !rtcp) {
          pos += int64_t(i);
          found = true;
        }
      }
      if (!found) pos += 1024 - 16;
    }
    if (!found) break;
    std::fseek(f, long(pos), SEEK_SET);
  }
  std::fclose(f);
  for (TTrackWriter* w : {static_cast<TTrackWriter*>(sound_.get()), static_cast<TTrackWriter*>(video_.get())})
    if (w) w->EndOfData();
  percent_ = share_;
  for (TTrackWriter* w : {static_cast<TTrackWriter*>(sound_.get()), static_cast<TTrackWriter*>(video_.get())})
    if (w && w->Failed()) return Fail("a media file cannot be written");
  return true;
}

bool TMovieBuild::Finish() {
  if (!sound_ && !video_) return true;  // nothing to write; the build still ends
  double length = session_.Length;
  if (!(length > 0)) {
    // An open range (a live stream): the recording is as long as its timestamps say.
    for (TTrackWriter* w : {static_cast<TTrackWriter*>(sound_.get()), static_cast<TTrackWriter*>(video_.get())})
      if (w) length = std::max(length, w->TimestampSeconds());
  }
  TMovieAtoms movie;
  movie.Duration = MovieDurationOf(length);
  const uint64_t soundBytes = sound_ ? sound_->MediaBytes() : 0;
  const uint64_t videoBytes = video_ ? video_->MediaBytes() : 0;
  if (sound_) {
    sound_->Finish(length);
    sound_->Atoms.TrackId = 1;
    movie.Sound = &sound_->Atoms;
    movie.Duration = sound_->Atoms.Duration;
  }
  if (video_) {
    video_->Finish(movie.Duration);
    video_->Atoms.TrackId = sound_ ? 2 : 1;
    movie.Video = &video_->Atoms;
  }
  TTrackWriter& first = sound_ ? static_cast<TTrackWriter&>(*sound_) : static_cast<TTrackWriter&>(*video_);
  std::FILE* out = first.File();
  if (!out || !PutBE32At(out, 8, uint32_t(8 + soundBytes + videoBytes))) return Fail("the media file cannot be written");
  if (sound_ && video_) {
    std::FILE* v = video_->File();
    if (!v || std::fflush(v) != 0 || std::fseek(v, 16, SEEK_SET) != 0) return Fail("the video media cannot be read");
    std::vector<uint8_t> block(262144);
    const uint64_t whole = videoBytes / block.size();
    for (uint64_t i = 0; i < whole; ++i) {
      percent_ = share_ + int(19 * i / whole);
      if (std::fread(block.data(), 1, block.size(), v) != block.size() ||
          std::fwrite(block.data(), 1, block.size(), out) != block.size())
        return Fail("the video media cannot be copied");
    }
    percent_ = 99;
    const size_t rest = size_t(videoBytes % block.size());
    if (std::fread(block.data(), 1, rest, v) != rest || std::fwrite(block.data(), 1, rest, out) != rest)
      return Fail("the video media cannot be copied");
    for (uint32_t& o : video_->Atoms.Stco) o += uint32_t(soundBytes);
  }
  const std::string firstPath = first.MediaPath();
  const bool closed = (sound_ ? sound_->Close() : true) && (video_ ? video_->Close() : true);
  if (!closed) return Fail("a media file cannot be written");
  if (!AppendTo(firstPath, MoovAtom(movie))) return Fail("the movie header cannot be written");
  if (std::rename(firstPath.c_str(), output_.c_str()) != 0) return Fail("the movie cannot be renamed to its name");
  if (sound_ && video_) unlink(video_->MediaPath().c_str());
  return true;
}

bool SdpHasSupportedMedia(std::string& sdp) {
  for (char& c : sdp) c = char(std::tolower(static_cast<unsigned char>(c)));
  auto supported = [&](const char* media, std::initializer_list<const char*> names) {
    const std::string key = media;
    const size_t at = sdp.find(key);
    if (at == std::string::npos) return false;
    size_t p = at + key.size();
    int pt = 0, digits = 0;
    while (p < sdp.size() && std::isdigit(static_cast<unsigned char>(sdp[p])) && digits < 4) pt = pt * 10 + (sdp[p++] - '0'), ++digits;
    if (digits == 0) return false;
    const std::string rtpmap = "a=rtpmap:" + std::to_string(pt) + " ";
    const size_t m = sdp.find(rtpmap, at);
    if (m == std::string::npos) return false;
    const size_t nameAt = m + rtpmap.size();
    const size_t slash = sdp.find('/', nameAt);
    if (slash == std::string::npos) return false;
    const std::string name = sdp.substr(nameAt, slash - nameAt);
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
  };
  return supported("m=audio 0 rtp/avp ", {"x-qt", "x-qdm", "mpeg4-generic"}) ||
         supported("m=video 0 rtp/avp ", {"x-qt", "x-sv3v-es", "mp4v-es", "h263-1998", "h263-2000", "h264"});
}
