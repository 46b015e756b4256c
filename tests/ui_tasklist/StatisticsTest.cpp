// The statistics timer: speed, elapsed and remaining time per running task, the overall speed
// label, and the recording library's counters for its recordings.
#include <gtest/gtest.h>

#include "app/core/ProgramStart.h"
#include "app/ui/main/StatisticsTimer.h"
#include "tests/core/CoreFixture.h"

namespace {

class Statistics : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    ResetStatistics();
    RecordingProgressSource = nullptr;
    ExitInProgress = 0;
  }
  void TearDown() override {
    RecordingProgressSource = nullptr;
    ExitInProgress = 0;
    CoreTest::TearDown();
  }
  int Running(int64_t size, int64_t content = -1) {
    const int i = AddPlain();
    Task(i).State = tsRunning;
    Task(i).FileSize = size;
    Task(i).ContentLength = content;
    RecountTaskCounters();
    return i;
  }
};

TEST_F(Statistics, SpeedLabelTexts) {
  struct {
    int64_t speed;
    int32_t unit;
    const char* text;
  } cases[] = {
      {0, 0, "0k/s"},       {102, 0, "0k/s"},      {103, 0, "0.1k/s"},   {1024, 0, "1.0k/s"},
      {1587, 0, "1.5k/s"},  {2097152, 0, "2048.0k/s"}, {0, 1, "0 byte/s"}, {1587, 1, "1587 byte/s"},
  };
  for (const auto& c : cases) EXPECT_EQ(SpeedLabelText(c.speed, c.unit), c.text) << c.speed << " " << c.unit;
}

TEST_F(Statistics, SpeedElapsedAndRemainingPerTick) {
  const int i = Running(10000);
  DownTaskInfo& t = Task(i);
  t.DownloadedSize = 2000;
  EXPECT_EQ(StatTimerTick(1, 1000), "0k/s");  // the overall speed lags one tick
  EXPECT_EQ(t.Speed, 2000);
  EXPECT_EQ(t.LastDownloadedSize, 2000);
  EXPECT_EQ(t.ElapsedTime, 1);
  EXPECT_EQ(t.RemainingTime, 4);  // 8000 bytes at 2000 per second
  t.DownloadedSize = 3024;
  EXPECT_EQ(StatTimerTick(1, 1000), "2.0k/s");
  EXPECT_EQ(t.Speed, 1024);
  EXPECT_EQ(t.ElapsedTime, 2);
  EXPECT_EQ(t.RemainingTime, 7);  // round(6976 / 1024)
  // A period of two seconds halves the speed; the elapsed time counts the interval.
  t.DownloadedSize = 5024;
  StatTimerTick(2, 2000);
  EXPECT_EQ(t.Speed, 1000);
  EXPECT_EQ(t.ElapsedTime, 4);
}

TEST_F(Statistics, UnknownSizeLiveAndBackwardsCountersGiveNoRemainingTime) {
  const int unknown = Running(0, -1);
  const int live = Running(100000, 100000);
  Task(live).LiveStream = 1;
  const int back = Running(100000, 100000);
  const int stalled = Running(100000, 100000);
  Task(unknown).DownloadedSize = 500;
  Task(live).DownloadedSize = 500;
  Task(back).DownloadedSize = 5000;
  Task(back).LastDownloadedSize = 9000;  // a range fetched again
  StatTimerTick(1, 1000);
  EXPECT_EQ(Task(unknown).RemainingTime, -1);
  EXPECT_EQ(Task(unknown).Speed, 500);
  EXPECT_EQ(Task(live).RemainingTime, -1);
  EXPECT_EQ(Task(back).Speed, 0);
  EXPECT_EQ(Task(back).RemainingTime, -1);
  EXPECT_EQ(Task(stalled).RemainingTime, -1);
  // The total grew by what went forward only.
  EXPECT_EQ(StatisticsBytesTotal, 1000);
  // Downloaded beyond the size: unknown, never negative.
  Task(back).FileSize = 100;
  Task(back).DownloadedSize = 6000;
  StatTimerTick(1, 1000);
  EXPECT_EQ(Task(back).RemainingTime, -1);
}

TEST_F(Statistics, OnlyRunningTasksCountAndNothingWhileExiting) {
  const int stopped = AddPlain();
  Task(stopped).DownloadedSize = 700;
  EXPECT_EQ(StatTimerTick(1, 1000), "0k/s");  // no task runs
  EXPECT_EQ(Task(stopped).LastDownloadedSize, 0);
  const int i = Running(1000);
  Task(i).DownloadedSize = 10;
  ExitInProgress = 1;
  EXPECT_EQ(StatTimerTick(1, 1000), "");
  EXPECT_EQ(Task(i).Speed, 0);
  EXPECT_EQ(Task(i).ElapsedTime, 0);
}

TEST_F(Statistics, OverallSpeedIsTheRateOnDiskAndZeroOnceNothingRuns) {
  // The data path counts what it receives in TotalBytesReceived as it writes the bytes into
  // DownloadedSize; the label shows each byte once.
  const int i = Running(1000000);
  for (int64_t at : {4096, 8192, 12288}) {
    TotalBytesReceived += 4096;
    Task(i).DownloadedSize = at;
    StatTimerTick(1, 1000);
  }
  EXPECT_EQ(OverallSpeed, 4096);
  EXPECT_EQ(StatTimerTick(1, 1000), "4.0k/s");
  // The download ends: the next tick shows no speed, and so do the ticks after it.
  Task(i).State = tsFinished;
  RecountTaskCounters();
  EXPECT_EQ(StatTimerTick(1, 1000), "0k/s");
  EXPECT_EQ(StatTimerTick(1, 1000), "0k/s");
  DispSizeUnit = 1;
  EXPECT_EQ(StatTimerTick(1, 1000), "0 byte/s");
}

