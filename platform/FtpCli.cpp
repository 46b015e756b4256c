/*
 * Drives an FTP client on two event-driven sockets, one for commands and one for data, while each
 * request looks like a blocking call. A request method hands its first step to Run, which pumps
 * the thread's messages until Finish marks the request as done. Control bytes pass through the
 * reply reader to OnReply, and phase_ decides what a reply means and which command follows. A
 * transfer goes through PASV or PORT, an optional REST, then LIST or RETR; to succeed it needs
 * both the final reply and the end of the data connection. Requests belong to the creating thread,
 * while Abort may be called from another. Since handlers may delete the client, the code that
 * calls them holds a shared alive flag.
 */
#include "platform/FtpCli.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Messages.h"
#include "platform/Sync.h"
#include "platform/detail/FileText.h"

namespace {

constexpr UINT kAbortMsg = WM_USER + 1;
constexpr size_t kDataBlock = 32 * 1024;

// A reply code starts with 1 to 5. CodeOf reads three characters without any check, so it may be
// called only after this test has passed.
bool ThreeDigits(const std::string& s) {
  return s.size() >= 3 && s[0] >= '1' && s[0] <= '5' && isdigit(static_cast<unsigned char>(s[1])) &&
         isdigit(static_cast<unsigned char>(s[2]));
}

int CodeOf(const std::string& s) { return (s[0] - '0') * 100 + (s[1] - '0') * 10 + (s[2] - '0'); }

std::string ErrText(int err) { return WSocketErrorDesc(err) + " (Error #" + std::to_string(err) + ")"; }

}  // namespace

// --- Reply reader -----------------------------------------------------------------------------

void TFtpReplyReader::Reset() {
  // Forgets a half-received line as well, so that the rest of an old connection is not joined to
  // the first reply of a new one.
  partial_.clear();
  multiCode_ = 0;
  replyBytes_ = 0;
  broken_ = false;
}

// Cuts the byte stream into lines and marks the line that completes a reply. On false, the lines
// completed before the breach are still in out, and the reader refuses further input until Reset.
bool TFtpReplyReader::Feed(const char* data, size_t len, std::vector<Item>& out) {
  if (broken_) return false;
  size_t start = 0;
  for (size_t i = 0; i < len; ++i) {
    if (data[i] != '\n') continue;
    // Lines may be spread over several calls: "22" waits in partial_, and "0 Ready\r\n" in the
    // next call completes "220 Ready" with code 220.
    partial_.append(data + start, i - start);
    start = i + 1;
    std::string line;
    line.swap(partial_);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    Item item;
    if (multiCode_ != 0) {
      // The 2 stands for the line end that was stripped. The limit stops a server that opens a
      // multi-line reply and never closes it from filling memory.
      replyBytes_ += line.size() + 2;
      if (replyBytes_ > kMaxReply) {
        broken_ = true;
        return false;
      }
      // Just the opening code followed by a blank, or alone on the line, ends the reply. After
      // "230-Welcome" a line "220 files" or "230-More" is plain text, and "230 Done" ends it.
      if (ThreeDigits(line) && CodeOf(line) == multiCode_ && (line.size() == 3 || line[3] == ' ')) {
        item.last = true;
        item.code = multiCode_;
        multiCode_ = 0;
        replyBytes_ = 0;
      }
    } else if (ThreeDigits(line) && (line.size() == 3 || line[3] == ' ')) {
      item.last = true;
      item.code = CodeOf(line);
    } else if (ThreeDigits(line) && line[3] == '-') {
      multiCode_ = CodeOf(line);
      replyBytes_ = line.size() + 2;
    }
    item.line = std::move(line);
    out.push_back(std::move(item));
  }
  partial_.append(data + start, len - start);
  // What remains is a line without its end; the limit keeps it from growing without bound over
  // many calls.
  if (partial_.size() > kMaxLine) {
    broken_ = true;
    return false;
  }
  return true;
}

