#include "app/engine/RetryClock.h"

#include <atomic>

#include "app/engine/DelvorThread.h"
#include "platform/Sync.h"

namespace {

TRetryClock realClock;
std::atomic<TRetryClock*> current{&realClock};

}  // namespace

uint64_t TRetryClock::Ticks() { return GetTickCount64(); }

DWORD TRetryClock::Wait(TDelvorThread& th, DWORD ms) { return th.WaitForRetry(ms); }

TRetryClock& RetryClock() { return *current.load(); }

TRetryClock* SetRetryClock(TRetryClock* clock) {
  TRetryClock* old = current.exchange(clock ? clock : &realClock);
  return old == &realClock ? nullptr : old;
}
