#include "tests/support/LoopbackServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <stdexcept>

namespace testsupport {

// Steady clock: a change of the system time does not move the deadlines built on it.
uint64_t NowMs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

namespace {

// Without this, Nagle's algorithm could hold back a small piece and merge it with the next, which
// would undo the cuts of WriteSplit.
void SetNoDelay(int fd) {
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

bool IsLoopback(const std::string& addr) {
  in_addr a4;
  in6_addr a6;
  if (inet_pton(AF_INET, addr.c_str(), &a4) == 1) return (ntohl(a4.s_addr) >> 24) == 127;
  if (inet_pton(AF_INET6, addr.c_str(), &a6) == 1) return IN6_IS_ADDR_LOOPBACK(&a6);
  return false;
}

}  // namespace

// --- FixtureConn ----------------------------------------------------------------------------------

FixtureConn::FixtureConn(int fd, uint64_t deadlineMs, int stopFd) : fd_(fd), deadline_(deadlineMs), stopFd_(stopFd) {
  // Non-blocking, so that recv and send return at once and the waiting happens in WaitFor, where
  // the deadline and the stop pipe count.
  if (fd_ >= 0) {
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    SetNoDelay(fd_);
  }
}

FixtureConn::~FixtureConn() { Close(); }

// True means that poll reported something on the socket, which may also be an error or a hang-up;
// the caller's next recv or send tells which. A negative maxMs waits up to the deadline.
bool FixtureConn::WaitFor(short events, int maxMs) {
  for (;;) {
    if (fd_ < 0) return false;
    uint64_t now = NowMs();
    if (now >= deadline_) return false;
    int timeout = static_cast<int>(deadline_ - now);
    if (maxMs >= 0 && maxMs < timeout) timeout = maxMs;
    pollfd p[2] = {{fd_, events, 0}, {stopFd_, POLLIN, 0}};
    int n = poll(p, 2, timeout);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // Stop wins even when the socket is ready too.
    if (p[1].revents) return false;
    if (n == 0) {
      if (maxMs >= 0) return false;
      continue;
    }
    return true;
  }
}

// Adds one chunk to both buffers: the readers consume buffered, while received keeps the bytes for
// good. False on end of stream, error, deadline or stop.
bool FixtureConn::Fill() {
  for (;;) {
    char buf[16384];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n > 0) {
      buffered.append(buf, static_cast<size_t>(n));
      received.append(buf, static_cast<size_t>(n));
      return true;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    if (!WaitFor(POLLIN)) return false;
  }
}

// Strips "\n" or "\r\n"; an empty line is a success with line empty. On false, an unfinished line
// stays in buffered.
bool FixtureConn::ReadLine(std::string& line) {
  for (;;) {
    size_t pos = buffered.find('\n');
    if (pos != std::string::npos) {
      line = buffered.substr(0, pos);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      buffered.erase(0, pos + 1);
      return true;
    }
    // Bounds the memory a peer can fill without ever sending a newline.
    if (buffered.size() > 1024 * 1024 || !Fill()) return false;
  }
}

bool FixtureConn::ReadUntil(const std::string& marker, std::string& got) {
  size_t from = 0;  // bytes before this cannot begin a match any more
  for (;;) {
    size_t pos = buffered.find(marker, from);
    if (pos != std::string::npos) {
      got = buffered.substr(0, pos + marker.size());
      buffered.erase(0, pos + marker.size());
      return true;
    }
    // The tail may hold the start of a marker cut in two by the network. With a marker of 4 bytes
    // and 10 bytes buffered, the next search starts at 7 and so looks at the last 3 again.
    if (buffered.size() >= marker.size()) from = buffered.size() - marker.size() + 1;
    if (buffered.size() > 64 * 1024 * 1024 || !Fill()) return false;
  }
}

// Bytes beyond n stay buffered for the next read. On false, out is untouched and what did arrive
// stays in buffered.
bool FixtureConn::ReadExact(size_t n, std::string& out) {
  while (buffered.size() < n)
    if (!Fill()) return false;
  out = buffered.substr(0, n);
  buffered.erase(0, n);
  return true;
}

bool FixtureConn::Write(const std::string& bytes) {
  size_t off = 0;
  while (off < bytes.size()) {
    if (fd_ < 0) return false;
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error; otherwise SIGPIPE would end
    // the whole test process.
    ssize_t n = ::send(fd_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
    if (n > 0) {
      off += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(POLLOUT)) return false;
      continue;
    }
    return false;
  }
  return true;
}

// Offsets count from the start of bytes and should ascend. For 10 bytes and offsets 3, 3, 12, 7
// the pieces are 0-3, 3-7 and 7-10: the second 3 would give an empty piece and 12 lies past the
// end, so both are skipped.
bool FixtureConn::WriteSplit(const std::string& bytes, const std::vector<size_t>& offsets) {
  size_t from = 0;
  for (size_t cut : offsets) {
    if (cut <= from || cut >= bytes.size()) continue;
    if (!Write(bytes.substr(from, cut - from))) return false;
    from = cut;
    // A short pause lets the piece leave as its own segment; the stop signal still ends it.
    if (fd_ >= 0) {
      pollfd p{stopFd_, POLLIN, 0};
      if (poll(&p, 1, 3) > 0) return false;
    }
  }
  return Write(bytes.substr(from));
}

// Bytes that still arrive go to received only, not to buffered, so later reads do not see them.
// False means that the deadline or Stop came first.
bool FixtureConn::WaitPeerClose() {
  for (;;) {
    char buf[16384];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n == 0) return true;
    if (n > 0) {
      received.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return true;  // reset: closed as well
    if (!WaitFor(POLLIN)) return false;
  }
}

void FixtureConn::Close() {
  if (fd_ < 0) return;
  // Bytes left unread would turn the close into a reset: take them first.
  ::shutdown(fd_, SHUT_WR);
  // The socket is non-blocking, so this loop takes what is already there and ends instead of
  // waiting for the peer.
  char buf[16384];
  ssize_t n;
  while ((n = ::recv(fd_, buf, sizeof buf, 0)) > 0) received.append(buf, static_cast<size_t>(n));
  ::close(fd_);
  fd_ = -1;
}

// The caller now owns the descriptor, still non-blocking; the destructor's Close finds -1 and
// leaves it alone.
int FixtureConn::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void FixtureConn::Reset() {
  if (fd_ < 0) return;
  // Linger on with a time of zero makes close drop unsent data and send a reset instead of a
  // normal end.
  linger lg{1, 0};
  setsockopt(fd_, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
  ::close(fd_);
  fd_ = -1;
}

// Empty when the connection is closed here or has no peer.
std::string FixtureConn::PeerAddr() const {
  sockaddr_storage sa{};
  socklen_t l = sizeof sa;
  char buf[INET6_ADDRSTRLEN] = {0};
  if (fd_ < 0 || getpeername(fd_, reinterpret_cast<sockaddr*>(&sa), &l) != 0) return {};
  if (sa.ss_family == AF_INET) inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in&>(sa).sin_addr, buf, sizeof buf);
  if (sa.ss_family == AF_INET6) inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6&>(sa).sin6_addr, buf, sizeof buf);
  return buf;
}

// --- LoopbackServer -------------------------------------------------------------------------------

LoopbackServer::LoopbackServer(int timeLimitMs) : timeLimitMs_(timeLimitMs) {}

// Stop here is too late for a derived class whose Serve uses its own members, as those are already
// destroyed. Such a class calls Stop in its own destructor, as HttpFixture does, and this call
// then returns at once.
LoopbackServer::~LoopbackServer() {
  Stop();
  for (int fd : stopPipe_)
    if (fd >= 0) ::close(fd);
}

void LoopbackServer::Start() {
  if (pipe2(stopPipe_, O_CLOEXEC) != 0) throw std::runtime_error("fixture: pipe failed");
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free one; getsockname below reads which it was.
  sa.sin_port = 0;
  socklen_t l = sizeof sa;
  // Set on the listener so that accepted sockets inherit it and their window scale fits it.
  if (listenFd_ >= 0 && receiveBuffer_ > 0 &&
      setsockopt(listenFd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer_, sizeof receiveBuffer_) != 0)
    throw std::runtime_error("fixture: cannot set the receive buffer");
  if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      ::listen(listenFd_, 16) != 0 || getsockname(listenFd_, reinterpret_cast<sockaddr*>(&sa), &l) != 0)
    throw std::runtime_error("fixture: cannot listen on 127.0.0.1");
  port_ = ntohs(sa.sin_port);
  deadline_ = NowMs() + static_cast<uint64_t>(timeLimitMs_);
  // Started last, since the thread reads the deadline, the pipe and the listener set above.
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

// Returns the events seen on fd, or 0 on deadline, stop or a failed poll, so callers can test it
// as a condition.
short LoopbackServer::WaitEvents(int fd, short events) const {
  for (;;) {
    uint64_t now = NowMs();
    if (now >= deadline_) return 0;
    pollfd p[2] = {{fd, events, 0}, {stopPipe_[0], POLLIN, 0}};
    int n = poll(p, 2, static_cast<int>(deadline_ - now));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || p[1].revents) return 0;
    return p[0].revents;
  }
}

