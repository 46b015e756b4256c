// The HTTP-FLV capture library capturing real peers on loopback inside the test's own network
// namespace: curl fetching an FLV file from nginx (the library fetches it again), and rtmpdump
// playing an FLV file from nginx's RTMP module (the library records the stream and libZQFlv.so
// builds it into the file rtmpdump wrote).
#include <gtest/gtest.h>

#include "libs/flvbuild/ZQFlv.h"
#include "libs/flvcapture/CaptureLibrary.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "tests/support/MediaTools.h"
#include "tests/support/NetNamespace.h"
#include "tests/support/NginxServer.h"
#include "tests/support/NoticeWindow.h"
#include "tests/support/RtmpChunks.h"
#include "tests/support/TestSupport.h"

using testsupport::FlvTagCopies;
using testsupport::ReadWholeFile;
using testsupport::TNotice;
using zqrec::Library;

namespace {

const TZQItemNotice& Item(const TNotice& n) { return *reinterpret_cast<const TZQItemNotice*>(n.LParam); }

class FlvLiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::HaveProgram("ffmpeg") || !testsupport::HaveProgram("ffprobe"))
      GTEST_SKIP() << "ffmpeg or ffprobe is missing (scripts/install-deps.sh installs them)";
    std::string why;
    if (!testsupport::EnterNetworkNamespace(why)) GTEST_SKIP() << "live capture needs a network namespace: " << why;
    Library().SetWndHandle(win.Handle());
  }
  void TearDown() override { Library().Halt(); }
  void Run(const std::string& program, const std::vector<std::string>& args) {
    TProcessOptions o;
    const TProcessResult p = StartProcess(program, args, o);
    ASSERT_TRUE(p.Started) << program;
    bool ended = false;
    EXPECT_TRUE(win.PumpUntil([&] { return ended = ended || WaitForProcess(p.Pid, 0); }, 20000)) << program;
    if (!ended) KillProcess(p.Pid, SIGKILL), WaitForProcess(p.Pid, 5000);
  }
  bool WaitFor(UINT msg, WPARAM code, int ms = 10000) {
    return win.PumpUntil([&] { return !win.Of(msg, code).empty(); }, ms);
  }
  testsupport::TempDir dir;
  testsupport::TNoticeWindow win;
};

TEST_F(FlvLiveTest, FlvFileCurlFetchesIsFetchedAgain) {
  if (!testsupport::NginxServer::Available() || !testsupport::HaveProgram("curl"))
    GTEST_SKIP() << testsupport::NginxServer::kMissingText;
  testsupport::NginxServer ng;
  ng.Port = 80;  // the capture recognises requests to port 80
  ASSERT_TRUE(testsupport::MakeFlvClip(ng.root() + "clip.flv", 2));
  ng.Start();
  const std::string out = dir / "out/";
  ASSERT_TRUE(ForceDirectories(out));
  ASSERT_EQ(Library().Startup(out.c_str(), "lo", 0, 2, "N/A", 3), 1);
  ASSERT_TRUE(win.PumpUntil([] { return Library().Capturing(); }, 5000));
  EXPECT_EQ(Library().Startup(out.c_str(), "lo", 0, 2, "N/A", 3), 2) << "a capture runs";
  Run("curl", {"-s", "-o", dir / "curl.flv", "http://127.0.0.1/clip.flv"});
  ASSERT_TRUE(WaitFor(WM_FLV_FETCH_NOTIFY, 13));
  const TZQItemNotice& done = Item(win.Of(WM_FLV_FETCH_NOTIFY, 13)[0]);
  EXPECT_EQ(std::string(done.FileName), out + "clip.flv");
  const std::string clip = ReadWholeFile(ng.root() + "clip.flv");
  EXPECT_TRUE(ReadWholeFile(out + "clip.flv") == clip);
  EXPECT_TRUE(ReadWholeFile(dir / "curl.flv") == clip);
  EXPECT_EQ(testsupport::FrameCounts(out + "clip.flv"), testsupport::FrameCounts(dir / "curl.flv"));
  EXPECT_EQ(win.Of(WM_FLV_FETCH_NOTIFY, 10).size(), 1u) << "the library's own request is not fetched again";
  EXPECT_EQ(Library().Halt(), 1);
  EXPECT_FALSE(Library().CaptureRunning());
}

TEST_F(FlvLiveTest, RtmpPlayIsRecordedAndBuiltIntoWhatRtmpdumpWrote) {
  if (!testsupport::NginxServer::RtmpAvailable() || !testsupport::HaveProgram("rtmpdump"))
    GTEST_SKIP() << testsupport::NginxServer::kRtmpMissingText;
  testsupport::NginxServer ng;
  ng.Rtmp = true;
  // The builder finds a stream's start with chunk sizes up to 1024: the server sends its messages
  // in chunks of that size (nginx's default is 4096).
  ng.RtmpServerConfig = "chunk_size 1024;";
  ng.Start();
  ASSERT_TRUE(testsupport::MakeFlvClip(ng.root() + "vod/clip.flv", 2, "libmp3lame"));
  ZQFlv_InitDll(win.Handle());
  ASSERT_EQ(Library().Startup(dir.path().c_str(), "lo", 0, 2, "N/A", 3), 1);
  ASSERT_TRUE(win.PumpUntil([] { return Library().Capturing(); }, 5000));
  Run("rtmpdump", {"-q", "-r", ng.RtmpUrl("vod"), "-y", "clip.flv", "-o", dir / "ref.flv"});
  ASSERT_TRUE(WaitFor(WM_RECORDER_NOTIFY, 10));
  const TZQItemNotice& rec = Item(win.Of(WM_RECORDER_NOTIFY, 10)[0]);
  const std::string record = rec.FileName;
  if (!WaitFor(WM_RECORDER_NOTIFY, 11, 2000)) Library().EndRecord(0, rec.Index, false);
  ASSERT_TRUE(WaitFor(WM_RECORDER_NOTIFY, 11));
  EXPECT_GT(rec.Bytes.load(), 10000u);
  const int item = ZQFlv_Start(record.c_str(), (dir / "built.flv").c_str());
  ASSERT_GE(item, 0);
  ASSERT_TRUE(win.PumpUntil([&] { return ZQFlv_IsBuildFinish(item) == 1; }, 20000));
  char name[260] = {};
  ZQFlv_GetNewFileName(item, name);
  const std::string built = name[0] ? name : dir / "built.flv";
  EXPECT_GT(ZQFlv_MakeBytes(item), 13);
  ZQFlv_InitItem(item);

  const auto ref = FlvTagCopies(ReadWholeFile(dir / "ref.flv"));
  const auto got = FlvTagCopies(ReadWholeFile(built));
  ASSERT_GT(ref.size(), 50u);
  ASSERT_EQ(got.size(), ref.size());
  for (size_t i = 0; i < ref.size(); ++i) {
    EXPECT_EQ(int(got[i].Type), int(ref[i].Type)) << "tag " << i;
    EXPECT_TRUE(got[i].Data == ref[i].Data) << "tag " << i;
  }
  EXPECT_EQ(testsupport::FrameCounts(built), testsupport::FrameCounts(dir / "ref.flv"));
  EXPECT_NE(got[0].Data.find("onMetaData"), std::string::npos);
}

}  // namespace
