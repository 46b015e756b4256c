// A retry clock for tests: a wait between two attempts passes at once and moves the clock on by
// its length, so a test of a wait of seconds takes no seconds and can still read how long the
// connection waited. A stop or a message that is already there ends the wait as on the real
// clock. Installed for the object's life.
#pragma once

#include <atomic>
#include <cstdint>

#include "app/engine/DelvorThread.h"
#include "app/engine/RetryClock.h"

namespace testsupport {

class FakeRetryClock final : public TRetryClock {
 public:
  explicit FakeRetryClock(uint64_t start = 1000000) : now_(start) { previous_ = SetRetryClock(this); }
  ~FakeRetryClock() override { SetRetryClock(previous_); }
  FakeRetryClock(const FakeRetryClock&) = delete;
  FakeRetryClock& operator=(const FakeRetryClock&) = delete;

  uint64_t Ticks() override { return now_.load(); }
  DWORD Wait(TDelvorThread& th, DWORD ms) override {
    const DWORD r = th.WaitForRetry(0);
    if (r == WAIT_TIMEOUT) {
      now_ += ms;
      waited_ += ms;
    }
    return r;
  }
  // Milliseconds that all waits on this clock have let pass.
  uint64_t Waited() const { return waited_.load(); }

 private:
  std::atomic<uint64_t> now_;
  std::atomic<uint64_t> waited_{0};
  TRetryClock* previous_ = nullptr;
};

}  // namespace testsupport
