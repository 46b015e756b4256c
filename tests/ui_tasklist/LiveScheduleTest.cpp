// The recording schedule of live broadcasts in the headless host: a broadcast due today starts
// recording from a loopback endless HTTP stream at its start time, through the normal queue, and
// the connection watchdog ends it at its end time. The schedule's clock is the test's.
#include <gtest/gtest.h>

#include <array>
#include <iostream>
#include <memory>

#include "app/core/LiveBroadcastRecords.h"
#include "app/core/Settings.h"
#include "app/core/StoreReset.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/engine/DelvorThread.h"
#include "app/headless/HeadlessHost.h"
#include "app/ui/main/ConnectionWatchdog.h"
#include "platform/Files.h"
#include "platform/Strings.h"
#include "tests/support/HttpFixture.h"
#include "tests/support/TestSupport.h"

namespace {

class LiveSchedule : public ::testing::Test {
 protected:
  void SetUp() override {
    THeadlessOptions o;
    o.AppDir = tmp.path() + "app/";
    o.SaveDir = tmp.path() + "save/";
    host = std::make_unique<THeadlessHost>(o);
    ResetBroadcastSchedule();
    http.AddEndless("/live", "application/octet-stream");
    http.Start();
    while (LiveBroadcastCount < 10) {
      TLiveBroadcaseInfo g;
      g.Id = LiveBroadcastCount + 1;
      LiveBroadcasts.Append(std::move(g));
    }
  }
  void TearDown() override {
    host.reset();
    http.Stop();
    ResetBroadcastSchedule();
    ResetTaskStore();
    ResetSettingsToStart();
  }
  // A broadcast recorded every day from 12:00:00 to 12:00:05.
  int AddDailyBroadcast() {
    TLiveBroadcaseInfo e;
    e.Kind = 1;
    e.Id = MaxLiveBroadcastId() + 1;
    e.ParentId = 1;
    e.Name = "loop";
    e.URL = "http://127.0.0.1:" + std::to_string(http.port()) + "/live";
    e.ScheduleMode = 2;
    e.WeekDays = {1, 1, 1, 1, 1, 1, 1};
    e.StartTime = "12:00:00";
    e.EndTime = "12:00:05";
    e.SaveFolder = tmp.path() + "save/rec/";
    e.FileName = "loop.bin";
    return LiveBroadcasts.Append(std::move(e));
  }
  // The first task recording broadcast b, 0 when none.
  static int RecordingOf(int b) {
    const std::string key = "!" + std::to_string(LiveBroadcasts.Item(b).Id);
    for (int i = 1; i <= TaskCount; ++i)
      if (Task(i).CategoryText == key) return i;
    return 0;
  }
  static int RecordingsOf(int b) {
    const std::string key = "!" + std::to_string(LiveBroadcasts.Item(b).Id);
    int n = 0;
    for (int i = 1; i <= TaskCount; ++i) n += Task(i).CategoryText == key;
    return n;
  }