// Reads the number behind the code and its blank: "213 1048576" gives 1048576. A reply that is too
// short, has no digit there, or holds a number too large for int64_t gives 0.
int64_t FtpSizeFromReply(std::string_view reply) {
  int64_t v = 0;
  size_t i = 4;
  while (i < reply.size() && reply[i] == ' ') ++i;
  for (; i < reply.size() && isdigit(static_cast<unsigned char>(reply[i])); ++i) {
    const int digit = reply[i] - '0';
    // Tested before the multiplication, because signed overflow is undefined.
    if (v > (INT64_MAX - digit) / 10) return 0;
    v = v * 10 + digit;
  }
  return v;
}

// Finds the first run of six numbers from 0 to 255 joined by commas, with or without brackets
// around it. The last two form the port: 19,137 gives 19 * 256 + 137 = 5001. The outputs are to be
// used only after true.
bool ParseFtpPasvReply(const std::string& text, std::string& host, int& port) {
  // Skip the reply code itself, then look for six comma-separated numbers.
  for (size_t i = 3; i < text.size(); ++i) {
    // A try starts only at the first digit of a number; otherwise "1234" would be refused as a
    // whole and then accepted as "234".
    if (!isdigit(static_cast<unsigned char>(text[i])) || isdigit(static_cast<unsigned char>(text[i - 1]))) continue;
    int v[6];
    size_t p = i;
    int n = 0;
    for (; n < 6; ++n) {
      if (p >= text.size() || !isdigit(static_cast<unsigned char>(text[p]))) break;
      int value = 0;
      size_t digits = 0;
      // Stopping after four digits keeps value far from overflow while still letting the tests
      // below refuse numbers that are too long.
      while (p < text.size() && isdigit(static_cast<unsigned char>(text[p])) && digits < 4) {
        value = value * 10 + (text[p] - '0');
        ++p;
        ++digits;
      }
      if (p < text.size() && isdigit(static_cast<unsigned char>(text[p]))) break;  // too many digits
      if (value > 255) break;
      v[n] = value;
      if (n < 5) {
        if (p >= text.size() || text[p] != ',') break;
        ++p;
      }
    }
    if (n < 6) continue;
    port = v[4] * 256 + v[5];
    if (port == 0) return false;
    host = std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." + std::to_string(v[3]);
    return true;
  }
  return false;
}

// --- Client ---------------------------------------------------------------------------------------

TFtpClient::TFtpClient()
    : owner_(GetCurrentThreadId()),
      alive_(std::make_shared<bool>(true)),
      ctrl_(std::make_unique<TWSocket>()),
      data_(std::make_unique<TWSocket>()) {
  // The lambda holds its own reference to the flag, so an abort message delivered during or after
  // destruction finds false and leaves the client alone.
  hwnd_ = AllocateHWnd([this, alive = alive_](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
    if (*alive && msg == kAbortMsg) AbortNow();
    return 0;
  });
  buf_.resize(kDataBlock);
  ctrl_->OnSessionConnected = [this](TWSocket*, WORD err) { OnCtrlConnected(err); };
  ctrl_->OnDataAvailable = [this](TWSocket*, WORD) { OnCtrlData(); };
  ctrl_->OnSessionClosed = [this](TWSocket*, WORD err) { OnCtrlClosed(err); };
  data_->OnSessionConnected = [this](TWSocket*, WORD err) { OnDataConnected(err); };
  data_->OnDataAvailable = [this](TWSocket*, WORD) { OnDataAvailable(); };
  data_->OnSessionClosed = [this](TWSocket*, WORD err) { OnDataClosed(err); };
  data_->OnSessionAvailable = [this](TWSocket*, WORD) { OnDataIncoming(); };
}

// The flag is cleared first so that callers further up the stack, such as Run or OnCtrlData, see
// that the client is gone when a handler deleted it. The output is closed as not failed, which
// leaves a listing file in place.
TFtpClient::~TFtpClient() {
  *alive_ = false;
  CloseOutput(false);
  data_.reset();
  ctrl_.reset();
  DeallocateHWnd(hwnd_);
}

bool TFtpClient::OnOwnerThread() const { return GetCurrentThreadId() == owner_; }

