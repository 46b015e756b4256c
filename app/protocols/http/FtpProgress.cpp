#include "app/protocols/http/FtpProgress.h"

#include <algorithm>
#include <exception>

#include "app/core/Settings.h"
#include "app/core/TaskStore.h"
#include "app/engine/DelvorThread.h"
#include "app/engine/RangePlanning.h"
#include "app/engine/TaskDriver.h"
#include "app/engine/UrlSplit.h"
#include "platform/FtpCli.h"
#include "platform/Strings.h"
#include "platform/Sync.h"

namespace {

SavePellDownLog* ConnOf(DownTaskInfo& t, int conn) {
  if (conn < 1 || conn > static_cast<int>(t.ConnLogs.size())) return nullptr;
  return &t.ConnLogs[conn - 1];
}

// The owner of a range that another connection continued into keeps its upper part. An owner
// that is still logging in may have read the old start already: it is told to start again with
// what is left once its current request is over. Owners that are not receiving read their start
// anew when they fetch again.
void FtpOwnerRangeMoved(DownTaskInfo& t, int owner) {
  SavePellDownLog* c = ConnOf(t, owner);
  if (!c || c->ConnState != csConnecting) return;
  DelvorThreads.WithThread(c->ThreadSlot, [](TDelvorThread& other) { other.NextRangePending = 1; });
  c->ConnState = csStopped;
}

// The client of an FTP connection writes what RETR brings by itself: a range its owner is
// receiving is never continued into.
constexpr TRangeTakeOverRules kFtpTakeOver{false, FtpOwnerRangeMoved};

}  // namespace

TFtpLogin FtpTaskLogin(int taskIndex) {
  TFtpLogin l;
  if (!ValidTaskIndex(taskIndex)) return l;
  const DownTaskInfo& t = Task(taskIndex);
  TTaskAddress a = SplitTaskAddress(taskIndex, kFtpVariant);
  l.Host = a.Host;
  l.Port = a.Port;
  l.User = a.User;
  l.Password = a.Password;
  if (t.UseAuthentication == 1 && !t.AuthName.empty()) {
    l.User = t.AuthName;
    l.Password = t.AuthPassword;
  }
  return l;
}

int NextFtpTaskOnHost(const TFtpLogin& login) {
  for (const std::string& entry : WaitingQueue.Snapshot()) {
    int k = 0;
    if (!TryStrToInt(entry, k) || !ValidTaskIndex(k)) continue;
    const DownTaskInfo& t = Task(k);
    if (t.State != tsWaiting && t.State != tsQueued) continue;
    const std::string url = t.CurrentURL.empty() ? t.URL : t.CurrentURL;
    if (ProtocolOfUrl(url) != pkFtp) continue;
    if (FtpTaskLogin(k) == login) return k;
  }
  return 0;
}

void OnFtpProgress(TFtpSession& s) {
  TFtpClient* client = s.Client.get();
  if (!client) return;
  const int64_t d = client->ByteCount;
  client->ByteCount = 0;
  if (CountFtpProgress(s, d)) client->Abort();
}

bool CountFtpProgress(TFtpSession& s, int64_t d) {
  if (ProgramExiting) return false;
  TDelvorThread& th = s.Th;
  if (!ValidTaskIndex(th.TaskIndex)) return false;
  DownTaskInfo& t = Task(th.TaskIndex);
  SavePellDownLog* me = ConnOf(t, th.ConnectionNo);
  if (!me || me->ConnState != csRunning || d <= 0) return false;
  TotalBytesReceived += d;
  me->LastTick = GetTickCount64();
  if (s.SkipBytes > 0) {
    const int64_t skipped = std::min(d, s.SkipBytes);
    s.SkipBytes -= skipped;
    d -= skipped;
    if (d == 0) return false;
  }

  try {
    TLockGuard guard(EngineLock);
    SavePending = 1;
    const TRangeCommit counted = CommitRangeBytes(th, d, kFtpTakeOver);
    if (counted != TRangeCommit::kRangeDone) return false;  // the client keeps receiving
    FtpLog(s, llSuccess, "This thread finished");
    const int i = me->RangeNo - 1;
    switch (TakeNextRange(th)) {
      case TNextRange::kFreeRange: {
        const TRangeInfo& r = t.Ranges[static_cast<size_t>(i)];
        FtpLog(s, llProgress, "Continue download, From " + IntToStr(r.RangeStart) + " To " + IntToStr(r.RangeEnd));
        th.StartMode = 3;
        return true;
      }
      case TNextRange::kSplitRange:
        th.StartMode = 3;
        return true;
      case TNextRange::kNone:
        break;
    }
    if (me->ConnState == csStopped) return true;
    if (t.Ranges[static_cast<size_t>(i)].RangeEnd != t.FileSize - 1) return true;  // the bytes after it belong to other ranges
    // The transfer runs out by itself with the end of the file; the session may go on with a
    // waiting task of the same login.
    s.ChainNextTask = 0;
    s.ChainedTaskIndex = NextFtpTaskOnHost(s.Login);
    if (s.ChainedTaskIndex > 0) {
      s.ChainNextTask = 1;
      s.DisplayEnabled = 0;
    }
    return false;
  } catch (const std::exception&) {
    return false;
  }
}
