// The state of one Real RTSP connection while its session runs: the socket and its message loop,
// the request in flight, what the replies said, and the part file that the data phase writes.
// It lives beside the connection's TDelvorThread for one run of DownloadRealMedia.
//
// The driver sends one request, sets its state text and runs the socket's message loop; the
// socket's data event (OnRealDataAvailable) reads the reply or, in state "99", the stream data,
// and ends the loop (WM_QUIT to the socket's window) when the step is over. A stop from the main
// window ends the loop the same way.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/protocols/rtsp/RdtReceiver.h"

class TDelvorThread;
class TFileStream;
class TWSocket;
struct DownTaskInfo;
struct SavePellDownLog;
struct TRangeInfo;

// A reply (head and body) larger than this fails the connection.
constexpr size_t kMaxRealReply = 1 << 20;

// The part file one PLAY of the connection writes.
struct TRealPart {
  TFileStream* File = nullptr;
  std::string FileName;
  bool HeaderPart = false;   // the RealMedia file with the header (the part from 0, or a live file)
  int Segment = -1;          // 0-based entry in PacketSegments, -1 for a live file
  int64_t Begin = 0;         // the range: first and last ms
  int64_t End = 0;
  int64_t PlayFrom = 0;      // where this PLAY starts
};

struct TRealConnection {
  explicit TRealConnection(TDelvorThread& th);
  ~TRealConnection();
  TRealConnection(const TRealConnection&) = delete;
  TRealConnection& operator=(const TRealConnection&) = delete;

  TDelvorThread& Thread;
  std::unique_ptr<TWSocket> Socket;

  std::string State;          // "00" connecting, "01".."05", "07" a request, "99" data; also: ConnState (text)
  int32_t ReplyDone = 0;
  int32_t CSeq = 0;           // also: RequestCSeq
  std::string Carry;          // reply bytes that wait for the rest of their reply; also: CarryBuffer

  // What the replies said (Part of the session fields of the thread in the original layout).
  std::string Challenge1;     // also: ChallengeBuffer
  std::string OptionsSession, SessionId;
  bool AuthRequested = false;
  int AuthScheme = 0;
  std::string AuthNonce, AuthChallenge;
  int MediaKind = 0;
  int TimestampMode = 8;
  bool InBandRequest = false;
  int InBandCSeq = -1;
  bool Alert = false;
  bool DiskFull = false;
  std::string StatusLine;     // the last failing status line, for the log

  // The data phase.
  TRdtReceiver Rdt;
  std::string PlayData;       // bytes that came behind the PLAY reply (and before the data phase ran)
  bool DataPhase = false;     // PlayData was handed to the receiver: data goes to it directly
  TRealPart Part;
  int64_t KeepAliveTick = 0;
  int KeepAliveCSeq = 0;
  std::string RequestUrl;     // the URL the last request named (the keep-alive names it too)
  // A SMIL presentation (MediaKind 1): the line being read and the clip addresses found.
  std::string SmilLine;
  std::vector<std::string> SmilClips;
  bool SmilEscaped = false;  // the first clip came in the escaped form (src=\")
  // Per stream the last timestamp written: a resumed PLAY starts at the earliest of them.
  std::vector<int64_t> LastTs;

  DownTaskInfo& Task() const;
  SavePellDownLog* Conn() const;
  // The connection's range of the task's table (its RangeNo), nullptr when it has none. Under
  // EngineLock: the table may move.
  TRangeInfo* Range() const;
  void SetConnState(int32_t state) const;
  int32_t ConnState() const;
  // Ends the running loop of the socket, once per run (RunLoop clears the mark).
  void QuitStep();
  // Runs the socket's message loop until the step is over.
  void RunLoop();
  bool QuitPosted = false;
  void Log(int level, const std::string& text) const;

  // Another flavour of session (QuickTime) reads its replies and its data itself: when set, the
  // received bytes are appended to Carry and handed to ReplyRoad in every state, and a close of
  // the socket goes to ClosedRoad.
  std::function<void(TRealConnection&)> ReplyRoad;
  std::function<void(TRealConnection&)> ClosedRoad;
};

// --- The socket (RealSession.cpp) --------------------------------------------------------------
// Creates the socket, looks the host (or the RTSP proxy) up and connects; true when connected.
bool RunRealSocket(TRealConnection& c);
// Sends a request whose state text is state and runs the loop until its step is over; true when
// the reply was accepted (ReplyDone 1), false when the attempt failed or was stopped.
bool SendRealRequest(TRealConnection& c, const std::string& text, const std::string& state);
// Sends without waiting (keep-alives, answers in the data phase).
void SendRealText(TRealConnection& c, const std::string& text);
// The data event of the socket: the reply road, or the data road in state "99".
void OnRealDataAvailable(TRealConnection& c);

// --- The data road (RealDataStep.cpp) ---------------------------------------------------------
// Feeds bytes of the data phase to the RDT receiver and writes what it finds.
void RealDataStep(TRealConnection& c, const uint8_t* data, size_t len);

// --- The session (RealMediaDownload.cpp) --------------------------------------------------------
// The body of an accepted DESCRIBE reply: the stream table into the task (start mode 1), the
// expected size and free space, the range and the part file. False when the attempt fails (the
// connection's state says how).
bool ApplyRealDescription(TRealConnection& c, const std::string& body);
