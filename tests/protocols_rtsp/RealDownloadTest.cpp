// RealMedia tasks downloaded over RTSP from the loopback Real server, as the program runs them
// (headless host, connection threads, the finishing code's join): the file we write is read by
// ffprobe with the source's streams and packet counts and decoded by ffmpeg without errors.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>

#include "app/core/CheckMediaInfos.h"
#include "app/core/Settings.h"
#include "app/engine/SystemLibraries.h"
#include "app/engine/TaskDriver.h"
#include "app/protocols/rtsp/RealMediaAssembly.h"
#include "platform/Files.h"
#include "tests/http_download/EngineHarness.h"
#include "app/core/WindowMessages.h"
#include "app/engine/RetryClock.h"
#include "tests/support/FakeRetryClock.h"
#include "tests/support/NginxServer.h"
#include "tests/support/RealMediaFile.h"
#include "tests/support/RealRtspServer.h"

using testsupport::RealRtspServer;

namespace {

class RealDownloadTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    NoLimitRetryQuan = 1;
    MaxReConnQuan = 3;
    RetryWaitTime = 1;
    Canceldiskspacemonitor = 1;
    InstallMarrin(true);
  }
  void TearDown() override {
    UnloadSystemLibraries();
    EngineTest::TearDown();
  }
  // The challenge libraries in the program folder, as the program ships them (or not).
  void InstallMarrin(bool present) {
    UnloadSystemLibraries();
    for (const char* name : {"libMarrin.so", "libMarrin2.so"}) {
      const std::string to = host->AppDir() + name;
      std::filesystem::remove(to);
      if (present) std::filesystem::copy_file(testsupport::BinPath(name), to);
    }
    testing::internal::CaptureStderr();
    LoadSystemLibraries();
    testing::internal::GetCapturedStderr();
  }
  int AddReal(const std::string& url, int connections = 1, const std::string& name = "clip.rm") {
    TAddTaskParams p;
    p.URL = url;
    p.CategoryKey = "30";
    p.StreamKind = skRealMedia;
    p.ThreadCount = connections;
    p.SaveDir = saveDir;
    p.SaveName = name;
    return AddTaskIndex(p);
  }
  // The source's packets per stream.
  static std::vector<int> SourceCounts(const testsupport::RmFile& f) {
    std::vector<int> n(f.streams.size(), 0);
    for (const auto& p : f.packets) ++n[size_t(p.stream)];
    return n;
  }
  // ffprobe reads the file with the source's streams and packet counts and ffmpeg decodes it.
  void ExpectSameMedia(const std::string& file, const testsupport::RmFile& src) {
    ASSERT_TRUE(FileExists(file)) << file;
    EXPECT_EQ(testsupport::FfprobeStreamPackets(file), SourceCounts(src));
    bool ok = false;
    const std::string errors = testsupport::FfmpegDecodeErrors(file, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(errors, "");
    const testsupport::RmFile got = testsupport::ReadRealMedia(ReadFile(file));
    ASSERT_TRUE(got.ok) << got.error;
    EXPECT_EQ(got.dataPacketCount, src.packets.size());
    EXPECT_EQ(got.title, "Test Clip");
    EXPECT_EQ(got.indexChunks, 2);
    EXPECT_EQ(got.indexOffset, ReadFile(file).find("INDX"));
    // The packets themselves, in order.
    ASSERT_EQ(got.packets.size(), src.packets.size());
    for (size_t k = 0; k < got.packets.size(); ++k) {
      ASSERT_EQ(got.packets[k].payload, src.packets[k].payload) << k;
      ASSERT_EQ(got.packets[k].timestamp, src.packets[k].timestamp) << k;
    }
  }
  // No side file is left beside the result.
  void ExpectNoSideFiles() {
    for (const auto& e : std::filesystem::directory_iterator(saveDir)) {
      const std::string n = e.path().filename().string();
      EXPECT_EQ(n.find(".sv@"), std::string::npos) << n;
      EXPECT_EQ(n.find(".strm"), std::string::npos) << n;
      EXPECT_EQ(n.find(".ffi"), std::string::npos) << n;
    }
  }
};

