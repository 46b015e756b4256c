#include <gtest/gtest.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/Messages.h"
#include "platform/Threads.h"

namespace {

// A thread that runs message loops on request and records what its window receives.
class LoopThread : public TThread {
 public:
  LoopThread() : TThread(true) {}
  std::vector<UINT> seen;
  int runsEnded = 0;
  TEvent ready{true, false};
  HWND wnd = 0;
  int loopsToRun = 1;

 protected:
  void Execute() override {
    wnd = AllocateHWnd([this](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
      seen.push_back(msg);
      return 0;
    });
    ready.SetEvent();
    for (int i = 0; i < loopsToRun; ++i) {
      MessageLoop();
      ++runsEnded;
    }
  }
};

TEST(MessageLoop, QuitPostedBetweenRunsEndsTheNextRun) {
  // One thread, two loop runs: the quit that arrives while no loop runs still ends the next one.
  PostQuitMessage(0);
  EXPECT_EQ(MessageLoop(), 0);
  HWND w = AllocateHWnd([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
  PostMessage(w, WM_USER + 1, 0, 0);
  PostQuitMessage(7);
  EXPECT_EQ(MessageLoop(), 7);
  DeallocateHWnd(w);
}

TEST(MessageLoop, EachQuitEndsExactlyOneRun) {
  LoopThread t;
  t.loopsToRun = 2;
  // Posted before the thread runs: kept in order for it.
  ASSERT_TRUE(PostThreadMessage(t.ThreadID(), WM_QUIT, 0, 0));
  ASSERT_TRUE(PostThreadMessage(t.ThreadID(), WM_QUIT, 0, 0));
  t.Resume();
  t.WaitFor();
  EXPECT_EQ(t.runsEnded, 2);
}

TEST(MessageLoop, MessagesKeepFifoOrderAndQuitDoesNotOvertake) {
  LoopThread t;
  t.Resume();
  t.ready.WaitFor(INFINITE);
  for (UINT i = 1; i <= 50; ++i) PostMessage(t.wnd, WM_USER + i, 0, 0);
  PostThreadMessage(t.ThreadID(), WM_QUIT, 0, 0);
  t.WaitFor();
  ASSERT_EQ(t.seen.size(), 50u);
  for (UINT i = 1; i <= 50; ++i) EXPECT_EQ(t.seen[i - 1], WM_USER + i);
}

TEST(SendMessage, WorkerBlocksUntilOwnerHandlerReturnsAndGetsItsResult) {
  std::atomic<bool> handlerDone{false};
  ThreadId owner = GetCurrentThreadId();
  ThreadId ranOn = 0;
  HWND w = AllocateHWnd([&](HWND, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    ranOn = GetCurrentThreadId();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    handlerDone = true;
    return static_cast<LRESULT>(wp * 10 + lp);
  });
  LRESULT got = -1;
  bool doneWhenReturned = false;
  std::thread worker([&] {
    got = SendMessage(w, WM_USER + 8, 4, 2);
    doneWhenReturned = handlerDone;
    PostThreadMessage(owner, WM_QUIT, 0, 0);
  });
  MessageLoop();
  worker.join();
  EXPECT_EQ(got, 42);
  EXPECT_TRUE(doneWhenReturned);
  EXPECT_EQ(ranOn, owner);
  DeallocateHWnd(w);
}

TEST(SendMessage, TwoThreadsSendingToEachOtherDoNotDeadlock) {
  LoopThread t;
  t.Resume();
  t.ready.WaitFor(INFINITE);
  ThreadId me = GetCurrentThreadId();
  HWND mine = AllocateHWnd([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 5; });
  // The worker's handler sends back to us while we wait for it.
  HWND relay = 0;
  TEvent made;
  PostCall(t.ThreadID(), [&] {
    relay = AllocateHWnd([mine](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return SendMessage(mine, WM_USER, 0, 0) + 1; });
    made.SetEvent();
  });
  made.WaitFor(INFINITE);
  EXPECT_EQ(SendMessage(relay, WM_USER, 0, 0), 6);
  EXPECT_EQ(GetCurrentThreadId(), me);
  PostThreadMessage(t.ThreadID(), WM_QUIT, 0, 0);
  t.WaitFor();
  DeallocateHWnd(mine);
}

TEST(PostMessage, ToAnEndedThreadIsANoOp) {
  LoopThread t;
  t.Resume();
  t.ready.WaitFor(INFINITE);
  HWND w = t.wnd;
  ThreadId id = t.ThreadID();
  PostThreadMessage(id, WM_QUIT, 0, 0);
  t.WaitFor();
  EXPECT_FALSE(IsWindow(w));
  EXPECT_FALSE(PostMessage(w, WM_USER + 1, 0, 0));
  EXPECT_FALSE(PostThreadMessage(id, WM_USER + 1, 0, 0));
  EXPECT_EQ(SendMessage(w, WM_USER + 1, 0, 0), 0);
  EXPECT_FALSE(SendCall(id, [] {}));
}

TEST(PostMessage, ToADeallocatedWindowIsDroppedEvenIfQueued) {
  int calls = 0;
  HWND w = AllocateHWnd([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return ++calls; });
  PostMessage(w, WM_USER + 1, 0, 0);
  DeallocateHWnd(w);
  EXPECT_FALSE(PostMessage(w, WM_USER + 1, 0, 0));
  ProcessMessages();
  EXPECT_EQ(calls, 0);
}

TEST(CopyData, ReceiverCopiesWhatTheCallCarries) {
  std::string kept;
  ULONG_PTR kind = 0;
  HWND sender = 77;
  HWND from = 0;
  HWND w = AllocateHWnd([&](HWND, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    if (msg != WM_COPYDATA) return 0;
    auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
    kind = cds->dwData;
    from = wp;
    kept.assign(static_cast<const char*>(cds->lpData), cds->cbData);
    return 1;
  });
  TEvent sent;
  std::thread worker([&] {
    std::vector<char> buf(3912, 'x');
    memcpy(buf.data(), "found", 5);
    EXPECT_EQ(SendCopyData(w, sender, 107, buf.data(), static_cast<DWORD>(buf.size())), 1);
    // The sender's buffer is gone after the call; what the receiver kept is its own copy.
    std::fill(buf.begin(), buf.end(), 0);
    sent.SetEvent();
  });
  EXPECT_EQ(MsgWaitForEvent(&sent, 5000), WAIT_OBJECT_0);
  worker.join();
  EXPECT_EQ(kind, 107u);
  EXPECT_EQ(from, sender);
  ASSERT_EQ(kept.size(), 3912u);
  EXPECT_EQ(kept.substr(0, 5), "found");
  EXPECT_EQ(kept[100], 'x');
  DeallocateHWnd(w);
}

TEST(Timers, FireOnTheOwnerThreadUntilKilled) {
  LoopThread t;
  t.Resume();
  t.ready.WaitFor(INFINITE);
  std::atomic<int> ticks{0};
  std::atomic<ThreadId> firedOn{0};
  HWND tw = 0;
  TEvent made;
  PostCall(t.ThreadID(), [&] {
    tw = AllocateHWnd([&](HWND h, UINT msg, WPARAM id, LPARAM) -> LRESULT {
      if (msg == WM_TIMER && id == 9) {
        firedOn = GetCurrentThreadId();
        if (++ticks == 3) {
          KillTimer(h, 9);
          PostQuitMessage(0);
        }
      }
      return 0;
    });
    SetTimer(tw, 9, 5);
    made.SetEvent();
  });
  t.WaitFor();
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(firedOn, t.ThreadID());
}

TEST(MsgWait, WakesOnEventOnMessageAndOnTimeout) {
  TEvent ev(true, false);
  // Time-out.
  uint64_t t0 = GetTickCount64();
  EXPECT_EQ(MsgWaitForEvent(&ev, 30), WAIT_TIMEOUT);
  EXPECT_GE(GetTickCount64() - t0, 29u);
  // The event, set from another thread.
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ev.SetEvent();
  });
  EXPECT_EQ(MsgWaitForEvent(&ev, 5000), WAIT_OBJECT_0);
  setter.join();
  ev.ResetEvent();
  // A message posted from another thread.
  ThreadId me = GetCurrentThreadId();
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    PostThreadMessage(me, WM_USER + 3, 0, 0);
  });
  EXPECT_EQ(MsgWaitForEvent(&ev, 5000), WAIT_OBJECT_0 + 1);
  poster.join();
  MSG m;
  ASSERT_TRUE(PeekMessage(m, true));
  EXPECT_EQ(m.message, WM_USER + 3);
  // An auto-reset event is taken by the wait that sees it.
  TEvent autoEv(false, true);
  EXPECT_EQ(MsgWaitForEvent(&autoEv, 0), WAIT_OBJECT_0);
  EXPECT_EQ(MsgWaitForEvent(&autoEv, 0), WAIT_TIMEOUT);
}

