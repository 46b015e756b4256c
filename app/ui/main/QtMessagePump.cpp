#include "app/ui/main/QtMessagePump.h"

#include <QCoreApplication>

#include <algorithm>

#include "platform/Messages.h"
#include "platform/Sync.h"

QtMessagePump::QtMessagePump(QObject* parent) : QObject(parent) {
  SetMainThread();
  notifier_ = new QSocketNotifier(QueueWaitFd(), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { Drain(); });
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] { Drain(); });
  Reschedule();
}

void QtMessagePump::Drain() {
  // A handler that opens a modal dialog runs a nested Qt loop, which calls Drain again: that
  // inner run takes over, and the outer one carries on after it.
  MSG m;
  while (PeekMessage(m, true)) {
    if (m.message == WM_QUIT) {
      QCoreApplication::exit(static_cast<int>(m.wParam));
      break;
    }
    DispatchMessage(m);
  }
  Reschedule();
}

void QtMessagePump::Reschedule() {
  int64_t ms = MsUntilNextTimer();
  if (ms < 0)
    timer_.stop();
  else
    timer_.start(static_cast<int>(ms));
}

bool PumpMessagesUntil(const std::function<bool()>& done, uint32_t limitMs) {
  const uint64_t start = GetTickCount64();
  while (!done()) {
    const uint64_t elapsed = GetTickCount64() - start;
    if (elapsed > limitMs) return false;
    ProcessMessages();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (done()) break;
    MsgWaitForEvent(nullptr, static_cast<DWORD>(std::min<uint64_t>(limitMs - elapsed + 1, 20)));
  }
  return true;
}
