#include "app/engine/TaskDriver.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "app/core/Categories.h"
#include "app/core/CheckMediaInfos.h"
#include "app/core/InterfaceTexts.h"
#include "app/core/LiveBroadcastCommands.h"
#include "app/core/Settings.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/core/TaskView.h"
#include "app/core/WindowMessages.h"
#include "app/engine/DelvorThread.h"
#include "app/engine/FileUtils.h"
#include "app/engine/MetaFiles.h"
#include "app/engine/RangePlanning.h"
#include "app/engine/RetryClock.h"
#include "app/engine/UrlKinds.h"
#include "app/engine/UrlSplit.h"
#include "platform/Files.h"
#include "platform/Messages.h"
#include "platform/Streams.h"
#include "platform/Strings.h"

namespace {

std::mutex hooksMu;
TDriverHooks installedHooks;
TAddedConnectionHook addedConnectionHook;  // under hooksMu

int32_t ConnStateOf(DownTaskInfo& t, int conn) {
  SavePellDownLog* r = ConnectionRecord(t, conn);
  return r ? r->ConnState.Load() : csStopped;
}

void LogLine(TDelvorThread& th, int level, const std::string& text) {
  AddThreadLogLine(th, th.TaskIndex - 1, th.ConnectionNo - 1, level, text);
}

bool IsLiveKey(const std::string& key) { return !key.empty() && key[0] == '!'; }

// Sets the task's state and its text (under EngineLock: workers write the text there).
void SetTaskState(int i, int32_t state) {
  DownTaskInfo& t = Task(i);
  TLockGuard g(EngineLock);
  t.State = state;
  t.StateText = TaskStateText(i);
}

// Which protocol entry serves the task.
enum class TEntry { None, Http, Ftp, WindowsMedia, RealMedia, QuickTime, Rtmp };

TEntry EntryFor(const DownTaskInfo& t) {
  const int proto = ProtocolOfUrl(Trim(TaskTransferAddress(t)));
  if (t.StreamKind == skFlashRtmp || proto == pkRtmp) return TEntry::Rtmp;
  if (proto == pkFtp) return TEntry::Ftp;
  if (t.StreamKind == skWindowsMedia || t.StreamKind == skP2PTV || proto == pkMms) return TEntry::WindowsMedia;
  if (t.StreamKind == skRealMedia || (proto == pkRtsp && t.StreamKind != skQuickTime)) return TEntry::RealMedia;
  if (t.StreamKind == skQuickTime) return TEntry::QuickTime;
  if (proto == pkHttp) return TEntry::Http;
  return TEntry::None;
}

// Runs the entry; false when none is installed for it.
bool RunEntry(TDelvorThread& th, TEntry entry, const TDriverHooks& h) {
  DownTaskInfo& t = Task(th.TaskIndex);
  switch (entry) {
    case TEntry::Http:
      if (!h.HttpDownloadRun) return false;
      h.HttpDownloadRun(th);
      return true;
    case TEntry::Ftp: {
      if (t.CheckMode == 2) {
        // A probe fetches nothing over FTP: the file's facts are read from its address once the
        // run is over, as for an HTTP stream.
        th.ProbeStream = 1;
        if (SavePellDownLog* r = ConnectionRecord(t, th.ConnectionNo)) r->ConnState = csStopped;
        return true;
      }
      if (!h.FtpDownloadRun) return false;
      t.ProtocolVariant = 5;
      th.ConnKind = ckFtp;
      th.ListFileName = FtpListFileName(th.TaskIndex, th.ConnectionNo);
      h.FtpDownloadRun(th);
      if (SavePellDownLog* r = ConnectionRecord(t, th.ConnectionNo)) r->LastTick = 0;
      return true;
    }
    case TEntry::WindowsMedia:
      if (!h.DownloadWindowsMedia) return false;
      if (th.StartMode == kStartNew) {
        t.ProtocolVariant = 0;
        t.UsedProtocolVariant = 0;
      }
      h.DownloadWindowsMedia(th);
      return true;
    case TEntry::RealMedia:
      if (!h.DownloadRealMedia) return false;
      h.DownloadRealMedia(th);
      return true;
    case TEntry::QuickTime:
      if (!h.DownloadQuickTime) return false;
      h.DownloadQuickTime(th);
      return true;
    case TEntry::Rtmp:
      if (!h.RtmpDllDownloadRun) return false;
      h.RtmpDllDownloadRun(th);
      return true;
    case TEntry::None:
      break;
  }
  return false;
}

// The address of the day of a live recording whose broadcast has a URL rule.
void PrepareLiveUrl(DownTaskInfo& t, const TDriverHooks& h) {
  int id = 0;
  if (!h.MakeLiveBroadcastUrl || !LiveKeyId(t.CategoryText, id)) return;
  const int b = LiveBroadcastIndexById(id);
  if (b <= 0 || LiveBroadcasts.Item(b).UrlRuleOn != 1) return;
  const std::string url = Trim(h.MakeLiveBroadcastUrl(b));
  if (url.empty()) return;
  TLockGuard g(EngineLock);
  t.LiveUrlOfDay = url;
}

// --- The end of a transfer ---------------------------------------------------------------------

// The kinds of table a transfer fills.
enum class TTable { Bytes, Packets, Session };

TTable TableOf(const DownTaskInfo& t) {
  if (IsPacketRangeDownload(t)) return TTable::Packets;
  // RealMedia and QuickTime sessions over RTSP or PNM keep times in their ranges, not positions.
  if ((t.StreamKind == skRealMedia || t.StreamKind == skQuickTime) && t.StreamViaHttp == 0 &&
      ProtocolOfUrl(Trim(TaskTransferAddress(t))) != pkHttp)
    return TTable::Session;
  return TTable::Bytes;
}

// A record of the table is received: bytes or packets past its end, or marked done by its
// connection. A RealMedia session's time ranges count only by that mark (the joiner needs it on
// every range).
bool RangeComplete(const TRangeInfo& r, TTable table) {
  switch (table) {
    case TTable::Bytes:
      return ByteRangeComplete(r);
    case TTable::Packets:
      return PacketRangeComplete(r);
    case TTable::Session:
      break;
  }
  return r.RangeState == 2;
}

// The whole transfer is received. With several connections the one that ends last is not
// always the one that finished last: a connection asked for has perhaps not even started. So a
// range table decides for every kind that keeps one, not the state of the ending connection.
bool TransferComplete(DownTaskInfo& t, int conn, TTable table) {
  const bool connDone = ConnStateOf(t, conn) == csDone;
  // A QuickTime session keeps no ranges: its one connection says.
  if (table == TTable::Session && t.StreamKind != skRealMedia) return connDone;
  const bool second = table == TTable::Packets && t.StreamSet == 2;
  const std::vector<TRangeInfo>& ranges = second ? t.Ranges2 : t.Ranges;
  const int n = RangeTableCount(ranges, second ? t.RangeCount2 : t.RangeCount);
  // A reply without a size (an endless or unsized stream) has no table, and a live stream's
  // table does not end: its connection says.
  if (n == 0 || (table != TTable::Bytes && t.LiveStream == 1)) return connDone;
  for (int k = 0; k < n; ++k)
    if (!RangeComplete(ranges[k], table)) return false;
  return true;
}

// Another connection of the task is receiving, or was asked for and has not run yet.
bool OtherConnectionPending(DownTaskInfo& t, int conn) {
  const int n = static_cast<int>(t.ConnLogs.size());
  for (int c = 1; c <= n; ++c) {
    if (c == conn) continue;
    const int32_t s = t.ConnLogs[c - 1].ConnState;
    if (s == csRunning || s == csConnecting) return true;
  }
  return false;
}

void CloseLocalStream(DownTaskInfo& t) {
  TLockGuard g(EngineLock);
  delete t.LocalStream;
  t.LocalStream = nullptr;
}

// A finished byte download: the partial file gets the task's file name.
void FinishByteDownload(TDelvorThread& th) {
  const int i = th.TaskIndex;
  DownTaskInfo& t = Task(i);
  CloseLocalStream(t);
  bool renamed = true;
  {
    TLockGuard g(EngineLock);
    const std::string partial = t.LocalFile + ".sv@";
    if (FileExists(partial)) {
      // A file that appeared under the name meanwhile is kept: the download takes a free name.
      if (FileExists(t.LocalFile)) MakeUniqueLocalName(i);
      renamed = RenameFile(partial, t.LocalFile);
    }
    t.RangeCount = 0;
    t.OrderNo = 0;
    if (renamed) {
      t.Percent = 100;
      if (t.FileSize > 0 && t.DownloadedSize < t.FileSize) t.DownloadedSize = t.FileSize.Load();
    }
  }
  SavePending = 1;
  if (!renamed) {
    LogLine(th, llError, "Failed to rename filename");
    SetTaskState(i, tsError);
    return;
  }
  LogLine(th, llSuccess, "Download complete");
  SetTaskState(i, tsFinished);
}

// A finished stream download: its parts are joined by the finishing code.
void FinishStreamDownload(TDelvorThread& th, int mode, const TDriverHooks& h) {
  const int i = th.TaskIndex;
  CloseLocalStream(Task(i));
  if (!h.FinishDownload) {
    LogLine(th, llError, "The stream parts cannot be joined: no joiner is installed");
    SetTaskState(i, tsError);
    return;
  }
  {
    TLockGuard g(EngineLock);
    MergingList.AddUnique(std::to_string(i));
    Task(i).State = tsMerging;
    Task(i).StateText = TaskStateText(i);
  }
  h.FinishDownload(th, mode);
  SavePending = 1;
}

// A live recording whose address gave a playlist (ASX, "[playlist]" or a list of addresses): the
// broadcast becomes a group of the streams it lists, each a broadcast of its own (registered on the main thread, which owns the records).
void ExpandLivePlaylist(TDelvorThread& th) {
  const int i = th.TaskIndex;
  if (!IsTextFile(Task(i).LocalFile)) return;
  th.MetaUrls.Clear();
  if (!ParseAsxFile(th.MetaUrls, i) && !ParsePlaylistFile(th.MetaUrls, i)) return;
  std::vector<std::string> urls;
  for (int k = 0; k < th.MetaUrls.Count(); ++k)
    if (ProtocolOfUrl(Trim(th.MetaUrls[k])) >= 0) urls.push_back(Trim(th.MetaUrls[k]));
  th.MetaUrls.Clear();
  if (urls.empty()) return;
  auto expand = [&] {
    if (ExpandLiveBroadcastPlaylist(i, urls) > 0) LogLine(th, llProgress, "The live broadcast is a playlist: its streams were added to the live broadcast manager");
  };
  const ThreadId m = MainThreadId();
  if (m == 0 || m == GetCurrentThreadId())
    expand();
  else
    SendCall(m, expand);
}

// The addresses of a downloaded metafile become tasks of their own (the add dialog's option
// "Download all links in streaming media script file").
void ExpandMetafile(TDelvorThread& th) {
  const int i = th.TaskIndex;
  DownTaskInfo& t = Task(i);
  // A live recording's playlist is the broadcast manager's to expand.
  if (IsLiveKey(t.CategoryText)) {
    ExpandLivePlaylist(th);
    return;
  }
  if (t.AutoDownloadUrls == 0 || !IsTextFile(t.LocalFile)) return;
  th.MetaUrls.Clear();
  const bool musicPage = t.StreamKind == skFile && IsMusicSiteUrl(t.URL);
  if (musicPage)
    ParseStreamUrlList(th.MetaUrls, i);
  else if (!ParseAsxFile(th.MetaUrls, i) && !ParsePlaylistFile(th.MetaUrls, i))
    return;
  std::string category = t.CategoryText;
  if (category == "16" || category == "17" || category == "18") category = DefaultCategoryTree;
  const std::string saveDir = t.SaveDir;
  const int n = th.MetaUrls.Count();
  // The music page itself goes on with its first entry (the page resolution): the others become
  // tasks.
  for (int k = musicPage ? 1 : 0; k < n; ++k) {
    const std::string entry = th.MetaUrls[k];
    const int p = Pos("<NAME>", entry);
    TAddTaskParams a;
    a.URL = Trim(p > 0 ? Copy(entry, 1, p - 1) : entry);
    if (a.URL.empty()) continue;
    if (ProtocolOfUrl(a.URL) < 0) {
      LogLine(th, llProgress, "Skipped a playlist entry that is no address of a kind this program downloads: " + a.URL);
      continue;
    }
    if (p > 0) a.PageTitle = Trim(Copy(entry, p + 6));
    a.StreamKind = static_cast<uint8_t>(ClassifyUrl(a.URL));
    a.CategoryKey = category;
    a.SaveDir = saveDir;
    a.Queue = true;
    AddTaskIndex(a);
  }
  th.MetaUrls.Clear();
}

// What a finished download hands on: feeds, a SHOUTcast server's page, metafiles.
void AfterFinishedDownload(TDelvorThread& th, const TDriverHooks& h) {
  const int i = th.TaskIndex;
  DownTaskInfo& t = Task(i);
  if (t.State != tsFinished) return;
  const std::string file = t.LocalFile;
  if (t.CheckMode == 2) {
    ReadProbeDownload(th);
    return;
  }
  if (t.CategoryText == "17") {
    if (h.ParseRssFeedFile) h.ParseRssFeedFile(th, i, file);
    return;
  }
  if (t.CategoryText == "16" && t.SourceTaskId == 0) {
    if (h.ParsePodcastFeed) h.ParsePodcastFeed(th, i, file);
    TLockGuard g(EngineLock);
    t.LastCheckStamp = FormatDateTime("yyyymmddhhnn", Now());
    return;
  }
  // Once only: a server that keeps answering with its page does not restart the task for ever.
  if (th.StreamRestarted == 0 && Pos("text/html", LowerCase(t.ContentType)) > 0 && IsShoutcastAdminPage(i)) {
    // The address is a SHOUTcast server: the task starts over as an MP3 stream.
    LogLine(th, llProgress, "Change <General File Download> to <mp3 stream>, continue to download...");
    {
      TLockGuard g(EngineLock);
      t.StreamKind = skShoutcast;
      ClearTaskProgress(t, kProgressRanges | kProgressAllocation | kProgressReply | kProgressResume);
      t.State = tsRunning;
      t.StateText = TaskStateText(i);
    }
    th.RestartAsStream = 1;
    th.StreamRestarted = 1;
    th.StartMode = kStartNew;
    return;
  }
  ExpandMetafile(th);
}

bool KeepsSlotForResolution(const DownTaskInfo& t);

enum class TSettle {
  kByThis,   // this connection settled the run's end (or found it settled by its own entry)
  kNotOver,  // another connection is about to start and ends the run
  kByOther,  // another connection of the run has taken its end
};

// The connection that leaves no other running settles the task's end, unless the entry did. The
// run is settled once: the claim is made under the engine lock together with the look at the
// task's state, ranges and connections, so that a connection whose start came late and that
// also found itself the last one cannot settle the same run again (and, seeing the range table
// that a finished download has already given up, mark it stopped).
TSettle SettleTaskEnd(TDelvorThread& th, const TDriverHooks& h) {
  const int i = th.TaskIndex;
  DownTaskInfo& t = Task(i);
  TTable table;
  bool complete = false;
  {
    TLockGuard g(EngineLock);
    if (t.RunSettled != 0) return TSettle::kByOther;
    t.RunSettled = 1;
    if (t.State != tsRunning) return TSettle::kByThis;
    table = TableOf(t);
    complete = TransferComplete(t, th.ConnectionNo, table);
    if (!complete && OtherConnectionPending(t, th.ConnectionNo)) {
      t.RunSettled = 0;
      return TSettle::kNotOver;
    }
  }
  if (!complete) {
    CloseLocalStream(t);
    const bool stopped = t.StopRequested != 0 || ConnStateOf(t, th.ConnectionNo) == csStopped;
    // What was received stays for a later resume.
    if (table == TTable::Bytes) RebuildRangeTable(i);
    SavePending = 1;
    SetTaskState(i, stopped ? tsStopped : tsError);
    AfterTaskStateChange(i);
    return TSettle::kByThis;
  }
  if (table == TTable::Bytes) {
    FinishByteDownload(th);
    AfterFinishedDownload(th, h);
  } else if (t.StreamKind == skRealMedia) {
    FinishStreamDownload(th, 3, h);
  } else if (table == TTable::Packets) {
    FinishStreamDownload(th, 2, h);
  } else {
    // A QuickTime session leaves its side files for the movie builder: the main window builds
    // the movie and finishes the task (WM_USER+42 with the task).
    CloseLocalStream(t);
    SetTaskState(i, tsMerging);
    PostMessage(MainWindowHandle, WM_BUILD_MOVIES, static_cast<WPARAM>(i), 0);
  }
  // A finished download converts when the converter is set to (a page that is still to be
  // resolved into its video has not finished its download yet).
  if (t.State == tsFinished && !KeepsSlotForResolution(t) && h.AutoConvertFinishedTask)
    h.AutoConvertFinishedTask(i);
  AfterTaskStateChange(i);
  return TSettle::kByThis;
}

// The running slot stays taken for a repetition that the connection thread may start: a
// finished Flash video page, or a finished music-site page whose links are all downloaded.
bool KeepsSlotForResolution(const DownTaskInfo& t) {
  if (t.State != tsFinished || t.ResolveCount != 0) return false;
  if (t.StreamKind == skFlash) return true;
  return t.StreamKind == skFile && t.AutoDownloadUrls != 0 && IsMusicSiteUrl(t.URL);
}

}  // namespace

