#include "app/protocols/http/FtpDownload.h"

#include <exception>
#include <memory>
#include <string>

#include "app/core/Settings.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/core/TaskView.h"
#include "app/engine/DelvorThread.h"
#include "app/engine/PageParsers.h"
#include "app/engine/RangePlanning.h"
#include "app/engine/TaskDriver.h"
#include "app/protocols/http/FtpProgress.h"
#include "app/protocols/http/FtpReplies.h"
#include "app/protocols/http/FtpSession.h"
#include "platform/Files.h"
#include "platform/FtpCli.h"
#include "platform/Messages.h"
#include "platform/Threads.h"
#include "platform/Streams.h"
#include "platform/WSocket.h"
#include "platform/Strings.h"
#include "platform/WSocket.h"
#include "platform/Sync.h"

namespace {

// Where the run goes next.
enum class TStep { Login, Type, List, TypeAfterList, FolderOrSize, Size, Ranges, Transfer, RangeFinished, Final };

class TFtpRun {
 public:
  explicit TFtpRun(TDelvorThread& th) : th_(th), s_(th) {}
  ~TFtpRun() { ReleaseClient(); }
  bool Run();

 private:
  DownTaskInfo& T() { return Task(th_.TaskIndex); }
  SavePellDownLog& Conn() {
    DownTaskInfo& t = T();
    if (static_cast<int>(t.ConnLogs.size()) < th_.ConnectionNo) {
      TLockGuard g(EngineLock);
      ResizeConnLogs(t, th_.ConnectionNo);
    }
    return t.ConnLogs[th_.ConnectionNo - 1];
  }
  void Log(int level, const std::string& text) { FtpLog(s_, level, text); }
  // A line about a failure. When the server's own failure reply was the cause, that reply (logged
  // as it came) stays what the information area shows as the task's last error; the line still
  // goes into the log.
  void FailureLine(const std::string& text) {
    if (Status() >= 400)
      FtpLogNote(s_, text);
    else
      Log(llError, text);
  }
  std::string RemotePath() const { return FtpRemotePath(th_.UrlPath); }
  void Tick() { Conn().LastTick = GetTickCount64(); }

  void NewClient();
  void ReleaseClient();
  void AbortClient() {
    if (s_.Client) s_.Client->Abort();
  }
  int Status() const { return s_.Client ? s_.Client->StatusCode() : 0; }

  // After every request: false when the step must be left (a stop, or the object changed).
  bool Check();
  // The wait before a retry; false when a stop was seen.
  bool RetryWait();
  bool RetryLimitReached() const { return NoLimitRetryQuan == 1 && attempts_ >= MaxReConnQuan; }
  void FailureLog(const std::string& reason, const char* lastWord) {
    FailureLine(reason + " " + IntToStr(RetryWaitTime) + " seconds, " + lastWord);
  }
  // A failure inside a step's own retry loop. The last attempt the limit allows is followed by no
  // wait and no retry, so its line names the failure without announcing them.
  void StepFailureLog(const std::string& reason, const char* lastWord) {
    static const std::string kWait = ", wait";
    if (RetryLimitReached() && reason.size() > kWait.size() &&
        reason.compare(reason.size() - kWait.size(), kWait.size(), kWait) == 0)
      FailureLine(reason.substr(0, reason.size() - kWait.size()));
    else
      FailureLog(reason, lastWord);
  }
  // A connection that failed for good: it ends, and an added range is free again.
  TStep FailForGood(const std::string& text, bool releaseRange);
  // The same for a failure of the transfer's set-up (no size, no file): no range to release.
  TStep FailSetUp(const std::string& text) {
    Log(llError, text);
    Conn().ConnState = csFailed;
    return TStep::Final;
  }
  TStep EndDispatch() {
    if (s_.ChainNextTask) return TStep::Type;
    if (th_.NextRangePending) return TStep::Login;
    return TStep::Final;
  }
  bool RangeValid() {
    DownTaskInfo& t = T();
    return range_ >= 0 && range_ < RangeTableCount(t.Ranges, t.RangeCount);
  }
  void ReleaseRangeOfAddedConnection() {
    if (th_.StartMode != kStartAddedRange || !RangeValid()) return;
    TLockGuard g(EngineLock);
    T().Ranges[range_].RangeOwner = 0;
  }
  void ReleaseOutput();