void LoopbackServer::AcceptLoop() {
  while (!stopping_) {
    if (!WaitEvents(listenFd_, POLLIN)) break;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    // The client may have gone between poll and accept. The listener is non-blocking, so this
    // fails instead of hanging, and the loop waits again.
    if (fd < 0) continue;
    // Refused connections use up an index as well, but they never count as served.
    int index = accepted_.fetch_add(1);
    if (index >= kMaxConnections) {
      ::close(fd);
      continue;
    }
    std::lock_guard<std::mutex> lk(threadsMu_);
    connThreads_.emplace_back([this, fd, index] {
      {
        // The inner scope destroys c before served_ goes up, so whoever WaitServed wakes finds the
        // connection already finished, not just Serve returned.
        FixtureConn c(fd, deadline_, stopPipe_[0]);
        Serve(c, index);
      }
      std::lock_guard<std::mutex> lk(servedMu_);
      ++served_;
      servedCv_.notify_all();
    });
  }
  ::close(listenFd_);
  listenFd_ = -1;
}

void LoopbackServer::Stop() {
  if (!acceptThread_.joinable()) return;
  stopping_ = true;
  char c = 1;
  if (write(stopPipe_[1], &c, 1) < 0) {
  }
  // Once the accept thread has ended, no new connection thread can appear, so the list taken below
  // is complete.
  acceptThread_.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lk(threadsMu_);
    threads.swap(connThreads_);
  }
  for (auto& t : threads) t.join();
}

