// A window of the calling thread that keeps every message it receives, WM_COPYDATA blocks
// copied out, for tests of code that reports to a notify window (capture libraries, workers).
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/Messages.h"

namespace testsupport {

struct TNotice {
  UINT Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  ULONG_PTR Kind = 0;  // WM_COPYDATA: dwData
  std::string Data;    // WM_COPYDATA: the block
};

class TNoticeWindow {
 public:
  TNoticeWindow()
      : hwnd_(AllocateHWnd([this](HWND, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
          TNotice n{msg, w, l, 0, {}};
          if (msg == WM_COPYDATA && l) {
            const auto* cd = reinterpret_cast<const COPYDATASTRUCT*>(l);
            n.Kind = cd->dwData;
            n.Data.assign(static_cast<const char*>(cd->lpData), cd->cbData);
          }
          notices_.push_back(n);
          return 0;
        })) {}
  ~TNoticeWindow() { DeallocateHWnd(hwnd_); }
  HWND Handle() const { return hwnd_; }
  const std::vector<TNotice>& Notices() const { return notices_; }
  void Clear() { notices_.clear(); }
  // The notices of one message (and, for WM_COPYDATA, one wParam kind).
  std::vector<TNotice> Of(UINT msg, WPARAM kind = WPARAM(-1)) const {
    std::vector<TNotice> r;
    for (const TNotice& n : notices_)
      if (n.Msg == msg && (kind == WPARAM(-1) || n.WParam == kind)) r.push_back(n);
    return r;
  }
  // Handles messages until done() or ms milliseconds have passed. done() may turn true without a
  // message (another thread's state, a child's end), so it is asked again at least every 10 ms.
  bool PumpUntil(const std::function<bool()>& done, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      ProcessMessages();
      if (done()) return true;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      MsgWaitForEvent(nullptr, DWORD(left.count() < 10 ? left.count() : 10));
    }
  }

 private:
  std::vector<TNotice> notices_;
  HWND hwnd_;
};

}  // namespace testsupport