  TDateTime clock = 0;  // the schedule's clock; outlives every tick of the host
  testsupport::TempDir tmp;
  testsupport::HttpFixture http;
  std::unique_ptr<THeadlessHost> host;
};

TEST_F(LiveSchedule, RecordsFromTheStartTimeUntilTheWatchdogEndsIt) {
  const int b = AddDailyBroadcast();
  // Today's date, so that the end day AddTask gives the recording is the clock's day.
  clock = Date() + EncodeTime(11, 59, 58, 0);
  host->Engine().EnableLiveSchedule(20, [&] { return clock; });

  // Before the start time the schedule starts nothing.
  EXPECT_FALSE(host->RunUntil([&] { return RecordingOf(b) != 0; }, 150));
  EXPECT_EQ(TodayBroadcastList.Snapshot(), std::vector<std::string>{std::to_string(b)});

  // At the start time the recording is queued, started and receives the stream.
  clock = Date() + EncodeTime(12, 0, 0, 0);
  int t = 0;
  ASSERT_TRUE(host->RunUntil([&] {
    t = RecordingOf(b);
    return t != 0 && Task(t).State == tsRunning && !Task(t).ConnLogs.empty() &&
           Task(t).ConnLogs[0].ConnState == csRunning && http.RequestsFor("/live").size() == 1;
  }, 5000)) << "task " << t << " state " << (t ? static_cast<int>(Task(t).State) : -1) << " " << (t ? Task(t).StateText : "")
             << " queue " << WaitingQueue.Count() << " " << (t ? LastConnFailureLine(t) : "");
  const TLiveBroadcaseInfo& e = LiveBroadcasts.Item(b);
  EXPECT_EQ(e.Status, 1);
  EXPECT_EQ(e.RecordCount, 1);
  EXPECT_EQ(e.RecordTally, 1);
  EXPECT_EQ(Task(t).URL, e.URL);
  EXPECT_EQ(ExtractFilePath(Task(t).LocalFile).rfind(tmp.path() + "save/rec/", 0), 0u) << Task(t).LocalFile;

  // Inside the window the watchdog leaves it; at the end time it stops it.
  EXPECT_EQ(CheckConnectionTimeouts(GetTickCount64(), Date() + EncodeTime(12, 0, 4, 0)), 0);
  clock = Date() + EncodeTime(12, 0, 6, 0);
  EXPECT_EQ(CheckConnectionTimeouts(GetTickCount64(), clock), 1);
  ASSERT_TRUE(host->RunUntil([&] { return Task(t).State != tsRunning && DelvorThreads.LiveCount() == 0; }, 5000));
  std::string log;
  for (const auto& l : ConnLogLines(t, 1)) log += l + "\n";
  EXPECT_NE(log.find(kBroadcastEndLogText), std::string::npos) << log;
  EXPECT_EQ(e.Status, 0);
  EXPECT_EQ(e.RunningCount, 0);

  // The schedule does not start the same day's recording again.
  clock = Date() + EncodeTime(12, 0, 1, 0);
  EXPECT_FALSE(host->RunUntil([&] { return RecordingsOf(b) > 1; }, 150));
  EXPECT_EQ(http.RequestsFor("/live").size(), 1u);
}

// "Start record" outside the window: the recording goes on past the time of day of the window's
// end and ends at the end of the next window.
TEST_F(LiveSchedule, AManualStartOutsideTheWindowRecordsUntilTheNextEnd) {
  const int b = AddDailyBroadcast();
  clock = Date() + EncodeTime(14, 0, 0, 0);
  const int t = StartBroadcastRecording(b, clock);
  ASSERT_GT(t, 0);
  ASSERT_TRUE(host->RunUntil([&] {
    return Task(t).State == tsRunning && !Task(t).ConnLogs.empty() && Task(t).ConnLogs[0].ConnState == csRunning;
  }, 5000)) << LastConnFailureLine(t);
  EXPECT_EQ(Task(t).ScheduleEndDate, FormatDateTime("yyyymmdd", IncDay(Date(), 1)));
  EXPECT_EQ(CheckConnectionTimeouts(GetTickCount64(), clock + EncodeTime(0, 0, 2, 0)), 0);
  EXPECT_EQ(CheckConnectionTimeouts(GetTickCount64(), IncDay(Date(), 1) + EncodeTime(12, 0, 4, 0)), 0);
  EXPECT_EQ(Task(t).State, tsRunning);
  EXPECT_EQ(CheckConnectionTimeouts(GetTickCount64(), IncDay(Date(), 1) + EncodeTime(12, 0, 6, 0)), 1);
  ASSERT_TRUE(host->RunUntil([&] { return Task(t).State != tsRunning && DelvorThreads.LiveCount() == 0; }, 5000));
}

TEST(LiveWindow, TheEndDayOfARecordingIsThatOfItsWindowOrTheNext) {
  const TDateTime mon = EncodeDate(2011, 3, 7);  // a Monday
  struct {
    uint8_t mode;
    std::array<uint8_t, 7> days;
    const char* once;
    const char* end;
    int32_t offset;
    TDateTime now;
    const char* day;
  } cases[] = {
      // Inside Monday's window, and after it: then Wednesday's.
      {2, {1, 0, 1, 0, 0, 0, 0}, "", "12:00:00", 0, mon + EncodeTime(11, 0, 0, 0), "20110307"},
      {2, {1, 0, 1, 0, 0, 0, 0}, "", "12:00:00", 0, mon + EncodeTime(13, 0, 0, 0), "20110309"},
      // A window that ends the next day: Sunday's runs into Monday morning.
      {2, {0, 0, 0, 0, 0, 0, 1}, "", "01:30:00", 1, mon + EncodeTime(1, 0, 0, 0), "20110307"},
      {2, {0, 0, 0, 0, 0, 0, 1}, "", "01:30:00", 1, mon + EncodeTime(2, 0, 0, 0), "20110314"},
      {2, {0, 0, 0, 0, 0, 0, 0}, "", "12:00:00", 0, mon, ""},
      // Once: its end day while that is ahead, none after it.
      {1, {}, "20110308", "12:00:00", 1, mon + EncodeTime(13, 0, 0, 0), "20110309"},
      {1, {}, "20110306", "12:00:00", 0, mon + EncodeTime(13, 0, 0, 0), ""},
      {1, {}, "soon", "12:00:00", 0, mon, ""},
      // Unscheduled: the start day plus the offset, as before.
      {0, {}, "", "12:00:00", 2, mon + EncodeTime(13, 0, 0, 0), "20110309"},
  };
  for (const auto& c : cases) {
    TLiveBroadcaseInfo e;
    e.Kind = 1;
    e.ScheduleMode = c.mode;
    e.WeekDays = c.days;
    e.OnceDate = c.once;
    e.StartTime = "00:00:00";
    e.EndTime = c.end;
    e.EndDayOffset = c.offset;
    EXPECT_EQ(BroadcastRecordingEndDay(e, c.now), c.day) << int(c.mode) << " " << c.once << " " << FormatDateTime("yyyymmdd hh:nn", c.now);
  }
}

TEST(LiveWindow, StartAndEndOfTheRecordingWindow) {
  TLiveBroadcaseInfo e;
  e.StartTime = "22:00:00";
  e.EndTime = "01:30:00";
  e.EndDayOffset = 1;
  const TDateTime day = EncodeDate(2011, 3, 7);
  EXPECT_FALSE(InBroadcastWindow(e, day + EncodeTime(21, 59, 59, 0)));
  EXPECT_TRUE(InBroadcastWindow(e, day + EncodeTime(22, 0, 0, 0)));
  EXPECT_TRUE(InBroadcastWindow(e, day + EncodeTime(23, 59, 0, 0)));
  e.StartTime = "10:00:00";
  e.EndTime = "12:00:00";
  e.EndDayOffset = 0;
  EXPECT_TRUE(InBroadcastWindow(e, day + EncodeTime(11, 59, 59, 0)));
  EXPECT_FALSE(InBroadcastWindow(e, day + EncodeTime(12, 0, 0, 0)));
  e.StartTime = "bad";
  EXPECT_FALSE(InBroadcastWindow(e, day + EncodeTime(11, 0, 0, 0)));
}

}  // namespace
