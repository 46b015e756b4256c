// WM_USER+12 starts one connection thread in a slot of its own; WM_USER+11 and +33 stop
// connections by what they are doing; a thread that has ended is never reached again.
#include <set>
#include <tuple>

#include "tests/ui_main/EngineFixture.h"

namespace {

using Connections = EngineTest;

TEST_F(Connections, StartsEveryConnectionAndModeInItsOwnSlot) {
  UseBody(nullptr);
  const int t = AddPlain(false);
  Task(t).ConnLogs.resize(10);  // connection 10 packs as 101..103
  const int slotsBefore = DelvorThreads.Count();
  // One round per mode, so that each connection has one thread at a time.
  for (int m = kStartNew; m <= kStartAddedRange; ++m) {
    for (int c = 1; c <= 10; ++c) Post(WM_START_CONNECTION, t, MakeConnectionParam(c, m));
    ASSERT_TRUE(Idle());
  }
  const std::vector<TConnRun> r = Runs();
  ASSERT_EQ(r.size(), 30u);
  std::set<std::pair<int, int>> seen;
  std::set<int> slots;
  for (const auto& x : r) {
    EXPECT_EQ(x.Task, t);
    EXPECT_TRUE(seen.insert({x.Conn, x.Mode}).second) << x.Conn << "/" << x.Mode;
    EXPECT_TRUE(slots.insert(x.Slot).second);
    EXPECT_GT(x.Slot, slotsBefore);
    EXPECT_TRUE(x.SlotNamed) << x.Conn;
    EXPECT_EQ(x.Recreated, 0);
  }
  EXPECT_EQ(seen.size(), 30u);
  EXPECT_EQ(DelvorThreads.Count(), slotsBefore + 30);  // slots are appended, never reused
  // Every thread has ended: its slot and its connection's record no longer name it.
  for (int s : slots) {
    EXPECT_EQ(DelvorThreads.Thread(s), nullptr);
    EXPECT_EQ(DelvorThreads.Used(s), 0);
  }
  for (const auto& rec : Task(t).ConnLogs) EXPECT_EQ(rec.ThreadSlot, 0);
  EXPECT_EQ(DelvorThreads.LiveCount(), 0);
}

TEST_F(Connections, RefusesParametersWithoutAConnectionRecordOrMode) {
  UseBody(nullptr);
  const int t = AddPlain(false);  // one connection record
  testing::internal::CaptureStderr();
  for (LPARAM l : {LPARAM(10), LPARAM(14), LPARAM(21), LPARAM(0), LPARAM(-11)}) Post(WM_START_CONNECTION, t, l);
  Post(WM_START_CONNECTION, 0, 11);
  Post(WM_START_CONNECTION, t + 5, 11);
  ASSERT_TRUE(Idle());
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(Runs().empty());
}

enum class Doing { Http, Ftp, Socket, WaitingRetry, BetweenRequests };

TEST_F(Connections, StopReachesEveryKindOfWorkPromptly) {
  struct Case {
    Doing doing;
    const char* ended;
  } cases[] = {{Doing::Http, "aborted"},
               {Doing::Ftp, "aborted"},
               {Doing::Socket, "quit"},
               {Doing::WaitingRetry, "event"},
               {Doing::BetweenRequests, "event"}};
  Doing doing = Doing::Http;
  TEvent stopHandled(true, false);
  UseBody([&](TDelvorThread& th) -> std::string {
    Task(th.TaskIndex).ConnLogs[th.ConnectionNo - 1].ConnState = csRunning;
    const DWORD wait = kWaitMs * 2;  // far longer than any stop may take
    switch (doing) {
      case Doing::Http:
      case Doing::Ftp: {
        FakeClient c;
        TAbortHook& hook = doing == Doing::Http ? th.HttpClient : th.FtpClient;
        hook.Attach(&c);
        th.ConnKind = doing == Doing::Http ? ckHttp : ckFtp;
        Ready();
        c.done.WaitFor(wait);
        hook.Detach();
        th.ConnKind = ckNone;
        return c.aborted ? "aborted" : "timeout";
      }
      case Doing::Socket: {
        th.ConnKind = ckStreamSocket;
        Ready();
        MSG m;
        if (MsgWaitForEvent(nullptr, wait) == WAIT_OBJECT_0 + 1 && PeekMessage(m) && m.message == WM_QUIT)
          return "quit";
        return "timeout";
      }
      case Doing::WaitingRetry: {
        th.ConnKind = ckHttp;
        // Ready is signalled from inside the wait's first moment: WaitingOnEvent is set before.
        th.WaitingOnEvent = 1;
        Ready();
        const DWORD r = th.WaitForRetry(wait);
        return r == WAIT_OBJECT_0 ? "event" : "timeout";
      }
      case Doing::BetweenRequests: {
        th.ConnKind = ckNone;
        Ready();
        // The stop arrives while no client and no wait are there; the next wait must end at once.
        stopHandled.WaitFor(wait);
        const DWORD r = th.WaitForRetry(wait);
        return r == WAIT_OBJECT_0 ? "event" : "timeout";
      }
    }
    return "returned";
  });
  for (const auto& c : cases) {
    doing = c.doing;
    stopHandled.ResetEvent();
    ready = 0;
    const int t = AddPlain(true);
    ASSERT_TRUE(WaitReady(1));
    Post(WM_STOP_TASK, t, 0);
    ASSERT_TRUE(Drain());
    stopHandled.SetEvent();
    ASSERT_TRUE(WaitEnded(t, 1));
    EXPECT_EQ(EndedOf(t, 1), c.ended) << static_cast<int>(c.doing);
    EXPECT_EQ(Task(t).ConnLogs[0].ConnState, csStopped);
    ASSERT_TRUE(Idle());
  }
}

TEST_F(Connections, StopAllOrOneConnectionOfAnHttpTask) {
  UseBody([&](TDelvorThread& th) -> std::string {
    FakeClient c;
    th.HttpClient.Attach(&c);
    th.ConnKind = ckHttp;
    Ready();
    c.done.WaitFor(kWaitMs * 2);
    th.HttpClient.Detach();
    return c.aborted ? "aborted" : "timeout";
  });
  TAddTaskParams p;
  p.URL = "http://127.0.0.1:9/big.bin";
  p.ThreadCount = 4;
  p.Queue = true;
  const int t = host->AddTask(p);
  ASSERT_TRUE(WaitReady(1));
  for (int c = 2; c <= 4; ++c) Post(WM_START_CONNECTION, t, MakeConnectionParam(c, kStartAddedRange));
  ASSERT_TRUE(WaitReady(4));
  Post(WM_STOP_TASK, t, 3);
  ASSERT_TRUE(WaitEnded(t, 3));
  ASSERT_TRUE(Drain());
  EXPECT_EQ(EndedOf(t, 3), "aborted");
  for (int c : {1, 2, 4}) EXPECT_EQ(EndedOf(t, c), "") << c;  // still running
  Post(WM_STOP_TASK, t, 0);
  ASSERT_TRUE(Idle());
  for (int c = 1; c <= 4; ++c) EXPECT_EQ(EndedOf(t, c), "aborted") << c;
}

std::vector<std::tuple<HWND, int32_t, int32_t>> rtmpStops;
int32_t RecordRtmpStop(HWND w, int32_t task, int32_t flag) {
  rtmpStops.emplace_back(w, task, flag);
  return 0;
}

TEST_F(Connections, RtmpLibraryTaskStopsThroughItsLibrary) {
  rtmpStops.clear();
  UseWaitingBody();
  const int t = AddPlain(false, "rtmp://127.0.0.1/live/s", skFlashRtmp);
  Task(t).StopRtmpProc = reinterpret_cast<void*>(&RecordRtmpStop);
  Post(WM_START_CONNECTION, t, MakeConnectionParam(1, kStartNew));
  ASSERT_TRUE(WaitReady(1));
  ASSERT_TRUE(host->RunUntil([&] { return DelvorThreads.Thread(Task(t).ConnLogs[0].ThreadSlot) &&
                                          DelvorThreads.Thread(Task(t).ConnLogs[0].ThreadSlot)->WaitingOnEvent == 1; },
                             kWaitMs));
  Task(t).ConnLogs[0].ConnState = csRunning;
  Post(WM_STOP_TASK, t, 0);
  ASSERT_TRUE(WaitEnded(t, 1));
  EXPECT_EQ(EndedOf(t, 1), "event");
  EXPECT_EQ(Task(t).ConnLogs[0].ConnState, csStopped);
  ASSERT_EQ(rtmpStops.size(), 1u);
  EXPECT_EQ(rtmpStops[0], std::make_tuple(host->Window(), int32_t(t), int32_t(1)));
  // Without the library's entry only the connection's flag is cleared.
  Task(t).StopRtmpProc = nullptr;
  Task(t).ConnLogs[0].ConnState = csRunning;
  Post(WM_STOP_TASK, t, 0);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Task(t).ConnLogs[0].ConnState, csStopped);
  EXPECT_EQ(rtmpStops.size(), 1u);
}