  TStep Entry();
  TStep Login();
  TStep Type();
  TStep List();
  TStep TypeAfterList();
  TStep FolderOrSize();
  TStep Size();
  TStep Ranges();
  TStep Transfer();
  TStep RangeFinished(bool& done, bool& result);
  bool Chain(bool lastConnection, bool& result);
  TStep Final();
  bool ClaimChainedTask(int k, bool& resume);

  TDelvorThread& th_;
  TFtpSession s_;
  std::unique_ptr<TAbortableRef<TFtpClient>> abortRef_;
  std::unique_ptr<TFileStream> out_;
  bool stopped_ = false;
  bool resumedFromTable_ = false;  // a resume has settled the saved range table once
  int attempts_ = 0;
  int range_ = -1;  // the connection's range, 0-based
  std::string lastCommand_;  // verb of the last command sent ("REST", "RETR" ...)
};

void TFtpRun::NewClient() {
  ReleaseClient();
  s_.Client = std::make_unique<TFtpClient>();
  TFtpClient& c = *s_.Client;
  c.OnDisplay = [this](TFtpClient*, std::string& msg) {
    if (msg.size() > 2 && msg[0] == '>') lastCommand_ = UpperCase(Trim(Copy(msg, 2, 5)));
    OnFtpDisplay(s_, msg);
  };
  c.OnProgress = [this](TFtpClient*, int, bool&) { OnFtpProgress(s_); };
  c.OnRequestDone = [this](TFtpClient*, TFtpRequest rq, WORD error) { OnFtpRequestDone(s_, rq, error); };
  c.MultiThreaded = true;
  c.Timeout = 60;
  c.ConnectionType = ftpDirect;
  c.HostFileName = RemotePath();
  abortRef_ = std::make_unique<TAbortableRef<TFtpClient>>(c);
  th_.FtpClient.Attach(abortRef_.get());
}

void TFtpRun::ReleaseClient() {
  if (!s_.Client) return;
  th_.FtpClient.Detach();
  s_.Client->LocalStream = nullptr;
  s_.Client.reset();
  abortRef_.reset();
}

bool TFtpRun::Check() {
  Tick();
  const int32_t state = Conn().ConnState;
  if (state == csStopped) {
    Log(llProgress, "Download canceled");
    stopped_ = true;
    return false;
  }
  return state != csFailed;
}

bool TFtpRun::RetryWait() {
  // A WM_QUIT for the thread ends the connection as a stop does.
  if (!WaitRetrySeconds(th_, RetryWaitTime) || Conn().ConnState == csStopped) {
    Log(llProgress, "Download canceled");
    stopped_ = true;
    return false;
  }
  return true;
}

TStep TFtpRun::FailForGood(const std::string& text, bool releaseRange) {
  // The connection failed: the task ends in error (a stop is what the user asked for).
  FailureLine(text);
  Conn().ConnState = csFailed;
  if (releaseRange) ReleaseRangeOfAddedConnection();
  return TStep::Final;
}

void TFtpRun::ReleaseOutput() {
  if (s_.Client) s_.Client->LocalStream = nullptr;
  out_.reset();
}

// 1. Entry: the address parts and the login of the task.
TStep TFtpRun::Entry() {
  const int i = th_.TaskIndex;
  SplitTaskUrl(th_, i);
  s_.Login = FtpTaskLogin(i);
  th_.UrlUser = s_.Login.User;
  th_.UrlPassword = s_.Login.Password;
  s_.ListFileName = th_.ListFileName.empty() ? FtpListFileName(i, th_.ConnectionNo) : th_.ListFileName;
  if (th_.StartMode == kStartNew && FileExists(T().LocalFile)) {
    TLockGuard g(EngineLock);
    MakeUniqueLocalName(i);
  }
  RepaintThreadTaskNode(i);
  return TStep::Login;
}

// 2. Login, at the start of every attempt of the run.
TStep TFtpRun::Login() {
  s_.DisplayEnabled = 1;
  th_.NextRangePending = 0;
  stopped_ = false;
  // A wake-up or an abort left from an earlier request concerns what was stopped then; a stop of
  // the task itself is seen through StopRequested.
  th_.WaitEvent.ResetEvent();
  th_.FtpClient.ClearPending();
  if (th_.StartMode == kStartAddedRange) range_ = Conn().RangeNo - 1;
  if (T().StopRequested != 0) {
    Conn().ConnState = csStopped;
    Log(llProgress, "Download canceled");
    stopped_ = true;
    return EndDispatch();
  }
  {
    // Other connections change this one's state and range under the lock, and run on into its
    // range only while it is not running: once marked running here, its range stays its own. Until
    // then a connection that finished the range before it may have taken it whole (and stopped
    // this one), or finished the whole task; a connection with nothing left to fetch does not log
    // in, as a transfer from past the end of its range would run on, uncounted, to the end of the
    // file.
    TLockGuard g(EngineLock);
    if (th_.StartMode == kStartAddedRange) {
      if (!RangeValid()) {
        Log(llError, "Download canceled, no range to fetch");
        Conn().ConnState = csStopped;
        return TStep::Final;
      }
      if (ByteRangeComplete(T().Ranges[range_])) {
        Conn().ConnState = csDone;
        return EndDispatch();
      }
    }
    Conn().ConnState = csRunning;
  }
  attempts_ = 0;
  bool loggedIn = false;
  bool refused = false;  // the server refused the login for good (a 5xx reply to USER or PASS)
  for (;;) {
    ++attempts_;
    NewClient();
    TFtpClient& c = *s_.Client;
    if (UseProxyInFTP != 0) {
      Log(llProgress, "Connecting proxy server(" + FTPProxyServer + ":" + FTPProxyPort + ")");
      const bool user = !FTPProxyUser.empty();
      c.ConnectionType = user ? ftpSocks5 : ftpSocks4;
      for (TWSocket* sock : {&c.ControlSocket(), &c.DataSocket()}) {
        sock->SocksLevel = user ? "5" : "4";
        sock->SocksServer = FTPProxyServer;
        sock->SocksPort = FTPProxyPort;
        sock->SocksAuthentication = user ? socksAuthenticateUsercode : socksNoAuthentication;
        sock->SocksUsercode = user ? FTPProxyUser : std::string();
        sock->SocksPassword = user ? FTPProxyPass : std::string();
      }
    }
    s_.FtpPhase = fpConnect;
    c.Port = th_.UrlPort;
    c.HostName = th_.UrlHost;
    Log(llCommand, "Connecting Download object:(" + th_.UrlHost + ":" + th_.UrlPort + "), wait for welcome...");
    Tick();
    c.Open();
    if (!Check()) break;
    if (Status() != 220) {
      // A connect that failed in the socket says why, in the socket layer's words.
      if (c.RequestDoneError() >= WSABASEERR) Log(llError, WSocketErrorText(c.RequestDoneError()));
      AbortClient();
      StepFailureLog("Failed to connect host, wait", "reconnect");
    } else {
      s_.FtpPhase = fpUser;
      c.UserName = th_.UrlUser;
      Tick();
      c.User();
      if (!Check()) break;
      if (Status() >= 500) {
        // Asking again with the same name gets the same answer.
        refused = true;
        AbortClient();
        break;
      }
      if (Status() != 331 && Status() != 230) {
        AbortClient();
        StepFailureLog("User error, wait", "retry");
      } else {
        s_.FtpPhase = fpPass;
        c.DisplayFileFlag = false;
        DeleteFile(s_.ListFileName);
        c.LocalFileName = s_.ListFileName;
        c.PassWord = th_.UrlPassword;
        Tick();
        c.Pass();
        if (!Check()) break;
        if (Status() == 230) {
          loggedIn = true;
          break;
        }
        if (Status() >= 500) {
          // A wrong name or password: asking again cannot succeed.
          refused = true;
          AbortClient();
          break;
        }
        AbortClient();
        StepFailureLog("Password error, wait", "retry");
      }
    }
    if (RetryLimitReached()) break;
    if (!RetryWait()) break;
  }
  if (stopped_) return EndDispatch();
  if (refused || !loggedIn || Status() != 230) return FailForGood("Failed to connect download object", true);
  return TStep::Type;
}

// 3. The transfer type (a chained task starts here too).
TStep TFtpRun::Type() {
  s_.DisplayEnabled = 1;
  s_.FolderListed = 0;
  s_.ChainNextTask = 0;
  s_.FtpPhase = fpType;
  attempts_ = 0;
  const bool listing = T().FileSize <= 0 && (th_.StartMode == kStartNew || th_.StartMode == kStartResume);
  for (;;) {
    ++attempts_;
    s_.Client->Binary = !listing;
    Tick();
    s_.Client->TypeSet();
    if (!Check()) break;
    if (Status() < 400) break;
    StepFailureLog(listing ? "Type A error, wait" : "Type I error, wait", "retry");
    if (RetryLimitReached()) break;
    if (!RetryWait()) break;
  }
  if (stopped_) return EndDispatch();
  if (Status() >= 400) return FailForGood("Failed to connect download object", true);
  return listing ? TStep::List : TStep::FolderOrSize;
}

// 4. The listing of the path.
TStep TFtpRun::List() {
  s_.RemoteSize = 0;
  s_.FtpPhase = fpList;
  attempts_ = 0;
  TFtpClient& c = *s_.Client;
  for (;;) {
    ++attempts_;
    DeleteFile(s_.ListFileName);
    c.HostFileName = RemotePath();
    c.LocalFileName = s_.ListFileName;
    c.Passive = true;  // a listing always uses a passive data connection
    Tick();
    c.Dir();
    if (!Check()) break;
    if (Status() >= 400) {
      c.Binary = true;
      Tick();
      c.TypeSet();
      if (!Check()) break;
      if (Status() >= 400) {
        StepFailureLog("List error, wait", "retry");
        if (!RetryLimitReached() && !RetryWait()) break;
      }
    }
    if (RetryLimitReached() || Status() < 300) break;
  }
  if (stopped_) return EndDispatch();
  if (Status() >= 500) return FailForGood("Connection refused by server, the thread closed", true);
  if (Status() == 421) {
    ReleaseClient();
    return EndDispatch();
  }
  return TStep::TypeAfterList;
}

// 5. The type of the file, after a listing.
TStep TFtpRun::TypeAfterList() {
  s_.FtpPhase = fpType;
  attempts_ = 0;
  bool binary = true;
  for (;;) {
    ++attempts_;
    binary = !IsFtpAsciiFileType(T().SaveName);
    s_.Client->Binary = binary;
    Tick();
    s_.Client->TypeSet();
    if (!Check()) break;
    if (Status() < 400) break;
    StepFailureLog(binary ? "Type I error, wait" : "Type A error, wait", "retry");
    if (RetryLimitReached()) break;
    if (!RetryWait()) break;
  }
  if (stopped_) return EndDispatch();
  if (Status() == 421) {
    ReleaseClient();
    return EndDispatch();
  }
  if (Status() != 200) return FailForGood("Failed to connect download object", true);
  return TStep::FolderOrSize;
}

// 6. A folder downloads nothing here; otherwise the size, unless it is known.
TStep TFtpRun::FolderOrSize() {
  if (s_.FolderListed) {
    Conn().ConnState = csStopped;
    ReleaseOutput();
    AbortClient();
    return EndDispatch();
  }
  if ((th_.StartMode == kStartNew || th_.StartMode == kStartResume) && s_.RemoteSize == 0) return TStep::Size;
  return TStep::Ranges;
}

// 7. SIZE.
TStep TFtpRun::Size() {
  attempts_ = 0;
  s_.FtpPhase = fpSize;
  for (;;) {
    ++attempts_;
    s_.Client->HostFileName = RemotePath();
    Tick();
    s_.Client->Size();
    if (!Check()) break;
    if (Status() == 213) break;
    StepFailureLog("SIZE error, wait", "retry");
    if (RetryLimitReached()) break;
    if (!RetryWait()) break;
  }
  if (stopped_) return EndDispatch();
  if (Status() != 213) return FailForGood("Failed to connect download object", false);
  return TStep::Ranges;
}

// 8. The partial file and the ranges.
TStep TFtpRun::Ranges() {
  const int i = th_.TaskIndex;
  DownTaskInfo& t = T();
  const int tableSize = RangeTableCount(t.Ranges, t.RangeCount);
  if (th_.StartMode == kStartNew && tableSize == 0) {
    if (s_.RemoteSize <= 0) return FailSetUp("object size unknown, can not download");
    t.FileSize = s_.RemoteSize;
    RepaintThreadTaskNode(i);
    {
      TLockGuard g(EngineLock);
      if (t.SaveName.empty()) {
        t.SaveName = UrlPathFileName(t.CurrentURL.empty() ? t.URL : t.CurrentURL);
        t.LocalFile = TaskLocalPath(t);
        if (FileExists(t.LocalFile) || FileExists(t.LocalFile + ".sv@")) MakeUniqueLocalName(i);
      }
      if (FileExists(t.LocalFile) || FileExists(t.LocalFile + ".sv@")) MakeUniqueLocalName(i);
    }
    RepaintThreadTaskNode(i);
    TWSocket& data = s_.Client->DataSocket();
    data.Pause();
    if (!CreateSizedLocalFile(th_, 0, t.LocalFile + ".sv@", t.FileSize)) {
      data.Resume();
      AbortClient();
      return FailSetUp("Download canceled, Failed to create file");
    }
    {
      TLockGuard g(EngineLock);
      t.AllocatedSize = t.FileSize.Load();
      TRangeInfo r;
      r.RangeStart = 0;
      r.RangeEnd = t.FileSize - 1;
      t.Ranges.resize(0);
      t.Ranges.push_back(r);
      t.RangeCount = 1;
    }
    data.Resume();
    PlanAndStartHttpFtpRanges(th_);
  } else if (th_.StartMode == kStartResume) {
    if (t.FileSize != s_.RemoteSize) {
      Log(llError, "The downloaded object has changed, please download it again");
      Conn().ConnState = csFailed;
      return EndDispatch();
    }
    if (!resumedFromTable_) {
      // The table as saved (after a stop, or by a program that was ended mid-transfer) may hold
      // bytes that were written but not committed: they are committed, not fetched again.
      ResumeByteRangesFromTable(i);
      resumedFromTable_ = true;
    }
    PlanAndStartHttpFtpRanges(th_);
  }
  if (th_.StartMode == kStartNew || th_.StartMode == kStartResume) range_ = Conn().RangeNo - 1;
  return TStep::Transfer;
}

// 9. and 10. REST and RETR of the range, and what its end means.
TStep TFtpRun::Transfer() {
  DownTaskInfo& t = T();
  if (!RangeValid()) {
    Log(llError, "Download canceled, no range to fetch");
    Conn().ConnState = csStopped;
    return TStep::Final;
  }
  int64_t start;
  {
    TLockGuard g(EngineLock);
    TRangeInfo& r = t.Ranges[range_];
    // What an earlier transfer of the range received was written and counted: the transfer goes
    // on after it.
    CommitReceivedBytes(r);
    start = r.RangeStart;
    if (r.RangeStart > r.RangeEnd) {
      Conn().ConnState = csDone;
      return TStep::RangeFinished;
    }
  }
  const std::string partial = t.LocalFile + ".sv@";
  try {
    out_ = std::make_unique<TFileStream>(partial, fmOpenWrite | fmShareDenyNone);
  } catch (const std::exception&) {
    Log(llError, "Download canceled, Failed to open file");
    Conn().ConnState = csStopped;
    return TStep::Final;
  }
  TFtpClient& c = *s_.Client;
  c.Options = ftpNoAutoResumeAt;
  // The whole 64-bit position: files above 4 GiB resume where they were. A server that refused
  // to resume sends the file from its start; the bytes before the range are passed over.
  const bool fromStart = T().ResumeSupported == 0 && start > 0;
  c.ResumeAt = fromStart ? 0 : start;
  s_.SkipBytes = fromStart ? start : 0;
  if (fromStart) Log(llProgress, "Receiving from the start of the file, the first " + IntToStr(start) + " bytes are passed over");
  c.Passive = PassiveMode == 1;
  Conn().ConnState = csRunning;
  c.ShareMode = ftpShareDenyNone;
  c.LocalStream = out_.get();
  c.ByteCount = 0;
  c.HostFileName = RemotePath();
  Log(llProgress, "Start receiving data...");
  th_.NextRangePending = 0;
  Tick();
  c.RestGet();
  Tick();

  // 10. After the transfer.
  {
    TLockGuard g(EngineLock);
    if (RangeValid() && t.Ranges[range_].RangeStart > t.Ranges[range_].RangeEnd) Conn().ConnState = csDone;
  }
  const int32_t state = Conn().ConnState;
  // The server ended the transfer with an error while this connection was still receiving
  // (an end that the connection or a stop caused is no failure of the server's).
  if (Status() >= 500 && state == csRunning && lastCommand_ == "REST") {
    // The server does not resume: asking again at a position gets the same answer. The task
    // stops asking, and the range is fetched again from the start of the file on this session.
    Log(llError, "The server refuses to resume at " + IntToStr(start) + ", receiving from the start of the file");
    t.ResumeSupported = 0;
    ReleaseOutput();
    return TStep::Transfer;
  }
  if (Status() >= 400 && state == csRunning) {
    th_.NextRangePending = 1;
    CommitRangeProgress(th_, range_);
    ReleaseOutput();
    AbortClient();
    FailureLog("Error, wait", "retry");
    {
      TLockGuard g(EngineLock);
      Tick();
    }
    RetryWait();
    if (Conn().ConnState == csStopped) {
      th_.NextRangePending = 0;
      stopped_ = true;
      return TStep::Final;
    }
    return EndDispatch();
  }
  switch (state) {
    case csStopped:
      if (t.RangeCount > 0 && RangeValid())
        Log(llProgress, "Download canceled, " + IntToStr(t.Ranges[range_].RangeReceived) + "Bytes");
      CommitRangeProgress(th_, range_);
      ReleaseOutput();
      AbortClient();
      return EndDispatch();
    case csFailed:
      CommitRangeProgress(th_, range_);
      ReleaseOutput();
      AbortClient();
      return EndDispatch();
    case csDone:
      ReleaseOutput();
      if (th_.NextRangePending) return EndDispatch();
      return TStep::RangeFinished;
    default:
      // The server ended the transfer before the range was complete: what came is kept.
      CommitRangeProgress(th_, range_);
      ReleaseOutput();
      return EndDispatch();
  }
}

// 11. The range is finished: this connection leaves the task; it may go on with a waiting task.
TStep TFtpRun::RangeFinished(bool& done, bool& result) {
  bool last;
  {
    TLockGuard g(FtpLock);
    last = LeaveActiveConnection(th_);
    RepaintThreadTaskNode(th_.TaskIndex);
  }
  done = true;
  result = true;
  if (!Chain(last, result)) return TStep::Final;
  done = false;
  return EndDispatch();
}

// The waiting task k goes on over this session: on the main thread (where the scheduler takes
// tasks from the queue) it is checked and taken out of the queue, made ready and set running.
bool TFtpRun::ClaimChainedTask(int k, bool& resume) {
  bool ok = false;
  const TFtpLogin login = s_.Login;
  auto claim = [&] {
    if (!ValidTaskIndex(k)) return;
    DownTaskInfo& b = Task(k);
    const int32_t state = b.State;
    if ((state != tsWaiting && state != tsQueued) || !WaitingQueue.Contains(std::to_string(k))) return;
    if (FtpTaskLogin(k) != login) return;
    // As the Start command decides: a task with received bytes that can resume resumes.
    resume = b.DownloadedSize > 0 && b.ResumeSupported == 1;
    if (!resume && !PrepareLocalFile(k)) return;
    WaitingQueue.RemoveAll(std::to_string(k));
    {
      TLockGuard g(EngineLock);
      b.StopRequested = 0;
      // A new run of the task: its end is still to be settled.
      b.RunSettled = 0;
      if (b.ConnLogs.empty()) ResizeConnLogs(b, 1);
      b.State = tsRunning;
      b.StateText = TaskStateText(k);
      if (b.CheckMode != 2) RunningList.AddUnique(std::to_string(k));
      const int site = SiteIndexOfTask(k);
      if (site > 0) ++Sites.Item(site).RunningCount;
    }
    RecountTaskCounters();
    ok = true;
  };
  SynchronizeCall(claim);
  return ok;
}

// 12. Chaining: true when the run goes on with another task on this session.
bool TFtpRun::Chain(bool lastConnection, bool& result) {
  if (!s_.ChainNextTask) return false;
  if (!lastConnection && RunningTaskCount >= MaxDownTaskQuan) return false;
  const int k = s_.ChainedTaskIndex;
  if (k <= 0) {
    s_.ChainNextTask = 0;
    result = false;
    return false;
  }
  const int from = th_.TaskIndex;
  const int conn = th_.ConnectionNo;
  const int slot = Conn().ThreadSlot;
  bool resume = false;
  if (!ClaimChainedTask(k, resume)) {
    s_.ChainNextTask = 0;
    return false;
  }
  {
    // The connection record left behind no longer names this thread.
    TLockGuard g(EngineLock);
    if (Conn().ThreadSlot == slot) Conn().ThreadSlot = 0;
  }
  // The task left behind ends here, as the driver would end it after this run; when another
  // connection is about to start, that one ends the run and gives the site back.
  if (lastConnection && EndTaskRun(th_)) ReleaseSite(th_);
  {
    TLockGuard g(FtpLock);
    TLockGuard e(EngineLock);
    RemoveRunningConnection(from, conn, slot);
    th_.TaskIndex = k;
    th_.ConnectionNo = 1;
    AddRunningConnection(k, 1, slot);
  }
  DownTaskInfo& b = T();
  th_.StartMode = resume ? kStartResume : kStartNew;
  th_.TotalSize = 0;
  s_.RemoteSize = b.FileSize;
  b.ProtocolVariant = kFtpVariant;
  SplitTaskUrl(th_, k);
  th_.UrlUser = s_.Login.User;
  th_.UrlPassword = s_.Login.Password;
  th_.ListFileName = FtpListFileName(k, 1);
  s_.ListFileName = th_.ListFileName;
  // The run's counters start again for the new task.
  th_.LeftActive = 0;
  th_.LastConnection = 0;
  th_.SlotReleased = 0;
  th_.SlotKept = 0;
  th_.SiteReleased = 0;
  {
    TLockGuard g(FtpLock);
    TLockGuard e(EngineLock);
    ++b.ActiveConnCount;
  }
  RepaintThreadTaskNode(k);
  th_.NextRangePending = 0;
  stopped_ = false;
  attempts_ = 0;
  range_ = -1;
  Conn().ConnState = csRunning;
  Conn().ThreadSlot = slot;
  Conn().RangeNo = 0;
  s_.Client->HostFileName = RemotePath();
  RefreshTaskInList(k);
  return true;
}

// 13. The final bookkeeping of the connection. The connection that leaves no other running has
// the driver settle the task after the run; an empty folder counts as finished there.
TStep TFtpRun::Final() {
  ReleaseOutput();
  bool last;
  {
    TLockGuard g(FtpLock);
    {
      // A connection that ends here without a result has failed, and says so before it leaves
      // the run: the connection that ends the run next must not take it for one still receiving
      // and leave the end to it.
      TLockGuard e(EngineLock);
      const int32_t state = Conn().ConnState;
      if (state == csRunning || state == csConnecting) Conn().ConnState = csFailed;
    }
    last = LeaveActiveConnection(th_);
    RepaintThreadTaskNode(th_.TaskIndex);
  }
  if (last) {
    DownTaskInfo& t = T();
    if (t.LengthMode == 1 && t.FileSize == 0 && t.State == tsRunning) Conn().ConnState = csDone;
  }
  return TStep::Final;
}

bool TFtpRun::Run() {
  bool result = true;
  TStep step = TStep::Final;
  try {
    step = Entry();
    for (;;) {
      switch (step) {
        case TStep::Login:
          step = Login();
          break;
        case TStep::Type:
          if (!s_.Client) {
            step = TStep::Login;
            break;
          }
          step = Type();
          break;
        case TStep::List:
          step = List();
          break;
        case TStep::TypeAfterList:
          step = TypeAfterList();
          break;
        case TStep::FolderOrSize:
          step = FolderOrSize();
          break;
        case TStep::Size:
          step = Size();
          break;
        case TStep::Ranges:
          step = Ranges();
          break;
        case TStep::Transfer:
          step = Transfer();
          break;
        case TStep::RangeFinished: {
          bool done = false;
          step = RangeFinished(done, result);
          if (done) return result;
          break;
        }
        case TStep::Final:
          Final();
          return result;
      }
    }
  } catch (const std::exception& e) {
    Log(llError, std::string("Download canceled: ") + e.what());
    if (ValidTaskIndex(th_.TaskIndex)) Conn().ConnState = csStopped;
    Final();
    return true;
  }
}

}  // namespace

std::string FtpRemotePath(const std::string& urlPath) {
  std::string p = urlPath;
  if (!p.empty() && p[0] == '/') p.erase(0, 1);
  std::string decoded;
  return PercentUnescaped(p, decoded) ? decoded : p;
}

bool FtpDownloadRun(TDelvorThread& th) {
  if (!ValidTaskIndex(th.TaskIndex) || th.ConnectionNo < 1) return false;
  TFtpRun run(th);
  return run.Run();
}

void InstallFtpDownload() {
  TDriverHooks h = DriverHooks();
  h.FtpDownloadRun = FtpDownloadRun;
  InstallDriverHooks(h);
}
