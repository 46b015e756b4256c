// The recording library capturing real peers on loopback inside the test's own network
// namespace: nginx serving files to curl, an RTMP session between ffmpeg and rtmpdump, and the
// local RTMP listener answering rtmpdump and a librtmp client.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <librtmp/rtmp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "libs/rtmprecord/RecordGuards.h"
#include "libs/rtmprecord/Recorder.h"
#include "libs/rtmprecord/RtmpListener.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "tests/support/LiveCapture.h"
#include "tests/support/MediaTools.h"
#include "tests/support/NetNamespace.h"
#include "tests/support/NginxServer.h"
#include "tests/support/NoticeWindow.h"
#include "tests/support/TestSupport.h"

using namespace ravelin;
using testsupport::TNotice;
using testsupport::TNoticeWindow;

namespace {

using testsupport::HaveProgram;
std::string Output(const std::string& program, const std::vector<std::string>& args) {
  return testsupport::ProgramOutput(program, args);
}
std::string Frames(const std::string& path) {
  return testsupport::ProgramOutput("ffprobe", {"-v", "error", "-count_frames", "-show_entries",
                                                "stream=codec_type,nb_read_frames", "-of", "csv=p=0", path});
}

template <typename T>
T Record(const TNotice& n) {
  T r{};
  EXPECT_EQ(n.Data.size(), sizeof r);
  std::memcpy(&r, n.Data.data(), std::min(n.Data.size(), sizeof r));
  return r;
}

// Capture on "lo" on a thread of its own, reporting to a window of the test's thread, which
// handles the library's notices while it waits for the peers.
class LiveCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!testsupport::EnterNetworkNamespace(why)) GTEST_SKIP() << "live capture needs a network namespace: " << why;
    Recorder().ReadOptions(nullptr, dir.path().c_str());
  }
  void TearDown() override { StopCapture(); }
  void StartCapture(int32_t lastId, int32_t recordMode) {
    capture_ = std::thread([=, this] {
      result_ = Recorder().StartRecord(kStartRecordGuard, win.Handle(), "lo", 0, 1, 1, recordMode, lastId);
    });
    ASSERT_TRUE(win.PumpUntil([] { return Recorder().Capturing(); }, 10000));
  }
  void StopCapture() {
    if (!capture_.joinable()) return;
    Recorder().StopRecord();
    win.PumpUntil([&] { return !win.Of(WM_CAPTURE_STOPPED).empty(); }, 3000);
    capture_.join();
  }
  // Runs a program and handles notices until it ends.
  void RunWhileHandling(const std::string& program, const std::vector<std::string>& args) {
    TProcessOptions o;
    const TProcessResult p = StartProcess(program, args, o);
    ASSERT_TRUE(p.Started) << program;
    bool ended = false;
    EXPECT_TRUE(win.PumpUntil([&] { return ended = ended || WaitForProcess(p.Pid, 0); }, 20000)) << program;
  }
  testsupport::TempDir dir;
  TNoticeWindow win;
  std::thread capture_;
  std::atomic<int32_t> result_{-5};
};

}  // namespace

TEST_F(LiveCaptureTest, FilesFetchedByCurlFromNginxBecomeTasks) {
  if (!testsupport::NginxServer::Available() || !HaveProgram("curl")) GTEST_SKIP() << testsupport::NginxServer::kMissingText;
  testsupport::NginxServer ng;
  ng.WriteFile("clip.flv", 300000, 5);
  ng.WriteFile("song.mp3", 50000, 6);
  ng.Start();
  StartCapture(200, 1);
  for (const char* name : {"/clip.flv", "/song.mp3"})
    RunWhileHandling("curl", {"-s", "-o", "/dev/null", "-e", "http://page.example/watch", "-b", "sid=42",
                              ng.Url(name)});
  ASSERT_TRUE(win.PumpUntil([&] { return win.Of(WM_RECORD_FINISHED).size() >= 4; }, 10000)) << [&] {
    std::string s;
    for (const TNotice& n : win.Notices())
      s += std::to_string(n.Msg) + "/" + std::to_string(n.WParam) + "/" + std::to_string(n.LParam) + " " +
           (n.Msg == WM_COPYDATA ? n.Data.substr(0, 60).c_str() : "") + "\n";
    return s;
  }();
  StopCapture();
  EXPECT_EQ(result_, 0);
  std::vector<THttpStreamFoundInfo> started;
  for (const TNotice& n : win.Of(WM_COPYDATA, kCopyHttpStream))
    if (n.Kind == kCopyHttpStream) started.push_back(Record<THttpStreamFoundInfo>(n));
  ASSERT_EQ(started.size(), 2u);
  const std::string host = "127.0.0.1:" + std::to_string(ng.port());
  EXPECT_EQ(started[0].TaskId, 201);
  EXPECT_EQ(host, started[0].Host);
  EXPECT_STREQ(started[0].Path, "/clip.flv");
  EXPECT_STREQ(started[0].Referer, "http://page.example/watch");
  EXPECT_STREQ(started[0].Cookie, "sid=42");
  EXPECT_STREQ(started[1].Path, "/song.mp3");
  EXPECT_STREQ(started[1].ContentType, "audio/mpeg");
  {
    const std::string got = testsupport::ReadWholeFile(dir / "clip.flv"), want = testsupport::ReadWholeFile(ng.root() + "clip.flv");
    size_t d = 0;
    while (d < got.size() && d < want.size() && got[d] == want[d]) ++d;
    EXPECT_TRUE(got == want) << got.size() << " vs " << want.size() << " first difference at " << d;
  }
  EXPECT_TRUE(testsupport::ReadWholeFile(dir / "song.mp3") == testsupport::ReadWholeFile(ng.root() + "song.mp3"));
}

