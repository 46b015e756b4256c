// A TCP server on 127.0.0.1 that plays the same script on every connection it accepts: send
// these bytes (whole or cut at given offsets), wait for those bytes from the client, stall, close
// or reset. What each connection received is kept for the test to look at.
//
//   ScriptServer s;
//   s.Expect("GET ").Send("HTTP/1.0 200 OK\r\n\r\nhello").Close();
//   s.Start();   // then connect to 127.0.0.1:s.port()
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/LoopbackServer.h"

namespace testsupport {

class ScriptServer : public LoopbackServer {
 public:
  explicit ScriptServer(int timeLimitMs = 10000);
  ~ScriptServer() override;

  // Script steps, played in order. A script that ends without Close, Reset or Stall closes.
  ScriptServer& Send(std::string bytes);
  // Sends bytes as separate writes cut at the given offsets.
  ScriptServer& SendSplit(std::string bytes, std::vector<size_t> offsets);
  // Waits until the client has sent these bytes (searched after the previous Expect's match).
  ScriptServer& Expect(std::string bytes);
  // Keeps the connection open, sending nothing, until the client closes or the fixture stops.
  ScriptServer& Stall();
  // Reads nothing and sends nothing until the test calls Release (what the client sends
  // meanwhile stays in the system's buffers, so the client's sends back up).
  ScriptServer& Hold();
  ScriptServer& Close();
  ScriptServer& Reset();

  // Lets every connection go on past its Hold steps (any thread).
  void Release();

  // What connection i received (empty for a connection that never came).
  std::string Received(int i) const;
  // True when some Expect was not met (the client closed first or time ran out).
  bool ExpectFailed() const;
  // Waits up to timeoutMs until n connections have come to a Stall step.
  bool WaitStalled(int n, int timeoutMs) const;

 protected:
  void Serve(FixtureConn& c, int index) override;

 private:
  struct Step {
    enum Kind { kSend, kExpect, kStall, kHold, kClose, kReset } kind;
    std::string bytes;
    std::vector<size_t> offsets;
  };
  std::vector<Step> steps_;
  mutable std::mutex mu_;
  std::vector<std::string> received_;
  bool expectFailed_ = false;
  int stalled_ = 0;
  mutable std::condition_variable stalledCv_;
  int releaseFd_ = -1;  // an event descriptor that turns readable at Release
};

}  // namespace testsupport
