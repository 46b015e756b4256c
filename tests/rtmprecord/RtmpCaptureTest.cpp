// A real RTMP session (ffmpeg serving, rtmpdump playing) captured on loopback inside the test's
// own network namespace: the server's side, recorded the way the library records it and
// rebuilt, gives an FLV with the frames of rtmpdump's own file.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <csignal>
#include <map>

#include "libs/rtmprecord/CaptureFrame.h"
#include "libs/rtmprecord/FlvRebuild.h"
#include "libs/rtmprecord/RecordGuards.h"
#include "libs/rtmprecord/RecordingFiles.h"
#include "platform/Process.h"
#include "tests/support/CaptureFrames.h"
#include "tests/support/LiveCapture.h"
#include "tests/support/MediaTools.h"
#include "tests/support/NetNamespace.h"
#include "tests/support/TestSupport.h"

namespace {
using testsupport::FrameCounts;
using testsupport::HaveProgram;
std::string RunTool(const std::string& program, const std::vector<std::string>& args) {
  return testsupport::ProgramOutput(program, args);
}
}  // namespace

TEST(RtmpCapture, RebuiltServerStreamHasTheFramesOfRtmpdumpsFile) {
  if (!HaveProgram("ffmpeg") || !HaveProgram("ffprobe") || !HaveProgram("rtmpdump"))
    GTEST_SKIP() << "ffmpeg, ffprobe or rtmpdump is missing (scripts/install-deps.sh installs them)";
  SKIP_WITHOUT_NETWORK_NAMESPACE();
  testsupport::TempDir dir;
  const std::string media = dir / "in.flv";
  ASSERT_TRUE(testsupport::MakeFlvClip(media));

  const uint16_t port = 19350;
  testsupport::TLiveCapture cap;
  ASSERT_TRUE(cap.Start("lo", "tcp port 19350", dir / "session.pcap")) << cap.Error();
  TProcessOptions o;
  const std::string url = "rtmp://127.0.0.1:19350/live/cam";
  const TProcessResult server = StartProcess("ffmpeg", {"-nostdin", "-v", "error", "-i", media, "-c", "copy", "-f", "flv",
                                                        "-listen", "1", url}, o);
  ASSERT_TRUE(server.Started);
  ASSERT_TRUE(testsupport::WaitForListener(port, 10000));
  RunTool("rtmpdump", {"-q", "-r", url, "-o", dir / "ref.flv", "-m", "5"});
  WaitForProcess(server.Pid, 10000);
  cap.Stop();

  // The server's payloads, as the library records them (real header lengths, long loopback
  // segments split over several index entries).
  const auto frames = testsupport::ReadPcap(dir / "session.pcap");
  ASSERT_GT(frames.size(), 10u);
  ravelin::TRecordingFiles rec;
  ASSERT_TRUE(rec.Open(dir / "1.quillo", dir / "1.quillo.idx", true));
  ASSERT_TRUE(rec.WriteHeader(1));
  size_t big = 0;
  for (const std::string& f : frames) {
    ravelin::TFrame fr;
    if (!ravelin::ParseFrame(reinterpret_cast<const uint8_t*>(f.data()), f.size(), fr)) continue;
    if (fr.SourcePort != port || !fr.PayloadLength) continue;
    if (fr.PayloadLength > 9999) ++big;
    ASSERT_TRUE(rec.Append(fr.Sequence, fr.Payload, fr.PayloadLength, fr.IpTotalLength));
  }
  rec.Close();
  const ravelin::TRecordingResult r =
      ravelin::RebuildRtmpRecording(dir / "1.quillo", dir / "1.quillo.idx", dir / "out.flv");
  ASSERT_TRUE(r.Ok) << r.Error;
  EXPECT_FALSE(r.Gap);
  const auto want = FrameCounts(dir / "ref.flv");
  const auto got = FrameCounts(dir / "out.flv");
  ASSERT_EQ(want.count("video"), 1u) << "rtmpdump's file has no video";
  EXPECT_EQ(got, want) << "segments over 9999 bytes: " << big;
  EXPECT_EQ(RunTool("ffmpeg", {"-v", "error", "-i", dir / "out.flv", "-f", "null", "-"}), "");

  // The outside FLV builder makes the same file from the same recording, beside an earlier one.
  void* q = dlopen(testsupport::BinPath("libQuenmar.so").c_str(), RTLD_NOW);
  ASSERT_NE(q, nullptr) << dlerror();
  using TCreate = int32_t (*)(int32_t, uintptr_t, int32_t, int32_t, int32_t, const char*, const char*, int32_t);
  auto create = reinterpret_cast<TCreate>(dlsym(q, "CreateRtmpFile"));
  ASSERT_NE(create, nullptr);
  EXPECT_EQ(create(1, 0, 1, 0, 0, (dir / "1.quillo").c_str(), (dir / "q.flv").c_str(), 1), 0) << "wrong guard";
  testsupport::WriteWholeFile(dir / "q.flv", "earlier");
  EXPECT_EQ(create(ravelin::kCreateRtmpFileGuard, 0, 1, 0, 0, (dir / "1.quillo").c_str(), (dir / "q.flv").c_str(), 1), 1);
  EXPECT_EQ(testsupport::ReadWholeFile(dir / "q.flv"), "earlier");
  EXPECT_EQ(FrameCounts(dir / "q(1).flv"), want);
  dlclose(q);
}
