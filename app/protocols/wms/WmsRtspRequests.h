// The RTSP requests of a connection to a Windows Media server (packet-pair probing, playlist
// ids, accelerated streaming, interleaved RTP over the RTSP connection): the texts, and the
// senders that put them on the session's socket and wait for the reply.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DownTaskInfo;
struct TWmsConnection;

// One request: its lines (without CR LF) and whether each goes to the connection log.
struct TWmsRtspRequest {
  std::vector<std::string> Lines;
  std::vector<bool> Logged;
  std::string Text() const;  // every line + CR LF, then the empty line
};

// The base URL with its scheme made "rtsp" and escaped for the request line (gb2312 form: bytes
// above 128 as %XX, spaces as %20).
std::string WmsRtspRequestUrl(const std::string& base);
// The base URL of DESCRIBE (describe = true) or of the later requests, from the task.
std::string WmsRtspBaseUrl(const DownTaskInfo& t, bool describe);
// The SETUP target for a stream's control value.
std::string WmsRtspSetupTarget(const std::string& requestUrl, const std::string& control);
// "Bandwidth: ..." for the StreamBandWidth setting.
std::string WmsBandwidthLine(int index);

TWmsRtspRequest BuildWmsRtspDescribe(const std::string& url, int cseq);
TWmsRtspRequest BuildWmsRtspGetParameter(const std::string& url, int cseq, const std::string& session, bool keepAlive);
TWmsRtspRequest BuildWmsRtspSetup(const std::string& target, int cseq, const std::string& session,
                                  const std::string& playlistGenId);
// rangeStartMs < 0: "Range: npt=0-" (a broadcast, or no range).
TWmsRtspRequest BuildWmsRtspPlay(const std::string& url, int cseq, const std::string& session,
                                 const std::string& playlistGenId, int64_t rangeStartMs, int bandwidthIndex);

// Senders: SessionState "20" (DESCRIBE), "21" (GET_PARAMETER; "30" in the data phase is a
// keep-alive that does not wait), "22" (SETUP of stream index i), "23" (PLAY, whose loop lasts
// through the data phase). Result: false when the connection failed, true when it was stopped,
// else ReplyOk = 1. RtspCSeq is raised before each request.
bool SendWmsRtspDescribe(TWmsConnection& c);
bool SendWmsRtspGetParameter(TWmsConnection& c);
bool SendWmsRtspSetup(TWmsConnection& c, int streamIndex);
bool SendWmsRtspPlay(TWmsConnection& c);
