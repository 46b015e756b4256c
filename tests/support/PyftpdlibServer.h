// pyftpdlib (Debian's python3-pyftpdlib) as a second real FTP peer: an FTPServer with the
// library's default handler on 127.0.0.1, a port the system picks, serving one folder to one
// user with a password and to anonymous, read-only. The server prints its port when it listens,
// so nothing waits for it by guessing; it is ended by its process id when the fixture goes.
//
//   PyftpdlibServer ftp(root.path(), "carol", "pw");
//   if (!PyftpdlibServer::Installed()) GTEST_SKIP() << PyftpdlibServer::kMissingText;
//   ftp.Start();                                   // then fetch ftp://carol:pw@127.0.0.1:<port>/...
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/TestSupport.h"

namespace testsupport {

class PyftpdlibServer {
 public:
  static constexpr const char* kPython = "/usr/bin/python3";
  static constexpr const char* kMissingText =
      "python3-pyftpdlib is not installed (scripts/install-deps.sh installs it): the real-peer test is skipped";

  // root: the folder both logins start in (and, as pyftpdlib does, the root they see).
  PyftpdlibServer(std::string root, std::string user, std::string password);
  ~PyftpdlibServer() { Stop(); }
  PyftpdlibServer(const PyftpdlibServer&) = delete;
  PyftpdlibServer& operator=(const PyftpdlibServer&) = delete;

  static bool Installed();
  // Starts the server and waits (at most 10 s) for its port. Raises std::runtime_error with the
  // server's output when it does not come up.
  void Start();
  void Stop();
  uint16_t port() const { return port_; }
  // The server's log: one line per command it received, and its replies to failures.
  std::string Log() const;

 private:
  TempDir log_;
  std::string root_, user_, password_;
  int pid_ = 0;
  int outFd_ = -1;
  uint16_t port_ = 0;
};

}  // namespace testsupport
