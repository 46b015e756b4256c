// An FTP client on two TWSockets (control and data), with synchronous requests that pump the
// calling thread's messages until the server's reply has arrived.
//
// Every request ends with one OnRequestDone and leaves the code of the reply that ended it in
// StatusCode. Failures on this side get a reply text of their own, so that callers that judge
// requests by code see them as failures: "421 ..." when the control connection failed or timed
// out, "425 ..." when the data connection could not be made, "426 ..." when a transfer broke or
// was aborted, "501 ..." when an argument holds a line break.
//
// OnDisplay reports each command sent as "> " + command (the password of PASS as "********")
// and each reply line received as "< " + line.
//
// Data connections: passive mode connects to the control connection's peer with the port of the
// PASV reply (the address in the reply is not followed); behind a SOCKS proxy, passive mode is
// always used and goes through the proxy to HostName. Active mode listens on the control
// connection's local address and takes only a data connection from the control peer's address.
//
// Threads: the client belongs to the thread that created it; requests run there. Abort may be
// called from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "platform/Types.h"
#include "platform/WSocket.h"

// Request kinds as OnRequestDone reports them. Handlers test for the kinds 1 to 7 by number, so
// the first eight keep their places (Cwd, Connect and Receive are not offered by this client).
enum TFtpRequest {
  ftpNone,
  ftpOpenAsync,
  ftpUserAsync,
  ftpPassAsync,
  ftpCwdAsync,
  ftpConnectAsync,
  ftpReceiveAsync,
  ftpDirAsync,
  ftpTypeSetAsync,
  ftpSizeAsync,
  ftpRestGetAsync,
};

enum TFtpState {
  ftpNotConnected,
  ftpConnecting,       // looking up, connecting, SOCKS negotiation
  ftpWaitingBanner,
  ftpReady,            // logged-in or not, no request running
  ftpWaitingResponse,  // a command was sent
  ftpTransferring,     // a data connection is open
};

enum TFtpConnectionType { ftpDirect, ftpSocks4, ftpSocks4A, ftpSocks5 };

// Options bits. ftpNoAutoResumeAt: RestGet into LocalFileName starts at ResumeAt as given;
// without it, ResumeAt is taken from the size of an existing LocalFileName.
constexpr unsigned ftpNoAutoResumeAt = 1;

// Share modes of the local file. This platform has no mandatory share modes: the value is kept
// and other openers are never refused.
enum TFtpShareMode { ftpShareCompat, ftpShareExclusive, ftpShareDenyWrite, ftpShareDenyRead, ftpShareDenyNone };

// Misuse of the client: a request while another runs, from a thread other than the owner, or an
// Open while connected.
class EFtpException : public Exception {
  using Exception::Exception;
};

// Splits the control connection's bytes into lines (LF, or CR LF) and tells which line ends a
// reply: a single line "ddd text" or "ddd", or the closing "ddd text" of a multi-line reply that
// began "ddd-". Lines without a code outside a multi-line reply are passed on as stray lines.
class TFtpReplyReader {
 public:
  struct Item {
    std::string line;
    bool last = false;  // the line ends a reply
    int code = 0;       // the reply's code when last
  };
  // A line longer than this, or a reply larger than kMaxReply, breaks the protocol.
  static constexpr size_t kMaxLine = 64 * 1024;
  static constexpr size_t kMaxReply = 1024 * 1024;

  // Appends bytes and adds the lines they complete to out. False once the peer broke the limits;
  // the reader then takes nothing more until Reset.
  bool Feed(const char* data, size_t len, std::vector<Item>& out);
  void Reset();

 private:
  std::string partial_;
  int multiCode_ = 0;
  size_t replyBytes_ = 0;
  bool broken_ = false;
};

// Reads the port of a 227 reply ("227 Entering Passive Mode (h1,h2,h3,h4,p1,p2)"): the first run
// of six numbers from 0 to 255 separated by commas. host gets "h1.h2.h3.h4".
bool ParseFtpPasvReply(const std::string& text, std::string& host, int& port);

// The size a 213 reply to SIZE gives ("213 1234"): the digits after the code and its blanks; 0
// when there are none, or when they do not fit a 64-bit number (no size rather than a wrong one).
int64_t FtpSizeFromReply(std::string_view reply);

class TFtpClient {
 public:
  using TFtpDisplay = std::function<void(TFtpClient* sender, std::string& msg)>;
  using TFtpProgress = std::function<void(TFtpClient* sender, int count, bool& abort)>;
  using TFtpRequestDone = std::function<void(TFtpClient* sender, TFtpRequest rqType, WORD error)>;

  TFtpClient();
  ~TFtpClient();
  TFtpClient(const TFtpClient&) = delete;
  TFtpClient& operator=(const TFtpClient&) = delete;

