#include "app/protocols/rtsp/RealMediaDownload.h"

#include <algorithm>

#include "app/core/InterfaceTexts.h"
#include "app/core/Settings.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/engine/DelvorThread.h"
#include "app/engine/FileUtils.h"
#include "app/engine/FinishDownload.h"
#include "app/engine/PageParsers.h"
#include "app/engine/RangePlanning.h"
#include "app/engine/RetryClock.h"
#include "app/engine/SystemLibraries.h"
#include "app/engine/TaskDriver.h"
#include "app/engine/UrlKinds.h"
#include "app/protocols/rtsp/RealMediaAssembly.h"
#include "app/protocols/rtsp/RealMediaFormat.h"
#include "app/protocols/rtsp/RealRequests.h"
#include "app/protocols/rtsp/RealSdp.h"
#include "app/protocols/rtsp/RealSession.h"
#include "platform/Files.h"
#include "platform/Streams.h"
#include "platform/Strings.h"
#include "platform/Sync.h"
#include "platform/WSocket.h"

namespace {

// What one connection's run keeps across its attempts.
struct TRealRun {
  std::vector<int64_t> LastTs;
  bool LiveFileMade = false;
};

std::string RequestUrl(const DownTaskInfo& t) {
  std::string url = !t.CurrentURL.empty() ? t.CurrentURL : t.URL;
  const size_t p = url.find("://");
  if (p != std::string::npos) url = "rtsp" + url.substr(p);
  std::string doubly, escaped;
  EncodeUrlForCodePage(url, "gb2312", doubly, escaped);
  return escaped;
}

TRealRequestContext Context(TRealConnection& c) {
  DownTaskInfo& t = c.Task();
  TRealRequestContext k;
  TLockGuard g(EngineLock);
  k.Url = RequestUrl(t);
  c.RequestUrl = k.Url;
  k.CSeq = ++c.CSeq;
  k.SessionId = c.SessionId;
  k.MediaKind = c.MediaKind;
  k.UrlIsMp3 = EndsText(".mp3", t.URL);
  k.UseAuthentication = t.UseAuthentication == 1;
  k.AuthName = t.AuthName;
  k.AuthPassword = t.AuthPassword;
  if (k.AuthName.empty() && !c.Thread.UrlUser.empty()) {
    k.AuthName = c.Thread.UrlUser;
    k.AuthPassword = c.Thread.UrlPassword;
  }
  k.AuthRequested = c.AuthRequested;
  k.AuthScheme = c.AuthScheme;
  k.AuthNonce = c.AuthNonce;
  k.BandwidthSetting = StreamBandWidth;
  k.UseProxy = UseProxyInRTSP != 0;
  return k;
}

bool Stopped(TRealConnection& c) { return c.ConnState() == csStopped || c.Task().StopRequested != 0; }


// A fresh RealMedia file: the header from the stream table, the packet counts from nothing.
void WriteFreshHeader(DownTaskInfo& t, TFileStream& f) {
  const std::string h = BuildRealMediaHeader(t.RtspStreams, TRmContent{t.RmTitle, t.RmAuthor, t.RmCopyright});
  f.WriteBuffer(h.data(), int64_t(h.size()));
  t.AllocatedSize = int64_t(h.size());
  t.RmPacketSizes.clear();
  t.RmPacketSizeCount = 0;
  for (auto& s : t.RtspStreams) s.StreamPacketCount = 0;
}

// Opens the file this PLAY writes: the header part for a range that starts at 0 and has nothing
// yet (or the live file), else a part of interleaved frames from where the range stands.
bool OpenPart(TRealConnection& c, TRealRun& run) {
  DownTaskInfo& t = c.Task();
  TLockGuard g(EngineLock);
  TRealPart& part = c.Part;
  const bool live = t.LiveStream == 1;
  TRangeInfo* r = c.Range();
  if (!r) {
    c.Log(llError, "The connection has no range to fetch");
    c.SetConnState(csFailed);
    return false;
  }
  part.Begin = r->RangeStart;
  part.End = r->RangeEnd;
  part.PlayFrom = r->RangeStart + r->RangeReceived;
  try {
    if (live) {
      part.HeaderPart = true;
      part.Segment = -1;
      if (!run.LiveFileMade && FileExists(t.LocalFile)) MakeUniqueLocalName(c.Thread.TaskIndex);
      part.FileName = t.LocalFile;
      const bool fresh = !run.LiveFileMade || !FileExists(part.FileName);
      if (fresh) {
        ForceDirectories(ExtractFilePath(part.FileName));
        part.File = new TFileStream(part.FileName, fmCreate);
        WriteFreshHeader(t, *part.File);
      } else {
        part.File = new TFileStream(part.FileName, fmOpenReadWrite | fmShareDenyNone);
      }
      run.LiveFileMade = true;
      part.PlayFrom = 0;
    } else {
      part.HeaderPart = part.PlayFrom == 0 && part.Begin == 0;
      const int n = ++t.PacketSegmentTotal;
      part.FileName = t.LocalFile + ".sv@" + std::to_string(n);
      ForceDirectories(ExtractFilePath(part.FileName));
      part.File = new TFileStream(part.FileName, fmCreate);
      if (part.HeaderPart) {
        // A header part of an earlier attempt whose range did not move on is replaced by this one.
        for (auto& seg : t.PacketSegments)
          if (seg.PartStart == 0 && seg.PartSkip == 0) seg.PartSkip = 1;
        WriteFreshHeader(t, *part.File);
      }
      TPartFileInfo seg;
      seg.PartNo = n;
      seg.PartStart = int32_t(part.PlayFrom);
      seg.PartEnd = int32_t(part.End);
      t.PacketSegments.resize(size_t(std::max(0, t.PacketSegmentCount)));
      t.PacketSegments.push_back(seg);
      t.PacketSegmentCount = int32_t(t.PacketSegments.size());
      part.Segment = t.PacketSegmentCount - 1;
    }
    // The index files go with the header part.
    if (part.HeaderPart && (t.StrmFilesOpen == 0 || part.PlayFrom == 0)) {
      for (size_t s = 0; s < t.RtspStreams.size(); ++s) {
        TRtspStreamInfo& st = t.RtspStreams[s];
        delete st.IndexFile;
        st.IndexFile = new TFileStream(t.LocalFile + ".strm" + std::to_string(s), fmCreate);
        st.IndexRecordCount = 0;
      }
      t.StrmFilesOpen = 1;
    }
  } catch (const EStreamError& e) {
    c.Log(llError, std::string("Failed to create local file: ") + e.what());
    c.SetConnState(csFailed);
    return false;
  }
  SavePending = 1;
  return true;
}

void CloseIndexFiles(DownTaskInfo& t) {
  for (auto& st : t.RtspStreams) {
    delete st.IndexFile;
    st.IndexFile = nullptr;
  }
}

// The other connections of the task, each with its share of the time line.
void RequestOtherConnections(TRealConnection& c) {
  TDelvorThread& th = c.Thread;
  DownTaskInfo& t = c.Task();
  const int n = std::clamp<int>(t.ThreadCount, 1, 10);
  if (n < 2 || t.LiveStream == 1 || th.StartMode != 1 || t.TimeLength <= 0) return;
  SplitRangesForConnections(th, n);
  for (int k = 2; k <= n; ++k) {
    const SavePellDownLog* r = ConnectionRecord(t, k);
    if (r && r->RangeNo > 0) RequestAddedConnection(th, k);
  }
}

// One attempt: connect, the requests, and the data phase until the connection's step is over.
void Attempt(TRealConnection& c, TRealRun& run) {
  TDelvorThread& th = c.Thread;
  DownTaskInfo& t = c.Task();
  if (!RunRealSocket(c)) return;
  if (!SendRealRequest(c, BuildRealOptions(Context(c)), "01")) {
    if (!Stopped(c)) c.Log(llError, "Options command failed");
    return;
  }
  bool described = SendRealRequest(c, BuildRealDescribe(Context(c)), "02");
  if (c.AuthRequested && c.ConnState() == csRunning) {
    // The server asked for a login: DESCRIBE again at once, with the scheme it named.
    TRealRequestContext k = Context(c);
    if (c.AuthScheme == 2 && Marrin2.GetResponse) {
      const std::string ch = c.AuthChallenge.substr(0, 99), user = k.AuthName.substr(0, 99), pw = k.AuthPassword.substr(0, 99);
      const char* resp = Marrin2.GetResponse(ch.c_str(), user.c_str(), pw.c_str());
      k.Rn5Response = resp ? std::string(resp) : std::string();
    }
    described = SendRealRequest(c, BuildRealDescribe(k), "02");
    c.AuthRequested = false;
    if (!described || c.Task().RtspStreams.empty()) {
      if (c.ConnState() == csRunning) {
        c.Log(llError, "The server refused the login");
        c.SetConnState(csFailed);
      }
      return;
    }
  }
  if (!described || c.ConnState() != csRunning) return;
  {
    TLockGuard g(EngineLock);
    if (t.RtspStreams.empty()) {
      c.SetConnState(csFailed);
      return;
    }
  }
  RequestOtherConnections(c);
  {
    TLockGuard g(EngineLock);
    TRangeInfo* r = c.Range();
    if (r && r->RangeState == 2) {
      c.SetConnState(csDone);
      return;
    }
  }
  for (size_t n = 0; n < t.RtspStreams.size(); ++n) {
    TRealRequestContext k = Context(c);
    if (n == 0 && Marrin.MD5SumFromChal) {
      const char* resp = Marrin.MD5SumFromChal(c.Challenge1.c_str());
      k.ChallengeResponse = resp ? std::string(resp) : std::string();
    }
    if (!SendRealRequest(c, BuildRealSetup(k, int(n)), "03")) return;
    if (c.InBandRequest) {
      c.InBandRequest = false;
      SendRealText(c, BuildRtspServerReply(c.InBandCSeq, FormatDateTime("hh:nn:ss", Now())));
    }
  }
  const bool smil = c.MediaKind == 1;
  if (!smil && !SendRealRequest(c, BuildRealSetParameter(Context(c), t.RtspStreams), "04")) return;
  if (!smil && !OpenPart(c, run)) return;
  // Resuming: from the earliest last packet of the streams, whose repeats are then dropped.
  int64_t from = c.Part.PlayFrom;
  if (!c.Part.HeaderPart && !run.LastTs.empty()) {
    int64_t least = run.LastTs[0];
    for (int64_t v : run.LastTs) least = std::min(least, v);
    if (least >= 0) from = std::min(from, least);
  }
  c.LastTs = run.LastTs;
  c.LastTs.resize(t.RtspStreams.size(), -1);
  TRealRequestContext k = Context(c);
  k.StartMs = c.Part.PlayFrom > 0 && t.LiveStream != 1 ? from : -1;
  {
    TRdtSetup s;
    TLockGuard g(EngineLock);
    s.StreamCount = int(t.RtspStreams.size());
    s.Set0 = t.RdtSet0Flag;
    s.Set1 = t.RdtSet1Flag;
    s.Set2 = t.RdtSet2Flag;
    s.Set0Alt = t.RdtSet0AltFlag;
    s.MediaKind = c.MediaKind;
    s.Live = t.LiveStream == 1;
    c.Rdt.Reset();
    c.Rdt.Setup(s);
    c.Rdt.SetSmilMode(smil);
  }
  if (!SendRealRequest(c, BuildRealPlay(k), "05")) return;
  th.ConnKind = ckStreamSocket;
  c.KeepAliveTick = int64_t(RetryClock().Ticks());
  c.DataPhase = true;
  if (!c.PlayData.empty()) {
    const std::string data = std::move(c.PlayData);
    c.PlayData.clear();
    RealDataStep(c, reinterpret_cast<const uint8_t*>(data.data()), data.size());
  }
  if (c.ConnState() == csRunning || c.QuitPosted) c.RunLoop();
  run.LastTs = c.LastTs;
}

// The clips of a SMIL presentation become child tasks of its task, which is then finished: the
// plain forms make the task a group whose children wait to be started; of the escaped form the
// first child is queued.
void AddSmilClips(TRealConnection& c) {
  const int i = c.Thread.TaskIndex;
  DownTaskInfo& t = c.Task();
  int added = 0;
  for (size_t k = 0; k < c.SmilClips.size(); ++k) {
    TAddTaskParams a;
    {
      TLockGuard g(EngineLock);
      a.URL = c.SmilClips[k];
      a.CategoryKey = t.CategoryText;
      a.ParentIndex = i;
      a.ChildTaskParam = t.ChildTaskParam;
      a.SaveDir = t.SaveDir;
    }
    a.StreamKind = skRealMedia;
    a.Queue = c.SmilEscaped && k == 0;
    if (AddTaskIndex(a) > 0) ++added;
  }
  TLockGuard g(EngineLock);
  if (!c.SmilEscaped) t.LengthMode = 1;
  t.FileSize = added;
  t.Percent = 100;
  t.NodeExpanded = 1;
  t.State = tsFinished;
  t.StateText = TaskStateText(i);
  SavePending = 1;
  c.Log(llSuccess, std::to_string(added) + " clip(s) of the presentation were added");
  AfterTaskStateChange(i);
}

}  // namespace

