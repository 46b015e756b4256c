// The merge thread: joins the partial files of the tasks in MergeQueue on a worker thread. At most
// one runs; the main window starts it on WM_USER+5. The body is installed by the joining code.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "app/engine/WorkerHooks.h"
#include "platform/Threads.h"

class TMergeDataThread : public TWorkerThread {
 public:
  // Clears MergeRunning.
  ~TMergeDataThread() override;

  uint8_t MergeMode = 0;  // 1 nothing, 2 ASF join, 3 RealMedia join (set before Resume)

 protected:
  void Execute() override;
};

// Installs the body (the joins of the queued tasks). Without one the thread reports on standard
// error that merging is not available and ends; the queue keeps its entries.
void SetMergeBody(std::function<void(TMergeDataThread&)> body);

extern std::atomic<uint8_t> MergeRunning;  // a merge thread exists; also: MergeThreadRunning
extern std::atomic<uint8_t> MergeRestart;  // a join ended by an exception: stop the old thread; also: MergeFailed
// Main thread: the running merge thread, nullptr once it has ended.
extern TMergeDataThread* MergeThread;

// The OnTerminate of the merge thread (main thread): forgets MergeThread.
void MergeThreadEnded(TThread* thread);
