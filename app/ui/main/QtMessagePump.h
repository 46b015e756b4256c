// Drives the main thread's message queue from Qt's event loop: queued messages, sends from
// worker threads and window timers are handled whenever Qt is idle in its loop, including in
// nested loops of modal dialogs. A WM_QUIT ends the Qt loop.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <QSocketNotifier>
#include <QTimer>

class QtMessagePump : public QObject {
  Q_OBJECT
 public:
  explicit QtMessagePump(QObject* parent = nullptr);
  // Handles everything waiting now.
  void Drain();

 private:
  void Reschedule();

  QSocketNotifier* notifier_ = nullptr;
  QTimer timer_;
};

// Handles the calling thread's messages, the calls other threads send to it and Qt's events until
// done() holds or limitMs milliseconds have passed; returns done(). For waits on the main thread
// that must keep the program responsive (the exit path waiting for the connection threads).
bool PumpMessagesUntil(const std::function<bool()>& done, uint32_t limitMs);
