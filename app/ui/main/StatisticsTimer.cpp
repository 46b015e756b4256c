#include "app/ui/main/StatisticsTimer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <iterator>
#include <vector>

#include "app/core/ProgramStart.h"
#include "app/core/Settings.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/core/TaskView.h"
#include "app/engine/RtmpLibraryEntries.h"
#include "app/engine/SystemLibraries.h"
#include "app/ui/main/CaptureControl.h"
#include "app/ui/main/TaskCommands.h"
#include "platform/Strings.h"

int64_t StatisticsBytesTotal = 0;
int64_t PreviousTotalBytes = 0;
int64_t OverallSpeed = 0;
std::function<bool(int32_t recordId, TRecordingProgress& out)> RecordingProgressSource;

namespace {

// The capture library's progress entry points, resolved when the library was loaded.
bool RavelinProgress(int32_t recordId, TRecordingProgress& out) {
  if (!Ravelin.GetRecordedSize || !Ravelin.GetTotalSize || !Ravelin.GetRecordPercent) return false;
  out.RecordedSize = Ravelin.GetRecordedSize(0, recordId);
  out.TotalSize = Ravelin.GetTotalSize(0, recordId);
  out.Percent = static_cast<int32_t>(Ravelin.GetRecordPercent(0, recordId));
  return true;
}

int64_t RoundDiv(double a, double b) { return static_cast<int64_t>(std::llround(a / b)); }

// The running tasks as the last walk over the list found them, with what that walk saw: the
// count of State changes into or out of running, the list's generation and its length. A tick
// walks the list again only when one of them moved, so that a long idle list is not read
// through each second.
struct TRunningTasks {
  std::vector<int> Indices;
  uint64_t Changes = ~0ull;
  uint64_t Generation = ~0ull;
  int Count = -1;
};
TRunningTasks g_running;

std::vector<int> RunningTasks() {
  const uint64_t changes = RunningStateChanges.load(std::memory_order_acquire);
  const uint64_t generation = Tasks.Generation();
  const int n = TaskCount;
  if (changes != g_running.Changes || generation != g_running.Generation || n != g_running.Count) {
    g_running.Indices.clear();
    for (int i = 1; i <= n; ++i)
      if (Task(i).State == tsRunning) g_running.Indices.push_back(i);
    g_running.Changes = changes;
    g_running.Generation = generation;
    g_running.Count = n;
  }
  return g_running.Indices;
}

}  // namespace

void ResetStatistics() {
  TotalBytesReceived = 0;
  StatisticsBytesTotal = 0;
  PreviousTotalBytes = 0;
  OverallSpeed = 0;
  CaptureAnimationStep = 0;
  g_running = TRunningTasks{};
}

std::string SpeedLabelText(int64_t bytesPerSecond, int32_t sizeUnit) {
  if (sizeUnit == 1) return IntToStr(bytesPerSecond) + " byte/s";
  const double k = static_cast<double>(bytesPerSecond) / 1024.0;
  if (k < 0.1) return "0k/s";
  return FormatFloat("0.0", k) + "k/s";
}

void UpdateTaskStatistics(int taskIndex, int periodSeconds, int intervalMs) {
  if (!ValidTaskIndex(taskIndex)) return;
  DownTaskInfo& t = Task(taskIndex);
  try {
    // A download through an outside RTMP library counts in the library.
    if (t.StreamKind == skFlashRtmp) PollRtmpLibraryProgress(taskIndex);
    if (t.RecordFlag != 0) {
      TRecordingProgress p;
      const bool known = RecordingProgressSource ? RecordingProgressSource(t.RecordId, p) : RavelinProgress(t.RecordId, p);
      if (known) {
        t.DownloadedSize = p.RecordedSize;
        t.FileSize = p.TotalSize;
        t.Percent = p.Percent;
      }
    }
    const int64_t downloaded = t.DownloadedSize;
    const int64_t delta = downloaded - t.LastDownloadedSize;
    // A counter that went back (a range fetched again) adds nothing to the total.
    if (delta > 0) StatisticsBytesTotal += delta;
    if (periodSeconds > 0) {
      const int64_t speed = RoundDiv(static_cast<double>(delta), periodSeconds);
      t.Speed = static_cast<int32_t>(speed < 0 ? 0 : std::min<int64_t>(speed, INT32_MAX));
    }
    t.LastDownloadedSize = downloaded;
    t.ElapsedTime = t.ElapsedTime + static_cast<int32_t>(std::lround(intervalMs / 1000.0));
    const int64_t size = t.FileSize;
    const int32_t speed = t.Speed;
    if (t.LiveStream == 1 || (size <= 0 && t.ContentLength == -1)) {
      t.RemainingTime = -1;
    } else if (speed > 0 && size >= downloaded) {
      t.RemainingTime = static_cast<int32_t>(std::min<int64_t>(RoundDiv(static_cast<double>(size - downloaded), speed), INT32_MAX));
    } else {
      t.RemainingTime = -1;
    }
  } catch (const std::exception&) {
    t.RemainingTime = -1;
  }
}

int CaptureAnimationStep = 0;

std::string CaptureAnimationText(int step) {
  static const char* const kTexts[] = {"Sniff",     "Sniffi",     "Sniffin",    "Sniffing",
                                       "Sniffing.", "Sniffing..", "Sniffing..."};
  const int n = static_cast<int>(std::size(kTexts));
  return kTexts[((step % n) + n) % n];
}

std::string CapturePageStatus() {
  if (!SnifferRunning) return CaptureStatusText();
  return CaptureAnimationText(CaptureAnimationStep) + "   " + CaptureStatusText();
}

std::string StatTimerTick(int periodSeconds, int intervalMs) {
  if (ExitInProgress == 1 || ProgramExiting) return "";
  if (SnifferRunning) CaptureAnimationStep = (CaptureAnimationStep + 1) % 7;
  const int64_t total = StatisticsBytesTotal;
  if (periodSeconds > 0) OverallSpeed = RoundDiv(static_cast<double>(total - PreviousTotalBytes), periodSeconds);
  // Once nothing runs the label says so, instead of keeping the last rate for ever.
  const std::string label = SpeedLabelText(RunningTaskCount > 0 ? OverallSpeed : 0, DispSizeUnit);
  PreviousTotalBytes = total;

  for (const int i : RunningTasks())
    if (Task(i).State == tsRunning) UpdateTaskStatistics(i, periodSeconds, intervalMs);

  // Files of deleted tasks go once their connections have ended.
  RunPendingFileDeletes();
  ShowTaskInfo(CurrentTaskIndex);
  return label;
}
