#include "app/protocols/http/VKGetDataFromServerThread.h"

#include <cstdio>

std::atomic<uint8_t> UpdateCheckBusy{0};
std::atomic<uint8_t> UpdateCheckDaily{0};
TVKGetDataFromServerThread* UpdateCheckThread = nullptr;

namespace {
TWorkerBody<TVKGetDataFromServerThread> updateBody;
}

void SetUpdateCheckBody(std::function<void(TVKGetDataFromServerThread&)> body) { updateBody.Set(std::move(body)); }

void TVKGetDataFromServerThread::Execute() {
  auto body = updateBody.Get();
  if (body)
    body(*this);
  else
    fprintf(stderr, "update check: not available in this program, no check was made\n");
}

void UpdateCheckThreadEnded(TThread* thread) {
  if (UpdateCheckThread == thread) {
    UpdateCheckThread = nullptr;
    UpdateCheckBusy = 0;
  }
  NotifyWorkerEnded();
}