bool ApplyRealDescription(TRealConnection& c, const std::string& body) {
  TDelvorThread& th = c.Thread;
  DownTaskInfo& t = c.Task();
  TLockGuard g(EngineLock);
  TRealSdp sdp;
  if (th.StartMode != 1) sdp.Streams = t.RtspStreams;
  ParseRealSdp(body, th.StartMode == 1 ? 1 : 2, c.MediaKind, sdp);
  if (th.StartMode == 1 || t.RtspStreams.empty()) {
    CloseIndexFiles(t);
    t.RtspStreams = sdp.Streams;
    t.RtspStreamCount = uint8_t(std::min<size_t>(sdp.Streams.size(), 255));
    t.HasAudioStream = sdp.HasAudio, t.HasVideoStream = sdp.HasVideo;
    t.HasDataStream = sdp.HasData, t.HasApplicationStream = sdp.HasApplication;
    t.RdtSet0Flag = sdp.HasAudio, t.RdtSet1Flag = sdp.HasVideo;
    t.RdtSet2Flag = sdp.HasData, t.RdtSet0AltFlag = sdp.HasApplication;
    t.FirstStreamIsVideo = sdp.FirstStreamIsVideo;
    if (sdp.TitleSeen) t.RmTitle = sdp.Title;
    if (sdp.AuthorSeen) t.RmAuthor = sdp.Author;
    if (sdp.CopyrightSeen) t.RmCopyright = sdp.Copyright;
    if (sdp.LiveStream >= 0) t.LiveStream = sdp.LiveStream == 1 ? 1 : 0;
    if (sdp.LengthMs > 0 && (t.TimeLength <= 0 || t.LiveStream != 1)) t.TimeLength = std::max<int64_t>(t.TimeLength, sdp.LengthMs);
    if (t.LiveStream == 1 && !EndsText(".rm", t.SaveName) && !EndsText(".ra", t.SaveName)) {
      t.SaveName += ".rm";
      t.LocalFile += ".rm";
    }
  }
  if (t.RtspStreams.empty()) {
    if (t.CheckMode == 2) ShowMediaCheckerStatus(TxtProbeFailed);
    c.Log(llError, "Failed to get the streaming media information");
    c.SetConnState(csStopped);
    return false;
  }
  const int64_t expected =
      RealExpectedSize(t.RtspStreams, t.LiveStream == 1, t.SaveClip != 0, t.ClipStartMs, t.ClipEndMs, 0);
  if (th.StartMode == 1) t.FileSize = expected;
  if (t.CheckMode == 2) {
    ReportProbeFacts(th, t);
    c.SetConnState(csStopped);
    return false;
  }
  if (Canceldiskspacemonitor == 0 && double(expected) * 1.2 > double(DiskFreeBytes(t.SaveDir))) {
    c.Log(llError, "Disk space is not enough and failed to create local file. Download canceled.");
    c.DiskFull = true;
    c.SetConnState(csFailed);
    return false;
  }
  SavePellDownLog* rec = c.Conn();
  if (rec && rec->RangeNo == 0 && RangeTableCount(t.Ranges, t.RangeCount) == 0) {
    const int k = AppendRange(t.Ranges, t.RangeCount);
    TRangeInfo& r = t.Ranges[k - 1];
    if (t.LiveStream == 1) {
      r.RangeStart = 0;
      r.RangeEnd = 4294967293LL;
    } else if (t.SaveClip) {
      r.RangeStart = std::max<int64_t>(0, t.ClipStartMs - 1);
      r.RangeEnd = t.ClipEndMs - 1;
    } else {
      r.RangeStart = 0;
      r.RangeEnd = std::max<int64_t>(0, t.TimeLength - 1);
    }
    r.RangeOwner = th.ConnectionNo;
    rec->RangeNo = k;
    t.IndexRangeStart = int32_t(r.RangeStart);
  } else if (rec && rec->RangeNo == 0) {
    rec->RangeNo = 1;
  }
  return true;
}