  // --- Settings -------------------------------------------------------------------------------
  std::string HostName;
  std::string Port = "21";
  std::string LocalAddr = "0.0.0.0";
  std::string UserName;
  std::string PassWord;
  std::string HostFileName;   // the remote path of LIST, SIZE and RETR
  std::string LocalFileName;  // LIST writes here; RETR too when LocalStream is not set
  bool Binary = true;         // TYPE I, else TYPE A
  bool Passive = false;
  unsigned Options = 0;
  TFtpShareMode ShareMode = ftpShareExclusive;
  TFtpConnectionType ConnectionType = ftpDirect;
  // Seconds a request may wait without any traffic before it fails (0 = no limit).
  int Timeout = 15;
  bool MultiThreaded = false;  // accepted; requests always pump the calling thread
  bool DisplayFileFlag = false;  // also report the lines of a listing through OnDisplay
  // Position RETR starts at; below 1 no REST is sent.
  int64_t ResumeAt = 0;
  // Where RETR writes (positioned at ResumeAt when that is above 0). Owned by the caller.
  TStream* LocalStream = nullptr;
  // Bytes received by RETR since the caller last cleared it.
  int64_t ByteCount = 0;

  // --- Events ---------------------------------------------------------------------------------
  TFtpDisplay OnDisplay;
  TFtpProgress OnProgress;  // each block RETR received (after it was written)
  TFtpRequestDone OnRequestDone;

  // --- Synchronous requests: true when the reply was a success (codes below 400) ---------------
  bool Open();     // connect and read the welcome
  bool User();     // USER UserName
  bool Pass();     // PASS PassWord
  bool TypeSet();  // TYPE I or TYPE A by Binary
  bool Dir();      // LIST [HostFileName] into LocalFileName
  bool Size();     // SIZE HostFileName (SizeResult)
  bool RestGet();  // REST ResumeAt (when above 0), RETR HostFileName
  // Closes the data and control connections at once (no ABOR is sent); a running request ends
  // with "426 Connection closed; transfer aborted.". Any thread.
  void Abort();

  int StatusCode() const { return statusCode_; }
  // The lines of the reply that ended the last request, joined by CR LF.
  const std::string& LastResponse() const { return lastResponse_; }
  int64_t SizeResult() const { return sizeResult_; }
  TFtpRequest RequestType() const { return requestType_; }
  TFtpState State() const { return state_; }
  bool Connected() const;
  // The error OnRequestDone got: 0 when a reply ended the request, else a socket error number,
  // WSAETIMEDOUT for a time-out or WSAEINTR for an abort.
  WORD RequestDoneError() const { return requestError_; }

  TWSocket& ControlSocket() { return *ctrl_; }
  TWSocket& DataSocket() { return *data_; }
  HWND Handle() const { return hwnd_; }

 private:
  enum class Phase { None, Connect, Welcome, Command, Pasv, Port, DataConnect, Rest, Transfer };

  bool Run(TFtpRequest rq, const std::function<void()>& start);
  void StartCommand(const std::string& cmd);
  void ConnectSocket(TWSocket& s, const std::string& addr, const std::string& port, int failCode);
  void StartTransfer(bool list);
  void SendCommand(const std::string& cmd);
  void Display(const std::string& msg);
  void Finish(int status, const std::string& response, WORD error);
  void FailLocal(int status, const std::string& text, WORD error, bool dropControl);
  void AbortNow();
  void DropConnections(bool graceful);
  void OnCtrlConnected(WORD err);
  void OnCtrlData();
  void OnCtrlClosed(WORD err);
  void OnReply(int code, const std::string& text);
  void OnDataConnected(WORD err);
  void OnDataAvailable();
  void OnDataClosed(WORD err);
  void OnDataIncoming();
  bool OpenOutput();
  bool WriteOutput(const char* p, size_t n);
  void CloseOutput(bool failed);
  void SendTransferCommand();
  void MaybeFinishTransfer();
  void CloseData();
  bool OnOwnerThread() const;
  bool ValidArg(const std::string& s);

  ThreadId owner_ = 0;
  HWND hwnd_ = 0;
  std::shared_ptr<bool> alive_;
  std::unique_ptr<TWSocket> ctrl_;
  std::unique_ptr<TWSocket> data_;
  TFtpReplyReader reader_;
  std::vector<std::string> replyLines_;

  TFtpState state_ = ftpNotConnected;
  Phase phase_ = Phase::None;
  bool busy_ = false;
  bool aborting_ = false;
  TFtpRequest requestType_ = ftpNone;
  uint64_t reqSeq_ = 0, doneSeq_ = 0;
  uint64_t lastActivity_ = 0;
  int statusCode_ = 0;
  std::string lastResponse_;
  WORD requestError_ = 0;
  bool requestOk_ = false;
  int64_t sizeResult_ = 0;

  // Transfer in progress.
  bool listing_ = false;
  bool passive_ = false;
  bool dataOpen_ = false;    // the data connection is (or was) up
  bool dataClosed_ = false;  // and has ended
  bool transferStarted_ = false;  // the server announced the transfer (1xx)
  int dataError_ = 0;        // what broke it (0: ended normally)
  int finalCode_ = 0;        // the reply that ended the command, once it came
  std::string finalText_;
  int outFd_ = -1;
  bool outStream_ = false;
  bool outFailed_ = false;
  std::vector<char> buf_;
  std::string listPartial_;
};
