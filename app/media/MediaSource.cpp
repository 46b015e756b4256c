/*
 * Reads facts about media through libavformat and turns them into text, and parses such text back
 * into numbers. TMediaSource holds one open format context between Open and Close, and its queries
 * return empty or zero without one. ReadMediaFacts works apart from the class, with a context of
 * its own, because it also takes addresses and limits protocols and waiting time. InfoTextValue
 * cuts a value out of an information text, in a form that ParseInfoSize and ParseInfoDuration can
 * take.
 */
#include "app/media/MediaSource.h"

#include <algorithm>
#include <cmath>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/pixdesc.h>
}
#include "app/media/FfmpegLibraries.h"

#include "app/media/ConvertOptions.h"
#include "platform/Files.h"
#include "platform/Strings.h"

namespace {

// KB is the smallest unit, so 512 bytes give "0.50 KB" and 1572864 bytes give "1.50 MB".
std::string SizeText(int64_t bytes) {
  const double b = static_cast<double>(bytes);
  if (b >= 1024.0 * 1024 * 1024) return FormatFloat("0.00", b / (1024.0 * 1024 * 1024)) + " GB";
  if (b >= 1024.0 * 1024) return FormatFloat("0.00", b / (1024.0 * 1024)) + " MB";
  return FormatFloat("0.00", b / 1024.0) + " KB";
}

std::string StreamLine(const AVStream* st) {
  const AVCodecParameters* p = st->codecpar;
  const char* codec = avcodec_get_name(p->codec_id);
  std::string line;
  if (p->codec_type == AVMEDIA_TYPE_VIDEO) {
    line = "Video: " + std::string(codec) + ", " + IntToStr(p->width) + "x" + IntToStr(p->height);
    // An unknown rate has a zero term, and dividing by it would print nonsense, so the part is
    // left out.
    if (st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0)
      line += ", " + FormatFloat("0.00", av_q2d(st->avg_frame_rate)) + " fps";
  } else if (p->codec_type == AVMEDIA_TYPE_AUDIO) {
    line = "Audio: " + std::string(codec) + ", " + IntToStr(p->sample_rate) + " Hz, " +
           IntToStr(p->ch_layout.nb_channels) + " channels";
  } else if (p->codec_type == AVMEDIA_TYPE_SUBTITLE) {
    line = "Subtitle: " + std::string(codec);
  } else {
    line = "Data: " + std::string(codec);
  }
  if (p->bit_rate > 0) line += ", " + IntToStr(p->bit_rate / 1000) + " kb/s";
  return line;
}

}  // namespace

std::string AvErrorText(int code) {
  // av_strerror fills in a generic text for a code it does not know, so its result needs no check.
  char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

TMediaSource::~TMediaSource() { Close(); }

bool TMediaSource::Open(const std::string& file, std::string& error) {
  // A source can be opened again: the earlier context is released first, so a failed Open leaves
  // the object closed.
  Close();
  AVFormatContext* ctx = nullptr;
  int r = avformat_open_input(&ctx, file.c_str(), nullptr, nullptr);
  if (r < 0) {
    error = "Cannot open the source file: " + AvErrorText(r);
    return false;
  }
  r = avformat_find_stream_info(ctx, nullptr);
  if (r < 0) {
    // Once the open has succeeded the context belongs to this method, so each later failure must
    // close it.
    avformat_close_input(&ctx);
    error = "Cannot read the streams of the source file: " + AvErrorText(r);
    return false;
  }
  if (ctx->nb_streams == 0) {
    avformat_close_input(&ctx);
    error = "The source file holds no stream";
    return false;
  }
  // Stored only after every check has passed, so a non-null ctx_ means a file with at least one
  // stream.
  ctx_ = ctx;
  file_ = file;
  return true;
}

void TMediaSource::Close() {
  if (ctx_) avformat_close_input(&ctx_);
  ctx_ = nullptr;
}

bool ReadMediaFacts(const std::string& source, int64_t& timeLengthMs, int64_t& size, int timeoutMs) {
  timeLengthMs = 0;
  size = 0;
  const bool ftp = StartsText("ftp://", source);
  const bool remote = ftp || StartsText("http://", source) || StartsText("https://", source);
  // What is not one of the three address kinds must be an absolute path; a relative name or
  // another scheme is refused.
  if (!remote && (source.empty() || source[0] != '/')) return false;
  AVDictionary* options = nullptr;
  // An address is read over its own protocol alone: a playlist it serves opens nothing else.
  av_dict_set(&options, "protocol_whitelist", ftp ? "ftp,tcp" : remote ? "http,https,tcp,tls" : "file", 0);
  // The option counts microseconds: 10000 ms becomes 10000000. The widening comes before the
  // product, which would overflow an int from 2147484 ms on.
  if (remote) av_dict_set(&options, "rw_timeout", IntToStr(int64_t(timeoutMs) * 1000).c_str(), 0);
  AVFormatContext* ctx = nullptr;
  const std::string name = remote ? source : "file:" + source;
  int r = avformat_open_input(&ctx, name.c_str(), nullptr, &options);
  // The open call hands back the options it did not use, so the dictionary is freed whether it
  // succeeded or not.
  av_dict_free(&options);
  // Nothing to close here: avformat_open_input frees the context itself when it fails.
  if (r < 0) return false;
  r = avformat_find_stream_info(ctx, nullptr);
  const bool ok = r >= 0 && ctx->nb_streams > 0;
  if (ok) {
    // The container's duration counts microseconds, so 5250000 becomes 5250 ms. An unknown one
    // leaves the 0 set at the top.
    if (ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0)
      timeLengthMs = av_rescale_q(ctx->duration, AV_TIME_BASE_Q, {1, 1000});
    // A format that does its own input has no pb, and avio_size gives a negative code when the
    // size is unknown; both end as 0.
    if (ctx->pb) size = std::max<int64_t>(avio_size(ctx->pb), 0);
  }
  avformat_close_input(&ctx);
  return ok;
}

int64_t TMediaSource::DurationUs() const {
  if (!ctx_ || ctx_->duration == AV_NOPTS_VALUE || ctx_->duration < 0) return 0;
  return av_rescale_q(ctx_->duration, AV_TIME_BASE_Q, {1, 1000000});
}

double TMediaSource::VideoFrameRate() const {
  if (!ctx_) return 0;
  for (unsigned k = 0; k < ctx_->nb_streams; ++k) {
    AVStream* st = ctx_->streams[k];
    // An attached picture is cover art kept as a video stream; its rate says nothing about the
    // film, so the search goes on.
    if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || (st->disposition & AV_DISPOSITION_ATTACHED_PIC)) continue;
    const AVRational r = av_guess_frame_rate(ctx_, st, nullptr);
    return r.num > 0 && r.den > 0 ? av_q2d(r) : 0;
  }
  return 0;
}

