// Debian's vsftpd as a real FTP peer for tests. The fixture listens on 127.0.0.1 with port 0 and
// hands every connection to a vsftpd of its own in inetd mode (the connection is its standard
// input and output), so no port is guessed and nothing waits for a server to come up. The
// configuration is written for the test: it runs as the test's user, anonymous login with a
// password, read-only, serving the given folder, passive and active data connections on
// loopback. Each vsftpd is killed (its process group, by id) at Stop or at the time bound.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "tests/support/LoopbackServer.h"
#include "tests/support/TestSupport.h"

namespace testsupport {

class VsftpdServer : public LoopbackServer {
 public:
  static constexpr const char* kProgram = "/usr/sbin/vsftpd";

  // root: the folder the server offers (files in it must be readable by everyone).
  explicit VsftpdServer(std::string root, int timeLimitMs = 10000);
  ~VsftpdServer() override { Stop(); }

  static bool Installed();
  // What the vsftpd processes wrote to their error output.
  std::string ErrorOutput() const;

 protected:
  void Serve(FixtureConn& c, int index) override;

 private:
  TempDir dir_;
  std::string root_;
  std::string conf_;
};

}  // namespace testsupport
