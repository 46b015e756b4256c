// The sniffer capturing real peers on loopback inside the test's own network namespace: curl
// fetching FLV, MP4 and MP3 files from nginx, and rtmpdump playing an FLV from nginx's RTMP
// module. Each stream is rebuilt into a file that ffprobe reads with the source's frame counts.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Files.h"
#include "platform/Process.h"
#include "sniffer/core/SnifferEngine.h"
#include "sniffer/core/SnifferMessages.h"
#include "tests/support/MediaTools.h"
#include "tests/support/NetNamespace.h"
#include "tests/support/NginxServer.h"
#include "tests/support/NoticeWindow.h"
#include "tests/support/TestSupport.h"

using namespace sniffer;
using testsupport::HaveProgram;
using testsupport::TNoticeWindow;

namespace {

class SnifferLive : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!testsupport::EnterNetworkNamespace(why)) GTEST_SKIP() << "live capture needs a network namespace: " << why;
    if (!testsupport::NginxServer::Available() || !HaveProgram("curl") || !HaveProgram("ffmpeg") ||
        !HaveProgram("ffprobe"))
      GTEST_SKIP() << "nginx, curl or ffmpeg is missing (scripts/install-deps.sh installs them)";
    TSnifferSettings s;
    s.SaveFolder = dir / "save/";
    s.Adapter = "lo";
    engine.SetSettings(s);
    engine.DatePrefix = "2026-12-31";
    ForceDirectories(engine.TempFolder());
  }
  void TearDown() override { StopCapture(); }
  void StartCapture() {
    ASSERT_TRUE(engine.StartCaptureThread(win.Handle()));
    ASSERT_TRUE(win.PumpUntil([&] { return engine.CaptureReading() || !engine.CaptureThreadRunning(); }, 3000));
    ASSERT_TRUE(engine.CaptureReading()) << engine.CaptureError();
  }
  void StopCapture() {
    if (!engine.CaptureThreadRunning() && engine.JoinCaptureThread() == -1) return;
    engine.StopCapture();
    win.PumpUntil([&] { return !engine.CaptureThreadRunning(); }, 3000);
    engine.JoinCaptureThread();
  }
  // Runs a program to its end while the capture thread's messages are handled.
  void Run(const std::string& program, const std::vector<std::string>& args) {
    const TProcessResult p = StartProcess(program, args, {});
    ASSERT_TRUE(p.Started) << program;
    bool ended = false;
    EXPECT_TRUE(win.PumpUntil([&] { return ended = ended || WaitForProcess(p.Pid, 0); }, 20000)) << program;
  }
  // Waits until the capture thread has read what a stream's server sent (bytes of payload):
  // the kernel hands frames over with a delay when the machine is busy.
  bool WaitForStored(int index, int64_t bytes) {
    return win.PumpUntil([&] { return engine.Streams.Count() >= index && engine.Streams.Record(index).StoredBytes >= bytes; },
                         10000);
  }
  // Stops every stream and rebuilds them on this thread.
  void Rebuild(TRebuildKind kind = TRebuildKind::Standard) {
    StopCapture();
    for (int i = 1; i <= engine.Streams.Count(); ++i) engine.StopStream(i);
    engine.RebuildRunning = 1;
    engine.RebuildThread(win.Handle(), kind);
  }
  std::string Saved(int index) {
    const TStreamRecord& r = engine.Streams.Record(index);
    return engine.SaveFolder() + (r.TitleLength > 0 ? r.Title : r.OutputName);
  }
  testsupport::TempDir dir;
  TNoticeWindow win;
  TSnifferEngine engine;
};

}  // namespace

TEST_F(SnifferLive, FlvMp4AndMp3FetchedByCurlAreRebuiltWithTheirFrames) {
  testsupport::NginxServer ng;
  ASSERT_TRUE(testsupport::MakeFlvClip(ng.root() + "clip.flv", 3));
  testsupport::ProgramOutput("ffmpeg", {"-v", "error", "-i", ng.root() + "clip.flv", "-c:v", "mpeg4", "-c:a", "aac",
                                        "-y", ng.root() + "clip.mp4"});
  testsupport::ProgramOutput("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
                                        "-t", "3", "-c:a", "libmp3lame", "-y", ng.root() + "song.mp3"});
  ng.Start();
  StartCapture();
  int index = 0;
  for (const char* name : {"/clip.flv", "/clip.mp4", "/song.mp3"}) {
    Run("curl", {"-s", "-o", "/dev/null", ng.Url(name)});
    EXPECT_TRUE(WaitForStored(++index, GetFileSize(ng.root() + (name + 1)))) << name;
  }
  Rebuild();
  ASSERT_EQ(engine.Streams.Count(), 3);
  const char* names[] = {"clip.flv", "clip.mp4", "song.mp3"};
  for (int i = 1; i <= 3; ++i) {
    SCOPED_TRACE(names[i - 1]);
    EXPECT_EQ(engine.Streams.Record(i).State, kStreamRebuilt);
    EXPECT_EQ(Saved(i), engine.SaveFolder() + names[i - 1]);
    const auto want = testsupport::FrameCounts(ng.root() + names[i - 1]);
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(testsupport::FrameCounts(Saved(i)), want);
    EXPECT_TRUE(testsupport::ReadWholeFile(Saved(i)) == testsupport::ReadWholeFile(ng.root() + names[i - 1]));
  }
  EXPECT_EQ(win.Of(WM_STREAM_FOUND).size(), 3u);
}

TEST_F(SnifferLive, AnRtmpdumpSessionIsRebuiltIntoAnFlvWithTheSourceFrames) {
  if (!testsupport::NginxServer::RtmpAvailable() || !HaveProgram("rtmpdump"))
    GTEST_SKIP() << testsupport::NginxServer::kRtmpMissingText;
  testsupport::NginxServer ng;
  ng.Rtmp = true;
  std::filesystem::create_directories(ng.root() + "vod");
  ASSERT_TRUE(testsupport::MakeFlvClip(ng.root() + "vod/clip.flv", 3));
  ng.Start();
  StartCapture();
  Run("rtmpdump", {"-q", "-r", ng.RtmpUrl("vod"), "-y", "clip.flv", "-o", dir / "ref.flv"});
  // The server sent at least the media that rtmpdump wrote.
  EXPECT_TRUE(WaitForStored(1, GetFileSize(dir / "ref.flv") * 9 / 10));
  // The outside RTMP file builder is loaded from the program folder.
  SetAppDir(testsupport::BinPath(""));
  Rebuild();
  ASSERT_EQ(engine.Streams.Count(), 1);
  const TStreamRecord& r = engine.Streams.Record(1);
  EXPECT_EQ(r.Rtmp, 1);
  ASSERT_EQ(r.State, kStreamRebuilt);
  const auto want = testsupport::FrameCounts(ng.root() + "vod/clip.flv");
  ASSERT_FALSE(want.empty());
  EXPECT_EQ(testsupport::FrameCounts(dir / "ref.flv"), want) << "rtmpdump itself got every frame";
  EXPECT_EQ(testsupport::FrameCounts(Saved(1)), want);
}
