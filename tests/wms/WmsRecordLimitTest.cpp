// Live Windows Media recordings of a broadcast with a record limit, over each transport against
// the loopback server's broadcast: the limit ends the recording once it is reached, and a
// broadcast that ends before it is recorded on by a continuation task until the limit is met.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "app/core/Settings.h"
#include "app/core/TaskList.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/core/WindowMessages.h"
#include "tests/http_download/EngineHarness.h"
#include "tests/support/AsfMedia.h"
#include "tests/support/WmsServer.h"

using namespace testsupport;

namespace {

constexpr int kBroadcastId = 41;
constexpr int kClipSeconds = 10;
const char kTimeLine[] = "Have not finished the defined <Record time length>, continue...";
const char kSizeLine[] = "Have not finished the defined <Record Data Size>, continue...";

const std::string& Clip() { return FfmpegAsf(kClipSeconds, 3200); }

enum class TLimit { kTime, kSize };

// Transport order ("1" MMS over HTTP, "2" MMS over TCP, "3" RTSP) and the kind of limit.
class WmsRecordLimitTest : public EngineTest, public ::testing::WithParamInterface<std::tuple<const char*, TLimit>> {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (Clip().empty()) GTEST_SKIP() << "ffmpeg could not make the ASF test file";
    WMProtocolList = std::get<0>(GetParam());
    MaxReConnQuan = 2;
  }
  bool ByTime() const { return std::get<1>(GetParam()) == TLimit::kTime; }
  // The broadcast's entry with its limit switched on; value in seconds or bytes.
  int AddBroadcast(const WmsServer& server, int64_t value) {
    TLiveBroadcaseInfo e;
    e.Kind = 1;
    e.Id = kBroadcastId;
    e.URL = "mms://127.0.0.1:" + std::to_string(server.port()) + "/clip.asf";
    e.SaveFolder = saveDir;
    e.FileName = "clip.asf";
    e.StreamKind = skWindowsMedia;
    e.LimitOn = 1;
    (ByTime() ? e.TimeLimitOn : e.SizeLimitOn) = 1;
    (ByTime() ? e.TimeLimit : e.SizeLimit) = static_cast<int32_t>(value);
    return LiveBroadcasts.Append(std::move(e));
  }
  // A recording task of the broadcast, as the live page starts one.
  int AddRecording(int b) {
    const TLiveBroadcaseInfo& e = LiveBroadcasts.Item(b);
    TAddTaskParams p;
    p.URL = e.URL;
    p.CategoryKey = "!" + std::to_string(kBroadcastId);
    if (ByTime()) p.TimeLimit = e.TimeLimit;
    else p.SizeLimit = e.SizeLimit;
    return AddTaskIndex(p);
  }
  // The data packets the task recorded.
  int Packets(int i, const WmsServer& server) const {
    const DownTaskInfo& t = Task(i);
    return static_cast<int>((t.DownloadedSize + t.DownloadedSize2) / static_cast<int64_t>(server.packetSize()));
  }
  // What the broadcast's first n packets hold in the limit's unit: the time from the first
  // packet's send time to the last one's (ms), or their bytes.
  int64_t Units(const WmsServer& server, int n) const {
    if (n <= 0) return 0;
    if (!ByTime()) return int64_t{n} * static_cast<int64_t>(server.packetSize());
    return int64_t{server.sendTime(static_cast<size_t>(n - 1))} - server.sendTime(0);
  }
  int64_t Carried(int b) const {
    const TLiveBroadcaseInfo& e = LiveBroadcasts.Item(b);
    return ByTime() ? e.TimeDone : e.SizeDone;
  }
  const char* Line() const { return ByTime() ? kTimeLine : kSizeLine; }
};

// A limit below what the broadcast carries ends the recording as soon as it is reached: one
// packet's worth past it at most, far from the whole broadcast, and no continuation.
TEST_P(WmsRecordLimitTest, LimitEndsTheRecording) {
  WmsServer::Options o;
  o.live = true;
  WmsServer server(Clip(), o);
  server.Start();
  const int64_t limit = ByTime() ? 3 : static_cast<int64_t>(Clip().size()) / 4;  // seconds or bytes
  const int64_t limitUnits = ByTime() ? limit * 1000 : limit;
  const int b = AddBroadcast(server, limit);
  const int i = AddRecording(b);
  const int tasks = TaskCount;
  ASSERT_EQ(RunTask(i), tsFinished) << LogOf(i);
  EXPECT_EQ(Task(i).LiveStream, 1);
  // It ends at the first packet that reaches the limit.
  const int n = Packets(i, server);
  ASSERT_LT(n, static_cast<int>(server.packetCount())) << LogOf(i);
  EXPECT_GE(Units(server, n), limitUnits) << n << " packets\n" << LogOf(i);
  EXPECT_LT(Units(server, n - 1), limitUnits) << n << " packets\n" << LogOf(i);
  EXPECT_GT(FfprobePacketCount(Task(i).LocalFile), 0);
  EXPECT_EQ(Task(i).Memo.find("Have not finished"), std::string::npos);
  EXPECT_EQ(TaskCount, tasks) << "a recording that met its limit is not continued";
  EXPECT_EQ(Carried(b), 0);
}