// --- State changes ---------------------------------------------------------------------------------

void AfterTaskStateChange(int i) {
  auto run = [i] {
    if (!ValidTaskIndex(i)) return;
    if (Task(i).ParentId > 0) UpdateGroupTaskState(i);
    const DownTaskInfo& t = Task(i);
    if (t.State == tsFinished && !IsLiveKey(t.CategoryText)) {
      int32_t id = 0;
      if (TryStrToInt(t.CategoryText, id)) UpdateCategoryCounts(id);
    }
    RecountTaskCounters();
    RefreshTaskInList(i);
    RepaintCategoryTree();
  };
  RunOnMainThread(run);
}

bool ConnectionIsStale(uint64_t lastTick, uint64_t nowTick, int32_t timeoutSeconds) {
  if (timeoutSeconds <= 0 || lastTick == 0) return false;
  return nowTick > lastTick + static_cast<uint64_t>(timeoutSeconds) * 1000;
}

// --- Hooks ----------------------------------------------------------------------------------------

void InstallDriverHooks(const TDriverHooks& hooks) {
  std::lock_guard<std::mutex> g(hooksMu);
  installedHooks = hooks;
}

TDriverHooks DriverHooks() {
  std::lock_guard<std::mutex> g(hooksMu);
  return installedHooks;
}

