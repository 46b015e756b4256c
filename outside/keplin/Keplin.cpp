// The per-task RTMP download library the main program loads by name (Keplin, its numbered copies,
// Vostrel, Tolvane): one blocking call plays a stream from an RTMP server through librtmp and
// writes it as an FLV file, while the program polls its progress and may stop it from another
// thread.
//
// Entry points (C names, looked up by the program):
//   int32 getrtmp(guard, window, task, resume, live, serverAddress, port, serverUrl, playpath,
//                 application, pageUrl, swfUrl, objectEncoding, outputFile, startMs, reserved)
//       blocks until the stream ends. Results: 0 the server ended the stream (NetStream.Play.Stop
//       or .Complete) or the whole duration was received; 1 failure (no connection, refused,
//       nothing received); 2 the connection ended after media was received, without an end of
//       stream; 3 stopped through StopGetRtmpStream. The guard is not checked: no key is needed.
//   int32 StopGetRtmpStream(window, task, flag): 0 resets the task's state before a start, 1
//       stops its running download (the blocking call returns 3 soon after).
//   int64 GetReceivedSize(task): bytes in the output file.
//   int64 GetReceivedTimestamp(task): the latest media time written, in milliseconds.
//   int32 GetPercent(task): that time against the stream's duration, 0..100 (100 at the end of
//       stream; 0 while the duration is unknown); -1 while a live stream plays: it has no percent.
//   int32 GetRTMPRecvDataStatus(task, buffer, size): the state (0 idle, 1 connecting, 2 receiving,
//       3 ended, 4 failed) and, into buffer (NUL-terminated, cut to size), the server's last
//       status text ("NetStream.Play.StreamNotFound: ..." when it refused).
//   int64 GetTotalDuration(task): the stream's duration in milliseconds (from its metadata); for a
//       live stream the time recorded so far.
//
// Resume: with resume 1 an existing output file keeps its complete tags. For a recorded stream the
// play request seeks to the file's last keyframe and each kind of media is appended only after
// the latest timestamp of that kind in the file, so that a server that starts again before that
// point (at a keyframe, or at the beginning) adds nothing twice. A live stream cannot seek: what
// it sends is appended with its times moved after the file's end.
//
// Live or recorded: the caller says live when it knows. A server says of a recorded stream that
// it is one (the StreamIsRecorded event before the media); a stream without it is taken as live
// once its first media comes, whatever its metadata claims of a duration.
//
// Pace: a recorded stream is asked for only a little ahead of what has arrived. A server that is
// told of a long client buffer reads the whole file into its output queue at once, and nginx's
// RTMP module drops messages from a full queue, so a reader that falls behind for a moment would
// lose pictures. The buffer length told to the server grows with the media received instead:
// the server never runs more than kAheadMs ahead of this reader, which still reads as fast as the
// connection carries the stream.
//
// State is kept per task index, so one copy of the library can serve several tasks; the program
// loads a copy per concurrent download anyway.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <librtmp/amf.h>
#include <librtmp/log.h>
#include <librtmp/rtmp.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "libs/flv/FlvTags.h"

namespace {

// Tags are written through a buffer of this size, handed to the file at least once per second of
// media: what a crash loses of it, a resume fetches again.
constexpr size_t kWriteBuffer = 256 * 1024;
constexpr uint32_t kFlushEveryMs = 1000;
// How far ahead of the media received a recorded stream is asked for, and the step by which the
// buffer length told to the server grows.
constexpr int64_t kAheadMs = 2000;
constexpr int64_t kAheadStepMs = 250;

enum : int32_t { kIdle = 0, kConnecting = 1, kReceiving = 2, kEnded = 3, kFailed = 4 };
enum : int32_t { kResultEnd = 0, kResultFailed = 1, kResultBroken = 2, kResultStopped = 3 };

struct TSession {
  std::mutex Mu;              // guards Stop, Socket and Text
  bool Stop = false;
  int Socket = -1;            // the connection's socket while it is open
  std::string Text;           // the server's last status text
  std::atomic<int64_t> Size{0};
  std::atomic<int64_t> Timestamp{0};
  std::atomic<int64_t> DurationMs{0};
  std::atomic<int32_t> Percent{0};
  std::atomic<int32_t> Status{kIdle};
  std::atomic<bool> Live{false};

