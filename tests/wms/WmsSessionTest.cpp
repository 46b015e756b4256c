// The MMS-over-HTTP, MMS-over-TCP and RTSP session drivers of Windows Media against the loopback
// server: the name a new recording takes, and the restart after a cut in the data phase.
//
// A live recording records into LocalFile + ".sv@" until the broadcast ends and only then has
// its name, so a second recording of the same address that starts meanwhile must not take the
// same name and write into the first one's file.
//
// A connection over MMS over TCP or RTSP that fails in its data phase after it recorded packets
// starts its dialogue again at once: no wait of the retry time, no try counted. One that fails
// again before any packet came counts that try as every other failure does.
#include <gtest/gtest.h>

#include <string>

#include "app/core/Settings.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "tests/http_download/EngineHarness.h"
#include "tests/support/AsfMedia.h"
#include "tests/support/WmsServer.h"

using namespace testsupport;

namespace {

const std::string& Clip() { return FfmpegAsf(10, 3200); }

class WmsSessionTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (Clip().empty()) GTEST_SKIP() << "ffmpeg could not make the ASF test file";
    NoLimitRetryQuan = 1;
  }
  int AddStream(const WmsServer& server) {
    TAddTaskParams p;
    p.URL = "mms://127.0.0.1:" + std::to_string(server.port()) + "/clip.asf";
    p.CategoryKey = "30";
    p.SaveDir = saveDir;
    p.SaveName = "clip.asf";
    p.StreamKind = skWindowsMedia;
    return AddTaskIndex(p);
  }
  static int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

// The user adds the address of a broadcast twice and starts both: each recording gets a file of
// its own, and each holds the whole broadcast as the other does.
TEST_F(WmsSessionTest, TwoRecordingsOfOneBroadcastKeepTheirOwnFiles) {
  for (const char* transport : {"1", "2", "3"}) {
    SCOPED_TRACE(transport);
    WMProtocolList = transport;
    WmsServer::Options o;
    o.live = true;
    WmsServer server(Clip(), o);
    server.Start();
    const int a = AddStream(server), b = AddStream(server);
    ASSERT_TRUE(PrepareLocalFile(a));
    ASSERT_TRUE(PrepareLocalFile(b));
    ASSERT_TRUE(StartTask(a));
    ASSERT_TRUE(StartTask(b));
    ASSERT_TRUE(RunUntil(
        [&] { return Task(a).State != tsRunning && Task(b).State != tsRunning && DelvorThreads.LiveCount() == 0; },
        20000))
        << LogOf(a) << LogOf(b);
    ASSERT_EQ(Task(a).State, tsFinished) << LogOf(a);
    ASSERT_EQ(Task(b).State, tsFinished) << LogOf(b);
    EXPECT_NE(Task(a).LocalFile, Task(b).LocalFile);
    for (const int i : {a, b}) {
      EXPECT_EQ(Task(i).DownloadedSize, static_cast<int64_t>(server.packetCount() * server.packetSize())) << LogOf(i);
      EXPECT_GT(FfprobePacketCount(Task(i).LocalFile), 0) << Task(i).LocalFile;
      EXPECT_FALSE(FileExists(Task(i).LocalFile + ".sv@"));
    }
    const std::string first = ReadFile(Task(a).LocalFile);
    EXPECT_GT(first.size(), server.packetCount() * server.packetSize());
    EXPECT_EQ(first, ReadFile(Task(b).LocalFile)) << "both recordings hold the same broadcast";
  }
}

TEST_F(WmsSessionTest, CutInTheDataIsRestartedAtOnceWithoutCountingATry) {
  const std::string source = tmp.path() + "source.asf";
  WriteWholeFile(source, Clip());
  const int sourcePackets = FfprobePacketCount(source);
  ASSERT_GT(sourcePackets, 0);
  const struct {
    const char* transport;
    int tries;        // MaxReConnQuan: 1, so that a counted try would give up
    int waitSeconds;  // RetryWaitTime: a wait this long would outlast the run's deadline
  } cases[] = {{"2", 1, 0}, {"2", 4, 60}, {"3", 1, 0}, {"3", 4, 60}};
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.transport) + " tries " + std::to_string(k.tries) + " wait " + std::to_string(k.waitSeconds));
    WMProtocolList = k.transport;
    MaxReConnQuan = k.tries;
    RetryWaitTime = k.waitSeconds;
    WmsServer probe(Clip(), {});
    WmsServer::Options o;
    // Far enough into the stream that the try's booking counts it as progress (over RTSP a
    // range moves on only past 5 s).
    o.cutAfterPackets = static_cast<int>(probe.packetCount() * 2 / 3);
    o.cuts = 1;  // the first connection is cut; the next one gets the rest
    WmsServer server(Clip(), o);
    server.Start();
    const int i = AddStream(server);
    ASSERT_EQ(RunTask(i, 8000), tsFinished) << LogOf(i);
    const std::string log = LogOf(i);
    EXPECT_EQ(Count(log, "Error, wait " + std::to_string(k.waitSeconds) + " seconds, retry"), 1) << log;
    EXPECT_EQ(log.find("Encountered maximum errors"), std::string::npos) << log;
    // Nothing lost, nothing twice: the second attempt went on after what the first recorded.
    EXPECT_EQ(FfprobePacketCount(Task(i).LocalFile), sourcePackets) << LogOf(i);
    if (k.transport[0] == '2') {
      const auto req = server.Requests();
      EXPECT_NE(std::find(req.begin(), req.end(), "start playing from packet " + std::to_string(o.cutAfterPackets)), req.end());
    }
  }
}

// A server that cuts every connection: the next tries bring nothing (and over RTSP the first
// one's few seconds do not move its range on either), they use up the tries, and the task ends
// in error.
TEST_F(WmsSessionTest, CutsWithoutPacketsAreCountedAndEndTheTask) {
  for (const char* transport : {"2", "3"}) {
    SCOPED_TRACE(transport);
    WMProtocolList = transport;
    MaxReConnQuan = 2;
    RetryWaitTime = 0;
    WmsServer::Options o;
    o.cutAfterPackets = 20;
    WmsServer server(Clip(), o);
    server.Start();
    const int i = AddStream(server);
    EXPECT_EQ(RunTask(i, 8000), tsError) << LogOf(i);
    const std::string log = LogOf(i);
    EXPECT_NE(log.find("Encountered maximum errors"), std::string::npos) << log;
    EXPECT_EQ(server.PacketsSent(), 20);
  }
}

}  // namespace
