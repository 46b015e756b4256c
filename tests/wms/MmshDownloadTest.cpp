// Windows Media over HTTP, end to end: tasks of mms:// addresses run through the headless host
// against the loopback Windows Media server (on-demand files, cuts, stalls, broken lengths) and
// VLC's mmsh output (a broadcast); the joined files are checked with ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <string>

#include "app/core/Settings.h"
#include "app/engine/AsfFormat.h"
#include "app/ui/main/ConnectionWatchdog.h"
#include "platform/Process.h"
#include "tests/http_download/EngineHarness.h"
#include "tests/support/AsfMedia.h"
#include "tests/support/WmsServer.h"

using namespace testsupport;

namespace {

// Long enough that the planner gives four connections a range each (ranges above 30 s split).
constexpr int kSeconds = 70;

const std::string& Source() {
  static std::string error;
  const std::string& asf = FfmpegAsf(kSeconds, 3200, &error);
  return asf;
}

// ffmpeg decodes the file; the errors it reports (empty when none), or the reason it could not.
std::string DecodeErrors(const std::string& path) {
  TProcessOptions o;
  o.Output = TProcessOutput::Capture;
  o.Wait = true;
  o.WaitTimeoutMs = 30000;
  const TProcessResult r = StartProcess("ffmpeg", {"-nostdin", "-v", "error", "-i", path, "-f", "null", "-"}, o);
  if (!r.Finished) return "ffmpeg did not end";
  if (r.ExitCode != 0) return "ffmpeg exit " + std::to_string(r.ExitCode) + ": " + r.Output;
  return r.Output;
}

class MmshDownloadTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (Source().empty()) GTEST_SKIP() << "ffmpeg could not make the ASF test file";
    WMProtocolList = "1";  // MMS over HTTP only
    MaxReConnQuan = 4;
  }
  int AddStream(WmsServer& server, int connections) {
    TAddTaskParams p;
    p.URL = "mms://127.0.0.1:" + std::to_string(server.port()) + "/clip.asf";
    p.CategoryKey = "30";
    p.ThreadCount = connections;
    p.SaveDir = saveDir;
    p.SaveName = "clip.asf";
    p.StreamKind = skWindowsMedia;
    return AddTaskIndex(p);
  }
  // The data packets of a file, as bytes (header and index left out).
  static std::string DataPackets(const std::string& asf) {
    const TAsfHeaderInfo h = ReadAsfHeader(reinterpret_cast<const uint8_t*>(asf.data()), asf.size());
    if (h.Status != arOk) return "not ASF: " + h.Error;
    return asf.substr(h.HeaderLength, h.PacketCount * h.MinPacketSize);
  }
  void ExpectWholeSource(int i) {
    const std::string file = Task(i).LocalFile;
    const std::string got = ReadFile(file);
    ASSERT_FALSE(got.empty()) << LogOf(i);
    const std::string want = DataPackets(Source());
    EXPECT_EQ(DataPackets(got).size(), want.size());
    EXPECT_TRUE(DataPackets(got) == want) << "the joined data packets differ from the source's";
    const std::string src = tmp.path() + "source.asf";
    WriteWholeFile(src, Source());
    EXPECT_EQ(FfprobePacketCount(file), FfprobePacketCount(src));
    EXPECT_EQ(DecodeErrors(file), "");
  }
};

TEST_F(MmshDownloadTest, OnDemandFileWithOneConnection) {
  WmsServer server(Source(), {});
  server.Start();
  const int i = AddStream(server, 1);
  ASSERT_EQ(RunTask(i), tsFinished) << LogOf(i);
  ExpectWholeSource(i);
  // The header request, then the play request from the start.
  const auto req = server.Requests();
  ASSERT_GE(req.size(), 2u);
  EXPECT_EQ(req[0].find("xPlayStrm"), std::string::npos);
  EXPECT_NE(req[1].find("Pragma: xPlayStrm=1"), std::string::npos);
  EXPECT_NE(req[1].find("stream-time=0\r\n"), std::string::npos);
  EXPECT_NE(req[1].find("stream-switch-count=2"), std::string::npos);
  EXPECT_FALSE(FileExists(Task(i).LocalFile + ".sv@1"));
}

TEST_F(MmshDownloadTest, OnDemandFileWithFourConnections) {
  WmsServer server(Source(), {});
  server.Start();
  const int i = AddStream(server, 4);
  ASSERT_EQ(RunTask(i), tsFinished) << LogOf(i);
  ExpectWholeSource(i);
  // Each connection asked for its own part of the stream.
  int plays = 0, inside = 0;
  for (const auto& r : server.Requests()) {
    if (r.find("xPlayStrm=1") == std::string::npos) continue;
    ++plays;
    if (r.find("stream-time=0\r\n") == std::string::npos) ++inside;
  }
  EXPECT_GE(plays, 4);
  EXPECT_GE(inside, 3);
  EXPECT_GE(Task(i).PacketSegmentCount, 4);
}

TEST_F(MmshDownloadTest, CutConnectionsResumeTheirRanges) {
  WmsServer::Options o;
  o.cutAfterPackets = 150;  // every connection is cut once the server has sent 150 packets in all
  WmsServer first(Source(), o);
  first.Start();
  const int i = AddStream(first, 2);
  // The server keeps cutting: the task cannot finish on it and ends in error with its parts.
  const int32_t s = RunTask(i);
  EXPECT_NE(s, tsFinished);
  // Another server of the same file: the task resumes its ranges (from the saved progress).
  WmsServer second(Source(), {});
  second.Start();
  Task(i).URL = "mms://127.0.0.1:" + std::to_string(second.port()) + "/clip.asf";
  Task(i).CurrentURL.clear();
  ASSERT_EQ(RunTask(i), tsFinished) << LogOf(i);
  ExpectWholeSource(i);
  // The resumed play requests started inside the stream, not from its start.
  int inside = 0;
  for (const auto& r : second.Requests())
    if (r.find("xPlayStrm=1") != std::string::npos && r.find("stream-time=0\r\n") == std::string::npos) ++inside;
  EXPECT_GE(inside, 1);
}

TEST_F(MmshDownloadTest, BrokenChunkLengthEndsTheAttemptCleanly) {
  WmsServer::Options o;
  o.cutAfterPackets = 200;
  o.brokenLength = true;
  WmsServer server(Source(), o);
  server.Start();
  const int i = AddStream(server, 1);
  EXPECT_EQ(RunTask(i), tsError) << LogOf(i);
  // The packets before the broken chunk are kept in a part for a later resume.
  EXPECT_GT(Task(i).PacketSegmentCount, 0);
}

TEST_F(MmshDownloadTest, StalledServerIsEndedByTheWatchdog) {
  WmsServer::Options o;
  o.cutAfterPackets = 100;
  o.stall = true;
  WmsServer server(Source(), o, 8000);
  server.Start();
  GetDataTimeOut = 1;
  MaxReConnQuan = 1;
  const int i = AddStream(server, 1);
  ASSERT_TRUE(PrepareLocalFile(i));
  ASSERT_TRUE(StartTask(i));
  // The watchdog's timer, as the main window runs it.
  ASSERT_TRUE(RunUntil(
      [i] {
        CheckConnectionTimeouts(GetTickCount64(), Now());
        return Task(i).State != tsRunning && DelvorThreads.LiveCount() == 0;
      },
      15000))
      << LogOf(i);
  EXPECT_EQ(Task(i).State, tsError);
  EXPECT_NE(LogOf(i).find("No data received"), std::string::npos) << LogOf(i);
}

}  // namespace
