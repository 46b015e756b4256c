#include "app/engine/RtmpLibraryEntries.h"

#include "app/core/TaskStore.h"
#include "app/engine/TaskDriver.h"
#include "platform/Sync.h"

void ReadRtmpLibraryProgress(int taskIndex, DownTaskInfo& t) {
  auto size = reinterpret_cast<TGetReceivedSize>(t.GetReceivedSizeProc);
  auto stamp = reinterpret_cast<TGetReceivedTimestamp>(t.GetReceivedTimestampProc);
  auto percent = reinterpret_cast<TGetPercent>(t.GetPercentProc);
  auto duration = reinterpret_cast<TGetTotalDuration>(t.GetTotalDurationProc);
  if (size) {
    const int64_t bytes = size(taskIndex);
    if (bytes != t.DownloadedSize) {
      t.DownloadedSize = bytes;
      if (SavePellDownLog* r = ConnectionRecord(t, 1)) r->LastTick = GetTickCount64();
    }
  }
  if (stamp) t.StreamPosition = stamp(taskIndex);
  if (percent) t.Percent = percent(taskIndex);
  if (duration) t.TimeLength = duration(taskIndex);
}

void PollRtmpLibraryProgress(int taskIndex) {
  if (!ValidTaskIndex(taskIndex)) return;
  TLockGuard g(RtmpEntryLock);
  ReadRtmpLibraryProgress(taskIndex, Task(taskIndex));
}
