/*
 * Converts a media file into another format with the FFmpeg libraries. RunTranscode makes a
 * TTranscodeJob, whose Run opens the input, chooses the format and streams, and gives each stream
 * a decoder, a filter graph and an encoder. The calling thread then reads, decodes and filters,
 * while one worker thread per stream encodes the frames from a bounded queue and writes packets
 * under muxMu_. At the end each stream is flushed, the trailer written and the temporary file
 * renamed over the output. A failure or the stop flag ends the workers and deletes the temporary
 * file.
 */
#include "app/media/Transcoder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}
#include "app/media/FfmpegLibraries.h"

#include "app/media/MediaSource.h"
#include "platform/Files.h"
#include "platform/Strings.h"

namespace {

// Names of formats, "none" for one the libraries do not name (the filter graph then refuses it).
std::string SampleFormatName(int fmt) {
  const char* n = av_get_sample_fmt_name(static_cast<AVSampleFormat>(fmt));
  return n ? n : "none";
}
std::string PixelFormatName(AVPixelFormat fmt) {
  const char* n = av_get_pix_fmt_name(fmt);
  return n ? n : "none";
}

std::string RatioText(AVRational r) { return IntToStr(r.num) + "/" + IntToStr(r.den); }

// FFmpeg polls this during blocking input and output; a 1 makes the operation give up with an
// error, so a stop need not wait for a slow device or server.
int InterruptCallback(void* opaque) { return static_cast<const std::atomic<bool>*>(opaque)->load() ? 1 : 0; }

// One mapped stream: its decoder, filter graph, encoder and output stream.
struct TStreamJob {
  bool Video = false;
  // Borrowed from the input context, as Out is from the output context; the destructor below frees
  // neither.
  AVStream* In = nullptr;
  AVCodecContext* Dec = nullptr;
  // The chosen encoder, not the decoder. It is the library's own constant description and is not
  // freed.
  const AVCodec* Codec = nullptr;
  AVCodecContext* Enc = nullptr;
  AVStream* Out = nullptr;
  AVFilterGraph* Graph = nullptr;
  // Src and Sink belong to Graph and go with it, so both change whenever the graph is rebuilt.
  AVFilterContext* Src = nullptr;
  AVFilterContext* Sink = nullptr;
  std::string Chain;  // the filters between source and sink
  // What the graph's source was built for; a decoded frame that differs rebuilds the graph.
  int InWidth = 0, InHeight = 0, InFormat = -1, InRate = 0;
  AVChannelLayout InLayout{};
  // The time given to the next decoded frame if it carries none; FilterFrame moves it on with each
  // frame.
  int64_t NextPts = AV_NOPTS_VALUE;  // input time base
  int64_t ZeroPts = 0;               // input time base: the output's time 0
  bool Ended = false;                // the duration limit is reached
  AVPacket* EncPacket = av_packet_alloc();  // the encoder's own: it runs on a thread of its own
  // The encoder's thread and the filtered frames waiting for it: reading, decoding and filtering
  // go on while the encoders work.
  std::thread Worker;
  // Guards the queue, its flags and the worker's error while the worker runs.
  std::mutex QueueMu;
  // Serves both directions: the worker waits on it for a frame or the end, and Encode waits on it
  // for room.
  std::condition_variable QueueCv;
  std::deque<AVFrame*> Queue;
  bool QueueClosed = false;   // no more frames; with FlushOnClose the encoder is drained
  bool FlushOnClose = false;
  bool QueueAbort = false;    // the job gives up: the thread ends at once
  bool WorkerFailed = false;  // set with WorkerError under QueueMu
  std::string WorkerError;
  // The worker must be joined before this runs: it uses the encoder freed here, and destroying a
  // joinable std::thread terminates the program. Frames still queued after an abort are owned by
  // the queue and freed here.
  ~TStreamJob() {
    for (AVFrame* f : Queue) av_frame_free(&f);
    av_packet_free(&EncPacket);
    avfilter_graph_free(&Graph);
    avcodec_free_context(&Dec);
    avcodec_free_context(&Enc);
    av_channel_layout_uninit(&InLayout);
  }
};

// Frames that may wait for an encoder.
constexpr size_t kEncoderQueueFrames = 8;

// Holds the state of one conversion and serves a single Run, as nothing is reset afterwards. The
// specs and names are copied, but the stop flag and the progress function are references and must
// outlive the job.
class TTranscodeJob {
 public:
  TTranscodeJob(const std::string& inFile, const TEncoderInputSpec& in, const std::string& outFile,
                const TEncoderOutputSpec& out, const std::atomic<bool>& stop, const TTranscodeProgressFn& progress)
      : inFile_(inFile), in_(in), outFile_(outFile), out_(out), stop_(stop), progress_(progress) {}
  ~TTranscodeJob();
  bool Run(std::string& error);

 private:
  bool OpenInput(std::string& e);
  bool ChooseOutputFormat(std::string& e);
  bool MapStreams(std::string& e);
  bool OpenDecoder(TStreamJob& s, std::string& e);
  bool ChooseEncoder(TStreamJob& s, std::string& e);
  bool SetUpVideo(TStreamJob& s, std::string& e);
  bool SetUpAudio(TStreamJob& s, std::string& e);
  bool BuildGraph(TStreamJob& s, const std::string& sourceArgs, std::string& e);
  bool BuildVideoGraph(TStreamJob& s, int w, int h, int fmt, AVRational sar, std::string& e);
  bool BuildAudioGraph(TStreamJob& s, int rate, int fmt, const AVChannelLayout& layout, std::string& e);
  bool OpenOutput(std::string& e);
  bool Decode(TStreamJob& s, const AVPacket* pkt, std::string& e);
  bool FilterFrame(TStreamJob& s, AVFrame* f, std::string& e);
  bool PullFiltered(TStreamJob& s, std::string& e);
  // A filtered frame goes to its encoder's queue (encoded at once when the encoder has no thread).
  bool Encode(TStreamJob& s, AVFrame* f, std::string& e);
  // Sends a frame (nullptr: the end) to the encoder and writes what it gives.
  bool SendToEncoder(TStreamJob& s, AVFrame* f, std::string& e);
  void StartWorker(TStreamJob& s);
  // Ends the encoders' threads without draining them (a job that gives up).
  void AbortWorkers();
  void WorkerLoop(TStreamJob& s);
  // Closes the queue and waits for the thread; flush drains the encoder first.
  bool EndWorker(TStreamJob& s, bool flush, std::string& e);
  bool Flush(TStreamJob& s, std::string& e);
  void Report(int64_t processedUs);

