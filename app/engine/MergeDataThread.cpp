#include "app/engine/MergeDataThread.h"

#include <cstdio>

#include "app/engine/WorkerHooks.h"

std::atomic<uint8_t> MergeRunning{0};
std::atomic<uint8_t> MergeRestart{0};
TMergeDataThread* MergeThread = nullptr;

namespace {
TWorkerBody<TMergeDataThread> mergeBody;
}

void SetMergeBody(std::function<void(TMergeDataThread&)> body) { mergeBody.Set(std::move(body)); }

TMergeDataThread::~TMergeDataThread() { MergeRunning = 0; }

void TMergeDataThread::Execute() {
  auto body = mergeBody.Get();
  if (body)
    body(*this);
  else
    fprintf(stderr, "merge thread: merging is not available in this program, nothing was joined\n");
}

void MergeThreadEnded(TThread* thread) {
  if (MergeThread == thread) MergeThread = nullptr;
  NotifyWorkerEnded();
}
