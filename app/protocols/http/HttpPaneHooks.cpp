/*
 * Keeps one shared, immutable set of pane callbacks behind a mutex; each notice takes a snapshot
 * of it and queues the matching callback, if set.
 */
#include "app/protocols/http/HttpPaneHooks.h"

#include <memory>
#include <mutex>

#include "platform/Messages.h"

namespace {

std::mutex gHooksMu;
std::shared_ptr<const THttpPaneHooks> gHooks;

std::shared_ptr<const THttpPaneHooks> Hooks() {
  std::lock_guard<std::mutex> g(gHooksMu);
  // The lock covers only this pointer copy, so a hook may itself call SetHttpPaneHooks without
  // deadlock.
  return gHooks;
}

}  // namespace

void SetHttpPaneHooks(THttpPaneHooks hooks) {
  std::lock_guard<std::mutex> g(gHooksMu);
  gHooks = std::make_shared<const THttpPaneHooks>(std::move(hooks));
}

void NotifyMirrorsCleared(int taskIndex) {
  auto h = Hooks();
  // Capturing h keeps its set alive: a notice queued before a replacement still calls the old
  // hook.
  if (h && h->MirrorsCleared) RunOnMainThread([h, taskIndex] { h->MirrorsCleared(taskIndex); });
}

void NotifyMirrorAdded(int taskIndex, const std::string& url) {
  auto h = Hooks();
  if (h && h->MirrorAdded) RunOnMainThread([h, taskIndex, url] { h->MirrorAdded(taskIndex, url); });
}

void NotifyTrackAdded(const TSplitTrackRow& row) {
  auto h = Hooks();
  if (h && h->TrackAdded) RunOnMainThread([h, row] { h->TrackAdded(row); });
}

void NotifyTrackFinished(const TSplitTrackRow& row) {
  auto h = Hooks();
  if (h && h->TrackFinished) RunOnMainThread([h, row] { h->TrackFinished(row); });
}

void NotifyTrackSizeChanged(const TSplitTrackRow& row) {
  auto h = Hooks();
  // The row is captured by value, since the caller's may be gone by then.
  if (h && h->TrackSizeChanged) RunOnMainThread([h, row] { h->TrackSizeChanged(row); });
}
