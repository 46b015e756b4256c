// The state of one connection's FTP run (FtpDownloadRun) that the FTP client's event handlers
// share with the run: which request is running, what the listing and the SIZE reply told, and
// whether the run goes on with another task on the same session.
//
// One TFtpSession lives for one run of a connection thread; the handlers reach it through the
// closures that the run binds on its client, so they run on that thread only. What other
// threads must reach (the thread's NextRangePending, its wait and its client's abort) stays on
// TDelvorThread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/engine/TaskDriver.h"

class TDelvorThread;
class TFtpClient;

// The request in progress (FtpPhase).
enum : int32_t {
  fpConnect = 0,
  fpUser = 1,
  fpPass = 2,
  fpType = 3,
  fpList = 4,
  fpSize = 5,
};

// Who a logged-in session belongs to: a session serves another task only when all of it is the
// same (host text, port, user name and password).
struct TFtpLogin {
  std::string Host;
  std::string Port;
  std::string User;
  std::string Password;  // a secret: never logged or shown
  bool operator==(const TFtpLogin& o) const {
    return Host == o.Host && Port == o.Port && User == o.User && Password == o.Password;
  }
  bool operator!=(const TFtpLogin& o) const { return !(*this == o); }
};

struct TFtpSession {
  explicit TFtpSession(TDelvorThread& th);
  ~TFtpSession();
  TFtpSession(const TFtpSession&) = delete;
  TFtpSession& operator=(const TFtpSession&) = delete;

  TDelvorThread& Th;
  // The client of the current login attempt (a fresh one per attempt).
  std::unique_ptr<TFtpClient> Client;
  int32_t FtpPhase = fpConnect;
  uint8_t DisplayEnabled = 0;  // OnFtpDisplay acts only while 1
  int64_t RemoteSize = 0;      // from the SIZE reply or a one-line listing; 0 unknown
  std::string ListFileName;    // full path of the connection's listing file
  uint8_t FolderListed = 0;    // the listing showed a folder: nothing is downloaded here
  // Bytes at the head of the transfer that lie before the range (a server that does not resume
  // sends the file from its start).
  int64_t SkipBytes = 0;
  uint8_t ChainNextTask = 0;   // go on with ChainedTaskIndex on this session after the task
  int32_t ChainedTaskIndex = 0;
  // The login the session was opened with (what a chained task must match).
  TFtpLogin Login;
};

// Writes a line to the connection's log (level: ll... of app/engine/TaskDriver.h).
void FtpLog(const TFtpSession& s, int level, const std::string& text);
// Writes a line to the connection's log that does not count as its failure line (the task's
// last error stays what it was).
void FtpLogNote(const TFtpSession& s, const std::string& text);
