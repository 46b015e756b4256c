// The bookkeeping of an FTP transfer's progress: bytes counted against the range and the task,
// and how a connection whose range is complete goes on (continue into an idle successor, take a
// free range, split the largest one, or let the transfer run out and chain the next task).
#include <array>
#include <memory>

#include "app/engine/DelvorThread.h"
#include "app/protocols/http/FtpProgress.h"
#include "app/protocols/http/FtpSession.h"
#include "tests/core/CoreFixture.h"

namespace {

struct R {
  int64_t start, end, received;
  int owner;
  int state = 0;
};

class FtpProgressTest : public CoreTest {
 protected:
  // A task of size bytes with the given ranges and three connections, each with a registered
  // thread; connection c serves range rangeOf[c - 1] (1-based, 0 none) in state connState[c - 1].
  int MakeTask(int64_t size, const std::vector<R>& ranges, std::array<int, 3> rangeOf, std::array<int, 3> connState) {
    const int i = AddPlain("ftp://h.example/f.bin");
    DownTaskInfo& t = Task(i);
    t.FileSize = size;
    t.ConnLogs.assign(3, SavePellDownLog{});
    for (const R& r : ranges) {
      TRangeInfo x;
      x.RangeStart = r.start;
      x.RangeEnd = r.end;
      x.RangeReceived = r.received;
      x.RangeOwner = r.owner;
      x.RangeState = r.state;
      t.Ranges.push_back(x);
    }
    t.RangeCount = static_cast<int32_t>(ranges.size());
    for (int c = 1; c <= 3; ++c) {
      auto& th = threads[c - 1];
      th = std::make_unique<TDelvorThread>();
      th->TaskIndex = i;
      th->ConnectionNo = c;
      th->ConnKind = ckFtp;
      const int slot = DelvorThreads.Append();
      DelvorThreads.SetThread(slot, th.get());
      slots[c - 1] = slot;
      th->ThreadSlot = slot;
      t.ConnLogs[c - 1].ThreadSlot = slot;
      t.ConnLogs[c - 1].RangeNo = rangeOf[c - 1];
      t.ConnLogs[c - 1].ConnState = connState[c - 1];
    }
    session = std::make_unique<TFtpSession>(*threads[0]);
    session->Login = FtpTaskLogin(i);
    return i;
  }
  void TearDown() override {
    session.reset();
    for (int c = 0; c < 3; ++c)
      if (threads[c]) DelvorThreads.Release(slots[c], threads[c].get());
    CoreTest::TearDown();
  }
  const TRangeInfo& Range(int i, int k) { return Task(i).Ranges[k - 1]; }
  SavePellDownLog& Conn(int i, int c) { return Task(i).ConnLogs[c - 1]; }