TEST_F(LiveCaptureTest, RtmpSessionBecomesATaskWhoseParametersRtmpdumpAccepts) {
  if (!HaveProgram("ffmpeg") || !HaveProgram("ffprobe") || !HaveProgram("rtmpdump")) GTEST_SKIP() << "ffmpeg or rtmpdump is missing";
  const std::string media = dir / "in.flv";
  ASSERT_TRUE(testsupport::MakeFlvClip(media));
  auto serve = [&](uint16_t port) {
    TProcessOptions o;
    const TProcessResult s = StartProcess("ffmpeg", {"-nostdin", "-v", "error", "-i", media, "-c", "copy", "-f", "flv",
                                                     "-listen", "1", "rtmp://127.0.0.1:" + std::to_string(port) + "/live/cam"},
                                          o);
    EXPECT_TRUE(testsupport::WaitForListener(port, 10000));
    return s.Pid;
  };
  StartCapture(300, 1);
  pid_t server = serve(19361);
  RunWhileHandling("rtmpdump", {"-q", "-r", "rtmp://127.0.0.1:19361/live/cam", "-o", dir / "ref.flv", "-m", "5"});
  WaitForProcess(server, 20000);
  ASSERT_TRUE(win.PumpUntil([&] { return win.Of(WM_COPYDATA, kCopyRtmpStream).size() >= 2; }, 10000));
  // The record request comes with the play command, before the media: the capture thread, which
  // the kernel hands frames with a delay when the machine is busy, must have recorded at least
  // the media that rtmpdump wrote before the capture stops.
  const int64_t wrote = GetFileSize(dir / "ref.flv");
  EXPECT_TRUE(win.PumpUntil([&] { return Recorder().RecordedSize(301) >= wrote * 9 / 10; }, 10000))
      << Recorder().RecordedSize(301) << " of " << wrote;
  StopCapture();
  const auto notices = win.Of(WM_COPYDATA, kCopyRtmpStream);
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].Kind, kRtmpStreamReport) << "the report comes before the record request";
  EXPECT_EQ(notices[1].Kind, WPARAM(kCopyRtmpStream));
  const TRtmpStreamFoundInfo report = Record<TRtmpStreamFoundInfo>(notices[0]);
  const TRtmpStreamFoundInfo record = Record<TRtmpStreamFoundInfo>(notices[1]);
  EXPECT_EQ(report.TaskId, 0);
  EXPECT_EQ(record.TaskId, 301);
  EXPECT_EQ(record.ServerPort, 19361);
  EXPECT_EQ(record.RecordMode, 1);
  EXPECT_STREQ(record.TcUrl, "rtmp://127.0.0.1:19361/live");
  EXPECT_STREQ(record.App, "live");
  EXPECT_STREQ(record.PlayPath, "cam");

  // rtmpdump takes the parameters as they are and plays the stream again.
  server = serve(19361);
  Output("rtmpdump", {"-q", "-r", record.TcUrl, "-a", record.App, "-y", record.PlayPath, "-o", dir / "again.flv",
                      "-m", "5"});
  WaitForProcess(server, 20000);
  const std::string probe = Frames(dir / "ref.flv");
  ASSERT_NE(probe.find("video"), std::string::npos);
  EXPECT_EQ(Frames(dir / "again.flv"), probe);

  // The recording, ended by the host and rebuilt by the outside FLV builder, has the frames of
  // rtmpdump's own file.
  Recorder().CancelRecordURL(301);
  const std::string data = dir / (std::string("Temp/") + Recorder().TempName(301));
  void* q = dlopen(testsupport::BinPath("libQuenmar.so").c_str(), RTLD_NOW);
  ASSERT_NE(q, nullptr) << dlerror();
  using TCreate = int32_t (*)(int32_t, uintptr_t, int32_t, int32_t, int32_t, const char*, const char*, int32_t);
  auto create = reinterpret_cast<TCreate>(dlsym(q, "CreateRtmpFile"));
  ASSERT_NE(create, nullptr);
  EXPECT_EQ(create(kCreateRtmpFileGuard, 0, 1, 0, 0, data.c_str(), (data + ".flv").c_str(), 1), 1);
  dlclose(q);
  EXPECT_EQ(Frames(data + ".flv"), probe);
}

