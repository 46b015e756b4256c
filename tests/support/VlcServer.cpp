/*
 * Runs cvlc as a child that broadcasts one ASF file on a loopback port. Start writes the file into
 * a folder of its own, picks a port, launches VLC and returns once a connection to that port
 * succeeds; otherwise it stops the child and tries again. The folder is kept between starts and
 * removed by the destructor.
 */
#include "tests/support/VlcServer.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

#include "platform/Process.h"
#include "tests/support/TestSupport.h"

namespace testsupport {

namespace {

bool OnPath(const std::string& program) {
  const char* path = getenv("PATH");
  std::string p = path ? path : "/usr/bin:/bin";
  size_t at = 0;
  // The last entry has no colon after it: for "/usr/bin:/bin" at goes 0, 9, 14, and 14 is past the
  // length of 13. Empty entries are skipped.
  while (at <= p.size()) {
    size_t end = p.find(':', at);
    if (end == std::string::npos) end = p.size();
    const std::string dir = p.substr(at, end - at);
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    at = end + 1;
  }
  return false;
}

bool NobodyExists() { return getpwnam("nobody") != nullptr; }

}  // namespace

VlcServer::VlcServer() = default;
VlcServer::~VlcServer() {
  // VLC is ended before its files are deleted; rmdir needs an empty folder.
  Stop();
  if (!dir_.empty()) {
    unlink((dir_ + "/in.asf").c_str());
    unlink((dir_ + "/vlc.log").c_str());
    rmdir(dir_.c_str());
  }
}

bool VlcServer::Available() const {
  if (!OnPath("cvlc")) return false;
  return geteuid() != 0 || (NobodyExists() && OnPath("setpriv"));
}

std::string VlcServer::MissingText() const {
  if (!OnPath("cvlc"))
    return "VLC is not installed (scripts/install-deps.sh installs vlc-bin and vlc-plugin-base): the broadcast test is "
           "skipped";
  return "VLC refuses to run as root and there is no user \"nobody\" to run it as: the broadcast test is skipped";
}

bool VlcServer::Running() const { return pid_ != 0 && IsProcessRunning(pid_); }

void VlcServer::Start(const std::string& asf, const std::string& access, const std::string& mux) {
  Stop();
  if (dir_.empty()) {
    char name[] = "/tmp/strevant-vlc-XXXXXX";
    if (!mkdtemp(name)) throw std::runtime_error("VlcServer: no temporary folder");
    dir_ = name;
    // mkdtemp makes the folder for its owner alone.
    chmod(dir_.c_str(), 0755);  // VLC's user reads the file from here
  }
  const std::string file = dir_ + "/in.asf";
  WriteWholeFile(file, asf);
  chmod(file.c_str(), 0644);
  const std::string log = dir_ + "/vlc.log";
  // The port is free only when picked, and another program may take it before VLC does, so each
  // attempt picks a new one.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const uint16_t port = PickLoopbackPort();
    if (port == 0) continue;
    // With debug messages VLC keeps writing while it sets its output up and plays: each line is a
    // moment to look whether the port listens yet.
    std::vector<std::string> args = {"--verbose=2", "-I", "dummy", "--no-video-title-show", file, "--play-and-exit",
                                     "--sout", "#std{access=" + access + ",mux=" + mux + ",dst=127.0.0.1:" + std::to_string(port) + "/}"};
    std::string program = "cvlc";
    if (geteuid() == 0) {
      // setpriv and env each replace themselves with the next program, so the pid stays the one to
      // watch and stop.
      args.insert(args.begin(), {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "env", "HOME=" + dir_, "cvlc"});
      program = "setpriv";
    }
    TProcessOptions o;
    o.Output = TProcessOutput::ToFile;
    o.OutputFile = log;
    const TProcessResult r = StartProcess(program, args, o);
    if (!r.Started) throw std::runtime_error("VlcServer: " + r.Error);
    // Stored before the wait, so that Stop or the destructor still ends the child if the wait
    // throws.
    pid_ = r.Pid;
    port_ = port;
    if (WaitUntilChildReady(pid_, {dir_}, 8000, [port] { return CanConnectLoopback(port); }) == TChildWait::kReady) return;
    Stop();
  }
  throw std::runtime_error("VlcServer: VLC did not listen: " + ReadWholeFile(log));
}

void VlcServer::Stop() { StopChildProcess(pid_); }

}  // namespace testsupport