// --- The run ----------------------------------------------------------------------------------------

std::string TaskTransferAddress(const DownTaskInfo& t) {
  if (t.StreamKind == skFlash && !t.MediaUrl.empty()) return t.MediaUrl;
  if (!t.CurrentURL.empty()) return t.CurrentURL;
  if (IsLiveKey(t.CategoryText) && !t.LiveUrlOfDay.empty()) return t.LiveUrlOfDay;
  return t.URL;
}

void RunTaskDownload(TDelvorThread& th) {
  th.RestartAsStream = 0;
  if (th.RecreatedRun == 1) RecreateRunning = 1;
  th.LeftActive = 0;
  th.LastConnection = 0;
  th.SlotKept = 0;
  th.HandedOver = 0;
  th.MetaUrls.Clear();
  const int i = th.TaskIndex;
  const int c = th.ConnectionNo;
  if (!ValidTaskIndex(i)) return;
  DownTaskInfo& t = Task(i);
  const TDriverHooks h = DriverHooks();
  {
    TLockGuard g(EngineLock);
    if (th.StartMode == kStartAddedRange && (t.RunSettled != 0 || t.State != tsRunning)) {
      // The run this range was added to has ended, or is being ended, before this connection's
      // start came: there is nothing left for it, and the end is not its to settle.
      if (SavePellDownLog* r = ConnectionRecord(t, c); r != nullptr && r->ConnState == csConnecting)
        r->ConnState = csStopped;
      th.LeftActive = 1;
      return;
    }
    const int32_t before = t.ActiveConnCount++;
    // A new run of the task (not a range added to a running one): marks left over from an earlier
    // run no longer name connections about to start, and its end is still to be settled.
    if (before == 0 && th.StartMode != kStartAddedRange) {
      t.RunSettled = 0;
      const int n = static_cast<int>(t.ConnLogs.size());
      for (int k = 1; k <= n; ++k) {
        SavePellDownLog& r = t.ConnLogs[k - 1];
        if (k != c && (r.ConnState == csConnecting || r.ConnState == csRunning)) r.ConnState = csStopped;
      }
    }
    AddRunningConnection(i, c, th.ThreadSlot);
  }
  if (th.StartMode == kStartNew) PrepareLiveUrl(t, h);

  if (t.StopRequested != 0) {
    // The task was stopped before this connection began (an added range started late).
    if (SavePellDownLog* r = ConnectionRecord(t, c)) r->ConnState = csStopped;
  } else {
    const TEntry entry = EntryFor(t);
    if (!RunEntry(th, entry, h)) {
      LogLine(th, llError, "Error: no download engine is installed for this address: " + MaskUrlPassword(TaskTransferAddress(t)));
      if (SavePellDownLog* r = ConnectionRecord(t, c)) r->ConnState = csFailed;
    }
  }
  th.ConnKind = ckNone;
  // The entry may have moved the thread to another task (FTP chaining): the end concerns that one.
  if (!ValidTaskIndex(th.TaskIndex)) return;
  {
    TLockGuard g(EngineLock);
    // A connection that ended while receiving or connecting did not reach a result.
    if (SavePellDownLog* r = ConnectionRecord(Task(th.TaskIndex), th.ConnectionNo)) {
      if (r->ConnState == csRunning || r->ConnState == csConnecting) r->ConnState = csFailed;
    }
    RemoveRunningConnection(i, c, th.ThreadSlot);
    if (th.TaskIndex != i || th.ConnectionNo != c) RemoveRunningConnection(th.TaskIndex, th.ConnectionNo, th.ThreadSlot);
  }
  LeaveActiveConnection(th);
  if (th.HandedOver != 0) {
    // A fresh connection 1 goes on with the task: the run is not over.
    th.LastConnection = 0;
    return;
  }
  if (!th.LastConnection) return;
  EndTaskRun(th);
}

