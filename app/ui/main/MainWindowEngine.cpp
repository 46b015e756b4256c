#include "app/ui/main/MainWindowEngine.h"

#include <time.h>

#include <cstdio>
#include <string>

#include "app/core/LiveBroadcastRecords.h"
#include "app/core/PodcastPublic.h"
#include "app/core/Settings.h"
#include "app/core/TaskList.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/core/TaskView.h"
#include "app/core/WindowMessages.h"
#include "app/engine/DelvorThread.h"
#include "app/engine/FileUtils.h"
#include "app/engine/MergeDataThread.h"
#include "app/engine/TaskDriver.h"
#include "app/engine/VKDownThread.h"
#include "app/engine/WorkerHooks.h"
#include "app/media/ConvertThread.h"
#include "app/media/VideoRobot.h"
#include "app/media/VideoSearch.h"
#include "app/ui/main/CaptureControl.h"
#include "app/protocols/http/VKGetDataFromServerThread.h"
#include "app/ui/main/MovieBuilding.h"
#include "platform/Files.h"
#include "platform/Messages.h"
#include "platform/Process.h"
#include "platform/Strings.h"

uint8_t PodcastCheckDone = 0;
std::string StoredUrlText;
std::string StoredUrlText2;

namespace {

IMainEngineView nullView;

// The window timer of the progress saves.
constexpr UINT_PTR kProgressSaveTimer = 1;
constexpr UINT_PTR kLiveScheduleTimer = 2;
constexpr UINT_PTR kPodcastCheckTimer = 3;

// The live thread of a connection, reached only through its validated slot.
TDelvorThread* ConnThread(const SavePellDownLog& r) {
  const int32_t slot = r.ThreadSlot;
  return slot > 0 ? DelvorThreads.Thread(slot) : nullptr;
}

// Creates and starts one connection thread in a new slot, which the connection's record names.
TDelvorThread* LaunchConnection(int taskIndex, int conn, int mode, uint8_t recreated, int sourceTask) {
  SavePellDownLog* r = ConnectionRecord(Task(taskIndex), conn);
  const int32_t slot = DelvorThreads.Append();
  DelvorThreads.SetUsed(slot, 1);
  if (r) r->ThreadSlot = slot;
  return LaunchWorker<TDelvorThread>(DelvorThreadEnded, [&](TDelvorThread& th) {
    th.RecreatedRun = recreated;
    th.TaskIndex = taskIndex;
    th.ConnectionNo = conn;
    th.StartMode = mode;
    th.ThreadSlot = slot;
    th.SourceTaskIndex = sourceTask;
    DelvorThreads.SetThread(slot, &th);
  });
}

}  // namespace

void InstallVideoRobotHooks(TMainEngineHooks& engineHooks) {
  engineHooks.RobotItemTaskIndex = HarvoItemTaskIndex;
  engineHooks.RobotItemLink = HarvoItemLink;
  InstallVideoRobotTaskHooks();
}

TMainWindowEngine::TMainWindowEngine(IMainEngineView* view) : view_(view) {
  RtmpSlotCount = kRtmpSlots;
  for (auto& f : RtmpSlotFlags) f = 0;
  RegisterHandlers();
  hwnd_ = AllocateHWnd([this](HWND, UINT msg, WPARAM w, LPARAM l) { return Proc(msg, w, l); });
  MainWindowHandle = hwnd_;
}

TMainWindowEngine::~TMainWindowEngine() {
  StopProgressSaves();
  KillTimer(hwnd_, kLiveScheduleTimer);
  KillTimer(hwnd_, kPodcastCheckTimer);
  // No conversion outlives the window: what is still encoding stops and leaves no output.
  StopAllConversions();
  if (MainWindowHandle == hwnd_) MainWindowHandle = 0;
  DeallocateHWnd(hwnd_);
}

void TMainWindowEngine::SetView(IMainEngineView* view) { view_ = view; }

IMainEngineView& TMainWindowEngine::View() { return view_ ? *view_ : nullView; }

LRESULT TMainWindowEngine::Proc(UINT msg, WPARAM w, LPARAM l) {
  LRESULT result = 0;
  table_.Dispatch(msg, w, l, result);
  return result;
}

