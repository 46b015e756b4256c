// The header walk of an RTSP reply from a Real/Helix server: status, the values later requests
// send back (OPTIONS Session, DESCRIBE ETag, RealChallenge1, the RN5 nonce and challenge text,
// Set-Cookie, Location), the kind of the requested file from Content-Base, the server generation
// from the Server line, Content-Length, ALERT lines and a server request met during SETUP.
//
// Pure: the received bytes in, a TRealReply out. A reply whose blank line has not arrived yet is
// reported incomplete, and the run keeps the bytes for the next delivery.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Kinds of the requested file (MediaKind).
enum : int {
  rmkRealMedia = 0,
  rmkSmil = 1,
  rmkMov = 2,
  rmkMp4 = 3,
  rmkMp3 = 4,
  rmkSwf = 5,
  rmkGif = 6,
  rmkRealPix = 8,
};

// A reply head longer than this is refused (the connection fails).
constexpr size_t kMaxRealReplyHead = 64 * 1024;

struct TRealReply {
  bool HeadComplete = false;  // the blank line was found
  size_t HeadLength = 0;      // bytes up to and including the blank line
  bool StatusOk = false;      // "200 OK"
  bool Failed = false;        // a 4xx or 5xx status other than 401
  bool AuthRequested = false; // "401 Unauthorized"
  int AuthScheme = 0;         // 0 none asked, 1 Basic, 2 RN5
  std::string AuthNonce;      // the quoted nonce of an RN5 challenge
  std::string AuthChallenge;  // the RN5 challenge text (behind "WWW-Authenticate: RN5 "), <= 99
  std::string Challenge1;     // RealChallenge1, <= 32 characters
  std::string OptionsSession; // Session of the OPTIONS reply
  std::string Session;        // the Session value of any reply, trimmed, as received
  std::string ETag;           // ETag of the DESCRIBE reply (sent back as If-Match)
  std::string Cookie;         // Set-Cookie up to the first ";"
  std::string Location;
  int MediaKind = -1;         // from Content-Base, -1 none
  int64_t ContentLength = -1; // -1 none
  int TimestampMode = -1;     // server generation 8 or 9, -1 no Server line
  bool QuickTimeServer = false;
  bool Alert = false;
  bool InBandRequest = false; // a server SET_PARAMETER met while SETUP was pending
  int CSeq = -1;
};

// Walks the head of the reply at the start of bytes. connState is the request in flight ("01"
// OPTIONS, "02" DESCRIBE, "03" SETUP, "04" SET_PARAMETER, "05" PLAY, "07" answer).
TRealReply WalkRealReply(std::string_view bytes, std::string_view connState);

// The kind of the requested file from a Content-Base value: its last path segment (a final "/"
// and the query left out) decides.
int RealMediaKindOfContentBase(std::string_view value);

// The server generation of a "Server:" line: 9 for Helix, else the digit at character 28 raised
// to 8 or lowered to 9, 8 when there is none.
int RealServerGeneration(std::string_view line);
