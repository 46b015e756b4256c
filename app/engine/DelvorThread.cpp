#include "app/engine/DelvorThread.h"

#include <string>

#include "app/core/TaskStore.h"
#include "app/core/WindowMessages.h"
#include "app/engine/TaskDriver.h"
#include "platform/Messages.h"

TDelvorThreadTable DelvorThreads;
TDelvorThread* RecreateThread = nullptr;
std::atomic<uint8_t> RecreateRunning{0};
int32_t RtmpSlotCount = kRtmpSlots;
uint8_t RtmpSlotFlags[kRtmpSlots] = {};

namespace {

TWorkerBody<TDelvorThread> connectionBody;

// No download engine is installed: the connection cannot run. Say so where the user looks (the
// connection's log and the task's state) and let the scheduler go on with the next task.
void RunWithoutEngine(TDelvorThread& th) {
  const int i = th.TaskIndex;
  if (!ValidTaskIndex(i)) return;
  AddConnLogLine(i, th.ConnectionNo, "Error: no download engine is installed, the connection cannot run", true);
  {
    TLockGuard g(EngineLock);
    DownTaskInfo& t = Task(i);
    if (SavePellDownLog* r = ConnectionRecord(t, th.ConnectionNo)) r->ConnState = csFailed;
    if (th.ConnectionNo == 1 && t.State == tsRunning) {
      t.State = tsError;
      t.StateText = TaskStateText(i);
      RunningList.Remove(std::to_string(i));
    }
  }
  RequestCounterRecount();
  if (MainWindowHandle != 0) PostMessage(MainWindowHandle, WM_START_QUEUED_TASKS, 0, 0);
}

}  // namespace

void SetConnectionBody(TConnectionBody body) { connectionBody.Set(std::move(body)); }

TDelvorThread::~TDelvorThread() {
  if (RecreatedRun == 1) RecreateRunning = 0;
}

void TDelvorThread::Execute() {
  auto body = connectionBody.Get();
  if (body)
    body(*this);
  else
    RunWithoutEngine(*this);
}

DWORD TDelvorThread::WaitForRetry(DWORD ms) {
  WaitingOnEvent = 1;
  DWORD r;
  // A stop that came while the thread was between its client and this wait left an abort for
  // the next client; it ends the wait as the event would.
  if (HttpClient.AbortPending() || FtpClient.AbortPending())
    r = WAIT_OBJECT_0;
  else
    r = MsgWaitForEvent(&WaitEvent, ms);
  WaitingOnEvent = 0;
  return r;
}

void AbortConnectionByKind(TDelvorThread& th) {
  switch (th.ConnKind.Load()) {
    case ckHttp:
      th.HttpClient.Abort();
      break;
    case ckFtp:
      th.FtpClient.Abort();
      break;
    case ckStreamSocket:
      PostThreadMessage(th.ThreadID(), WM_QUIT, 0, 0);
      break;
    default:
      break;
  }
}

void StopConnectionThread(TDelvorThread& th) {
  if (th.WaitingOnEvent != 1) AbortConnectionByKind(th);
  th.WaitEvent.SetEvent();
}

// --- Registry -----------------------------------------------------------------------------------

int32_t TDelvorThreadTable::Append() { return slots_.Append(); }

void TDelvorThreadTable::SetThread(int32_t slot, TDelvorThread* t) {
  if (!Valid(slot)) return;
  std::lock_guard<std::mutex> g(useMu_);
  TSlot& s = slots_.Item(slot);
  TDelvorThread* old = s.Thread.Exchange(t);
  if (old == nullptr && t != nullptr) ++live_;
  if (old != nullptr && t == nullptr) --live_;
  s.Id = t ? t->ThreadID() : ThreadId(0);
}

TDelvorThread* TDelvorThreadTable::Thread(int32_t slot) const {
  return Valid(slot) ? slots_.Item(slot).Thread.Load() : nullptr;
}

ThreadId TDelvorThreadTable::ThreadIdOf(int32_t slot) const { return Valid(slot) ? slots_.Item(slot).Id.Load() : 0; }

int32_t TDelvorThreadTable::Used(int32_t slot) const { return Valid(slot) ? slots_.Item(slot).Used.Load() : 0; }

void TDelvorThreadTable::SetUsed(int32_t slot, int32_t used) {
  if (Valid(slot)) slots_.Item(slot).Used = used;
}

bool TDelvorThreadTable::WithThread(int32_t slot, const std::function<void(TDelvorThread&)>& fn) const {
  if (!Valid(slot)) return false;
  std::lock_guard<std::mutex> g(useMu_);
  TDelvorThread* t = slots_.Item(slot).Thread.Load();
  if (!t) return false;
  fn(*t);
  return true;
}

void TDelvorThreadTable::Release(int32_t slot, const TDelvorThread* t) {
  if (!Valid(slot)) return;
  std::lock_guard<std::mutex> g(useMu_);
  TSlot& s = slots_.Item(slot);
  if (s.Thread.Load() != t) return;
  s.Thread = nullptr;
  s.Used = 0;
  --live_;
}

void DelvorThreadEnded(TThread* thread) {
  auto* th = static_cast<TDelvorThread*>(thread);
  const int32_t slot = th->ThreadSlot;
  const int i = th->TaskIndex;
  const int c = th->ConnectionNo;
  // The task's record is let go before the slot: once no slot names the thread, nothing waits for
  // it any more and the task records may be replaced (a store reset, a task list loaded).
  if (slot > 0 && ValidTaskIndex(i)) {
    SavePellDownLog* r = ConnectionRecord(Task(i), c);
    if (r && r->ThreadSlot == slot) r->ThreadSlot = 0;
  }
  DelvorThreads.Release(slot, th);
  if (RecreateThread == th) RecreateThread = nullptr;
  NotifyWorkerEnded();
}