void TMainWindowEngine::RegisterHandlers() {
  auto task = [](WPARAM w) { return static_cast<int>(static_cast<intptr_t>(w)); };
  table_.Register(WM_START_QUEUED_TASKS, [this](WPARAM, LPARAM) -> LRESULT {
    WMStartQueuedTasks();
    return 0;
  });
  table_.Register(WM_START_CONNECTION, [this, task](WPARAM w, LPARAM l) -> LRESULT {
    WMStartConnection(task(w), l);
    return 0;
  });
  table_.Register(WM_STOP_TASK, [this, task](WPARAM w, LPARAM l) -> LRESULT {
    WMStopTask(task(w), static_cast<int>(l));
    return 0;
  });
  table_.Register(WM_QUIT_CONNECTION_THREAD, [this, task](WPARAM w, LPARAM l) -> LRESULT {
    WMQuitConnectionThread(task(w), static_cast<int>(l));
    return 0;
  });
  table_.Register(WM_DOWNLOADS_IDLE, [this](WPARAM, LPARAM) -> LRESULT {
    WMDownloadsIdle();
    return 0;
  });
  table_.Register(WM_SAVE_TASK_LIST, [this](WPARAM, LPARAM) -> LRESULT {
    WMSaveTaskList();
    return 0;
  });
  table_.Register(WM_RECREATE_TASK, [this, task](WPARAM w, LPARAM) -> LRESULT {
    WMRecreateTask(task(w));
    return 0;
  });
  table_.Register(WM_START_MERGE_DATA, [this](WPARAM w, LPARAM) -> LRESULT {
    WMStartMergeData(LOBYTE(w));
    return 0;
  });
  table_.Register(WM_CHECK_NEW_VERSION, [this](WPARAM w, LPARAM) -> LRESULT {
    WMCheckNewVersion(LOBYTE(w));
    return 0;
  });
  table_.Register(WM_START_ZIP_PREVIEW, [this](WPARAM, LPARAM l) -> LRESULT {
    WMStartZipPreview(l);
    return 0;
  });
  table_.Register(WM_CANCEL_ZIP_PREVIEW, [this, task](WPARAM w, LPARAM) -> LRESULT {
    WMCancelZipPreview(task(w));
    return 0;
  });
  table_.Register(WM_STORE_URL_PAIR, [this](WPARAM, LPARAM l) -> LRESULT {
    WMStoreUrlPair(l);
    return 0;
  });
  table_.Register(WM_CHECK_PODCAST_UPDATES, [this](WPARAM, LPARAM) -> LRESULT {
    WMCheckPodcastUpdates(podcastClock_ ? podcastClock_() : Now());
    return 0;
  });
  table_.Register(WM_VIRUS_CHECK_FILE, [this, task](WPARAM w, LPARAM) -> LRESULT {
    WMVirusCheckFile(task(w));
    return 0;
  });
  table_.Register(WM_TIMER, [this](WPARAM w, LPARAM) -> LRESULT {
    if (w == kProgressSaveTimer) ProgressSaveTick();
    if (w == kLiveScheduleTimer) LiveScheduleTick();
    if (w == kPodcastCheckTimer) PodcastScheduleTick();
    if (w == kMovieBuildTimer) MovieBuildTick(hwnd_);
    return 0;
  });
  table_.Register(WM_BUILD_MOVIES, [this](WPARAM w, LPARAM) -> LRESULT {
    // A finished QuickTime session names its task; a bare post works the queue.
    if (w > 0) MovieQueue.Add(IntToStr(static_cast<int>(w)));
    WMBuildMovies(hwnd_);
    return 0;
  });
  // WM_USER+56: the converter starts the task's conversion thread.
  EnableConversions();
  table_.Register(WM_CONVERT_TASK, [](WPARAM w, LPARAM) -> LRESULT {
    WMConvertTask(static_cast<int>(static_cast<intptr_t>(w)));
    return 0;
  });
  RegisterCaptureMessages(table_);
  // The browser plug-in's notice carries addresses of another process: nothing is read.
  // The video search: pending sites get threads up to the limit; each ending search posts it again.
  table_.Register(WM_START_SEARCH, [](WPARAM, LPARAM) -> LRESULT {
    StartPendingSearches();
    return 0;
  });
  // The video robot: each message runs one batch of its phase on the robot's worker threads.
  table_.Register(WM_START_HARVO_CRAWL, [](WPARAM, LPARAM) -> LRESULT {
    ResumeHarvoCrawl();
    return 0;
  });
  table_.Register(WM_START_HARVO_PARSE, [](WPARAM, LPARAM) -> LRESULT {
    ResumeHarvoThumbnails();
    return 0;
  });
  table_.Register(WM_STOP_HARVO_PARSE, [](WPARAM, LPARAM) -> LRESULT {
    StopHarvoThumbnails();
    return 0;
  });
  table_.Register(WM_DEBUG_NOTICE, [](WPARAM, LPARAM) -> LRESULT { return 0; });
  // A text with no reader in the program: copied out of the record and dropped.
  table_.Register(WM_RECEIVE_TEXT, [](WPARAM, LPARAM l) -> LRESULT {
    if (l != 0) {
      const auto* rec = reinterpret_cast<const TReceiveTextRecord*>(l);
      (void)FixedFieldText(rec->Text, sizeof rec->Text);
    }
    return 0;
  });
}

