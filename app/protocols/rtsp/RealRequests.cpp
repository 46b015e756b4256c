#include "app/protocols/rtsp/RealRequests.h"

#include <ctime>

#include "app/core/TaskTypes.h"
#include "app/engine/Base64.h"
#include "platform/Strings.h"

const char kRealUserAgent[] = "RealMedia Player (HelixDNAClient)/10.0.0.0 (win32)";
const char kRealClientChallenge[] = "9e26d33f2984236010ef6253fb1887f7";
const char kRealCompanyId[] = "KnKV4M4I/B2FjJ1TToLycw==";
const char kRealZeroGuid[] = "00000000-0000-0000-0000-000000000000";
const char kRealClientId[] = "Linux_2.4_6.0.9.1235_play32_RN01_EN_586";
const char kRealRn5Guid[] = "00000000-0000-0000-0000-000000000000";
const char kRealRn5Realm[] = "ftp.ContentRealm";

namespace {

std::string Line(const std::string& s) { return s + "\r\n"; }

std::string SessionLine(const TRealRequestContext& c, bool cutForMp3) {
  std::string s = c.SessionId;
  if (cutForMp3) s = s.substr(0, s.find(';'));
  return Line("Session: " + s);
}

std::string BasicLine(const TRealRequestContext& c) {
  return Line("Authorization: Basic " + Base64Encode(c.AuthName + ":" + c.AuthPassword));
}

}  // namespace

int RealBandwidth(int setting) {
  static const int kTable[10] = {28800, 33600, 57600, 65536, 115200, 262200, 393216, 524300, 786432, 1544000};
  return setting >= 0 && setting <= 9 ? kTable[setting] : 10485800;
}

std::string RealPlayerStartTime() {
  const time_t now = time(nullptr);
  struct tm lt {};
  localtime_r(&now, &lt);
  const long off = lt.tm_gmtoff;
  const long a = off < 0 ? -off : off;
  return Format("[%02d/%02d/%04d:%02d:%02d:%02d %c%02ld:%02ld]", lt.tm_mday, lt.tm_mon + 1, lt.tm_year + 1900,
                lt.tm_hour, lt.tm_min, lt.tm_sec, off < 0 ? '-' : '+', a / 3600, a % 3600 / 60);
}

std::string BuildRealOptions(const TRealRequestContext& c) {
  return Line("OPTIONS " + c.Url + " RTSP/1.0") + Line("CSeq: " + IntToStr(c.CSeq)) +
         Line(std::string("User-Agent: ") + kRealUserAgent) + Line(std::string("ClientChallenge: ") + kRealClientChallenge) +
         Line("PlayerStarttime: " + RealPlayerStartTime()) + Line(std::string("CompanyID: ") + kRealCompanyId) +
         Line(std::string("GUID: ") + kRealZeroGuid) + Line(std::string("ClientID: ") + kRealClientId) +
         Line("Pragma: initiate-session") + "\r\n";
}

std::string BuildRealDescribe(const TRealRequestContext& c) {
  std::string s = Line("DESCRIBE " + c.Url + " RTSP/1.0") + Line("CSeq: " + IntToStr(c.CSeq)) +
                  Line(std::string("User-Agent: ") + kRealUserAgent);
  // One Authorization line at most: the one the server asked for wins over the task's own.
  const bool asked = c.AuthRequested;
  if (c.UseAuthentication && c.AuthScheme != 2 && !asked) s += BasicLine(c);
  s += Line("Accept: application/sdp");
  if (!c.SessionId.empty()) s += SessionLine(c, c.UrlIsMp3);
  s += Line("Bandwidth: " + IntToStr(RealBandwidth(c.BandwidthSetting)));
  s += Line(std::string("GUID: ") + kRealZeroGuid) + Line("RegionData: 0") + Line(std::string("ClientID: ") + kRealClientId);
  if (!c.Cookie.empty()) s += Line("Cookie: " + c.Cookie);
  if (asked) {
    if (c.AuthScheme != 2) {
      s += BasicLine(c);
    } else {
      s += Line("Authorization: RN5 username=\"" + c.AuthName + "\", GUID=\"" + kRealRn5Guid + "\",realm=\"" +
                kRealRn5Realm + "\",nonce=\"" + c.AuthNonce + "\",response=\"" + c.Rn5Response + "\"");
    }
  }
  s += Line("SupportsMaximumASMBandwidth: 1") + Line("Language: en-US. en.*") +
       Line("Require: com.real.retain-entity-for-setup") + "\r\n";
  return s;
}

std::string RealChallengeSd(const std::string& response) {
  std::string sd;
  for (size_t i = 0; i < 29 && i < response.size(); i += 4) sd += response[i];
  return sd;
}

