#include "platform/WindowClassSocket.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/Messages.h"
#include "platform/Process.h"

namespace {

// One message on the wire, in the byte order of this machine (both ends run on it).
struct TWireMessage {
  uint32_t Msg;
  uint32_t Reserved;  // 0
  uint64_t WParam;
  int64_t LParam;
};
static_assert(sizeof(TWireMessage) == 24);

bool MakeAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.data(), path.size());
  return true;
}

// A socket file at path that nobody listens on any more (a program that ended without removing
// it). Anything that is not a socket is never taken for one.
bool IsStaleSocket(const std::string& path, const sockaddr_un& addr) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
  int probe = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return false;
  bool refused = ::connect(probe, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 && errno == ECONNREFUSED;
  ::close(probe);
  return refused;
}

}  // namespace

std::string WindowClassSocketPath(std::string_view className) { return RuntimeObjectPath(className, ".socket"); }

bool PostToWindowClass(std::string_view className, UINT msg, WPARAM wParam, LPARAM lParam) {
  sockaddr_un addr;
  if (!MakeAddress(WindowClassSocketPath(className), addr)) return false;
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  TWireMessage m{msg, 0, static_cast<uint64_t>(wParam), static_cast<int64_t>(lParam)};
  ssize_t n;
  do {
    n = ::sendto(fd, &m, sizeof m, MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  return n == static_cast<ssize_t>(sizeof m);
}

TWindowClassListener::TWindowClassListener(std::string_view className, HWND window, std::vector<UINT> accepted)
    : path_(WindowClassSocketPath(className)), window_(window), accepted_(std::move(accepted)) {
  sockaddr_un addr;
  if (!MakeAddress(path_, addr)) {
    error_ = path_ + ": name too long";
    return;
  }
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error_ = std::strerror(errno);
    return;
  }
  int rc = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  if (rc != 0 && errno == EADDRINUSE && IsStaleSocket(path_, addr)) {
    ::unlink(path_.c_str());
    rc = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  }
  if (rc != 0) {
    error_ = path_ + ": " + std::strerror(errno);
    ::close(fd);
    return;
  }
  // Only this user may send; the credentials check below covers the moment before the chmod.
  ::chmod(path_.c_str(), 0600);
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
  struct stat st {};
  if (::lstat(path_.c_str(), &st) == 0) inode_ = st.st_ino;
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) {
    error_ = std::strerror(errno);
    ::close(fd);
    ::unlink(path_.c_str());
    return;
  }
  fd_ = fd;
  thread_ = std::thread([this] { Run(); });
}

TWindowClassListener::~TWindowClassListener() {
  if (fd_ < 0) return;
  uint64_t one = 1;
  ssize_t ignored = ::write(wakeFd_, &one, sizeof one);
  (void)ignored;
  thread_.join();
  ::close(fd_);
  ::close(wakeFd_);
  // The file is removed only while it is still the one this listener made.
  struct stat st {};
  if (::lstat(path_.c_str(), &st) == 0 && st.st_ino == inode_) ::unlink(path_.c_str());
}

void TWindowClassListener::Run() {
  const uid_t self = ::getuid();
  for (;;) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    for (;;) {
      TWireMessage m{};
      alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
      iovec iov{&m, sizeof m};
      msghdr hdr{};
      hdr.msg_iov = &iov;
      hdr.msg_iovlen = 1;
      hdr.msg_control = control;
      hdr.msg_controllen = sizeof control;
      ssize_t n = ::recvmsg(fd_, &hdr, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
      if (n < 0) {
        if (errno == EINTR) continue;
        break;  // EAGAIN: all read
      }
      bool fromUs = false;
      for (cmsghdr* c = CMSG_FIRSTHDR(&hdr); c; c = CMSG_NXTHDR(&hdr, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS && c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
          ucred cred;
          std::memcpy(&cred, CMSG_DATA(c), sizeof cred);
          fromUs = cred.uid == self;
        }
      }
      if (!fromUs || n != static_cast<ssize_t>(sizeof m) || (hdr.msg_flags & MSG_TRUNC) || m.Reserved != 0) continue;
      if (std::find(accepted_.begin(), accepted_.end(), m.Msg) == accepted_.end()) continue;
      PostMessage(window_, m.Msg, static_cast<WPARAM>(m.WParam), static_cast<LPARAM>(m.LParam));
    }
  }
}
