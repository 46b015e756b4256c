// Windows Media over HTTP, end to end: tasks of mms:// addresses run through the headless host
// against the loopback Windows Media server (on-demand files, cuts, stalls, broken lengths) and
// VLC's mmsh output (a broadcast); the joined files are checked with ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "app/core/Settings.h"
#include "app/core/WindowMessages.h"
#include "app/engine/AsfFormat.h"
#include "app/engine/RangePlanning.h"
#include "app/engine/TaskDriver.h"
#include "app/ui/main/ConnectionWatchdog.h"
#include "platform/Process.h"
#include "tests/http_download/EngineHarness.h"
#include "tests/support/AsfMedia.h"
#include "tests/support/MediaTools.h"
#include "tests/support/P2pTvPlayer.h"
#include "tests/support/VlcServer.h"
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

// The lines of text that hold none of the notes.
std::string WithoutLinesHolding(const std::string& text, const std::vector<std::string>& notes) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    if (std::none_of(notes.begin(), notes.end(), [&](const std::string& n) { return line.find(n) != std::string::npos; }))
      out += line + "\n";
    at = end + 1;
  }
  return out;
}

// How the first run of a resume test ends: the user's stop and Start in the same run, the
// user's stop and a new run of the program, or the process killed (the task list as its last
// progress save left it, the parts as far as they had been written then).
enum class TRunEnd { kStopStart, kStop, kKill };

// The part of a test's name that says its transport, a value of WMProtocolList ("1" MMS over
// HTTP, "2" MMS over TCP, "3" RTSP).
std::string TransportName(const std::string& t) { return t == "1" ? "Http" : t == "2" ? "Mms" : "Rtsp"; }
std::string TransportTestName(const ::testing::TestParamInfo<const char*>& p) { return TransportName(p.param); }

class MmshDownloadTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (Source().empty()) GTEST_SKIP() << "ffmpeg could not make the ASF test file";
    WMProtocolList = "1";  // MMS over HTTP only
    MaxReConnQuan = 4;
  }
  // The data packets an ASF file's header announces.
  static int64_t HeaderPacketCount(const std::string& asf) {
    return static_cast<int64_t>(ReadAsfHeader(reinterpret_cast<const uint8_t*>(asf.data()), asf.size()).PacketCount);
  }
  int AddStreamTask(const std::string& url, int connections, const std::string& name, uint8_t kind) {
    return AddDownload(url, connections, name, kind);
  }
  // The user's stop of a running task i: every connection has ended and the task is stopped.
  ::testing::AssertionResult StoppedByTheUser(int i) {
    RequestStopTask(i);
    if (!RunUntil([i] { return Task(i).State != tsRunning && DelvorThreads.LiveCount() == 0; }, 10000))
      return ::testing::AssertionFailure() << "the stop did not end the task: " << AllLogsOf(i);
    if (Task(i).State != tsStopped)
      return ::testing::AssertionFailure() << "state " << static_cast<int>(Task(i).State) << " after the stop: " << AllLogsOf(i);
    return ::testing::AssertionSuccess();
  }
  // The files in saveDir but the user's own file mine.
  std::vector<std::string> FilesBesides(const std::string& mine) const {
    std::vector<std::string> m;
    for (const std::string& f : FindFiles(saveDir))
      if (saveDir + f != mine) m.push_back(f);
    return m;
  }
  // Runs the task as RunTask does, with the connection watchdog ticking as the main window's
  // timer runs it.
  int32_t RunTaskWithWatchdog(int i, int ms = 15000) {
    EXPECT_TRUE(PrepareLocalFile(i));
    EXPECT_TRUE(StartTask(i));
    EXPECT_TRUE(RunUntil(
        [i] {
          CheckConnectionTimeouts(GetTickCount64(), Now());
          return Task(i).State != tsRunning && DelvorThreads.LiveCount() == 0;
        },
        ms))
        << "the task did not end within " << ms << " ms\n"
        << LogOf(i);
    Drain(5000);
    return Task(i).State;
  }
  void StopAndResume(const std::string& transports, bool (*inside)(const std::string& request));
  void InterruptAndResume(const std::string& transport, TRunEnd end);
  // A stream task of the server over the given connections, started; the server paced at
  // bytesPerSecond per connection (the options o besides).
  int StartPacedStream(WmsServer::Options o, int64_t bytesPerSecond, int connections,
                       std::unique_ptr<WmsServer>& server) {
    o.pacedBytesPerSecond = bytesPerSecond;
    server = std::make_unique<WmsServer>(Source(), o);
    server->Start();
    const int i = AddStream(*server, connections);
    EXPECT_TRUE(PrepareLocalFile(i));
    EXPECT_TRUE(StartTask(i));
    return i;
  }
  // The user stops task i and starts it again, and it finishes; the last packets may have
  // finished it before the stop reached it.
  void StopAndStartAgain(int i) {
    RequestStopTask(i);
    ASSERT_TRUE(RunUntil([i] { return Task(i).State != tsRunning && DelvorThreads.LiveCount() == 0; }, 10000))
        << AllLogsOf(i);
    if (Task(i).State == tsFinished) return;
    ASSERT_EQ(Task(i).State, tsStopped) << AllLogsOf(i);
    ASSERT_EQ(RunTask(i), tsFinished) << AllLogsOf(i);
  }
  // The logs of every connection of the task, each under its number.
  static std::string AllLogsOf(int i) {
    std::string all;
    for (int c = 1; c <= static_cast<int>(Task(i).ConnLogs.size()); ++c) all += "-- connection " + std::to_string(c) + "\n" + LogOf(i, c);
    return all;
  }
  int AddStream(WmsServer& server, int connections) {
    return AddStreamTask("mms://127.0.0.1:" + std::to_string(server.port()) + "/clip.asf", connections, "clip.asf",
                         skWindowsMedia);
  }
  // The data packets of a file, as bytes (header and index left out).
  static std::string DataPackets(const std::string& asf) {
    const TAsfHeaderInfo h = ReadAsfHeader(reinterpret_cast<const uint8_t*>(asf.data()), asf.size());
    if (h.Status != arOk) return "not ASF: " + h.Error;
    return asf.substr(h.HeaderLength, h.PacketCount * h.MinPacketSize);
  }
  // sameBytes false: packets that came over RTP, whose length and padding fields are written
  // anew (their form on the wire keeps no field widths), so only their number and media count.
  void ExpectWholeSource(int i, bool sameBytes = true, const std::string& source = Source()) {
    const std::string file = Task(i).LocalFile;
    const std::string got = ReadFile(file);
    ASSERT_FALSE(got.empty()) << LogOf(i);
    const std::string want = DataPackets(source);
    EXPECT_EQ(DataPackets(got).size(), want.size());
    if (sameBytes) EXPECT_TRUE(DataPackets(got) == want) << "the joined data packets differ from the source's";
    EXPECT_EQ(FfprobePacketCount(file), PacketsOf(source));
    EXPECT_EQ(DecodeErrors(file), "");
  }
  // ffprobe's packet count of an ASF file held in memory.
  int PacketsOf(const std::string& asf) {
    const std::string path = tmp.path() + "count" + std::to_string(++counted_) + ".asf";
    WriteWholeFile(path, asf);
    return FfprobePacketCount(path);
  }
  int counted_ = 0;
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

