/*
 * Counts the existing worker objects under one mutex and signals zero through both an event and a
 * condition variable; a second mutex guards the listener for ended workers.
 */
#include "app/engine/WorkerHooks.h"

#include <chrono>
#include <condition_variable>

namespace {
std::mutex listenerMu;
std::function<void()> listener;

std::mutex objectsMu;
std::condition_variable objectsGone;
int32_t objects = 0;
}  // namespace

TEvent& NoWorkerObjectsEvent() {
  // Kept for the whole process: the last worker may still signal it while the program ends.
  static TEvent* ev = new TEvent(true, true);
  return *ev;
}

TWorkerThread::TWorkerThread() : TThread(true) {
  std::lock_guard<std::mutex> g(objectsMu);
  // The event changes under the count's mutex, so a first constructor racing a last destructor
  // cannot leave it contradicting the count.
  if (objects++ == 0) NoWorkerObjectsEvent().ResetEvent();
}

TWorkerThread::~TWorkerThread() {
  std::lock_guard<std::mutex> g(objectsMu);
  if (--objects == 0) {
    NoWorkerObjectsEvent().SetEvent();
    objectsGone.notify_all();
  }
}

int32_t LiveWorkerObjects() {
  std::lock_guard<std::mutex> g(objectsMu);
  return objects;
}

bool WaitForNoWorkerObjects(uint32_t ms) {
  std::unique_lock<std::mutex> g(objectsMu);
  return objectsGone.wait_for(g, std::chrono::milliseconds(ms), [] { return objects == 0; });
}

void SetWorkerEndListener(std::function<void()> fn) {
  std::lock_guard<std::mutex> g(listenerMu);
  listener = std::move(fn);
}

void NotifyWorkerEnded() {
  std::function<void()> fn;
  {
    std::lock_guard<std::mutex> g(listenerMu);
    // Calling a copy after unlocking lets the listener replace itself without a deadlock.
    fn = listener;
  }
  if (fn) fn();
}