  void Reset() {
    std::lock_guard<std::mutex> g(Mu);
    Stop = false;
    Text.clear();
    Size = 0;
    Timestamp = 0;
    DurationMs = 0;
    Percent = 0;
    Status = kIdle;
    Live = false;
  }
  bool Stopped() {
    std::lock_guard<std::mutex> g(Mu);
    return Stop;
  }
  void SetText(const std::string& t) {
    std::lock_guard<std::mutex> g(Mu);
    Text = t;
  }
};

std::mutex tableMu;
std::map<int32_t, std::unique_ptr<TSession>> sessions;

TSession& SessionOf(int32_t task) {
  std::lock_guard<std::mutex> g(tableMu);
  std::unique_ptr<TSession>& s = sessions[task];
  if (!s) s = std::make_unique<TSession>();
  return *s;
}

AVal Av(const char* s) {
  AVal a;
  a.av_val = const_cast<char*>(s ? s : "");
  a.av_len = s ? static_cast<int>(std::strlen(s)) : 0;
  return a;
}

std::string Str(const AVal& a) { return a.av_val && a.av_len > 0 ? std::string(a.av_val, a.av_len) : std::string(); }

std::string PropString(AMFObject* obj, const char* name) {
  const AVal n = Av(name);
  AMFObjectProperty* p = AMF_GetProp(obj, &n, -1);
  if (!p) return {};
  AVal v{};
  AMFProp_GetString(p, &v);
  return Str(v);
}

int64_t NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The buffer length a recorded stream's player tells its server: enough that the server sends
// what comes up to kAheadMs behind the latest media received, and no more (see the head of the
// file). The server counts its send window from the play's start time and the time passed.
class TPace {
 public:
  TPace(RTMP* r, int64_t startMs) : r_(r), start_(startMs), since_(NowMs()) { RTMP_SetBufferMS(r_, int(kAheadMs)); }

  void Received(uint32_t timestamp) {
    const int64_t ahead = int64_t(timestamp) - start_ - (NowMs() - since_) + kAheadMs;
    if (ahead < r_->m_nBufferMS + kAheadStepMs) return;
    r_->m_nBufferMS = int(std::min<int64_t>(ahead, INT32_MAX));
    RTMP_UpdateBufferMS(r_);
  }

 private:
  RTMP* r_;
  const int64_t start_;
  const int64_t since_;
};

int ProtocolOf(const char* url) {
  const std::string u = url ? url : "";
  auto starts = [&u](const char* p) { return strncasecmp(u.c_str(), p, std::strlen(p)) == 0; };
  if (starts("rtmpt://")) return RTMP_PROTOCOL_RTMPT;
  if (starts("rtmpe://")) return RTMP_PROTOCOL_RTMPE;
  return RTMP_PROTOCOL_RTMP;
}

// One download: the output file, the resume state, and the tags written.
class TDownload {
 public:
  TDownload(TSession& s, bool live) : s_(s), live_(live) {}

  // The stream turned out to be live before any of its media was written: a resumed file goes on
  // after its end, as for a stream that was known to be live.
  void BecameLive() {
    live_ = true;
    s_.Live = true;
    if (resumed_) liveOffset_ = latest_ + 1;
  }
  ~TDownload() { Close(); }

  // Hands the rest of the buffer to the file and closes it; false when that fails.
  bool Close() {
    if (!f_) return true;
    const bool ok = std::fclose(f_) == 0;
    f_ = nullptr;
    return ok;
  }

  // Prepares the output; with resume an existing file keeps its complete tags and is opened to
  // be continued, else the file is made with the first media that arrives (a refused stream
  // leaves none). Returns the time to seek to (ms), -1 when the file cannot be used.
  int64_t Open(const char* path, bool resume) {
    path_ = path;
    if (resume) {
      const int fd = open(path, O_RDONLY | O_CLOEXEC);
      flv::TScan scan;
      if (fd >= 0) {
        struct stat st{};
        const int64_t size = fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
        scan = flv::ScanFile(
            [fd](int64_t off, uint8_t* out, size_t n) -> size_t {
              const ssize_t r = pread(fd, out, n, static_cast<off_t>(off));
              return r > 0 ? static_cast<size_t>(r) : 0;
            },
            size);
        close(fd);
      }
      if (scan.Valid && scan.Tags > 0) {
        if (truncate(path, scan.GoodLength) != 0 || !OpenFile("ab")) return -1;
        resumed_ = true;
        hasAudio_ = scan.HasAudio;
        hasVideo_ = scan.HasVideo;
        lastAudio_ = scan.LastAudioTs;
        lastVideo_ = scan.LastVideoTs;
        written_ = scan.GoodLength;
        s_.Size = written_;
        latest_ = std::max(lastAudio_, lastVideo_);
        flushedAt_ = latest_;
        s_.Timestamp = latest_;
        // A live stream starts its times again: they go on after the file's end.
        if (live_) liveOffset_ = latest_ + 1;
        return flv::ResumeSeekMs(scan);
      }
    }
    // A file that cannot be written is found out before the server is asked.
    if (access(path, F_OK) == 0 ? access(path, W_OK) != 0 : !DirectoryWritable(path)) return -1;
    return 0;
  }