// The first connection is the only one that runs until it has ended (the starts of the others
// wait, as on a loaded machine): the task is joined only once every range has been received. Over
// HTTP, MMS over TCP and RTSP (whose packets are written anew, see ExpectWholeSource).
TEST_F(MmshDownloadTest, FirstConnectionEndsBeforeTheOthersStart) {
  for (const char* transport : {"1", "2", "3"}) {
    SCOPED_TRACE(transport);
    WMProtocolList = transport;
    WmsServer server(Source(), {});
    server.Start();
    const int i = AddStream(server, 4);
    size_t held = 0;
    const int32_t alone = RunFirstConnectionAlone(i, held);
    ASSERT_GT(held, 0u) << AllLogsOf(i);
    EXPECT_EQ(alone, tsRunning) << AllLogsOf(i);
    ASSERT_EQ(RunUntilEnded(i), tsFinished) << AllLogsOf(i);
    ExpectWholeSource(i, transport[0] != '3');
  }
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
  EXPECT_EQ(RunTaskWithWatchdog(i), tsError);
  EXPECT_NE(LogOf(i).find("No data received"), std::string::npos) << LogOf(i);
}

// A data phase that lasts longer than the data time-out while packets keep coming is no stall:
// the watchdog leaves it alone over every transport, and the recording ends in one attempt.
TEST_F(MmshDownloadTest, WatchdogLeavesAFlowingDataPhaseAlone) {
  const std::string& clip = FfmpegAsf(3, 3200);
  ASSERT_FALSE(clip.empty());
  GetDataTimeOut = 1;
  for (const char* transport : {"1", "2", "3"}) {
    SCOPED_TRACE(transport);
    WMProtocolList = transport;
    WmsServer::Options o;
    o.pacedBytesPerSecond = static_cast<int64_t>(clip.size()) * 4 / 5;  // about 1.25 s of data
    WmsServer server(clip, o);
    server.Start();
    const int i = AddStreamTask("mms://127.0.0.1:" + std::to_string(server.port()) + "/live.asf", 1, "clip.asf",
                                skWindowsMedia);
    EXPECT_EQ(RunTaskWithWatchdog(i), tsFinished) << LogOf(i);
    EXPECT_EQ(LogOf(i).find("No data received"), std::string::npos) << LogOf(i);
  }
}

}  // namespace

namespace {

// VLC broadcasts a short file over MMS over HTTP; the task records it until VLC ends the
// broadcast, and the recording is an ASF file that ffprobe and ffmpeg read.
TEST_F(MmshDownloadTest, BroadcastFromVlcIsRecorded) {
  VlcServer vlc;
  if (!vlc.Available()) GTEST_SKIP() << vlc.MissingText();
  const std::string& clip = FfmpegAsf(4, 3200);
  ASSERT_FALSE(clip.empty());
  vlc.Start(clip);
  // A broadcast is recorded on one connection whatever the count.
  const int i = AddStreamTask("mms://127.0.0.1:" + std::to_string(vlc.port()) + "/", 4, "live.asf", skWindowsMedia);
  ASSERT_EQ(RunTask(i, 30000), tsFinished) << LogOf(i);
  EXPECT_EQ(Task(i).LiveStream, 1);
  const std::string file = Task(i).LocalFile;
  const int packets = FfprobePacketCount(file);
  EXPECT_GT(packets, 20) << file;
  // A recording that joins a broadcast midway may begin inside a group of pictures: the decoder
  // notes it, and nothing else.
  EXPECT_EQ(WithoutLinesHolding(DecodeErrors(file), {"first frame is no keyframe"}), "");
  // The recording starts at send time 0: its first data packet was rebased.
  const std::string got = ReadFile(file);
  const TAsfHeaderInfo h = ReadAsfHeader(reinterpret_cast<const uint8_t*>(got.data()), got.size());
  ASSERT_EQ(h.Status, arOk) << h.Error;
  EXPECT_TRUE(h.Broadcast);
  EXPECT_FALSE(FileExists(file + ".sv@"));
  EXPECT_GE(got.size(), h.HeaderLength + static_cast<uint64_t>(Task(i).ReceivedPacketCount.Load()) * h.MinPacketSize);
}

}  // namespace

