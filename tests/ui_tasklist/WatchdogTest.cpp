// The connection watchdog: its rules as plain functions, and real HTTP connections of the headless
// host against a loopback server that answers one request never and streams the other without end.
#include <gtest/gtest.h>

#include <memory>

#include "app/core/Settings.h"
#include "app/core/StoreReset.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/engine/DelvorThread.h"
#include "app/engine/TaskDriver.h"
#include "app/engine/WorkerHooks.h"
#include "app/headless/HeadlessHost.h"
#include "app/ui/main/ConnectionWatchdog.h"
#include "platform/Messages.h"
#include "platform/Strings.h"
#include "tests/support/FakeRetryClock.h"
#include "tests/support/HttpFixture.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(WatchdogRules, KeysOfRunningConnections) {
  int i = 0, c = 0, s = 0;
  ASSERT_TRUE(DecodeRunningConnectionKey(RunningConnectionKey(12, 3, 45), i, c, s));
  EXPECT_EQ(i, 12);
  EXPECT_EQ(c, 3);
  EXPECT_EQ(s, 45);
  ASSERT_TRUE(DecodeRunningConnectionKey("9999910099999", i, c, s));
  EXPECT_EQ(i, 99999);
  EXPECT_EQ(c, 100);
  for (const char* bad : {"", "000010010000", "00001001000011", "0000a00100001", "-0001001000001"})
    EXPECT_FALSE(DecodeRunningConnectionKey(bad, i, c, s)) << bad;
}