// n is the total since the server was made, not a number of further connections. False when
// timeoutMs runs out first.
bool LoopbackServer::WaitServed(int n, int timeoutMs) {
  std::unique_lock<std::mutex> lk(servedMu_);
  return servedCv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return served_ >= n; });
}

// Connects to loopback addresses only; from, when given, sets the local address. Null on any
// failure.
std::unique_ptr<FixtureConn> LoopbackServer::Dial(const std::string& addr, uint16_t port, const std::string& from) {
  if (!IsLoopback(addr) || (!from.empty() && !IsLoopback(from))) return nullptr;
  sockaddr_storage ss{};
  socklen_t len;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&ss);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&ss);
  if (inet_pton(AF_INET, addr.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    len = sizeof *v4;
  } else {
    inet_pton(AF_INET6, addr.c_str(), &v6->sin6_addr);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    len = sizeof *v6;
  }
  int fd = ::socket(ss.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return nullptr;
  if (!from.empty()) {
    sockaddr_in la{};
    la.sin_family = AF_INET;
    // A source address works for IPv4 targets only: with "::1" as addr, a non-empty from gives
    // null.
    if (ss.ss_family != AF_INET || inet_pton(AF_INET, from.c_str(), &la.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&la), sizeof la) != 0) {
      ::close(fd);
      return nullptr;
    }
  }
  if (::connect(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0 && errno != EINPROGRESS) {
    ::close(fd);
    return nullptr;
  }
  // From here c owns fd, so the early returns below close it too.
  auto c = std::make_unique<FixtureConn>(fd, deadline_, stopPipe_[0]);
  if (!WaitEvents(fd, POLLOUT)) return nullptr;
  // Writable only means that the connect attempt is over; SO_ERROR tells whether it succeeded.
  int err = 0;
  socklen_t l = sizeof err;
  getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &l);
  if (err != 0) return nullptr;
  return c;
}

// Returns before anyone connects, so the caller can tell the peer the port and then pass the
// descriptor to AcceptData, which closes it. On failure it returns -1 and leaves port alone.
int LoopbackServer::ListenData(uint16_t& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t l = sizeof sa;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 1) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &l) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  port = ntohs(sa.sin_port);
  return fd;
}

// Takes a single connection and closes the listener whether or not one came; null on deadline,
// stop or a failed accept.
std::unique_ptr<FixtureConn> LoopbackServer::AcceptData(int listenFd) {
  std::unique_ptr<FixtureConn> out;
  if (WaitEvents(listenFd, POLLIN)) {
    int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) out = std::make_unique<FixtureConn>(fd, deadline_, stopPipe_[0]);
  }
  ::close(listenFd);
  return out;
}

}  // namespace testsupport
