#include "platform/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "platform/Files.h"
#include "platform/detail/FileText.h"

extern char** environ;

namespace {

// --- Known children ------------------------------------------------------------------------------
// Every child gets a reaper thread that waits for its end without reaping it, then reaps it
// under the table's lock. KillProcess checks the table under the same lock, so it only ever
// signals a child that is running or a zombie: its id cannot have been given to another process.

struct TChild {
  bool done = false;
  bool released = false;
  int exitCode = -1;
  int signal = 0;
};

struct TChildren {
  std::mutex mu;
  std::condition_variable cv;
  std::map<pid_t, TChild> table;
};

TChildren& Children() {
  // Never destroyed: reaper threads may still use it while the process ends.
  static TChildren* c = new TChildren;
  return *c;
}

void Reap(pid_t pid) {
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  TChildren& c = Children();
  std::lock_guard<std::mutex> lock(c.mu);
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  auto it = c.table.find(pid);
  if (it == c.table.end()) return;
  it->second.done = true;
  if (r == pid && WIFEXITED(status)) {
    it->second.exitCode = WEXITSTATUS(status);
  } else if (r == pid && WIFSIGNALED(status)) {
    it->second.signal = WTERMSIG(status);
  }
  if (it->second.released) {
    c.table.erase(it);
  } else {
    c.cv.notify_all();
  }
}

// Waits on the table for pid; true when it ended (the entry is then removed).
bool WaitKnown(pid_t pid, DWORD timeoutMs, int* exitCode, int* signal) {
  TChildren& c = Children();
  std::unique_lock<std::mutex> lock(c.mu);
  auto it = c.table.find(pid);
  if (it == c.table.end() || it->second.released) return false;
  auto isDone = [&] {
    auto f = c.table.find(pid);
    return f == c.table.end() || f->second.done;
  };
  if (timeoutMs == INFINITE) {
    c.cv.wait(lock, isDone);
  } else if (!c.cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), isDone)) {
    return false;
  }
  it = c.table.find(pid);
  if (it == c.table.end()) return false;
  if (exitCode) *exitCode = it->second.exitCode;
  if (signal) *signal = it->second.signal;
  c.table.erase(it);
  return true;
}

bool KnownAndDone(pid_t pid) {
  TChildren& c = Children();
  std::lock_guard<std::mutex> lock(c.mu);
  auto it = c.table.find(pid);
  return it == c.table.end() || it->second.done;
}

std::string ErrnoText(int e) { return std::strerror(e); }

// Collects the child's output until the pipe closes, the child has ended and left nothing more,
// or the deadline passes.
void CollectOutput(int fd, pid_t pid, DWORD timeoutMs, std::string& out) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs == INFINITE ? 0 : timeoutMs);
  char buf[16384];
  for (;;) {
    int slice = 100;  // a grandchild may keep the pipe open after the child ended
    if (timeoutMs != INFINITE) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return;
      if (left < slice) slice = static_cast<int>(left);
    }
    pollfd p{fd, POLLIN, 0};
    int n = poll(&p, 1, slice);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return;
    if (n == 0) {
      if (KnownAndDone(pid)) {
        // Take what is already there, then stop.
        int fl = fcntl(fd, F_GETFL);
        fcntl(fd, F_SETFL, fl | O_NONBLOCK);
        ssize_t r;
        while ((r = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(r));
        return;
      }
      continue;
    }
    ssize_t r = read(fd, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;
    out.append(buf, static_cast<size_t>(r));
  }
}

class TSpawnSetup {
 public:
  TSpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attr_);
  }
  ~TSpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

std::string SanitisedName(std::string_view name) {
  std::string s;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
              c == '-' || c == '_';
    s += ok ? c : '_';
  }
  if (s.empty() || s[0] == '.') s.insert(s.begin(), '_');
  return s;
}

}  // namespace

// --- Child processes -------------------------------------------------------------------------