TEST(WatchdogRules, StaleOnlyAfterTheTimeOutAndNeverWhenOff) {
  struct {
    uint64_t last, now;
    int32_t timeout;
    bool stale;
  } cases[] = {
      {1000, 61000, 60, false}, {1000, 61001, 60, true}, {1000, 999999, 0, false},
      {1000, 999999, -1, false}, {0, 999999, 60, false}, {5000, 4000, 1, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ConnectionIsStale(c.last, c.now, c.timeout), c.stale) << c.last << " " << c.now << " " << c.timeout;
}

TEST(WatchdogRules, BroadcastEndOnTheRecordingsEndDay) {
  const TDateTime today = EncodeDate(2030, 5, 6);
  const TDateTime at1030 = today + EncodeTime(10, 30, 0, 0);
  EXPECT_TRUE(BroadcastEndPassed(1, "10:00:00", "20300506", at1030));
  EXPECT_FALSE(BroadcastEndPassed(1, "11:00:00", "20300506", at1030));
  // Without an end day no scheduled end lay ahead: the recording runs until it is stopped.
  EXPECT_FALSE(BroadcastEndPassed(1, "10:00:00", "", at1030));
  EXPECT_TRUE(BroadcastEndPassed(2, "10:00:00", "20300506", at1030));
  // A recording that ends tomorrow (the broadcast runs past midnight) goes on today.
  EXPECT_FALSE(BroadcastEndPassed(2, "01:00:00", "20300507", at1030));
  EXPECT_TRUE(BroadcastEndPassed(2, "23:00:00", "20300505", at1030));
  // Unscheduled broadcasts and unreadable times never end by the clock.
  EXPECT_FALSE(BroadcastEndPassed(0, "10:00:00", "", at1030));
  EXPECT_FALSE(BroadcastEndPassed(1, "late", "", at1030));
}

class Watchdog : public ::testing::Test {
 protected:
  void SetUp() override {
    THeadlessOptions o;
    o.AppDir = tmp.path() + "app/";
    o.SaveDir = tmp.path() + "save/";
    host = std::make_unique<THeadlessHost>(o);
    RetryWaitTime = 1;
    testsupport::HttpFixture::Reply silent;
    silent.stall = true;
    http.Add("/silent", [silent](const testsupport::HttpFixture::Request&) { return silent; });
    http.AddEndless("/live", "application/octet-stream");
    http.Start();
  }
  void TearDown() override {
    host.reset();
    http.Stop();
    ResetTaskStore();
    ResetSettingsToStart();
  }

  int Start(const std::string& path) {
    TAddTaskParams p;
    p.URL = "http://127.0.0.1:" + std::to_string(http.port()) + path;
    p.CategoryKey = "30";
    p.SaveDir = tmp.path() + "save/";
    const int i = AddTaskIndex(p);
    EXPECT_TRUE(PrepareLocalFile(i));
    EXPECT_TRUE(StartTask(i));
    return i;
  }
  static std::string LogOf(int i) {
    std::string all;
    for (const auto& l : ConnLogLines(i, 1)) all += l + "\n";
    return all;
  }
  // Runs the loop until done() holds.
  template <class F>
  bool Run(F done, uint32_t ms) {
    return host->RunUntil(done, ms);
  }
  static bool Receiving(int i) {
    const DownTaskInfo& t = Task(i);
    return !t.ConnLogs.empty() && t.ConnLogs[0].ConnState == csRunning && t.DownloadedSize > 0;
  }

  testsupport::TempDir tmp;
  testsupport::HttpFixture http;
  std::unique_ptr<THeadlessHost> host;
};

TEST_F(Watchdog, StopsTheSilentConnectionAndLeavesTheActiveOne) {
  // The watchdog is given the moment to look at, and the retry waits pass at once: nothing here
  // waits for a time-out on the real clock.
  testsupport::FakeRetryClock retries;
  ConnectTimeout = 60;
  GetDataTimeOut = 60;
  const int silent = Start("/silent");
  const int live = Start("/live");
  const SavePellDownLog& s = Task(silent).ConnLogs[0];
  const SavePellDownLog& l = Task(live).ConnLogs[0];
  // The stream has received data since the silent connection last showed any activity.
  // The silent request has reached the server: a stop before it went out would be one the
  // request never hears of.
  ASSERT_TRUE(Run([&] {
    return Receiving(live) && s.ConnState == csConnecting && s.LastTick != 0 && l.LastTick > s.LastTick &&
           http.RequestsFor("/silent").size() == 1;
  }, 5000));

  // One time-out after the stream's last data the silent one is past its time-out and the
  // stream is not: only the silent one is stopped, and its driver tries again.
  const uint64_t moment = l.LastTick + 60 * 1000;
  EXPECT_EQ(CheckConnectionTimeouts(moment, Now()), 1);
  EXPECT_NE(LogOf(silent).find(ConnectTimeoutLogText(60)), std::string::npos) << LogOf(silent);
  ASSERT_TRUE(Run([&] { return http.RequestsFor("/silent").size() >= 2; }, 5000)) << LogOf(silent);

  // The stream goes on receiving; at a moment one time-out after its newest data it is still
  // not stale (the silent one, waiting for its second answer, is stopped again).
  const int64_t seen = Task(live).DownloadedSize;
  ASSERT_TRUE(Run([&] { return Task(live).DownloadedSize > seen + 100000; }, 5000));
  CheckConnectionTimeouts(l.LastTick + 60 * 1000, Now());
  EXPECT_EQ(Task(live).State, tsRunning);
  EXPECT_EQ(l.ConnState, csRunning);
  EXPECT_EQ(LogOf(live).find("the connection is stopped"), std::string::npos) << LogOf(live);
  EXPECT_EQ(http.RequestsFor("/live").size(), 1u);
  RequestStopTask(live);
  RequestStopTask(silent);
  EXPECT_TRUE(Run([] { return DelvorThreads.LiveCount() == 0; }, 5000));
}

TEST_F(Watchdog, WithBothTimeOutsOffNothingIsStopped) {
  testsupport::FakeRetryClock retries;
  const int silent = Start("/silent");
  const int live = Start("/live");
  ASSERT_TRUE(Run([&] {
    return Receiving(live) && RunningConnectionList.Count() == 2 && http.RequestsFor("/silent").size() == 1;
  }, 5000));
  // Far in the future, both connections would be stale, but with 0 the checks are off.
  ConnectTimeout = 0;
  GetDataTimeOut = 0;
  const uint64_t later = GetTickCount64() + 3600 * 1000;
  EXPECT_EQ(CheckConnectionTimeouts(later, Now()), 0);
  EXPECT_EQ(Task(silent).ConnLogs[0].ConnState, csConnecting);
  // With the checks on, the same moment stops each connection once, by its own time-out.
  ConnectTimeout = 60;
  GetDataTimeOut = 60;
  EXPECT_EQ(CheckConnectionTimeouts(later, Now()), 2);
  EXPECT_NE(LogOf(silent).find(ConnectTimeoutLogText(60)), std::string::npos);
  EXPECT_NE(LogOf(live).find(DataTimeoutLogText(60)), std::string::npos);
  // Both transfers were broken off: the silent one asks the server again, the stream without a
  // length ends there.
  EXPECT_TRUE(Run([&] { return http.RequestsFor("/silent").size() >= 2 && Task(live).State != tsRunning; }, 5000))
      << LogOf(silent) << "\n---\n" << LogOf(live);
  RequestStopTask(silent);
  EXPECT_TRUE(Run([] { return DelvorThreads.LiveCount() == 0; }, 5000));
}

}  // namespace
