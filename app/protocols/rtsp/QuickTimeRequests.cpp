#include "app/protocols/rtsp/QuickTimeRequests.h"

#include <cmath>
#include <cstdio>

#include "app/protocols/rtsp/RealRequests.h"

const char kQtUserAgent[] = "QuickTime/7.0.3 (qtver=7.0.3;os=Windows NT 5.0Service Pack 4)";

namespace {
std::string Agent() { return std::string("User-Agent: ") + kQtUserAgent; }
}  // namespace

std::vector<std::string> QtDescribeLines(const std::string& url, int cseq, int bandwidthSetting) {
  return {"DESCRIBE " + url + " RTSP/1.0",
          "CSeq: " + std::to_string(cseq),
          "Accept: application/sdp",
          "Bandwidth: " + std::to_string(RealBandwidth(bandwidthSetting)),
          "Accept-Language: en-US",
          Agent()};
}

std::vector<std::string> QtSetupLines(const std::string& trackUrl, int cseq, int n, const std::string& sessionValue) {
  std::vector<std::string> l = {"SETUP " + trackUrl + " RTSP/1.0", "CSeq: " + std::to_string(cseq),
                                "Transport: RTP/AVP/TCP;unicast"};
  if (n >= 2) l.push_back("Session: " + sessionValue.substr(0, sessionValue.find(';')));
  l.push_back(Agent());
  l.push_back("Accept-Language: en-US");
  return l;
}

std::vector<std::string> QtPlayLines(const std::string& url, int cseq, const std::string& sessionValue, bool live,
                                     int64_t timeLengthMs) {
  std::string range = "Range: npt=0.0-";
  if (!live && timeLengthMs > 0) range += std::to_string(std::llround(double(timeLengthMs) / 1000.0));
  return {"PLAY " + url + " RTSP/1.0", "CSeq: " + std::to_string(cseq), "Session: " + sessionValue, range,
          "x-prebuffer: maxtime=2.000000", Agent()};
}

std::string QtSetParameterAnswer(const std::string& url, int cseq, int bandwidthSetting,
                                 const std::string& sessionValue) {
  return QtRequestText({"SET_PARAMETER " + url + " RTSP/1.0", "CSeq: " + std::to_string(cseq),
                        "SetDeliveryBandwidth: Bandwidth=" + std::to_string(RealBandwidth(bandwidthSetting)) +
                            ";BackOff=0",
                        "Session: " + sessionValue, "Ping: Pong"});
}

std::string QtRequestText(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s + "\r\n";
}

std::string HdrBlock(const std::string& name, const std::vector<std::string>& lines) {
  std::string body;
  for (const auto& l : lines) body += l + "\r\n";
  return "[" + name + ":" + std::to_string(body.size()) + "]\r\n" + body;
}

bool AppendHdrBlock(const std::string& path, bool create, const std::string& name,
                    const std::vector<std::string>& lines) {
  FILE* f = std::fopen(path.c_str(), create ? "wb" : "ab");
  if (!f) return false;
  const std::string b = HdrBlock(name, lines);
  const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
  return std::fclose(f) == 0 && ok;
}
