// Small helpers every test program shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with its contents at the end.
// path() ends in "/".
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

// Sets an environment variable for the lifetime of the object and puts the old value (or its
// absence) back.
class TScopedEnv {
 public:
  TScopedEnv(const char* name, const std::string& value);
  ~TScopedEnv();
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

// The whole content of a file (empty when it cannot be read).
std::string ReadWholeFile(const std::string& path);
// Replaces the content of a file with bytes (creates it; the folder must exist).
void WriteWholeFile(const std::string& path, const std::string& bytes);

// n bytes of a fixed pseudo-random pattern (xorshift from seed): file contents whose every byte
// matters, the same in every run.
std::string PatternBytes(size_t n, uint32_t seed);

// Paths into the source tree and into build/bin.
std::string SourcePath(const std::string& rel);
std::string BinPath(const std::string& rel);

// A free port on 127.0.0.1 at this moment (a real peer binds it right after; its starter retries
// on a clash), 0 when none could be had.
uint16_t PickLoopbackPort();
// True when something accepts connections on 127.0.0.1:port.
bool CanConnectLoopback(uint16_t port);
// How a wait for a child that StartProcess started ended.
enum class TChildWait { kReady, kEnded, kTimedOut };
// Waits up to ms until ready() holds. ready() is asked at once and again each time something is
// made, written or renamed in one of the folders (where the child writes its logs), never on a
// timer: a child that comes up says so in what it writes. kEnded as soon as the child ends (it
// is left for WaitForProcess); raises std::runtime_error when the waits cannot be set up.
TChildWait WaitUntilChildReady(int pid, const std::vector<std::string>& folders, int ms,
                               const std::function<bool()>& ready);
// Starts a server program with its output in outputFile and waits up to 5 s until ready() holds,
// asking again whenever the child writes into the folder of outputFile or one of logFolders.
// False with why set when it does not start, when it ends (why: endedText() and its output; pid
// back to 0), or when it is not ready in time (why names it; pid still set, for the caller's stop).
bool StartServerChild(const std::string& program, const std::vector<std::string>& args,
                      const std::string& outputFile, const std::vector<std::string>& logFolders,
                      const std::function<bool()>& ready, const std::function<std::string()>& endedText,
                      const std::string& name, int& pid, std::string& why);
// Ends a server child that StartProcess started (SIGTERM, then SIGKILL after 3 s) and clears pid;
// nothing for pid 0.
void StopChildProcess(int& pid);

// Runs tests/http_download/helpers/http_resume_helper (program) with args until one of its
// "saved N" lines has N of at least want, then ends it with SIGKILL, as a crash would, and waits
// for its end. The "file" line's name (the task's file) goes into file. Returns "" when it went
// so, else what went wrong (not started, no such progress within ms, not ended by the signal).
std::string RunUntilSavedThenKill(const std::string& program, const std::vector<std::string>& args, int64_t want,
                                  int ms, std::string& file);

}  // namespace testsupport
