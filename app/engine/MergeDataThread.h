// The merge thread: joins the partial files of the tasks in MergeQueue on a worker thread. At most
// one runs; the main window starts it on WM_USER+5. The body is installed by the finishing code
// (RunMergeQueue).
//
// The queue is appended by RequestMerge on the main thread and read and shortened by the thread.
// MergeQueueLock serialises the two, and the thread clears MergeRunning under it in the same
// step in which it finds the queue empty: a request added while the thread is ending is either
// seen by that thread, or finds MergeRunning clear and starts a new thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "app/engine/WorkerHooks.h"
#include "platform/Threads.h"

class TMergeDataThread : public TWorkerThread {
 public:
  // Clears MergeRunning unless the body has done so already under the queue lock.
  ~TMergeDataThread() override;

  uint8_t MergeMode = 0;  // 1 nothing, 2 ASF join, 3 RealMedia join (set before Resume)
  // Set by the body when it cleared MergeRunning itself.
  bool RunningFlagReleased = false;

 protected:
  void Execute() override;
};

// Installs the body (the joins of the queued tasks). Without one the thread reports on standard
// error that merging is not available and ends; the queue keeps its entries.
void SetMergeBody(std::function<void(TMergeDataThread&)> body);

extern std::atomic<uint8_t> MergeRunning;  // a merge thread exists; also: MergeThreadRunning
extern std::atomic<uint8_t> MergeRestart;  // a join ended by an exception: stop the old thread; also: MergeFailed
extern std::atomic<int32_t> MergeQueuedCount;  // requests queued and not yet handled
extern std::mutex MergeQueueLock;          // around the queue's add, read-first and delete
// Main thread: the running merge thread, nullptr once it has ended.
extern TMergeDataThread* MergeThread;

// The OnTerminate of the merge thread (main thread): forgets MergeThread.
void MergeThreadEnded(TThread* thread);

// Main thread, the "Merge RealMedia Data" request for a task: a positive index is queued and
// WM_USER+5 posted with wParam 2 (ASF join) and lParam the task index. False for 0 or less.
bool RequestMerge(int taskIndex);

// The merge thread's body: while MergeQueue has entries, joins the first one's parts by the
// thread's MergeMode, sets the task finished (or in error when the join failed) and removes the
// entry. A thread asked to end (Terminate) stops before the next entry and, when entries are
// left, posts WM_USER+5 again so that a new thread takes them.
void RunMergeQueue(TMergeDataThread& th);
