// Runs downloads as the program does, without a window: the headless host on the test's thread
// (the main window's message table starts and stops the connection threads), with its program
// folder and the save folder in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/core/Settings.h"
#include "app/core/StoreReset.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/core/WindowMessages.h"
#include "app/engine/DelvorThread.h"
#include "app/engine/WorkerHooks.h"
#include "app/headless/HeadlessHost.h"
#include "platform/Files.h"
#include "platform/Messages.h"
#include "platform/Streams.h"
#include "tests/support/TestSupport.h"

// Keeps back the starts of the connections that a running task adds (WM_START_CONNECTION for a
// connection other than 1), as a loaded main thread would: while it lives, the main window's
// messages pass through a window of its own, which forwards everything else. Make it before the
// task starts, and Release() it only while no connection thread runs (the handle is a plain
// global that the workers read).
class TConnectionStartHolder {
 public:
  TConnectionStartHolder() : main_(MainWindowHandle) {
    hold_ = AllocateHWnd([this](HWND, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
      if (msg == WM_START_CONNECTION && l / 10 != 1) {
        held_.emplace_back(w, l);
        return 0;
      }
      return SendMessage(main_, msg, w, l);
    });
    MainWindowHandle = hold_;
  }
  ~TConnectionStartHolder() {
    Release();
    DeallocateHWnd(hold_);
  }
  TConnectionStartHolder(const TConnectionStartHolder&) = delete;
  TConnectionStartHolder& operator=(const TConnectionStartHolder&) = delete;

  size_t Held() const { return held_.size(); }
  // Gives the main window its handle back and posts the held starts to it.
  void Release() {
    if (MainWindowHandle == hold_) MainWindowHandle = main_;
    for (const auto& [w, l] : held_) PostMessage(main_, WM_START_CONNECTION, w, l);
    held_.clear();
  }

 private:
  HWND main_;
  HWND hold_ = 0;
  std::vector<std::pair<WPARAM, LPARAM>> held_;
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saveDir = tmp.path() + "save/";
    THeadlessOptions o;
    o.AppDir = tmp.path() + "app/";
    o.SaveDir = saveDir;
    host = std::make_unique<THeadlessHost>(o);
    RetryWaitTime = 1;
  }
  void TearDown() override {
    host.reset();  // stops what still runs and waits for the threads
    ResetTaskStore();
    ResetSettingsToStart();
  }

  // A new run of the program over the program folder appDir: it loads the saved task list.
  void StartNewRun(const std::string& appDir) {
    THeadlessOptions again;
    again.AppDir = appDir;
    again.SaveDir = saveDir;
    again.LoadTasks = true;
    host = std::make_unique<THeadlessHost>(again);
    RetryWaitTime = 1;
  }

  // The task list saved as the program saves it, the program ended and started again over the
  // same program folder; false when the save did not finish.
  bool SaveAndStartNewRun() {
    PostMessage(host->Window(), WM_SAVE_TASK_LIST, 0, 0);
    if (!host->RunUntilIdle(5000)) return false;
    const std::string appDir = host->AppDir();
    host.reset();
    ResetTaskStore();
    StartNewRun(appDir);
    return true;
  }

  // A task for url saving into saveDir (not started), of the given stream kind (0: as added).
  int AddDownload(const std::string& url, int connections = 1, const std::string& name = "", uint8_t kind = 0) {
    TAddTaskParams p;
    p.URL = url;
    p.CategoryKey = "30";
    p.ThreadCount = connections;
    p.SaveDir = saveDir;
    p.SaveName = name;
    p.StreamKind = kind;
    return AddTaskIndex(p);
  }

  // Pumps the main thread's messages until done() holds or ms pass; true when it held. The host
  // looks at done() after each message and, while none comes, again by itself (a worker's
  // progress changes the task without a message to this thread).
  template <class F>
  bool RunUntil(F done, int ms) {
    return host->RunUntil(done, static_cast<uint32_t>(std::max(ms, 0)));
  }
  // Until no connection thread runs any more (and the worker objects are gone).
  bool Drain(int ms) {
    return RunUntil([] { return DelvorThreads.LiveCount() == 0 && LiveWorkerObjects() == 0; }, ms);
  }
  // Starts the task and runs until its run has ended.
  int32_t RunTask(int i, int ms = 20000) {
    // As the start commands do: the local file's name and folder, and no length known yet.
    EXPECT_TRUE(PrepareLocalFile(i));
    EXPECT_TRUE(StartTask(i));
    return RunUntilEnded(i, ms);
  }
  // Starts the task with the starts of its added connections held back until its first
  // connection has ended (and no connection thread runs), then lets them start. Returns the
  // task's state at that moment (running, when the first connection's end left the rest to the
  // others); held tells how many starts were kept back. RunUntilEnded(i) goes on from there.
  int32_t RunFirstConnectionAlone(int i, size_t& held, int ms = 20000) {
    EXPECT_TRUE(PrepareLocalFile(i));
    TConnectionStartHolder holder;
    EXPECT_TRUE(StartTask(i));
    EXPECT_TRUE(RunUntil([&] { return holder.Held() > 0 && DelvorThreads.LiveCount() == 0; }, ms))
        << "the first connection did not end alone within " << ms << " ms";
    // Starts posted together may still wait in the queue: the holder takes them too, as they
    // would be lost with its window.
    ProcessMessages();
    held = holder.Held();
    return Task(i).State;
  }
  // A task still in the queue has not ended: a restart queues it, and the scheduler's step that
  // starts it may come after the previous run's threads are gone.
  int32_t RunUntilEnded(int i, int ms = 20000) {
    const auto ended = [i] {
      const int32_t s = Task(i).State;
      return s != tsRunning && s != tsWaiting && s != tsQueued && DelvorThreads.LiveCount() == 0;
    };
    EXPECT_TRUE(RunUntil(ended, ms))
        << "the task did not end within " << ms << " ms" << RunStateOf(i);
    Drain(5000);
    return Task(i).State;
  }
  // Where a run that did not end stands: the task's state, its connections and its ranges. The
  // engine lock is only tried, so that a run stuck while holding it still gets its message.
  static std::string RunStateOf(int i) {
    const DownTaskInfo& t = Task(i);
    std::string s = "\ntask state " + std::to_string(t.State.Load()) + ", connection threads " +
                    std::to_string(DelvorThreads.LiveCount());
    for (size_t c = 0; c < t.ConnLogs.size(); ++c)
      s += "\nconnection " + std::to_string(c + 1) + ": state " + std::to_string(t.ConnLogs[c].ConnState.Load()) +
           ", range " + std::to_string(t.ConnLogs[c].RangeNo.Load());
    if (!EngineLock.TryEnter()) return s + "\nthe ranges are not shown: the engine lock is held";
    const int n = std::clamp<int>(t.RangeCount, 0, static_cast<int>(t.Ranges.size()));
    for (int k = 0; k < n; ++k) {
      const TRangeInfo& r = t.Ranges[static_cast<size_t>(k)];
      s += "\nrange " + std::to_string(k + 1) + ": " + std::to_string(r.RangeStart) + "-" + std::to_string(r.RangeEnd) +
           " received " + std::to_string(r.RangeReceived) + ", owner " + std::to_string(r.RangeOwner) + ", state " +
           std::to_string(r.RangeState);
    }
    EngineLock.Leave();
    return s;
  }

  static std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  static std::string LogOf(int i, int conn = 1) {
    std::string all;
    for (const auto& l : ConnLogLines(i, conn)) all += l + "\n";
    return all;
  }

  testsupport::TempDir tmp;
  std::string saveDir;
  std::unique_ptr<THeadlessHost> host;
};
