// Body blocks of a ranged download on a connection that is receiving: where they are written,
// what they count, how a finished connection continues into or takes over other ranges, and a
// write that fails.
#include <gtest/gtest.h>

#include "app/core/Settings.h"
#include "app/engine/DelvorThread.h"
#include "app/protocols/http/HttpDownload.h"
#include "platform/Streams.h"
#include "tests/core/CoreFixture.h"

namespace {

struct R {
  int64_t start, end, received;
  int owner;
};

class RangedDataTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    MinDataBlock = 1;  // 1024 bytes
    i = AddPlain("http://example.com/file.bin");
    DownTaskInfo& t = Task(i);
    t.State = tsRunning;
    t.ResumeSupported = 1;
    t.ContentLength = 10000;
    t.FileSize = 10000;
    t.ConnLogs.assign(3, SavePellDownLog{});
    ForceDirectories(ExcludeTrailingPathDelimiter(saveDir));
    t.LocalStream = new TFileStream(saveDir + "file.bin.sv@", fmCreate);
    t.LocalStream->SetSize(10000);
    th = std::make_unique<TDelvorThread>();
    th->TaskIndex = i;
    th->ConnectionNo = 1;
    th->StartMode = kStartNew;
    run = std::make_unique<THttpDownload>(*th);
  }
  void TearDown() override {
    run.reset();
    th.reset();
    delete Task(i).LocalStream;
    Task(i).LocalStream = nullptr;
    CoreTest::TearDown();
  }
  void Table(std::initializer_list<R> ranges, int myRange) {
    DownTaskInfo& t = Task(i);
    t.Ranges.clear();
    for (const R& r : ranges) {
      TRangeInfo x;
      x.RangeStart = r.start;
      x.RangeEnd = r.end;
      x.RangeReceived = r.received;
      x.RangeOwner = r.owner;
      t.Ranges.push_back(x);
    }
    t.RangeCount = static_cast<int32_t>(t.Ranges.size());
    for (int c = 1; c <= 3; ++c) t.ConnLogs[c - 1].ConnState = csRunning;
    t.ConnLogs[0].RangeNo = myRange;
  }
  void Block(size_t n, char fill) {
    const std::string b(n, fill);
    run->OnHttpDocData(reinterpret_cast<const uint8_t*>(b.data()), static_cast<int64_t>(n));
  }
  const TRangeInfo& Range(int k) { return Task(i).Ranges[static_cast<size_t>(k - 1)]; }
  int32_t ConnState(int c) { return Task(i).ConnLogs[static_cast<size_t>(c - 1)].ConnState; }
  std::string FileBytes(int64_t at, size_t n) { return ReadFile(saveDir + "file.bin.sv@").substr(static_cast<size_t>(at), n); }

  int i = 0;
  std::unique_ptr<TDelvorThread> th;
  std::unique_ptr<THttpDownload> run;
};

TEST_F(RangedDataTest, BlocksLandAtTheRangePosition) {
  Table({{0, 4999, 0, 1}, {5000, 9999, 0, 2}}, 2);
  Block(100, 'a');
  Block(50, 'b');
  EXPECT_EQ(Range(2).RangeReceived, 150);
  EXPECT_EQ(Task(i).DownloadedSize, 150);
  EXPECT_EQ(Task(i).Percent, 1);
  EXPECT_EQ(FileBytes(5000, 150), std::string(100, 'a') + std::string(50, 'b'));
  EXPECT_EQ(ConnState(1), csRunning);
}

TEST_F(RangedDataTest, ASmallUntouchedNextRangeIsTakenOver) {
  // Connection 1 ends its range and the next one (owned by 3, nothing received, 800 bytes) is
  // small: 1 takes it over and 3 is stopped.
  Table({{0, 999, 900, 1}, {2000, 9999, 0, 2}, {1000, 1999, 0, 3}}, 1);
  Block(300, 'c');  // 100 finish range 1, 200 run into range 3
  // The connection's own record now holds the rest of range 3, which is left empty.
  EXPECT_EQ(Task(i).ConnLogs[0].RangeNo, 1);
  EXPECT_EQ(Range(1).RangeStart, 1200);
  EXPECT_EQ(Range(1).RangeEnd, 1999);
  EXPECT_EQ(Range(1).RangeOwner, 1);
  EXPECT_GT(Range(3).RangeStart, Range(3).RangeEnd);
  EXPECT_EQ(ConnState(3), csStopped);
  EXPECT_EQ(ConnState(1), csRunning);
  EXPECT_EQ(Task(i).DownloadedSize, 300);
  Block(10, 'd');  // goes on at the new range's position
  EXPECT_EQ(FileBytes(1200, 10), std::string(10, 'd'));
}

TEST_F(RangedDataTest, ALargeUntouchedNextRangeIsShared) {
  Table({{0, 999, 990, 1}, {1000, 9999, 0, 2}}, 1);
  Block(10, 'e');  // exactly ends range 1
  // Range 2 had 9000 bytes: connection 1 keeps its first half, 2 restarts at the second.
  EXPECT_EQ(Range(1).RangeStart, 1000);
  EXPECT_EQ(Range(1).RangeEnd, 999 + 4500);
  EXPECT_EQ(Range(2).RangeStart, 5500);
  EXPECT_EQ(ConnState(2), csFailed);
  EXPECT_EQ(ConnState(1), csRunning);
}

// Bytes counted as downloaded plus the bytes the ranges still lack: the whole file, when the
// table covers it, whatever a block did to the ranges.
int64_t CountedPlusLeft(const DownTaskInfo& t) {
  int64_t left = 0;
  for (const TRangeInfo& r : t.Ranges)
    if (r.RangeStart <= r.RangeEnd) left += r.RangeEnd - r.RangeStart + 1 - r.RangeReceived;
  return t.DownloadedSize + left;
}