// Both kinds of test media: ac3 with rv10, and real_144 with rv20.
TEST_F(RealDownloadTest, OnDemandWithOneConnection) {
  for (const bool real144 : {false, true}) {
    std::string error;
    const std::string& rm = testsupport::FfmpegRealMedia(3, real144, &error);
    ASSERT_FALSE(rm.empty()) << error;
    RealRtspServer s(rm, {});
    s.Start();
    const int i = AddReal(s.Url(), 1, real144 ? "clip144.rm" : "clip.rm");
    ASSERT_EQ(RunTask(i), tsFinished) << LogOf(i) << "\n" << (s.Complaints().empty() ? "" : s.Complaints()[0]);
    EXPECT_TRUE(s.Complaints().empty());
    ExpectSameMedia(Task(i).LocalFile, s.file());
    ExpectNoSideFiles();
    EXPECT_EQ(Task(i).Percent, 100);
    // The file header is the one ffmpeg writes for the same streams: versions 0, the header
    // count (the chunks before the data, the data and the index) at offset 14.
    EXPECT_EQ(ReadFile(Task(i).LocalFile).substr(0, 18), rm.substr(0, 18));
    EXPECT_EQ(Task(i).UsedProtocolVariant, 3);
  }
}

}  // namespace

namespace {

// Several connections share the time line: each fetches its range, the later parts are joined.
TEST_F(RealDownloadTest, OnDemandWithSeveralConnections) {
  std::string error;
  const std::string& rm = testsupport::FfmpegRealMedia(95, false, &error);
  ASSERT_FALSE(rm.empty()) << error;
  // The longest download here: on a loaded machine it takes most of the server's usual life.
  RealRtspServer s(rm, {}, 60000);
  s.Start();
  const int i = AddReal(s.Url(), 3);
  ASSERT_EQ(RunTask(i, 60000), tsFinished) << LogOf(i) << LogOf(i, 2) << LogOf(i, 3);
  EXPECT_TRUE(s.Complaints().empty());
  // Three PLAYs, each from the start of its own range.
  std::set<std::string> starts;
  for (const auto& r : s.Requests())
    if (r.compare(0, 5, "PLAY ") == 0) starts.insert(r.substr(r.find("Range: ")));
  EXPECT_EQ(starts.size(), 3u);
  EXPECT_EQ(s.PlayCount(), 3);
  ExpectSameMedia(Task(i).LocalFile, s.file());
  ExpectNoSideFiles();
}

// The first connection ends its range before the others have started (their starts wait in
// the main window's queue, as on a loaded machine): its end is not the task's end, and the parts
// are joined once the held connections have fetched their ranges.
TEST_F(RealDownloadTest, FirstRangeEndsBeforeTheOthersStart) {
  std::string error;
  const std::string& rm = testsupport::FfmpegRealMedia(30, false, &error);
  ASSERT_FALSE(rm.empty()) << error;
  RealRtspServer s(rm, {}, 30000);
  s.Start();
  const int i = AddReal(s.Url(), 3);
  size_t held = 0;
  EXPECT_EQ(RunFirstConnectionAlone(i, held), tsRunning) << LogOf(i);
  ASSERT_GT(held, 0u) << LogOf(i);
  EXPECT_EQ(ConnectionRecord(Task(i), 1)->ConnState, csDone) << LogOf(i);
  ASSERT_EQ(RunUntilEnded(i), tsFinished) << LogOf(i) << LogOf(i, 2) << LogOf(i, 3);
  EXPECT_EQ(s.PlayCount(), 1 + int(held));
  EXPECT_TRUE(s.Complaints().empty());
  ExpectSameMedia(Task(i).LocalFile, s.file());
  ExpectNoSideFiles();
}

// The first connection is cut after some packets (or gets broken text there) and resumes with
// a PLAY from where it stood; nothing is lost or doubled. (ffmpeg's rm muxer gives real_144
// packets no timestamps, so a resume by time is tested with the ac3 media.)
TEST_F(RealDownloadTest, ConnectionCutAndResumed) {
  std::string error;
  const std::string& rm = testsupport::FfmpegRealMedia(3, false, &error);
  ASSERT_FALSE(rm.empty()) << error;
  for (const bool broken : {false, true}) {
    RealRtspServer::Options o;
    o.cutAfterPackets = 40;
    o.brokenAtCut = broken;
    RealRtspServer s(rm, o);
    s.Start();
    const int i = AddReal(s.Url(), 1, broken ? "broken.rm" : "cut.rm");
    ASSERT_EQ(RunTask(i), tsFinished) << LogOf(i);
    EXPECT_EQ(s.PlayCount(), 2);
    const std::vector<std::string> req = s.Requests();
    bool resumed = false;
    for (const auto& r : req)
      if (r.compare(0, 5, "PLAY ") == 0 && r.find("Range: npt=0-") == std::string::npos) resumed = true;
    EXPECT_TRUE(resumed);
    ExpectSameMedia(Task(i).LocalFile, s.file());
  }
}

// The data arrives in pieces of 7 bytes (frames cut everywhere), the PLAY reply apart from the
// first frames, and a server request in the middle of the data is answered.
TEST_F(RealDownloadTest, SmallPiecesAndAServerRequest) {
  std::string error;
  const std::string& rm = testsupport::FfmpegRealMedia(3, false, &error);
  ASSERT_FALSE(rm.empty()) << error;
  RealRtspServer::Options o;
  o.pieceSize = 7;
  o.playDataWithReply = false;
  o.inBandRequestAt = 10;
  RealRtspServer s(rm, o);
  s.Start();
  const int i = AddReal(s.Url());
  ASSERT_EQ(RunTask(i), tsFinished) << LogOf(i);
  ExpectSameMedia(Task(i).LocalFile, s.file());
}

// Basic and RN5 logins: the first DESCRIBE is refused, the second carries exactly one
// Authorization line of the scheme the server named, with the Marrin2 response for RN5.
TEST_F(RealDownloadTest, Authentication) {
  std::string error;
  const std::string& rm = testsupport::FfmpegRealMedia(3, false, &error);
  ASSERT_FALSE(rm.empty()) << error;
  for (const int scheme : {1, 2}) {
    RealRtspServer::Options o;
    o.auth = scheme;
    RealRtspServer s(rm, o);
    s.Start();
    const int i = AddReal(s.Url(), 1, scheme == 1 ? "basic.rm" : "rn5.rm");
    Task(i).AuthName = "user";
    Task(i).AuthPassword = "secret";
    ASSERT_EQ(RunTask(i), tsFinished) << LogOf(i) << (s.Complaints().empty() ? "" : s.Complaints()[0]);
    int describes = 0;
    for (const auto& r : s.Requests())
      if (r.compare(0, 9, "DESCRIBE ") == 0) ++describes;
    EXPECT_EQ(describes, 2);
    EXPECT_TRUE(s.Complaints().empty());
    ExpectSameMedia(Task(i).LocalFile, s.file());
  }
  // A wrong password is refused: the attempts are counted and the task fails.
  RealRtspServer::Options o;
  o.auth = 2;
  RealRtspServer s(rm, o);
  s.Start();
  MaxReConnQuan = 2;
  RMProtocolUsed = "100";  // RTSP alone: no other protocol of the order is tried
  const int i = AddReal(s.Url(), 1, "wrong.rm");
  Task(i).AuthName = "user";
  Task(i).AuthPassword = "wrong";
  EXPECT_EQ(RunTask(i), tsError);
  EXPECT_EQ(s.PlayCount(), 0);
  // Nothing came over RTSP: the task keeps no variant, and a restart steps through the order again.
  EXPECT_EQ(Task(i).UsedProtocolVariant, 0);
  EXPECT_EQ(Task(i).ProtocolVariant, 0);
}

// Without the Marrin libraries the challenge response is empty and SETUP is still sent.
TEST_F(RealDownloadTest, MissingChallengeLibrary) {
  std::string error;
  const std::string& rm = testsupport::FfmpegRealMedia(3, false, &error);
  ASSERT_FALSE(rm.empty()) << error;
  InstallMarrin(false);
  RealRtspServer::Options o;
  o.checkChallenge = false;
  RealRtspServer s(rm, o);
  s.Start();
  const int i = AddReal(s.Url());
  ASSERT_EQ(RunTask(i), tsFinished) << LogOf(i);
  bool empty = false;
  for (const auto& r : s.Requests())
    if (r.find("RealChallenge2: , sd=\r\n") != std::string::npos) empty = true;
  EXPECT_TRUE(empty);
}

// A live stream is recorded into the task's file and completed when the broadcast ends: with a
// Helix server the packets keep their own timestamps (from the first one on), with an older
// RealServer (generation 8) they are derived from the packet sizes and bit rates.
TEST_F(RealDownloadTest, LiveStreamRecorded) {
  std::string error;
  const std::string& rm = testsupport::FfmpegRealMedia(3, false, &error);
  ASSERT_FALSE(rm.empty()) << error;
  for (const char* server : {"Helix Server Version 11.1", "RealServer Version 8.0.2.379 (linux)"}) {
    RealRtspServer::Options o;
    o.live = true;
    o.serverLine = server;
    RealRtspServer s(rm, o);
    s.Start();
    const int i = AddReal(s.Url(), 1, "live.rm");
    ASSERT_EQ(RunTask(i), tsFinished) << LogOf(i);
    EXPECT_EQ(Task(i).LiveStream, 1);
    const std::string file = Task(i).LocalFile;
    EXPECT_EQ(testsupport::FfprobeStreamPackets(file), SourceCounts(s.file())) << server;
    bool ok = false;
    EXPECT_EQ(testsupport::FfmpegDecodeErrors(file, ok), "") << server;
    EXPECT_TRUE(ok);
    const testsupport::RmFile got = testsupport::ReadRealMedia(ReadFile(file));
    ASSERT_TRUE(got.ok) << got.error;
    ASSERT_EQ(got.packets.size(), s.file().packets.size());
    EXPECT_EQ(got.indexChunks, 2);
    // Payloads as sent, and each stream's timestamps in order.
    uint32_t last[2] = {0, 0};
    for (size_t k = 0; k < got.packets.size(); ++k) {
      EXPECT_EQ(got.packets[k].payload, s.file().packets[k].payload) << k;
      const int st = got.packets[k].stream & 1;
      EXPECT_GE(got.packets[k].timestamp, last[st]) << server << " " << k;
      last[st] = got.packets[k].timestamp;
    }
    EXPECT_GT(last[0], 2000u) << server;
  }
}

// The order of the protocols is stepped through: nginx answers RTSP with an HTTP error, so the
// next entry of the order (HTTP) fetches the file from the same address; only the variant that
// delivered is kept.
TEST_F(RealDownloadTest, FailedRtspFallsBackToTheNextProtocolOfTheOrder) {
  if (!testsupport::NginxServer::Available()) GTEST_SKIP() << testsupport::NginxServer::kMissingText;
  std::string error;
  const std::string& rm = testsupport::FfmpegRealMedia(3, false, &error);
  ASSERT_FALSE(rm.empty()) << error;
  testsupport::NginxServer ng;
  std::filesystem::create_directories(ng.root() + "media");
  ng.WriteText("media/clip.rm", rm);
  ng.Start();
  testsupport::FakeRetryClock clock;
  RMProtocolList = "314";
  RMProtocolUsed = "111";
  MaxReConnQuan = 2;
  const int i = AddReal("rtsp://127.0.0.1:" + std::to_string(ng.port()) + "/media/clip.rm");
  ASSERT_EQ(RunTask(i), tsFinished) << LogOf(i);
  const std::string log = LogOf(i);
  const size_t rtsp = log.find("Use RTSP protocol to download"), http = log.find("Use HTTP protocol to download");
  ASSERT_NE(rtsp, std::string::npos) << log;
  ASSERT_NE(http, std::string::npos) << log;
  EXPECT_LT(rtsp, http);
  EXPECT_EQ(Task(i).UsedProtocolVariant, 1);
  EXPECT_EQ(ReadFile(Task(i).LocalFile), rm);
}

// A session with a time-out (a ";" in its identifier) is kept alive while the data comes, once
// 50 seconds have passed, with an OPTIONS request of the presentation.
TEST_F(RealDownloadTest, KeepAliveDuringTheDataIsOptions) {
  std::string error;
  const std::string& rm = testsupport::FfmpegRealMedia(3, false, &error);
  ASSERT_FALSE(rm.empty()) << error;
  RealRtspServer::Options o;
  o.etag = "RTSP-ETag-7731;timeout=60";
  o.pieceSize = 4096;  // the data comes in several deliveries
  RealRtspServer s(rm, o);
  s.Start();
  // Every reading of this clock is a minute after the one before.
  struct TMinuteClock : TRetryClock {
    std::atomic<uint64_t> now{1000000};
    uint64_t Ticks() override { return now += 60000; }
  } clock;
  TRetryClock* previous = SetRetryClock(&clock);
  const int i = AddReal(s.Url());
  const int32_t state = RunTask(i);
  SetRetryClock(previous);
  ASSERT_EQ(state, tsFinished) << LogOf(i);
  const std::string sent = s.SentDuringData();
  EXPECT_NE(sent.find("Options " + s.Url() + " RTSP/1.0\r\nCSeq: 1\r\nSession: RTSP-ETag-7731;timeout=60\r\n\r\n"),
            std::string::npos)
      << sent;
  EXPECT_EQ(sent.find("SET_PARAMETER"), std::string::npos) << sent;
}

// An ALERT in the reply to DESCRIBE of a clip of a presentation: the main window is asked once to
// make a task of the presentation's address (one attempt: the request is made again only after
// the task it made has run).
TEST_F(RealDownloadTest, AlertOfAClipRecreatesItsTaskOnce) {
  std::string error;
  const std::string& rm = testsupport::FfmpegRealMedia(3, false, &error);
  ASSERT_FALSE(rm.empty()) << error;
  RealRtspServer::Options o;
  o.alert = "The clip is not available";
  RealRtspServer s(rm, o);
  s.Start();
  MaxReConnQuan = 1;
  RMProtocolUsed = "100";  // RTSP alone: no other protocol of the order is tried
  const int parent = AddReal("rtsp://127.0.0.1:9/media/show.smil", 1, "show.smil");
  const int child = AddReal(s.Url());
  Task(child).ParentId = Task(parent).TaskId;
  const int before = int(TaskCount);
  RunTask(child);
  EXPECT_TRUE(host->RunUntilIdle(2000));
  std::vector<std::string> made;
  for (int k = before + 1; k <= int(TaskCount); ++k) made.push_back(Task(k).URL);
  EXPECT_EQ(made, std::vector<std::string>{Task(parent).URL}) << LogOf(child);
}

// A SMIL presentation: its RealMedia clips become child tasks of the task, which is finished.
TEST_F(RealDownloadTest, SmilClipsBecomeChildTasks) {
  std::string error;
  const std::string& rm = testsupport::FfmpegRealMedia(3, false, &error);
  ASSERT_FALSE(rm.empty()) << error;
  RealRtspServer::Options o;
  o.path = "/media/show.smil";
  o.smil =
      "<smil><body><par>\n"
      "  <video src=\"clip.rm\" region=\"v\"/>\n"
      "  <audio src='rtsp://127.0.0.1:9/other/sound.ra'/> <img src=\"logo.gif\"/>\n"
      "  <video src=\"clip.rm\"/>\n"
      "</par></body></smil>\n";
  RealRtspServer s(rm, o);
  s.Start();
  const int before = int(TaskCount);
  const int i = AddReal(s.Url(), 1, "show.smil");
  ASSERT_EQ(RunTask(i), tsFinished) << LogOf(i);
  std::vector<std::string> children;
  for (int k = before + 1; k <= int(TaskCount); ++k)
    if (Task(k).ParentId == Task(i).TaskId) {
      children.push_back(Task(k).URL);
      EXPECT_EQ(Task(k).State, tsStopped) << Task(k).URL;  // added, not started
    }
  const std::string base = "rtsp://127.0.0.1:" + std::to_string(s.port()) + "/media/";
  EXPECT_EQ(children, (std::vector<std::string>{base + "clip.rm", "rtsp://127.0.0.1:9/other/sound.ra"}));
  EXPECT_EQ(Task(i).FileSize, 2);
  EXPECT_EQ(Task(i).LengthMode, 1);
  // No SET_PARAMETER for a presentation.
  for (const auto& r : s.Requests()) EXPECT_NE(r.compare(0, 13, "SET_PARAMETER"), 0);
}

}  // namespace