namespace {

// A P2P TV task: VLC relays a channel as a local player does (plain HTTP, bare ASF packets);
// the task records it into one file that ffprobe reads, until the player ends the channel.
TEST_F(MmshDownloadTest, P2pTvPlayerIsRecorded) {
  VlcServer vlc;
  if (!vlc.Available()) GTEST_SKIP() << vlc.MissingText();
  const std::string& clip = FfmpegAsf(4, 3200);
  ASSERT_FALSE(clip.empty());
  vlc.Start(clip, "http", "asf");
  const int i = AddStreamTask("http://127.0.0.1:" + std::to_string(vlc.port()) + "/", 1, "channel.asf", skP2PTV);
  ASSERT_EQ(RunTask(i, 30000), tsFinished) << LogOf(i);
  const std::string file = Task(i).LocalFile;
  EXPECT_GT(FfprobePacketCount(file), 20) << LogOf(i);
  // The player's plain GET, not the MMS-over-HTTP request.
  EXPECT_NE(LogOf(i).find("GET / HTTP/1.1"), std::string::npos);
  EXPECT_EQ(Task(i).LiveStream, 1);
}

// A download stopped midway, its task list saved, and a new run of the program that loads the
// list and resumes: the file is whole.
// The stop, the saved list, the new run and the resume of one transport; the resumed requests
// that start inside the stream are counted by inside.
void MmshDownloadTest::StopAndResume(const std::string& transports, bool (*inside)(const std::string& request)) {
  WMProtocolList = transports;
  WmsServer::Options o;
  o.pacedBytesPerSecond = 150000;
  WmsServer server(Source(), o);
  server.Start();
  const int i = AddStream(server, 4);
  ASSERT_TRUE(PrepareLocalFile(i));
  ASSERT_TRUE(StartTask(i));
  ASSERT_TRUE(RunUntil([i] { return Task(i).FileSize > 0 && Task(i).DownloadedSize * 3 > Task(i).FileSize; }, 20000))
      << LogOf(i);
  RequestStopTask(i);
  ASSERT_TRUE(RunUntil([i] { return Task(i).State != tsRunning && DelvorThreads.LiveCount() == 0; }, 10000));
  ASSERT_EQ(Task(i).State, tsStopped) << LogOf(i);
  const int64_t before = Task(i).DownloadedSize;
  EXPECT_LT(before, Task(i).FileSize);
  const size_t requestsBefore = server.Requests().size();
  // A new run of the program.
  ASSERT_TRUE(SaveAndStartNewRun());
  ASSERT_EQ(TaskCount, 1);
  ASSERT_EQ(Task(1).State, tsStopped);
  EXPECT_EQ(Task(1).DownloadedSize, before);
  ASSERT_EQ(RunTask(1), tsFinished) << LogOf(1);
  ExpectWholeSource(1);
  // The resumed connections asked from where the stopped ones were, not from the start.
  const auto req = server.Requests();
  int resumed = 0;
  for (size_t k = requestsBefore; k < req.size(); ++k) resumed += inside(req[k]) ? 1 : 0;
  EXPECT_GE(resumed, 2);
}

// One connection over each transport: the run is stopped or killed midway, the task resumes
// (in the same run, or in a new run of the program that loads the task list), and the file's
// packets are the clean run's.
void MmshDownloadTest::InterruptAndResume(const std::string& transport, TRunEnd end) {
  WMProtocolList = transport;
  WmsServer::Options o;
  o.pacedBytesPerSecond = 600000;
  WmsServer server(Source(), o);
  server.Start();
  const int i = AddStream(server, 1);
  ASSERT_TRUE(PrepareLocalFile(i));
  ASSERT_TRUE(StartTask(i));
  auto past = [i](int64_t num, int64_t den) {
    return [i, num, den] { return Task(i).FileSize > 0 && Task(i).DownloadedSize * den > Task(i).FileSize * num; };
  };
  const std::string appDir = host->AppDir(), list = appDir + "svdata", kept = tmp.path() + "killed/";
  if (end != TRunEnd::kKill) {
    ASSERT_TRUE(RunUntil(past(1, 3), 20000)) << LogOf(i);
    RequestStopTask(i);
    ASSERT_TRUE(RunUntil([i] { return Task(i).State != tsRunning && DelvorThreads.LiveCount() == 0; }, 10000));
    ASSERT_EQ(Task(i).State, tsStopped) << LogOf(i);
    if (end == TRunEnd::kStopStart) {
      ASSERT_EQ(RunTask(i), tsFinished) << LogOf(i);
      ExpectWholeSource(i, transport != "3");
      return;
    }
    PostMessage(host->Window(), WM_SAVE_TASK_LIST, 0, 0);
    ASSERT_TRUE(host->RunUntilIdle(5000));
  } else {
    // A progress save while the part grows, then more data behind it, then the kill: what is
    // on disk at that moment is all the next run finds.
    ASSERT_TRUE(RunUntil(past(1, 4), 20000)) << LogOf(i);
    PostMessage(host->Window(), WM_SAVE_TASK_LIST, 0, 0);
    ASSERT_TRUE(RunUntil(past(1, 2), 20000)) << LogOf(i);
    ForceDirectories(kept);
    ASSERT_TRUE(CopyFile(list, kept + "svdata", false));
    for (const std::string& f : FindFiles(saveDir)) ASSERT_TRUE(CopyFile(saveDir + f, kept + f, false));
  }
  host.reset();
  ResetTaskStore();
  if (end == TRunEnd::kKill) {
    for (const std::string& f : FindFiles(saveDir)) DeleteFile(saveDir + f);
    for (const std::string& f : FindFiles(kept)) ASSERT_TRUE(CopyFile(kept + f, (f == "svdata" ? appDir : saveDir) + f, false));
  }
  StartNewRun(appDir);
  ASSERT_EQ(TaskCount, 1);
  ASSERT_EQ(RunTask(1), tsFinished) << LogOf(1);
  // RTSP packets are written anew from their RTP form: their number and media, not their bytes.
  ExpectWholeSource(1, transport != "3");
}

// One connection over each transport, stopped or killed midway, then a new run of the program.
class WmsResumeTest : public MmshDownloadTest, public ::testing::WithParamInterface<std::tuple<const char*, TRunEnd>> {};

TEST_P(WmsResumeTest, ResumedFileHoldsTheCleanRunsPackets) {
  InterruptAndResume(std::get<0>(GetParam()), std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(EveryTransport, WmsResumeTest,
                         ::testing::Combine(::testing::Values("1", "2", "3"), ::testing::Values(TRunEnd::kStopStart, TRunEnd::kStop, TRunEnd::kKill)),
                         [](const ::testing::TestParamInfo<WmsResumeTest::ParamType>& p) {
                           const std::string t = std::get<0>(p.param);
                           return TransportName(t) +
                                  (std::get<1>(p.param) == TRunEnd::kStopStart ? "StopStart"
                                   : std::get<1>(p.param) == TRunEnd::kStop  ? "StopRestart"
                                                                             : "Kill");
                         });

// A short clip over one connection, stopped by the user once a number of its packets are in
// (a quarter of them counted from the end: 0 is the last packet), then started again: the file
// holds every packet of the clean run, none made up as blank filler.
class WmsShortClipStopTest : public MmshDownloadTest, public ::testing::WithParamInterface<std::tuple<const char*, int>> {};

TEST_P(WmsShortClipStopTest, StartAgainGivesEveryPacket) {
  const std::string& clip = FfmpegAsf(3, 3200);
  ASSERT_FALSE(clip.empty());
  const int64_t total = HeaderPacketCount(clip);
  ASSERT_GT(total, 8);
  const int at = std::get<1>(GetParam());
  const int64_t stopAfter = at > 0 ? at : total + at;
  WMProtocolList = std::get<0>(GetParam());
  WmsServer::Options o;
  o.pacedBytesPerSecond = 40000;
  WmsServer server(clip, o);
  server.Start();
  const int i = AddStreamTask("mms://127.0.0.1:" + std::to_string(server.port()) + "/clip.asf", 1, "clip.asf", skWindowsMedia);
  ASSERT_TRUE(PrepareLocalFile(i));
  ASSERT_TRUE(StartTask(i));
  ASSERT_TRUE(RunUntil([i, stopAfter] { return Task(i).ReceivedPacketCount >= stopAfter || Task(i).State != tsRunning; }, 10000))
      << LogOf(i);
  StopAndStartAgain(i);
  EXPECT_EQ(AllLogsOf(i).find("blank packets fill"), std::string::npos) << AllLogsOf(i);
  // RTSP packets are written anew from their RTP form: their number and media, not their bytes.
  ExpectWholeSource(i, std::string(std::get<0>(GetParam())) != "3", clip);
}

INSTANTIATE_TEST_SUITE_P(EveryTransport, WmsShortClipStopTest,
                         ::testing::Combine(::testing::Values("1", "2", "3"), ::testing::Values(1, 6, -2, 0)),
                         [](const ::testing::TestParamInfo<WmsShortClipStopTest::ParamType>& p) {
                           const std::string t = std::get<0>(p.param);
                           const int at = std::get<1>(p.param);
                           return TransportName(t) +
                                  (at > 0 ? "After" + std::to_string(at) : "Before" + std::to_string(-at) + "FromTheEnd");
                         });

// The same short clip, its connection cut by the server a few packets before the end: the next
// attempt asks for the rest, and the file holds every packet.
class WmsShortClipCutTest : public MmshDownloadTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(WmsShortClipCutTest, NextAttemptGetsTheRest) {
  const std::string& clip = FfmpegAsf(3, 3200);
  ASSERT_FALSE(clip.empty());
  const int total = static_cast<int>(HeaderPacketCount(clip));
  ASSERT_GT(total, 8);
  WMProtocolList = GetParam();
  WmsServer::Options o;
  o.cutAfterPackets = total - 3;
  o.cuts = 1;
  WmsServer server(clip, o);
  server.Start();
  const int i = AddStreamTask("mms://127.0.0.1:" + std::to_string(server.port()) + "/clip.asf", 1, "clip.asf", skWindowsMedia);
  ASSERT_EQ(RunTask(i), tsFinished) << AllLogsOf(i);
  EXPECT_EQ(AllLogsOf(i).find("blank packets fill"), std::string::npos) << AllLogsOf(i);
  ExpectWholeSource(i, std::string(GetParam()) != "3", clip);
}

// A server that cuts every connection there, so the last packets never come: the task ends in
// error with the reason logged, never finished with blank packets in their place.
TEST_P(WmsShortClipCutTest, PacketsThatNeverComeEndInError) {
  const std::string& clip = FfmpegAsf(3, 3200);
  ASSERT_FALSE(clip.empty());
  const int total = static_cast<int>(HeaderPacketCount(clip));
  ASSERT_GT(total, 8);
  WMProtocolList = GetParam();
  MaxReConnQuan = 2;
  WmsServer::Options o;
  o.cutAfterPackets = total - 3;
  WmsServer server(clip, o);
  server.Start();
  const int i = AddStreamTask("mms://127.0.0.1:" + std::to_string(server.port()) + "/clip.asf", 1, "clip.asf", skWindowsMedia);
  ASSERT_EQ(RunTask(i), tsError) << AllLogsOf(i);
  EXPECT_EQ(AllLogsOf(i).find("blank packets fill"), std::string::npos) << AllLogsOf(i);
  EXPECT_FALSE(FileExists(Task(i).LocalFile)) << AllLogsOf(i);
  EXPECT_NE(AllLogsOf(i).find("Encountered maximum errors"), std::string::npos) << AllLogsOf(i);
}

INSTANTIATE_TEST_SUITE_P(EveryTransport, WmsShortClipCutTest, ::testing::Values("1", "2", "3"),
                         TransportTestName);

// Four connections, stopped by the user as soon as one range is complete (the others midway),
// then started again: the file holds every packet of the clean run.
class WmsStopAtRangeEndTest : public MmshDownloadTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(WmsStopAtRangeEndTest, StartAgainGivesEveryPacket) {
  WMProtocolList = GetParam();
  WmsServer::Options o;
  o.pacedBytesPerSecond = 600000;
  WmsServer server(Source(), o);
  server.Start();
  const int i = AddStream(server, 4);
  ASSERT_TRUE(PrepareLocalFile(i));
  ASSERT_TRUE(StartTask(i));
  auto oneRangeDone = [i] {
    TLockGuard g(EngineLock);
    const DownTaskInfo& t = Task(i);
    const int n = RangeTableCount(t.Ranges, t.RangeCount);
    int done = 0;
    for (int k = 0; k < n; ++k) done += t.Ranges[static_cast<size_t>(k)].RangeState == 2 ? 1 : 0;
    return n > 1 && done >= 1;
  };
  ASSERT_TRUE(RunUntil([&] { return oneRangeDone() || Task(i).State != tsRunning; }, 20000)) << AllLogsOf(i);
  ASSERT_TRUE(StoppedByTheUser(i));
  ASSERT_EQ(RunTask(i), tsFinished) << AllLogsOf(i);
  EXPECT_EQ(AllLogsOf(i).find("blank packets fill"), std::string::npos) << AllLogsOf(i);
  ExpectWholeSource(i, std::string(GetParam()) != "3");
}

INSTANTIATE_TEST_SUITE_P(EveryTransport, WmsStopAtRangeEndTest, ::testing::Values("1", "2", "3"),
                         TransportTestName);

// A task stopped midway over four connections, then deleted with its files: every file it made
// (the parts of each connection, the partial file) goes, a file of the user's beside them stays.
class WmsDeleteWithFilesTest : public MmshDownloadTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(WmsDeleteWithFilesTest, LeavesOnlyTheUsersFiles) {
  WMProtocolList = GetParam();
  // Slow enough that the stop comes long before the end also on a loaded machine.
  std::unique_ptr<WmsServer> server;
  const int i = StartPacedStream({}, 100000, 4, server);
  ASSERT_TRUE(RunUntil([i] { return Task(i).FileSize > 0 && Task(i).DownloadedSize * 3 > Task(i).FileSize; }, 20000))
      << AllLogsOf(i);
  ASSERT_TRUE(StoppedByTheUser(i));
  const std::string mine = saveDir + "clip.asf.notes.txt";
  WriteWholeFile(mine, "mine");
  auto made = [&] { return FilesBesides(mine); };
  ASSERT_GE(made().size(), 2u) << "the connections' parts";
  ASSERT_TRUE(DeleteTask(i, true));
  EXPECT_TRUE(RunUntil([&] { return made().empty(); }, 5000)) << ::testing::PrintToString(made());
  EXPECT_TRUE(FileExists(mine));
}

INSTANTIATE_TEST_SUITE_P(EveryTransport, WmsDeleteWithFilesTest, ::testing::Values("1", "2", "3"),
                         TransportTestName);

// The same for a recording stopped in the second stream that an MMS-over-TCP server changed
// into: the second stream's files go too.
TEST_F(MmshDownloadTest, DeletedAfterAStreamChangeLeavesOnlyTheUsersFiles) {
  WMProtocolList = "2";
  WmsServer::Options o;
  o.streamChange = true;
  // The change comes early and the next stream (the same clip again) takes seconds, so that the
  // stop comes in it also on a loaded machine.
  o.streamChangeAt = 20;
  std::unique_ptr<WmsServer> server;
  const int i = StartPacedStream(o, 100000, 1, server);
  ASSERT_TRUE(RunUntil([i] { return Task(i).ReceivedPacketCount2 > 3 || Task(i).State != tsRunning; }, 20000))
      << AllLogsOf(i);
  ASSERT_TRUE(StoppedByTheUser(i));
  const std::string mine = saveDir + "2_notes.txt";
  WriteWholeFile(mine, "mine");
  auto made = [&] { return FilesBesides(mine); };
  ASSERT_NE(::testing::PrintToString(made()).find("2_clip.asf"), std::string::npos) << ::testing::PrintToString(made());
  ASSERT_TRUE(DeleteTask(i, true));
  EXPECT_TRUE(RunUntil([&] { return made().empty(); }, 5000)) << ::testing::PrintToString(made());
  EXPECT_TRUE(FileExists(mine));
}

// Four connections stopped by the user early, midway or near the end of the download, then
// started again: the file holds every packet of the clean run, over each transport.
class WmsStopAtTimeTest : public MmshDownloadTest, public ::testing::WithParamInterface<std::tuple<const char*, int>> {};

TEST_P(WmsStopAtTimeTest, StartAgainGivesEveryPacket) {
  WMProtocolList = std::get<0>(GetParam());
  const int percent = std::get<1>(GetParam());
  std::unique_ptr<WmsServer> server;
  const int i = StartPacedStream({}, 200000, 4, server);
  ASSERT_TRUE(RunUntil([i, percent] {
    return Task(i).State != tsRunning || (Task(i).FileSize > 0 && Task(i).DownloadedSize * 100 >= Task(i).FileSize * percent);
  }, 20000)) << AllLogsOf(i);
  StopAndStartAgain(i);
  EXPECT_EQ(AllLogsOf(i).find("blank packets fill"), std::string::npos) << AllLogsOf(i);
  ExpectWholeSource(i, std::string(std::get<0>(GetParam())) != "3");
}

INSTANTIATE_TEST_SUITE_P(EveryTransport, WmsStopAtTimeTest,
                         ::testing::Combine(::testing::Values("1", "2", "3"), ::testing::Values(5, 50, 90)),
                         [](const ::testing::TestParamInfo<WmsStopAtTimeTest::ParamType>& p) {
                           const std::string t = std::get<0>(p.param);
                           return TransportName(t) + "At" +
                                  std::to_string(std::get<1>(p.param)) + "Percent";
                         });

TEST_F(MmshDownloadTest, StopAndResumeFromTheSavedTaskList) {
  StopAndResume("1", [](const std::string& r) {
    return r.find("xPlayStrm=1") != std::string::npos && r.find("stream-time=0\r\n") == std::string::npos;
  });
}

// The same over MMS over TCP, whose ranges count packets: each resumed connection asks for the
// first packet of its range not yet recorded.
TEST_F(MmshDownloadTest, MmsOverTcpStopAndResumeFromTheSavedTaskList) {
  StopAndResume("2", [](const std::string& r) {
    return r.rfind("start playing from packet ", 0) == 0 && r != "start playing from packet 0";
  });
}

}  // namespace

namespace {

// The packets of a media file as ffprobe reads them: stream, presentation and decoding time (s).
struct TProbePacket {
  int stream = -1;
  double pts = 0, dts = 0;
};
std::vector<TProbePacket> ProbePackets(const std::string& path) {
  const std::string out = ProgramOutput(
      "ffprobe", {"-v", "error", "-show_entries", "packet=stream_index,pts_time,dts_time", "-of", "csv=p=0", path});
  std::vector<TProbePacket> packets;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    TProbePacket p;
    char c1 = 0, c2 = 0;
    std::istringstream f(line);
    if (f >> p.stream >> c1 >> p.pts >> c2 >> p.dts && c1 == ',' && c2 == ',') packets.push_back(p);
  }
  return packets;
}
double Earliest(const std::vector<TProbePacket>& packets) {
  double t = 1e12;
  for (const TProbePacket& p : packets) t = std::min(t, p.pts);
  return t;
}
double Latest(const std::vector<TProbePacket>& packets) {
  double t = -1e12;
  for (const TProbePacket& p : packets) t = std::max(t, p.pts);
  return t;
}

// A P2P TV task records the channel a local player relays. The player joined the channel late
// (its times run from 100 s on; its first packet holds one payload, in the 0x08 form) and sends
// its header bare, in a header chunk or in a data chunk. The recording holds every relayed packet
// and counts them; its times start at zero, run forward in each stream and span what was relayed.
TEST_F(MmshDownloadTest, P2pTvChannelIsRecordedFromTimeZero) {
  std::string err;
  const std::string& channel = FfmpegAsfOffset(100, &err);
  ASSERT_FALSE(channel.empty()) << err;
  using W = P2pTvPlayer::Wrap;
  struct Case {
    const char* name;
    P2pTvPlayer::Options o;
  };
  const Case cases[] = {
      {"bare header and packets", {true, W::kBare, false, 1}},
      {"header and packets in data chunks", {true, W::kDataChunk, true, 1}},
      {"a header chunk and no reply header", {false, W::kHeaderChunk, true, 1}},
  };
  int n = 0;
  for (const Case& c : cases) {
    P2pTvPlayer player(channel, c.o);
    ASSERT_GT(player.singlePayloadPackets(), 0u);
    player.Start();
    const std::string name = "channel" + std::to_string(++n) + ".asf";
    const int i = AddStreamTask("http://127.0.0.1:" + std::to_string(player.port()) + "/", 1, name, skP2PTV);
    ASSERT_EQ(RunTask(i, 20000), tsFinished) << c.name << "\n" << LogOf(i);
    ASSERT_FALSE(player.Requests().empty());
    EXPECT_EQ(player.Requests()[0].compare(0, 14, "GET / HTTP/1.1"), 0) << player.Requests()[0];
    const std::string file = Task(i).LocalFile;
    const std::string relayed = tmp / ("relayed_" + name);
    WriteWholeFile(relayed, player.RelayedFile());
    EXPECT_EQ(FfprobePacketCount(file), FfprobePacketCount(relayed)) << c.name;
    EXPECT_EQ(Task(i).AsfPacketCount, static_cast<int32_t>(player.packetCount())) << c.name;
    EXPECT_EQ(Task(i).ReceivedPacketCount, static_cast<int32_t>(player.packetCount())) << c.name;
    // The times: from zero, forward in each stream, over as long as the relayed packets span.
    const std::vector<TProbePacket> got = ProbePackets(file), sent = ProbePackets(relayed);
    ASSERT_GT(got.size(), 20u) << c.name;
    EXPECT_EQ(got.size(), sent.size()) << c.name;
    std::map<int, double> last;
    for (const TProbePacket& p : got) {
      if (last.count(p.stream)) EXPECT_GE(p.dts, last[p.stream]) << c.name << ": stream " << p.stream << " runs back";
      last[p.stream] = p.dts;
    }
    EXPECT_NEAR(Earliest(got), 0.0, 0.01) << c.name << ": the recording starts at time zero";
    EXPECT_GT(Earliest(sent), 99.0) << "the player relays a channel joined late";
    EXPECT_NEAR(Latest(got) - Earliest(got), Latest(sent) - Earliest(sent), 0.01) << c.name << ": the recording's duration";
    // Every packet's send time, as the file holds it: the relayed one less the first one.
    const std::string rec = ReadFile(file), out = player.RelayedFile();
    const TAsfHeaderInfo h = ReadAsfHeader(reinterpret_cast<const uint8_t*>(rec.data()), rec.size());
    ASSERT_EQ(h.Status, arOk) << h.Error;
    const size_t size = h.MinPacketSize;
    ASSERT_GE(rec.size(), h.HeaderLength + player.packetCount() * size);
    const uint32_t base = GetLe32(out, h.HeaderLength + player.SendTimeAt(0));
    for (size_t k = 0; k < player.packetCount(); ++k) {
      const size_t at = h.HeaderLength + k * size + player.SendTimeAt(k);
      EXPECT_EQ(GetLe32(rec, at), GetLe32(out, at) - base) << c.name << ", packet " << k;
    }
    player.Stop();
  }
}

}  // namespace

namespace {

// The user's transport order ("231" by default): each transport is tried in turn until one
// delivers data, and the task's file is whole.
TEST_F(MmshDownloadTest, TransportsAreTriedInTheUsersOrder) {
  WMProtocolList = "231";
  WmsServer server(Source(), {});
  server.Start();
  const int i = AddStream(server, 1);
  ASSERT_EQ(RunTask(i), tsFinished) << LogOf(i);
  const std::string log = LogOf(i);
  const size_t first = log.find("protocol to download");
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.rfind("Use MMS protocol to download", first), log.rfind("Use ", first)) << log;
  ExpectWholeSource(i);
}

}  // namespace