TEST(MsgWait, HandlesSendsFromOtherThreadsWhileWaiting) {
  int handled = 0;
  HWND w = AllocateHWnd([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return ++handled; });
  TEvent ev;
  std::thread worker([&] {
    EXPECT_EQ(SendMessage(w, WM_USER + 7, 0, 0), 1);
    ev.SetEvent();
  });
  EXPECT_EQ(MsgWaitForEvent(&ev, 5000), WAIT_OBJECT_0);
  worker.join();
  EXPECT_EQ(handled, 1);
  DeallocateHWnd(w);
}

TEST(FdWatch, ReadinessIsDeliveredInTheLoopAndRefiresWhileDataRemains) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string got;
  int calls = 0;
  ASSERT_TRUE(WatchFd(fds[0], EPOLLIN, [&](uint32_t ev) {
    ++calls;
    char c;
    // One byte per event: the watch fires again while bytes remain.
    if (read(fds[0], &c, 1) == 1) got += c;
    if (got.size() == 3) PostQuitMessage(0);
  }));
  ASSERT_EQ(write(fds[1], "abc", 3), 3);
  MessageLoop();
  EXPECT_EQ(got, "abc");
  EXPECT_EQ(calls, 3);
  // With the interest cleared nothing more arrives.
  ASSERT_TRUE(ModifyFdWatch(fds[0], 0));
  ASSERT_EQ(write(fds[1], "d", 1), 1);
  EXPECT_EQ(MsgWaitForEvent(nullptr, 20), WAIT_TIMEOUT);
  UnwatchFd(fds[0]);
  close(fds[0]);
  close(fds[1]);
}

