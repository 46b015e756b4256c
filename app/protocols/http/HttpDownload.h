// The HTTP download of one connection of a task: HttpDownloadRun and the handlers it binds on
// each THttpCli it creates. The run composes every request from the task record, the start mode
// and the range table, sends it with the blocking Get, and lets the handlers read the reply
// headers, accept or refuse the body, plan the ranges of the other connections, write each block
// at its range position, take over ranges, strip ICY metadata into split tracks and follow
// redirects. When Get returns it ends, fetches another range, waits and retries, switches to a
// mirror or hands the task to a fresh connection 1 of another protocol.
//
// Everything runs on the connection's thread; other threads reach the task record under
// EngineLock, and the connection's state (ConnState) is how they and the main window steer it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/engine/WorkerHooks.h"
#include "app/protocols/http/IcyStream.h"

class TDelvorThread;
class THttpCli;
struct DownTaskInfo;
struct SavePellDownLog;
struct TRangeInfo;
class TTextLines;

// Redirects that hand the task to another protocol (RedirectKind).
enum : uint8_t {
  rkNone = 0,
  rkFtp = 1,      // an ftp:// Location: a fresh connection 1 runs FTP
  rkStream = 3,   // mms://, mmsu://, mmst://, rtsp://: a Windows Media or RTSP connection
  rkPnm = 4,      // pnm://
};

// Log texts the system hands to the connection log.
extern const char* const kHttpsNotSupportedText;     // "HTTPS protocol is not supported."
extern const char* const kObjectChangedText;         // "The downloaded object has changed, please download it again"
extern const char* const kCannotResumeText;          // "The server can not resume download"
extern const char* const kRedirectErrorText;         // "Redirect Error"
extern const char* const kZeroLengthText;            // "File length equal to zero, download end."
extern const char* const kDetectMp3Text;             // "Detect mp3 stream, re-download it."
extern const char* const kFailedToCreateFileText;    // "Failed to create file"

// "Error Occured, Recorded Data Size: " + recorded + " (" + why + ")": a recording that stopped on
// an error.
std::string RecordingErrorText(int64_t recorded, const std::string& why);

// Runs the connection until it ends; false only when the partial file cannot be brought to its
// new size on resume. Exceptions inside the run are caught (result true).
bool HttpDownloadRun(TDelvorThread& th);

// The addresses of a SHOUTcast server's playlist reply (a text where a stream was asked for): from
// each line the text from its first "http://" on, lower-cased and trimmed, in line order, up to
// the first address that repeats one before it.
std::vector<std::string> ShoutcastPlaylistUrls(TTextLines& lines);

// "http://" + host + the folder of the address's path.
std::string RefererFromUrl(const std::string& url);

// The HTTP Basic login of a request of the task to address: the login written into the address,
// else the task's own (the add dialog's "Login Server", with UseAuthentication) when the address
// is on the host of the task's URL, else siteLogin (the site manager's login of the address).
// The task's login never goes to another host, for instance after a redirect.
struct THttpLogin {
  std::string User;
  std::string Password;  // a secret: never logged or shown
};
THttpLogin HttpRequestLogin(const DownTaskInfo& t, const std::string& address, const THttpLogin& siteLogin);

extern const char* const kLoginRequiredText;  // "The server asks for a login (401 Unauthorized)"
extern const char* const kLoginFailedText;    // "Login failed (401 Unauthorized)"

// The state of one run and the handlers of its clients (the thread's HTTP fields).
class THttpDownload {
 public:
  explicit THttpDownload(TDelvorThread& th);
  ~THttpDownload();
  THttpDownload(const THttpDownload&) = delete;
  THttpDownload& operator=(const THttpDownload&) = delete;

  bool Run();

  // --- The client's handlers ------------------------------------------------------------------
  void OnHttpCommand(std::string& line);
  void OnHttpHeaderData();
  void OnHttpHeaderEnd();
  void OnHttpLocationChange();
  void OnHttpDocBegin();
  void OnHttpDocData(const uint8_t* buffer, int64_t len);
  void OnHttpRequestDone(int requestType, int error);
  void OnHttpCookie(const std::string& data, bool& accept) {}

  // Header line handling (the body of OnHttpHeaderData), on the line the client just received.
  void HandleHeaderLine(const std::string& line);
  // A Content-Length line announces an endless stream.
  bool IsEndlessContentLength(const std::string& line) const;

  // --- Fields the handlers share (the thread's HTTP fields) -------------------------------------
  TDelvorThread& Th;
  const int TaskIndex;
  const int ConnectionNo;
  std::unique_ptr<THttpCli> HttpClient;
  uint8_t ConnProtocol = 0;     // 1 after a hand-over to FTP
  uint8_t RangesPlanned = 0;    // the first reply planned the ranges: a retry runs in start mode 3
  uint8_t ZeroLengthReply = 0;  // the last reply announced Content-Length 0
  int64_t ReplyLength = 0;      // Content-Length of this reply, 0 when none
  uint8_t RedirectKind = rkNone;
  std::string RedirectTarget;
  uint8_t LocationChanged = 0;
  uint8_t StopRun = 0;          // a handler ended the transfer for good
  int Attempts = 0;
  bool RequestedFromStart = false;  // this request carries no Range header
  int64_t RequestedStart = -1;      // the range start this request asked for (-1: no range of the table)
  bool AskedAsPlayer = false;       // an empty .asx was asked for again as a media player
  bool LoginSent = false;           // this request carries a login (HTTP Basic)
  bool LoginRefused = false;        // the server answered this request with 401
  TIcyDemuxer Icy;
  // The split-track row whose size the pane was last told (track number and size text).
  int ShownSizeTrack = 0;
  std::string ShownSizeText;

 private:
  // How a stop from another thread reaches the current client.
  std::unique_ptr<TAbortableRef<THttpCli>> abortRef_;

  DownTaskInfo& T();
  SavePellDownLog& Conn();
  int32_t ConnState();
  void SetConnState(int32_t s);
  void FailUnlessStopped();  // ConnState := 3 unless it is 0
  void AbortRequest();
  void Log(int level, const std::string& text);
  void Repaint();

  // The run's steps.
  void ResumeFromTable();
  bool Attempt(int& rangeIndex, bool& again);
  void SetRequestHeaders();
  void SetAddressAndReferer();
  bool ResumePreallocation();
  bool ShoutcastPlaylistReply();
  bool Retry(int rangeIndex);
  void ClientRefusedReply(const std::exception& e);
  void FinishSplitRecording();
  bool SplitsGeneralStream();
  void AskAgainAsStream();
  void FreeClient();
  void CommitRange(int rangeIndex);
  void FreeConnStream();

  // Document start.
  bool SettleName();
  bool EnsureFolder();
  bool Preallocate();
  void PlanRanges();
  bool AcceptResumedReply();
  bool RangeStillStartsAt(int64_t start);  // this connection's range would be written from start

  // Data.
  void EndlessBlock(const uint8_t* data, int64_t len, bool icyMode);
  void RangedBlock(const uint8_t* data, int64_t len);
  void ShowTrackSize();

  // Redirect renaming, and the name a reply gives the file.
  void RenameAfterRedirect();
  void NameTaskFile(const std::string& name);
};

// Installs HttpDownloadRun as the driver's entry for HTTP connections.
void InstallHttpDownload();