bool EndTaskRun(TDelvorThread& th) {
  if (!ValidTaskIndex(th.TaskIndex)) return false;
  const TSettle settled = SettleTaskEnd(th, DriverHooks());
  if (settled != TSettle::kByThis) {
    // Another connection is about to start and ends the run, or has ended it already: that one
    // gives back what the run holds.
    th.LastConnection = 0;
    return false;
  }
  DownTaskInfo& e = Task(th.TaskIndex);
  if (e.CheckMode == 2 || th.RestartAsStream != 0) {
    if (th.RestartAsStream != 0) ReleaseRunningSlot(th);
    return true;
  }
  if (KeepsSlotForResolution(e))
    th.SlotKept = 1;
  else
    ReleaseRunningSlot(th);
  return true;
}

bool LeaveActiveConnection(TDelvorThread& th) {
  if (th.LeftActive != 0) return th.LastConnection != 0;
  th.LeftActive = 1;
  if (!ValidTaskIndex(th.TaskIndex)) return false;
  DownTaskInfo& t = Task(th.TaskIndex);
  TLockGuard g(EngineLock);
  const int32_t left = t.ActiveConnCount - 1;
  t.ActiveConnCount = std::max(left, 0);
  th.LastConnection = left <= 0 ? 1 : 0;
  return th.LastConnection != 0;
}

