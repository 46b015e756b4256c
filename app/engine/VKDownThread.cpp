/*
 * Runs a preview through the installed body and lets the main thread find running previews by task
 * in a list whose ended entries are blank.
 */
#include "app/engine/VKDownThread.h"

#include "app/core/TaskStore.h"

std::vector<TVKDownThread*> ZipPreviewThreads;

namespace {
TWorkerBody<TVKDownThread> previewBody;
}

void SetZipPreviewBody(std::function<void(TVKDownThread&)> body) { previewBody.Set(std::move(body)); }

void TVKDownThread::Execute() {
  auto body = previewBody.Get();
  if (body) {
    body(*this);
    return;
  }
  // No preview code in this program: the preview fails rather than staying "running".
  const int i = static_cast<int>(PreviewTask);
  if (ValidTaskIndex(i) && Task(i).ZipPreviewState != 5) Task(i).ZipPreviewState = 3;
}

TVKDownThread* FindZipPreviewThread(int64_t taskIndex) {
  for (TVKDownThread* t : ZipPreviewThreads)
    if (t && t->PreviewTask == taskIndex) return t;
  return nullptr;
}

void ZipPreviewThreadEnded(TThread* thread) {
  // Blanking the entry instead of erasing it keeps the list's size and order; the listener is told
  // only afterwards.
  for (auto& t : ZipPreviewThreads)
    if (t == thread) t = nullptr;
  NotifyWorkerEnded();
}
