// The zip preview thread: lists the entries of a zip archive on an HTTP server from its tail.
// One runs per request (WM_USER+27); WM_USER+28 cancels the preview of a task. The body is
// installed by the zip preview code.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "app/engine/WorkerHooks.h"
#include "platform/Threads.h"

class TVKDownThread : public TWorkerThread {
 public:

  int64_t PreviewTask = 0;  // 1-based task index (set before Resume); also: TaskIndex
  TAbortHook PreviewHttp;   // the client of the current request; also: Client

 protected:
  void Execute() override;
};

// Installs the body. Without one the preview ends at once as failed (ZipPreviewState 3).
void SetZipPreviewBody(std::function<void(TVKDownThread&)> body);

// Main thread: every preview thread started, in start order; an entry becomes nullptr when its
// thread ends. Its size is ZipPreviewThreadCount.
extern std::vector<TVKDownThread*> ZipPreviewThreads;
// The first running preview thread of the task, nullptr when none.
TVKDownThread* FindZipPreviewThread(int64_t taskIndex);

// The OnTerminate of a preview thread (main thread): clears its entry.
void ZipPreviewThreadEnded(TThread* thread);
