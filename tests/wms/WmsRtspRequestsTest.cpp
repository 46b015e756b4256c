// The RTSP requests to Windows Media servers, line by line, and read back by tshark.
#include <gtest/gtest.h>

#include <string>

#include "app/core/TaskTypes.h"
#include "app/protocols/wms/WmsRtspRequests.h"
#include "tests/support/Tshark.h"

using namespace testsupport;

namespace {

// Four header lines that GET_PARAMETER, SETUP and PLAY carry as one unbroken run. DESCRIBE puts
// its Accept line after User-Agent, so its expected text is spelled out in full.
const char kCommon[] =
    "User-Agent: WMPlayer/9.0.0.2991 guid/3300AD50-2C39-46C0-AE0A-8038C077EF16\r\n"
    "Accept-Charset: UTF-8, *;q=0.1\r\n"
    "X-Accept-Authentication: Negotiate, NTLM, Digest, Basic\r\n"
    "Accept-Language: en-us, *;q=0.1\r\n";

// Whole texts are compared, so header order counts as well as content: CSeq comes before the
// common lines in GET_PARAMETER but after them in SETUP and PLAY.
TEST(WmsRtspRequests, Texts) {
  EXPECT_EQ(BuildWmsRtspDescribe("rtsp://h/a.wmv", 1).Text(),
            "DESCRIBE rtsp://h/a.wmv RTSP/1.0\r\nCSeq: 1\r\n"
            "User-Agent: WMPlayer/9.0.0.2991 guid/3300AD50-2C39-46C0-AE0A-8038C077EF16\r\n"
            "Accept: application/sdp\r\nAccept-Charset: UTF-8, *;q=0.1\r\n"
            "X-Accept-Authentication: Negotiate, NTLM, Digest, Basic\r\nAccept-Language: en-us, *;q=0.1\r\n"
            "Supported: com.microsoft.wm.srvppair, com.microsoft.wm.sswitch, com.microsoft.wm.eosmsg, "
            "com.microsoft.wm.predstrm\r\n\r\n");
  // An empty session still yields a "Session: " line here, whereas SETUP leaves the line out.
  EXPECT_EQ(BuildWmsRtspGetParameter("rtsp://h/a.wmv", 2, "", false).Text(),
            std::string("GET_PARAMETER rtsp://h/a.wmv RTSP/1.0\r\nContent-Length: 0\r\nCSeq: 2\r\n") + kCommon +
                "Content-Type: application/x-rtsp-packetpair\r\nSession: \r\n\r\n");
  // With the last argument true, the Content-Length and Content-Type lines are dropped.
  const TWmsRtspRequest keep = BuildWmsRtspGetParameter("rtsp://h/a.wmv", 9, "77;timeout=60", true);
  EXPECT_EQ(keep.Text(), std::string("GET_PARAMETER rtsp://h/a.wmv RTSP/1.0\r\nCSeq: 9\r\n") + kCommon +
                             "Session: 77;timeout=60\r\n\r\n");
  for (bool l : keep.Logged) EXPECT_FALSE(l);  // the keep-alive is not logged
  EXPECT_EQ(BuildWmsRtspSetup("rtsp://h/a.wmv/audio", 3, "", "12").Text(),
            std::string("SETUP rtsp://h/a.wmv/audio RTSP/1.0\r\n") + kCommon +
                "CSeq: 3\r\nX-Playlist-Gen-Id: 12\r\n"
                "Transport: RTP/AVP/TCP;unicast;interleaved=0-1;ssrc=54f33838;mode=PLAY\r\n\r\n");
  // Index 5 follows the request line (0) and the four common lines (1 to 4), so a known session
  // goes in ahead of CSeq.
  EXPECT_EQ(BuildWmsRtspSetup("rtsp://h/v", 4, "S1", "12").Lines[5], "Session: S1");
  // The start position is cut to whole seconds, not rounded: 183925 gives npt=183.
  EXPECT_EQ(BuildWmsRtspPlay("rtsp://h/a.wmv", 5, "S1", "12", 183925, 8).Text(),
            std::string("PLAY rtsp://h/a.wmv RTSP/1.0\r\nX-Playlist-Seek-Id: 12\r\n") + kCommon +
                "Session: S1\r\nCSeq: 5\r\nRange: npt=183-\r\nSpeed: 5.302\r\nBandwidth: 786432\r\n"
                "X-Accelerate-Streaming: AccelDuration=10000;AccelBandwidth=2147483647\r\n\r\n");
  EXPECT_EQ(BuildWmsRtspPlay("rtsp://h/a.wmv", 5, "", "", -1, 0).Lines[7], "Range: npt=0-");
}

// Index -1 yields the same line as index 10, so a negative index still gives a usable bandwidth.
TEST(WmsRtspRequests, BandwidthTable) {
  const struct {
    int index;
    const char* line;
  } cases[] = {{0, "Bandwidth: 28800"},    {4, "Bandwidth: 115200"},  {9, "Bandwidth: 1544000"},
               {10, "Bandwidth: 10485800"}, {-1, "Bandwidth: 10485800"}};
  for (const auto& c : cases) EXPECT_EQ(WmsBandwidthLine(c.index), c.line) << c.index;
}

TEST(WmsRtspRequests, UrlsAndTargets) {
  // The scheme is replaced and the port kept, while the space and the non-ASCII byte B2 are
  // percent-encoded.
  EXPECT_EQ(WmsRtspRequestUrl("mms://h:554/my clip\xB2.wmv"), "rtsp://h:554/my%20clip%B2.wmv");
  EXPECT_EQ(WmsRtspRequestUrl("rtsp://h/a"), "rtsp://h/a");
  EXPECT_EQ(WmsRtspSetupTarget("rtsp://h/a.wmv", "audio"), "rtsp://h/a.wmv/audio");
  // An absolute control URL replaces the base and is returned unchanged; its scheme is recognised
  // in any letter case.
  EXPECT_EQ(WmsRtspSetupTarget("rtsp://h/a.wmv", "RtSp://other/x"), "RtSp://other/x");

  // One task is filled in step by step, so each check depends on the fields set before it.
  DownTaskInfo t;
  t.URL = "mms://h/a.wmv";
  EXPECT_EQ(WmsRtspBaseUrl(t, true), "mms://h/a.wmv");
  EXPECT_EQ(WmsRtspBaseUrl(t, false), "mms://h/a.wmv");
  t.WmsControlUrl = "rtsp://h/a.wmv/ctl";
  EXPECT_EQ(WmsRtspBaseUrl(t, false), "rtsp://h/a.wmv/ctl");
  t.CategoryText = "!3";
  // The day's URL now wins over both the control URL and the task's own URL, whichever flag is
  // passed.
  t.LiveUrlOfDay = "mms://h/today.wmv";
  EXPECT_EQ(WmsRtspBaseUrl(t, true), "mms://h/today.wmv");
  EXPECT_EQ(WmsRtspBaseUrl(t, false), "mms://h/today.wmv");
  // Once CurrentURL is set the day's URL no longer counts: true gives CurrentURL, false prefers
  // the control URL and falls back to CurrentURL when that is empty.
  t.CurrentURL = "rtsp://moved/a.wmv";
  EXPECT_EQ(WmsRtspBaseUrl(t, true), "rtsp://moved/a.wmv");
  EXPECT_EQ(WmsRtspBaseUrl(t, false), "rtsp://h/a.wmv/ctl");
  t.WmsControlUrl.clear();
  EXPECT_EQ(WmsRtspBaseUrl(t, false), "rtsp://moved/a.wmv");
}

TEST(WmsRtspRequests, TsharkReadsTheRequests) {
  if (!TsharkAvailable()) GTEST_SKIP() << "tshark is not installed (scripts/install-deps.sh installs it)";
  const std::vector<std::string> reqs = {
      BuildWmsRtspDescribe("rtsp://127.0.0.1/a.wmv", 1).Text(),
      BuildWmsRtspSetup("rtsp://127.0.0.1/a.wmv/audio", 2, "", "7").Text(),
      BuildWmsRtspPlay("rtsp://127.0.0.1/a.wmv", 3, "5544", "7", 0, 8).Text(),
  };
  std::string err;
  // 554 is the standard RTSP port, which lets tshark choose its RTSP dissector.
  const auto rows = TsharkFields(reqs, 40000, 554, {"rtsp.method", "rtsp.url", "rtsp.transport", "rtsp.session"}, &err);
  // This must be an ASSERT, as the checks below index into the rows.
  ASSERT_EQ(rows.size(), 3u) << err;
  EXPECT_EQ(rows[0][0], "DESCRIBE");
  EXPECT_EQ(rows[0][1], "rtsp://127.0.0.1/a.wmv");
  EXPECT_EQ(rows[1][0], "SETUP");
  EXPECT_EQ(rows[1][2], "RTP/AVP/TCP;unicast;interleaved=0-1;ssrc=54f33838;mode=PLAY");
  EXPECT_EQ(rows[2][0], "PLAY");
  EXPECT_EQ(rows[2][3], "5544");
}

}  // namespace
