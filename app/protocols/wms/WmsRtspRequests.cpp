/*
 * Builds the session's four RTSP requests as lists of lines and sends each through SendRequest,
 * which logs the marked lines, writes the text to the socket and, except for a keep-alive, runs
 * the message loop until an event ends the step. The build functions depend on their arguments
 * alone. The senders take the URL, stream controls and range from the task, and the session and
 * playlist ids from the connection. All of them number their requests from one counter on the
 * connection, raised just before the text is built.
 */
#include "app/protocols/wms/WmsRtspRequests.h"

#include "app/core/Settings.h"
#include "app/core/TaskStore.h"
#include "app/engine/DelvorThread.h"
#include "app/engine/FileUtils.h"
#include "app/protocols/wms/WmsConnection.h"
#include "platform/Strings.h"
#include "platform/Sync.h"
#include "platform/WSocket.h"

namespace {

const char kUserAgent[] = "User-Agent: WMPlayer/9.0.0.2991 guid/3300AD50-2C39-46C0-AE0A-8038C077EF16";
const char kAcceptCharset[] = "Accept-Charset: UTF-8, *;q=0.1";
const char kAcceptAuth[] = "X-Accept-Authentication: Negotiate, NTLM, Digest, Basic";
const char kAcceptLanguage[] = "Accept-Language: en-us, *;q=0.1";

// Keeps Lines and Logged the same length. SendRequest looks up Logged by the index of the line, so
// a line pushed past this function would break that pairing.
void Add(TWmsRtspRequest& r, const std::string& line, bool logged = true) {
  r.Lines.push_back(line);
  r.Logged.push_back(logged);
}
// DESCRIBE does not use this group: it puts its Accept line in the middle and keeps
// Accept-Language out of the log.
void AddCommon(TWmsRtspRequest& r) {
  Add(r, kUserAgent);
  Add(r, kAcceptCharset);
  Add(r, kAcceptAuth);
  Add(r, kAcceptLanguage);
}

// ContinueLiveBroadcast queues its tasks under such a key, for example "!12" for the broadcast
// entry with Id 12.
bool IsLiveBroadcastTask(const DownTaskInfo& t) { return !t.CategoryText.empty() && t.CategoryText[0] == '!'; }

}  // namespace

// The lines "A" and "B" give "A\r\nB\r\n\r\n"; the empty line is what ends an RTSP head.
std::string TWmsRtspRequest::Text() const {
  std::string s;
  for (const auto& l : Lines) s += l + "\r\n";
  return s + "\r\n";
}

std::string WmsRtspRequestUrl(const std::string& base) {
  const size_t p = base.find("://");
  const std::string url = p == std::string::npos ? base : "rtsp" + base.substr(p);
  std::string doubly, escaped;
  EncodeUrlForCodePage(url, "gb2312", doubly, escaped);
  return escaped;
}

// CurrentURL, when set, decides for DESCRIBE; the later requests prefer WmsControlUrl to it.
// Without a CurrentURL, a broadcast's LiveUrlOfDay comes before both the control URL and the
// task's own URL.
std::string WmsRtspBaseUrl(const DownTaskInfo& t, bool describe) {
  const bool live = IsLiveBroadcastTask(t) && !t.LiveUrlOfDay.empty();
  if (describe) {
    if (!t.CurrentURL.empty()) return t.CurrentURL;
    return live ? t.LiveUrlOfDay : t.URL;
  }
  if (!t.CurrentURL.empty()) return t.WmsControlUrl.empty() ? t.CurrentURL : t.WmsControlUrl;
  if (live) return t.LiveUrlOfDay;
  return t.WmsControlUrl.empty() ? t.URL : t.WmsControlUrl;
}

std::string WmsRtspSetupTarget(const std::string& requestUrl, const std::string& control) {
  if (UpperCase(control.substr(0, 7)) == "RTSP://") return control;
  return requestUrl + "/" + control;
}

