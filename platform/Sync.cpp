#include "platform/Sync.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

void DrainFd(int fd) {
  uint64_t v;
  while (read(fd, &v, sizeof v) == static_cast<ssize_t>(sizeof v)) {
  }
}

void SignalFd(int fd) {
  uint64_t one = 1;
  while (write(fd, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

}  // namespace

TEvent::TEvent(bool manualReset, bool initialState) : manual_(manualReset) {
  fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd_ < 0) throw std::runtime_error("eventfd failed");
  if (initialState) SetEvent();
}

TEvent::~TEvent() {
  if (fd_ >= 0) close(fd_);
}

void TEvent::SetEvent() {
  std::lock_guard<std::mutex> lk(mu_);
  if (!state_) {
    state_ = true;
    SignalFd(fd_);
  }
}

void TEvent::ResetEvent() {
  std::lock_guard<std::mutex> lk(mu_);
  if (state_) {
    state_ = false;
    DrainFd(fd_);
  }
}

bool TEvent::IsSet() const {
  std::lock_guard<std::mutex> lk(mu_);
  return state_;
}

bool TEvent::TryConsume() {
  std::lock_guard<std::mutex> lk(mu_);
  if (!state_) return false;
  if (!manual_) {
    state_ = false;
    DrainFd(fd_);
  }
  return true;
}

DWORD TEvent::WaitFor(DWORD ms) {
  const uint64_t start = GetTickCount64();
  for (;;) {
    if (TryConsume()) return WAIT_OBJECT_0;
    int timeout = -1;
    if (ms != INFINITE) {
      uint64_t spent = GetTickCount64() - start;
      if (spent >= ms) return WAIT_TIMEOUT;
      timeout = static_cast<int>(ms - spent);
    }
    pollfd p{fd_, POLLIN, 0};
    int r = poll(&p, 1, timeout);
    if (r < 0 && errno != EINTR) return WAIT_FAILED;
  }
}

uint64_t GetTickCount64() {
  using namespace std::chrono;
  static const steady_clock::time_point origin = steady_clock::now();
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now() - origin).count()) + 1;
}

void Sleep(DWORD ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
