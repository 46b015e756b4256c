// Starting other programs, the shell's "open" and "explore", the single-instance lock and the
// entry that starts a program with the desktop session. Programs always get an argument list:
// nothing here passes text through a shell.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"

// --- Child processes ---------------------------------------------------------------------------

enum class TProcessOutput {
  Inherit,  // the child writes to our standard output and error
  Hidden,   // standard output and error go to /dev/null
  ToFile,   // both go to OutputFile (created with mode 0600, truncated)
  Capture,  // both go to a pipe: collected into Output when waiting, else handed out as OutputFd
};

struct TProcessOptions {
  TProcessOutput Output = TProcessOutput::Hidden;
  std::string OutputFile;
  // Folder the child starts in; empty keeps ours.
  std::string WorkingDir;
  // Wait for the end (up to WaitTimeoutMs) and report how it ended.
  bool Wait = false;
  DWORD WaitTimeoutMs = INFINITE;
};

struct TProcessResult {
  bool Started = false;
  pid_t Pid = 0;
  // With Wait: the child has ended within the time-out.
  bool Finished = false;
  // The exit status of a child that ended normally, -1 otherwise.
  int ExitCode = -1;
  // The signal that ended the child, 0 when it was not ended by a signal.
  int Signal = 0;
  // Capture with Wait: everything the child wrote to its output and error.
  std::string Output;
  // Capture without Wait: the read end of the output pipe; the caller reads and closes it.
  int OutputFd = -1;
  // Why the program did not start ("No such file or directory" ...).
  std::string Error;
};

// Starts program with args as argv[1..] (argv[0] is program). A program name without "/" is
// looked up in PATH. Standard input is /dev/null; no descriptor but 0, 1 and 2 reaches the child.
// A child that was not waited for (or whose wait timed out) stays known by its id for
// WaitForProcess, KillProcess and ReleaseProcess.
TProcessResult StartProcess(const std::string& program, const std::vector<std::string>& args,
                            const TProcessOptions& options = {});

// Waits up to timeoutMs for a child started by StartProcess. True when it has ended; exitCode
// and signal as in TProcessResult. After a true result the id is no longer known. False for an id
// that StartProcess did not give out (or that was already waited for or released).
bool WaitForProcess(pid_t pid, DWORD timeoutMs, int* exitCode = nullptr, int* signal = nullptr);
// Sends sig to a child that StartProcess started and that has not been reaped yet; any other id
// is refused (false), so a recycled id never reaches another process.
bool KillProcess(pid_t pid, int sig = SIGTERM);
// True while a child started by StartProcess runs.
bool IsProcessRunning(pid_t pid);
// Forgets a child: it goes on running and is reaped in the background when it ends.
void ReleaseProcess(pid_t pid);

// Splits a parameter text the way the Windows command line splits it (blanks separate; double
// quotes group, backslashes before a quote escape it), so that stored parameter texts become an
// argument list without a shell.
std::vector<std::string> SplitCommandLine(std::string_view text);

// --- Shell ------------------------------------------------------------------------------------

// The shell's "open": hands path or URL to xdg-open as one argument (output hidden). Returns
// whether xdg-open started; with wait, whether it also ended with exit code 0.
bool ShellOpen(const std::string& target, bool wait = false);
// The shell's "explore": opens a folder in the file manager; a file path opens its folder, an
// empty path the user's home folder.
bool ShellExplore(const std::string& path, bool wait = false);

// --- Named mutex (single instance) -------------------------------------------------------------

// A file in the runtime folder ($XDG_RUNTIME_DIR, else /tmp) named after a named object (a mutex,
// a window class): the name reduced to letters, digits, ".", "-" and "_", then suffix.
std::string RuntimeObjectPath(std::string_view name, std::string_view suffix);

// A named mutex is a lock file "<name>.lock" in the runtime folder ($XDG_RUNTIME_DIR, else /tmp),
// the name reduced to letters, digits, ".", "-" and "_". The constructor takes the lock when it is
// free; AlreadyExists tells that another holder (another process, or another TNamedMutex of this
// one) has it. The lock ends with Release, the destructor or the end of the process.
class TNamedMutex {
 public:
  explicit TNamedMutex(std::string_view name);
  ~TNamedMutex();
  TNamedMutex(const TNamedMutex&) = delete;
  TNamedMutex& operator=(const TNamedMutex&) = delete;

  // Another holder has the mutex.
  bool AlreadyExists() const { return exists_; }
  // This object holds it.
  bool Owned() const { return fd_ >= 0 && !exists_; }
  // Tries again to take it (after the other holder let go); true when now owned.
  bool TryAcquire();
  void Release();
  // Why the lock file could not be opened ("" when it could).
  const std::string& Error() const { return error_; }
  const std::string& LockFile() const { return path_; }

  static std::string LockFilePath(std::string_view name);

 private:
  std::string path_;
  std::string error_;
  int fd_ = -1;
  bool exists_ = false;
};

// --- Starting with the desktop session -------------------------------------------------------

// $XDG_CONFIG_HOME/autostart/<name>.desktop (default ~/.config), name sanitised as above.
std::string AutostartFilePath(std::string_view name);
// Writes the entry that starts program (with args) at log-in; an existing entry is replaced.
// False when it cannot be written or an argument holds a line break.
bool SetAutostart(std::string_view name, const std::string& program, const std::vector<std::string>& args = {});
// Removes the entry; true when none is left.
bool RemoveAutostart(std::string_view name);
bool AutostartExists(std::string_view name);
