// The file of a live Windows Media recording: a recording records into LocalFile + ".sv@" until
// the broadcast ends and only then has its name, so a second recording of the same address that
// starts meanwhile must not take the same name and write into the first one's file.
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

class WmsBroadcastFileTest : public EngineTest {
 protected:
  int AddRecording(const WmsServer& server) {
    TAddTaskParams p;
    p.URL = "mms://127.0.0.1:" + std::to_string(server.port()) + "/clip.asf";
    p.CategoryKey = "30";
    p.SaveDir = saveDir;
    p.SaveName = "clip.asf";
    p.StreamKind = skWindowsMedia;
    return AddTaskIndex(p);
  }
};

// The user adds the address of a broadcast twice and starts both: each recording gets a file of
// its own, and each holds the whole broadcast as the other does.
TEST_F(WmsBroadcastFileTest, TwoRecordingsOfOneBroadcastKeepTheirOwnFiles) {
  const std::string& clip = FfmpegAsf(4, 3200);
  if (clip.empty()) GTEST_SKIP() << "ffmpeg could not make the ASF test file";
  for (const char* transport : {"1", "2", "3"}) {
    SCOPED_TRACE(transport);
    WMProtocolList = transport;
    WmsServer::Options o;
    o.live = true;
    WmsServer server(clip, o);
    server.Start();
    const int a = AddRecording(server), b = AddRecording(server);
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

}  // namespace
