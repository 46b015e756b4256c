#include "app/ui/main/QtMessagePump.h"

#include <QCoreApplication>

#include "platform/Messages.h"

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
