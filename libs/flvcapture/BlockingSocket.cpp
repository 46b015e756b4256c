#include "libs/flvcapture/BlockingSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zqrec {

TBlockingSocketException::TBlockingSocketException(std::string operation, int error)
    : operation_(std::move(operation)), error_(error) {
  text_ = error_ ? operation_ + " error #" + std::to_string(error_) : operation_ + " error";
}

std::string TBlockingSocketException::Text(size_t length) const {
  return length == 0 ? std::string() : text_.substr(0, length - 1);
}

void TBlockingSocket::Create(int type) {
  fd_ = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw TBlockingSocketException("Create", errno);
}

void TBlockingSocket::Close() {
  if (fd_ < 0) return;
  const int r = ::close(fd_);
  fd_ = -1;
  if (r != 0 && errno != EINTR) throw TBlockingSocketException("Close", errno);
}

bool TBlockingSocket::WaitReady(short events, int seconds) {
  for (int i = 0; i < seconds && KeepGoing; ++i) {
    pollfd p{fd_, events, 0};
    const int r = ::poll(&p, 1, 1000);
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return false;
  }
  return false;
}

void TBlockingSocket::Connect(const sockaddr_in& address, int seconds) {
  State = Connecting;
  // A connect that the peer never answers ends after the time-out or when the keep-going flag
  // is cleared, not after the system's minutes.
  const int flags = ::fcntl(fd_, F_GETFL);
  ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
  int r = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  if (r != 0 && errno == EINPROGRESS) {
    if (!WaitReady(POLLOUT, seconds)) throw TBlockingSocketException("Connect", ETIMEDOUT);
    int err = 0;
    socklen_t len = sizeof err;
    ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len);
    if (err) throw TBlockingSocketException("Connect", err);
    r = 0;
  }
  if (r != 0) throw TBlockingSocketException("Connect", errno);
  ::fcntl(fd_, F_SETFL, flags);
}

uint16_t TBlockingSocket::LocalPort() const {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
  return ntohs(a.sin_port);
}

int TBlockingSocket::Send(const char* data, size_t length, int seconds) {
  if (!WaitReady(POLLOUT, seconds)) throw TBlockingSocketException("Receive timeout", 0);
  size_t sent = 0;
  for (int calls = 0; sent < length && KeepGoing && calls < seconds; ++calls) {
    const ssize_t n = ::send(fd_, data + sent, length - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      throw TBlockingSocketException("Send", errno);
    }
    sent += size_t(n);
  }
  return int(sent);
}

void TBlockingSocket::Write(const char* data, size_t length, int seconds) {
  size_t sent = 0;
  while (sent < length && KeepGoing) sent += size_t(Send(data + sent, length - sent, seconds));
}

int TBlockingSocket::Receive(char* buffer, size_t size, int seconds) {
  if (!WaitReady(POLLIN, seconds)) throw TBlockingSocketException("Receive timeout", 0);
  if (!KeepGoing) return 0;
  for (;;) {
    const ssize_t n = ::recv(fd_, buffer, size, MSG_DONTWAIT);
    if (n >= 0) return int(n);
    if (errno == EINTR) continue;
    if (errno == EAGAIN) return 0;
    throw TBlockingSocketException("Receive", errno);
  }
}

sockaddr_in TBlockingSocket::GetHostByName(const std::string& host, uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res)
    throw TBlockingSocketException("GetHostByName", 11001);
  sockaddr_in a = *reinterpret_cast<const sockaddr_in*>(res->ai_addr);
  ::freeaddrinfo(res);
  a.sin_port = htons(port);
  return a;
}

int THttpBlockingSocket::ReadHttpHeaderLine(char* buffer, size_t size, int seconds) {
  State = ReadingHeader;
  for (;;) {
    const void* lf = std::memchr(read_, '\n', held_);
    size_t take = lf ? size_t(static_cast<const char*>(lf) - read_) + 1 : 0;
    // A line longer than the read buffer is handed out in parts.
    if (!take && held_ == kReadBuffer) take = held_;
    if (take) {
      if (take > size - 1) take = size - 1;
      std::memcpy(buffer, read_, take);
      buffer[take] = 0;
      std::memmove(read_, read_ + take, held_ - take);
      held_ -= take;
      return int(take);
    }
    const int n = Receive(read_ + held_, kReadBuffer - held_, seconds);
    if (n <= 0) {
      if (KeepGoing) throw TBlockingSocketException("ReadHeaderLine", 0);
      buffer[0] = 0;
      return 0;
    }
    held_ += size_t(n);
  }
}

int THttpBlockingSocket::ReadHttpResponse(char* buffer, size_t size, int seconds) {
  State = ReadingBody;
  size_t taken = std::min(held_, size);
  std::memcpy(buffer, read_, taken);
  std::memmove(read_, read_ + taken, held_ - taken);
  held_ -= taken;
  while (taken < size && KeepGoing) {
    const int n = Receive(buffer + taken, std::min(kReadBuffer, size - taken), seconds);
    if (n <= 0) break;
    taken += size_t(n);
  }
  return int(taken);
}

void THttpBlockingSocket::Close() {
  TBlockingSocket::Close();
  held_ = 0;
}

}  // namespace zqrec
