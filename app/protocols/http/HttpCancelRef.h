// An HTTP client as a worker's abort hook sees it: an abort through the hook is the user's
// cancel, and Run tells it apart from the worker's own aborts (once it has what it wants).
#pragma once

#include <atomic>

#include "app/engine/WorkerHooks.h"
#include "app/protocols/http/HttpProt.h"

class THttpCancelRef : public IAbortable {
 public:
  explicit THttpCancelRef(THttpCli& c) : c_(c) {}
  void Abort() override {
    cancelled_ = true;
    c_.Abort();
  }
  bool Cancelled() const { return cancelled_; }

  // Runs the client's Get with the client attached to hook; its exceptions (an abort, an error
  // status) are left to the handlers' findings. False when the request was cancelled.
  static bool Run(THttpCli& cli, TAbortHook& hook) {
    THttpCancelRef ref(cli);
    hook.Attach(&ref);
    if (!ref.Cancelled()) {
      try {
        cli.Get();
      } catch (...) {
      }
    }
    hook.Detach();
    return !ref.Cancelled();
  }

 private:
  THttpCli& c_;
  std::atomic<bool> cancelled_{false};
};