namespace {

// A probe of the streaming checker asks for the description only: the stream's facts are kept
// for its address and handed to the checker, and nothing is played or saved.
TEST_F(RealDownloadTest, ProbeKeepsTheStreamFactsAndPlaysNothing) {
  std::string error;
  const std::string& rm = testsupport::FfmpegRealMedia(3, false, &error);
  ASSERT_FALSE(rm.empty()) << error;
  RealRtspServer s(rm, {});
  s.Start();
  std::vector<int> shown;
  std::vector<std::string> statuses;
  TDriverHooks h = DriverHooks();
  const TDriverHooks saved = h;
  h.ShowCheckMediaFacts = [&](int k) { shown.push_back(k); };
  h.ShowMediaCheckerStatus = [&](const std::string& text) { statuses.push_back(text); };
  InstallDriverHooks(h);
  TAddTaskParams p;
  p.CheckMode = 2;
  p.URL = s.Url();
  p.CategoryKey = "30";
  p.SaveDir = saveDir;
  p.Queue = true;
  p.QueuePlace = 1;
  const int i = AddTaskIndex(p);
  EXPECT_EQ(ProbeTaskIndex, i);
  EXPECT_TRUE(RunUntil([&] { return ProbeTaskIndex == 0 && DelvorThreads.LiveCount() == 0; }, 15000)) << LogOf(i);
  InstallDriverHooks(saved);
  ASSERT_EQ(shown, (std::vector<int>{1})) << LogOf(i);
  const TCheckMediaInfo e = CheckMediaInfoAt(1);
  EXPECT_EQ(e.Name, s.Url());
  EXPECT_NEAR(static_cast<double>(e.TimeLength), 3000.0, 200.0);
  EXPECT_GT(e.FileSize, 0);
  EXPECT_EQ(e.LiveStream, 0);
  EXPECT_TRUE(statuses.empty()) << statuses.front();
  EXPECT_EQ(s.PlayCount(), 0);
  EXPECT_FALSE(FileExists(Task(i).LocalFile));
}

}  // namespace