bool TFtpClient::Connected() const { return ctrl_->State() == wsConnected; }

bool TFtpClient::ValidArg(const std::string& s) {
  // A line break would end the command early and send the rest as a second one. The explicit
  // length 3 is needed for the zero byte to be part of the set.
  return s.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

void TFtpClient::Display(const std::string& msg) {
  if (!OnDisplay) return;
  // Message and handler are both copied: the handler may change the text, assign OnDisplay anew or
  // delete the client while it runs.
  std::string m = msg;
  TFtpDisplay call = OnDisplay;
  call(this, m);
}

// Runs one request and pumps the thread's messages until it has ended.
bool TFtpClient::Run(TFtpRequest rq, const std::function<void()>& start) {
  if (!OnOwnerThread()) throw EFtpException("FTP request from a thread that does not own the client");
  // Refuses a request started from a handler while another is running. In OnRequestDone a new one
  // is allowed, because Finish has cleared busy_ by then.
  if (busy_) throw EFtpException("FTP component not ready");
  busy_ = true;
  requestType_ = rq;
  requestError_ = 0;
  requestOk_ = false;
  statusCode_ = 0;
  // The number tells this loop when its own request has ended. The start step may end it at once,
  // for example on an invalid argument, and the loop is then not entered.
  const uint64_t seq = ++reqSeq_;
  lastActivity_ = GetTickCount64();
  auto alive = alive_;
  start();
  bool quit = false;
  while (*alive && doneSeq_ < seq) {
    const uint64_t now = GetTickCount64();
    DWORD wait = INFINITE;
    if (Timeout > 0) {
      // Timeout is in seconds and runs from the last sign of life, not from the start, so a long
      // transfer that keeps moving does not expire. With Timeout 30, activity at 10000 and now at
      // 15000, the wait is 25000 ms. With 0 there is no limit.
      const uint64_t deadline = lastActivity_ + static_cast<uint64_t>(Timeout) * 1000;
      if (now >= deadline) {
        FailLocal(421, "421 Timeout, no reply from the server", WSAETIMEDOUT, true);
        continue;
      }
      wait = static_cast<DWORD>(deadline - now);
    }
    MsgWaitForEvent(nullptr, wait);
    if (::ProcessMessages()) {
      // A quit for the thread ends the request; the quit is handed on to the outer loop.
      quit = true;
      if (*alive && doneSeq_ < seq) AbortNow();
    }
  }
  // Posted after the loop, since this loop would otherwise take the quit message itself again.
  if (quit) PostQuitMessage(0);
  // The flag is tested first: once the client is deleted, requestOk_ may not be read.
  return *alive && requestOk_;
}

void TFtpClient::Finish(int status, const std::string& response, WORD error) {
  // The first end of a request counts. A later one, such as a close event after a failure was
  // reported, changes nothing.
  if (!busy_) return;
  statusCode_ = status;
  lastResponse_ = response;
  requestError_ = error;
  // Replies below 400 count as success, so the 331 that asks for a password makes User() return
  // true, while 550 gives false. A local error overrides the reply.
  requestOk_ = error == 0 && status > 0 && status < 400;
  if (requestType_ == ftpSizeAsync && status == 213) sizeResult_ = FtpSizeFromReply(response);
  // Output and data connection are closed before OnRequestDone, so its handler finds the file
  // complete and closed.
  CloseOutput(!requestOk_);
  CloseData();
  phase_ = Phase::None;
  busy_ = false;
  state_ = Connected() ? ftpReady : ftpNotConnected;
  doneSeq_ = reqSeq_;
  // Comes last, with all state settled: the handler may start the next request or delete the
  // client, and no member is touched after the call.
  if (OnRequestDone) {
    TFtpRequestDone call = OnRequestDone;
    call(this, requestType_, error);
  }
}

void TFtpClient::FailLocal(int status, const std::string& text, WORD error, bool dropControl) {
  if (!text.empty()) Display("! " + text);
  // Dropping comes before Finish, which reads Connected() to set the new state. Callers ask for it
  // when the reply stream is out of step, as after a timeout: a late reply would otherwise be
  // taken as the answer to the next command.
  if (dropControl) DropConnections(false);
  Finish(status, text, error);
}

// Ends both connections without their events reaching the request. graceful closes the control
// connection normally (the server is leaving anyway); otherwise it is reset.
void TFtpClient::DropConnections(bool graceful) {
  // While this is set, the event handlers return early, so closing the sockets here does not end
  // the request a second time or with another reason.
  aborting_ = true;
  data_->Abort();
  if (graceful)
    ctrl_->Close();
  else
    ctrl_->Abort();
  aborting_ = false;
  reader_.Reset();
  replyLines_.clear();
  state_ = ftpNotConnected;
}

void TFtpClient::SendCommand(const std::string& cmd) {
  // The password is kept out of the display; the real command goes to the server unchanged.
  Display("> " + (cmd.compare(0, 5, "PASS ") == 0 ? std::string("PASS ********") : cmd));
  state_ = ftpWaitingResponse;
  if (ctrl_->SendStr(cmd + "\r\n") < 0)
    FailLocal(421, "421 Cannot send: " + ErrText(ctrl_->LastError()), static_cast<WORD>(ctrl_->LastError()), true);
}

// --- Requests -------------------------------------------------------------------------------------

bool TFtpClient::Open() {
  if (Connected()) throw EFtpException("FTP client already connected");
  return Run(ftpOpenAsync, [this] {
    reader_.Reset();
    replyLines_.clear();
    const char* level = nullptr;
    switch (ConnectionType) {
      case ftpDirect: break;
      case ftpSocks4: level = "4"; break;
      case ftpSocks4A: level = "4A"; break;
      case ftpSocks5: level = "5"; break;
    }
    // Both sockets get the same setting, as the data connection has to take the same way as the
    // control connection. A direct connection clears the server name, so one left from an earlier
    // setting is not used.
    for (TWSocket* s : {ctrl_.get(), data_.get()}) {
      if (level)
        s->SocksLevel = level;
      else
        s->SocksServer.clear();
    }
    if (level && ctrl_->SocksServer.empty()) {
      FailLocal(421, "421 No SOCKS server set", WSAEINVAL, false);
      return;
    }
    if (ctrl_->State() != wsClosed) ctrl_->Abort();
    phase_ = Phase::Connect;
    ConnectSocket(*ctrl_, HostName, Port, 421);
  });
}

// Starts a connect from LocalAddr; a connect that cannot start ends the request with failCode.
void TFtpClient::ConnectSocket(TWSocket& s, const std::string& addr, const std::string& port, int failCode) {
  s.Addr = addr;
  s.Port = port;
  s.LocalAddr = LocalAddr;
  s.LocalPort = "0";
  state_ = ftpConnecting;
  try {
    // Success here means just that the attempt has started; the outcome arrives in OnCtrlConnected
    // or OnDataConnected. An attempt that fails at once becomes a normal end of the request, so no
    // socket exception leaves Run.
    s.Connect();
  } catch (const ESocketException& e) {
    FailLocal(failCode, std::to_string(failCode) + " " + e.what(), static_cast<WORD>(e.ErrorCode), false);
  }
}

void TFtpClient::StartCommand(const std::string& cmd) {
  if (!Connected()) {
    FailLocal(421, "421 Not connected", WSAENOTCONN, false);
    return;
  }
  // Set before sending, because a failed send ends the request inside SendCommand and Finish
  // resets the phase.
  phase_ = Phase::Command;
  SendCommand(cmd);
}

bool TFtpClient::User() {
  return Run(ftpUserAsync, [this] {
    if (!ValidArg(UserName)) return FailLocal(501, "501 Line break in the user name", WSAEINVAL, false);
    StartCommand("USER " + UserName);
  });
}

bool TFtpClient::Pass() {
  return Run(ftpPassAsync, [this] {
    if (!ValidArg(PassWord)) return FailLocal(501, "501 Line break in the password", WSAEINVAL, false);
    StartCommand("PASS " + PassWord);
  });
}

bool TFtpClient::TypeSet() {
  return Run(ftpTypeSetAsync, [this] { StartCommand(Binary ? "TYPE I" : "TYPE A"); });
}

bool TFtpClient::Size() {
  return Run(ftpSizeAsync, [this] {
    // Cleared first, so a failed SIZE does not leave the size of an earlier file. Finish fills it
    // in on reply 213.
    sizeResult_ = 0;
    if (!ValidArg(HostFileName)) return FailLocal(501, "501 Line break in the file name", WSAEINVAL, false);
    StartCommand("SIZE " + HostFileName);
  });
}

bool TFtpClient::Dir() {
  return Run(ftpDirAsync, [this] { StartTransfer(true); });
}

bool TFtpClient::RestGet() {
  return Run(ftpRestGetAsync, [this] { StartTransfer(false); });
}

void TFtpClient::StartTransfer(bool list) {
  if (!ValidArg(HostFileName)) return FailLocal(501, "501 Line break in the file name", WSAEINVAL, false);
  if (!Connected()) return FailLocal(421, "421 Not connected", WSAENOTCONN, false);
  listing_ = list;
  // With a proxy the transfer is passive whatever Passive says, so the client opens both
  // connections itself.
  passive_ = Passive || ConnectionType != ftpDirect;
  dataOpen_ = false;
  dataClosed_ = false;
  transferStarted_ = false;
  dataError_ = 0;
  finalCode_ = 0;
  finalText_.clear();
  outFailed_ = false;
  listPartial_.clear();
  ByteCount = 0;
  // Resumes a download from what is already on disk: a local file of 1000 bytes sets ResumeAt to
  // 1000, which leads to "REST 1000" and a file opened without truncation. With LocalStream the
  // caller's own ResumeAt applies.
  if (!list && !LocalStream && !(Options & ftpNoAutoResumeAt) && !LocalFileName.empty()) {
    struct stat st;
    if (stat(LocalFileName.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ResumeAt = st.st_size;
  }
  if (data_->State() != wsClosed) {
    aborting_ = true;
    data_->Abort();
    aborting_ = false;
  }
  if (passive_) {
    phase_ = Phase::Pasv;
    SendCommand("PASV");
    return;
  }
  // Active mode: listen where the control connection comes from.
  const std::string local = ctrl_->GetXAddr();
  in_addr a4;
  if (inet_pton(AF_INET, local.c_str(), &a4) != 1)
    return FailLocal(425, "425 Active mode needs an IPv4 control connection", WSAEAFNOSUPPORT, false);
  data_->LocalAddr = local;
  data_->LocalPort = "0";
  try {
    // Listening must come before PORT: the port number is known only then, and the server may
    // connect as soon as it has the command.
    data_->Listen();
  } catch (const ESocketException& e) {
    return FailLocal(425, "425 " + std::string(e.what()), static_cast<WORD>(e.ErrorCode), false);
  }
  const int port = std::stoi(data_->GetXPort());
  std::string hostPart = local;
  for (auto& c : hostPart)
    if (c == '.') c = ',';
  phase_ = Phase::Port;
  // The port travels as two bytes: 50000 is sent as 195,80, since 195 * 256 + 80 = 50000.
  SendCommand("PORT " + hostPart + "," + std::to_string(port / 256) + "," + std::to_string(port % 256));
}

void TFtpClient::SendTransferCommand() {
  // Called again after the server accepts REST; the phase test then lets it go on to RETR instead
  // of sending REST once more.
  if (!listing_ && ResumeAt >= 1 && phase_ != Phase::Rest) {
    phase_ = Phase::Rest;
    SendCommand("REST " + std::to_string(ResumeAt));
    return;
  }
  phase_ = Phase::Transfer;
  if (listing_)
    SendCommand(HostFileName.empty() ? std::string("LIST") : "LIST " + HostFileName);
  else
    SendCommand("RETR " + HostFileName);
}

void TFtpClient::Abort() {
  if (!OnOwnerThread()) {
    // The sockets and request state belong to the owner thread, so another thread only posts a
    // message, which the loop in Run or the owner's own loop delivers.
    PostMessage(hwnd_, kAbortMsg, 0, 0);
    return;
  }
  AbortNow();
}

void TFtpClient::AbortNow() {
  // The control connection is dropped too, so the client must be opened and logged in again after
  // an abort. Without a running request this is all that happens.
  DropConnections(false);
  if (busy_) Finish(426, "426 Connection closed; transfer aborted.", WSAEINTR);
}

// --- Control connection ---------------------------------------------------------------------------

void TFtpClient::OnCtrlConnected(WORD err) {
  if (aborting_ || phase_ != Phase::Connect) return;
  lastActivity_ = GetTickCount64();
  if (err != 0) {
    FailLocal(421, "421 Cannot connect: " + ErrText(err), err, false);
    return;
  }
  // The server speaks first, so Open is not done yet: it ends when OnReply gets the welcome reply.
  phase_ = Phase::Welcome;
  state_ = ftpWaitingBanner;
}

void TFtpClient::OnCtrlData() {
  char buf[4096];
  int n = ctrl_->Receive(buf, sizeof buf);
  if (n <= 0) return;
  lastActivity_ = GetTickCount64();
  std::vector<TFtpReplyReader::Item> items;
  const bool ok = reader_.Feed(buf, static_cast<size_t>(n), items);
  // Display and OnReply run handlers that may delete the client, hence the test of this copy after
  // each of them.
  auto alive = alive_;
  for (auto& item : items) {
    Display("< " + item.line);
    if (!*alive) return;
    replyLines_.push_back(item.line);
    if (item.last) {
      std::string text;
      // All lines of a reply are joined, so the stored response holds the full text of a
      // multi-line reply and not just its last line.
      for (size_t i = 0; i < replyLines_.size(); ++i) text += (i ? "\r\n" : "") + replyLines_[i];
      replyLines_.clear();
      OnReply(item.code, text);
      if (!*alive) return;
    } else if (replyLines_.size() == 1 && !ThreeDigits(item.line)) {
      replyLines_.clear();  // a stray line outside any reply
    }
  }
  // Checked after the loop, so that complete replies received ahead of the breach still take
  // effect.
  if (!ok) FailLocal(421, "421 The server's reply breaks the protocol", WSAECONNABORTED, true);
}

void TFtpClient::OnCtrlClosed(WORD err) {
  if (aborting_) return;
  // The socket still counts as connected during its close event: end it now, so that the
  // request ends on a closed connection.
  DropConnections(true);
  if (busy_) {
    std::string why = err ? "421 Connection lost: " + ErrText(err) : std::string("421 Connection closed by the server");
    Display("! " + why);
    Finish(421, why, err ? err : static_cast<WORD>(WSAECONNABORTED));
  }
}

void TFtpClient::OnReply(int code, const std::string& text) {
  if (code == 421) {
    // "Service not available, closing control connection": the server is going away; so does
    // this side, and the request (if any) ends with the server's own reply.
    DropConnections(true);
    if (busy_) Finish(code, text, 0);
    return;
  }
  if (!busy_) return;  // nothing was asked: an unsolicited notice
  // 1xx replies announce that another reply will follow, so they end no phase.
  const bool preliminary = code < 200;
  switch (phase_) {
    case Phase::Welcome:
    case Phase::Command:
      if (!preliminary) Finish(code, text, 0);
      return;
    case Phase::Pasv: {
      if (preliminary) return;
      if (code != 227) return Finish(code, text, 0);
      // The address in the reply is read but not used. The data connection goes to the peer of the
      // control connection, or through a proxy to HostName, and takes only the port from the
      // reply.
      std::string ignored;
      int port = 0;
      if (!ParseFtpPasvReply(text, ignored, port))
        return FailLocal(425, "425 Cannot read the passive mode reply", WSAEINVAL, false);
      phase_ = Phase::DataConnect;
      ConnectSocket(*data_, ConnectionType != ftpDirect ? HostName : ctrl_->GetPeerAddr(), std::to_string(port), 425);
      return;
    }
    case Phase::Port:
      if (preliminary) return;
      if (code != 200) return Finish(code, text, 0);
      return SendTransferCommand();
    case Phase::Rest:
      if (preliminary) return;
      // Without 350 the server would send from the first byte while the local output is positioned
      // at ResumeAt, so the request ends before RETR.
      if (code != 350) return Finish(code, text, 0);
      return SendTransferCommand();
    case Phase::Transfer:
      if (preliminary) {
        state_ = ftpTransferring;
        transferStarted_ = true;
        return;
      }
      // A transfer that has begun may end with a failure reply before its last bytes have been
      // read: those are still taken, then the request ends with the reply.
      if (code >= 400 && !(transferStarted_ && dataOpen_ && !dataClosed_)) {
        if (listing_ || outFailed_) CloseOutput(true);
        return Finish(code, text, 0);
      }
      finalCode_ = code;
      finalText_ = text;
      MaybeFinishTransfer();
      return;
    default:
      return;
  }
}

// --- Data connection ------------------------------------------------------------------------------

void TFtpClient::OnDataConnected(WORD err) {
  if (aborting_ || phase_ != Phase::DataConnect) return;
  lastActivity_ = GetTickCount64();
  if (err != 0) return FailLocal(425, "425 Cannot open the data connection: " + ErrText(err), err, false);
  dataOpen_ = true;
  // The output is opened before LIST or RETR is sent, so a local file that cannot be opened ends
  // the request before the server starts sending.
  if (!OpenOutput()) return;
  SendTransferCommand();
}

void TFtpClient::OnDataIncoming() {
  int fd = data_->Accept();
  if (fd < 0) return;
  sockaddr_storage sa{};
  socklen_t l = sizeof sa;
  char peer[INET6_ADDRSTRLEN] = {0};
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&sa), &l) == 0 && sa.ss_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in&>(sa).sin_addr, peer, sizeof peer);
  if (peer != ctrl_->GetPeerAddr() || dataOpen_ || (phase_ != Phase::Transfer && phase_ != Phase::Rest)) {
    ::close(fd);  // not the server we talk to, or not now
    return;
  }
  lastActivity_ = GetTickCount64();
  // Hides the listener's close event, which OnDataClosed would otherwise take for the end of the
  // transfer. The same socket object then takes over the accepted connection.
  aborting_ = true;
  data_->Close();  // the listener
  aborting_ = false;
  data_->Dup(fd);
  dataOpen_ = true;
  OpenOutput();
}

