#include "app/engine/MergeDataThread.h"

#include <cstdio>

#include "app/core/TaskStore.h"
#include "app/core/TaskView.h"
#include "app/core/WindowMessages.h"
#include "app/engine/FinishDownload.h"
#include "app/engine/TaskDriver.h"
#include "app/engine/WorkerHooks.h"
#include "platform/Messages.h"
#include "platform/Strings.h"

std::atomic<uint8_t> MergeRunning{0};
std::atomic<uint8_t> MergeRestart{0};
std::atomic<int32_t> MergeQueuedCount{0};
std::mutex MergeQueueLock;
TMergeDataThread* MergeThread = nullptr;

namespace {
TWorkerBody<TMergeDataThread> mergeBody;

// The first queued entry, or (queue empty or the thread asked to end) false after MergeRunning
// was cleared in the same locked step.
bool NextMergeEntry(TMergeDataThread& th, std::string& entry, bool& entriesLeft) {
  std::lock_guard<std::mutex> g(MergeQueueLock);
  entriesLeft = !MergeQueue.Empty();
  if (entriesLeft && !th.Terminated()) {
    entry = MergeQueue[0];
    return true;
  }
  MergeRunning = 0;
  th.RunningFlagReleased = true;
  return false;
}

void MergeOne(TMergeDataThread& th, const std::string& entry) {
  int32_t i = 0;
  if (!TryStrToInt(entry, i) || !ValidTaskIndex(i)) return;
  std::string error;
  bool joined = false;
  try {
    joined = JoinTaskParts(i, th.MergeMode, nullptr, error);
  } catch (const std::exception& e) {
    MergeRestart = 1;
    error = std::string("Joining the stream parts failed: ") + e.what();
  }
  EndTaskJoin(i, joined, error);
  AfterTaskStateChange(i);
}
}  // namespace

void SetMergeBody(std::function<void(TMergeDataThread&)> body) { mergeBody.Set(std::move(body)); }

TMergeDataThread::~TMergeDataThread() {
  if (!RunningFlagReleased) MergeRunning = 0;
}

void TMergeDataThread::Execute() {
  auto body = mergeBody.Get();
  if (body)
    body(*this);
  else
    fprintf(stderr, "merge thread: merging is not available in this program, nothing was joined\n");
}

void MergeThreadEnded(TThread* thread) {
  if (MergeThread == thread) MergeThread = nullptr;
  NotifyWorkerEnded();
}

bool RequestMerge(int taskIndex) {
  if (taskIndex <= 0) return false;
  {
    std::lock_guard<std::mutex> g(MergeQueueLock);
    ++MergeQueuedCount;
    MergeQueue.Add(IntToStr(taskIndex));
  }
  PostMessage(MainWindowHandle, WM_START_MERGE_DATA, jmAsf, taskIndex);
  return true;
}

void RunMergeQueue(TMergeDataThread& th) {
  std::string entry;
  bool entriesLeft = false;
  while (NextMergeEntry(th, entry, entriesLeft)) {
    MergeOne(th, entry);
    {
      std::lock_guard<std::mutex> g(MergeQueueLock);
      --MergeQueuedCount;
      // Only this thread removes entries, and the main thread only appends: the first entry is
      // still the one just handled.
      MergeQueue.Delete(0);
    }
  }
  // Asked to end with work left: a new thread takes it.
  if (entriesLeft && MainWindowHandle != 0) PostMessage(MainWindowHandle, WM_START_MERGE_DATA, th.MergeMode, 0);
}
