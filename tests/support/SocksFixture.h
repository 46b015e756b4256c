// A SOCKS proxy on 127.0.0.1 for tests: versions 4, 4A and 5 (CONNECT only), with an optional
// SOCKS 5 user and password. It relays to targets on loopback only: 127.x addresses, ::1 and the
// name "localhost"; any other target is refused (SOCKS 5 reply 2, SOCKS 4 reply 91) without a
// look-up, so a test can never reach out through it.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "tests/support/LoopbackServer.h"

namespace testsupport {

class SocksFixture : public LoopbackServer {
 public:
  struct Request {
    int version = 0;      // 4 or 5 (4A comes as 4 with a host name)
    std::string host;     // as the client named it: numeric or a name
    uint16_t port = 0;
    std::string user;     // SOCKS 4 user id, or the SOCKS 5 user name
    bool authenticated = false;  // SOCKS 5 user/password accepted
    bool granted = false;
  };

  explicit SocksFixture(int timeLimitMs = 10000) : LoopbackServer(timeLimitMs) {}
  ~SocksFixture() override { Stop(); }

  // SOCKS 5 clients must then log in with this user and password (method 2).
  void RequireLogin(std::string user, std::string password);
  std::vector<Request> Requests() const;
  // The reply that grants a request goes out in one write with the target's first bytes (as
  // when a server that speaks first is quick), so the client gets both in one read.
  void JoinReplyWithFirstBytes(bool on) { joinReply_ = on; }

 protected:
  void Serve(FixtureConn& c, int index) override;

 private:
  void Relay(FixtureConn& a, FixtureConn& b);
  void Record(const Request& r);
  std::string user_, password_;
  bool login_ = false;
  bool joinReply_ = false;
  mutable std::mutex mu_;
  std::vector<Request> requests_;
};

}  // namespace testsupport