bool PatchRealMediaHeader(TRealConnection& c) {
  DownTaskInfo& t = c.Task();
  TRealPart& part = c.Part;
  if (!part.HeaderPart || !part.File) return true;
  TLockGuard g(EngineLock);
  try {
    TFileStream& f = *part.File;
    const int64_t size = f.Size();
    std::string head(size_t(std::min<int64_t>(size, 1 << 20)), '\0');
    f.Seek(0, soBeginning);
    f.ReadBuffer(head.data(), int64_t(head.size()));
    const auto chunks = WalkRmChunks(head, uint64_t(size));
    if (chunks.empty() || chunks.back().Id != "DATA") return false;
    auto put = [&](uint64_t at, uint32_t v) {
      uint8_t b[4];
      PutBE32(b, v);
      f.Seek(int64_t(at), soBeginning);
      f.WriteBuffer(b, 4);
    };
    const size_t n = t.RtspStreams.size();
    uint32_t maxBr = 0, avgBr = 0, maxPs = 0, avgPs = 0, preroll = 0;
    for (const auto& s : t.RtspStreams) {
      maxBr += uint32_t(s.MaxBitRate);
      avgBr += uint32_t(s.AvgBitRate);
      maxPs = std::max(maxPs, uint32_t(s.MaxPacketSize));
      avgPs += uint32_t(s.AvgPacketSize);
      preroll = std::max(preroll, uint32_t(s.ActualPreroll));
    }
    if (n > 0) avgPs = uint32_t((avgPs + n / 2) / n);
    uint32_t duration = uint32_t(t.TimeLength.Load());
    if (t.LiveStream == 1)
      for (const auto& s : t.RtspStreams) duration = std::max(duration, uint32_t(s.StreamDuration));
    const TRmChunk& data = chunks.back();
    put(14, uint32_t(n + 4));  // .RMF header count (behind the 16-bit object and 32-bit file versions)
    for (const auto& ch : chunks) {
      if (ch.Id != "PROP") continue;
      put(ch.Offset + 10, maxBr);
      put(ch.Offset + 14, avgBr);
      put(ch.Offset + 18, maxPs);
      put(ch.Offset + 22, avgPs);
      put(ch.Offset + 26, uint32_t(t.RmPacketSizes.size()));
      put(ch.Offset + 30, duration);
      put(ch.Offset + 34, preroll);
      put(ch.Offset + 42, uint32_t(data.Offset));
    }
    put(data.Offset + 4, uint32_t(size - int64_t(data.Offset)));
    put(data.Offset + 10, uint32_t(t.RmPacketSizes.size()));
    f.Seek(0, soEnd);
    if (t.LiveStream != 1) {
      std::string ffi;
      AppendBE32(ffi, uint32_t(t.RmPacketSizes.size()));
      for (int32_t s : t.RmPacketSizes) AppendBE32(ffi, uint32_t(s));
      TFileStream out(t.LocalFile + ".ffi", fmCreate);
      out.WriteBuffer(ffi.data(), int64_t(ffi.size()));
    }
  } catch (const EStreamError& e) {
    c.Log(llError, std::string("Failed to complete the RealMedia header: ") + e.what());
    return false;
  }
  return true;
}