void ReleaseRunningSlot(TDelvorThread& th) {
  if (th.SlotReleased != 0) return;
  th.SlotReleased = 1;
  th.SlotKept = 0;
  const int i = th.TaskIndex;
  if (!ValidTaskIndex(i)) return;
  DownTaskInfo& t = Task(i);
  {
    TLockGuard g(EngineLock);
    RunningList.RemoveAll(std::to_string(i));
    if (TLiveBroadcaseInfo* lb = LiveBroadcastOfTask(t)) {
      if (lb->RunningCount > 0) --lb->RunningCount;
      lb->Status = static_cast<uint8_t>(LiveBroadcastTaskState(lb->Id));
    }
  }
  RequestCounterRecount();
}

void ReleaseSite(TDelvorThread& th) {
  if (th.SiteReleased != 0 || !th.LastConnection) return;
  th.SiteReleased = 1;
  TLockGuard g(EngineLock);
  const int s = SiteIndexOfTask(th.TaskIndex);
  if (s > 0 && Sites.Item(s).RunningCount > 0) --Sites.Item(s).RunningCount;
}

void TakeRunningSlot(TDelvorThread& th) {
  const int i = th.TaskIndex;
  th.SlotKept = 0;
  if (th.SlotReleased == 0 || !ValidTaskIndex(i)) return;
  th.SlotReleased = 0;
  DownTaskInfo& t = Task(i);
  {
    TLockGuard g(EngineLock);
    RunningList.AddUnique(std::to_string(i));
    if (TLiveBroadcaseInfo* lb = LiveBroadcastOfTask(t)) {
      ++lb->RunningCount;
      lb->Status = 1;
    }
  }
  RequestCounterRecount();
}

