// What a connection logs when it gives up against a server that refuses it: "Encountered maximum
// errors, Download stopped" stands once, at the very end, when the retries are used up, and no
// wait or new attempt follows it; the runs that have no such line never write it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/Settings.h"
#include "app/engine/TaskDriver.h"
#include "tests/http_download/EngineHarness.h"
#include "tests/support/FakeRetryClock.h"
#include "tests/support/HttpFixture.h"
#include "tests/support/PortFixtures.h"

namespace {

class GivingUpTest : public EngineTest {};

TEST_F(GivingUpTest, TheMaximumErrorsLineStandsOnceWhenTheRetriesAreUsedUp) {
  testsupport::HttpFixture http(20000);
  http.Start();  // every address is 404
  testsupport::RefusedPort refused;
  const std::string web = "127.0.0.1:" + std::to_string(http.port());
  const std::string closed = "127.0.0.1:" + std::to_string(refused.port());
  struct Case {
    const char* name;
    std::string url;
    uint8_t kind;
    int giveUpLines;  // the runs of HTTP and FTP have no such line; a refused stream ends with its own
    const char* wmOrder = "231";  // the user's order of Windows Media transports
  };
  const Case cases[] = {
      {"HTTP 404", "http://" + web + "/missing.bin", skFile, 0},
      {"FTP refused", "ftp://" + closed + "/file.bin", skFile, 0},
      {"Real RTSP refused", "rtsp://" + closed + "/clip.rm", skRealMedia, 1},
      {"QuickTime RTSP refused", "rtsp://" + closed + "/clip.mov", skQuickTime, 1},
      {"Windows Media refused", "mms://" + closed + "/live", skWindowsMedia, 1},
      {"Windows Media refused, HTTP first", "mms://" + closed + "/live", skWindowsMedia, 1, "123"},
      {"MMS over HTTP 404", "mmsh://" + web + "/live", skWindowsMedia, 0},
  };
  NoLimitRetryQuan = 1;
  MaxReConnQuan = 3;
  RetryWaitTime = 2;
  testsupport::FakeRetryClock retries;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WMProtocolList = c.wmOrder;
    const int i = AddDownload(c.url, 1, "", c.kind);
    ASSERT_GT(i, 0);
    EXPECT_NE(RunTask(i), tsFinished);
    const std::vector<std::string> lines = ConnLogLines(i, 1);
    const std::string log = LogOf(i);
    int giveUps = 0;
    for (const auto& line : lines) giveUps += line.find(kMaximumErrorsText) != std::string::npos;
    EXPECT_EQ(giveUps, c.giveUpLines) << log;
    // Nothing is tried or waited for after it: it is the connection's last line.
    if (giveUps > 0) EXPECT_NE(lines.back().find(kMaximumErrorsText), std::string::npos) << log;
  }
}

// A stop while a connection waits to try again ends the run at once with "Download canceled"; it
// does not claim that the retries were used up.
TEST_F(GivingUpTest, AStopDuringTheWaitIsACancelNotAGiveUp) {
  testsupport::RefusedPort refused;
  const std::string closed = "127.0.0.1:" + std::to_string(refused.port());
  struct Case {
    const char* name;
    std::string url;
    uint8_t kind;
  };
  const Case cases[] = {{"Real RTSP", "rtsp://" + closed + "/clip.rm", skRealMedia},
                        {"QuickTime RTSP", "rtsp://" + closed + "/clip.mov", skQuickTime}};
  NoLimitRetryQuan = 1;
  MaxReConnQuan = 3;
  RetryWaitTime = 60;  // on the real clock: only the stop ends the wait
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int i = AddDownload(c.url, 1, "", c.kind);
    ASSERT_GT(i, 0);
    ASSERT_TRUE(PrepareLocalFile(i));
    ASSERT_TRUE(StartTask(i));
    ASSERT_TRUE(RunUntil([i] { return LogOf(i).find("seconds, reconnect") != std::string::npos; }, 10000)) << LogOf(i);
    RequestStopTask(i);
    EXPECT_EQ(RunUntilEnded(i, 10000), tsStopped) << LogOf(i);
    const std::string log = LogOf(i);
    EXPECT_NE(log.find("Download canceled"), std::string::npos) << log;
    EXPECT_EQ(log.find(kMaximumErrorsText), std::string::npos) << log;
  }
}

}  // namespace