TEST(RtmpListenerLive, HandshakesWithRtmpdumpAndALibrtmpClientAndStops) {
  SKIP_WITHOUT_NETWORK_NAMESPACE();
  TRtmpListener& l = Listener();
  // The port taken: 1 at once.
  const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(TRtmpListener::kPort);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(taken, 1), 0);
  EXPECT_EQ(l.Run(), 1);
  ::close(taken);

  std::atomic<int> result{-5};
  std::thread t([&] { result = l.Run(); });
  ASSERT_TRUE(testsupport::WaitForListener(TRtmpListener::kPort, 3000));
  const int before = l.Served();
  RTMP* r = RTMP_Alloc();
  RTMP_Init(r);
  char url[] = "rtmp://127.0.0.1:1935/app/x";
  ASSERT_TRUE(RTMP_SetupURL(r, url));
  EXPECT_TRUE(RTMP_Connect(r, nullptr)) << "handshake and connect sent";
  RTMP_Close(r);
  RTMP_Free(r);
  if (HaveProgram("rtmpdump")) {
    // The connect is never answered: rtmpdump gives up after its time-out.
    Output("rtmpdump", {"-q", "-r", "rtmp://127.0.0.1:1935/app/x", "-m", "1", "-o", "/dev/null"});
    EXPECT_EQ(l.Served(), before + 2);
  } else {
    EXPECT_EQ(l.Served(), before + 1);
  }
  // A stop while a client is being served ends the session and the listener.
  RTMP* c = RTMP_Alloc();
  RTMP_Init(c);
  char url2[] = "rtmp://127.0.0.1:1935/app/y";
  RTMP_SetupURL(c, url2);
  EXPECT_TRUE(RTMP_Connect(c, nullptr));
  const auto t0 = std::chrono::steady_clock::now();
  l.Stop();
  t.join();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
  EXPECT_EQ(result, 0);
  RTMP_Close(c);
  RTMP_Free(c);
}

// The address and adapter lists of the library's exports, on the adapters of the test's own
// namespace: loopback alone, an adapter without carrier, a connected one.
TEST(AdapterListsLive, OnlyConnectedAdaptersGiveUsableAddressesAndDescriptionsStayWhole) {
  if (!testsupport::HaveProgram("ip")) GTEST_SKIP() << "iproute2's ip is missing (scripts/install-deps.sh installs it)";
  SKIP_WITHOUT_NETWORK_NAMESPACE();
  void* lib = dlopen(testsupport::BinPath("libRavelin.so").c_str(), RTLD_NOW);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto usable = reinterpret_cast<const char* (*)()>(dlsym(lib, "GetUsableIPInfo"));
  auto adapters = reinterpret_cast<const char* (*)(uintptr_t)>(dlsym(lib, "GetAdapterList"));
  ASSERT_TRUE(usable && adapters);
  EXPECT_STREQ(usable(), "") << "loopback is not a usable address";
  std::string why;
  // Up but unplugged (its peer is down): not connected.
  ASSERT_TRUE(testsupport::AddVethPair("sv0", "sv1", "10.47.0.1/24", false, why)) << why;
  EXPECT_STREQ(usable(), "");
  ASSERT_TRUE(testsupport::SetLinkUp("sv1", true, why)) << why;
  ASSERT_TRUE(testsupport::WaitForLinkRunning("sv0", true, 3000));
  EXPECT_STREQ(usable(), "|10.47.0.1");
  const std::string list = adapters(0);
  // name|description|netmask|address<|>: 255.255.255.0 read as bytes in network order.
  EXPECT_NE(list.find("sv0||16777215|10.47.0.1<|>"), std::string::npos) << list;
  EXPECT_NE(list.find("sv1||16777215|N/A<|>"), std::string::npos) << list;
  EXPECT_NE(list.find("lo|"), std::string::npos) << list;
  // libpcap's own descriptions are the adapters' own: shown whole.
  EXPECT_NE(list.find("any|Pseudo-device that captures on all interfaces|"), std::string::npos) << list;
  if (list.find("nflog|") != std::string::npos)
    EXPECT_NE(list.find("nflog|Linux netfilter log (NFLOG) interface|"), std::string::npos) << list;
  dlclose(lib);
}
