// Two small pieces that every worker thread class of the main program uses:
// - TAbortHook: how the main thread ends a worker's pending client request. The worker attaches
//   its client when it creates it and detaches it before freeing it; the main thread aborts
//   through the hook, never through a raw pointer to the client.
// - TWorkerBody<T>: the replaceable body of a thread class, installed once at start-up by the
//   code that owns the body, so that the launching code does not depend on it.
// - TWorkerThread and LaunchWorker: the base of every worker class and the launch they share.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>

#include "platform/Threads.h"

// A client whose pending request can be ended from another thread. Abort must not block: it
// tells the client's own thread to end the request (the blocked request then returns with an
// abort result).
class IAbortable {
 public:
  virtual ~IAbortable() = default;
  virtual void Abort() = 0;
};

class TAbortHook {
 public:
  // Worker thread: attaches its new client (nullptr detaches). A client attached after an abort
  // that found no client is aborted at once, so a stop that arrives between two requests is not
  // lost. Detaching waits for an abort in progress, so the client may be freed right after.
  void Attach(IAbortable* client) {
    std::lock_guard<std::mutex> g(mu_);
    client_ = client;
    if (client_ && pending_) {
      pending_ = false;
      client_->Abort();
    }
  }
  void Detach() { Attach(nullptr); }
  // Any thread: aborts the attached client. With none attached the abort is kept for the next
  // client and false is returned.
  bool Abort() {
    std::lock_guard<std::mutex> g(mu_);
    if (!client_) {
      pending_ = true;
      return false;
    }
    client_->Abort();
    return true;
  }
  bool Attached() const {
    std::lock_guard<std::mutex> g(mu_);
    return client_ != nullptr;
  }
  bool AbortPending() const {
    std::lock_guard<std::mutex> g(mu_);
    return pending_;
  }
  // Forgets a kept abort (a worker that starts a new, wanted request after handling the stop).
  void ClearPending() {
    std::lock_guard<std::mutex> g(mu_);
    pending_ = false;
  }

 private:
  mutable std::mutex mu_;
  IAbortable* client_ = nullptr;
  bool pending_ = false;
};

template <typename T>
class TWorkerBody {
 public:
  using Fn = std::function<void(T&)>;
  // Installs the body (an empty function restores the class's fallback).
  void Set(Fn fn) {
    std::lock_guard<std::mutex> g(mu_);
    fn_ = std::move(fn);
  }
  Fn Get() const {
    std::lock_guard<std::mutex> g(mu_);
    return fn_;
  }

 private:
  mutable std::mutex mu_;
  Fn fn_;
};

// A client reached through a reference: Abort calls the client's own Abort (which must be safe
// from another thread).
template <typename C>
class TAbortableRef : public IAbortable {
 public:
  explicit TAbortableRef(C& c) : c_(c) {}
  void Abort() override { c_.Abort(); }

 private:
  C& c_;
};

// The base of the program's worker thread classes: a TThread that is created suspended and counts
// the worker objects that still exist, so that a host can wait until the last worker that freed
// itself is really gone (its destructor runs on its own thread after it left its registry).
class TWorkerThread : public TThread {
 public:
  TWorkerThread();
  ~TWorkerThread() override;
};
// Worker objects not yet destroyed.
int32_t LiveWorkerObjects();
// Waits until no worker object is left or ms milliseconds pass; true when none is left.
bool WaitForNoWorkerObjects(uint32_t ms);
// Set while no worker object exists (a message loop can wait on it with MsgWaitForEvent).
TEvent& NoWorkerObjectsEvent();

// Main thread: the launch every worker class shares. Creates the thread suspended, sets
// FreeOnTerminate and the end hook (run on the main thread when the body has returned), lets fill
// set the fields and store the instance where it is kept, then resumes it.
template <typename T, typename Fill>
T* LaunchWorker(void (*onEnd)(TThread*), Fill&& fill) {
  T* t = new T();
  t->FreeOnTerminate = true;
  if (onEnd) t->OnTerminate = onEnd;
  fill(*t);
  t->Resume();
  return t;
}

// Main thread: called each time a worker thread of the program has ended and left its registry
// (the headless host wakes on it to see whether the engine is idle).
void SetWorkerEndListener(std::function<void()> listener);
void NotifyWorkerEnded();
