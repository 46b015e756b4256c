// Helpers of the socket tests: a bounded message loop and a resolver override.
#pragma once

#include <gtest/gtest.h>

#include "platform/Messages.h"
#include "platform/WSocket.h"

namespace nettest {

// Runs the calling thread's message loop until a WM_QUIT arrives or ms pass; false when the time
// ran out (the loop is then ended by the test's own quit).
inline bool RunLoop(DWORD ms) {
  bool timedOut = false;
  HWND w = AllocateHWnd([&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
    if (msg == WM_TIMER) {
      timedOut = true;
      PostQuitMessage(0);
    }
    return 0;
  });
  SetTimer(w, 1, ms);
  MessageLoop();
  KillTimer(w, 1);
  DeallocateHWnd(w);
  return !timedOut;
}

// Replaces the name resolver for one test.
class ResolverOverride {
 public:
  explicit ResolverOverride(TNameResolver r) { SetNameResolver(std::move(r)); }
  ~ResolverOverride() { SetNameResolver(nullptr); }
};

// The descriptor of this process's socket that is connected to 127.0.0.1:port, or -1. Lets a test
// set options on the socket a TWSocket opened (the socket keeps no other way to reach it).
int SocketConnectedTo(uint16_t port);

// A port on 127.0.0.1 that refuses connections: bound (with the reuse option), never listening,
// held for the test.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

}  // namespace nettest