// The broadcast ends before the limit: the memo says so, the time or size recorded is carried
// on the broadcast, and the continuation task records the rest, ending at the limit.
TEST_P(WmsRecordLimitTest, EarlyEndIsContinuedUpToTheLimit) {
  WmsServer::Options o;
  o.live = true;
  WmsServer server(Clip(), o);
  server.Start();
  const int64_t limitUnits = 3 * Units(server, static_cast<int>(server.packetCount())) / 2;
  const int64_t limit = ByTime() ? (limitUnits + 999) / 1000 : limitUnits;  // seconds or bytes
  const int b = AddBroadcast(server, limit);
  const int i = AddRecording(b);
  const int tasks = TaskCount;
  ASSERT_EQ(RunTask(i), tsFinished) << LogOf(i);
  ASSERT_EQ(Packets(i, server), static_cast<int>(server.packetCount())) << LogOf(i);
  const int64_t first = Units(server, Packets(i, server));
  EXPECT_NE(Task(i).Memo.find(Line()), std::string::npos) << Task(i).Memo;
  EXPECT_NE(LogOf(i).find(Line()), std::string::npos) << LogOf(i);
  EXPECT_EQ(Carried(b), first);

  // The continuation: queued at the front and started by the host.
  ASSERT_TRUE(RunUntil([&] { return TaskCount == tasks + 1; }, 5000));
  const int next = TaskCount;
  {
    const DownTaskInfo& n = Task(next);
    EXPECT_EQ(n.URL, LiveBroadcasts.Item(b).URL);
    EXPECT_EQ(n.CategoryText, "!" + std::to_string(kBroadcastId));
    EXPECT_EQ(n.Memo, "Continue \"" + Task(i).SaveName + "\"");
    EXPECT_EQ(ByTime() ? int64_t{n.RecordTimeLimit} : n.RecordSizeLimit, limit);
  }
  const TLiveBroadcaseInfo& e = LiveBroadcasts.Item(b);
  EXPECT_EQ(e.RecordCount, 1);
  EXPECT_EQ(e.RecordTally, 1);
  ASSERT_TRUE(RunUntil([&] { return Task(next).State == tsFinished && DelvorThreads.LiveCount() == 0; }, 20000))
      << LogOf(next);
  // It records what the first one left of the limit, and no further task follows.
  const int n = Packets(next, server);
  EXPECT_GE(first + Units(server, n), ByTime() ? limit * 1000 : limit) << n << " packets\n" << LogOf(next);
  EXPECT_LT(first + Units(server, n - 1), ByTime() ? limit * 1000 : limit) << n << " packets\n" << LogOf(next);
  EXPECT_NE(Task(next).LocalFile, Task(i).LocalFile);
  EXPECT_EQ(Task(next).Memo.find("Have not finished"), std::string::npos);
  EXPECT_EQ(TaskCount, tasks + 1);
  EXPECT_EQ(Carried(b), first);
}

// A broadcast stopped by the user is not continued, whatever is left of its limit.
TEST_P(WmsRecordLimitTest, StoppedRecordingIsNotContinued) {
  WmsServer::Options o;
  o.live = true;
  o.cutAfterPackets = 20;
  o.stall = true;  // the broadcast goes quiet until the user stops it
  WmsServer server(Clip(), o);
  server.Start();
  const int b = AddBroadcast(server, ByTime() ? 600 : 1 << 30);
  const int i = AddRecording(b);
  const int tasks = TaskCount;
  ASSERT_TRUE(PrepareLocalFile(i));
  ASSERT_TRUE(StartTask(i));
  ASSERT_TRUE(RunUntil([&] { return server.PacketsSent() >= 20 && Task(i).DownloadedSize > 0; }, 10000)) << LogOf(i);
  RequestStopTask(i);
  RunUntilEnded(i);
  EXPECT_EQ(Task(i).Memo.find("Have not finished"), std::string::npos);
  EXPECT_EQ(TaskCount, tasks);
  EXPECT_EQ(Carried(b), 0);
}

// The program is restarted between the recording's start and its run (the task list was saved
// with the task in it): the limit still ends the recording, as the broadcast's entry keeps it.
TEST_P(WmsRecordLimitTest, LimitIsKeptAcrossARestart) {
  WmsServer::Options o;
  o.live = true;
  WmsServer server(Clip(), o);
  server.Start();
  const int64_t limit = ByTime() ? 3 : static_cast<int64_t>(Clip().size()) / 4;  // seconds or bytes
  MakeBuiltInLiveBroadcasts();  // as the program has them: the entries after them are stored
  const int b = AddBroadcast(server, limit);
  AddRecording(b);
  ASSERT_TRUE(SaveAndStartNewRun());
  ASSERT_EQ(TaskCount, 1);
  ASSERT_NE(LiveBroadcastOfTask(Task(1)), nullptr);
  ASSERT_EQ(RunTask(1), tsFinished) << LogOf(1);
  const int n = Packets(1, server);
  EXPECT_LT(n, static_cast<int>(server.packetCount())) << LogOf(1);
  EXPECT_GE(Units(server, n), ByTime() ? limit * 1000 : limit) << n << " packets\n" << LogOf(1);
  EXPECT_LT(Units(server, n - 1), ByTime() ? limit * 1000 : limit) << n << " packets\n" << LogOf(1);
}

INSTANTIATE_TEST_SUITE_P(Transports, WmsRecordLimitTest,
                         ::testing::Combine(::testing::Values("1", "2", "3"), ::testing::Values(TLimit::kTime, TLimit::kSize)),
                         [](const auto& info) {
                           const std::string t = std::get<0>(info.param);
                           return std::string(t == "1" ? "MmsOverHttp" : t == "2" ? "MmsOverTcp" : "Rtsp") +
                                  (std::get<1>(info.param) == TLimit::kTime ? "Time" : "Size");
                         });

}  // namespace