// --- Scheduling -------------------------------------------------------------------------------------

void TMainWindowEngine::WMStartQueuedTasks() {
  while ((!WaitingQueue.Empty() || !RobotQueue.Empty()) && RunningTaskCount < MaxDownTaskQuan) {
    // The first waiting task that may start now: entries that are no number are passed over (and
    // stay), as are RTMP-library tasks while all their slots are taken.
    int taken = 0;
    const std::vector<std::string> queue = WaitingQueue.Snapshot();
    for (size_t k = 0; k < queue.size(); ++k) {
      int32_t i = 0;
      if (!TryStrToInt(Trim(queue[k]), i)) continue;
      if (ValidTaskIndex(i) && Task(i).StreamKind == skFlashRtmp && RtmpRunningCount >= RtmpSlotCount) continue;
      WaitingQueue.Delete(static_cast<int>(k));
      taken = i;
      break;
    }
    if (taken != 0) {
      RecountTaskCounters();
      RepaintCategoryTree();
      if (!ValidTaskIndex(taken) || Task(taken).CheckMode != 2) View().StartTrayAnimation();
      if (!StartTask(taken)) StopTrayIfNothingRuns();
      continue;
    }
    if (RunningTaskCount >= MaxDownTaskQuan || RobotQueue.Empty()) return;
    // A video-robot item: its task starts again, or a task is made for it.
    std::string entry;
    if (!RobotQueue.PopFront(entry)) return;
    int32_t item = 0;
    if (!TryStrToInt(Trim(entry), item) || item <= 0) continue;
    if (!Hooks.RobotItemTaskIndex || !Hooks.RobotItemLink) {
      fprintf(stderr, "scheduler: video robot item %d cannot become a task in this program\n", item);
      continue;
    }
    const int existing = Hooks.RobotItemTaskIndex(item);
    if (existing > 0) {
      if (!ValidTaskIndex(existing)) continue;
      DownTaskInfo& t = Task(existing);
      t.State = tsWaiting;
      t.StateText = TaskStateText(existing);
      View().StartTrayAnimation();
      if (!StartTask(existing)) StopTrayIfNothingRuns();
      continue;
    }
    std::string url, title, description;
    if (!Hooks.RobotItemLink(item, url, title, description)) continue;
    TAddTaskParams p;
    p.URL = url;
    p.PageTitle = title;
    p.Memo = description;
    p.CategoryKey = "18";
    p.FeedIndex = item;
    const int added = AddTaskIndex(p);
    if (added <= 0) continue;
    Task(added).State = tsQueued;
    Task(added).StateText = TaskStateText(added);
    View().StartTrayAnimation();
    if (!StartTask(added)) StopTrayIfNothingRuns();
  }
}

void TMainWindowEngine::StopTrayIfNothingRuns() {
  // The idle notice that stops the animation comes from the last connection thread: a task that
  // could not start has none, and the icon would cycle with nothing to show.
  if (RunningTaskCount == 0 && DelvorThreads.LiveCount() == 0) View().StopTrayAnimation();
}

// --- Connections ------------------------------------------------------------------------------------