void TFtpClient::OnDataAvailable() {
  // Reads before any test, so that unwanted bytes are taken off the socket as well.
  int n = data_->Receive(buf_.data(), static_cast<int>(buf_.size()));
  if (n <= 0 || aborting_) return;
  // Bytes that come when no transfer wants them, or after a write failed, are dropped.
  if (!busy_ || !dataOpen_ || outFailed_) return;
  lastActivity_ = GetTickCount64();
  if (!WriteOutput(buf_.data(), static_cast<size_t>(n))) {
    outFailed_ = true;
    Display("! Cannot write the received data");
    // Closing the data connection makes the server end the command with its own reply.
    aborting_ = true;
    data_->Abort();
    aborting_ = false;
    // Recorded by hand because aborting_ has hidden the close event. The request still waits for
    // the server's final reply, which keeps that reply from being read as the answer to a later
    // command.
    dataClosed_ = true;
    dataError_ = WSAECONNABORTED;
    MaybeFinishTransfer();
    return;
  }
  if (listing_) {
    if (DisplayFileFlag) {
      // A block may end in the middle of a line. The piece stays in listPartial_ until its line
      // end arrives, or until OnDataClosed shows it as the last line.
      listPartial_.append(buf_.data(), static_cast<size_t>(n));
      size_t pos;
      while ((pos = listPartial_.find('\n')) != std::string::npos) {
        std::string line = listPartial_.substr(0, pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        listPartial_.erase(0, pos + 1);
        Display(line);
      }
    }
    return;
  }
  ByteCount += n;
  if (OnProgress) {
    bool abort = false;
    auto alive = alive_;
    const uint64_t seq = reqSeq_;
    TFtpProgress call = OnProgress;
    call(this, static_cast<int>(ByteCount), abort);
    if (!*alive || doneSeq_ >= seq) return;  // the handler aborted or ended the request
    if (abort) AbortNow();
  }
}

void TFtpClient::OnDataClosed(WORD err) {
  if (aborting_ || !busy_) return;
  // The socket has delivered every byte before it reports the end of the stream.
  lastActivity_ = GetTickCount64();
  dataClosed_ = true;
  dataError_ = err;
  if (listing_ && DisplayFileFlag && !listPartial_.empty()) {
    Display(listPartial_);
    listPartial_.clear();
  }
  MaybeFinishTransfer();
}

void TFtpClient::MaybeFinishTransfer() {
  // The final reply and the end of the data come on different connections in either order. If 226
  // arrives first, it waits in finalCode_ until OnDataClosed calls again; if the data ends first,
  // OnReply makes the closing call.
  if (!busy_ || finalCode_ == 0 || !dataClosed_) return;
  // A success reply says only that the server has sent everything, so a broken connection or a
  // failed write here turns it into 426. A failure reply from the server is passed on as it is.
  if (finalCode_ < 400 && (dataError_ != 0 || outFailed_)) {
    std::string why = outFailed_ ? "426 Transfer aborted: cannot write the received data"
                                 : "426 Data connection broken: " + ErrText(dataError_);
    Display("! " + why);
    CloseOutput(true);
    return Finish(426, why, static_cast<WORD>(dataError_ ? dataError_ : WSAECONNABORTED));
  }
  Finish(finalCode_, finalText_, 0);
}

void TFtpClient::CloseData() {
  if (data_->State() == wsClosed) return;
  aborting_ = true;
  data_->Close();
  aborting_ = false;
}

// --- Local output ---------------------------------------------------------------------------------

bool TFtpClient::OpenOutput() {
  // The stream serves downloads only; a listing goes to LocalFileName even when a stream is set.
  if (!listing_ && LocalStream) {
    outStream_ = true;
    if (ResumeAt > 0 && LocalStream->Seek(ResumeAt, soBeginning) != ResumeAt) {
      FailLocal(426, "426 Cannot position the local stream", WSAEINVAL, false);
      return false;
    }
    return true;
  }
  outStream_ = false;
  if (LocalFileName.empty()) return true;  // nothing to keep
  const bool resume = !listing_ && ResumeAt > 0;
  // O_TRUNC is left out when resuming, as it would discard the bytes that ResumeAt counts on.
  outFd_ = ::open(LocalFileName.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (resume ? 0 : O_TRUNC), 0644);
  if (outFd_ < 0 || (resume && lseek(outFd_, ResumeAt, SEEK_SET) != ResumeAt)) {
    CloseOutput(false);
    FailLocal(426, "426 Cannot open the local file " + LocalFileName + ": " + strerror(errno), WSAEINVAL, false);
    return false;
  }
  return true;
}

bool TFtpClient::WriteOutput(const char* p, size_t n) {
  if (outStream_) return LocalStream->Write(p, static_cast<int64_t>(n)) == static_cast<int64_t>(n);
  // With no local file the bytes are dropped, yet reported as written, so the transfer runs on and
  // ByteCount still grows.
  if (outFd_ < 0) return true;
  return platform_detail::WriteAll(outFd_, p, n);
}

// A listing that did not complete is removed: callers read the listing file as the whole folder.
void TFtpClient::CloseOutput(bool failed) {
  outStream_ = false;
  // Makes a second call harmless, which is needed because a failing transfer may close the output
  // before Finish does so again. A partial download is kept, so that a later request can resume
  // it.
  if (outFd_ < 0) return;
  ::close(outFd_);
  outFd_ = -1;
  if (failed && listing_ && !LocalFileName.empty()) ::unlink(LocalFileName.c_str());
}