  const std::string inFile_;
  const TEncoderInputSpec in_;
  const std::string outFile_;
  const TEncoderOutputSpec out_;
  const std::atomic<bool>& stop_;
  const TTranscodeProgressFn& progress_;

  // The name the output is written under until it is complete; empty until Run claims one.
  std::string temp_;
  AVFormatContext* ic_ = nullptr;
  AVFormatContext* oc_ = nullptr;
  const AVOutputFormat* ofmt_ = nullptr;
  std::vector<std::unique_ptr<TStreamJob>> streams_;
  // Both frames are reused for the whole job and touched by the calling thread alone; Encode moves
  // the contents out for the worker.
  AVFrame* frame_ = nullptr;
  AVFrame* filtered_ = nullptr;
  int64_t zeroUs_ = 0;   // AV_TIME_BASE units: the input time that becomes 0
  // The expected output length in microseconds, 0 when the source names none and no limit is set.
  int64_t totalUs_ = 0;
  int64_t processedUs_ = 0;
  bool headerWritten_ = false;
  std::mutex muxMu_;  // the muxer and the progress, shared by the encoders' threads
};

// The order matters: the workers use the encoders and the muxer, so they end first, and the
// streams go before the contexts that their In and Out point into.
TTranscodeJob::~TTranscodeJob() {
  AbortWorkers();
  streams_.clear();
  if (oc_) {
    if (oc_->pb && !(ofmt_->flags & AVFMT_NOFILE)) avio_closep(&oc_->pb);
    avformat_free_context(oc_);
  }
  avformat_close_input(&ic_);
  av_frame_free(&frame_);
  av_frame_free(&filtered_);
}

// Opens the source, seeks to the clip's start and works out the time that becomes 0 in the output
// and the expected length.
bool TTranscodeJob::OpenInput(std::string& e) {
  const AVInputFormat* forced = nullptr;
  if (!in_.Format.empty() && !(forced = av_find_input_format(in_.Format.c_str()))) {
    e = "Unknown input format: '" + in_.Format + "'";
    return false;
  }
  // The context is allocated here rather than by the open call, so that the stop flag already
  // works while the file is being opened.
  ic_ = avformat_alloc_context();
  ic_->interrupt_callback = {InterruptCallback, const_cast<std::atomic<bool>*>(&stop_)};
  int r = avformat_open_input(&ic_, inFile_.c_str(), forced, nullptr);
  if (r < 0) {
    e = "Cannot open the source file: " + AvErrorText(r);
    return false;
  }
  r = avformat_find_stream_info(ic_, nullptr);
  if (r < 0) {
    e = "Cannot read the streams of the source file: " + AvErrorText(r);
    return false;
  }
  // A source need not begin at 0. With a start time of 1.4 s and a requested start of 10 s,
  // zeroUs_ becomes 11400000.
  const int64_t start = ic_->start_time != AV_NOPTS_VALUE ? ic_->start_time : 0;
  zeroUs_ = start;
  if (in_.StartUs != kOptUnset) {
    zeroUs_ = start + in_.StartUs;
    // A seek that fails leaves the reading at the start; the frames before the clip are dropped.
    avformat_seek_file(ic_, -1, INT64_MIN, zeroUs_, zeroUs_, 0);
  }
  if (ic_->duration != AV_NOPTS_VALUE && ic_->duration > 0)
    totalUs_ = std::max<int64_t>(0, ic_->duration - (in_.StartUs != kOptUnset ? in_.StartUs : 0));
  // A limit can shorten the expected length but not lengthen it: a 60 s source from 50 s leaves 10
  // s, a limit of 4 s makes it 4 s, and one of 30 s changes nothing.
  if (out_.DurationUs != kOptUnset && (totalUs_ == 0 || out_.DurationUs < totalUs_)) totalUs_ = out_.DurationUs;
  return true;
}

// A named format wins; without one, the output file's name decides. It must run before MapStreams
// and ChooseEncoder, which read ofmt_.
bool TTranscodeJob::ChooseOutputFormat(std::string& e) {
  if (!out_.Format.empty()) {
    ofmt_ = av_guess_format(out_.Format.c_str(), nullptr, nullptr);
    if (!ofmt_) e = "Requested output format '" + out_.Format + "' is not a suitable output format";
  } else {
    ofmt_ = av_guess_format(nullptr, outFile_.c_str(), nullptr);
    if (!ofmt_) e = "Unable to find a suitable output format for '" + outFile_ + "'";
  }
  return ofmt_ != nullptr;
}

bool TTranscodeJob::MapStreams(std::string& e) {
  // A kind of stream is wanted when neither side bars it and the format has a default codec for it
  // or the options name an encoder.
  const bool wantVideo =
      !in_.NoVideo && !out_.NoVideo && (ofmt_->video_codec != AV_CODEC_ID_NONE || !out_.VideoCodec.empty());
  const bool wantAudio =
      !in_.NoAudio && !out_.NoAudio && (ofmt_->audio_codec != AV_CODEC_ID_NONE || !out_.AudioCodec.empty());
  for (const bool video : {true, false}) {
    if (video ? !wantVideo : !wantAudio) continue;
    const int k = av_find_best_stream(ic_, video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // A source without this kind is no error by itself; the job fails only when neither kind was
    // found.
    if (k < 0) continue;
    AVStream* st = ic_->streams[k];
    if (video && (st->disposition & AV_DISPOSITION_ATTACHED_PIC)) continue;
    auto s = std::make_unique<TStreamJob>();
    s->Video = video;
    s->In = st;
    // Kept in the stream's own units to compare with frame times directly: 11.4 s in a time base
    // of 1/90000 is 1026000.
    s->ZeroPts = av_rescale_q(zeroUs_, AV_TIME_BASE_Q, st->time_base);
    streams_.push_back(std::move(s));
  }
  if (streams_.empty()) {
    e = "The source has no stream that the output format can hold";
    return false;
  }
  return true;
}

bool TTranscodeJob::OpenDecoder(TStreamJob& s, std::string& e) {
  const AVCodec* dec = avcodec_find_decoder(s.In->codecpar->codec_id);
  if (!dec) {
    e = std::string("No decoder for the source's ") + (s.Video ? "video" : "audio") + " (" +
        avcodec_get_name(s.In->codecpar->codec_id) + ")";
    return false;
  }
  s.Dec = avcodec_alloc_context3(dec);
  int r = avcodec_parameters_to_context(s.Dec, s.In->codecpar);
  if (r >= 0) {
    // Tells the decoder the unit of the packet times, which the copied parameters do not carry.
    s.Dec->pkt_timebase = s.In->time_base;
    s.Dec->thread_count = 0;  // as many as the decoder likes, as the ffmpeg program does
    r = avcodec_open2(s.Dec, dec, nullptr);
  }
  if (r < 0) {
    e = std::string("Cannot open the ") + (s.Video ? "video" : "audio") + " decoder: " + AvErrorText(r);
    return false;
  }
  return true;
}

// A named encoder is used or the job fails; there is no replacement for it. Only an unnamed one
// goes through the format's default and then the fallback list.
bool TTranscodeJob::ChooseEncoder(TStreamJob& s, std::string& e) {
  const AVMediaType type = s.Video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
  const std::string& name = s.Video ? out_.VideoCodec : out_.AudioCodec;
  if (!name.empty()) {
    s.Codec = avcodec_find_encoder_by_name(name.c_str());
    // The type check stops an audio encoder named for the video stream, or the reverse, before it
    // is opened.
    if (!s.Codec || s.Codec->type != type) {
      e = "Unknown encoder '" + name + "'";
      return false;
    }
    return true;
  }
  const AVCodecID id = av_guess_codec(ofmt_, nullptr, outFile_.c_str(), nullptr, type);
  s.Codec = avcodec_find_encoder(id);
  if (s.Codec) return true;
  // The format's own choice has no encoder in these libraries (3GP's AMR-NB audio): the first
  // of the common encoders that the format takes stands in.
  static const AVCodecID kAudio[] = {AV_CODEC_ID_AAC, AV_CODEC_ID_MP3, AV_CODEC_ID_AC3, AV_CODEC_ID_MP2,
                                     AV_CODEC_ID_VORBIS};
  static const AVCodecID kVideo[] = {AV_CODEC_ID_MPEG4, AV_CODEC_ID_H264, AV_CODEC_ID_MPEG2VIDEO};
  const AVCodecID* list = s.Video ? kVideo : kAudio;
  const size_t n = s.Video ? std::size(kVideo) : std::size(kAudio);
  for (size_t k = 0; k < n; ++k) {
    const AVCodec* c = avcodec_find_encoder(list[k]);
    // The query also gives 0 for a codec the format cannot hold and a negative code when it does
    // not know, so only a clear yes counts. The order of the list is the order of preference.
    if (c && avformat_query_codec(ofmt_, list[k], FF_COMPLIANCE_NORMAL) == 1) {
      s.Codec = c;
      return true;
    }
  }
  e = std::string("No ") + (s.Video ? "video" : "audio") + " encoder for the output format " + ofmt_->name + " (" +
      avcodec_get_name(id) + ")";
  return false;
}

// Builds source, chain and sink from s.Chain. FilterFrame comes here again through the two
// builders when the input changes, so an earlier graph is freed first; frames still inside it go
// with it.
bool TTranscodeJob::BuildGraph(TStreamJob& s, const std::string& sourceArgs, std::string& e) {
  avfilter_graph_free(&s.Graph);
  s.Graph = avfilter_graph_alloc();
  const AVFilter* src = avfilter_get_by_name(s.Video ? "buffer" : "abuffer");
  const AVFilter* sink = avfilter_get_by_name(s.Video ? "buffersink" : "abuffersink");
  int r = avfilter_graph_create_filter(&s.Src, src, "in", sourceArgs.c_str(), nullptr, s.Graph);
  if (r >= 0) r = avfilter_graph_create_filter(&s.Sink, sink, "out", nullptr, nullptr, s.Graph);
  if (r < 0) {
    e = "Cannot create the filter graph: " + AvErrorText(r);
    return false;
  }
  AVFilterInOut* outputs = avfilter_inout_alloc();
  AVFilterInOut* inputs = avfilter_inout_alloc();
  // The names are seen from the chain: its open input "in" is fed by the source's output, and its
  // "out" feeds the sink's input. They must be av_strdup copies, because avfilter_inout_free frees
  // them.
  outputs->name = av_strdup("in");
  outputs->filter_ctx = s.Src;
  inputs->name = av_strdup("out");
  inputs->filter_ctx = s.Sink;
  r = avfilter_graph_parse_ptr(s.Graph, s.Chain.c_str(), &inputs, &outputs, nullptr);
  // The parser changes both lists and leaves what it did not connect, so they are freed on success
  // and failure alike.
  avfilter_inout_free(&inputs);
  avfilter_inout_free(&outputs);
  // Only here are the links checked and the formats negotiated, so the sink's size and format can
  // be read after this call and not before.
  if (r >= 0) r = avfilter_graph_config(s.Graph, nullptr);
  if (r < 0) {
    e = "Cannot set up the filters \"" + s.Chain + "\": " + AvErrorText(r);
    return false;
  }
  return true;
}

bool TTranscodeJob::BuildVideoGraph(TStreamJob& s, int w, int h, int fmt, AVRational sar, std::string& e) {
  // An unknown pixel shape becomes 0/1, which the filters read as not specified; a zero
  // denominator would not be a valid ratio.
  if (sar.num <= 0 || sar.den <= 0) sar = {0, 1};
  const std::string args = "video_size=" + IntToStr(w) + "x" + IntToStr(h) + ":pix_fmt=" + IntToStr(fmt) +
                           ":time_base=" + RatioText(s.In->time_base) + ":pixel_aspect=" + RatioText(sar);
  // Recorded so that FilterFrame can tell when a later frame no longer fits this graph.
  s.InWidth = w;
  s.InHeight = h;
  s.InFormat = fmt;
  return BuildGraph(s, args, e);
}

bool TTranscodeJob::BuildAudioGraph(TStreamJob& s, int rate, int fmt, const AVChannelLayout& layout, std::string& e) {
  char desc[128] = {0};
  av_channel_layout_describe(&layout, desc, sizeof desc);
  const std::string args = "time_base=" + RatioText(s.In->time_base) + ":sample_rate=" + IntToStr(rate) +
                           ":sample_fmt=" + SampleFormatName(fmt) +
                           ":channel_layout=" + desc;
  s.InRate = rate;
  s.InFormat = fmt;
  // The old layout is released before the copy, so the layout argument must not be s.InLayout
  // itself; both callers pass a layout of their own.
  av_channel_layout_uninit(&s.InLayout);
  av_channel_layout_copy(&s.InLayout, &layout);
  if (!BuildGraph(s, args, e)) return false;
  // Encoders such as AAC take a fixed number of samples per frame, 1024 for example, while
  // decoders give other amounts; the sink then cuts the sound to that size. frame_size is known
  // only after the encoder is opened.
  if (!(s.Codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) && s.Enc->frame_size > 0)
    av_buffersink_set_frame_size(s.Sink, static_cast<unsigned>(s.Enc->frame_size));
  return true;
}

// Builds the graph first and the encoder after it, because the filters decide the final size,
// pixel format and pixel shape, which are read from the sink.
bool TTranscodeJob::SetUpVideo(TStreamJob& s, std::string& e) {
  if (s.Dec->pix_fmt == AV_PIX_FMT_NONE || s.Dec->width <= 0 || s.Dec->height <= 0) {
    e = "The format of the source's video is unknown";
    return false;
  }
  // The output rate: "-r", else the source's; every frame gets its place on that grid, as the
  // ffmpeg program does for formats with a constant frame rate.
  AVRational rate{out_.FrameRateNum, out_.FrameRateDen};
  if (rate.num <= 0 || rate.den <= 0) rate = av_guess_frame_rate(ic_, s.In, nullptr);
  if (rate.num <= 0 || rate.den <= 0) rate = {25, 1};
  // Limits both terms of the fraction to 65535, as some encoders, MPEG-4 among them, take no
  // larger time base.
  rate = av_d2q(av_q2d(rate), 65535);
  // The pixel format: the decoder's when the encoder takes it, else the encoder's nearest.
  AVPixelFormat pix = s.Dec->pix_fmt;
  // A null list means that the encoder names no limits, and the decoder's format stays.
  if (s.Codec->pix_fmts) {
    bool taken = false;
    for (const AVPixelFormat* p = s.Codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p) taken = taken || *p == pix;
    if (!taken) pix = avcodec_find_best_pix_fmt_of_list(s.Codec->pix_fmts, pix, 0, nullptr);
  }
  if (pix == AV_PIX_FMT_NONE) pix = AV_PIX_FMT_YUV420P;
  // The order counts: the caller's filters see the source picture, and setdar follows scale, which
  // alters the pixel shape. A size of 640 by 480 at 25 frames gives
  // "scale=640:480,fps=25/1,format=pix_fmts=yuv420p".
  std::vector<std::string> chain;
  if (!out_.Filters.empty()) chain.push_back(out_.Filters);
  if (out_.Width > 0 && out_.Height > 0) chain.push_back("scale=" + IntToStr(out_.Width) + ":" + IntToStr(out_.Height));
  chain.push_back("fps=" + RatioText(rate));
  if (out_.AspectNum > 0) chain.push_back("setdar=" + IntToStr(out_.AspectNum) + "/" + IntToStr(out_.AspectDen));
  chain.push_back("format=pix_fmts=" + PixelFormatName(pix));
  for (const std::string& c : chain) s.Chain += (s.Chain.empty() ? "" : ",") + c;
  if (!BuildVideoGraph(s, s.Dec->width, s.Dec->height, s.Dec->pix_fmt, s.Dec->sample_aspect_ratio, e)) return false;

  s.Enc = avcodec_alloc_context3(s.Codec);
  s.Enc->width = av_buffersink_get_w(s.Sink);
  s.Enc->height = av_buffersink_get_h(s.Sink);
  s.Enc->pix_fmt = static_cast<AVPixelFormat>(av_buffersink_get_format(s.Sink));
  s.Enc->sample_aspect_ratio = av_buffersink_get_sample_aspect_ratio(s.Sink);
  s.Enc->framerate = rate;
  // One tick is one frame, so on the grid of the fps filter the encoder's times count 0, 1, 2.
  s.Enc->time_base = av_inv_q(rate);
  if (out_.VideoBitRate != kOptUnset) s.Enc->bit_rate = out_.VideoBitRate;
  if (out_.MaxRate != kOptUnset) s.Enc->rc_max_rate = out_.MaxRate;
  if (out_.MinRate != kOptUnset) s.Enc->rc_min_rate = out_.MinRate;
  if (out_.BufSize != kOptUnset) s.Enc->rc_buffer_size = static_cast<int>(out_.BufSize);
  if (out_.Gop > 0) s.Enc->gop_size = out_.Gop;
  if (out_.VideoStrict != kStrictUnset) s.Enc->strict_std_compliance = out_.VideoStrict;
  if (out_.VideoTag != 0) s.Enc->codec_tag = out_.VideoTag;
  // 0 leaves the number of threads to the encoder.
  s.Enc->thread_count = out_.Threads >= 0 ? out_.Threads : 0;
  // Formats such as MP4 keep the codec's setup data in the file header instead of the stream. The
  // flag must be set before the encoder is opened.
  if (ofmt_->flags & AVFMT_GLOBALHEADER) s.Enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  const int r = avcodec_open2(s.Enc, s.Codec, nullptr);
  if (r < 0) {
    e = std::string("Cannot open the video encoder ") + s.Codec->name + ": " + AvErrorText(r);
    return false;
  }
  return true;
}

// Opens the encoder before the graph, the reverse of the video: format, rate and layout are chosen
// from the encoder's lists, the chain converts to them, and the graph needs the opened encoder's
// frame size.
bool TTranscodeJob::SetUpAudio(TStreamJob& s, std::string& e) {
  if (s.Dec->sample_fmt == AV_SAMPLE_FMT_NONE || s.Dec->sample_rate <= 0) {
    e = "The format of the source's audio is unknown";
    return false;
  }
  // The decoder's layout, or the usual one for its channel count when it names none.
  AVChannelLayout inLayout{};
  if (s.Dec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || s.Dec->ch_layout.nb_channels <= 0)
    av_channel_layout_default(&inLayout, std::max(1, s.Dec->ch_layout.nb_channels));
  else
    av_channel_layout_copy(&inLayout, &s.Dec->ch_layout);

  s.Enc = avcodec_alloc_context3(s.Codec);
  // Sample format: the decoder's when the encoder takes it, else the encoder's first.
  AVSampleFormat fmt = s.Dec->sample_fmt;
  // The lists end with a marker entry, and a null list means no limits, so the decoder's format is
  // kept.
  if (s.Codec->sample_fmts) {
    bool taken = false;
    for (const AVSampleFormat* p = s.Codec->sample_fmts; *p != AV_SAMPLE_FMT_NONE; ++p) taken = taken || *p == fmt;
    if (!taken) fmt = s.Codec->sample_fmts[0];
  }
  // Rate: "-ar", else the source's; the nearest the encoder offers when it lists its rates.
  int rate = out_.SampleRate > 0 ? out_.SampleRate : s.Dec->sample_rate;
  if (s.Codec->supported_samplerates) {
    // 0 marks that nothing was chosen yet. For 11025 Hz and a list of 44100, 48000 and 32000 the
    // result is 32000; on a tie the earlier entry stays.
    int best = 0;
    for (const int* p = s.Codec->supported_samplerates; *p != 0; ++p)
      if (best == 0 || std::abs(*p - rate) < std::abs(best - rate)) best = *p;
    rate = best;
  }
  // Layout: "-ac" channels, else the source's; one of the encoder's layouts when it lists them.
  AVChannelLayout layout{};
  if (out_.Channels > 0)
    av_channel_layout_default(&layout, out_.Channels);
  else
    av_channel_layout_copy(&layout, &inLayout);
  // Tried in three steps: the same layout, then one with the same number of channels, then the
  // encoder's first. The last step can change the channel count.
  if (s.Codec->ch_layouts) {
    const AVChannelLayout* found = nullptr;
    for (const AVChannelLayout* p = s.Codec->ch_layouts; p->nb_channels != 0; ++p)
      if (av_channel_layout_compare(p, &layout) == 0) found = p;
    if (!found)
      for (const AVChannelLayout* p = s.Codec->ch_layouts; p->nb_channels != 0 && !found; ++p)
        if (p->nb_channels == layout.nb_channels) found = p;
    if (!found) found = s.Codec->ch_layouts;
    av_channel_layout_uninit(&layout);
    av_channel_layout_copy(&layout, found);
  }
  s.Enc->sample_fmt = fmt;
  s.Enc->sample_rate = rate;
  av_channel_layout_copy(&s.Enc->ch_layout, &layout);
  // One tick is one sample, so the times count samples.
  s.Enc->time_base = {1, rate};
  if (out_.AudioBitRate != kOptUnset) s.Enc->bit_rate = out_.AudioBitRate;
  if (out_.AudioStrict != kStrictUnset) s.Enc->strict_std_compliance = out_.AudioStrict;
  s.Enc->thread_count = out_.Threads >= 0 ? out_.Threads : 0;
  if (ofmt_->flags & AVFMT_GLOBALHEADER) s.Enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int r = avcodec_open2(s.Enc, s.Codec, nullptr);
  if (r < 0) {
    e = std::string("Cannot open the audio encoder ") + s.Codec->name + ": " + AvErrorText(r);
    // Layouts may own memory, so both local ones are released on this early return as well as at
    // the end.
    av_channel_layout_uninit(&layout);
    av_channel_layout_uninit(&inLayout);
    return false;
  }
  char desc[128] = {0};
  av_channel_layout_describe(&layout, desc, sizeof desc);
  // The volume is in steps of 1/256: 256 gives 1.000 and leaves the sound as it is, 128 gives
  // 0.500. A negative value adds no volume filter.
  if (out_.Volume >= 0) s.Chain = "volume=" + FormatFloat("0.000", out_.Volume / 256.0) + ",";
  s.Chain += "aformat=sample_fmts=" + SampleFormatName(fmt) + ":sample_rates=" + IntToStr(rate) +
             ":channel_layouts=" + desc;
  const bool ok = BuildAudioGraph(s, s.Dec->sample_rate, s.Dec->sample_fmt, inLayout, e);
  av_channel_layout_uninit(&layout);
  av_channel_layout_uninit(&inLayout);
  return ok;
}

// Creates the muxer on the temporary name and writes the header. The encoders must be open by now,
// since the streams' parameters are copied from them.
bool TTranscodeJob::OpenOutput(std::string& e) {
  // The format is passed in, so the ".part" ending of the name has no say in it.
  int r = avformat_alloc_output_context2(&oc_, ofmt_, nullptr, temp_.c_str());
  if (r < 0 || !oc_) {
    e = "Cannot create the output: " + AvErrorText(r);
    return false;
  }
  oc_->interrupt_callback = {InterruptCallback, const_cast<std::atomic<bool>*>(&stop_)};
  av_dict_copy(&oc_->metadata, ic_->metadata, 0);
  for (auto& s : streams_) {
    s->Out = avformat_new_stream(oc_, nullptr);
    r = avcodec_parameters_from_context(s->Out->codecpar, s->Enc);
    if (r < 0) {
      e = "Cannot set up an output stream: " + AvErrorText(r);
      return false;
    }
    // Replaces the tag copied from the encoder. With 0 the muxer picks the tag that suits its
    // format.
    s->Out->codecpar->codec_tag = s->Video ? out_.VideoTag : 0;
    // Only a wish: writing the header may change it, which is why SendToEncoder converts packet
    // times to the stream's final base.
    s->Out->time_base = s->Enc->time_base;
    if (s->Video) {
      s->Out->avg_frame_rate = s->Enc->framerate;
      s->Out->sample_aspect_ratio = s->Enc->sample_aspect_ratio;
    }
    av_dict_copy(&s->Out->metadata, s->In->metadata, 0);
  }
  if (out_.PacketSize > 0) oc_->packet_size = static_cast<unsigned>(out_.PacketSize);
  // Only some muxers have this private option. The result is ignored, so the others go on without
  // it.
  if (out_.MuxRate != kOptUnset && oc_->priv_data) av_opt_set_int(oc_->priv_data, "muxrate", out_.MuxRate, 0);
  // Formats with this flag do their own output and must not be given a file handle.
  if (!(ofmt_->flags & AVFMT_NOFILE)) {
    r = avio_open2(&oc_->pb, temp_.c_str(), AVIO_FLAG_WRITE, &oc_->interrupt_callback, nullptr);
    if (r < 0) {
      e = "Cannot write the output file: " + AvErrorText(r);
      return false;
    }
  }
  r = avformat_write_header(oc_, nullptr);
  if (r < 0) {
    e = "The output format refuses these streams: " + AvErrorText(r);
    return false;
  }
  headerWritten_ = true;
  return true;
}

// The encoders finish at different times, so a value not beyond the last one is dropped and
// progress does not run backwards. Workers call this with muxMu_ held, so a slow progress function
// holds up the other encoder's writing.
void TTranscodeJob::Report(int64_t processedUs) {
  if (processedUs <= processedUs_) return;
  processedUs_ = totalUs_ > 0 ? std::min(processedUs, totalUs_) : processedUs;
  if (progress_) progress_(processedUs_, totalUs_);
}

// Runs on the stream's worker, or in the calling thread when there is none. Taking packets until
// the encoder asks for more input leaves it ready for the next frame.
bool TTranscodeJob::SendToEncoder(TStreamJob& s, AVFrame* f, std::string& e) {
  int r = avcodec_send_frame(s.Enc, f);
  if (r < 0 && r != AVERROR_EOF) {
    e = std::string("Encoding failed (") + s.Codec->name + "): " + AvErrorText(r);
    return false;
  }
  AVPacket* pkt = s.EncPacket;
  for (;;) {
    r = avcodec_receive_packet(s.Enc, pkt);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) {
      e = std::string("Encoding failed (") + s.Codec->name + "): " + AvErrorText(r);
      return false;
    }
    // Worked out before the write, which takes over the packet and blanks it. At 25 frames a
    // second, time 50 with duration 1 ends at 51, reported as 2040000 microseconds.
    const int64_t endPts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts + pkt->duration : AV_NOPTS_VALUE;
    pkt->stream_index = s.Out->index;
    av_packet_rescale_ts(pkt, s.Enc->time_base, s.Out->time_base);
    // Held for writing and reporting only, so the encoders themselves run side by side.
    std::lock_guard<std::mutex> g(muxMu_);
    r = av_interleaved_write_frame(oc_, pkt);
    if (r < 0) {
      // A stop breaks off the write through the interrupt callback and shows up as an error, so
      // the flag is asked for the real reason.
      e = stop_ ? "Stopped" : "Cannot write the output file: " + AvErrorText(r);
      return false;
    }
    if (endPts != AV_NOPTS_VALUE) Report(av_rescale_q(endPts, s.Enc->time_base, AV_TIME_BASE_Q));
  }
}

void TTranscodeJob::AbortWorkers() {
  for (auto& s : streams_) {
    // Passes over threads not started or already joined, so Run and then the destructor can both
    // call this.
    if (!s->Worker.joinable()) continue;
    {
      // Set under the lock, or the worker could miss the wake-up between testing its condition and
      // going to sleep. The join still waits for a frame being encoded.
      std::lock_guard<std::mutex> g(s->QueueMu);
      s->QueueAbort = true;
    }
    s->QueueCv.notify_all();
    s->Worker.join();
  }
}

void TTranscodeJob::StartWorker(TStreamJob& s) {
  // The thread keeps a reference to the stream, which stays valid because streams_ holds pointers
  // and is cleared only after the join.
  s.Worker = std::thread([this, &s] { WorkerLoop(s); });
}

void TTranscodeJob::WorkerLoop(TStreamJob& s) {
  for (;;) {
    AVFrame* f = nullptr;
    {
      std::unique_lock<std::mutex> g(s.QueueMu);
      // Abort is tested before the queue, so waiting frames are left alone. An empty queue at this
      // point means it was closed, so frames queued before a normal end are still encoded.
      s.QueueCv.wait(g, [&] { return s.QueueAbort || s.QueueClosed || !s.Queue.empty(); });
      if (s.QueueAbort) return;
      if (s.Queue.empty()) break;
      f = s.Queue.front();
      s.Queue.pop_front();
    }
    // Tells Encode that there is room again.
    s.QueueCv.notify_all();
    std::string e;
    const bool ok = SendToEncoder(s, f, e);
    av_frame_free(&f);
    // The calling thread learns of the error from Encode at its next frame or from EndWorker. The
    // notify matters, since Encode may be waiting on a full queue that nobody will empty now.
    if (!ok) {
      std::lock_guard<std::mutex> g(s.QueueMu);
      s.WorkerError = e;
      s.WorkerFailed = true;
      s.QueueCv.notify_all();
      return;
    }
  }
  std::string e;
  if (s.FlushOnClose && !SendToEncoder(s, nullptr, e)) {
    std::lock_guard<std::mutex> g(s.QueueMu);
    s.WorkerError = e;
    s.WorkerFailed = true;
  }
}

// Called once per stream at the end. After the join the worker's error can be read without the
// lock.
bool TTranscodeJob::EndWorker(TStreamJob& s, bool flush, std::string& e) {
  if (!s.Worker.joinable()) return flush ? SendToEncoder(s, nullptr, e) : true;
  {
    std::lock_guard<std::mutex> g(s.QueueMu);
    s.QueueClosed = true;
    s.FlushOnClose = flush;
  }
  s.QueueCv.notify_all();
  s.Worker.join();
  if (s.WorkerFailed) {
    e = s.WorkerError;
    return false;
  }
  return true;
}

bool TTranscodeJob::Encode(TStreamJob& s, AVFrame* f, std::string& e) {
  const AVRational sinkTb = av_buffersink_get_time_base(s.Sink);
  // Filter times come in the sink's units; the encoder expects its own.
  f->pts = av_rescale_q(f->pts, sinkTb, s.Enc->time_base);
  // Forgets the source's picture type, which the encoder would otherwise take as an order, so it
  // places its key frames itself.
  f->pict_type = AV_PICTURE_TYPE_NONE;
  if (!s.Worker.joinable()) return SendToEncoder(s, f, e);
  AVFrame* queued = av_frame_alloc();
  // Moves the data without copying it and leaves f empty, ready for the next frame from the sink.
  av_frame_move_ref(queued, f);
  // A queue of 8 frames holds the reading back to the encoder's pace, so decoded pictures do not
  // pile up in memory.
  std::unique_lock<std::mutex> g(s.QueueMu);
  // The encoder takes the next frame whenever it is done with one, so this wait ends.
  s.QueueCv.wait(g, [&] { return s.WorkerFailed || s.Queue.size() < kEncoderQueueFrames; });
  if (s.WorkerFailed) {
    e = s.WorkerError;
    av_frame_free(&queued);
    return false;
  }
  s.Queue.push_back(queued);
  g.unlock();
  s.QueueCv.notify_all();
  return true;
}

// Empties the sink. One frame put in may give none, one or several, so it loops until the graph
// asks for more or has ended.
bool TTranscodeJob::PullFiltered(TStreamJob& s, std::string& e) {
  for (;;) {
    const int r = av_buffersink_get_frame(s.Sink, filtered_);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) {
      e = "Filtering failed: " + AvErrorText(r);
      return false;
    }
    bool keep = true;
    // The limit is tested again behind the filters, as they can change times or add frames. A
    // frame exactly at the limit is left out.
    if (out_.DurationUs != kOptUnset && filtered_->pts != AV_NOPTS_VALUE &&
        av_rescale_q(filtered_->pts, av_buffersink_get_time_base(s.Sink), AV_TIME_BASE_Q) >= out_.DurationUs) {
      keep = false;
      s.Ended = true;
    }
    const bool ok = !keep || Encode(s, filtered_, e);
    av_frame_unref(filtered_);
    if (!ok) return false;
  }
}

