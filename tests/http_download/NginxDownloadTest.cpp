// Downloads from nginx, a real server with byte ranges: a 64 MiB file over 1, 4 and 8
// connections, a location that refuses ranges, a stop halfway and its resume, and a resume in a
// new process after the first one was killed mid-transfer. The files are made at test time in
// the fixture's temporary folder.
#include <gtest/gtest.h>

#include "platform/Process.h"
#include "tests/http_download/EngineHarness.h"
#include "tests/support/NginxServer.h"

namespace {

using testsupport::FileMatchesPattern;
using testsupport::NginxServer;

constexpr int64_t kBig = int64_t(64) << 20;

class NginxDownloadTest : public EngineTest {
 protected:
  void SetUp() override {
    if (!NginxServer::Available()) GTEST_SKIP() << NginxServer::kMissingText;
    EngineTest::SetUp();
  }
  // Requests of the access log that asked for a range of path.
  int RangedRequests(const std::string& path) const {
    int n = 0;
    const std::string log = ng.AccessLog();
    for (size_t at = 0; (at = log.find("\"GET " + path + " ", at)) != std::string::npos; ++at) {
      const size_t end = log.find('\n', at);
      if (log.substr(at, end - at).find("\"bytes=") != std::string::npos) ++n;
    }
    return n;
  }
  // The range table, the connections' states and every connection's log.
  static std::string TableAndLogs(int i) {
    std::string out;
    const DownTaskInfo& t = Task(i);
    for (const TRangeInfo& r : t.Ranges)
      out += "range " + std::to_string(r.RangeStart) + "-" + std::to_string(r.RangeEnd) + " received " +
             std::to_string(r.RangeReceived) + " owner " + std::to_string(r.RangeOwner) + "\n";
    for (size_t c = 0; c < t.ConnLogs.size(); ++c)
      out += "connection " + std::to_string(c + 1) + " state " + std::to_string(t.ConnLogs[c].ConnState.Load()) +
             " range " + std::to_string(t.ConnLogs[c].RangeNo.Load()) + "\n" + LogOf(i, static_cast<int>(c + 1));
    return out;
  }
  NginxServer ng;
};

class NginxConnections : public NginxDownloadTest, public ::testing::WithParamInterface<int> {};

TEST_P(NginxConnections, LargeFileArrivesWhole) {
  const int conns = GetParam();
  ng.WriteFile("big.bin", kBig, 11);
  ng.Start();
  const int i = AddDownload(ng.Url("/big.bin"), conns);
  ASSERT_EQ(RunTask(i, 50000), tsFinished) << LogOf(i);
  std::string why;
  EXPECT_TRUE(FileMatchesPattern(saveDir + "big.bin", kBig, 11, &why)) << why;
  EXPECT_EQ(Task(i).DownloadedSize, kBig);
  // Every further connection asked for a range of its own.
  EXPECT_GE(RangedRequests("/big.bin"), conns - 1);
}

INSTANTIATE_TEST_SUITE_P(Connections, NginxConnections, ::testing::Values(1, 4, 8));

TEST_F(NginxDownloadTest, RangesTakenOverBackAndForthEndWithTheWholeFile) {
  // Many connections on a small file with a small split size: connections finish their ranges
  // within a few blocks and take over each other's ranges all the time, also while the other's
  // request is still on its way. Every run must end finished with the file's bytes, each byte
  // counted once, and without any connection waiting to retry (the wait is made longer than the
  // whole test may take).
  constexpr int64_t size = 4 << 20;
  constexpr int kRuns = 8;
  MinDataBlock = 16;
  RetryWaitTime = 60;
  ng.WriteFile("race.bin", size, 16);
  ng.Start();
  for (int run = 0; run < kRuns; ++run) {
    const std::string name = "race" + std::to_string(run) + ".bin";
    const int i = AddDownload(ng.Url("/race.bin"), 8, name);
    ASSERT_TRUE(PrepareLocalFile(i));
    ASSERT_TRUE(StartTask(i));
    // Each run has half the retry wait: a connection that waits to retry holds its run past it,
    // and a loaded machine still has time to spare.
    ASSERT_TRUE(RunUntil([i] { return Task(i).State != tsRunning && DelvorThreads.LiveCount() == 0; },
                         RetryWaitTime * 1000 / 2))
        << "run " << run << ": a connection waited to retry\n" << TableAndLogs(i);
    ASSERT_EQ(Task(i).State, tsFinished) << "run " << run << "\n" << TableAndLogs(i);
    EXPECT_EQ(Task(i).DownloadedSize, size) << "run " << run;
    std::string why;
    EXPECT_TRUE(FileMatchesPattern(saveDir + name, size, 16, &why)) << "run " << run << ": " << why;
  }
}

TEST_F(NginxDownloadTest, LocationThatRefusesRangesGivesTheWholeFile) {
  ng.WriteFile("whole.bin", 6 << 20, 12);
  ng.Start();
  const int i = AddDownload(ng.Url("/noranges/whole.bin"), 4);
  ASSERT_EQ(RunTask(i), tsFinished) << LogOf(i);
  std::string why;
  EXPECT_TRUE(FileMatchesPattern(saveDir + "whole.bin", 6 << 20, 12, &why)) << why;
}

TEST_F(NginxDownloadTest, RedirectChainEndsAtTheFile) {
  ng.HopTarget = "/chain/target.bin";
  ng.WriteFile("chain/target.bin", 1 << 20, 13);
  ng.Start();
  const int i = AddDownload(ng.Url("/hop/3"), 2);
  ASSERT_EQ(RunTask(i), tsFinished) << LogOf(i);
  EXPECT_EQ(Task(i).SaveName, "target.bin");
  std::string why;
  EXPECT_TRUE(FileMatchesPattern(saveDir + "target.bin", 1 << 20, 13, &why)) << why;
}

TEST_F(NginxDownloadTest, StopHalfwayThenResume) {
  constexpr int64_t size = 24 << 20;
  ng.SlowRate = 6 << 20;
  ng.WriteFile("resume.bin", size, 14);
  ng.Start();
  const int i = AddDownload(ng.Url("/resume.bin"), 2);
  Task(i).UserAgent = "slow client";
  ASSERT_TRUE(PrepareLocalFile(i));
  ASSERT_TRUE(StartTask(i));
  ASSERT_TRUE(RunUntil([i] { return Task(i).DownloadedSize >= size / 3; }, 20000)) << LogOf(i);
  RequestStopTask(i);
  ASSERT_TRUE(RunUntil([i] { return Task(i).State != tsRunning && DelvorThreads.LiveCount() == 0; }, 10000));
  Drain(5000);
  ASSERT_EQ(Task(i).State, tsStopped) << LogOf(i);
  const int64_t kept = Task(i).DownloadedSize;
  EXPECT_LT(kept, size);
  EXPECT_TRUE(FileExists(saveDir + "resume.bin.sv@"));
  const int rangedBefore = RangedRequests("/resume.bin");

  Task(i).UserAgent.clear();
  ASSERT_EQ(RunTask(i), tsFinished) << LogOf(i);
  std::string why;
  EXPECT_TRUE(FileMatchesPattern(saveDir + "resume.bin", size, 14, &why)) << why;
  EXPECT_EQ(Task(i).DownloadedSize, size);
  // The resumed connections asked for what was left, each from its range's committed start.
  EXPECT_GE(RangedRequests("/resume.bin"), rangedBefore + 1);
}

TEST_F(NginxDownloadTest, ResumeAfterTheProcessWasKilled) {
  constexpr int64_t size = 24 << 20;
  // The kill must come while the download runs: an eighth of the file is saved after a second,
  // and the rest takes seven more, however slowly a loaded machine lets the test see the save.
  ng.SlowRate = 1 << 20;
  ng.WriteFile("crash.bin", size, 15);
  ng.Start();
  const std::string appDir = tmp.path() + "crash-app";
  ASSERT_TRUE(ForceDirectories(appDir));
  const std::string url = ng.Url("/crash.bin");

  // The helper does not save the task list itself: the engine saves it while the download runs.
  std::string partial;
  ASSERT_EQ(testsupport::RunUntilSavedThenKill(HTTP_RESUME_HELPER, {appDir, url, "3", "slow", "500"}, size / 8, 20000,
                                               partial),
            "");
  EXPECT_EQ(partial, appDir + "/save/crash.bin");
  EXPECT_FALSE(FileExists(appDir + "/save/crash.bin"));
  EXPECT_TRUE(FileExists(appDir + "/save/crash.bin.sv@"));

  TProcessOptions wait;
  wait.Output = TProcessOutput::Capture;
  wait.Wait = true;
  wait.WaitTimeoutMs = 30000;
  TProcessResult second = StartProcess(HTTP_RESUME_HELPER, {appDir, url, "3", "fast"}, wait);
  ASSERT_TRUE(second.Finished);
  EXPECT_EQ(second.ExitCode, 0) << second.Output;
  // The same task went on into the same partial file: no second name, nothing left behind.
  EXPECT_NE(second.Output.find("file " + partial + "\n"), std::string::npos) << second.Output;
  EXPECT_FALSE(FileExists(appDir + "/save/crash[1].bin"));
  EXPECT_FALSE(FileExists(appDir + "/save/crash.bin.sv@"));
  std::string why;
  EXPECT_TRUE(FileMatchesPattern(appDir + "/save/crash.bin", size, 15, &why)) << why;
  // The second run did not start over: its first request asked for a range.
  const std::string log = ng.AccessLog();
  const size_t fast = log.find("\"GET /crash.bin HTTP/1.0\" 206");
  EXPECT_NE(fast, std::string::npos) << log;
}

}  // namespace