TProcessResult StartProcess(const std::string& program, const std::vector<std::string>& args,
                            const TProcessOptions& options) {
  TProcessResult res;
  if (program.empty()) {
    res.Error = "no program given";
    return res;
  }
  TSpawnSetup setup;
  auto* fa = &setup.actions_;
  int pipeFds[2] = {-1, -1};
  int outFd = -1;

  posix_spawn_file_actions_addopen(fa, 0, "/dev/null", O_RDONLY, 0);
  switch (options.Output) {
    case TProcessOutput::Inherit:
      break;
    case TProcessOutput::Hidden:
      posix_spawn_file_actions_addopen(fa, 1, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_adddup2(fa, 1, 2);
      break;
    case TProcessOutput::ToFile:
      if (options.OutputFile.empty()) {
        res.Error = "no output file given";
        return res;
      }
      outFd = open(options.OutputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (outFd < 0) {
        res.Error = options.OutputFile + ": " + ErrnoText(errno);
        return res;
      }
      posix_spawn_file_actions_adddup2(fa, outFd, 1);
      posix_spawn_file_actions_adddup2(fa, outFd, 2);
      break;
    case TProcessOutput::Capture:
      if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        res.Error = ErrnoText(errno);
        return res;
      }
      posix_spawn_file_actions_adddup2(fa, pipeFds[1], 1);
      posix_spawn_file_actions_adddup2(fa, pipeFds[1], 2);
      break;
  }
  if (!options.WorkingDir.empty()) posix_spawn_file_actions_addchdir_np(fa, options.WorkingDir.c_str());
  // Sockets, lock files and queues of this process stay here.
  posix_spawn_file_actions_addclosefrom_np(fa, 3);

  // The child starts with default signal handling and nothing blocked, whatever this process set.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int s : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM})
    sigaddset(&defaults, s);
  posix_spawnattr_setsigmask(&setup.attr_, &none);
  posix_spawnattr_setsigdefault(&setup.attr_, &defaults);
  posix_spawnattr_setflags(&setup.attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  int rc;
  {
    // The entry exists before the child can end, so that its reaper always finds it.
    TChildren& c = Children();
    std::lock_guard<std::mutex> lock(c.mu);
    if (program.find('/') == std::string::npos) {
      rc = posix_spawnp(&pid, program.c_str(), fa, &setup.attr_, argv.data(), environ);
    } else {
      rc = posix_spawn(&pid, program.c_str(), fa, &setup.attr_, argv.data(), environ);
    }
    if (rc == 0) c.table[pid] = TChild{};
  }
  if (outFd >= 0) close(outFd);
  if (pipeFds[1] >= 0) close(pipeFds[1]);
  if (rc != 0) {
    if (pipeFds[0] >= 0) close(pipeFds[0]);
    res.Error = program + ": " + ErrnoText(rc);
    return res;
  }
  std::thread([pid] { Reap(pid); }).detach();
  res.Started = true;
  res.Pid = pid;

  if (!options.Wait) {
    res.OutputFd = pipeFds[0];
    return res;
  }
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  DWORD left = options.WaitTimeoutMs;
  if (pipeFds[0] >= 0) {
    CollectOutput(pipeFds[0], pid, options.WaitTimeoutMs, res.Output);
    close(pipeFds[0]);
    if (options.WaitTimeoutMs != INFINITE) {
      auto used = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
      left = used >= options.WaitTimeoutMs ? 0 : options.WaitTimeoutMs - static_cast<DWORD>(used);
    }
  }
  res.Finished = WaitKnown(pid, left, &res.ExitCode, &res.Signal);
  return res;
}

bool WaitForProcess(pid_t pid, DWORD timeoutMs, int* exitCode, int* signal) {
  if (pid <= 0) return false;
  return WaitKnown(pid, timeoutMs, exitCode, signal);
}

bool KillProcess(pid_t pid, int sig) {
  if (pid <= 0) return false;
  TChildren& c = Children();
  std::lock_guard<std::mutex> lock(c.mu);
  auto it = c.table.find(pid);
  if (it == c.table.end() || it->second.done) return false;
  return kill(pid, sig) == 0;
}

bool IsProcessRunning(pid_t pid) {
  if (pid <= 0) return false;
  TChildren& c = Children();
  std::lock_guard<std::mutex> lock(c.mu);
  auto it = c.table.find(pid);
  return it != c.table.end() && !it->second.done;
}

void ReleaseProcess(pid_t pid) {
  TChildren& c = Children();
  std::lock_guard<std::mutex> lock(c.mu);
  auto it = c.table.find(pid);
  if (it == c.table.end()) return;
  if (it->second.done) {
    c.table.erase(it);
  } else {
    it->second.released = true;
  }
}

std::vector<std::string> SplitCommandLine(std::string_view text) {
  std::vector<std::string> out;
  size_t i = 0;
  const size_t n = text.size();
  for (;;) {
    while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
    if (i >= n) break;
    std::string arg;
    bool quoted = false;
    while (i < n) {
      char ch = text[i];
      if (!quoted && (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n')) break;
      if (ch == '\\') {
        size_t slashes = 0;
        while (i < n && text[i] == '\\') {
          ++slashes;
          ++i;
        }
        if (i < n && text[i] == '"') {
          arg.append(slashes / 2, '\\');
          if (slashes % 2 == 1) {
            arg += '"';
            ++i;
          }
        } else {
          arg.append(slashes, '\\');
        }
        continue;
      }
      if (ch == '"') {
        // Inside quotes, a doubled quote is one literal quote.
        if (quoted && i + 1 < n && text[i + 1] == '"') {
          arg += '"';
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      arg += ch;
      ++i;
    }
    out.push_back(std::move(arg));
  }
  return out;
}

// --- Shell -------------------------------------------------------------------------------------

bool ShellOpen(const std::string& target, bool wait) {
  if (target.empty()) return false;
  // A name that begins with "-" would read as an option of xdg-open.
  std::string arg = target[0] == '-' ? "./" + target : target;
  TProcessOptions opt;
  opt.Output = TProcessOutput::Hidden;
  opt.Wait = wait;
  TProcessResult r = StartProcess("xdg-open", {arg}, opt);
  if (!r.Started) return false;
  if (!wait) {
    ReleaseProcess(r.Pid);
    return true;
  }
  return r.Finished && r.ExitCode == 0;
}

bool ShellExplore(const std::string& path, bool wait) {
  std::string folder = path;
  struct stat st {};
  if (folder.empty()) {
    const char* home = getenv("HOME");
    folder = home && home[0] == '/' ? home : "/";
  } else if (stat(folder.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? "." : folder.substr(0, slash + 1);
  }
  return ShellOpen(folder, wait);
}

// --- Named mutex ---------------------------------------------------------------------------------

std::string RuntimeObjectPath(std::string_view name, std::string_view suffix) {
  return RuntimeDir() + SanitisedName(name) + std::string(suffix);
}

std::string TNamedMutex::LockFilePath(std::string_view name) { return RuntimeObjectPath(name, ".lock"); }

TNamedMutex::TNamedMutex(std::string_view name) : path_(LockFilePath(name)) {
  // O_NOFOLLOW: a planted symbolic link in a shared /tmp must not redirect the lock file.
  fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) {
    error_ = path_ + ": " + ErrnoText(errno);
    return;
  }
  TryAcquire();
}

TNamedMutex::~TNamedMutex() { Release(); }

bool TNamedMutex::TryAcquire() {
  if (fd_ < 0) return false;
  int rc;
  do {
    rc = flock(fd_, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  exists_ = rc != 0;
  return !exists_;
}

void TNamedMutex::Release() {
  if (fd_ < 0) return;
  // The file stays: removing it would let a later opener lock a different file than a waiter.
  close(fd_);
  fd_ = -1;
  exists_ = false;
}

// --- Autostart -----------------------------------------------------------------------------------

namespace {

// One argument of the Exec key: quoted when it holds reserved characters, with the quoting rules
// of desktop entries; "%" is doubled so it never reads as a field code.
std::string ExecArg(const std::string& a) {
  static const char* reserved = " \t\"'\\><~|&;$*?#()`";
  bool quote = a.empty() || a.find_first_of(reserved) != std::string::npos;
  std::string s;
  if (quote) s += '"';
  for (char c : a) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) s += '\\';
    if (c == '%') s += '%';
    s += c;
  }
  if (quote) s += '"';
  return s;
}

// The string escapes of a desktop entry value.
std::string EntryValue(const std::string& v) {
  std::string s;
  for (char c : v) {
    if (c == '\\') {
      s += "\\\\";
    } else {
      s += c;
    }
  }
  return s;
}

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// $XDG_CONFIG_HOME/autostart/, else ~/.config/autostart/ (the desktop's folder, not ours).
std::string AutostartFolder() {
  const char* base = getenv("XDG_CONFIG_HOME");
  if (base && base[0] == '/') return IncludeTrailingPathDelimiter(base) + "autostart/";
  const char* home = getenv("HOME");
  if (home && home[0] == '/') return IncludeTrailingPathDelimiter(home) + ".config/autostart/";
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
    return IncludeTrailingPathDelimiter(pw->pw_dir) + ".config/autostart/";
  return "/nonexistent/.config/autostart/";
}

}  // namespace

std::string AutostartFilePath(std::string_view name) {
  return AutostartFolder() + SanitisedName(name) + ".desktop";
}

bool SetAutostart(std::string_view name, const std::string& program, const std::vector<std::string>& args) {
  if (program.empty() || HasLineBreak(program) || HasLineBreak(std::string(name))) return false;
  for (const std::string& a : args)
    if (HasLineBreak(a)) return false;
  std::string exec = ExecArg(program);
  for (const std::string& a : args) exec += " " + ExecArg(a);
  std::string text = "[Desktop Entry]\nType=Application\nName=" + EntryValue(std::string(name)) +
                     "\nExec=" + EntryValue(exec) + "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";

  std::string path = AutostartFilePath(name);
  if (!ForceDirectories(AutostartFolder(), 0700)) return false;
  std::string tmp = path + ".tmp";
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return false;
  bool ok = platform_detail::WriteAll(fd, text.data(), text.size());
  if (ok && fsync(fd) != 0) ok = false;
  if (close(fd) != 0) ok = false;
  if (ok && rename(tmp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) unlink(tmp.c_str());
  return ok;
}

bool RemoveAutostart(std::string_view name) {
  std::string path = AutostartFilePath(name);
  return unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool AutostartExists(std::string_view name) {
  struct stat st {};
  return lstat(AutostartFilePath(name).c_str(), &st) == 0;
}