// Gives a decoded frame its output time, drops it when it lies outside the clip, rebuilds the
// graph when the input has changed, and feeds it in.
bool TTranscodeJob::FilterFrame(TStreamJob& s, AVFrame* f, std::string& e) {
  // The decoder's best guess comes first, then the time expected from the frame before, then the
  // clip's start. For sound the step follows the samples: 1024 at 48000 Hz in a 1/90000 base is
  // 1920.
  int64_t pts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : s.NextPts;
  if (pts == AV_NOPTS_VALUE) pts = s.ZeroPts;
  // The next frame's time when it comes without one.
  if (s.Video)
    s.NextPts = pts + std::max<int64_t>(1, f->pkt_duration);
  else
    s.NextPts = pts + av_rescale_q(f->nb_samples, {1, std::max(1, f->sample_rate)}, s.In->time_base);
  // Frames before the clip start are decoded only to reach it.
  if (in_.StartUs != kOptUnset && pts < s.ZeroPts) return true;
  // Shifts the clip's start to 0: with ZeroPts 1026000, a frame at 1116000 becomes 90000, one
  // second in a 1/90000 base.
  f->pts = pts - s.ZeroPts;
  if (out_.DurationUs != kOptUnset && av_rescale_q(f->pts, s.In->time_base, AV_TIME_BASE_Q) >= out_.DurationUs) {
    s.Ended = true;
    return true;
  }
  // A change of size or format mid-stream: the graph is rebuilt for it, and the encoder keeps
  // its size.
  if (s.Video && (f->width != s.InWidth || f->height != s.InHeight || f->format != s.InFormat)) {
    // Takes the frames the old graph has ready, because the rebuild frees it.
    if (!PullFiltered(s, e)) return false;
    // The open encoder cannot change its size, so the new graph scales to it first. The chain is
    // put back afterwards, or each further change would add another scale.
    const std::string keep = s.Chain;
    s.Chain = "scale=" + IntToStr(s.Enc->width) + ":" + IntToStr(s.Enc->height) + "," + keep;
    const bool ok = BuildVideoGraph(s, f->width, f->height, f->format, f->sample_aspect_ratio, e);
    s.Chain = keep;
    if (!ok) return false;
  } else if (!s.Video && (f->sample_rate != s.InRate || f->format != s.InFormat ||
                          av_channel_layout_compare(&f->ch_layout, &s.InLayout) != 0)) {
    if (!PullFiltered(s, e)) return false;
    AVChannelLayout l{};
    if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
      av_channel_layout_default(&l, std::max(1, f->ch_layout.nb_channels));
    else
      av_channel_layout_copy(&l, &f->ch_layout);
    const bool ok = BuildAudioGraph(s, f->sample_rate, f->format, l, e);
    av_channel_layout_uninit(&l);
    if (!ok) return false;
  }
  // Without flags the graph takes over the frame's data and leaves the frame empty.
  const int r = av_buffersrc_add_frame_flags(s.Src, f, 0);
  if (r < 0) {
    e = "Filtering failed: " + AvErrorText(r);
    return false;
  }
  return PullFiltered(s, e);
}

