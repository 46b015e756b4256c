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

int64_t Length(const TRangeInfo& r) { return r.RangeEnd - r.RangeStart + 1; }
// Not complete: bytes remain before its end.
bool Open(const TRangeInfo& r) { return r.RangeStart <= r.RangeEnd; }

SavePellDownLog* ConnOf(DownTaskInfo& t, int conn) {
  if (conn < 1 || conn > static_cast<int>(t.ConnLogs.size())) return nullptr;
  return &t.ConnLogs[conn - 1];
}

// A connection that is still logging in is told to start again (with what is left of its range
// when restart is set) once its current request is over.
void RestartOwner(DownTaskInfo& t, int conn, bool restart) {
  SavePellDownLog* c = ConnOf(t, conn);
  if (!c) return;
  if (restart) DelvorThreads.WithThread(c->ThreadSlot, [](TDelvorThread& other) { other.NextRangePending = 1; });
  c->ConnState = csStopped;
}

void SetPercent(DownTaskInfo& t) {
  const int64_t size = t.FileSize;
  if (size > 0)
    t.Percent = static_cast<int32_t>(std::min<int64_t>(100, t.DownloadedSize * 100 / size));
  else
    t.Percent = 0;
}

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

  bool abortOwn = false;
  try {
    TLockGuard guard(EngineLock);
    const int n = RangeTableCount(t.Ranges, t.RangeCount);
    const int i = me->RangeNo - 1;
    if (i < 0 || i >= n) return false;
    TRangeInfo& r = t.Ranges[i];
    if (Length(r) <= r.RangeReceived) return false;  // satisfied earlier

    // Count the block; what lies beyond the range end is over.
    int64_t over = 0;
    if (Length(r) > r.RangeReceived + d) {
      t.DownloadedSize += d;
      SetPercent(t);
      r.RangeReceived += d;
    } else {
      over = r.RangeReceived + d - Length(r);
      t.DownloadedSize += Length(r) - r.RangeReceived;
      r.RangeReceived = Length(r);
    }
    SavePending = 1;
    if (r.RangeReceived < Length(r)) return false;

    const int64_t minBlock = TakeOverBlockBytes();

    // Continuation: the stream runs on into an idle successor. The bytes of the block beyond
    // the range count for the part taken; should they pass that part too, the search repeats.
    for (;;) {
      int k = -1;
      for (int j = 0; j < n; ++j) {
        if (j == i) continue;
        const TRangeInfo& q = t.Ranges[j];
        if (!Open(q) || q.RangeReceived != 0 || q.RangeStart != r.RangeEnd + 1) continue;
        const SavePellDownLog* owner = q.RangeOwner > 0 ? ConnOf(t, q.RangeOwner) : nullptr;
        if (owner && owner->ConnState == csRunning) continue;
        k = j;
        break;
      }
      if (k < 0) break;
      TRangeInfo& q = t.Ranges[k];
      const int64_t len = Length(q);
      const int ownerNo = q.RangeOwner;
      int64_t taken;
      if (len > minBlock) {
        taken = len / 2;
        r.RangeEnd += taken;
        q.RangeStart = r.RangeEnd + 1;
      } else {
        taken = len;
        r.RangeEnd = q.RangeEnd;
        q.RangeStart = r.RangeEnd + 1;
        if (ownerNo > 0) StopTaskConnection(t, ownerNo);
      }
      const int64_t counted = std::min(over, taken);
      r.RangeReceived += counted;
      r.RangeState = 0;
      t.DownloadedSize += counted;
      over -= counted;
      SavePellDownLog* owner = ownerNo > 0 ? ConnOf(t, ownerNo) : nullptr;
      if (owner && owner->ConnState == csConnecting) {
        // Its owner has not started fetching: it starts again with what is left of the range.
        q.RangeReceived = 0;
        RestartOwner(t, ownerNo, Open(q));
      }
      if (r.RangeReceived < Length(r)) return false;  // the client keeps receiving
    }

    // No continuation: this range is done.
    r.RangeOwner = 0;
    r.RangeState = 2;
    FtpLog(s, llSuccess, "This thread finished");

    // A server that does not resume would send a new range from the start of the file again:
    // the connection takes no other range then.
    const bool canResume = t.ResumeSupported != 0;

    // A free range: this connection takes its place and starts again there.
    for (int k = 0; canResume && k < n; ++k) {
      if (k == i) continue;
      TRangeInfo& q = t.Ranges[k];
      if (!Open(q) || q.RangeState != 0 || q.RangeOwner != 0) continue;
      r.RangeStart = q.RangeStart;
      r.RangeEnd = q.RangeEnd;
      q.RangeStart = r.RangeEnd + 1;
      r.RangeReceived = 0;
      r.RangeState = 1;
      r.RangeOwner = th.ConnectionNo;
      FtpLog(s, llProgress,
             "Continue download, From " + IntToStr(r.RangeStart) + " To " + IntToStr(r.RangeEnd));
      th.NextRangePending = 1;
      th.StartMode = 3;
      me->ConnState = csDone;
      abortOwn = true;
      break;
    }

    // Split: the second half of the largest range still being fetched.
    if (!abortOwn && canResume) {
      int k = -1;
      int64_t most = 0;
      for (int j = 0; j < n; ++j) {
        if (j == i) continue;
        const TRangeInfo& q = t.Ranges[j];
        if (!Open(q) || q.RangeOwner <= 0) continue;
        const int64_t rest = Length(q) - q.RangeReceived;
        if (rest > most) {
          most = rest;
          k = j;
        }
      }
      if (k >= 0 && most > minBlock) {
        TRangeInfo& q = t.Ranges[k];
        r.RangeStart = q.RangeStart + q.RangeReceived + most / 2;
        r.RangeEnd = q.RangeEnd;
        r.RangeReceived = 0;
        r.RangeOwner = th.ConnectionNo;
        r.RangeState = 0;
        q.RangeEnd = r.RangeStart - 1;
        th.NextRangePending = 1;
        me->ConnState = csDone;
        th.StartMode = 3;
        abortOwn = true;
      }
    }

    // Nothing left.
    if (!abortOwn) {
      th.NextRangePending = 0;
      me->ConnState = csDone;
      if (r.RangeEnd == t.FileSize - 1) {
        // The transfer runs out by itself with the end of the file; the session may go on with
        // a waiting task of the same login.
        s.ChainNextTask = 0;
        s.ChainedTaskIndex = NextFtpTaskOnHost(s.Login);
        if (s.ChainedTaskIndex > 0) {
          s.ChainNextTask = 1;
          s.DisplayEnabled = 0;
        }
      } else {
        abortOwn = true;  // the bytes after this range belong to other ranges
      }
    }
  } catch (const std::exception&) {
    return false;
  }
  return abortOwn;
}
