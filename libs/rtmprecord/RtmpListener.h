// The local RTMP listener: a server on 127.0.0.1 port 1935 that takes one client at a time,
// completes librtmp's server handshake and reads and drops what the client sends, so that a
// player pointed at this machine stays connected. Run() blocks until Stop().
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace ravelin {

class TRtmpListener {
 public:
  static constexpr uint16_t kPort = 1935;
  static constexpr int kSilentClientMs = 5000;
  // 0 after a stop, 1 when the socket cannot be made, bound or put to listen (or the listener
  // runs already).
  int Run();
  // Ends Run() (and the connection it serves) from any thread; a stop before Run() makes the
  // next Run() return at once.
  void Stop();
  int Served() const { return served_; }  // connections whose handshake completed

 private:
  void Serve(int fd);
  std::mutex mu_;
  int listenFd_ = -1, clientFd_ = -1, wakeFd_ = -1;
  std::atomic<bool> running_{false}, stop_{false};
  std::atomic<int> served_{0};
};

TRtmpListener& Listener();

}  // namespace ravelin