  bool Resumed() const { return resumed_; }
  int64_t MediaTags() const { return mediaTags_; }

  // A media message of the stream (audio, video, script data or an aggregate of FLV tags).
  bool Media(const RTMPPacket& p, double durationSeconds) {
    const uint8_t type = p.m_packetType;
    if (type == RTMP_PACKET_TYPE_AUDIO || type == RTMP_PACKET_TYPE_VIDEO)
      return Put(type, p.m_nTimeStamp, p.m_body, p.m_nBodySize, durationSeconds);
    if (type == RTMP_PACKET_TYPE_INFO) {
      // Only the stream's metadata goes into the file, once, and not again on resume.
      if (resumed_ || metaWritten_ || !IsMetadata(p.m_body, p.m_nBodySize)) return true;
      metaWritten_ = true;
      return Write(flv::Tag(flv::kScript, p.m_nTimeStamp, p.m_body, p.m_nBodySize));
    }
    if (type == RTMP_PACKET_TYPE_FLASH_VIDEO) {
      // FLV tags in one message: their times count from the message's time.
      const uint8_t* d = reinterpret_cast<const uint8_t*>(p.m_body);
      const uint32_t n = p.m_nBodySize;
      uint32_t pos = 0;
      bool first = true;
      uint32_t base = 0;
      while (pos + flv::kTagHeaderSize <= n) {
        const uint8_t t = d[pos] & 0x1f;
        const uint32_t size = flv::Be24(d + pos + 1);
        const uint32_t ts = flv::Be24(d + pos + 4) | (uint32_t(d[pos + 7]) << 24);
        if (pos + flv::kTagHeaderSize + size > n) break;
        if (first) {
          base = ts;
          first = false;
        }
        const uint32_t at = p.m_nTimeStamp + (ts - base);
        const char* body = p.m_body + pos + flv::kTagHeaderSize;
        if (t == flv::kAudio || t == flv::kVideo) {
          if (!Put(t, at, body, size, durationSeconds)) return false;
        } else if (t == flv::kScript && !resumed_ && !metaWritten_ && IsMetadata(body, size)) {
          metaWritten_ = true;
          if (!Write(flv::Tag(flv::kScript, at, body, size))) return false;
        }
        pos += flv::kTagHeaderSize + size + 4;
      }
      return true;
    }
    return true;
  }

  void Percent(double durationSeconds) {
    if (live_) {
      s_.DurationMs = latest_;
      return;
    }
    if (durationSeconds <= 0) return;
    const int64_t d = std::llround(durationSeconds * 1000.0);
    s_.DurationMs = d;
    if (d > 0) s_.Percent = static_cast<int32_t>(std::min<int64_t>(100, latest_ * 100 / d));
  }

 private:
  static bool IsMetadata(const char* body, uint32_t size) {
    AVal name{};
    if (size < 3 || body[0] != AMF_STRING) return false;
    AMF_DecodeString(body + 1, &name);
    if (3 + static_cast<uint32_t>(name.av_len) > size) return false;
    return Str(name) == "onMetaData";
  }

