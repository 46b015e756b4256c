// The clock of the waits between two attempts of a connection (WaitRetrySeconds) and of a
// session's own timers (the keep-alive of a Real session): the real one, or one that a test sets
// so that a wait of seconds passes at once and its length can still be read.
//
// The clock is one for the process; a test sets it before its connections start and takes it
// away after they have ended. Activity ticks (LastTick) always come from the real clock.
#pragma once

#include <cstdint>

#include "platform/Types.h"

class TDelvorThread;

class TRetryClock {
 public:
  virtual ~TRetryClock() = default;
  // Milliseconds, monotonic.
  virtual uint64_t Ticks();
  // Waits up to ms for the connection's wait event or a message to its thread, as
  // TDelvorThread::WaitForRetry does, with the same results.
  virtual DWORD Wait(TDelvorThread& th, DWORD ms);
};

// The clock in use (the real one unless a test set another).
TRetryClock& RetryClock();
// nullptr: the real clock again. Returns the clock that was in use.
TRetryClock* SetRetryClock(TRetryClock* clock);