std::string TMediaSource::InfoText() const {
  if (!ctx_) return "";
  std::vector<std::string> lines;
  lines.push_back("File Name: " + ExtractFileName(file_));
  lines.push_back("File Size: " + SizeText(std::max<int64_t>(0, GetFileSize(file_))));
  lines.push_back("Duration: " + FormatTimeStamp(DurationUs()));
  if (ctx_->bit_rate > 0) lines.push_back("Bit Rate: " + IntToStr(ctx_->bit_rate / 1000) + " kb/s");
  const AVInputFormat* f = ctx_->iformat;
  lines.push_back("Format: " + std::string(f->name) + (f->long_name ? " (" + std::string(f->long_name) + ")" : ""));
  for (unsigned k = 0; k < ctx_->nb_streams; ++k)
    lines.push_back("Stream #" + IntToStr(static_cast<int>(k)) + ": " + StreamLine(ctx_->streams[k]));
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

std::string TMediaSource::TagLines() const {
  if (!ctx_) return "";
  std::string text;
  const AVDictionaryEntry* e = nullptr;
  // Each call takes the previous entry and continues after it; null ends the walk.
  while ((e = av_dict_get(ctx_->metadata, "", e, AV_DICT_IGNORE_SUFFIX)) != nullptr)
    text += std::string(e->key) + ": " + e->value + "\n";
  return text;
}

std::string GetMediaFileInfoText(const std::string& fileName) {
  TMediaSource s;
  std::string error;
  if (!s.Open(fileName, error)) return "";
  return s.InfoText();
}

// The first occurrence of the label counts, wherever it stands. From "Duration: 00:00:05.000" the
// label "Duration:" gives "00:00:05.000".
std::string InfoTextValue(const std::string& info, const std::string& label) {
  const size_t at = info.find(label);
  if (at == std::string::npos) return "";
  size_t from = at + label.size();
  size_t end = info.find('\n', from);
  std::string value = Trim(info.substr(from, end == std::string::npos ? std::string::npos : end - from));
  // The value may stand on the line below its label. Only one further line is tried, and when that
  // is blank too the result is empty.
  if (value.empty() && end != std::string::npos) {
    from = end + 1;
    end = info.find('\n', from);
    value = Trim(info.substr(from, end == std::string::npos ? std::string::npos : end - from));
  }
  return value;
}

// Accepts either case: "1.5 mb" becomes 1572864. A unit is required, so a bare "1500" gives -1.
int64_t ParseInfoSize(const std::string& text) {
  const std::string t = UpperCase(Trim(text));
  char* end = nullptr;
  const double v = strtod(t.c_str(), &end);
  // strtod leaves end at the start when it found no number, which tells "abc" from a real zero.
  if (end == t.c_str() || v < 0) return -1;
  const std::string unit = Trim(std::string(end));
  double mult = 0;
  if (unit == "B")
    mult = 1;
  else if (unit == "KB")
    mult = 1024.0;
  else if (unit == "MB")
    mult = 1024.0 * 1024;
  else if (unit == "GB")
    mult = 1024.0 * 1024 * 1024;
  else
    return -1;
  return static_cast<int64_t>(std::llround(v * mult));
}

// Reads one to three parts split by colons, the last being seconds: "90" gives 90000.
int64_t ParseInfoDuration(const std::string& text) {
  const std::string t = Trim(text);
  if (t.empty()) return -1;
  double total = 0;
  size_t from = 0;
  int parts = 0;
  for (;;) {
    const size_t colon = t.find(':', from);
    const std::string part = t.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
    char* end = nullptr;
    const double v = strtod(part.c_str(), &end);
    // Each part must be a number to its last character, so "1::2" and "5s" are refused.
    if (part.empty() || *end != '\0' || v < 0) return -1;
    // Each further part moves the sum up by 60: "1:02:03.5" runs 1, 62, 3723.5 and ends as 3723500
    // ms.
    total = total * 60 + v;
    if (++parts > 3) return -1;
    if (colon == std::string::npos) break;
    from = colon + 1;
  }
  return static_cast<int64_t>(std::llround(total * 1000));
}
