// A headless host per test with a connection body that the test chooses, and a record of every
// connection that ran: which task, connection and start mode it got, and how it ended.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/core/Settings.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/core/WindowMessages.h"
#include "app/engine/DelvorThread.h"
#include "app/engine/MergeDataThread.h"
#include "app/engine/VKDownThread.h"
#include "app/headless/HeadlessHost.h"
#include "app/protocols/http/VKGetDataFromServerThread.h"
#include "platform/Messages.h"

// Upper bound of every wait of these tests; a pass takes a small part of it.
constexpr uint32_t kWaitMs = 5000;

struct TConnRun {
  int Task = 0, Conn = 0, Mode = 0, Slot = 0;
  uint8_t Recreated = 0;
  int Source = 0;
  bool SlotNamed = false;  // the connection's record named the thread's slot while it ran
  std::string Ended;  // how the body ended: "aborted", "event", "quit", "timeout", "returned"
};

// A client whose Abort wakes the body that waits for it.
class FakeClient : public IAbortable {
 public:
  void Abort() override {
    aborted = true;
    done.SetEvent();
  }
  std::atomic<bool> aborted{false};
  TEvent done{true, false};
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host = std::make_unique<THeadlessHost>();
    MaxDownTaskQuan = MaxDownTaskLimit;
  }
  void TearDown() override {
    gate.SetEvent();
    host.reset();
    SetConnectionBody(nullptr);
    SetMergeBody(nullptr);
    SetUpdateCheckBody(nullptr);
    SetZipPreviewBody(nullptr);
  }

  // Every connection records itself, then runs fn; the task leaves the running state when the
  // connection ends (a stand-in for the end-of-connection bookkeeping).
  void UseBody(std::function<std::string(TDelvorThread&)> fn) {
    SetConnectionBody([this, fn](TDelvorThread& th) {
      size_t k;
      {
        std::lock_guard<std::mutex> g(mu);
        bool named = false;
        if (ValidTaskIndex(th.TaskIndex) && th.ConnectionNo >= 1 &&
            th.ConnectionNo <= static_cast<int>(Task(th.TaskIndex).ConnLogs.size()))
          named = Task(th.TaskIndex).ConnLogs[th.ConnectionNo - 1].ThreadSlot == th.ThreadSlot;
        runs.push_back({th.TaskIndex, th.ConnectionNo, th.StartMode, th.ThreadSlot, th.RecreatedRun,
                        th.SourceTaskIndex, named, ""});
        k = runs.size() - 1;
      }
      const std::string how = fn ? fn(th) : "returned";
      {
        std::lock_guard<std::mutex> g(mu);
        runs[k].Ended = how;
      }
      if (ValidTaskIndex(th.TaskIndex) && th.ConnectionNo == 1) Task(th.TaskIndex).State = tsStopped;
      PostCall(MainThreadId(), [] { RecountTaskCounters(); });
    });
  }
  // A body that signals it is ready and stays until it is stopped (or the test ends).
  void UseWaitingBody() {
    UseBody([this](TDelvorThread& th) {
      Ready();
      const DWORD r = th.WaitForRetry(kWaitMs * 2);
      return std::string(r == WAIT_OBJECT_0 ? "event" : r == WAIT_TIMEOUT ? "timeout" : "message");
    });
  }

  // A body is where the test wants it: count it and wake the main loop to look.
  void Ready() {
    ++ready;
    PostMessage(MainWindowHandle, WM_NULL, 0, 0);
  }

  std::vector<TConnRun> Runs() {
    std::lock_guard<std::mutex> g(mu);
    return runs;
  }
  // The tasks whose connections started, in the order the main window started them (slots are
  // handed out in that order).
  std::vector<int> StartedTasks() {
    std::vector<TConnRun> r = Runs();
    std::sort(r.begin(), r.end(), [](const TConnRun& a, const TConnRun& b) { return a.Slot < b.Slot; });
    std::vector<int> out;
    for (const auto& x : r) out.push_back(x.Task);
    return out;
  }
  const TConnRun* RunOf(int task, int conn) {
    std::lock_guard<std::mutex> g(mu);
    for (const auto& r : runs)
      if (r.Task == task && r.Conn == conn) return &r;
    return nullptr;
  }
  std::string EndedOf(int task, int conn) {
    std::lock_guard<std::mutex> g(mu);
    for (const auto& r : runs)
      if (r.Task == task && r.Conn == conn) return r.Ended;
    return "not started";
  }
  bool WaitEnded(int task, int conn) {
    return host->RunUntil([&] { return !EndedOf(task, conn).empty() && EndedOf(task, conn) != "not started"; },
                          kWaitMs);
  }

  // A task of the Downloaded category; queued tasks wait for the scheduler.
  int AddPlain(bool queue, const std::string& url = "http://127.0.0.1:9/file.bin", uint8_t kind = skFile) {
    TAddTaskParams p;
    p.URL = url;
    p.CategoryKey = "30";
    p.Queue = queue;
    p.StreamKind = kind;
    return host->AddTask(p);
  }

  void Post(UINT msg, WPARAM w = 0, LPARAM l = 0) { PostMessage(host->Window(), msg, w, l); }
  bool WaitReady(int n) {
    return host->RunUntil([&] { return ready.load() >= n; }, kWaitMs);
  }
  bool Idle() { return host->RunUntilIdle(kWaitMs); }
  // Handles every message that waits now (and what those handlers post in turn).
  bool Drain() {
    return host->RunUntil([] {
      MSG m;
      return !PeekMessage(m, false);
    }, kWaitMs);
  }

  std::unique_ptr<THeadlessHost> host;
  std::mutex mu;
  std::vector<TConnRun> runs;
  std::atomic<int> ready{0};
  TEvent gate{true, false};
};