  std::array<std::unique_ptr<TDelvorThread>, 3> threads;
  std::array<int, 3> slots{};
  std::unique_ptr<TFtpSession> session;
};

constexpr int64_t KB = 1024;

TEST_F(FtpProgressTest, BytesInsideTheRangeCountForRangeAndTask) {
  const int i = MakeTask(1000, {{0, 999, 0, 1}}, {1, 0, 0}, {csRunning, 0, 0});
  EXPECT_FALSE(CountFtpProgress(*session, 250));
  EXPECT_FALSE(CountFtpProgress(*session, 250));
  EXPECT_EQ(Range(i, 1).RangeReceived, 500);
  EXPECT_EQ(Task(i).DownloadedSize, 500);
  EXPECT_EQ(Task(i).Percent, 50);
  EXPECT_EQ(Conn(i, 1).ConnState, csRunning);
  // A connection that is not receiving counts nothing.
  Conn(i, 1).ConnState = csDone;
  EXPECT_FALSE(CountFtpProgress(*session, 100));
  EXPECT_EQ(Task(i).DownloadedSize, 500);
}

TEST_F(FtpProgressTest, RangeEndingTheFileRunsOutAndChainsOnlyATaskOfTheSameLogin) {
  const int i = MakeTask(1000, {{0, 999, 900, 1}}, {1, 0, 0}, {csRunning, 0, 0});
  auto queued = [&](const std::string& url, int state = tsQueued) {
    const int k = AddPlain(url, true);
    Task(k).State = state;
    return k;
  };
  queued("http://h.example/web.bin");              // another scheme
  queued("ftp://h.example:2121/port.bin");         // another port
  queued("ftp://bob:x@h.example/user.bin");        // another user
  const int stopped = queued("ftp://h.example/stopped.bin", tsStopped);  // not waiting
  const int own = queued("ftp://h.example/own.bin");
  Task(own).UseAuthentication = 1;                  // its own login differs
  Task(own).AuthName = "carol";
  const int fit = queued("ftp://h.example/next.bin");
  (void)stopped;
  EXPECT_FALSE(CountFtpProgress(*session, 100));  // exactly to the end: the stream ends itself
  EXPECT_EQ(Conn(i, 1).ConnState, csDone);
  EXPECT_EQ(Range(i, 1).RangeState, 2);
  EXPECT_EQ(Task(i).DownloadedSize, 100);
  EXPECT_EQ(session->ChainNextTask, 1);
  EXPECT_EQ(session->ChainedTaskIndex, fit);
  EXPECT_EQ(session->DisplayEnabled, 0);
  EXPECT_EQ(threads[0]->NextRangePending, 0);
}

TEST_F(FtpProgressTest, NothingLeftBeforeTheFileEndAbortsTheTransfer) {
  const int i = MakeTask(2000, {{0, 999, 990, 1}, {1000, 1999, 0, 2, 2}}, {1, 2, 0}, {csRunning, csDone, 0});
  Task(i).Ranges[1].RangeStart = 2000;  // the second range is complete
  EXPECT_TRUE(CountFtpProgress(*session, 40));
  EXPECT_EQ(Conn(i, 1).ConnState, csDone);
  EXPECT_EQ(Range(i, 1).RangeOwner, 0);
  EXPECT_EQ(Task(i).DownloadedSize, 10);  // the 30 bytes beyond the range are not counted
  EXPECT_EQ(session->ChainNextTask, 0);
}

TEST_F(FtpProgressTest, SmallIdleSuccessorIsTakenWholeAndItsOwnerStopped) {
  // Range 2 (100 KB) belongs to connection 2, which has not started receiving.
  const int i = MakeTask(1000 + 100 * KB, {{0, 999, 990, 1}, {1000, 999 + 100 * KB, 0, 2}}, {1, 2, 0},
                         {csRunning, csFailed, 0});
  EXPECT_FALSE(CountFtpProgress(*session, 30));  // 20 bytes run into range 2
  EXPECT_EQ(Range(i, 1).RangeEnd, 999 + 100 * KB);
  EXPECT_EQ(Range(i, 1).RangeStart + Range(i, 1).RangeReceived, 1020);  // the next byte to come
  EXPECT_GT(Range(i, 2).RangeStart, Range(i, 2).RangeEnd);  // empty now
  EXPECT_EQ(Task(i).DownloadedSize, 30);
  EXPECT_EQ(Conn(i, 2).ConnState, csStopped);
  EXPECT_TRUE(threads[1]->WaitEvent.IsSet());  // its wait or its client was told
  EXPECT_EQ(Conn(i, 1).ConnState, csRunning);
}

TEST_F(FtpProgressTest, WithoutAMinimumBlockAOneByteSuccessorIsStillTakenWhole) {
  // MinDataBlock 0: halving the one byte of range 2 would move no boundary (and the walk would
  // find the same range again and again); it is taken whole instead.
  MinDataBlock = 0;
  const int i = MakeTask(1001, {{0, 999, 990, 1}, {1000, 1000, 0, 2}}, {1, 2, 0}, {csRunning, csConnecting, 0});
  EXPECT_FALSE(CountFtpProgress(*session, 11));
  EXPECT_EQ(Range(i, 1).RangeEnd, 1000);
  EXPECT_GT(Range(i, 2).RangeStart, Range(i, 2).RangeEnd);
  EXPECT_EQ(Task(i).DownloadedSize, 11);
  EXPECT_EQ(Conn(i, 2).ConnState, csStopped);
}

TEST_F(FtpProgressTest, LargeIdleSuccessorIsHalvedAndAConnectingOwnerRestartsWithTheRest) {
  const int64_t n = 400 * KB;
  const int i = MakeTask(1000 + n, {{0, 999, 1000 - 8, 1}, {1000, 999 + n, 0, 2}}, {1, 2, 0},
                         {csRunning, csConnecting, 0});
  EXPECT_FALSE(CountFtpProgress(*session, 8));
  EXPECT_EQ(Range(i, 1).RangeEnd, 999 + n / 2);
  EXPECT_EQ(Range(i, 2).RangeStart, 1000 + n / 2);
  EXPECT_EQ(Range(i, 2).RangeEnd, 999 + n);
  EXPECT_EQ(Range(i, 2).RangeOwner, 2);
  EXPECT_EQ(Conn(i, 2).ConnState, csStopped);
  EXPECT_EQ(threads[1]->NextRangePending, 1);
}

TEST_F(FtpProgressTest, SuccessorBeingReceivedIsLeftAndAFreeRangeTaken) {
  const int64_t n = 300 * KB;
  const int i = MakeTask(1000 + 2 * n,
                         {{0, 999, 999, 1}, {1000, 999 + n, 0, 2}, {1000 + n, 999 + 2 * n, 0, 0}}, {1, 2, 0},
                         {csRunning, csRunning, 0});
  EXPECT_TRUE(CountFtpProgress(*session, 1));
  EXPECT_EQ(Range(i, 2).RangeStart, 1000);  // untouched
  EXPECT_EQ(Range(i, 1).RangeStart, 1000 + n);
  EXPECT_EQ(Range(i, 1).RangeEnd, 999 + 2 * n);
  EXPECT_EQ(Range(i, 1).RangeState, 1);
  EXPECT_EQ(Range(i, 1).RangeOwner, 1);
  EXPECT_GT(Range(i, 3).RangeStart, Range(i, 3).RangeEnd);
  EXPECT_EQ(threads[0]->NextRangePending, 1);
  EXPECT_EQ(threads[0]->StartMode, 3);
  EXPECT_EQ(Conn(i, 1).ConnState, csDone);
}

TEST_F(FtpProgressTest, LargestRangeBeingFetchedIsSplitOnlyAboveTheMinimum) {
  struct Case {
    int64_t rest;  // what connection 2 has still to fetch
    bool split;
  } cases[] = {{500 * KB, true}, {200 * KB + 1, true}, {200 * KB, false}};
  for (const auto& c : cases) {
    const int64_t len = c.rest + 1000;  // connection 2 received 1000 of it
    const int i = MakeTask(1000 + len, {{0, 999, 999, 1}, {1000, 999 + len, 1000, 2}}, {1, 2, 0},
                           {csRunning, csRunning, 0});
    const bool aborted = CountFtpProgress(*session, 1);
    EXPECT_TRUE(aborted);  // either way the stream would run into connection 2's bytes
    if (c.split) {
      EXPECT_EQ(Range(i, 1).RangeStart, 1000 + 1000 + c.rest / 2) << c.rest;
      EXPECT_EQ(Range(i, 1).RangeEnd, 999 + len);
      EXPECT_EQ(Range(i, 2).RangeEnd, Range(i, 1).RangeStart - 1);
      EXPECT_EQ(threads[0]->NextRangePending, 1);
    } else {
      EXPECT_EQ(Range(i, 2).RangeEnd, 999 + len) << c.rest;
      EXPECT_EQ(threads[0]->NextRangePending, 0);
      EXPECT_EQ(Range(i, 1).RangeState, 2);
    }
    TearDown();
    SetUp();
  }
}

TEST_F(FtpProgressTest, BytesPastATinySuccessorAreNeverCountedTwice) {
  // Range 2 has 10 bytes; range 3 is being fetched by connection 2.
  const int i = MakeTask(2000, {{0, 99, 90, 1}, {100, 109, 0, 0}, {110, 1999, 0, 2}}, {1, 0, 0},
                         {csRunning, csRunning, 0});
  Conn(i, 2).RangeNo = 3;
  CountFtpProgress(*session, 60);  // 10 to the end of range 1, 10 of range 2, 40 beyond
  EXPECT_EQ(Range(i, 1).RangeEnd, 109);
  EXPECT_EQ(Task(i).DownloadedSize, 20);
  EXPECT_EQ(Range(i, 3).RangeStart, 110);
}

TEST_F(FtpProgressTest, WithoutResumeNoOtherRangeIsTaken) {
  const int64_t n = 300 * KB;
  const int i = MakeTask(1000 + 2 * n,
                         {{0, 999, 999, 1}, {1000, 999 + n, 0, 2}, {1000 + n, 999 + 2 * n, 0, 0}}, {1, 2, 0},
                         {csRunning, csRunning, 0});
  Task(i).ResumeSupported = 0;
  EXPECT_TRUE(CountFtpProgress(*session, 1));
  EXPECT_EQ(Range(i, 1).RangeEnd, 999);
  EXPECT_EQ(Range(i, 3).RangeStart, 1000 + n);
  EXPECT_EQ(threads[0]->NextRangePending, 0);
}

TEST_F(FtpProgressTest, BytesBeforeTheRangeArePassedOver) {
  const int i = MakeTask(1000, {{500, 999, 0, 1}}, {1, 0, 0}, {csRunning, 0, 0});
  session->SkipBytes = 500;
  EXPECT_FALSE(CountFtpProgress(*session, 300));
  EXPECT_FALSE(CountFtpProgress(*session, 300));
  EXPECT_EQ(Range(i, 1).RangeReceived, 100);
  EXPECT_EQ(Task(i).DownloadedSize, 100);
}

}  // namespace