void RealRtspSessionRun(TDelvorThread& th) {
  const int i = th.TaskIndex;
  DownTaskInfo& t = Task(i);
  SplitTaskUrl(th, i);
  TRealRun run;
  if (th.StartMode == 1) {
    TLockGuard g(EngineLock);
    if (t.DownloadedSize == 0) {
      t.RtspStreamCount = 0;
      CloseIndexFiles(t);
      t.RtspStreams.clear();
      t.StrmFilesOpen = 0;
      t.PacketSegments.clear();
      t.PacketSegmentCount = 0;
      t.StreamRetries = 0;
      if (RangeTableCount(t.Ranges, t.RangeCount) == 0)
        if (SavePellDownLog* r = ConnectionRecord(t, th.ConnectionNo)) r->RangeNo = 0;
    }
  }
  for (int attempts = 1;; ++attempts) {
    {
      TLockGuard g(EngineLock);
      if (SavePellDownLog* r = ConnectionRecord(t, th.ConnectionNo)) {
        r->ConnAttempts = r->ConnAttempts + 1;
        if (t.StopRequested == 0) r->ConnState = csRunning;
        r->LastTick = GetTickCount64();
      }
    }
    TRealConnection c(th);
    if (c.ConnState() == csRunning) Attempt(c, run);
    if (c.Part.HeaderPart) PatchRealMediaHeader(c);
    {
      TLockGuard g(EngineLock);
      if (c.Part.HeaderPart) CloseIndexFiles(t);
      delete c.Part.File;
      c.Part.File = nullptr;
      SavePending = 1;
    }
    if (c.Socket) {
      // The attempt is over: its socket's close must not end the next wait.
      c.Socket->OnSessionClosed = nullptr;
      c.Socket->OnDataAvailable = nullptr;
      c.Socket->Abort();
    }
    th.ConnKind = ckNone;
    th.SocketWindow = 0;
    const int32_t state = c.ConnState();
    if (state == csDone && c.MediaKind == 1) {
      AddSmilClips(c);
      return;
    }
    if (state == csDone) return;
    if (state == csStopped || t.StopRequested != 0) {
      c.Log(llProgress, "Download canceled");
      return;
    }
    if (c.DiskFull) return;
    // The wait is announced only when another attempt follows it.
    const bool retry = RetryAllowed(attempts);
    if (retry) c.Log(llProgress, "Failed to connect host, wait " + std::to_string(RetryWaitTime) + " seconds, reconnect");
    if (!retry || !WaitBeforeRetry(th, attempts)) {
      if (retry && (c.ConnState() == csStopped || t.StopRequested != 0)) {
        c.Log(llProgress, "Download canceled");
        return;
      }
      // While no variant has worked, DownloadRealMedia goes on with the next one.
      if (t.UsedProtocolVariant != 0) c.Log(llError, kMaximumErrorsText);
      return;
    }
  }
}