// Sends one packet, or null to mark the end, and passes on each frame that comes out. Only
// filtering and encoding errors fail the job.
bool TTranscodeJob::Decode(TStreamJob& s, const AVPacket* pkt, std::string& e) {
  int r = avcodec_send_packet(s.Dec, pkt);
  // A damaged packet is passed over, as the ffmpeg program does; the stream goes on.
  if (r < 0 && r != AVERROR(EAGAIN) && r != AVERROR_EOF && pkt != nullptr) return true;
  for (;;) {
    r = avcodec_receive_frame(s.Dec, frame_);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) return true;
    // Past the limit the frames are still taken out of the decoder but go no further.
    const bool ok = s.Ended || FilterFrame(s, frame_, e);
    av_frame_unref(frame_);
    if (!ok) return false;
  }
}

// Follows the path of the data: decoder, graph and encoder can each hold back frames, so each is
// drained into the next before that one is ended.
bool TTranscodeJob::Flush(TStreamJob& s, std::string& e) {
  if (!Decode(s, nullptr, e)) return false;
  int r = av_buffersrc_add_frame_flags(s.Src, nullptr, 0);
  if (r < 0) {
    e = "Filtering failed: " + AvErrorText(r);
    return false;
  }
  if (!PullFiltered(s, e)) return false;
  return EndWorker(s, true, e);
}