void RequestAddedConnection(TDelvorThread& th, int conn) {
  const int i = th.TaskIndex;
  if (!ValidTaskIndex(i)) return;
  {
    TLockGuard g(EngineLock);
    SavePellDownLog* r = ConnectionRecord(Task(i), conn);
    // Without a record the main window starts no thread for the connection.
    if (r == nullptr) return;
    const int32_t before = r->ConnState;
    if (before != csRunning) r->ConnState = csConnecting;
    const bool posted = MainWindowHandle != 0 &&
                        PostMessage(MainWindowHandle, WM_START_CONNECTION, static_cast<WPARAM>(i),
                                    MakeConnectionParam(conn, kStartAddedRange));
    // Nothing will start: the mark must not hold the task's end back.
    if (!posted) {
      r->ConnState = before;
      return;
    }
  }
  TAddedConnectionHook hook;
  {
    std::lock_guard<std::mutex> g(hooksMu);
    hook = addedConnectionHook;
  }
  if (hook) hook(th, conn);
}

void SetAddedConnectionHook(TAddedConnectionHook hook) {
  std::lock_guard<std::mutex> g(hooksMu);
  addedConnectionHook = std::move(hook);
}

void HandOverConnection(TDelvorThread& th, int mode) {
  th.HandedOver = 1;
  // This connection leaves the count before its successor can enter it, so that the successor
  // is the one that ends the run.
  LeaveActiveConnection(th);
  if (MainWindowHandle != 0)
    PostMessage(MainWindowHandle, WM_START_CONNECTION, static_cast<WPARAM>(th.TaskIndex), MakeConnectionParam(1, mode));
}

bool WaitRetrySeconds(TDelvorThread& th, int64_t seconds) {
  if (!ValidTaskIndex(th.TaskIndex)) return false;
  DownTaskInfo& t = Task(th.TaskIndex);
  SavePellDownLog* r = ConnectionRecord(t, th.ConnectionNo);
  auto stopped = [&] { return r == nullptr || r->ConnState == csStopped; };
  if (stopped()) return false;
  TRetryClock& clock = RetryClock();
  const uint64_t deadline = clock.Ticks() + static_cast<uint64_t>(std::max<int64_t>(seconds, 0)) * 1000;
  r->LastTick = GetTickCount64();
  bool quit = false;
  for (;;) {
    const uint64_t now = clock.Ticks();
    if (now >= deadline) break;
    const DWORD w = clock.Wait(th, static_cast<DWORD>(deadline - now));
    if (w == WAIT_OBJECT_0) {
      // Set by a stop (which sets ConnState 0 first) or by a connection that took over this
      // one's range: the latter only ends this wait, as a fresh event per wait would.
      if (!stopped()) th.WaitEvent.ResetEvent();
      break;
    }
    if (w != WAIT_OBJECT_0 + 1) break;  // the time is up
    // A message: handled here, so that it does not end every later wait at once.
    if (ProcessMessages()) {
      quit = true;
      break;
    }
  }
  r->LastTick = GetTickCount64();
  return !quit && !stopped();
}

bool WaitBeforeRetry(TDelvorThread& th, int attempts) {
  if (!ValidTaskIndex(th.TaskIndex)) return false;
  SavePellDownLog* r = ConnectionRecord(Task(th.TaskIndex), th.ConnectionNo);
  if (r == nullptr || r->ConnState == csStopped) return false;
  if (!RetryAllowed(attempts)) return false;
  int64_t seconds = RetryWaitTime;
  if (NoLimitRetryQuan != 1) seconds = std::max<int64_t>(seconds, 1);
  return WaitRetrySeconds(th, seconds);
}

const char* const kMaximumErrorsText = "Failed to connect host, Encountered maximum errors, Download stopped";

bool RetryAllowed(int attempts) { return !(NoLimitRetryQuan == 1 && attempts >= MaxReConnQuan); }

void RequestCounterRecount() {
  RunOnMainThread([] { RecountTaskCounters(); });
}

