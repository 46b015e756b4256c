/*
 * Builds two loopback ports for connect failures from one shared step: bind a socket to port 0 and
 * read back the port the system chose. The stalled one then listens and fills its own queue with
 * connections it does not accept, while the refused one stops after the bind. Both keep their
 * sockets open until the destructor, since closing them would give up the port or the full queue.
 */
#include "tests/support/PortFixtures.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace testsupport {

namespace {

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sa.sin_port = htons(port);
  return sa;
}

// Binds a new TCP socket to 127.0.0.1:0 and returns it with its port.
int BindLoopback(uint16_t& port, bool nonBlocking) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
  sockaddr_in sa = Loopback(0);
  socklen_t l = sizeof sa;
  // getsockname overwrites sa, whose port was 0, with the assigned port in network byte order.
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &l) != 0) {
    if (fd >= 0) ::close(fd);
    throw std::runtime_error("fixture: cannot bind 127.0.0.1");
  }
  port = ntohs(sa.sin_port);
  return fd;
}

}  // namespace

StalledListener::StalledListener() {
  listenFd_ = BindLoopback(port_, true);
  // A backlog of 0 holds one connection; the next attempt finds the queue full.
  if (::listen(listenFd_, 0) != 0) {
    ::close(listenFd_);
    // A destructor does not run for an object whose constructor throws, so the descriptor has to
    // be closed before this.
    throw std::runtime_error("fixture: cannot listen on 127.0.0.1");
  }
  sockaddr_in sa = Loopback(port_);
  // The attempts are non-blocking, and EINPROGRESS counts as success: an attempt that finds no
  // room may stay pending, yet its descriptor is kept so that the queue remains occupied.
  for (int i = 0; i < 2; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) continue;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 && errno != EINPROGRESS) {
      ::close(fd);
      continue;
    }
    fillers_.push_back(fd);
  }
}

StalledListener::~StalledListener() {
  for (int fd : fillers_) ::close(fd);
  if (listenFd_ >= 0) ::close(listenFd_);
}

RefusedPort::RefusedPort() { fd_ = BindLoopback(port_, false); }

RefusedPort::~RefusedPort() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace testsupport
