/*
 * Gives tests what they need around the code under test: folders and environment values that
 * destructors undo, repeatable file bytes, loopback ports, and child processes that are started,
 * watched and ended. The child functions build on each other: StartServerChild starts a process
 * and hands its pid to WaitUntilChildReady, which sleeps in poll until the child ends or writes
 * something. A server that came up or timed out stays the caller's to end with StopChildProcess,
 * while RunUntilSavedThenKill takes its helper from start to kill in one call.
 */
#include "tests/support/TestSupport.h"

#include <arpa/inet.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "platform/Process.h"
#include "platform/Sync.h"

namespace testsupport {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "strevant-test-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so it needs a writable buffer, not a literal.
  char* made = mkdtemp(tmpl.data());
  if (!made) throw std::runtime_error("mkdtemp failed");
  path_ = made;
  path_ += "/";
}

TempDir::~TempDir() {
  std::error_code ec;
  // With ec a failed removal is not thrown; an exception leaving a destructor would end the test
  // program.
  std::filesystem::remove_all(path_, ec);
}

// Only the pointer name is kept, so the string must outlive the object, as a literal does. Objects
// for the same variable must go in reverse order of their making, or the wrong value is left
// behind.
TScopedEnv::TScopedEnv(const char* name, const std::string& value) : name_(name) {
  if (const char* old = getenv(name)) {
    had_ = true;
    // Copied before setenv, which may invalidate what getenv returned. had_ keeps a variable set
    // to "" apart from one that was not set at all.
    old_ = old;
  }
  setenv(name, value.c_str(), 1);
}

TScopedEnv::~TScopedEnv() {
  if (had_)
    setenv(name_, old_.c_str(), 1);
  else
    unsetenv(name_);
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string PatternBytes(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  // The + 1 gives seed 0 the state 1; from state 0 xorshift would yield nothing but zeros. With x
  // = 1 the first round makes 8193, then 270369 (0x42021), so the first byte is 0x21.
  uint32_t x = seed * 2654435761u + 1;
  for (size_t k = 0; k < n; ++k) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    s[k] = static_cast<char>(x);
  }
  return s;
}

std::string SourcePath(const std::string& rel) { return std::string(STREVANT_SOURCE_DIR) + "/" + rel; }
std::string BinPath(const std::string& rel) { return std::string(STREVANT_BIN_DIR) + "/" + rel; }

uint16_t PickLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port at bind; getsockname then tells which one it was.
  a.sin_port = 0;
  uint16_t port = 0;
  socklen_t len = sizeof a;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    port = ntohs(a.sin_port);
  }
  close(fd);
  return port;
}

bool CanConnectLoopback(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  // A port no one listens on yet can still be "connected" to: when the system picks the same
  // port as this socket's own, TCP joins the socket to itself. That is no server.
  sockaddr_in self{};
  socklen_t len = sizeof self;
  if (ok && getsockname(fd, reinterpret_cast<sockaddr*>(&self), &len) == 0 && self.sin_port == a.sin_port) ok = false;
  close(fd);
  return ok;
}

