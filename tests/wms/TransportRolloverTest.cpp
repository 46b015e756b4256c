// The transports of an mms:// address are tried in the user's order (MMS over TCP, RTSP, HTTP by
// default); a server that refuses a transport's handshake is asked over the next one at once,
// without the wait between attempts and without asking the refused one again.
#include <gtest/gtest.h>

#include <string>

#include "app/core/Settings.h"
#include "tests/http_download/EngineHarness.h"
#include "tests/support/AsfMedia.h"
#include "tests/support/GstRtspServer.h"
#include "tests/support/MediaTools.h"
#include "tests/support/PortFixtures.h"
#include "tests/support/ScriptServer.h"
#include "tests/support/VlcServer.h"

using namespace testsupport;

namespace {

class TransportRolloverTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    WMProtocolList = "231";
    // The program's own wait between attempts: a refused transport must not wait for it.
    RetryWaitTime = 5;
  }
  int AddMms(uint16_t port) {
    TAddTaskParams p;
    p.URL = "mms://127.0.0.1:" + std::to_string(port) + "/";
    p.CategoryKey = "30";
    p.ThreadCount = 1;
    p.SaveDir = saveDir;
    p.SaveName = "live.asf";
    p.StreamKind = skWindowsMedia;
    return AddTaskIndex(p);
  }
};

// A server that answers every transport's first request with a refusal of its own kind: each
// transport is tried once, at once, and the task ends in error when the order comes back.
TEST_F(TransportRolloverTest, RefusedHandshakesMoveOnAtOnce) {
  const struct {
    const char* name;
    const char* reply;  // empty: the server closes without a word
  } cases[] = {
      {"an HTTP error reply", "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
      {"an RTSP refusal", "RTSP/1.0 404 Not Found\r\nCSeq: 1\r\nContent-Length: 0\r\n\r\n"},
      {"a close before any reply", ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ScriptServer server;
    // A "P" stands in each transport's first request (NSPlayer, RTSP/1.0, HTTP/1.1).
    server.Expect("P");
    if (*k.reply) server.Send(k.reply);
    server.Close();
    server.Start();
    const int i = AddMms(server.port());
    ASSERT_EQ(RunTask(i, 10000), tsError) << LogOf(i);
    const std::string log = LogOf(i);
    EXPECT_EQ(log.find("Failed to connect host, wait"), std::string::npos) << log;
    EXPECT_EQ(log.find("Error, wait"), std::string::npos) << log;
    // MMS over TCP, RTSP, HTTP: one connection each, in the order.
    EXPECT_EQ(server.connections(), 3) << log;
    const size_t mms = log.find("Use MMS protocol"), rtsp = log.find("Use RTSP protocol"), http = log.find("Use HTTP protocol");
    ASSERT_NE(http, std::string::npos) << log;
    EXPECT_LT(mms, rtsp);
    EXPECT_LT(rtsp, http);
    EXPECT_NE(log.find("The server refused every protocol of the order"), std::string::npos) << log;
  }
}

// Nothing listens on the address's port (a server not up yet): each transport is tried at once
// in turn, and when the order comes back the task waits and tries again, up to the retry limit,
// instead of ending at the first round as for a server that answered.
TEST_F(TransportRolloverTest, NothingListeningIsTriedAgainAfterTheWait) {
  RefusedPort refused;
  RetryWaitTime = 1;  // the wait line, without the wait
  MaxReConnQuan = 5;
  const int i = AddMms(refused.port());
  ASSERT_EQ(RunTask(i, 10000), tsError) << LogOf(i);
  const std::string log = LogOf(i);
  size_t tries = 0, waits = 0;
  for (size_t at = log.find("Start connecting host"); at != std::string::npos; at = log.find("Start connecting host", at + 1)) ++tries;
  for (size_t at = log.find("Failed to connect host, wait"); at != std::string::npos; at = log.find("Failed to connect host, wait", at + 1)) ++waits;
  EXPECT_EQ(tries, 5u) << log;
  // One wait, between the two rounds of the order: none between the transports of a round.
  EXPECT_EQ(waits, 1u) << log;
  EXPECT_LT(log.find("Use HTTP protocol"), log.find("Failed to connect host, wait")) << log;
  EXPECT_NE(log.find("Encountered maximum errors"), std::string::npos) << log;
  EXPECT_EQ(log.find("The server refused every protocol of the order"), std::string::npos) << log;
}

// VLC's MMS-over-HTTP output in its default configuration says nothing to an MMS command and
// refuses RTSP: the mms:// address records over HTTP within a few seconds, with no wait between.
TEST_F(TransportRolloverTest, MmsAddressRecordsFromAnMmshOnlyServer) {
  VlcServer vlc;
  if (!vlc.Available()) GTEST_SKIP() << vlc.MissingText();
  const std::string& clip = FfmpegAsf(12, 3200);
  ASSERT_FALSE(clip.empty());
  vlc.Start(clip);
  const int i = AddMms(vlc.port());
  ASSERT_TRUE(PrepareLocalFile(i));
  ASSERT_TRUE(StartTask(i));
  // Recording within a few seconds: the first data packet, however slowly the broadcast's
  // rate brings the next ones.
  ASSERT_TRUE(RunUntil([i] { return Task(i).ReceivedPacketCount > 0; }, 8000)) << LogOf(i);
  const std::string log = LogOf(i);
  EXPECT_NE(log.find("No reply from the server within 3 seconds"), std::string::npos) << log;
  EXPECT_NE(log.find("Use RTSP protocol"), std::string::npos) << log;
  EXPECT_NE(log.find("Use HTTP protocol"), std::string::npos) << log;
  EXPECT_EQ(log.find("Failed to connect host, wait"), std::string::npos) << log;
  RequestStopTask(i);
  ASSERT_TRUE(RunUntil([i] { return Task(i).State != tsRunning && DelvorThreads.LiveCount() == 0; }, 10000));
}

// GStreamer's RTSP server in its default configuration knows no such path: its 404 to DESCRIBE
// hands over at once, and nothing is waited for between the transports.
TEST_F(TransportRolloverTest, RtspNotFoundFromGStreamersServerMovesOnAtOnce) {
  GstRtspServer g;
  if (!g.Available()) GTEST_SKIP() << g.MissingText();
  const std::string mp4 = tmp.path() + "source.mp4";
  ProgramOutput("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-t", "1", "-c:v",
                           "libx264", "-pix_fmt", "yuv420p", "-y", mp4});
  g.Start(mp4, "rtph264pay", "-");
  const int i = AddMms(g.port());
  ASSERT_EQ(RunTask(i, 15000), tsError) << LogOf(i);
  const std::string log = LogOf(i);
  const size_t rtsp = log.find("Use RTSP protocol"), refused = log.find("status 404"), http = log.find("Use HTTP protocol");
  ASSERT_NE(refused, std::string::npos) << log;
  EXPECT_LT(rtsp, refused) << log;
  EXPECT_NE(http, std::string::npos) << log;
  EXPECT_LT(refused, http) << log;
  EXPECT_EQ(log.find("wait"), std::string::npos) << log;
  EXPECT_NE(log.find("The server refused every protocol of the order"), std::string::npos) << log;
}

}  // namespace
