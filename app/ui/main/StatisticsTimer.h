// One tick of the main window's statistics timer (StatTimerTimer), without the window: the byte
// counters that the connection threads keep in each running task become its speed, elapsed and
// remaining time; the overall speed gives the speed label's text; the files of deleted tasks
// whose connections have ended are removed.
//
// Runs on the main thread. The counters are read without EngineLock: a value may be one write
// behind, which the next tick corrects; nothing here waits for a worker.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The running byte total of all tasks, grown by each tick from the tasks' DownloadedSize (the
// bytes on disk), its value at the previous tick and the overall speed (bytes per second), all
// zeroed by ResetStatistics (the create handler). The data paths' own count, TotalBytesReceived,
// is not part of it: both together would count every byte twice.
extern int64_t StatisticsBytesTotal;
extern int64_t PreviousTotalBytes;
extern int64_t OverallSpeed;
void ResetStatistics();

// What the capture library reports of one of its recordings, by the task's record id.
struct TRecordingProgress {
  int64_t RecordedSize = 0;
  int64_t TotalSize = 0;
  int32_t Percent = 0;
};
// Reads the recording's progress; false when it cannot be had (the task then keeps its counters).
// Empty: the entry points GetRecordedSize, GetTotalSize and GetRecordPercent of the loaded
// capture library `Ravelin` are asked, when it has them.
extern std::function<bool(int32_t recordId, TRecordingProgress& out)> RecordingProgressSource;

// The speed label: with the size unit setting 1 whole bytes (" byte/s"), else kilobytes with one
// decimal ("k/s"), "0k/s" below 0.1.
std::string SpeedLabelText(int64_t bytesPerSecond, int32_t sizeUnit);
// One task's step of a tick; periodSeconds 0 leaves the speed unchanged.
void UpdateTaskStatistics(int taskIndex, int periodSeconds, int intervalMs);

// The capture page's animation while capture runs: step k (0..6, any value wraps) is the k-th of
// "Sniff", "Sniffi", "Sniffin", "Sniffing", "Sniffing.", "Sniffing..", "Sniffing...".
// CaptureAnimationStep is the step shown last; each tick while capture runs takes the next one.
extern int CaptureAnimationStep;
std::string CaptureAnimationText(int step);
// The capture page's status line: while capture runs the animation's text of the current step,
// then where capture runs (CaptureStatusText); else only CaptureStatusText.
std::string CapturePageStatus();

// One tick: nothing while the program exits. Returns the speed label's new text (the speed of
// zero while no task runs), empty while the program exits.
std::string StatTimerTick(int periodSeconds, int intervalMs);