// The variants of the user's order are tried in turn; a variant is the task's (UsedProtocolVariant)
// only once data came over it (the HTTP reply, the first RDT packet), so a variant that failed is
// never kept, and the connections added later and a resumed task take the one that worked.
void DownloadRealMedia(TDelvorThread& th) {
  const int i = th.TaskIndex;
  DownTaskInfo& t = Task(i);
  auto log = [&th, i](int level, const std::string& text) {
    AddThreadLogLine(th, i - 1, th.ConnectionNo - 1, level, text);
  };
  for (int attempts = 0;;) {
    int variant = th.StartMode == 1 ? NextProtocolVariant(i) : t.UsedProtocolVariant.Load();
    if (variant == 0) variant = t.ProtocolVariant;
    if (variant != 1 && variant != 4) variant = 3;
    t.ProtocolVariant = uint8_t(variant);
    if (variant == 1) {
      log(llProgress, "Use HTTP protocol to download");
      const TDriverHooks h = DriverHooks();
      t.StreamViaHttp = 1;
      if (h.HttpDownloadRun) h.HttpDownloadRun(th);
    } else {
      log(llProgress, variant == 4 ? "Use PNM protocol to download" : "Use RTSP protocol to download");
      t.StreamViaHttp = 0;
      RealRtspSessionRun(th);
    }
    if (t.UsedProtocolVariant != 0) return;
    const SavePellDownLog* r = ConnectionRecord(t, th.ConnectionNo);
    const int32_t state = r ? r->ConnState.Load() : csStopped;
    // Finished without media (the clips of a presentation) or stopped: nothing more to try.
    if (state == csDone) return;
    ++attempts;
    if (attempts >= MaxReConnQuan || state == csStopped || t.StopRequested != 0) {
      if (state != csStopped && t.StopRequested == 0) {
        t.ProtocolVariant = 0;
        log(llError, kMaximumErrorsText);
      }
      return;
    }
    if (t.CheckMode == 2) {
      ShowMediaCheckerStatus(TxtProbeFailed);
      return;
    }
    log(llProgress, "Failed to connect host, wait " + std::to_string(RetryWaitTime) + " seconds, reconnect");
    if (!WaitRetrySeconds(th, RetryWaitTime > 1 ? RetryWaitTime : 0)) {
      log(llProgress, "Download canceled");
      return;
    }
  }
}

void InstallRealMediaDownload() {
  TDriverHooks h = DriverHooks();
  h.DownloadRealMedia = [](TDelvorThread& th) { DownloadRealMedia(th); };
  InstallDriverHooks(h);
  SetRealMediaAssembler(AssembleRealMedia);
}