// Index 4 gives "Bandwidth: 115200"; a negative index or one above 9 gives the 10485800 line and
// never reads outside the table.
std::string WmsBandwidthLine(int index) {
  static const char* kTable[] = {"28800", "33600", "57600", "65536", "115200",
                                 "262200", "393216", "524300", "786432", "1544000"};
  return std::string("Bandwidth: ") + (index >= 0 && index <= 9 ? kTable[index] : "10485800");
}

TWmsRtspRequest BuildWmsRtspDescribe(const std::string& url, int cseq) {
  TWmsRtspRequest r;
  Add(r, "DESCRIBE " + url + " RTSP/1.0");
  Add(r, "CSeq: " + std::to_string(cseq));
  Add(r, kUserAgent);
  Add(r, "Accept: application/sdp");
  Add(r, kAcceptCharset);
  Add(r, kAcceptAuth);
  Add(r, kAcceptLanguage, false);
  Add(r, "Supported: com.microsoft.wm.srvppair, com.microsoft.wm.sswitch, com.microsoft.wm.eosmsg, "
         "com.microsoft.wm.predstrm",
      false);
  return r;
}

// Two forms: the probe announces an empty packet-pair body, while the keep-alive leaves both
// Content lines out.
TWmsRtspRequest BuildWmsRtspGetParameter(const std::string& url, int cseq, const std::string& session, bool keepAlive) {
  TWmsRtspRequest r;
  Add(r, "GET_PARAMETER " + url + " RTSP/1.0");
  if (!keepAlive) Add(r, "Content-Length: 0");
  Add(r, "CSeq: " + std::to_string(cseq));
  AddCommon(r);
  if (!keepAlive) Add(r, "Content-Type: application/x-rtsp-packetpair");
  Add(r, "Session: " + session);
  // Has to follow the last Add, which marks its line as logged; a keep-alive thus leaves no
  // request line in the log.
  if (keepAlive) r.Logged.assign(r.Lines.size(), false);
  return r;
}

TWmsRtspRequest BuildWmsRtspSetup(const std::string& target, int cseq, const std::string& session,
                                  const std::string& playlistGenId) {
  TWmsRtspRequest r;
  Add(r, "SETUP " + target + " RTSP/1.0");
  AddCommon(r);
  if (!session.empty()) Add(r, "Session: " + session);
  Add(r, "CSeq: " + std::to_string(cseq));
  Add(r, "X-Playlist-Gen-Id: " + playlistGenId);
  // Asks for the stream inside the RTSP connection itself. TRtspInterleavedReader hands on the
  // frames of channel 0 and skips those of other channels.
  Add(r, "Transport: RTP/AVP/TCP;unicast;interleaved=0-1;ssrc=54f33838;mode=PLAY");
  return r;
}

TWmsRtspRequest BuildWmsRtspPlay(const std::string& url, int cseq, const std::string& session,
                                 const std::string& playlistGenId, int64_t rangeStartMs, int bandwidthIndex) {
  TWmsRtspRequest r;
  Add(r, "PLAY " + url + " RTSP/1.0");
  Add(r, "X-Playlist-Seek-Id: " + playlistGenId);
  AddCommon(r);
  if (!session.empty()) Add(r, "Session: " + session);
  Add(r, "CSeq: " + std::to_string(cseq));
  // Whole seconds, rounded down: 12999 ms asks for "npt=12-", so the stream may begin up to 999 ms
  // before the range. The end stays open, so the server is not told where the range stops.
  Add(r, "Range: npt=" + (rangeStartMs < 0 ? std::string("0") : std::to_string(rangeStartMs / 1000)) + "-");
  Add(r, "Speed: 5.302");
  Add(r, WmsBandwidthLine(bandwidthIndex));
  Add(r, "X-Accelerate-Streaming: AccelDuration=10000;AccelBandwidth=2147483647");
  return r;
}

// --- Senders ---------------------------------------------------------------------------------------