namespace {

// An mmsh:// address, added as a plain file address: the scheme names MMS over HTTP, so the task
// runs as a Windows Media stream over HTTP whatever the order of transports says.
TEST_F(MmshDownloadTest, MmshAddressGoesOverHttpAlone) {
  WMProtocolList = "23";
  WmsServer server(Source(), {});
  server.Start();
  const int i = AddStreamTask("mmsh://127.0.0.1:" + std::to_string(server.port()) + "/clip.asf", 2, "clip.asf", skFile);
  ASSERT_EQ(RunTask(i), tsFinished) << LogOf(i);
  EXPECT_EQ(Task(i).StreamKind, skWindowsMedia);
  EXPECT_EQ(LogOf(i).find("Use MMS protocol"), std::string::npos);
  ExpectWholeSource(i);
}

}  // namespace

namespace {

// MMS over TCP: the command dialogue, the header from the read-block reply, the data packets
// and the end of the stream; the joined file is the source's, and ffmpeg decodes it.
TEST_F(MmshDownloadTest, MmsOverTcpRecordsTheFile) {
  WMProtocolList = "2";
  for (bool ping : {false, true}) {
    WmsServer::Options o;
    o.ping = ping;
    o.headerChunk = 700;
    WmsServer server(Source(), o);
    server.Start();
    const int i = AddStream(server, 1);
    ASSERT_EQ(RunTask(i), tsFinished) << LogOf(i);
    ExpectWholeSource(i);
    const std::vector<int> cmds = server.MmsCommands();
    const std::vector<int> dialogue = {0x01, 0x18, 0x02, 0x05, 0x15, 0x33, 0x07};
    ASSERT_GE(cmds.size(), dialogue.size());
    EXPECT_EQ(std::vector<int>(cmds.begin(), cmds.begin() + 7), dialogue);
    // The pong answers the ping.
    EXPECT_EQ(std::count(cmds.begin(), cmds.end(), 0x1B), ping ? 1 : 0);
    EXPECT_NE(LogOf(i).find("Use MMS protocol to download"), std::string::npos);
  }
}

// With four connections the packet numbers are split into four ranges: each connection asks for
// the first packet of its own range, records it into its own part, and the joined file is the
// source's.
TEST_F(MmshDownloadTest, MmsOverTcpWithFourConnections) {
  WMProtocolList = "2";
  WmsServer server(Source(), {});
  server.Start();
  const int i = AddStream(server, 4);
  ASSERT_EQ(RunTask(i), tsFinished) << LogOf(i);
  ExpectWholeSource(i);
  std::vector<long> starts;
  for (const auto& r : server.Requests())
    if (r.rfind("start playing from packet ", 0) == 0) starts.push_back(std::stol(r.substr(26)));
  std::sort(starts.begin(), starts.end());
  ASSERT_EQ(starts.size(), 4u) << LogOf(i);
  EXPECT_EQ(starts[0], 0);
  // The ranges' first packets, each inside the stream and apart.
  const long packets = static_cast<long>(server.packetCount());
  for (size_t k = 1; k < starts.size(); ++k) {
    EXPECT_GT(starts[k], starts[k - 1]);
    EXPECT_LT(starts[k], packets);
  }
  EXPECT_EQ(Task(i).PacketSegmentCount, 4);
}

// The server ends its playlist entry three packets short of what its header counts and changes
// into the next one (another clip) on the connection: the first stream is the task's file (the
// missing packets blank: past the finish rate, the partial finish is logged), the second is
// recorded into its own "2_" file, and both are ASF files that ffmpeg decodes.
TEST_F(MmshDownloadTest, MmsOverTcpStreamChangeGivesTwoFiles) {
  WMProtocolList = "2";
  const std::string& next = FfmpegAsf(6, 2400);
  ASSERT_FALSE(next.empty());
  WmsServer::Options o;
  o.streamChange = true;
  o.nextAsf = next;
  o.headerChunk = 900;
  WmsServer probe(Source(), {});
  const size_t n = probe.packetCount();
  o.streamChangeAt = static_cast<int>(n) - 4;
  WmsServer server(Source(), o);
  server.Start();
  const int i = AddStream(server, 1);
  ASSERT_EQ(RunTask(i), tsFinished) << LogOf(i);
  const DownTaskInfo& t = Task(i);
  const std::string first = DataPackets(ReadFile(t.LocalFile)), want = DataPackets(Source());
  ASSERT_EQ(first.size(), want.size());
  const size_t kept = (n - 3) * server.packetSize();
  EXPECT_TRUE(first.compare(0, kept, want, 0, kept) == 0);
  EXPECT_EQ(static_cast<uint8_t>(first[kept]), 0x82);  // a blank packet
  EXPECT_EQ(t.ReceivedPacketCount, static_cast<int32_t>(n - 3));
  EXPECT_NE(LogOf(i).find("The server changed into the next stream after " + std::to_string(n - 3) + " of " +
                          std::to_string(n) + " packets"),
            std::string::npos)
      << LogOf(i);
  // The blank packets that fill the gap are skipped by the decoder (they name no stream), and
  // that is all it notes.
  EXPECT_EQ(WithoutLinesHolding(DecodeErrors(t.LocalFile), {"(unknown stream)", "Last message repeated"}), "");
  EXPECT_EQ(t.ResultStreamSet, 2);
  EXPECT_EQ(t.SaveName2, "2_clip.asf");
  ASSERT_EQ(t.LocalFile2, saveDir + "2_clip.asf");
  EXPECT_FALSE(FileExists(t.LocalFile2 + ".sv@"));
  EXPECT_EQ(DataPackets(ReadFile(t.LocalFile2)), DataPackets(next));
  EXPECT_EQ(t.ReceivedPacketCount2, static_cast<int32_t>(server.nextPacketCount()));
  EXPECT_EQ(FfprobePacketCount(t.LocalFile2), PacketsOf(next));
  EXPECT_EQ(DecodeErrors(t.LocalFile2), "");
}

// Two connections, and the server changes stream inside the second one's range while the first
// is still receiving its own: the connection that saw the change goes on into the next stream and
// stops the other, whose requests were of the stream that ended.
TEST_F(MmshDownloadTest, MmsOverTcpStreamChangeStopsTheOtherConnections) {
  WMProtocolList = "2";
  const std::string& next = FfmpegAsf(6, 2400);
  ASSERT_FALSE(next.empty());
  WmsServer probe(Source(), {});
  const int n = static_cast<int>(probe.packetCount());
  WmsServer::Options o;
  o.streamChange = true;
  o.nextAsf = next;
  o.streamChangeAt = n / 2 + 40;  // 40 packets into the second range
  o.pacedBytesPerSecond = 1000000;  // the first range takes over a second, the change comes at once
  WmsServer server(Source(), o);
  server.Start();
  const int i = AddStream(server, 2);
  ASSERT_EQ(RunTask(i), tsFinished) << AllLogsOf(i);
  const DownTaskInfo& t = Task(i);
  EXPECT_NE(LogOf(i, 2).find("The server changed into the next stream"), std::string::npos) << AllLogsOf(i);
  EXPECT_NE(LogOf(i, 1).find("Download canceled"), std::string::npos) << AllLogsOf(i);
  EXPECT_EQ(t.ResultStreamSet, 2);
  EXPECT_EQ(DataPackets(ReadFile(t.LocalFile2)), DataPackets(next));
  // What the first connection had of its range is in the first file, at its place.
  const std::string first = DataPackets(ReadFile(t.LocalFile)), want = DataPackets(Source());
  ASSERT_EQ(first.size(), want.size());
  EXPECT_TRUE(first.compare(0, 10 * server.packetSize(), want, 0, 10 * server.packetSize()) == 0);
}

// A broadcast whose server changes stream mid-way: what came before the change is the first
// file, the next stream the "2_" file; both are readable.
TEST_F(MmshDownloadTest, MmsOverTcpBroadcastChangesStreamMidway) {
  WMProtocolList = "2";
  const std::string& next = FfmpegAsf(6, 2400);
  ASSERT_FALSE(next.empty());
  WmsServer::Options o;
  o.live = true;
  o.streamChange = true;
  o.streamChangeAt = 299;
  o.nextAsf = next;
  WmsServer server(Source(), o);
  server.Start();
  const int i = AddStream(server, 2);
  ASSERT_EQ(RunTask(i), tsFinished) << AllLogsOf(i);
  const DownTaskInfo& t = Task(i);
  EXPECT_EQ(t.LiveStream, 1);
  EXPECT_EQ(t.ReceivedPacketCount, 300);
  EXPECT_EQ(t.ReceivedPacketCount2, static_cast<int32_t>(server.nextPacketCount()));
  EXPECT_EQ(FfprobePacketCount(t.LocalFile), PacketsOf(Source().substr(0, server.headerLength() + 300 * server.packetSize())));
  EXPECT_EQ(FfprobePacketCount(t.LocalFile2), PacketsOf(next)) << AllLogsOf(i);
  for (const std::string& f : {t.LocalFile.str(), t.LocalFile2.str()}) {
    // The recording of a broadcast begins where the recorder joined: the decoder notes a first
    // frame that is no key frame, and nothing else.
    EXPECT_EQ(WithoutLinesHolding(DecodeErrors(f), {"first frame is no keyframe"}), "") << f;
  }
}

// A connection cut in the middle of the data fails the attempt and the next one goes on from
// the packet after the last one recorded, so the joined file is whole; a length that runs past
// what the server sent fails each attempt cleanly until the retries are used up.
TEST_F(MmshDownloadTest, MmsOverTcpCutAndResumed) {
  WMProtocolList = "2";
  RetryWaitTime = 0;
  WmsServer::Options o;
  o.cutAfterPackets = 200;  // every connection is cut once the server has sent 200 packets in all
  WmsServer first(Source(), o);
  first.Start();
  MaxReConnQuan = 1;
  const int i = AddStream(first, 1);
  EXPECT_NE(RunTask(i), tsFinished);
  MaxReConnQuan = 4;
  // Another server of the same file: the task resumes after the packets it holds.
  WmsServer second(Source(), {});
  second.Start();
  Task(i).URL = "mms://127.0.0.1:" + std::to_string(second.port()) + "/clip.asf";
  Task(i).CurrentURL.clear();
  ASSERT_EQ(RunTask(i), tsFinished) << LogOf(i);
  ExpectWholeSource(i);
  const auto req = second.Requests();
  EXPECT_NE(std::find(req.begin(), req.end(), "start playing from packet 200"), req.end());
}

// The server answers the open-file command with a security challenge: a Basic login is sent from
// the address's user and password (a wrong one is refused and ends the task in error); an NTLM
// one answers each challenge with the NEGOTIATE message, and the server that asks for no more
// plays. The password never shows in the log.
// A refused command of a transport that has worked before is named in the line that announces
// the retry: a resumed task whose server now asks for a login, and the wrong one is sent (the
// security response is command 1A).
TEST_F(MmshDownloadTest, MmsOverTcpRetryNamesTheFailedCommand) {
  WMProtocolList = "2";
  RetryWaitTime = 0;
  MaxReConnQuan = 1;
  WmsServer::Options cut;
  cut.cutAfterPackets = 200;
  WmsServer first(Source(), cut);
  first.Start();
  const int i = AddStream(first, 1);
  EXPECT_NE(RunTask(i), tsFinished);
  WmsServer::Options o;
  o.authPackage = "BASIC";
  o.challenge = true;
  WmsServer second(Source(), o);
  second.Start();
  Task(i).URL = "mms://user:wrong@127.0.0.1:" + std::to_string(second.port()) + "/clip.asf";
  Task(i).CurrentURL.clear();
  RetryWaitTime = 2;
  MaxReConnQuan = 2;
  EXPECT_EQ(RunTask(i), tsError);
  const std::string log = LogOf(i);
  EXPECT_NE(log.find("1A command failed, wait 2 seconds, retry"), std::string::npos) << log;
  // (The first run's cut after its packets was announced as "Error, wait 0 seconds, retry".)
  EXPECT_EQ(log.find("Error, wait 2 seconds"), std::string::npos) << log;
}

TEST_F(MmshDownloadTest, MmsOverTcpLoginsAsTheServerAsks) {
  WMProtocolList = "2";
  RetryWaitTime = 0;
  MaxReConnQuan = 1;
  const struct {
    const char* package;
    const char* login;
    bool plays;
    std::vector<std::string> responses;
  } cases[] = {
      {"BASIC", "user:secret", true, {"security response: basic user:secret"}},
      {"BASIC", "user:wrong", false, {"security response: basic user:wrong"}},
      {"NTLM", "user:secret", true, {"security response: ntlm negotiate", "security response: ntlm negotiate"}},
  };
  for (const auto& k : cases) {
    WmsServer::Options o;
    o.authPackage = k.package;
    o.challenge = true;
    WmsServer server(Source(), o);
    server.Start();
    const int i = AddStreamTask("mms://" + std::string(k.login) + "@127.0.0.1:" + std::to_string(server.port()) + "/clip.asf",
                                1, "clip.asf", skWindowsMedia);
    const int32_t state = RunTask(i);
    const std::string log = LogOf(i);
    std::vector<std::string> responses;
    for (const auto& r : server.Requests())
      if (r.rfind("security response", 0) == 0) responses.push_back(r);
    if (k.plays) {
      EXPECT_EQ(state, tsFinished) << k.package << "\n" << log;
      if (state == tsFinished) ExpectWholeSource(i);
      EXPECT_EQ(responses, k.responses) << k.package;
    } else {
      EXPECT_EQ(state, tsError) << log;
      ASSERT_FALSE(responses.empty());
      EXPECT_EQ(responses[0], k.responses[0]);
      EXPECT_NE(log.find("The server refused the command"), std::string::npos) << log;
    }
    EXPECT_EQ(log.find("secret"), std::string::npos) << log;
    EXPECT_EQ(log.find("wrong"), std::string::npos) << log;
  }
}

TEST_F(MmshDownloadTest, MmsOverTcpBrokenLengthFails) {
  WMProtocolList = "2";
  RetryWaitTime = 0;
  WmsServer::Options o;
  o.cutAfterPackets = 40;
  o.brokenLength = true;
  WmsServer server(Source(), o);
  server.Start();
  const int i = AddStream(server, 1);
  EXPECT_EQ(RunTask(i), tsError) << LogOf(i);
  EXPECT_GE(server.MmsCommands().size(), 7u);
}

// A broadcast: the open-file reply's attributes mark it, the recording goes into one file
// that ffprobe reads.
TEST_F(MmshDownloadTest, MmsOverTcpBroadcast) {
  WMProtocolList = "2";
  WmsServer::Options o;
  o.live = true;
  WmsServer server(Source(), o);
  server.Start();
  const int i = AddStream(server, 1);
  ASSERT_EQ(RunTask(i), tsFinished) << LogOf(i);
  EXPECT_EQ(Task(i).LiveStream, 1);
  const std::string file = Task(i).LocalFile;
  EXPECT_EQ(FfprobePacketCount(file), PacketsOf(Source())) << LogOf(i);
  EXPECT_EQ(DecodeErrors(file), "");
}

}  // namespace

