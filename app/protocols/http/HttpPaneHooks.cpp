#include "app/protocols/http/HttpPaneHooks.h"

#include <memory>
#include <mutex>

#include "platform/Messages.h"

namespace {

std::mutex gHooksMu;
std::shared_ptr<const THttpPaneHooks> gHooks;

std::shared_ptr<const THttpPaneHooks> Hooks() {
  std::lock_guard<std::mutex> g(gHooksMu);
  return gHooks;
}

// Runs fn on the main thread (directly when this is it, or when no main thread is registered).
void OnMainThread(std::function<void()> fn) {
  const ThreadId main = MainThreadId();
  if (main == 0 || IsMainThread()) {
    fn();
    return;
  }
  PostCall(main, std::move(fn));
}

}  // namespace

void SetHttpPaneHooks(THttpPaneHooks hooks) {
  std::lock_guard<std::mutex> g(gHooksMu);
  gHooks = std::make_shared<const THttpPaneHooks>(std::move(hooks));
}

void NotifyMirrorsCleared(int taskIndex) {
  auto h = Hooks();
  if (h && h->MirrorsCleared) OnMainThread([h, taskIndex] { h->MirrorsCleared(taskIndex); });
}

void NotifyMirrorAdded(int taskIndex, const std::string& url) {
  auto h = Hooks();
  if (h && h->MirrorAdded) OnMainThread([h, taskIndex, url] { h->MirrorAdded(taskIndex, url); });
}

void NotifyTrackAdded(const TSplitTrackRow& row) {
  auto h = Hooks();
  if (h && h->TrackAdded) OnMainThread([h, row] { h->TrackAdded(row); });
}

void NotifyTrackFinished(const TSplitTrackRow& row) {
  auto h = Hooks();
  if (h && h->TrackFinished) OnMainThread([h, row] { h->TrackFinished(row); });
}

void NotifyTrackSizeChanged(const TSplitTrackRow& row) {
  auto h = Hooks();
  if (h && h->TrackSizeChanged) OnMainThread([h, row] { h->TrackSizeChanged(row); });
}