void TMainWindowEngine::WMStartConnection(int taskIndex, LPARAM l) {
  const int conn = ConnectionOfParam(l);
  const int mode = StartModeOfParam(l);
  // Only a connection that the task has a record for can be stopped and watched later; the
  // records are not grown here, as running connections of the task may be using them.
  if (!ValidTaskIndex(taskIndex) || ConnectionRecord(Task(taskIndex), conn) == nullptr || mode < kStartNew ||
      mode > kStartAddedRange) {
    fprintf(stderr, "main window: no connection started for task %d, parameter %ld\n", taskIndex,
            static_cast<long>(l));
    return;
  }
  LaunchConnection(taskIndex, conn, mode, 0, 0);
  StartProgressSaves();
}

void TMainWindowEngine::WMStopTask(int taskIndex, int conn) {
  if (taskIndex <= 0 || !ValidTaskIndex(taskIndex)) return;
  DownTaskInfo& t = Task(taskIndex);
  if (t.StreamKind == skFlashRtmp) {
    if (SavePellDownLog* r = ConnectionRecord(t, 1)) {
      r->ConnState = csStopped;
      // The event is set whether the thread waits now or not: a stop that comes just before
      // its wait is kept and ends that wait at once, as for every other kind.
      if (TDelvorThread* th = ConnThread(*r)) th->WaitEvent.SetEvent();
    }
    // The connection clears the entry under the lock before it unloads the library.
    TLockGuard g(RtmpEntryLock);
    if (t.StopRtmpProc) reinterpret_cast<TStopGetRtmpStream>(t.StopRtmpProc)(MainWindowHandle, taskIndex, 1);
    return;
  }
  const int n = static_cast<int>(t.ConnLogs.size());
  for (int c = 1; c <= n; ++c) {
    if (conn != 0 && c != conn) continue;
    SavePellDownLog& r = t.ConnLogs[c - 1];
    TDelvorThread* th = ConnThread(r);
    if (!th) continue;
    r.ConnState = csStopped;
    StopConnectionThread(*th);
  }
}

void TMainWindowEngine::WMQuitConnectionThread(int taskIndex, int conn) {
  if (taskIndex < 1 || conn < 1 || !ValidTaskIndex(taskIndex)) return;
  SavePellDownLog* r = ConnectionRecord(Task(taskIndex), conn);
  if (!r) return;
  TDelvorThread* th = ConnThread(*r);
  if (th) PostMessage(th->SocketWindow, WM_QUIT, 0, 0);
}

void TMainWindowEngine::WMRecreateTask(int taskIndex) {
  if (taskIndex <= 0 || !ValidTaskIndex(taskIndex) || ProgramExiting || RecreateRunning != 0) return;
  const int parent = ParentTaskIndex(taskIndex);
  if (parent <= 0) return;
  // A one-connection task from the parent's URL, made as every task is made (safe names and
  // paths), then set running outside the queue.
  TAddTaskParams p;
  p.URL = Task(parent).URL;
  p.CategoryKey = DefaultCategoryTree;
  p.ThreadCount = 1;
  p.SaveDir = DefaultDownToPath;
  p.NameFixed = CreatelocalfolderrefertoURL;
  p.AutoDownloadUrls = 1;
  const int added = AddTaskIndex(p);
  if (added <= 0) return;
  DownTaskInfo& t = Task(added);
  t.CheckMode = 1;
  t.StreamKind = skFile;
  t.FileSize = 0;
  t.DownloadedSize = 0;
  // It runs beside the queue: not in WaitingQueue or RunningList, and no slot of the job limit.
  t.OutsideQueue = 1;
  t.State = tsRunning;
  t.StateText = TaskStateText(added);
  RecountTaskCounters();
  RecreateRunning = 1;
  // The thread gets a slot like every connection, so that a stop reaches it.
  RecreateThread = LaunchConnection(added, 1, kStartNew, 1, taskIndex);
  StartProgressSaves();
}

// --- Follow-ups -------------------------------------------------------------------------------------

void TMainWindowEngine::WMDownloadsIdle() {
  StopProgressSaves();
  View().StopTrayAnimation();
  if (SavePending != 0) {
    SavePending = 0;
    PostMessage(hwnd_, WM_SAVE_TASK_LIST, 0, 0);
  }
  if (AutoShutDown != 0) PostMessage(hwnd_, WM_SHOW_SHUTDOWN_WIN, 0, 0);
}

void TMainWindowEngine::WMSaveTaskList() {
  // A failed save tells the user itself and keeps SavePending for the next round.
  SaveTaskList(TaskListFile, false);
}

