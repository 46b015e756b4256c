// A small blocking TCP socket with a time-out per call (in whole seconds, as readiness waits of
// one second each) and a keep-going flag that another thread clears to end its loops at their
// next turn. Failures throw TBlockingSocketException with the operation's name.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace zqrec {

class TBlockingSocketException : public std::exception {
 public:
  TBlockingSocketException(std::string operation, int error);
  const char* what() const noexcept override { return text_.c_str(); }
  // "%s error #%d" (or "%s error" without a code), cut to length - 1 bytes.
  std::string Text(size_t length) const;
  const std::string& Operation() const { return operation_; }
  int Error() const { return error_; }

 private:
  std::string operation_;
  int error_;
  std::string text_;
};

class TBlockingSocket {
 public:
  enum TState { Idle = 0, Connecting = 2, ReadingHeader = 4, ReadingBody = 5 };
  virtual ~TBlockingSocket() { Close(); }
  void Create(int type);
  virtual void Close();
  void Connect(const sockaddr_in& address, int seconds = 10);
  int Send(const char* data, size_t length, int seconds);
  void Write(const char* data, size_t length, int seconds);
  int Receive(char* buffer, size_t size, int seconds);
  // The first IPv4 address of host with port.
  static sockaddr_in GetHostByName(const std::string& host, uint16_t port);
  bool IsOpen() const { return fd_ >= 0; }
  // The local port of a connected socket (0 when unknown).
  uint16_t LocalPort() const;
  std::atomic<int32_t> KeepGoing{1};
  std::atomic<int32_t> State{Idle};

 protected:
  // Waits up to seconds one-second readiness waits; false when none became ready.
  bool WaitReady(short events, int seconds);
  int fd_ = -1;
};

class THttpBlockingSocket : public TBlockingSocket {
 public:
  static constexpr size_t kReadBuffer = 1000;
  // The next line (line feed included), at most size - 1 bytes, zero-terminated.
  int ReadHttpHeaderLine(char* buffer, size_t size, int seconds);
  // Buffered bytes first, then received ones, until the peer sends nothing, size bytes were
  // taken or the keep-going flag is cleared.
  int ReadHttpResponse(char* buffer, size_t size, int seconds);
  void Close() override;
  ~THttpBlockingSocket() override { Close(); }

 private:
  char read_[kReadBuffer] = {};
  size_t held_ = 0;
};

}  // namespace zqrec