// --- Engine routines ----------------------------------------------------------------------------

SavePellDownLog* ConnectionRecord(DownTaskInfo& t, int conn) {
  if (conn < 1 || conn > static_cast<int>(t.ConnLogs.size())) return nullptr;
  return &t.ConnLogs[conn - 1];
}

int64_t TaskTargetSize(TDelvorThread& th) {
  if (!ValidTaskIndex(th.TaskIndex)) return 0;
  const DownTaskInfo& t = Task(th.TaskIndex);
  if (!t.ZipMemberName.empty()) return t.ClipEndMs - t.ClipStartMs + 1;
  if (t.StreamSet == 1) return t.FileSize;
  if (t.StreamSet == 2) return t.FileSize2;
  return 0;
}

bool CreateSizedLocalFile(TDelvorThread& th, int mode, const std::string& fileName, int64_t size) {
  (void)mode;
  if (fileName.empty() || size < 1) return false;
  const std::string folder = ExcludeTrailingPathDelimiter(ExtractFilePath(fileName));
  if (!folder.empty() && !ForceDirectories(folder)) return false;
  TLockGuard g(EngineLock);
  if (Canceldiskspacemonitor == 0) {
    std::string volume = ValidTaskIndex(th.TaskIndex) ? Task(th.TaskIndex).SaveDir.str() : std::string();
    if (volume.empty()) volume = folder;
    // What the file already holds needs no new space: only its growth is compared.
    const int64_t held = std::max<int64_t>(GetFileSize(fileName), 0);
    if (size > held && DiskFreeBytes(volume) < size - held) {
      LogLine(th, llError, "Disk space is not enough and failed to create local file. Download canceled.");
      return false;
    }
  }
  th.Allocating = 1;
  bool ok = true;
  try {
    TFileStream f(fileName, FileExists(fileName) ? static_cast<uint16_t>(fmOpenReadWrite | fmShareDenyNone) : fmCreate);
    f.SetSize(size);
  } catch (const std::exception& e) {
    LogLine(th, llError, std::string("Failed to create file: ") + e.what());
    ok = false;
  }
  th.Allocating = 0;
  return ok;
}

bool IsPacketRangeDownload(const DownTaskInfo& t) {
  if (t.StreamKind != skWindowsMedia && t.StreamKind != skP2PTV) return false;
  return t.HttpStreaming == 1 || t.ProtocolVariant == 2 || t.ProtocolVariant == 3;
}

int CommitRangeProgress(TDelvorThread& th, int rangeIndex) {
  if (!ValidTaskIndex(th.TaskIndex)) return 0;
  DownTaskInfo& t = Task(th.TaskIndex);
  TLockGuard g(EngineLock);
  if (IsPacketRangeDownload(t)) {
    const bool second = t.StreamSet == 2;
    std::vector<TRangeInfo>& table = second ? t.Ranges2 : t.Ranges;
    const int n = RangeTableCount(table, second ? t.RangeCount2 : t.RangeCount);
    if (rangeIndex < 0 || rangeIndex >= n) return 0;
    TRangeInfo& r = table[rangeIndex];
    if (r.RangePackets > 0) {
      r.RangeStart += r.RangePackets;
      r.RangePackets = 0;
    }
    return 0;
  }
  const int n = RangeTableCount(t.Ranges, t.RangeCount);
  if (rangeIndex < 0 || rangeIndex >= n) return 0;
  TRangeInfo& r = t.Ranges[rangeIndex];
  if (r.RangeReceived > 0) {
    r.RangeStart += r.RangeReceived;
    r.RangeReceived = 0;
  }
  return 0;
}

namespace {

// The site login applies to an address when the site's host text is a prefix of it that ends at
// the end of the host (so "http://example.com" does not lend its login to example.com.other.org).
bool SiteLoginApplies(const TVKSiteInfo& s, const std::string& address) {
  const std::string host = Trim(s.Host);
  if (s.Removed != 0 || s.LoginEnabled == 0 || host.empty() || s.UserName.empty()) return false;
  if (!StartsText(host, address)) return false;
  if (address.size() == host.size() || host.back() == '/') return true;
  const char next = address[host.size()];
  return next == '/' || next == ':' || next == '?' || next == '#';
}

std::string DefaultPort(int variant) {
  switch (variant) {
    case 0:
    case 1:
      return "80";
    case 2:
      return IntToStr(MMSServerPort);
    case 3:
    case 4:
      return IntToStr(RTSPServerPort);
    case 5:
      return "21";
    case 6:
      return "1935";
    default:
      return "";
  }
}

}  // namespace

