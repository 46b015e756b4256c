// The worker thread class: created suspended, fields set, then resumed; terminate is a
// cooperative flag; Synchronize runs a call on the main thread and waits for it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/Sync.h"
#include "platform/Types.h"

class TThread {
 public:
  explicit TThread(bool createSuspended = true);
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Starts a suspended thread (once; later calls do nothing).
  void Resume();
  void Start() { Resume(); }
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }
  // Waits until Execute has returned and returns ReturnValue. On the main thread, calls that the
  // thread synchronizes meanwhile are run. A thread that was never started returns at once.
  int WaitFor();
  bool Finished() const { return finished_.IsSet(); }
  bool Started() const { return started_; }

  // The id of the thread's message queue, valid from construction: messages posted before the
  // thread runs are kept for it.
  ThreadId ThreadID() const { return threadId_; }

  // The object deletes itself when its thread ends (after OnTerminate). Set before Resume.
  bool FreeOnTerminate = false;
  // Runs on the main thread after Execute returns (on the thread itself when no main thread is
  // registered).
  std::function<void(TThread*)> OnTerminate;
  int ReturnValue = 0;
  // The text of an exception that escaped Execute (empty when none did).
  std::string FatalException;

 protected:
  virtual void Execute() = 0;
  // Runs fn on the main thread and waits for it; runs it directly when this is the main thread
  // or none is registered.
  void Synchronize(const std::function<void()>& fn);
  bool terminatedFlag() const { return terminated_; }

 private:
  void Run();

  std::atomic<bool> terminated_{false};
  bool started_ = false;
  TEvent finished_{true, false};
  ThreadId threadId_ = 0;
  std::thread thread_;
  // Held while Resume stores the new thread in thread_, so that a thread that ends and frees
  // itself at once never detaches thread_ before it holds the thread.
  std::mutex startMu_;
};

// Runs fn on the main thread and waits (directly when already there or none is registered).
void SynchronizeCall(const std::function<void()>& fn);
