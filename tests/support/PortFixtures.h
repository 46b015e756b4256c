// Ports on 127.0.0.1 that a connect cannot get through: one that refuses, one where the connect
// stays in progress. Both hold their descriptors while they live.
#pragma once

#include <cstdint>
#include <vector>

namespace testsupport {

// A listener whose accept queue is full: the system drops further connection attempts, so a
// connect to port() stays in progress until the connecting side gives up.
class StalledListener {
 public:
  StalledListener();
  ~StalledListener();
  StalledListener(const StalledListener&) = delete;
  StalledListener& operator=(const StalledListener&) = delete;
  uint16_t port() const { return port_; }

 private:
  int listenFd_ = -1;
  std::vector<int> fillers_;
  uint16_t port_ = 0;
};

// A port that refuses connections: bound, never listening.
class RefusedPort {
 public:
  RefusedPort();
  ~RefusedPort();
  RefusedPort(const RefusedPort&) = delete;
  RefusedPort& operator=(const RefusedPort&) = delete;
  uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

}  // namespace testsupport
