#include "libs/rtmprecord/RtmpListener.h"

#include <arpa/inet.h>
#include <librtmp/rtmp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

namespace ravelin {

TRtmpListener& Listener() {
  static TRtmpListener l;
  return l;
}

int TRtmpListener::Run() {
  bool expected = false;
  if (!running_.compare_exchange_strong(expected, true)) return 1;
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  int on = 1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(kPort);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // players on this machine only
  if (s < 0 || wake < 0 || ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 10) != 0) {
    if (s >= 0) ::close(s);
    if (wake >= 0) ::close(wake);
    running_ = false;
    return 1;
  }
  {
    std::lock_guard<std::mutex> g(mu_);
    listenFd_ = s;
    wakeFd_ = wake;
  }
  while (!stop_) {
    pollfd p[2] = {{s, POLLIN, 0}, {wake, POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) continue;
    if (stop_ || (p[1].revents & POLLIN)) break;
    if (!(p[0].revents & POLLIN)) continue;
    const int c = ::accept4(s, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;  // a failed accept is retried
    Serve(c);
  }
  {
    std::lock_guard<std::mutex> g(mu_);
    ::close(listenFd_);
    ::close(wakeFd_);
    listenFd_ = wakeFd_ = -1;
  }
  stop_ = false;
  running_ = false;
  return 0;
}

void TRtmpListener::Serve(int fd) {
  {
    std::lock_guard<std::mutex> g(mu_);
    clientFd_ = fd;
  }
  pollfd p[2] = {{fd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
  const int r = stop_ ? 0 : ::poll(p, 2, kSilentClientMs);
  if (r > 0 && (p[0].revents & (POLLIN | POLLHUP)) && !stop_) {
    RTMP rtmp;
    RTMP_Init(&rtmp);
    rtmp.m_sb.sb_socket = fd;
    if (RTMP_Serve(&rtmp)) {
      ++served_;
      RTMPPacket packet{};
      while (!stop_ && RTMP_IsConnected(&rtmp) && RTMP_ReadPacket(&rtmp, &packet)) {
        if (RTMPPacket_IsReady(&packet)) RTMPPacket_Free(&packet);
      }
      RTMPPacket_Free(&packet);
    }
    {
      std::lock_guard<std::mutex> g(mu_);
      clientFd_ = -1;
    }
    RTMP_Close(&rtmp);  // closes fd
    return;
  }
  if (r == 0) std::fprintf(stderr, "Request timeout/select failed, ignoring request\n");
  std::lock_guard<std::mutex> g(mu_);
  clientFd_ = -1;
  ::close(fd);
}

void TRtmpListener::Stop() {
  std::lock_guard<std::mutex> g(mu_);
  stop_ = true;
  if (wakeFd_ >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t w = ::write(wakeFd_, &one, sizeof one);
  }
  if (clientFd_ >= 0) ::shutdown(clientFd_, SHUT_RDWR);  // ends a blocking read of the session
}

}  // namespace ravelin
