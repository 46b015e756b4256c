/*
 * A mutex-guarded counter that reads LocalPortBase at first use or reset.
 */
#include "app/engine/LocalPorts.h"

#include <mutex>

#include "app/core/Settings.h"

namespace {
std::mutex mu;
bool started = false;
int32_t next = 0;  // also: NextLocalPort
}  // namespace

int32_t TakeNextLocalPort() {
  std::lock_guard<std::mutex> g(mu);
  if (!started) {
    next = LocalPortBase;
    started = true;
  }
  ++next;
  // After 29999 the increment gives 30000, which is replaced by the base before returning.
  if (next >= 30000) next = LocalPortBase;
  return next;
}

void ResetLocalPortCounter() {
  std::lock_guard<std::mutex> g(mu);
  next = LocalPortBase;
  started = true;
}