TEST_F(Statistics, EachTickCountsTheTasksRunningThenHoweverTheyCameToRun) {
  // The tick keeps the running tasks between walks over the list: a task that a worker sets
  // running (no recount), one that stops, and a list emptied and made again with as many tasks
  // are seen at the next tick.
  const int a = Running(1000000);
  const int b = AddPlain();
  Task(b).FileSize = 1000000;
  Task(a).DownloadedSize = 1000;
  Task(b).DownloadedSize = 1000;
  StatTimerTick(1, 1000);
  EXPECT_EQ(Task(a).Speed, 1000);
  EXPECT_EQ(Task(b).Speed, 0);
  Task(b).State = tsRunning;
  Task(a).DownloadedSize = 3000;
  Task(b).DownloadedSize = 4000;
  StatTimerTick(1, 1000);
  EXPECT_EQ(Task(a).Speed, 2000);
  EXPECT_EQ(Task(b).Speed, 4000);  // its first tick counts from nothing
  EXPECT_EQ(Task(b).LastDownloadedSize, 4000);
  Task(a).State = tsStopped;
  Task(a).DownloadedSize = 9000;
  Task(b).DownloadedSize = 5000;
  StatTimerTick(1, 1000);
  EXPECT_EQ(Task(a).Speed, 2000);
  EXPECT_EQ(Task(a).LastDownloadedSize, 3000);
  EXPECT_EQ(Task(b).Speed, 1000);

  ResetTaskStoreForTest();
  const int c = AddPlain();
  const int d = Running(1000000);
  ASSERT_EQ(c, a);
  ASSERT_EQ(d, b);
  Task(c).DownloadedSize = 500;
  Task(d).DownloadedSize = 700;
  StatTimerTick(1, 1000);
  EXPECT_EQ(Task(c).LastDownloadedSize, 0);
  EXPECT_EQ(Task(d).Speed, 700);
}

TEST_F(Statistics, RecordingsTakeTheLibrarysCounters) {
  const int i = Running(0);
  Task(i).RecordFlag = 1;
  Task(i).RecordId = 42;
  Task(i).ContentLength = 0;
  std::vector<int32_t> asked;
  RecordingProgressSource = [&](int32_t id, TRecordingProgress& p) {
    asked.push_back(id);
    p.RecordedSize = 3000;
    p.TotalSize = 6000;
    p.Percent = 50;
    return true;
  };
  StatTimerTick(1, 1000);
  EXPECT_EQ(asked, std::vector<int32_t>{42});
  EXPECT_EQ(Task(i).DownloadedSize, 3000);
  EXPECT_EQ(Task(i).FileSize, 6000);
  EXPECT_EQ(Task(i).Percent, 50);
  EXPECT_EQ(Task(i).Speed, 3000);
  EXPECT_EQ(Task(i).RemainingTime, 1);
  // Without the library the task keeps its own counters.
  RecordingProgressSource = nullptr;
  StatTimerTick(1, 1000);
  EXPECT_EQ(Task(i).DownloadedSize, 3000);
  EXPECT_EQ(Task(i).Speed, 0);
}

// What an outside RTMP library reports for the task it downloads (by task index).
int32_t rtmpAskedFor = 0;
int64_t RtmpSize(int32_t task) {
  rtmpAskedFor = task;
  return 5000;
}
int64_t RtmpStamp(int32_t) { return 2500; }
int32_t RtmpPercent(int32_t) { return 25; }
int64_t RtmpDuration(int32_t) { return 10000; }

TEST_F(Statistics, RtmpLibraryDownloadsTakeTheLibrarysCounters) {
  const int i = Running(0);
  Task(i).StreamKind = skFlashRtmp;
  Task(i).GetReceivedSizeProc = reinterpret_cast<void*>(&RtmpSize);
  Task(i).GetReceivedTimestampProc = reinterpret_cast<void*>(&RtmpStamp);
  Task(i).GetPercentProc = reinterpret_cast<void*>(&RtmpPercent);
  Task(i).GetTotalDurationProc = reinterpret_cast<void*>(&RtmpDuration);
  StatTimerTick(1, 1000);
  EXPECT_EQ(rtmpAskedFor, i);
  EXPECT_EQ(Task(i).DownloadedSize, 5000);
  EXPECT_EQ(Task(i).StreamPosition, 2500);
  EXPECT_EQ(Task(i).Percent, 25);
  EXPECT_EQ(Task(i).TimeLength, 10000);
  EXPECT_EQ(Task(i).Speed, 5000);
  // Once the library is unloaded (its entries cleared) the task keeps what it had.
  Task(i).GetReceivedSizeProc = Task(i).GetReceivedTimestampProc = nullptr;
  Task(i).GetPercentProc = Task(i).GetTotalDurationProc = nullptr;
  StatTimerTick(1, 1000);
  EXPECT_EQ(Task(i).DownloadedSize, 5000);
  EXPECT_EQ(Task(i).Percent, 25);
}

}  // namespace
