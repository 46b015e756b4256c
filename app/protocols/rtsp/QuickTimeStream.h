// What a QuickTime session reads from its server, as pure steps: the lines of a reply as the
// dialogue file records them, the SDP lines that matter to the session (length, live, track
// controls), and the data phase behind PLAY: interleaved frames ("$", channel, 16-bit big-endian
// length n, then n bytes) mixed with RTSP messages of the server (SET_PARAMETER requests to
// answer, replies to skip). Reply heads are walked by the shared RTSP reply walker.
//
// TQtStreamReader takes bytes in any cut and keeps an incomplete frame or message in its carry
// (a frame is at most 65,539 bytes, a message head kMaxInBandMessage); it touches no socket or
// file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The lines of a reply head (status line and headers, without the blank line).
std::vector<std::string> QtHeadLines(std::string_view head);
// The lines of a reply body split at LF, without the CR of a CR LF end (the dialogue file ends
// every line with its own CR LF); nothing for an empty body.
std::vector<std::string> QtBodyLines(std::string_view body);

struct TQtDescription {
  bool Live = false;            // "a=range:npt=now-"
  bool LengthSeen = false;      // "a=range:npt=0-"
  int64_t TimeLengthMs = 0;     // its end x 1000, truncated (0 when it is no number)
  bool InMedia = false;         // an "m=" line was read: later attributes belong to a track
  // The "a=control:" value of every media section, in order: each one is a track, whatever it
  // is called ("trackID=1", "streamid=0", "stream=0", an absolute URL). The session-level
  // control (the aggregate, usually "*") names no track.
  std::vector<std::string> Controls;
  int TrackCount = 0;
  bool StreamIdControls = false;  // a control starts "streamid"
};
// One SDP line (case ignored).
void ReadQtSdpLine(std::string_view line, TQtDescription& d);

// The base of relative track controls: the DESCRIBE reply's Content-Base, else its
// Content-Location, else the URL that was described.
std::string QtControlBase(const std::vector<std::string>& headLines, const std::string& requestUrl);
// The URL a track is set up with: an absolute control as it stands, "*" the base itself, else
// the control behind the base (with one "/" between them).
std::string QtTrackUrl(const std::string& base, const std::string& control);

// --- The replies to DESCRIBE ("40"), SETUP ("41") and PLAY ("42") --------------------------------
enum class TQtReplyState {
  kIncomplete,  // the head or the body has not come whole yet: the bytes wait for more
  kTooLong,     // the head or the whole reply is beyond its bound
  kRefused,     // a status other than "200 OK"
  kAccepted,
};
struct TQtReply {
  TQtReplyState State = TQtReplyState::kIncomplete;
  size_t Used = 0;                 // bytes of the reply, head and body; what follows is the stream
  std::string StatusLine;
  std::vector<std::string> Lines;  // as the dialogue records them: the head, for DESCRIBE the SDP
  std::string Session;             // the Session value, trimmed, as received
  TQtDescription Sdp;              // DESCRIBE: what its SDP says
  std::string ControlBase;         // DESCRIBE: the base of the tracks' relative controls
  std::vector<int> RtcpChannels;   // SETUP: the control channel of its "interleaved=a-b"
};
// The reply at the start of bytes to the request of state; requestUrl is the URL described.
TQtReply ReadQtReply(std::string_view bytes, std::string_view state, const std::string& requestUrl);

// --- The data phase ------------------------------------------------------------------------------
class IQtStreamSink {
 public:
  virtual ~IQtStreamSink() = default;
  // One whole interleaved frame, its 4-byte head included.
  virtual void QtFrame(const uint8_t* frame, size_t n) = 0;
  // A server request ("SET_PARAMETER") with its CSeq (-1 when it had none).
  virtual void QtServerRequest(int cseq) = 0;
};

enum class TQtFeed {
  kMore,     // everything complete was handled; the rest waits in the carry
  kBadData,  // bytes that begin no frame, no request and no reply
  kTooLong,  // a server message head longer than kMaxInBandMessage
};

class TQtStreamReader {
 public:
  // After a result other than kMore the reader must not be fed again without Reset.
  TQtFeed Feed(const uint8_t* data, size_t n, IQtStreamSink& sink);
  size_t Carried() const { return carry_.size(); }
  void Reset() { carry_.clear(); }

 private:
  std::vector<uint8_t> carry_;
  std::vector<uint8_t> work_;
};

// An RTCP compound packet that holds a BYE (packet type 203).
bool RtcpHasBye(const uint8_t* p, size_t n);
