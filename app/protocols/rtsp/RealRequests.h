// The request texts of a session with a Real/Helix server, header by header in the order the
// servers expect: OPTIONS, DESCRIBE (with Basic or RN5 authorization), SETUP per stream (the
// first with the RealChallenge2 response), SET_PARAMETER with the rule subscription, PLAY, the
// answer to a server request and the two keep-alives. Pure: the caller sends the text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TRtspStreamInfo;

extern const char kRealUserAgent[];        // "RealMedia Player (HelixDNAClient)/10.0.0.0 (win32)"
extern const char kRealClientChallenge[];  // 32 hexadecimal digits
extern const char kRealCompanyId[];        // 24 Base64 characters
extern const char kRealZeroGuid[];
extern const char kRealClientId[];
extern const char kRealRn5Guid[];          // 36 characters
extern const char kRealRn5Realm[];         // "ftp.ContentRealm"

// "Bandwidth: " value of the StreamBandWidth setting (10485800 outside 0..9).
int RealBandwidth(int setting);

// What the builders need of the connection and the task.
struct TRealRequestContext {
  std::string Url;            // the request URL, already escaped
  int CSeq = 0;
  std::string SessionId;      // DESCRIBE's ETag, later the Session
  int MediaKind = 0;
  bool UrlIsMp3 = false;      // the task URL ends in ".mp3"
  // DESCRIBE
  bool UseAuthentication = false;
  bool AuthRequested = false;
  int AuthScheme = 0;         // 2 RN5, else Basic
  std::string AuthName, AuthPassword, AuthNonce;
  std::string Rn5Response;    // from Marrin2's GetResponse (empty without the library)
  int BandwidthSetting = 0;
  std::string Cookie;         // sent when not empty
  // SETUP
  std::string ChallengeResponse;  // from Marrin's MD5SumFromChal (empty without the library)
  bool UseProxy = false;
  // PLAY
  int64_t StartMs = -1;       // a known start position, -1 none
};

// The "PlayerStarttime" text for now: "[dd/mm/yyyy:hh:mm:ss +hh:mm]".
std::string RealPlayerStartTime();

std::string BuildRealOptions(const TRealRequestContext& c);
std::string BuildRealDescribe(const TRealRequestContext& c);
std::string BuildRealSetup(const TRealRequestContext& c, int stream);
std::string BuildRealSetParameter(const TRealRequestContext& c, const std::vector<TRtspStreamInfo>& streams);
std::string BuildRealPlay(const TRealRequestContext& c);
// The answer to a server request with its CSeq; time is "hh:mm:ss".
std::string BuildRtspServerReply(int cseq, const std::string& time);
std::string BuildRealKeepAlive(const TRealRequestContext& c);
std::string BuildRealOptionsPing(const TRealRequestContext& c);

// The "sd" value of the first SETUP: characters 1, 5, 9 ... 29 of the challenge response (the
// characters that exist).
std::string RealChallengeSd(const std::string& response);
// The Subscribe value for the stream table (rule numbers from each stream's RuleCount).
std::string RealSubscribe(const std::vector<TRtspStreamInfo>& streams, int mediaKind);