void TMainWindowEngine::WMStoreUrlPair(LPARAM l) {
  if (l == 0) return;
  const auto* rec = reinterpret_cast<const TCaughtUrlRecord*>(l);
  StoredUrlText = FixedFieldText(rec->Url, sizeof rec->Url);
  StoredUrlText2 = FixedFieldText(rec->Text2, sizeof rec->Text2);
}

int TMainWindowEngine::WMCheckPodcastUpdates(TDateTime now) {
  PodcastCheckDone = 1;
  const std::string stampNow = FormatDateTime("yyyymmddhhnn", now);
  const int32_t today = StrToIntDef(FormatDateTime("yyyymmdd", now), 0);
  const int32_t weekAgo = StrToIntDef(FormatDateTime("yyyymmdd", IncDay(now, -7)), 0);
  int queued = 0;
  const int n = TaskCount;
  for (int i = 1; i <= n; ++i) {
    DownTaskInfo& t = Task(i);
    if (t.State == tsDeleted || t.CategoryText != "16" || t.SourceTaskId != 0 || t.ScheduledCheck == 0) continue;
    // A feed that runs or waits already is not queued a second time (two runs of one task would
    // write the same files at once).
    if (t.State == tsRunning || t.State == tsWaiting || t.State == tsQueued) continue;
    const std::string& stamp = t.LastCheckStamp;
    bool due = false;
    switch (CheckNewEpisodes) {
      case 0: {
        int64_t minutes = 0;
        due = stamp.empty() || (MinutesBetweenStamps(stampNow, stamp, minutes) && minutes >= 61);
        break;
      }
      case 1:
        due = stamp.empty() || StrToIntDef(Copy(stamp, 1, 8), 0) < today;
        break;
      case 2:
        due = stamp.empty() || StrToIntDef(Copy(stamp, 1, 8), 0) < weekAgo;
        break;
      default:
        break;
    }
    if (!due) continue;
    t.LastCheckStamp = stampNow;
    QueueFeedCheck(i, tsQueued);
    ++queued;
  }
  if (queued > 0) {
    RecountTaskCounters();
    RepaintCategoryTree();
    PostMessage(hwnd_, WM_START_QUEUED_TASKS, 0, 0);
  }
  return queued;
}

void TMainWindowEngine::WMVirusCheckFile(int taskIndex) {
  if (taskIndex <= 0 || !ValidTaskIndex(taskIndex)) return;
  const std::string file = Task(taskIndex).LocalFile;
  const std::string program = Trim(ScanProgram);
  if (file.empty() || !FileExists(file) || program.empty()) return;
  // The parameters and the file go to the scanner as arguments, never through a shell.
  std::vector<std::string> args = SplitCommandLine(ScanParameters);
  args.push_back(file);
  const TProcessResult r = StartProcess(program, args);
  if (r.Started)
    ReleaseProcess(r.Pid);
  else
    fprintf(stderr, "main window: the virus scanner %s did not start: %s\n", program.c_str(), r.Error.c_str());
}

// --- Other worker threads -----------------------------------------------------------------------------

void TMainWindowEngine::WMStartMergeData(uint8_t mode) {
  if (MergeRestart != 0) {
    if (MergeThread) MergeThread->Terminate();
    MergeRestart = 0;
  }
  if (MergeRunning != 0) return;
  MergeRunning = 1;
  LaunchWorker<TMergeDataThread>(MergeThreadEnded, [&](TMergeDataThread& th) {
    th.MergeMode = mode;
    MergeThread = &th;
  });
}

void TMainWindowEngine::WMCheckNewVersion(uint8_t mode) {
  if (UpdateCheckBusy != 0) return;
  UpdateCheckBusy = 1;
  UpdateCheckDaily = mode;
  LaunchWorker<TVKGetDataFromServerThread>(UpdateCheckThreadEnded,
                                           [&](TVKGetDataFromServerThread& th) { UpdateCheckThread = &th; });
}