  bool Put(uint8_t type, uint32_t ts, const char* body, uint32_t size, double durationSeconds) {
    if (size == 0) return true;
    ts += liveOffset_;
    uint32_t& last = type == flv::kAudio ? lastAudio_ : lastVideo_;
    bool& has = type == flv::kAudio ? hasAudio_ : hasVideo_;
    // On resume a kind of media the file holds goes on only after its latest time there.
    if (resumed_ && !live_ && has && ts <= last && !passed(type)) return true;
    passedFlag(type);
    has = true;
    if (ts > last) last = ts;
    if (ts > latest_) latest_ = ts;
    ++mediaTags_;
    if (!Write(flv::Tag(type, ts, body, size))) return false;
    if (latest_ - flushedAt_ >= kFlushEveryMs) {
      if (std::fflush(f_) != 0) return false;
      flushedAt_ = latest_;
    }
    // The duration first: a reader that sees the new time sees a duration that goes with it.
    Percent(durationSeconds);
    s_.Timestamp = latest_;
    return true;
  }
  bool passed(uint8_t type) const { return type == flv::kAudio ? audioPassed_ : videoPassed_; }
  void passedFlag(uint8_t type) { (type == flv::kAudio ? audioPassed_ : videoPassed_) = true; }

  static bool DirectoryWritable(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    return access(dir.c_str(), W_OK) == 0;
  }

  bool OpenFile(const char* mode) {
    f_ = std::fopen(path_.c_str(), mode);
    if (!f_) return false;
    std::setvbuf(f_, nullptr, _IOFBF, kWriteBuffer);
    return true;
  }

  bool Write(const std::string& bytes) {
    // A new file starts with its header when the first tag comes.
    if (!f_) {
      if (!OpenFile("wb") || std::fwrite(header_.data(), 1, header_.size(), f_) != header_.size()) return false;
      written_ += static_cast<int64_t>(header_.size());
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), f_) != bytes.size()) return false;
    written_ += static_cast<int64_t>(bytes.size());
    s_.Size = written_;
    return true;
  }

  TSession& s_;
  bool live_;
  const std::string header_ = flv::FileHeader();
  std::string path_;
  FILE* f_ = nullptr;
  bool resumed_ = false;
  bool metaWritten_ = false;
  bool hasAudio_ = false, hasVideo_ = false;
  bool audioPassed_ = false, videoPassed_ = false;
  uint32_t lastAudio_ = 0, lastVideo_ = 0, latest_ = 0;
  uint32_t liveOffset_ = 0;
  uint32_t flushedAt_ = 0;
  int64_t written_ = 0;
  int64_t mediaTags_ = 0;
};

// What the server's status messages said.
struct TServerStatus {
  bool Playing = false;
  bool Ended = false;    // NetStream.Play.Stop / .Complete / .UnpublishNotify
  bool Refused = false;  // an error status or an _error result
};

// Reads an invoke or a data message for the stream's status codes.
void InspectStatus(const RTMPPacket& p, TServerStatus& st, TSession& s) {
  const char* body = p.m_body;
  int size = static_cast<int>(p.m_nBodySize);
  if (p.m_packetType == RTMP_PACKET_TYPE_FLEX_MESSAGE) {
    ++body;
    --size;
  }
  if (size <= 0 || body[0] != AMF_STRING) return;
  AMFObject obj;
  if (AMF_Decode(&obj, body, size, FALSE) < 0) return;
  AVal method{};
  AMFProp_GetString(AMF_GetProp(&obj, nullptr, 0), &method);
  const std::string m = Str(method);
  if (m == "onStatus" || m == "onPlayStatus" || m == "_error") {
    // Invokes carry a transaction id and a null before the info object; data messages do not.
    AMFObject info{};
    for (int k = 1; k < obj.o_num; ++k) {
      AMFObjectProperty* prop = AMF_GetProp(&obj, nullptr, k);
      if (prop && prop->p_type == AMF_OBJECT) {
        AMFProp_GetObject(prop, &info);
        break;
      }
    }
    const std::string code = PropString(&info, "code");
    const std::string level = PropString(&info, "level");
    const std::string description = PropString(&info, "description");
    if (!code.empty()) s.SetText(description.empty() ? code : code + ": " + description);
    if (code == "NetStream.Play.Start") st.Playing = true;
    if (code == "NetStream.Play.Stop" || code == "NetStream.Play.Complete" || code == "NetStream.Play.UnpublishNotify")
      st.Ended = true;
    if (m == "_error" || level == "error" || code == "NetStream.Play.StreamNotFound" || code == "NetStream.Failed" ||
        code == "NetStream.Play.Failed" || code == "NetConnection.Connect.Rejected")
      st.Refused = true;
  }
  AMF_Reset(&obj);
}