namespace {

// A stopped connection also returns true, so a caller has to look at ConnState before it takes
// true for an answer.
bool SendRequest(TWmsConnection& c, const TWmsRtspRequest& r, const char* state, bool wait) {
  for (size_t k = 0; k < r.Lines.size(); ++k)
    if (r.Logged[k]) c.Log(0, r.Lines[k]);
  const std::string text = r.Text();
  {
    TLockGuard g(EngineLock);
    // State and ReplyOk are set before the text goes out: a reply must find the new state, and the
    // 1 left by the connect or an earlier reply must not count for this request.
    c.SessionState = state;
    c.ReplyOk = 0;
    if (!c.Socket || c.Socket->SendStr(text) != static_cast<int>(text.size())) {
      c.Log(4, "Error, wait");
      c.SetConnState(csFailed);
      // A request sent inside a running step (the data phase's keep-alive) ends that step with
      // the attempt: its data events read nothing once it failed, so nothing else would end it.
      if (!wait) c.QuitStep();
    }
  }
  if (!wait) return c.ConnState() != csFailed;
  // After a failed send the loop is not entered, since no reply would come to end it.
  if (c.Socket && c.ConnState() != csFailed) c.Socket->MessageLoop();
  const int32_t s = c.ConnState();
  if (s == csFailed) return false;
  if (s == csStopped) {
    c.Log(2, "Download canceled");
    return true;
  }
  return c.ReplyOk == 1;
}

}  // namespace

bool SendWmsRtspDescribe(TWmsConnection& c) {
  const std::string url = WmsRtspRequestUrl(WmsRtspBaseUrl(c.Task(), true));
  // Only a new (1) or resumed (2) start clears the stream count. The task is shared by its
  // connections, so one joining in another mode leaves the count alone.
  if (c.Thread.StartMode == 1 || c.Thread.StartMode == 2) {
    TLockGuard g(EngineLock);
    c.Task().WmsStreamCount = 0;
  }
  c.ExpectFirstReply();
  return SendRequest(c, BuildWmsRtspDescribe(url, ++c.RtspCSeq), "20", true);
}

bool SendWmsRtspGetParameter(TWmsConnection& c) {
  // "30" means the data phase runs inside the loop of PLAY, so the keep-alive must not start a
  // loop of its own. In other states this is the probe, which waits in state "21".
  const bool keepAlive = c.SessionState == "30";
  const std::string url = WmsRtspRequestUrl(WmsRtspBaseUrl(c.Task(), false));
  const bool ok = SendRequest(c, BuildWmsRtspGetParameter(url, ++c.RtspCSeq, c.RtspSessionId, keepAlive),
                              keepAlive ? "30" : "21", !keepAlive);
  c.LastRequestTime = static_cast<int64_t>(GetTickCount64());
  return ok;
}

bool SendWmsRtspSetup(TWmsConnection& c, int streamIndex) {
  if (SavePellDownLog* r = c.Conn()) r->LastTick = GetTickCount64();
  const DownTaskInfo& t = c.Task();
  // An index outside the list gives an empty control value, and the target is then the URL with
  // "/" behind it.
  const std::string control =
      streamIndex >= 0 && streamIndex < static_cast<int>(t.WmsStreamControls.size()) ? t.WmsStreamControls[streamIndex] : "";
  const std::string target = WmsRtspSetupTarget(WmsRtspRequestUrl(WmsRtspBaseUrl(t, false)), control);
  return SendRequest(c, BuildWmsRtspSetup(target, ++c.RtspCSeq, c.RtspSessionId, c.PlaylistGenId), "22", true);
}

bool SendWmsRtspPlay(TWmsConnection& c) {
  const DownTaskInfo& t = c.Task();
  const SavePellDownLog* r = c.Conn();
  // RangeNo counts from 1 and Ranges from 0. A live task, number 0 or a number past the table
  // leaves start at -1, which asks from the beginning.
  const int no = r ? r->RangeNo.Load() : 0;
  int64_t start = -1;
  if (!t.LiveStream && no >= 1 && no <= static_cast<int>(t.Ranges.size())) start = t.Ranges[no - 1].RangeStart;
  const std::string url = WmsRtspRequestUrl(WmsRtspBaseUrl(t, false));
  return SendRequest(c, BuildWmsRtspPlay(url, ++c.RtspCSeq, c.RtspSessionId, c.PlaylistGenId, start, StreamBandWidth),
                     "23", true);
}
