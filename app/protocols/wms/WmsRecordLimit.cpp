#include "app/protocols/wms/WmsRecordLimit.h"

#include <algorithm>
#include <limits>
#include <string>

#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/engine/TaskDriver.h"
#include "app/protocols/wms/WmsConnection.h"
#include "platform/Strings.h"
#include "platform/Sync.h"

namespace {

int64_t RecordedBytes(const DownTaskInfo& t) { return t.DownloadedSize + t.DownloadedSize2; }

int32_t Clamped(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, 0, std::numeric_limits<int32_t>::max()));
}

}  // namespace

TRecordLimit RecordLimitOf(const DownTaskInfo& t) {
  TRecordLimit l;
  if (const TLiveBroadcaseInfo* lb = LiveBroadcastOfTask(t)) {
    // The broadcast's own limit, which its entry keeps in the task list: the task's copy of a
    // time limit is not stored, so after a restart only the entry still has it.
    if (lb->LimitOn == 0) return l;
    if (lb->TimeLimitOn != 0 && lb->TimeLimit > 0) {
      l.Kind = TRecordLimit::kTime;
      l.Left = int64_t{lb->TimeLimit} * 1000 - lb->TimeDone;
    } else if (lb->TimeLimitOn == 0 && lb->SizeLimitOn != 0 && lb->SizeLimit > 0) {
      l.Kind = TRecordLimit::kSize;
      l.Left = int64_t{lb->SizeLimit} - lb->SizeDone;
    }
    return l;
  }
  if (t.RecordTimeLimit > 0) {
    l.Kind = TRecordLimit::kTime;
    l.Left = int64_t{t.RecordTimeLimit} * 1000;
  } else if (t.RecordSizeLimit > 0) {
    l.Kind = TRecordLimit::kSize;
    l.Left = t.RecordSizeLimit;
  }
  return l;
}

bool RecordLimitReached(const TRecordLimit& limit, int64_t recordedMs, const DownTaskInfo& t) {
  if (t.LiveStream == 0) return false;
  switch (limit.Kind) {
    case TRecordLimit::kTime: return recordedMs >= limit.Left;
    case TRecordLimit::kSize: return RecordedBytes(t) >= limit.Left;
    case TRecordLimit::kNone: break;
  }
  return false;
}

void ContinueLiveBroadcast(TWmsConnection& c) {
  DownTaskInfo& t = c.Task();
  std::string line;
  {
    TLockGuard g(EngineLock);
    if (t.LiveStream == 0 || t.StopRequested != 0 || c.ConnState() != csDone) return;
    TLiveBroadcaseInfo* lb = LiveBroadcastOfTask(t);
    if (!lb || lb->LimitOn == 0) return;
    // A part that recorded nothing brings the total no nearer: a server that ends every
    // broadcast at once gets no endless chain of tasks.
    if (lb->TimeLimitOn != 0) {
      const int64_t ms = c.RecordedMs();
      if (ms <= 0 || lb->TimeDone + ms >= int64_t{lb->TimeLimit} * 1000) return;
      lb->TimeDone = Clamped(lb->TimeDone + ms);
      line = "Have not finished the defined <Record time length>, continue...";
    } else if (lb->SizeLimitOn != 0) {
      const int64_t bytes = RecordedBytes(t);
      if (bytes <= 0 || lb->SizeDone + bytes >= int64_t{lb->SizeLimit}) return;
      lb->SizeDone = Clamped(lb->SizeDone + bytes);
      line = "Have not finished the defined <Record Data Size>, continue...";
    } else {
      return;
    }
    t.Memo = Trim(t.Memo + "\r\n" + line);
    TAddTaskParams p;
    p.URL = Trim(lb->URL);
    p.CategoryKey = Trim("!" + IntToStr(lb->Id));
    p.Memo = "Continue \"" + t.SaveName + "\"";
    p.QueuePlace = 1;
    p.SizeLimit = lb->SizeLimitOn != 0 ? lb->SizeLimit : 0;
    p.TimeLimit = lb->TimeLimitOn != 0 ? lb->TimeLimit : 0;
    p.ThreadCount = 1;
    p.Queue = true;
    p.StopAtBroadcastEnd = t.StopAtBroadcastEnd;
    p.CapturedHeadersMode = -1;
    const int added = AddTaskIndex(p);
    if (added > 0) {
      // The continuation ends with the recording window of the task it continues.
      Task(added).ScheduleEndDate = t.ScheduleEndDate;
      ++lb->RecordCount;
      ++lb->RunningCount;
      ++lb->RecordTally;
    }
  }
  c.Log(llProgress, line);
}