namespace {

// RTSP to a Windows Media server: DESCRIBE (the ASF header from the SDP), GET_PARAMETER, SETUP
// of the audio and the video stream, PLAY, the interleaved packets and the end-of-stream
// notice; with four connections each PLAY asks from its range's start, and the joined file is
// the source's.
TEST_F(MmshDownloadTest, RtspRecordsTheFileWithOneAndFourConnections) {
  WMProtocolList = "3";
  for (int connections : {1, 4}) {
    WmsServer server(Source(), {});
    server.Start();
    const int i = AddStream(server, connections);
    ASSERT_EQ(RunTask(i), tsFinished) << AllLogsOf(i);
    ExpectWholeSource(i, false);
    const auto req = server.Requests();
    int setups = 0, plays = 0, inside = 0;
    for (const auto& r : req) {
      if (r.rfind("SETUP ", 0) == 0) ++setups;
      if (r.rfind("PLAY ", 0) == 0) {
        ++plays;
        if (r.find("Range: npt=0-") == std::string::npos) ++inside;
      }
    }
    EXPECT_EQ(setups, 2 * plays) << connections;
    if (connections == 1) EXPECT_EQ(inside, 0);
    else EXPECT_GE(inside, 1);
    EXPECT_NE(LogOf(i).find("Use RTSP protocol to download"), std::string::npos);
  }
}

// The first connection posts the starts of the other ranges' connections while it handles the
// server's play reply. Held there until an added connection has asked the server for the stream,
// that connection took its transport from what the task kept before the starts went out: an added
// connection that ran first under load once found none over RTSP, failed its tries at once and
// left its range unrecorded, and the task ended in error while the first connection's log ended at
// its PLAY.
TEST_F(MmshDownloadTest, ConnectionAddedBeforeTheFirstGoesOnFindsTheTransport) {
  const struct {
    const char* transport;
    const char* asked;  // the request that an added connection's session begins with
    size_t before;      // how many of them the first connection made
    const char* line;
  } cases[] = {{"1", "GET ", 2, "Use HTTP protocol to download"},
               {"2", "start playing from packet ", 1, "Use MMS protocol to download"},
               {"3", "DESCRIBE ", 1, "Use RTSP protocol to download"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.transport);
    WMProtocolList = k.transport;
    WmsServer server(Source(), {});
    server.Start();
    std::atomic<bool> held{false}, asked{false};
    SetAddedConnectionHook([&](TDelvorThread& th, int) {
      if (th.ConnectionNo != 1 || held.exchange(true)) return;
      asked = server.WaitForRequests(k.asked, k.before + 1, 5000);
    });
    struct TUnhook {
      ~TUnhook() { SetAddedConnectionHook(nullptr); }
    } unhook;
    const int i = AddStream(server, 4);
    ASSERT_EQ(RunTask(i), tsFinished) << AllLogsOf(i);
    EXPECT_TRUE(held);
    EXPECT_TRUE(asked) << "no added connection asked the server while the first one was held\n" << AllLogsOf(i);
    ExpectWholeSource(i, k.transport[0] != '3');
    for (int c = 2; c <= 4; ++c) EXPECT_NE(LogOf(i, c).find(k.line), std::string::npos) << "connection " << c << "\n" << LogOf(i, c);
  }
}

// A recording whose header announces seconds more than the stream carries: the server's notice
// ends it short of the announced end. In a line that others follow, the range is judged at the
// finish rate, lowered by each attempt found short; in the last line, the size at 95 %. Either
// way the recording finishes whole, as the clients of other programs get it.
TEST_F(MmshDownloadTest, RtspStreamShorterThanItsHeaderFinishes) {
  WMProtocolList = "3";
  MaxReConnQuan = 10;
  for (const bool last : {false, true}) {
    SCOPED_TRACE(last ? "notice in the last line" : "notice in an earlier line");
    WmsServer::Options o;
    o.announcedExtraMs = 6000;
    o.noticeInLastLine = last;
    WmsServer server(Source(), o);
    server.Start();
    const int i = AddStream(server, 1);
    ASSERT_EQ(RunTask(i), tsFinished) << LogOf(i);
    ExpectWholeSource(i, false);
    EXPECT_FALSE(FileExists(Task(i).LocalFile + ".sv@1"));
  }
}

// A short clip whose header announces a few seconds more: with the preroll the announced end
// lies more than 5000 ms past the last send time. The recording is whole at the first notice,
// with no attempt repeated for packets that do not exist, over one and four connections.
TEST_F(MmshDownloadTest, ShortRtspClipShorterThanItsHeaderFinishesAtOnce) {
  const std::string& clip = FfmpegAsf(10, 3200);
  ASSERT_FALSE(clip.empty());
  ASSERT_GE(ReadAsfHeader(reinterpret_cast<const uint8_t*>(clip.data()), clip.size()).Preroll, 3000u);
  WMProtocolList = "3";
  RetryWaitTime = 0;
  for (const int connections : {1, 4}) {
    SCOPED_TRACE(connections);
    WmsServer::Options o;
    o.announcedExtraMs = 3000;
    WmsServer server(clip, o);
    server.Start();
    const int i = AddStream(server, connections);
    ASSERT_EQ(RunTask(i), tsFinished) << AllLogsOf(i);
    EXPECT_EQ(AllLogsOf(i).find("Error, wait"), std::string::npos) << AllLogsOf(i);
    ExpectWholeSource(i, false, clip);
    EXPECT_FALSE(FileExists(Task(i).LocalFile + ".sv@1"));
  }
}

// An RTSP server that asks for a login (401 with an NTLM or a Basic challenge): the session sends
// no credentials over RTSP, so DESCRIBE fails with the status logged and the task ends in error,
// without asking again and again.
TEST_F(MmshDownloadTest, RtspLoginChallengeEndsInError) {
  WMProtocolList = "3";
  RetryWaitTime = 0;
  for (const char* challenge : {"NTLM", "Basic realm=\"WMServer\""}) {
    WmsServer::Options o;
    o.rtspChallenge = challenge;
    WmsServer server(Source(), o);
    server.Start();
    const int i = AddStreamTask("rtsp://user:secret@127.0.0.1:" + std::to_string(server.port()) + "/clip.asf", 1,
                                "clip.asf", skWindowsMedia);
    EXPECT_EQ(RunTask(i), tsError) << challenge;
    const std::string log = LogOf(i);
    EXPECT_NE(log.find("The server refused the request: status 401"), std::string::npos) << log;
    EXPECT_EQ(log.find("secret"), std::string::npos) << log;
    const auto req = server.Requests();
    ASSERT_FALSE(req.empty());
    EXPECT_LE(req.size(), static_cast<size_t>(MaxReConnQuan));
    for (const auto& r : req) {
      EXPECT_EQ(r.rfind("DESCRIBE ", 0), 0u) << r;
      EXPECT_EQ(r.find("Authorization:"), std::string::npos) << r;
    }
  }
}

TEST_F(MmshDownloadTest, RtspBroadcastIsRecorded) {
  WMProtocolList = "3";
  WmsServer::Options o;
  o.live = true;
  WmsServer server(Source(), o);
  server.Start();
  const int i = AddStream(server, 1);
  ASSERT_EQ(RunTask(i), tsFinished) << LogOf(i);
  EXPECT_EQ(Task(i).LiveStream, 1);
  EXPECT_GT(FfprobePacketCount(Task(i).LocalFile), 100) << LogOf(i);
  EXPECT_EQ(DecodeErrors(Task(i).LocalFile), "");
}

}  // namespace