void TMainWindowEngine::WMStartZipPreview(LPARAM l) {
  if (l == 0) return;
  const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
  if (cds->lpData == nullptr || cds->cbData < sizeof(int32_t)) return;
  int32_t taskIndex = 0;
  memcpy(&taskIndex, cds->lpData, sizeof taskIndex);
  if (taskIndex <= 0 || !ValidTaskIndex(taskIndex)) return;
  LaunchWorker<TVKDownThread>(ZipPreviewThreadEnded, [&](TVKDownThread& th) {
    th.PreviewTask = taskIndex;
    ZipPreviewThreads.push_back(&th);
  });
}

void TMainWindowEngine::WMCancelZipPreview(int taskIndex) {
  if (TVKDownThread* th = FindZipPreviewThread(taskIndex)) th->PreviewHttp.Abort();
  if (taskIndex <= 0 || !ValidTaskIndex(taskIndex)) return;
  Task(taskIndex).ZipPreviewState = 5;
  View().ZipPreviewCancelled(taskIndex);
}

// --- Progress saves -----------------------------------------------------------------------------

void TMainWindowEngine::StartProgressSaves() {
  if (saveTimerOn_ || savePeriodMs_ == 0) return;
  saveTimerOn_ = SetTimer(hwnd_, kProgressSaveTimer, savePeriodMs_) != 0;
  savedStamp_ = ProgressStamp();
}

void TMainWindowEngine::StopProgressSaves() {
  if (!saveTimerOn_) return;
  KillTimer(hwnd_, kProgressSaveTimer);
  saveTimerOn_ = false;
}

uint64_t TMainWindowEngine::ProgressStamp() {
  // What a save would change on disk while downloads run: the tasks' states and byte counts
  // (every range position that moves moves a byte count). Read without the lock: a value one
  // write behind is seen at the next round.
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  const int n = TaskCount;
  for (int i = 1; i <= n; ++i) {
    const DownTaskInfo& t = Task(i);
    mix(static_cast<uint64_t>(t.State.Load()));
    mix(static_cast<uint64_t>(t.DownloadedSize.Load()));
    mix(static_cast<uint64_t>(t.DownloadedSize2.Load()));
  }
  return h;
}

void TMainWindowEngine::ProgressSaveTick() {
  if (ProgramExiting) return;
  const bool last = DelvorThreads.LiveCount() == 0;
  const uint64_t now = saveClock_ ? saveClock_() : GetTickCount64();
  auto cpuMs = [this]() -> uint64_t {
    if (saveCpuClock_) return saveCpuClock_();
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
  };
  // The stamp reads every task: a round that may not save does not compute it.
  if (last || now >= nextSaveMs_) {
    const uint64_t stamp = ProgressStamp();
    if (stamp != savedStamp_ || SavePending != 0) {
      // A save that finds the lock busy or fails keeps SavePending: the next round tries again.
      const uint64_t cpu0 = cpuMs();
      if (SaveTaskList(TaskListFile, false)) savedStamp_ = stamp;
      const uint64_t wait = (cpuMs() - cpu0) * kProgressSaveCostFactor;
      nextSaveMs_ = wait > kProgressSavePeriodMs ? now + wait : 0;
    }
  }
  if (last) StopProgressSaves();
}

// --- State ------------------------------------------------------------------------------------------

bool TMainWindowEngine::NoWorkRunning() const {
  return LiveWorkerObjects() == 0 && DelvorThreads.LiveCount() == 0 && RunningTaskCount == 0;
}

void TMainWindowEngine::EnableLiveSchedule(uint32_t periodMs, std::function<TDateTime()> clock) {
  liveClock_ = std::move(clock);
  SetTimer(hwnd_, kLiveScheduleTimer, periodMs == 0 ? kLiveSchedulePeriodMs : periodMs);
}

void TMainWindowEngine::EnablePodcastSchedule(uint32_t periodMs, std::function<TDateTime()> clock) {
  podcastClock_ = std::move(clock);
  SetTimer(hwnd_, kPodcastCheckTimer, periodMs == 0 ? kPodcastCheckPeriodMs : periodMs);
  // The feeds that fell due while the program was not running are checked at once.
  PodcastScheduleTick();
}

void TMainWindowEngine::PodcastScheduleTick() {
  // "Manually": the feeds are checked only when the user asks.
  if (CheckNewEpisodes <= 2) PostMessage(hwnd_, WM_CHECK_PODCAST_UPDATES, 0, 0);
}

void TMainWindowEngine::LiveScheduleTick() { StartDueBroadcasts(liveClock_ ? liveClock_() : Now()); }
