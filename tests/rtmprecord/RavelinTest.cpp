// The recording library through its capture loop: captured HTTP and RTMP conversations replayed
// from pcap files, and live capture on loopback inside the test's own network namespace.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "libs/rtmprecord/FlvRebuild.h"
#include "libs/rtmprecord/RecordGuards.h"
#include "libs/rtmprecord/Recorder.h"
#include "tests/support/CaptureFrames.h"
#include "tests/support/NetNamespace.h"
#include "tests/support/NoticeWindow.h"
#include "tests/support/TestSupport.h"

using namespace ravelin;
using testsupport::TNotice;
using testsupport::TNoticeWindow;

namespace {

const uint8_t kClient[4] = {10, 0, 0, 2}, kServer[4] = {10, 0, 0, 1};

THttpStreamFoundInfo HttpInfo(const TNotice& n) {
  THttpStreamFoundInfo i{};
  EXPECT_EQ(n.Data.size(), sizeof i);
  std::memcpy(&i, n.Data.data(), std::min(n.Data.size(), sizeof i));
  return i;
}

// One HTTP exchange: request lines, reply header and body sent in segments.
void HttpExchange(testsupport::TTcpConversation& c, const std::string& request, const std::string& header,
                  const std::string& body, size_t bodyInHeaderPacket) {
  c.Client(request);
  c.Server(header + body.substr(0, bodyInHeaderPacket));
  c.Server(body.substr(bodyInHeaderPacket));
}

class RavelinReplay : public ::testing::Test {
 protected:
  void SetUp() override { Recorder().ReadOptions(nullptr, dir.path().c_str()); }
  int32_t Replay(const std::vector<std::string>& frames, int32_t lastId, int32_t notifyFound = 1,
                 int32_t recordFound = 1, int32_t recordMode = 1) {
    const std::string pcap = dir / "capture.pcap";
    EXPECT_TRUE(testsupport::WritePcap(pcap, frames));
    const std::string adapter = std::string(TRecorder::kFilePrefix) + pcap;
    return Recorder().StartRecord(kStartRecordGuard, win.Handle(), adapter.c_str(), 0, notifyFound, recordFound,
                                  recordMode, lastId);
  }
  int Finished(int32_t id, int state) const {
    int n = 0;
    for (const TNotice& x : win.Of(WM_RECORD_FINISHED))
      if (x.WParam == WPARAM(id) && x.LParam == state) ++n;
    return n;
  }
  testsupport::TempDir dir;
  TNoticeWindow win;
};

}  // namespace

TEST_F(RavelinReplay, HttpFlvAndMp3BecomeRecordingsWithTheirUrlsReferersAndCookies) {
  // An FLV with a length, starting just below the 2^32 sequence wrap, sent with a retransmission
  // and two segments swapped; an MP3 without a length that ends at the server's FIN.
  const std::string flv = "FLV\x01\x05" + testsupport::PatternBytes(20000, 3);
  testsupport::TTcpConversation a(kClient, 40001, kServer, 8080, 0x100, 0xffffd000, 1448);
  HttpExchange(a,
               "GET /media/clip.flv?start=0 HTTP/1.1\r\nHost: media.example:8080\r\nReferer: http://page.example/w\r\n"
               "Cookie: sid=abc\r\n\r\n",
               "HTTP/1.1 200 OK\r\nContent-Type: video/x-flv\r\nContent-Length: " + std::to_string(flv.size()) +
                   "\r\n\r\n",
               flv, 500);
  std::vector<std::string> frames = a.Frames();
  std::swap(frames[4], frames[5]);
  frames.insert(frames.begin() + 7, frames[3]);  // a retransmission
  const std::string mp3 = "ID3\x03" + testsupport::PatternBytes(9000, 4);
  testsupport::TTcpConversation b(kClient, 40002, kServer, 80);
  HttpExchange(b, "GET /song.mp3 HTTP/1.1\r\nHost: radio.example\r\nreferer: http://page.example/r\r\n\r\n",
               "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n", mp3, 0);
  b.Fin(false);
  frames.insert(frames.end(), b.Frames().begin(), b.Frames().end());

  EXPECT_EQ(Replay(frames, 40), 0);
  ASSERT_TRUE(win.PumpUntil([&] { return Finished(41, 2) && Finished(42, 2); }, 10000));

  const auto records = win.Of(WM_COPYDATA, kCopyHttpStream);
  std::vector<THttpStreamFoundInfo> started;
  for (const TNotice& n : records)
    if (n.Kind == kCopyHttpStream) started.push_back(HttpInfo(n));
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[0].TaskId, 41);
  EXPECT_STREQ(started[0].Host, "media.example:8080");
  EXPECT_STREQ(started[0].Path, "/media/clip.flv?start=0");
  EXPECT_STREQ(started[0].Referer, "http://page.example/w");
  EXPECT_STREQ(started[0].Cookie, "sid=abc");
  EXPECT_STREQ(started[0].ContentType, "video/x-flv");
  EXPECT_STREQ(started[0].FileName, "clip.flv start=0");
  EXPECT_EQ(started[0].Port, 8080);
  EXPECT_EQ(started[1].TaskId, 42);
  EXPECT_STREQ(started[1].Referer, "http://page.example/r");
  EXPECT_STREQ(started[1].FileName, "song.mp3");
  EXPECT_EQ(win.Of(WM_CAPTURE_STOPPED).size(), 1u);
  EXPECT_EQ(Finished(41, 6), 1);
  EXPECT_EQ(Finished(42, 6), 1) << "a reply without a length ends at the server's FIN";

  EXPECT_TRUE(testsupport::ReadWholeFile(dir / "clip.flv start=0") == flv);
  EXPECT_TRUE(testsupport::ReadWholeFile(dir / "song.mp3") == mp3);
  EXPECT_STREQ(Recorder().LocalName(41), "clip.flv start=0");
  EXPECT_EQ(Recorder().RecordedSize(41), int32_t(flv.size()));
  EXPECT_DOUBLE_EQ(Recorder().RecordPercent(41), 100.0);
  EXPECT_EQ(Recorder().RecordPercent(999), 0.0);
  EXPECT_STREQ(Recorder().LocalName(999), "");
}