bool TTranscodeJob::Run(std::string& error) {
  frame_ = av_frame_alloc();
  filtered_ = av_frame_alloc();
  // The order is fixed: mapping the streams needs both the opened input and the output format.
  if (!OpenInput(error) || !ChooseOutputFormat(error) || !MapStreams(error)) return false;
  for (auto& s : streams_) {
    if (!OpenDecoder(*s, error) || !ChooseEncoder(*s, error)) return false;
    if (s->Video ? !SetUpVideo(*s, error) : !SetUpAudio(*s, error)) return false;
  }
  // Claimed only after the setup has succeeded, so a bad option or an unreadable source leaves no
  // file behind.
  temp_ = ClaimTemporaryName(outFile_);
  if (temp_.empty()) {
    error = "Cannot write the output file: " + outFile_;
    return false;
  }
  // The steps run in a lambda so that its early returns all pass through the one cleanup below.
  const bool ok = [&] {
    if (!OpenOutput(error)) return false;
    // Started after the header is written, because a worker may write its first packet at once.
    for (auto& s : streams_) StartWorker(*s);
    AVPacket* pkt = av_packet_alloc();
    bool good = true;
    for (;;) {
      if (stop_) {
        error = "Stopped";
        good = false;
        break;
      }
      // With a duration limit there is no need to read the rest of the source once every stream
      // has passed it.
      if (std::all_of(streams_.begin(), streams_.end(), [](const auto& s) { return s->Ended; })) break;
      const int r = av_read_frame(ic_, pkt);
      if (r < 0) {
        // The end of the source, or a read error that ends it as the ffmpeg program ends it.
        if (stop_) {
          error = "Stopped";
          good = false;
        }
        break;
      }
      TStreamJob* s = nullptr;
      for (auto& c : streams_)
        if (c->In->index == pkt->stream_index) s = c.get();
      // Packets of streams that were not mapped, or that have reached the limit, are dropped
      // undecoded.
      if (s && !s->Ended) good = Decode(*s, pkt, error);
      av_packet_unref(pkt);
      if (!good) break;
    }
    av_packet_free(&pkt);
    if (!good) return false;
    for (auto& s : streams_)
      if (!Flush(*s, error)) return false;
    // By now Flush has joined every worker, so the muxer is used here without the lock.
    int r = av_write_trailer(oc_);
    if (r < 0) {
      error = "Cannot finish the output file: " + AvErrorText(r);
      return false;
    }
    if (!(ofmt_->flags & AVFMT_NOFILE)) {
      // Closing writes out the last buffered bytes, so a full disk may show only here; the result
      // is checked before the rename.
      r = avio_closep(&oc_->pb);
      if (r < 0) {
        error = "Cannot write the output file: " + AvErrorText(r);
        return false;
      }
    }
    if (stop_) {
      error = "Stopped";
      return false;
    }
    // Until this moment an existing output file is untouched, so a stopped or failed job leaves it
    // as it was.
    if (!ReplaceFile(temp_, outFile_)) {
      error = "Cannot rename the output into place: " + outFile_;
      return false;
    }
    return true;
  }();
  if (!ok) {
    // The workers end before the file is closed, as they may still be writing to it. avio_closep
    // clears the handle, so the destructor does not close it again.
    AbortWorkers();
    if (oc_ && oc_->pb && !(ofmt_->flags & AVFMT_NOFILE)) avio_closep(&oc_->pb);
    DeleteFile(temp_);
    return false;
  }
  // The last packet can end short of the expected length, so this takes the progress to its full
  // value.
  if (totalUs_ > 0) Report(totalUs_);
  return true;
}

}  // namespace

// Tries "a.mp4.part", then "a.mp4.1.part" and so on up to 999. It returns an empty string when
// none can be had, and otherwise leaves an empty file that the caller must rename or delete.
std::string ClaimTemporaryName(const std::string& outFile) {
  for (int n = 0; n < 1000; ++n) {
    const std::string name = outFile + (n == 0 ? "" : "." + IntToStr(n)) + ".part";
    // O_EXCL makes the test and the creation one step, so two jobs with the same output cannot
    // both get the name.
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      close(fd);
      return name;
    }
    // Any other error, such as a missing folder or no right to write, would be the same for the
    // next number.
    if (errno != EEXIST) return "";
  }
  return "";
}

bool RunTranscode(const std::string& inFile, const TEncoderInputSpec& in, const std::string& outFile,
                  const TEncoderOutputSpec& out, const std::atomic<bool>& stop, const TTranscodeProgressFn& progress,
                  std::string& error) {
  // A local object, so its destructor has released the libraries' contexts and ended the threads
  // before the caller goes on.
  TTranscodeJob job(inFile, in, outFile, out, stop, progress);
  return job.Run(error);
}
