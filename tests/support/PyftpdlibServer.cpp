/*
 * Runs a Python FTP server as a child process and learns its port from the child's standard
 * output. Start hands the script its settings as arguments and reads the pipe until a complete
 * port line is there. After that line the script sends both its outputs to a file in the fixture's
 * temporary folder, which is what Log reads. Stop ends the child and closes the pipe, for the
 * destructor as well as for a start that failed.
 */
#include "tests/support/PyftpdlibServer.h"

#include <poll.h>
#include <unistd.h>

#include <stdexcept>

#include "platform/Process.h"
#include "platform/Sync.h"
#include "tests/support/TestSupport.h"

namespace testsupport {

namespace {

// The library's own classes as its documentation shows them; only the address, the users and
// the folder are ours. The port goes to standard output once the server listens.
constexpr const char* kScript = R"(
import os, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
root, user, password, log = sys.argv[1:5]
auth = DummyAuthorizer()
auth.add_user(user, password, root, perm="elr")
auth.add_anonymous(root)
FTPHandler.authorizer = auth
server = FTPServer(("127.0.0.1", 0), FTPHandler)
print("port", server.address[1], flush=True)
# From here on the server's log goes to a file: nobody reads the pipe any more.
out = os.open(log, os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o600)
os.dup2(out, 1)
os.dup2(out, 2)
server.serve_forever()
)";

}  // namespace

PyftpdlibServer::PyftpdlibServer(std::string root, std::string user, std::string password)
    : root_(std::move(root)), user_(std::move(user)), password_(std::move(password)) {}

bool PyftpdlibServer::Installed() {
  // The interpreter is looked for first, then a short-lived child tries the import; only a child
  // that finished with exit code 0 counts as installed.
  if (access(kPython, X_OK) != 0) return false;
  TProcessOptions o;
  o.Wait = true;
  o.WaitTimeoutMs = 10000;
  const TProcessResult r = StartProcess(kPython, {"-c", "import pyftpdlib"}, o);
  return r.Finished && r.ExitCode == 0;
}

void PyftpdlibServer::Start() {
  TProcessOptions o;
  o.Output = TProcessOutput::Capture;
  TProcessResult r = StartProcess(kPython, {"-c", kScript, root_, user_, password_, log_ / "pyftpdlib.log"}, o);
  if (!r.Started) throw std::runtime_error("pyftpdlib did not start: " + r.Error);
  // Stored before the wait below, so that Stop can end the child if no port arrives.
  pid_ = r.Pid;
  outFd_ = r.OutputFd;
  std::string out;
  const uint64_t end = GetTickCount64() + 10000;
  for (;;) {
    const size_t at = out.find("port ");
    // The newline is required because a read may end in the middle of the number. For "port
    // 40123\n", at is 0 and nl is 10, so the five characters from offset 5 are the port.
    const size_t nl = at == std::string::npos ? std::string::npos : out.find('\n', at);
    if (nl != std::string::npos) {
      port_ = static_cast<uint16_t>(std::stoi(out.substr(at + 5, nl - at - 5)));
      return;
    }
    const uint64_t now = GetTickCount64();
    pollfd p{outFd_, POLLIN, 0};
    // One deadline covers all reads. now >= end is tested first because the unsigned difference
    // end - now would otherwise wrap to a huge timeout.
    if (now >= end || poll(&p, 1, static_cast<int>(end - now)) <= 0) break;
    char buf[512];
    const ssize_t n = read(outFd_, buf, sizeof buf);
    if (n <= 0) break;
    // Its log goes to the same pipe; only the lines before the port are kept.
    if (out.size() < 65536) out.append(buf, static_cast<size_t>(n));
  }
  Stop();
  throw std::runtime_error("pyftpdlib did not come up:\n" + out);
}

std::string PyftpdlibServer::Log() const { return ReadWholeFile(log_ / "pyftpdlib.log"); }

void PyftpdlibServer::Stop() {
  StopChildProcess(pid_);
  if (outFd_ >= 0) ::close(outFd_);
  // Reset so that a second Stop, such as the destructor's, does not close a descriptor number that
  // has since been reused.
  outFd_ = -1;
}

}  // namespace testsupport