class SyncThread : public TThread {
 public:
  ThreadId ranOn = 0;
  std::atomic<bool> synced{false};

 protected:
  void Execute() override {
    Synchronize([this] { ranOn = GetCurrentThreadId(); });
    synced = true;
  }
};

TEST(TThread, SynchronizeRunsOnTheMainThreadWhileItWaits) {
  SetMainThread();
  SyncThread t;
  t.Resume();
  t.WaitFor();  // the main thread's wait runs the synchronized call
  EXPECT_TRUE(t.synced);
  EXPECT_EQ(t.ranOn, GetCurrentThreadId());
}

class SelfFreeingThread : public TThread {
 public:
  explicit SelfFreeingThread(std::atomic<int>* d) : TThread(true), dtor(d) {}
  ~SelfFreeingThread() override { ++*dtor; }
  std::atomic<int>* dtor;

 protected:
  void Execute() override {}
};

TEST(TThread, FreeOnTerminateRunsOnTerminateOnTheMainThreadThenFrees) {
  SetMainThread();
  std::atomic<int> destroyed{0};
  ThreadId termOn = 0;
  auto* t = new SelfFreeingThread(&destroyed);
  t->FreeOnTerminate = true;
  t->OnTerminate = [&](TThread*) {
    termOn = GetCurrentThreadId();
    PostQuitMessage(0);
  };
  t->Resume();
  MessageLoop();
  for (int i = 0; i < 10000 && destroyed == 0; ++i) Sleep(1);
  EXPECT_EQ(termOn, GetCurrentThreadId());
  EXPECT_EQ(destroyed, 1);
}

// A thread whose work is over at once frees itself before, or while, Resume stores its handle:
// the end of the thread must wait for that store, or it finds no handle to let go of.
class CountedFreeThread : public TThread {
 public:
  CountedFreeThread(std::atomic<int>* d, int n, TEvent* all) : TThread(true), dtor(d), total(n), done(all) {}
  ~CountedFreeThread() override {
    if (++*dtor == total) done->SetEvent();
  }
  std::atomic<int>* dtor;
  int total;
  TEvent* done;

 protected:
  void Execute() override {}
};

TEST(TThread, ThreadsThatEndAtOnceFreeThemselvesCleanly) {
  constexpr int kThreads = 300;
  std::atomic<int> destroyed{0};
  TEvent all(true, false);
  for (int i = 0; i < kThreads; ++i) {
    auto* t = new CountedFreeThread(&destroyed, kThreads, &all);
    t->FreeOnTerminate = true;
    t->Resume();
  }
  ASSERT_EQ(all.WaitFor(60000), WAIT_OBJECT_0);
  EXPECT_EQ(destroyed, kThreads);
}

TEST(TCriticalSection, ReentersOnTheSameThread) {
  TCriticalSection cs;
  cs.Enter();
  cs.Enter();
  bool otherGot = true;
  std::thread other([&] { otherGot = cs.TryEnter(); });
  other.join();
  EXPECT_FALSE(otherGot);
  cs.Leave();
  cs.Leave();
  std::thread again([&] {
    otherGot = cs.TryEnter();
    if (otherGot) cs.Leave();
  });
  again.join();
  EXPECT_TRUE(otherGot);
}

TEST(Ticks, AreMonotonicAndSixtyFourBit) {
  uint64_t a = GetTickCount64();
  Sleep(2);
  uint64_t b = GetTickCount64();
  EXPECT_GT(b, a);
  static_assert(sizeof(GetTickCount64()) == 8);
}

}  // namespace
