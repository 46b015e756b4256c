#include "tests/support/ScriptServer.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace testsupport {

ScriptServer::ScriptServer(int timeLimitMs)
    : LoopbackServer(timeLimitMs), releaseFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ScriptServer::~ScriptServer() {
  Stop();
  if (releaseFd_ >= 0) ::close(releaseFd_);
}

void ScriptServer::Release() {
  uint64_t one = 1;
  if (::write(releaseFd_, &one, sizeof one) < 0) {
  }
}

ScriptServer& ScriptServer::Hold() {
  steps_.push_back({Step::kHold, {}, {}});
  return *this;
}

ScriptServer& ScriptServer::Send(std::string bytes) {
  steps_.push_back({Step::kSend, std::move(bytes), {}});
  return *this;
}

ScriptServer& ScriptServer::SendSplit(std::string bytes, std::vector<size_t> offsets) {
  steps_.push_back({Step::kSend, std::move(bytes), std::move(offsets)});
  return *this;
}

ScriptServer& ScriptServer::Expect(std::string bytes) {
  steps_.push_back({Step::kExpect, std::move(bytes), {}});
  return *this;
}

ScriptServer& ScriptServer::Stall() {
  steps_.push_back({Step::kStall, {}, {}});
  return *this;
}

ScriptServer& ScriptServer::Close() {
  steps_.push_back({Step::kClose, {}, {}});
  return *this;
}

ScriptServer& ScriptServer::Reset() {
  steps_.push_back({Step::kReset, {}, {}});
  return *this;
}

std::string ScriptServer::Received(int i) const {
  std::lock_guard<std::mutex> lk(mu_);
  return i >= 0 && i < static_cast<int>(received_.size()) ? received_[i] : std::string();
}

bool ScriptServer::ExpectFailed() const {
  std::lock_guard<std::mutex> lk(mu_);
  return expectFailed_;
}

void ScriptServer::Serve(FixtureConn& c, int index) {
  auto keep = [&] {
    std::lock_guard<std::mutex> lk(mu_);
    if (received_.size() <= static_cast<size_t>(index)) received_.resize(index + 1);
    received_[index] = c.received;
  };
  bool ended = false;
  for (const Step& st : steps_) {
    switch (st.kind) {
      case Step::kSend:
        if (st.offsets.empty() ? !c.Write(st.bytes) : !c.WriteSplit(st.bytes, st.offsets)) ended = true;
        break;
      case Step::kExpect: {
        std::string got;
        if (!c.ReadUntil(st.bytes, got)) {
          std::lock_guard<std::mutex> lk(mu_);
          expectFailed_ = true;
          ended = true;
        }
        break;
      }
      case Step::kStall:
        {
          std::lock_guard<std::mutex> lk(mu_);
          ++stalled_;
        }
        stalledCv_.notify_all();
        c.WaitPeerClose();
        ended = true;
        break;
      case Step::kHold: {
        // The descriptor stays readable once released, so every connection passes.
        if (!(WaitEvents(releaseFd_, POLLIN) & POLLIN)) ended = true;
        break;
      }
      case Step::kClose:
        c.Close();
        ended = true;
        break;
      case Step::kReset:
        c.Reset();
        ended = true;
        break;
    }
    keep();
    if (ended) break;
  }
  keep();
}

bool ScriptServer::WaitStalled(int n, int timeoutMs) const {
  std::unique_lock<std::mutex> lk(mu_);
  return stalledCv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return stalled_ >= n; });
}

}  // namespace testsupport