// Each round asks in a fixed order: has the child ended, does ready() hold, is time left. Only
// then does it sleep in poll on both descriptors. So ready() is asked once even when ms is 0,
// provided the child runs, and a child seen to have ended gives kEnded without asking.
TChildWait WaitUntilChildReady(int pid, const std::vector<std::string>& folders, int ms,
                               const std::function<bool()>& ready) {
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  const auto closeBoth = [&] {
    if (pidfd >= 0) ::close(pidfd);
    if (watch >= 0) ::close(watch);
  };
  const auto fail = [&](const std::string& what) {
    // The text is made before closeBoth, since close may change errno.
    const std::string text = what + ": " + std::strerror(errno);
    closeBoth();
    throw std::runtime_error(text);
  };
  // The descriptor names the child only while it has not been reaped: it is ours when it still
  // runs after the descriptor was made.
  if (pidfd < 0) {
    if (!IsProcessRunning(pid)) return TChildWait::kEnded;
    fail("no process descriptor for the child");
  }
  if (watch < 0) fail("no inotify descriptor");
  // The watches stand before ready() is first asked. A write that comes between that question and
  // poll is then already queued as an event and wakes poll at once.
  for (const std::string& f : folders)
    if (inotify_add_watch(watch, f.c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO) < 0)
      fail("cannot watch " + f);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  TChildWait result = TChildWait::kTimedOut;
  for (;;) {
    if (!IsProcessRunning(pid)) {
      result = TChildWait::kEnded;
      break;
    }
    if (ready()) {
      result = TChildWait::kReady;
      break;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    // A negative timeout would make poll wait without end. Less than a whole millisecond left
    // counts as 0 and ends the wait too.
    if (left <= 0) break;
    pollfd p[2] = {{pidfd, POLLIN, 0}, {watch, POLLIN, 0}};
    const int n = poll(p, 2, static_cast<int>(left));
    if (n < 0 && errno != EINTR) fail("poll");
    if (p[0].revents != 0) {
      result = TChildWait::kEnded;
      break;
    }
    // What was written does not matter, only that something was: read the events away.
    alignas(inotify_event) char events[4096];
    // Events left unread would make each later poll return at once and turn the wait into a busy
    // loop. The descriptor is non-blocking, so read fails when the queue is empty and the loop
    // ends.
    while (read(watch, events, sizeof events) > 0) {
    }
  }
  closeBoth();
  return result;
}

bool StartServerChild(const std::string& program, const std::vector<std::string>& args,
                      const std::string& outputFile, const std::vector<std::string>& logFolders,
                      const std::function<bool()>& ready, const std::function<std::string()>& endedText,
                      const std::string& name, int& pid, std::string& why) {
  TProcessOptions o;
  o.Output = TProcessOutput::ToFile;
  o.OutputFile = outputFile;
  const TProcessResult r = StartProcess(program, args, o);
  if (!r.Started) {
    why = r.Error;
    return false;
  }
  // Set before the wait, so that the caller can stop the child after a timeout or an exception as
  // well.
  pid = r.Pid;
  std::vector<std::string> folders = logFolders;
  folders.push_back(std::filesystem::path(outputFile).parent_path().string());
  switch (WaitUntilChildReady(pid, folders, 5000, ready)) {
    case TChildWait::kReady:
      return true;
    case TChildWait::kEnded:
      // Reaps the child. With pid at 0 a later StopChildProcess does nothing, instead of
      // signalling a number that may by then belong to another process.
      WaitForProcess(pid, 1000);
      pid = 0;
      why = endedText() + ReadWholeFile(outputFile);
      return false;
    case TChildWait::kTimedOut:
      break;
  }
  why = name + " did not accept connections within 5 s";
  return false;
}

void StopChildProcess(int& pid) {
  if (pid == 0) return;
  KillProcess(pid);
  if (!WaitForProcess(pid, 3000)) {
    KillProcess(pid, SIGKILL);
    WaitForProcess(pid, 3000);
  }
  pid = 0;
}

namespace {

// Reads the helper's lines from fd until a "saved N" line with N >= want; false at the end of its
// output or at the deadline. The largest N seen goes into most.
bool WaitForSavedProgress(int fd, int64_t want, uint64_t end, std::string& file, int64_t& most) {
  // Holds an unfinished line between reads: "saved 10" followed by "0\n" must count as 100, not
  // 10.
  std::string buf;
  for (;;) {
    const uint64_t now = GetTickCount64();
    // Both are unsigned, so without this check end - now would wrap to a huge value once the
    // deadline has passed.
    if (now >= end) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(end - now)) <= 0) return false;
    char chunk[512];
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n <= 0) return false;
    buf.append(chunk, static_cast<size_t>(n));
    size_t nl;
    while ((nl = buf.find('\n')) != std::string::npos) {
      const std::string line = buf.substr(0, nl);
      buf.erase(0, nl + 1);
      if (line.rfind("file ", 0) == 0) file = line.substr(5);
      if (line.rfind("saved ", 0) != 0) continue;
      most = std::max<int64_t>(most, std::stoll(line.substr(6)));
      if (most >= want) return true;
    }
  }
}

}  // namespace

std::string RunUntilSavedThenKill(const std::string& program, const std::vector<std::string>& args, int64_t want,
                                  int ms, std::string& file) {
  TProcessOptions capture;
  capture.Output = TProcessOutput::Capture;
  TProcessResult r = StartProcess(program, args, capture);
  if (!r.Started) return "the helper did not start: " + r.Error;
  // -1 means that no "saved" line came, which the error text keeps apart from a save of 0 bytes.
  int64_t most = -1;
  const bool progressed =
      WaitForSavedProgress(r.OutputFd, want, GetTickCount64() + static_cast<uint64_t>(ms), file, most);
  KillProcess(r.Pid, SIGKILL);
  int code = 0, sig = 0;
  // The read end stays open until the helper has ended. Closed earlier, it could let the helper
  // die of SIGPIPE on its next write, and sig would not be SIGKILL.
  const bool ended = WaitForProcess(r.Pid, 5000, &code, &sig);
  ::close(r.OutputFd);
  if (!progressed)
    return "the helper saved no progress of " + std::to_string(want) + " bytes (" +
           (most < 0 ? std::string("no save") : "at most " + std::to_string(most)) + " within " + std::to_string(ms) +
           " ms)";
  if (!ended || sig != SIGKILL) return "the helper did not end by the kill";
  return "";
}

}  // namespace testsupport
