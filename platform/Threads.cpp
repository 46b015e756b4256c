#include "platform/Threads.h"

#include <cstdio>
#include <exception>

#include "platform/Messages.h"
#include "platform/detail/Queues.h"

void SynchronizeCall(const std::function<void()>& fn) {
  ThreadId main = MainThreadId();
  if (main == 0 || main == GetCurrentThreadId() || !SendCall(main, fn)) {
    // No main thread to run it (none registered, or it has ended): the caller's own thread
    // is the only place left.
    if (main == 0 || main == GetCurrentThreadId()) fn();
  }
}

TThread::TThread(bool createSuspended) {
  threadId_ = platform_detail::CreateUnboundQueue();
  if (!createSuspended) Resume();
}

TThread::~TThread() {
  if (thread_.joinable()) {
    if (thread_.get_id() == std::this_thread::get_id()) {
      thread_.detach();
    } else {
      terminated_ = true;
      thread_.join();
    }
  }
  if (!started_) platform_detail::CloseQueue(threadId_);
}

void TThread::Resume() {
  if (started_) return;
  started_ = true;
  std::lock_guard<std::mutex> g(startMu_);
  thread_ = std::thread([this] { Run(); });
}

void TThread::Run() {
  platform_detail::BindQueueToCurrentThread(threadId_);
  try {
    Execute();
  } catch (const std::exception& e) {
    FatalException = e.what();
  } catch (...) {
    FatalException = "unknown exception";
  }
  if (!FatalException.empty()) fprintf(stderr, "thread %u ended by an exception: %s\n", threadId_, FatalException.c_str());
  // Nothing may be posted to the thread once its work is over.
  CloseThreadQueue();
  if (OnTerminate) {
    auto cb = OnTerminate;
    SynchronizeCall([&] { cb(this); });
  }
  const bool freeSelf = FreeOnTerminate;
  if (freeSelf) {
    { std::lock_guard<std::mutex> g(startMu_); }
    thread_.detach();
    delete this;
    return;
  }
  finished_.SetEvent();
}

int TThread::WaitFor() {
  if (!started_) return ReturnValue;
  if (IsMainThread())
    WaitForEventHandlingSent(finished_, INFINITE);
  else
    finished_.WaitFor(INFINITE);
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  return ReturnValue;
}

void TThread::Synchronize(const std::function<void()>& fn) { SynchronizeCall(fn); }
