// The movie building library's exports: `Jointle` starts the build of a movie from a recorded
// QuickTime session and returns at once, `GetCompletePercent` reports the running build's
// percent (-1 when none runs), `IsSupportMedia` says whether an SDP names media a movie can be
// built from. One build runs at a time: a second `Jointle` while one runs is refused.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "libs/moviebuild/MovieBuild.h"

#define JOINTLE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The constant the main program passes (its kJointleGuard).
constexpr int32_t kGuard = 0x5A17;
// A path must fit the 260-byte slot of the original interface, terminator included.
constexpr size_t kMaxPath = 259;

std::mutex mu;
std::condition_variable reported;
TMovieBuild* current = nullptr;
bool running = false;
bool finalSeen = false;
std::thread worker;

// The library may be unloaded after a build: its thread is waited for first.
struct TWorkerJoin {
  ~TWorkerJoin() {
    if (worker.joinable()) worker.join();
  }
} joinAtUnload;

bool Exists(const char* path) {
  struct stat st {};
  return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool Usable(const char* path) { return path && *path && std::strlen(path) <= kMaxPath; }

void RunBuild(TMovieBuild* b) {
  const bool built = b->Run();
  std::unique_lock<std::mutex> g(mu);
  // The caller polls: the 100 of a finished build stays readable until it was read once (or a
  // few seconds passed), then the build is gone and the answer is -1 again.
  if (built) reported.wait_for(g, std::chrono::seconds(3), [] { return finalSeen; });
  current = nullptr;
  running = false;
  delete b;
}

}  // namespace

JOINTLE_EXPORT int32_t Jointle(const char* dialogueFile, const char* dataFile, const char* outputFile, int32_t guard) {
  if (guard != kGuard || !Usable(dialogueFile) || !Usable(dataFile) || !Usable(outputFile)) return 0;
  if (!Exists(dialogueFile) || !Exists(dataFile)) return 0;
  {
    std::lock_guard<std::mutex> g(mu);
    if (running) return 0;  // the running build's state would be replaced
  }
  if (worker.joinable()) worker.join();  // the previous build has ended
  if (Exists(outputFile) && ::unlink(outputFile) != 0) return 0;
  std::lock_guard<std::mutex> g(mu);
  if (running) return 0;
  current = new TMovieBuild(dialogueFile, dataFile, outputFile);
  running = true;
  finalSeen = false;
  worker = std::thread(RunBuild, current);
  return 1;
}

JOINTLE_EXPORT int32_t GetCompletePercent() {
  std::lock_guard<std::mutex> g(mu);
  if (!current) return -1;
  const int p = current->Percent();
  if (p >= 100) {
    finalSeen = true;
    reported.notify_all();
  }
  return p;
}

JOINTLE_EXPORT int32_t IsSupportMedia(char* sdp) {
  if (!sdp) return 0;
  std::string text(sdp);
  const bool ok = SdpHasSupportedMedia(text);
  std::memcpy(sdp, text.data(), text.size());
  return ok ? 1 : 0;
}