std::string BuildRealSetup(const TRealRequestContext& c, int stream) {
  std::string s = Line("SETUP " + c.Url + "/streamid=" + IntToStr(stream) + " RTSP/1.0") + Line("CSeq: " + IntToStr(c.CSeq));
  if (stream == 0) s += Line("RealChallenge2: " + c.ChallengeResponse + ", sd=" + RealChallengeSd(c.ChallengeResponse));
  if (c.UseProxy) {
    s += Line("Transport: x-pn-tng/tcp;mode=play,x-real-rdt/tcp;mode=play,RTP/AVP/TCP;unicast;mode=play");
  } else {
    s += Line("RDTFeatureLevel: 3");
    s += Line("Transport: x-pn-tng/tcp;mode=play,RTP/AVP/TCP;unicast;mode=play");
  }
  s += Line(std::string("User-Agent: ") + kRealUserAgent);
  if (stream > 0) {
    s += Line("Session: " + c.SessionId);
  } else {
    if (!c.Cookie.empty() && (c.MediaKind == 0 || c.MediaKind == 1)) s += Line("Cookie: " + c.Cookie);
    std::string tag = c.SessionId;
    if (c.MediaKind == 4) tag = tag.substr(0, tag.find(';'));
    s += Line("If-Match: " + tag);
  }
  return s + "\r\n";
}

std::string RealSubscribe(const std::vector<TRtspStreamInfo>& streams, int mediaKind) {
  const size_t n = streams.size();
  if (mediaKind == 4) return "stream=0;rule=0";
  // Each stream subscribes to its two rules (RuleCount names the first of the pair).
  auto rules = [&](size_t k) {
    const int a = std::max(0, streams[k].RuleCount);
    return std::make_pair(a, a + 1);
  };
  if (n <= 1) {
    const auto [a, b] = n == 1 ? rules(0) : std::make_pair(0, 1);
    return "stream=0;rule=" + IntToStr(a) + ",stream=0;rule=" + IntToStr(b);
  }
  bool haveRules = false;
  for (size_t k = 0; k < 2; ++k) haveRules = haveRules || streams[k].RuleCount > 0;
  std::string s;
  if (haveRules) {
    const auto [a, b] = rules(0);
    const auto [c, d] = rules(1);
    s = "stream=0;rule=" + IntToStr(a) + ",stream=0;rule=" + IntToStr(b) + ",stream=1;rule=" + IntToStr(c) +
        ",stream=1;rule=" + IntToStr(d);
  } else {
    s = "stream=0;rule=0,stream=0;rule=1,stream=1;rule=0,stream=1;rule=1";
  }
  for (size_t k = 2; k < n; ++k) s += ",stream=" + IntToStr(int64_t(k)) + ";rule=0";
  return s;
}

std::string BuildRealSetParameter(const TRealRequestContext& c, const std::vector<TRtspStreamInfo>& streams) {
  std::string s = Line("SET_PARAMETER " + c.Url + " RTSP/1.0") + Line("CSeq: " + IntToStr(c.CSeq)) +
                  Line("Subscribe: " + RealSubscribe(streams, c.MediaKind));
  if (c.MediaKind == 4) s += Line("SetDeliveryBandwidth: Bandwidth=786432;Backoff=0");
  return s + SessionLine(c, c.MediaKind == 4) + "\r\n";
}

std::string BuildRealPlay(const TRealRequestContext& c) {
  std::string s = Line("PLAY " + c.Url + " RTSP/1.0") + Line("CSeq: " + IntToStr(c.CSeq)) +
                  Line(std::string("User-Agent: ") + kRealUserAgent) + SessionLine(c, c.MediaKind == 4);
  if (c.MediaKind == 1 || c.StartMs < 0) s += Line("Range: npt=0-");
  else s += Line("Range: npt=" + FormatFloat("0.000", double(c.StartMs) / 1000.0) + "-");
  return s + "\r\n";
}

std::string BuildRtspServerReply(int cseq, const std::string& time) {
  return Line("RTSP/1.0 200 OK") + Line("CSeq: " + IntToStr(cseq)) + Line("Date: Sat, 28 Jun 2003 " + time + " GMT") + "\r\n";
}

std::string BuildRealKeepAlive(const TRealRequestContext& c) {
  return Line("SET_PARAMETER * RTSP/1.0") + Line("CSeq: " + IntToStr(c.CSeq)) +
         Line("SetDeliveryBandwidth: Bandwidth=353894;BackOff=0") + SessionLine(c, c.MediaKind == 4) + Line("Ping: Pong") +
         "\r\n";
}

std::string BuildRealOptionsPing(const TRealRequestContext& c) {
  return Line("Options " + c.Url + " RTSP/1.0") + Line("CSeq: " + IntToStr(c.CSeq)) + SessionLine(c, c.MediaKind == 4) + "\r\n";
}
