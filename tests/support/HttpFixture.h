// An HTTP server on 127.0.0.1 for the client tests. Each connection's request head (up to and
// including the blank line) is read and recorded, then the test's handler answers on the
// connection: it writes the reply, may stall or cut the connection, and decides by the request
// (its index, target or host) what to send, so one fixture can serve a chain of relocations.
// The connection is closed when the handler returns.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/LoopbackServer.h"

namespace testsupport {

class HttpFixture : public LoopbackServer {
 public:
  struct Request {
    int index = 0;            // connection number, from 0
    std::string head;         // the head as it arrived, blank line included
    std::string requestLine;  // "GET /x HTTP/1.0"
    std::string target;       // "/x" (or the absolute address a proxy is asked for)
    std::string host;         // value of the Host header
  };
  using Handler = std::function<void(FixtureConn& c, const Request& rq)>;

  explicit HttpFixture(Handler handler, int timeLimitMs = 10000)
      : LoopbackServer(timeLimitMs), handler_(std::move(handler)) {}
  ~HttpFixture() override { Stop(); }

  // The requests received so far, in the order their heads arrived.
  std::vector<Request> Requests() const;

 protected:
  void Serve(FixtureConn& c, int index) override;

 private:
  Handler handler_;
  mutable std::mutex mu_;
  std::vector<Request> requests_;
};

// A reply text: the status line, each header line and the blank line with CR LF, then the body.
std::string HttpReply(const std::string& statusLine, const std::vector<std::string>& headers,
                      const std::string& body = std::string());

// A listener on 127.0.0.1 whose accept queue is full: the system drops further connection
// attempts, so a connect to port() stays in progress until the connecting side gives up.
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

// A port on 127.0.0.1 that refuses connections: bound, never listening, held while it lives.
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
