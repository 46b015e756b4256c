#include "app/engine/ConnectionThread.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <map>

#include "app/core/EventLog.h"
#include "app/core/InterfaceTexts.h"
#include "app/core/LogMask.h"
#include "app/core/Settings.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/core/TaskView.h"
#include "app/core/WindowMessages.h"
#include "app/engine/DelvorThread.h"
#include "app/engine/FileUtils.h"
#include "app/engine/PageParsers.h"
#include "app/engine/TaskDriver.h"
#include "app/engine/UrlKinds.h"
#include "platform/Files.h"
#include "platform/Messages.h"
#include "platform/UiHooks.h"

const char* const kNoMediaInPageText = "The page gives no media address";

namespace {

int64_t SecondsOfDay(TDateTime t) { return std::llround((t - std::floor(t)) * 86400.0) % 86400; }

// Tasks running (probes not counted) and waiting, read from the task states now: the counters of
// the task store are recounted on the main thread and may not have caught up yet.
struct TTally {
  int Running = 0;
  int Waiting = 0;
};
TTally TallyTasks() {
  TTally r;
  const int n = TaskCount;
  for (int k = 0; k < n; ++k) {
    const DownTaskInfo& t = Tasks[k];
    const int32_t s = t.State;
    if (s == tsRunning && t.CheckMode != 2) ++r.Running;
    if (s == tsWaiting || s == tsQueued) ++r.Waiting;
  }
  return r;
}

// Prepares a finished page task for a new pass that fetches the address it resolved to.
void PrepareResolvedPass(TDelvorThread& th, DownTaskInfo& t, const std::string& address, const char* suffix) {
  const int i = th.TaskIndex;
  {
    TLockGuard g(EngineLock);
    t.MediaUrl = address;
    t.State = tsRunning;
    t.StateText = TaskStateText(i);
    t.CurrentURL.clear();
    t.ActiveConnCount = 0;
    // The media file is a new file, fetched from a new address.
    ClearTaskProgress(t, kProgressRanges | kProgressAllocation | kProgressReply | kProgressResume);
    if (t.FixedFileName.empty()) {
      const std::string name = !t.PageTitle.empty() ? t.PageTitle + suffix : MakeFileNameFromUrl(t.MediaUrl);
      t.SaveName = SanitizePathComponent(name, DefaultFileName());
      t.LocalFile = TaskLocalPath(t);
    }
  }
  th.StartMode = kStartNew;
  th.TotalSize = 0;
  th.NextRangePending = 0;
  RepaintCategoryTree();
  RepaintThreadTaskNode(i);
}

// Step of the run loop after a finished pass: a Flash video page or a music-site page resolves to
// the media address; true when a new pass is prepared. Only once per thread.
bool ResolvePage(TDelvorThread& th, DownTaskInfo& t) {
  if (t.ResolveCount != 0 || t.State != tsFinished || !th.LastConnection) return false;
  std::string address;
  const char* suffix = nullptr;
  if (t.StreamKind == skFlash) {
    address = Trim(ResolveVideoPage(th.TaskIndex));
    suffix = ".MP4";
  } else if (t.StreamKind == skFile && IsMusicSiteUrl(t.URL)) {
    address = Trim(ResolveStreamUrlPage(th.TaskIndex));
    suffix = ".mp3";
  } else {
    return false;
  }
  th.ResolvedAddress = address;
  const bool usable = LowerCase(Copy(address, 1, 7)) == "http://";
  if (usable) {
    // The video page has served: the media file takes its place.
    if (t.StreamKind == skFlash) DeleteFile(t.LocalFile);
    PrepareResolvedPass(th, t, address, suffix);
    TakeRunningSlot(th);
  } else if (t.StreamKind == skFlash) {
    // The page names no media the program can fetch: the task did not get its video. It ends in
    // error and keeps the page, so that nothing the server sent is lost.
    TLockGuard g(EngineLock);
    t.State = tsError;
    t.StateText = TaskStateText(th.TaskIndex);
    AddThreadLogLine(th, th.TaskIndex - 1, th.ConnectionNo - 1, 4, kNoMediaInPageText);
  }
  t.ResolveCount = t.ResolveCount + 1;
  return usable;
}

// The task became an MP3 stream: its page goes and the run starts over on the task's URL.
void PrepareStreamRestart(TDelvorThread& th, DownTaskInfo& t) {
  th.StreamFileOpened = 0;
  {
    TLockGuard g(EngineLock);
    t.CurrentURL = t.URL;
    if (FileExists(t.LocalFile)) DeleteTaskFile(th.TaskIndex, t.LocalFile);
    t.State = tsRunning;
    t.StateText = TaskStateText(th.TaskIndex);
  }
  TakeRunningSlot(th);
}

// Follow-ups in a row whose broken recording got no data, per broadcast id (under EngineLock).
// A server that breaks every recording at once would otherwise get a new task in a tight loop
// until the broadcast ends.
std::map<int, int> EmptyFollowUps;
constexpr int kMaxEmptyFollowUps = 5;

// A live recording that broke off is recorded on by a new task at the front of the queue.
void AddLiveFollowUp(DownTaskInfo& t) {
  int id = 0;
  if (!LiveKeyId(t.CategoryText, id)) return;
  if (t.IcyReply == 0 && t.LiveStream != 1) return;
  if (t.StopRequested != 0) return;
  const int b = LiveBroadcastIndexById(id);
  if (b <= 0) return;
  TLiveBroadcaseInfo& lb = LiveBroadcasts.Item(b);
  if (!LiveRecordingContinues(lb, Now())) return;
  int& empty = EmptyFollowUps[id];
  if (t.DownloadedSize > 0) {
    empty = 0;
  } else if (++empty > kMaxEmptyFollowUps) {
    empty = 0;
    return;
  }
  lb.TimeDone = 0;
  lb.SizeDone = 0;
  TAddTaskParams p;
  p.URL = Trim(lb.URL);
  p.CategoryKey = Trim("!" + IntToStr(lb.Id));
  p.QueuePlace = 1;
  p.SizeLimit = lb.SizeLimit;
  p.TimeLimit = lb.TimeLimit;
  p.Queue = true;
  p.StopAtBroadcastEnd = 1;
  p.CapturedHeadersMode = -1;
  if (AddTaskIndex(p) <= 0) return;
  ++lb.RecordCount;
  ++lb.RunningCount;
  ++lb.RecordTally;
}

void StartNextIfRoom(TDelvorThread& th) {
  if (TallyTasks().Running >= MaxDownTaskQuan) return;
  if (MainWindowHandle != 0) PostMessage(MainWindowHandle, WM_START_QUEUED_TASKS, 0, 0);
  if (th.ThreadSlot > 0) DelvorThreads.SetUsed(th.ThreadSlot, 0);
}

void Bookkeeping(TDelvorThread& th, DownTaskInfo& t) {
  const int i = th.TaskIndex;
  TLockGuard g(EngineLock);
  try {
    RefreshTaskInList(i);
    if (th.LastConnection) AddLiveFollowUp(t);
    // A robot item follows its task to the end of its run.
    if (th.LastConnection && t.State != tsRunning) CopyStateToRobotItem(t);
    RequestCounterRecount();
    StartNextIfRoom(th);
    // A repetition that did not come: the slot kept for it goes back.
    if (th.SlotKept != 0) {
      ReleaseRunningSlot(th);
      RepaintCategoryTree();
    }
    // The running list names the task until its run is over.
    if (t.State != tsRunning) RunningList.Remove(std::to_string(i));
    StartNextIfRoom(th);
    if (t.CheckMode == 0) {
      const TTally now = TallyTasks();
      if (RobotQueue.Count() + now.Waiting + now.Running <= 0 && MainWindowHandle != 0)
        SendMessage(MainWindowHandle, WM_DOWNLOADS_IDLE, 0, 0);
    }
  } catch (const std::exception& e) {
    fprintf(stderr, "connection %d of task %d: bookkeeping failed: %s\n", th.ConnectionNo, i, e.what());
  }
}

void FinishNotices(TDelvorThread& th, DownTaskInfo& t) {
  if (!th.LastConnection) return;
  const int32_t s = t.State;
  if (s != tsFinished && s != tsMerging) return;
  if (t.LengthMode != 0 || (t.CategoryText == "16" && t.SourceTaskId == 0)) return;
  LastFinishedTask = th.TaskIndex;
  if (t.CheckMode != 2 && DisableBalloon == 0)
    ShowTrayNotice("Download Finished", FinishNoticeText(t.SaveName, t.URL), TNoticeKind::Info, 10);
  if (VirusCheckFiles == 1 && FileExists(ScanProgram) && IsVirusCheckFileType(ExtractFileExt(t.SaveName)) &&
      MainWindowHandle != 0)
    PostMessage(MainWindowHandle, WM_VIRUS_CHECK_FILE, static_cast<WPARAM>(th.TaskIndex), 0);
}

}  // namespace

