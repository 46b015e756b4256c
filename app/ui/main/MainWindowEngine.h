// The non-visual half of the main window: the handlers of the message table that schedule tasks,
// start and stop connection threads, launch the other worker threads and run the small
// follow-ups. It owns the main window's handle (MainWindowHandle) and its message table; it draws
// nothing itself: what it shows goes through IMainEngineView, which the Qt window implements and
// which stays empty in the headless host.
//
// Everything here runs on the thread that created the engine (the main thread): the handlers are
// reached only through messages posted or sent to Handle().
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/ui/main/MainMessageTable.h"
#include "platform/Strings.h"
#include "platform/Types.h"

// What the handlers show; every call comes on the main thread.
class IMainEngineView {
 public:
  virtual ~IMainEngineView() = default;
  // The tray icon starts its cycling animation at icon 0 (a task starts).
  virtual void StartTrayAnimation() {}
  // The animation stops and the tray shows icon 0 (no download runs any more).
  virtual void StopTrayAnimation() {}
  // The zip preview of the task was cancelled: when the information area shows the zip preview
  // page its status line reads "User Cancel".
  virtual void ZipPreviewCancelled(int taskIndex) {}
};

// What other parts of the program lend the handlers; each may stay empty, with the effect named.
struct TMainEngineHooks {
  // The video robot's items (RobotQueue holds their numbers): the task an item has already (0
  // none), and its URL, title and description. Empty: queued items cannot become tasks and are
  // dropped with a line on standard error.
  std::function<int(int item)> RobotItemTaskIndex;
  std::function<bool(int item, std::string& url, std::string& title, std::string& description)> RobotItemLink;
};

// The video robot lends the scheduler (these hooks) and the task store its items.
void InstallVideoRobotHooks(TMainEngineHooks& engineHooks);

// Set by WM_USER+45 each time the podcast feeds are checked.
extern uint8_t PodcastCheckDone;

// Texts that WM_USER+2 stores; nothing in the program reads them.
extern std::string StoredUrlText;
extern std::string StoredUrlText2;

class TMainWindowEngine {
 public:
  // Creates the main window's handle on the calling thread and makes it MainWindowHandle; the
  // RTMP slots are set (RtmpSlotCount 8, flags cleared).
  explicit TMainWindowEngine(IMainEngineView* view = nullptr);
  // Removes the handle (MainWindowHandle becomes 0 when it still names it).
  ~TMainWindowEngine();
  TMainWindowEngine(const TMainWindowEngine&) = delete;
  TMainWindowEngine& operator=(const TMainWindowEngine&) = delete;

  HWND Handle() const { return hwnd_; }
  TMainMessageTable& Table() { return table_; }
  void SetView(IMainEngineView* view);
  TMainEngineHooks Hooks;

  // The handlers, by the message they serve (see app/core/WindowMessages.h).
  void WMStartQueuedTasks();                       // WM_USER+3
  void WMStartConnection(int taskIndex, LPARAM l); // WM_USER+12: l = connection * 10 + start mode
  void WMStopTask(int taskIndex, int conn);        // WM_USER+11: conn 0 = all
  void WMQuitConnectionThread(int taskIndex, int conn);  // WM_USER+33
  void WMDownloadsIdle();                          // WM_USER+8 (sent)
  void WMSaveTaskList();                           // WM_USER+40
  void WMRecreateTask(int taskIndex);              // WM_USER+41
  void WMStartMergeData(uint8_t mode);             // WM_USER+5
  void WMCheckNewVersion(uint8_t mode);            // WM_USER+18
  void WMStartZipPreview(LPARAM l);                // WM_USER+27: l points to a COPYDATASTRUCT
  void WMCancelZipPreview(int taskIndex);          // WM_USER+28
  void WMStoreUrlPair(LPARAM l);                   // WM_USER+2: l points to a TCaughtUrlRecord
  // WM_USER+45: queues the podcast feeds that are due at now; returns how many were queued.
  int WMCheckPodcastUpdates(TDateTime now);
  void WMVirusCheckFile(int taskIndex);            // WM_USER+46

  // True when no worker thread of the program runs (or is still being destroyed) and no task
  // runs; queued tasks may remain that the scheduler cannot start.
  bool NoWorkRunning() const;

  // While connections run, the task list is saved every period (when anything in it changed),
  // so that after a crash a download resumes near where it was, into the same partial file.
  static constexpr uint32_t kProgressSavePeriodMs = 3000;
  void SetProgressSavePeriod(uint32_t ms) { savePeriodMs_ = ms; }
  // A long list costs much to save (100,000 tasks about 0.7 s of CPU time): when a save took d
  // of this thread's CPU time and d times this factor is more than kProgressSavePeriodMs, the
  // rounds in the next d times the factor save nothing, so that these saves take at most about
  // 1/200 of a CPU while a download runs. A list that saves within 15 ms is saved every period.
  // The time the save waits for the disk (its flush) costs no CPU and does not count.
  static constexpr uint32_t kProgressSaveCostFactor = 200;
  // The clocks of the progress saves in milliseconds: the time (GetTickCount64 when none is
  // given) and this thread's CPU time (CLOCK_THREAD_CPUTIME_ID when none is given).
  void SetProgressSaveClocks(std::function<uint64_t()> time, std::function<uint64_t()> cpu) {
    saveClock_ = std::move(time);
    saveCpuClock_ = std::move(cpu);
  }
  // One round of the timer: saves when something changed since the last save (unless a costly
  // save was made too shortly before); stops the timer once no connection thread is left, after
  // a last save of what changed.
  void ProgressSaveTick();

  // The recording schedule of the live broadcasts: every period a step of StartDueBroadcasts at
  // the clock's time (Now when no clock is given) starts the broadcasts due now.
  static constexpr uint32_t kLiveSchedulePeriodMs = 950;
  void EnableLiveSchedule(uint32_t periodMs = kLiveSchedulePeriodMs, std::function<TDateTime()> clock = {});
  void LiveScheduleTick();

  // The update check of the podcast feeds: at once and then every period WM_USER+45 is posted
  // unless the setting CheckNewEpisodes is "Manually"; its handler queues the feeds that are due
  // by that setting at the clock's time (Now when no clock is given).
  static constexpr uint32_t kPodcastCheckPeriodMs = 60000;
  void EnablePodcastSchedule(uint32_t periodMs = kPodcastCheckPeriodMs, std::function<TDateTime()> clock = {});
  void PodcastScheduleTick();

 private:
  LRESULT Proc(UINT msg, WPARAM w, LPARAM l);
  void RegisterHandlers();
  IMainEngineView& View();
  void StopTrayIfNothingRuns();
  void StartProgressSaves();
  void StopProgressSaves();
  static uint64_t ProgressStamp();

  HWND hwnd_ = 0;
  IMainEngineView* view_ = nullptr;
  uint32_t savePeriodMs_ = kProgressSavePeriodMs;
  bool saveTimerOn_ = false;
  uint64_t savedStamp_ = 0;
  uint64_t nextSaveMs_ = 0;  // on the save clock: no progress save before it
  std::function<uint64_t()> saveClock_;
  std::function<uint64_t()> saveCpuClock_;
  std::function<TDateTime()> liveClock_;
  std::function<TDateTime()> podcastClock_;
  TMainMessageTable table_;
};