TEST_F(RangedDataTest, ABlockRunningFarIntoTheNextRangeSplitsWhatIsLeftOfIt) {
  // 100 bytes end range 1, 1400 run into range 2 (4000 bytes, nothing received): more than half
  // of the 2600 then left of it. Connection 1 keeps the excess and half of the rest; connection 2
  // asks again after every byte counted, at once.
  Table({{0, 999, 900, 1}, {1000, 4999, 0, 2}, {5000, 9999, 0, 3}}, 1);
  Task(i).DownloadedSize = 900;
  Block(1500, 'j');
  EXPECT_EQ(Range(1).RangeStart, 2400);
  EXPECT_EQ(Range(1).RangeEnd, 2400 + 1300 - 1);
  EXPECT_EQ(Range(2).RangeStart, 3700);
  EXPECT_EQ(ConnState(2), csFailed);
  EXPECT_EQ(Task(i).ConnLogs[1].RangeMoved, 1);
  EXPECT_EQ(CountedPlusLeft(Task(i)), 10000);
  Block(10, 'k');  // goes on where the excess ended
  EXPECT_EQ(FileBytes(2400, 10), std::string(10, 'k'));
  EXPECT_EQ(CountedPlusLeft(Task(i)), 10000);
}

TEST_F(RangedDataTest, ABlockThatCoversASmallNextRangeWholeGoesOnIntoTheOneAfter) {
  // 100 bytes end range 1, 200 fill range 2 whole (its connection has nothing left and stops),
  // 200 run into range 3, which is split.
  Table({{0, 999, 900, 1}, {1000, 1199, 0, 2}, {1200, 9999, 0, 3}}, 1);
  Task(i).DownloadedSize = 900;
  Block(500, 'l');
  EXPECT_GT(Range(2).RangeStart, Range(2).RangeEnd);
  EXPECT_EQ(ConnState(2), csStopped);
  EXPECT_EQ(Task(i).ConnLogs[0].RangeNo, 1);
  EXPECT_EQ(Range(1).RangeStart, 1400);
  EXPECT_EQ(Range(3).RangeStart, Range(1).RangeEnd + 1);
  EXPECT_EQ(ConnState(3), csFailed);
  EXPECT_EQ(Task(i).DownloadedSize, 1400);
  EXPECT_EQ(CountedPlusLeft(Task(i)), 10000);
}

TEST_F(RangedDataTest, ANextRangeWhoseConnectionStoppedIsTakenWhole) {
  Table({{0, 999, 990, 1}, {1000, 9999, 0, 2}}, 1);
  Task(i).ConnLogs[1].ConnState = csStopped;
  Block(10, 'm');
  EXPECT_EQ(Task(i).ConnLogs[0].RangeNo, 1);
  EXPECT_EQ(Range(1).RangeOwner, 1);
  EXPECT_EQ(Range(1).RangeStart, 1000);
  EXPECT_EQ(Range(1).RangeEnd, 9999);
  EXPECT_GT(Range(2).RangeStart, Range(2).RangeEnd);
  EXPECT_EQ(ConnState(2), csStopped);
}

TEST_F(RangedDataTest, NothingAdjacentTakesAnUnownedRangeOrHalfOfTheSlowest) {
  Table({{0, 999, 999, 1}, {5000, 5999, 0, 0}, {1000, 4999, 0, 2}}, 1);
  Task(i).Ranges[2].RangeReceived = 10;  // range 3 (right after) has begun: not a continuation
  Block(1, 'f');
  EXPECT_EQ(ConnState(1), csDone);
  EXPECT_EQ(th->NextRangePending, 1);
  EXPECT_EQ(Range(1).RangeStart, 5000);  // the unowned range, whole
  EXPECT_EQ(Range(1).RangeEnd, 5999);
  EXPECT_GT(Range(2).RangeStart, Range(2).RangeEnd);

  th->NextRangePending = 0;
  Table({{0, 999, 999, 1}, {3000, 9999, 1000, 2}, {1000, 2999, 500, 3}}, 1);
  Block(1, 'g');
  // The slowest has 6000 left: connection 1 takes its second half.
  EXPECT_EQ(ConnState(1), csDone);
  EXPECT_EQ(Range(1).RangeStart, 3000 + 1000 + 3000);
  EXPECT_EQ(Range(1).RangeEnd, 9999);
  EXPECT_EQ(Range(2).RangeEnd, 6999);
  EXPECT_EQ(ConnState(2), csRunning);  // it goes on with the shorter range
}

TEST_F(RangedDataTest, AFailedWriteStopsTheConnectionWithTheReasonAndCountsNothing) {
  delete Task(i).LocalStream;
  Task(i).LocalStream = new TFileStream("/dev/full", fmOpenWrite);
  Table({{0, 9999, 0, 1}}, 1);
  Block(500, 'h');
  EXPECT_EQ(ConnState(1), csStopped);
  const auto lines = ConnLogLines(i, 1);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("Failed to write to the local file at 0: No space left on device"), std::string::npos)
      << lines.back();
  EXPECT_EQ(Range(1).RangeReceived, 0);
  EXPECT_EQ(Task(i).DownloadedSize, 0);
}

TEST_F(RangedDataTest, BlocksOfAConnectionThatLostItsRangeAreDropped) {
  Table({{0, 9999, 0, 1}}, 1);
  Task(i).ConnLogs[0].ConnState = csStopped;  // another connection took the range over
  Block(500, 'i');
  EXPECT_EQ(Range(1).RangeReceived, 0);
  EXPECT_EQ(Task(i).DownloadedSize, 0);
}

}  // namespace
