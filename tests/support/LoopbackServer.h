// The base of the fixture servers: a TCP listener on 127.0.0.1 with port 0, one thread that
// accepts and one thread per connection, and a hard time bound. Every wait inside a fixture is a
// poll bounded by that time and by the stop signal, so a fixture always ends by itself, and
// Stop() (or the destructor) ends it at once.
//
// A derived fixture implements Serve() and must call Stop() in its own destructor, before its
// members go away.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// One connection of a fixture, accepted or dialled. Reads keep what arrives beyond what a call
// asked for in buffered, so that line and marker reads can be mixed with exact reads.
class FixtureConn {
 public:
  FixtureConn(int fd, uint64_t deadlineMs, int stopFd);
  ~FixtureConn();
  FixtureConn(const FixtureConn&) = delete;
  FixtureConn& operator=(const FixtureConn&) = delete;

  // Waits for bytes and appends them to buffered; false at the end of the stream, on an error,
  // on stop or at the deadline.
  bool Fill();
  // A line without its CR LF (or LF).
  bool ReadLine(std::string& line);
  // Everything up to and including marker.
  bool ReadUntil(const std::string& marker, std::string& got);
  bool ReadExact(size_t n, std::string& out);
  bool Write(const std::string& bytes);
  // Writes bytes in pieces cut at the given offsets (ascending, inside the text), with a short
  // pause between pieces so that each one arrives in its own segment.
  bool WriteSplit(const std::string& bytes, const std::vector<size_t>& offsets);
  // Waits until the peer has closed (what it still sends goes to received); false on stop or at
  // the deadline. A stalling fixture step is this wait.
  bool WaitPeerClose();
  void Close();  // orderly close (FIN)
  void Reset();  // abortive close (RST)
  // Hands the descriptor over (the connection is not shut down); the caller closes it.
  int Release();
  int fd() const { return fd_; }
  bool closed() const { return fd_ < 0; }
  // The peer's address and port.
  std::string PeerAddr() const;

  std::string buffered;
  // Every byte this connection ever received, in order.
  std::string received;

 private:
  bool WaitFor(short events, int maxMs = -1);
  int fd_;
  uint64_t deadline_;
  int stopFd_;
};

class LoopbackServer {
 public:
  // The fixture stops by itself timeLimitMs after Start.
  explicit LoopbackServer(int timeLimitMs = 10000);
  virtual ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Fixes the receive buffer of every accepted connection to about bytes (before Start): the
  // system then neither grows it nor advertises a larger window, so what a peer sends while the
  // fixture reads nothing backs up into the peer after a known, small amount.
  void SetReceiveBuffer(int bytes) { receiveBuffer_ = bytes; }
  // Binds 127.0.0.1:0 and starts accepting. Raises std::runtime_error when it cannot.
  void Start();
  // Ends every connection and joins every thread of the fixture.
  void Stop();
  uint16_t port() const { return port_; }
  // Connections accepted so far.
  int connections() const { return accepted_.load(); }
  // Waits until n connections have been served to their end (Serve returned); false on timeout.
  bool WaitServed(int n, int timeoutMs);

  static constexpr int kMaxConnections = 128;

 protected:
  // Runs on the connection's own thread; index counts accepted connections from 0.
  virtual void Serve(FixtureConn& c, int index) = 0;

  // A connection out to a loopback address (127.0.0.0/8 or ::1 only; anything else gives null),
  // from the loopback address from when one is given.
  std::unique_ptr<FixtureConn> Dial(const std::string& addr, uint16_t port, const std::string& from = "");
  // A listener on 127.0.0.1 port 0 for a data connection, and the accept of one connection on
  // it within the fixture's bounds (the listener is closed either way).
  int ListenData(uint16_t& port);
  std::unique_ptr<FixtureConn> AcceptData(int listenFd);

  uint64_t deadline() const { return deadline_; }
  int stopFd() const { return stopPipe_[0]; }
  // Waits for events on fd within the fixture's bounds; the events that came, or 0 when the
  // fixture stops, its time is up or poll fails.
  short WaitEvents(int fd, short events) const;
  bool stopping() const { return stopping_.load(); }

 private:
  void AcceptLoop();

  int timeLimitMs_;
  int receiveBuffer_ = 0;  // 0: the system's own, growing buffer
  uint64_t deadline_ = 0;
  int listenFd_ = -1;
  int stopPipe_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::mutex servedMu_;
  std::condition_variable servedCv_;
  int served_ = 0;
  std::thread acceptThread_;
  std::mutex threadsMu_;
  std::vector<std::thread> connThreads_;
};

// Milliseconds on the monotonic clock.
uint64_t NowMs();

}  // namespace testsupport