std::string ConnectionEndText(int state) {
  switch (state) {
    case tsFinished:
      return "Download Finished";
    case tsStopped:
      return "Download Stop";
    case tsError:
      return "Download Error";
    default:
      return "Download ??? code " + IntToStr(state);
  }
}

bool LiveRecordingContinues(const TLiveBroadcaseInfo& b, TDateTime now) {
  if (b.ContinueUntilStopped == 0) return false;
  if (b.ScheduleMode == 0) return true;
  TDateTime end = 0;
  if (!TryStrToTime(Trim(b.EndTime), end)) return false;
  return SecondsOfDay(end) >= SecondsOfDay(now);
}

std::string FinishNoticeText(const std::string& saveName, const std::string& url) {
  return "FileName: " + saveName + "\r" + "URL: " + Copy(MaskUrlPassword(url), 1, 50);
}

void RunConnectionThread(TDelvorThread& th) {
  if (!ValidTaskIndex(th.TaskIndex)) {
    if (MainWindowHandle != 0) PostMessage(MainWindowHandle, WM_START_QUEUED_TASKS, 0, 0);
    return;
  }
  Task(th.TaskIndex).ResolveCount = 0;
  for (;;) {
    bool done = true;
    th.ConnKind = ckNone;
    RunTaskDownload(th);
    th.ConnKind = ckNone;
    DownTaskInfo& t = Task(th.TaskIndex);
    if (t.CheckMode == 2) {
      EndProbeRun(th);
      ProbeTaskIndex = 0;
      const TDriverHooks h = DriverHooks();
      if (h.SetCheckButtonCaption) h.SetCheckButtonCaption(TxtCheck);
    }
    if (th.RecreatedRun == 1 && ValidTaskIndex(th.SourceTaskIndex)) Task(th.SourceTaskIndex).RecreateRequested = 0;
    if (ResolvePage(th, t)) done = false;
    if (th.LastConnection) AddEventLogEntry(th.TaskIndex, t.URL, ConnectionEndText(t.State));
    if (th.RestartAsStream != 0) {
      PrepareStreamRestart(th, t);
      done = false;
    }
    if (done) {
      ReleaseSite(th);
      break;
    }
  }
  DownTaskInfo& t = Task(th.TaskIndex);
  Bookkeeping(th, t);
  FinishNotices(th, t);
}

void InstallConnectionThread() { SetConnectionBody(RunConnectionThread); }