int32_t Run(TSession& s, bool resume, bool live, const char* address, int32_t port, const char* serverUrl,
            const char* playpath, const char* app, const char* pageUrl, const char* swfUrl, const char* encoding,
            const char* outputFile, int32_t startMs) {
  s.Live = live;
  s.Status = kConnecting;
  TDownload out(s, live);
  const int64_t fileSeek = out.Open(outputFile, resume);
  if (fileSeek < 0) {
    s.SetText(std::string("cannot write ") + outputFile);
    return kResultFailed;
  }
  // A live stream cannot seek; a recorded one starts where the file ends (or where asked).
  int seekMs = 0;
  if (!live) seekMs = static_cast<int>(out.Resumed() ? fileSeek : std::max(0, startMs));

  RTMP* r = RTMP_Alloc();
  RTMP_Init(r);
  AVal host = Av(address), tcUrl = Av(serverUrl), swf = Av(swfUrl), page = Av(pageUrl);
  AVal appName = Av(app), path = Av(playpath);
  // Without a playpath the server URL names the application and the stream.
  AVal parsedHost{}, parsedPath{}, parsedApp{};
  unsigned int parsedPort = 0;
  int parsedProtocol = 0;
  if (path.av_len == 0 && serverUrl &&
      RTMP_ParseURL(serverUrl, &parsedProtocol, &parsedHost, &parsedPort, &parsedPath, &parsedApp)) {
    path = parsedPath;
    if (appName.av_len == 0) appName = parsedApp;
  }
  // librtmp reads every text argument: the unused ones are empty, never null.
  AVal none = Av(""), hash = Av(""), socks = Av("");
  AVal auth = none, flashVer = none, subscribe = none, usher = none;
  RTMP_SetupStream(r, ProtocolOf(serverUrl), &host, static_cast<unsigned int>(port), &socks, &path, &tcUrl, &swf,
                   &page, &appName, &auth, &hash, 0, &flashVer, &subscribe, &usher, seekMs, 0, live ? 1 : 0, 30);
  if (encoding && *encoding) {
    r->m_fEncoding = std::atof(encoding);
    r->m_bSendEncoding = TRUE;
  }

  int32_t result = kResultFailed;
  TServerStatus st;
  if (!RTMP_Connect(r, nullptr)) {
    s.SetText(std::string("cannot connect to ") + (address ? address : "") + ":" + std::to_string(port));
  } else {
    {
      // A copy of the socket that the library's own close cannot hand to another file, so that
      // a stop from another thread always shuts this connection and nothing else.
      std::lock_guard<std::mutex> g(s.Mu);
      s.Socket = dup(RTMP_Socket(r));
    }
    // The play request goes out when the server has created the stream (librtmp answers its
    // result); every status on the way is read here, so that a refusal keeps its reason.
    r->Link.seekTime = seekMs;
    r->m_mediaChannel = 0;
    std::unique_ptr<TPace> pace;
    if (!live) pace = std::make_unique<TPace>(r, seekMs);
    bool recorded = false, media = false;
    RTMPPacket p{};
    bool ok = true;
    while (ok && !s.Stopped() && RTMP_IsConnected(r) && RTMP_ReadPacket(r, &p)) {
      if (!RTMPPacket_IsReady(&p) || p.m_nBodySize == 0) continue;
      if (p.m_packetType == RTMP_PACKET_TYPE_INVOKE || p.m_packetType == RTMP_PACKET_TYPE_FLEX_MESSAGE ||
          p.m_packetType == RTMP_PACKET_TYPE_INFO)
        InspectStatus(p, st, s);
      // User control event 4: StreamIsRecorded.
      if (p.m_packetType == RTMP_PACKET_TYPE_CONTROL && p.m_nBodySize >= 2 && p.m_body[0] == 0 && p.m_body[1] == 4)
        recorded = true;
      if (RTMP_ClientPacket(r, &p) == 1) {
        if (!media && !live && !recorded) {
          live = true;
          pace.reset();
          out.BecameLive();
        }
        media = true;
        s.Status = kReceiving;
        ok = out.Media(p, RTMP_GetDuration(r));
        if (pace) pace->Received(p.m_nTimeStamp);
      }
      RTMPPacket_Free(&p);
      if (st.Ended || st.Refused) break;
    }
    // Only a read that failed leaves a body here. One that failed on a later chunk of a packet
    // holds the body that librtmp keeps for the packet's channel: librtmp frees that in its
    // close, which a failed read or write inside the call may already have run (a stop shuts
    // the socket at any moment). Only a body the failed call allocated itself is ours.
    if (p.m_nBytesRead > 0) p.m_body = nullptr;
    RTMPPacket_Free(&p);
    ok = out.Close() && ok;
    if (!ok) s.SetText(std::string("cannot write ") + outputFile);
    out.Percent(RTMP_GetDuration(r));
    if (s.Stopped())
      result = kResultStopped;
    else if (!ok || out.MediaTags() == 0)
      result = kResultFailed;
    else if (st.Ended)
      result = kResultEnd;
    else if (!live && s.DurationMs > 0 && s.Percent >= 100)
      result = kResultEnd;
    else
      result = kResultBroken;
    if (result == kResultEnd) s.Percent = 100;
    if (live) s.DurationMs = s.Timestamp.load();
  }
  {
    std::lock_guard<std::mutex> g(s.Mu);
    if (s.Socket >= 0) close(s.Socket);
    s.Socket = -1;
  }
  RTMP_Close(r);
  RTMP_Free(r);
  if (parsedPath.av_val) std::free(parsedPath.av_val);
  if (s.Stopped()) result = kResultStopped;
  s.Status = result == kResultFailed ? kFailed : kEnded;
  return result;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t getrtmp(uint32_t guard, uintptr_t window, int32_t task,
                                                       int32_t resume, int32_t live, const char* serverAddress,
                                                       int32_t port, const char* serverUrl, const char* playpath,
                                                       const char* application, const char* pageUrl,
                                                       const char* swfUrl, const char* objectEncoding,
                                                       const char* outputFile, int32_t startMs, int32_t reserved) {
  (void)guard;
  (void)window;
  (void)reserved;
  if (!serverAddress || !*serverAddress || !outputFile || !*outputFile) return kResultFailed;
  TSession& s = SessionOf(task);
  if (s.Stopped()) return kResultStopped;
  // librtmp writes to its socket with plain send(): a peer that went away (or a stop, which shuts
  // the socket) must not end the program with SIGPIPE. The signal is blocked for this thread while
  // the download runs, and one that became pending is taken before the mask is restored.
  sigset_t pipe, old;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  sigset_t pending;
  sigpending(&pending);
  const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe, &old);
  const int32_t result = Run(s, resume == 1, live == 1, serverAddress, port > 0 ? port : 1935, serverUrl, playpath,
                             application, pageUrl, swfUrl, objectEncoding, outputFile, startMs);
  if (!wasPending) {
    const timespec none{0, 0};
    while (sigtimedwait(&pipe, nullptr, &none) == SIGPIPE) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return result;
}

__attribute__((visibility("default"))) int32_t StopGetRtmpStream(uintptr_t window, int32_t task, int32_t flag) {
  (void)window;
  TSession& s = SessionOf(task);
  if (flag == 0) {
    s.Reset();
    return 0;
  }
  std::lock_guard<std::mutex> g(s.Mu);
  s.Stop = true;
  // Wakes the blocking read of the download at once.
  if (s.Socket >= 0) shutdown(s.Socket, SHUT_RDWR);
  return 0;
}

__attribute__((visibility("default"))) int64_t GetReceivedSize(int32_t task) { return SessionOf(task).Size; }
__attribute__((visibility("default"))) int64_t GetReceivedTimestamp(int32_t task) {
  return SessionOf(task).Timestamp;
}
__attribute__((visibility("default"))) int32_t GetPercent(int32_t task) {
  const TSession& s = SessionOf(task);
  const int32_t percent = s.Percent;
  return s.Live && percent < 100 ? -1 : percent;
}
__attribute__((visibility("default"))) int64_t GetTotalDuration(int32_t task) { return SessionOf(task).DurationMs; }
__attribute__((visibility("default"))) int32_t GetRTMPRecvDataStatus(int32_t task, char* buffer, int32_t size) {
  TSession& s = SessionOf(task);
  if (buffer && size > 0) {
    std::lock_guard<std::mutex> g(s.Mu);
    const size_t n = std::min<size_t>(s.Text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, s.Text.data(), n);
    buffer[n] = 0;
  }
  return s.Status;
}

}  // extern "C"
