// The update-check thread: fetches the version file and posts WM_USER+43 when a newer version is
// found. The main window starts it on WM_USER+18 while no check runs. The body is installed by
// the update-check code.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "app/engine/WorkerHooks.h"
#include "platform/Threads.h"

class TVKGetDataFromServerThread : public TWorkerThread {
 public:

  TAbortHook Client;  // the client of the version request (the new-version window aborts it)

 protected:
  void Execute() override;
};

// Installs the body. Without one the thread reports on standard error that no check was made.
void SetUpdateCheckBody(std::function<void(TVKGetDataFromServerThread&)> body);

extern std::atomic<uint8_t> UpdateCheckBusy;   // a check runs; also: UpdateCheckRunning
extern std::atomic<uint8_t> UpdateCheckDaily;  // low byte of WM_USER+18's wParam; also: UpdateCheckMode
// Main thread: the running check, nullptr once it has ended.
extern TVKGetDataFromServerThread* UpdateCheckThread;

// The OnTerminate of the update-check thread (main thread): forgets the thread and clears
// UpdateCheckBusy, since no check runs any more.
void UpdateCheckThreadEnded(TThread* thread);
