/*
 * Lets the socket tests reach a connected descriptor of their own process and hold a loopback port
 * that refuses connections, with no state beyond what each RefusingPort owns.
 */
#include "tests/platform_net/NetTestUtil.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace nettest {

int SocketConnectedTo(uint16_t port) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    const int fd = std::atoi(e.path().filename().c_str());
    sockaddr_in peer{};
    // getpeername overwrites the length, so it is set anew for each descriptor.
    socklen_t l = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &l) == 0 && peer.sin_family == AF_INET &&
        peer.sin_addr.s_addr == htonl(INADDR_LOOPBACK) && ntohs(peer.sin_port) == port)
      return fd;
  }
  return -1;
}

RefusingPort::RefusingPort() {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t l = sizeof sa;
  // Sockets that connect from a fixed local port set the reuse option; a held port allows them.
  int one = 1;
  if (fd_ >= 0) setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // Port 0 in sa lets the system pick a free port, which getsockname then reads back. If a call
  // fails, port_ stays 0.
  if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 &&
      getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &l) == 0)
    port_ = ntohs(sa.sin_port);
}

RefusingPort::~RefusingPort() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace nettest