namespace {

// A Windows Media task of the address, added as the user adds one (the name from the address)
// with the save folder dir.
int AddRecording(const std::string& url, const std::string& dir) {
  TAddTaskParams p;
  p.URL = url;
  p.CategoryKey = "30";
  p.ThreadCount = 1;
  p.SaveDir = dir;
  p.StreamKind = skWindowsMedia;
  return AddTaskIndex(p);
}

// The file of a recording holds ASF whatever its address ends in: a name without a Windows Media
// extension gets ".asf", one with it (any case) keeps its own, over each transport.
TEST_F(MmshDownloadTest, RecordingNameTakesTheAsfExtension) {
  const std::string& clip = FfmpegAsf(2, 3200);
  ASSERT_FALSE(clip.empty());
  struct Transport {
    const char* scheme;
    const char* order;
  };
  const Transport transports[] = {{"mmsh", "1"}, {"mms", "2"}, {"rtsp", "3"}};
  const std::pair<const char*, const char*> names[] = {
      {"live", "live.asf"}, {"clip.WMV", "clip.WMV"}, {"song.mp3", "song.mp3.asf"}};
  for (const Transport& tr : transports) {
    WMProtocolList = tr.order;
    // Each transport records into its own folder: the tasks of the others still hold their names.
    const std::string dir = saveDir + tr.scheme + "/";
    for (const auto& [path, want] : names) {
      WmsServer server(clip, {});
      server.Start();
      const int i = AddRecording(std::string(tr.scheme) + "://127.0.0.1:" + std::to_string(server.port()) + "/" + path, dir);
      ASSERT_GT(i, 0);
      ASSERT_EQ(RunTask(i), tsFinished) << tr.scheme << " " << path << "\n" << LogOf(i);
      EXPECT_EQ(Task(i).SaveName.str(), want) << tr.scheme;
      EXPECT_EQ(Task(i).LocalFile.str(), dir + want) << tr.scheme;
      EXPECT_GT(FfprobePacketCount(dir + want), 10) << tr.scheme << " " << path;
      if (std::string(path) != want) EXPECT_FALSE(FileExists(dir + path)) << tr.scheme << " " << path;
    }
  }
}

// Stopped midway and started again, the recording goes on under the name it started with: the
// parts on disk are found and the finished file is whole.
TEST_F(MmshDownloadTest, RestartedRecordingKeepsItsName) {
  const std::string& clip = FfmpegAsf(3, 3200);
  ASSERT_FALSE(clip.empty());
  for (const char* order : {"1", "2"}) {
    WMProtocolList = order;
    WmsServer::Options o;
    o.pacedBytesPerSecond = 40000;
    WmsServer server(clip, o);
    server.Start();
    const std::string dir = saveDir + order + "/";
    const int i = AddRecording("mms://127.0.0.1:" + std::to_string(server.port()) + "/live", dir);
    ASSERT_GT(i, 0);
    ASSERT_TRUE(PrepareLocalFile(i));
    ASSERT_TRUE(StartTask(i));
    ASSERT_TRUE(RunUntil([i] { return Task(i).ReceivedPacketCount >= 6 || Task(i).State != tsRunning; }, 10000)) << LogOf(i);
    EXPECT_EQ(Task(i).SaveName.str(), "live.asf") << order;
    StopAndStartAgain(i);
    EXPECT_EQ(Task(i).SaveName.str(), "live.asf") << order;
    EXPECT_EQ(Task(i).LocalFile.str(), dir + "live.asf") << order;
    ExpectWholeSource(i, true, clip);
  }
}

}  // namespace