TEST_F(RavelinReplay, ResultsTakeFreeNamesAndDuplicatesAreRefused) {
  testsupport::WriteWholeFile(dir / "a.mp4", "earlier");
  const std::string body = testsupport::PatternBytes(3000, 9);
  const std::string header = "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: 3000\r\n\r\n";
  testsupport::TTcpConversation a(kClient, 40010, kServer, 80);
  HttpExchange(a, "GET /a.mp4 HTTP/1.1\r\nHost: h\r\n\r\n", header, body.substr(0, 1000), 0);
  // The same URL on a second connection while the first still records: refused.
  testsupport::TTcpConversation b(kClient, 40011, kServer, 80);
  HttpExchange(b, "GET /a.mp4 HTTP/1.1\r\nHost: h\r\n\r\n", header, body, 0);
  std::vector<std::string> frames = a.Frames();
  frames.insert(frames.end(), b.Frames().begin(), b.Frames().end());
  testsupport::TTcpConversation rest(kClient, 40010, kServer, 80, 0x1000 + 32, 0x9000 + uint32_t(header.size()) + 1000);
  rest.Server(body.substr(1000));
  frames.insert(frames.end(), rest.Frames().begin(), rest.Frames().end());
  EXPECT_EQ(Replay(frames, 100), 0);
  ASSERT_TRUE(win.PumpUntil([&] { return Finished(101, 2) == 1; }, 10000));
  EXPECT_EQ(win.Of(WM_COPYDATA, kCopyHttpStream).size(), 3u) << "two reports and one recording";
  EXPECT_EQ(testsupport::ReadWholeFile(dir / "a.mp4"), "earlier");
  EXPECT_TRUE(testsupport::ReadWholeFile(dir / "a(1).mp4") == body);
  EXPECT_STREQ(Recorder().LocalName(101), "a(1).mp4");
}

TEST_F(RavelinReplay, FoundUrlsOfMmsRtspAndRtmpeAreReported) {
  testsupport::TTcpConversation rtsp(kClient, 40020, kServer, 554);
  rtsp.Client("DESCRIBE rtsp://10.0.0.1/clip.rm RTSP/1.0\r\nCSeq: 1\r\n\r\n");
  testsupport::TTcpConversation page(kClient, 40021, kServer, 80);
  page.Server("HTTP/1.1 200 OK\r\n\r\n<src>rtmpe://s.example/app/x</src><src>rtmpe://s.example/app/y</src>");
  std::string mms(120, '\0');
  std::memcpy(&mms[12], "MMS", 3);
  mms[36] = 5;
  mms[38] = 3;
  for (size_t i = 0; i < 6; ++i) mms[56 + 2 * i] = "a.wmv"[i];
  testsupport::TTcpConversation m(kClient, 40022, kServer, 1755);
  m.Client(mms);
  std::vector<std::string> frames = rtsp.Frames();
  frames.insert(frames.end(), page.Frames().begin(), page.Frames().end());
  frames.insert(frames.end(), m.Frames().begin(), m.Frames().end());
  EXPECT_EQ(Replay(frames, 0), 0);
  ProcessMessages();
  std::vector<std::string> urls;
  for (const TNotice& n : win.Of(WM_COPYDATA, kCopyFoundUrl)) urls.push_back(n.Data.c_str());
  EXPECT_EQ(urls, (std::vector<std::string>{"rtsp://10.0.0.1/clip.rm", "rtmpe://s.example/app/x",
                                            "rtmpe://s.example/app/y", "mms://10.0.0.1/a.wmv"}));
}

TEST_F(RavelinReplay, WrongGuardAndUnreadableAdapterAnswerMinusOne) {
  EXPECT_EQ(Recorder().StartRecord(1, win.Handle(), "lo", 0, 1, 1, 1, 0), -1);
  EXPECT_EQ(Recorder().StartRecord(kStartRecordGuard, win.Handle(), "file:/nonexistent.pcap", 0, 1, 1, 1, 0), -1);
  ProcessMessages();
  EXPECT_TRUE(win.Notices().empty());
}

TEST(RavelinLive, StopOnAQuietInterfaceReturnsWithinTheTimeOut) {
  SKIP_WITHOUT_NETWORK_NAMESPACE();
  testsupport::TempDir dir;
  Recorder().ReadOptions(nullptr, dir.path().c_str());
  TNoticeWindow win;
  std::atomic<int32_t> result{-5};
  std::thread capture([&] { result = Recorder().StartRecord(kStartRecordGuard, win.Handle(), "lo", 0, 1, 1, 1, 0); });
  ASSERT_TRUE(win.PumpUntil([&] { return Recorder().Capturing(); }, 10000));
  const auto t0 = std::chrono::steady_clock::now();
  Recorder().StopRecord();
  ASSERT_TRUE(win.PumpUntil([&] { return !win.Of(WM_CAPTURE_STOPPED).empty(); }, 3000));
  capture.join();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1500));
  EXPECT_EQ(result, 0);
  // "any" is not Ethernet.
  EXPECT_EQ(Recorder().StartRecord(kStartRecordGuard, win.Handle(), "any", 0, 1, 1, 1, 0), -1);
}