TTaskAddress SplitTaskAddress(int taskIndex, int protocolVariant) {
  TTaskAddress a;
  if (!ValidTaskIndex(taskIndex)) return a;
  const DownTaskInfo& t = Task(taskIndex);
  const std::string address = Trim(TaskTransferAddress(t));
  SplitUrl(address, a.Protocol, a.User, a.Password, a.Host, a.Port, a.Path);
  if (a.Port.empty()) a.Port = DefaultPort(protocolVariant);
  if (a.User.empty()) {
    const int n = SiteCount;
    for (int s = 1; s <= n; ++s) {
      const TVKSiteInfo& site = Sites.Item(s);
      if (!SiteLoginApplies(site, address)) continue;
      a.User = site.UserName;
      a.Password = site.Password;
      break;
    }
  }
  if (a.User.empty() && SameText(a.Protocol, "ftp")) {
    a.User = "anonymous";
    a.Password = FtpLoginEmail;
  }
  return a;
}

void SplitTaskUrl(TDelvorThread& th, int taskIndex) {
  if (!ValidTaskIndex(taskIndex)) return;
  TTaskAddress a = SplitTaskAddress(taskIndex, Task(taskIndex).ProtocolVariant);
  th.UrlProtocol = std::move(a.Protocol);
  th.UrlUser = std::move(a.User);
  th.UrlPassword = std::move(a.Password);
  th.UrlHost = std::move(a.Host);
  th.UrlPort = std::move(a.Port);
  th.UrlPath = std::move(a.Path);
}

void AddThreadLogLine(TDelvorThread&, int taskIndex0, int conn0, int level, const std::string& text) {
  // The level marks the lines that say why a connection failed.
  const bool failure = level == llError || (level == llReply && IsFailureReplyLine(text));
  AddConnLogLine(taskIndex0 + 1, conn0 + 1, text, failure);
}

void ShowMediaCheckerStatus(const std::string& text) {
  const TDriverHooks h = DriverHooks();
  if (h.ShowMediaCheckerStatus) h.ShowMediaCheckerStatus(text);
}


int ReportProbeFacts(TDelvorThread& th, const DownTaskInfo& t) {
  TCheckMediaInfo e;
  e.Name = Trim(t.URL);
  e.TimeLength = std::max<int64_t>(t.TimeLength, 0);
  e.FileSize = std::max<int64_t>(t.FileSize.Load(), 0);
  e.LiveStream = t.LiveStream != 0 ? 1 : 0;
  const int k = StoreCheckMediaInfo(e);
  th.ProbeReported = 1;
  const TDriverHooks h = DriverHooks();
  if (h.ShowCheckMediaFacts) h.ShowCheckMediaFacts(k);
  return k;
}

void ReadProbeDownload(TDelvorThread& th) {
  const int i = th.TaskIndex;
  DownTaskInfo& t = Task(i);
  const std::string file = t.LocalFile;
  th.MetaUrls.Clear();
  if (IsTextFile(file) && ParseAsxFile(th.MetaUrls, i) && th.MetaUrls.Count() > 0) {
    std::vector<std::string> urls;
    for (int k = 0; k < th.MetaUrls.Count(); ++k) urls.push_back(th.MetaUrls[k]);
    SetMetaFileUrls(urls);
    th.ProbeReported = 1;
    ShowMediaCheckerStatus("Succeed: Get the URLs from the meta file");
    const TDriverHooks h = DriverHooks();
    if (h.ShowMetaFileUrls) h.ShowMetaFileUrls();
  } else {
    // A reply small enough to be a metafile that is none: a short clip, read from the file.
    const TDriverHooks h = DriverHooks();
    int64_t ms = 0, size = 0;
    if (h.ReadStreamFacts && h.ReadStreamFacts(file, ms, size) && ms > 0) {
      t.TimeLength = ms;
      t.FileSize = GetFileSize(file);
      t.LiveStream = 0;
      ReportProbeFacts(th, t);
    }
  }
  th.MetaUrls.Clear();
  // A probe saves nothing.
  if (!file.empty()) DeleteFile(file);
}

void EndProbeRun(TDelvorThread& th) {
  if (!ValidTaskIndex(th.TaskIndex)) return;
  DownTaskInfo& t = Task(th.TaskIndex);
  if (th.ProbeStream != 0 && th.ProbeReported == 0 && t.StopRequested == 0) {
    const TDriverHooks h = DriverHooks();
    int64_t ms = 0, size = 0;
    const std::string url = TaskTransferAddress(t);
    if (h.ReadStreamFacts && h.ReadStreamFacts(url, ms, size)) {
      t.TimeLength = ms;
      if (t.FileSize.Load() <= 0) t.FileSize = size;
      // A stream with neither a length nor a duration goes on for as long as it is sent.
      t.LiveStream = (t.ContentLength.Load() <= 0 && ms <= 0) ? 1 : 0;
      ReportProbeFacts(th, t);
    }
  }
  th.ProbeStream = 0;
  // A probe saves nothing (a stopped one may have begun a metafile).
  if (!t.LocalFile.empty() && FileExists(t.LocalFile)) DeleteFile(t.LocalFile);
  if (th.ProbeReported == 0 && t.StopRequested == 0) ShowMediaCheckerStatus(TxtProbeFailed);
}

std::string FtpListFileName(int taskIndex, int conn) {
  return DataDir() + "tmp1" + Format("%04d", taskIndex) + "2" + Format("%04d", conn);
}
