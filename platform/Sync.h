// Locks, events and the monotonic tick count.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/Types.h"

// A recursive lock: the download engine re-enters its lock by design (planning under the lock
// creates files, which takes it again).
class TCriticalSection {
 public:
  void Enter() { mu_.lock(); }
  void Leave() { mu_.unlock(); }
  bool TryEnter() { return mu_.try_lock(); }
  // Standard lockable interface, so std::lock_guard and std::unique_lock work too.
  void lock() { mu_.lock(); }
  void unlock() { mu_.unlock(); }
  bool try_lock() { return mu_.try_lock(); }

 private:
  std::recursive_mutex mu_;
};

// Holds a critical section for the lifetime of the guard.
class TLockGuard {
 public:
  explicit TLockGuard(TCriticalSection& cs) : cs_(cs) { cs_.Enter(); }
  ~TLockGuard() { cs_.Leave(); }
  TLockGuard(const TLockGuard&) = delete;
  TLockGuard& operator=(const TLockGuard&) = delete;

 private:
  TCriticalSection& cs_;
};

// A manual- or auto-reset event. It is backed by a file descriptor that is readable while the
// event is set, so that a message loop can wait on the event and on its own queue at once.
class TEvent {
 public:
  explicit TEvent(bool manualReset = true, bool initialState = false);
  ~TEvent();
  TEvent(const TEvent&) = delete;
  TEvent& operator=(const TEvent&) = delete;

  void SetEvent();
  void ResetEvent();
  // Waits up to ms milliseconds (INFINITE = no limit). Returns WAIT_OBJECT_0 when the event was
  // set (an auto-reset event is then cleared again) or WAIT_TIMEOUT.
  DWORD WaitFor(DWORD ms);
  bool IsSet() const;
  bool ManualReset() const { return manual_; }

  // For waits that combine the event with other sources: the descriptor polls readable while the
  // event is set; TryConsume then takes the signal (false when another waiter took it first).
  int PollFd() const { return fd_; }
  bool TryConsume();

 private:
  const bool manual_;
  mutable std::mutex mu_;
  bool state_ = false;
  int fd_ = -1;
};

// Milliseconds on a monotonic clock since an arbitrary start; never wraps.
uint64_t GetTickCount64();
// Sleeps the calling thread (no messages are processed).
void Sleep(DWORD ms);