TEST_F(Connections, RtmpLibraryTaskKeepsAStopThatComesBeforeItsWait) {
  // The stop arrives while the connection is between its library call and its wait; the wait
  // that follows must end at once instead of running its whole time.
  TEvent stopHandled(true, false);
  UseBody([&](TDelvorThread& th) -> std::string {
    Ready();
    stopHandled.WaitFor(kWaitMs * 2);
    const DWORD r = th.WaitForRetry(kWaitMs * 2);
    return r == WAIT_OBJECT_0 ? "event" : "timeout";
  });
  const int t = AddPlain(false, "rtmp://127.0.0.1/live/s", skFlashRtmp);
  Post(WM_START_CONNECTION, t, MakeConnectionParam(1, kStartNew));
  ASSERT_TRUE(WaitReady(1));
  Post(WM_STOP_TASK, t, 0);
  ASSERT_TRUE(Drain());
  stopHandled.SetEvent();
  ASSERT_TRUE(host->RunUntil([&] { return EndedOf(t, 1) == "event" || EndedOf(t, 1) == "timeout"; }, kWaitMs * 3));
  EXPECT_EQ(EndedOf(t, 1), "event");
  EXPECT_EQ(Task(t).ConnLogs[0].ConnState, csStopped);
}

TEST_F(Connections, QuitReachesTheSocketLoopOfOneConnection) {
  UseBody([&](TDelvorThread& th) -> std::string {
    const HWND sock = AllocateHWnd([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    th.SocketWindow = sock;
    th.ConnKind = ckStreamSocket;
    Ready();
    MSG m;
    std::string how = "timeout";
    if (MsgWaitForEvent(nullptr, kWaitMs * 2) == WAIT_OBJECT_0 + 1 && PeekMessage(m) && m.message == WM_QUIT &&
        m.hwnd == sock)
      how = "quit";
    th.SocketWindow = 0;
    DeallocateHWnd(sock);
    return how;
  });
  TAddTaskParams p;
  p.URL = "rtsp://127.0.0.1:9/live";
  p.ThreadCount = 2;
  p.Queue = true;
  const int t = host->AddTask(p);
  ASSERT_TRUE(WaitReady(1));
  Post(WM_START_CONNECTION, t, MakeConnectionParam(2, kStartAddedRange));
  ASSERT_TRUE(WaitReady(2));
  // Senders' mistakes reach nothing.
  Post(WM_QUIT_CONNECTION_THREAD, t, 0);
  Post(WM_QUIT_CONNECTION_THREAD, 0, 2);
  Post(WM_QUIT_CONNECTION_THREAD, t, 3);
  Post(WM_QUIT_CONNECTION_THREAD, t, 2);
  ASSERT_TRUE(WaitEnded(t, 2));
  EXPECT_EQ(EndedOf(t, 2), "quit");
  EXPECT_EQ(EndedOf(t, 1), "");
  Post(WM_QUIT_CONNECTION_THREAD, t, 1);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(EndedOf(t, 1), "quit");
}

TEST_F(Connections, MessagesForAnEndedThreadReachNothing) {
  std::atomic<ThreadId> id{0};
  UseBody([&](TDelvorThread& th) -> std::string {
    id = th.ThreadID();
    return "returned";
  });
  const int t = AddPlain(true);
  ASSERT_TRUE(Idle());
  ASSERT_EQ(Runs().size(), 1u);
  const int oldSlot = Runs()[0].Slot;
  EXPECT_EQ(Task(t).ConnLogs[0].ThreadSlot, 0);
  EXPECT_FALSE(PostThreadMessage(id, WM_QUIT, 0, 0));
  // Even a record that still names the old slot reaches no thread: the slot is empty.
  Task(t).ConnLogs[0].ThreadSlot = oldSlot;
  Task(t).ConnLogs[0].ConnState = csDone;
  Post(WM_STOP_TASK, t, 0);
  Post(WM_STOP_TASK, t, 1);
  Post(WM_QUIT_CONNECTION_THREAD, t, 1);
  ASSERT_TRUE(Drain());
  EXPECT_EQ(Task(t).ConnLogs[0].ConnState, csDone);
  EXPECT_EQ(DelvorThreads.Thread(oldSlot), nullptr);
  EXPECT_EQ(Runs().size(), 1u);
  // Task indexes 0 and below are ignored.
  Post(WM_STOP_TASK, 0, 0);
  Post(WM_STOP_TASK, static_cast<WPARAM>(-3), 0);
  ASSERT_TRUE(Drain());
}

TEST_F(Connections, RecreatedTaskRunsOutsideTheQueueAndCanBeStopped) {
  UseWaitingBody();
  const int parent = AddPlain(false, "http://127.0.0.1:9/page.asx");
  TAddTaskParams cp;
  cp.URL = "mms://127.0.0.1:9/stream";
  cp.ParentIndex = parent;
  const int child = host->AddTask(cp);
  Task(child).RecreateRequested = 1;
  Post(WM_RECREATE_TASK, child);
  ASSERT_TRUE(WaitReady(1));
  ASSERT_TRUE(Drain());
  const int made = TaskCount;
  ASSERT_EQ(made, child + 1);
  const DownTaskInfo& n = Task(made);
  EXPECT_EQ(n.URL, Task(parent).URL);
  EXPECT_EQ(n.CheckMode, 1);
  EXPECT_EQ(n.StreamKind, skFile);
  EXPECT_EQ(n.ThreadCount, 1);
  EXPECT_EQ(n.ConnLogs.size(), 1u);
  EXPECT_EQ(n.State, tsRunning);
  EXPECT_EQ(n.CategoryText, DefaultCategoryTree);
  EXPECT_EQ(n.LocalFile.rfind(DefaultDownToPath, 0), 0u) << n.LocalFile;
  EXPECT_FALSE(WaitingQueue.Contains(std::to_string(made)));
  EXPECT_FALSE(RunningList.Contains(std::to_string(made)));
  const TConnRun* r = RunOf(made, 1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Recreated, 1);
  EXPECT_EQ(r->Source, child);
  EXPECT_EQ(r->Mode, kStartNew);
  EXPECT_TRUE(r->SlotNamed);
  EXPECT_NE(RecreateThread, nullptr);
  // While it runs no second one is made, and a task without a parent makes none.
  Post(WM_RECREATE_TASK, child);
  Post(WM_RECREATE_TASK, parent);
  Post(WM_RECREATE_TASK, 0);
  ASSERT_TRUE(Drain());
  EXPECT_EQ(TaskCount, made);
  // The stop reaches it through its slot.
  Post(WM_STOP_TASK, made, 0);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(EndedOf(made, 1), "event");
  EXPECT_EQ(RecreateRunning, 0);
  EXPECT_EQ(RecreateThread, nullptr);
}

TEST_F(Connections, RecreatedTaskTakesNoSlotOfTheJobLimit) {
  UseWaitingBody();
  MaxDownTaskQuan = 1;
  const int parent = AddPlain(false, "http://127.0.0.1:9/page.asx");
  TAddTaskParams cp;
  cp.URL = "mms://127.0.0.1:9/stream";
  cp.ParentIndex = parent;
  const int child = host->AddTask(cp);
  Post(WM_RECREATE_TASK, child);
  ASSERT_TRUE(WaitReady(1));
  ASSERT_TRUE(Drain());
  const int made = TaskCount;
  ASSERT_EQ(Task(made).State, tsRunning);
  EXPECT_EQ(RunningTaskCount, 0);
  // The one slot is still free: a queued task starts beside the re-created one.
  const int queued = AddPlain(true);
  ASSERT_TRUE(WaitReady(2));
  ASSERT_TRUE(Drain());
  EXPECT_EQ(Task(queued).State, tsRunning);
  EXPECT_EQ(RunningTaskCount, 1);
  ASSERT_NE(RunOf(queued, 1), nullptr);
  // Once started through the queue, the re-created task counts like every other.
  Post(WM_STOP_TASK, made, 0);
  Post(WM_STOP_TASK, queued, 0);
  ASSERT_TRUE(Idle());
  MaxDownTaskQuan = 2;
  ASSERT_TRUE(StartTask(made));
  ASSERT_TRUE(WaitReady(3));
  EXPECT_EQ(RunningTaskCount, 1);
  Post(WM_STOP_TASK, made, 0);
  ASSERT_TRUE(Idle());
}

}  // namespace
