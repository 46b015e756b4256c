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
  if (percent) {
    // The library has no percent for a live stream (-1): the task records a live one.
    const int32_t p = percent(taskIndex);
    if (p < 0)
      t.LiveStream = 1;
    else
      t.Percent = p;
  }
  if (duration) t.TimeLength = duration(taskIndex);
}

void PollRtmpLibraryProgress(int taskIndex) {
  if (!ValidTaskIndex(taskIndex)) return;
  TLockGuard g(RtmpEntryLock);
  ReadRtmpLibraryProgress(taskIndex, Task(taskIndex));
}
