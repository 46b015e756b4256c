#include "app/ui/main/MovieBuilding.h"

#include "app/core/TaskStore.h"
#include "app/core/TaskView.h"
#include "app/core/WindowMessages.h"
#include "app/engine/SystemLibraries.h"
#include "platform/Messages.h"
#include "platform/Strings.h"

TSyncStringList MovieQueue;
uint8_t MovieBuildBusy = 0;

namespace {

// The build being followed: its task, the -1 answers so far and the ticks without progress.
int buildTask = 0;
int notRunningAnswers = 0;
int staleTicks = 0;
int lastPercent = -2;

constexpr int kMaxNotRunningAnswers = 100;
constexpr int kMaxStaleTicks = 120 * 1000 / static_cast<int>(kMovieBuildPollMs);

void EndTask(int taskIndex, bool built) {
  if (!ValidTaskIndex(taskIndex)) return;
  DownTaskInfo& t = Task(taskIndex);
  t.State = built ? tsFinished : tsError;
  t.StateText = TaskStateText(taskIndex);
  if (built) t.Percent = 100;
  RecountTaskCounters();
  RefreshTaskInList(taskIndex);
}

// Hands the first entry to the library. True when a build runs and is followed by the timer.
bool StartFirst(HWND window) {
  std::string entry = MovieQueue[0];
  const int i = StrToIntDef(entry, 0);
  if (i <= 0 || !ValidTaskIndex(i)) return false;
  const std::string out = Task(i).LocalFile;
  if (out.empty() || !Jointle.Jointle || !Jointle.GetCompletePercent) {
    EndTask(i, false);
    return false;
  }
  // Whole paths: the library takes NUL-terminated texts of any length.
  const std::string dialogue = out + ".hdr";
  const std::string data = out + ".sv@";
  if (Jointle.Jointle(dialogue.c_str(), data.c_str(), out.c_str(), kJointleGuard) == 0) {
    EndTask(i, false);
    return false;
  }
  buildTask = i;
  notRunningAnswers = 0;
  staleTicks = 0;
  lastPercent = -2;
  if (SetTimer(window, kMovieBuildTimer, kMovieBuildPollMs) == 0) {
    // Without a timer the build cannot be followed: it does not count as done.
    buildTask = 0;
    EndTask(i, false);
    return false;
  }
  return true;
}

// Works the queue until a build runs or the queue is empty.
void Continue(HWND window) {
  while (!MovieQueue.Empty()) {
    if (StartFirst(window)) return;
    MovieQueue.Delete(0);
  }
  MovieBuildBusy = 0;
}

}  // namespace

void QueueMovieBuild(int taskIndex) {
  MovieQueue.Add(IntToStr(taskIndex));
  PostMessage(MainWindowHandle, WM_BUILD_MOVIES, 0, 0);
}

void WMBuildMovies(HWND window) {
  if (buildTask != 0) return;  // the timer goes on with the queue when this build ends
  MovieBuildBusy = 1;
  Continue(window);
}

void MovieBuildTick(HWND window) {
  if (buildTask == 0) {
    KillTimer(window, kMovieBuildTimer);
    return;
  }
  const int percent = Jointle.GetCompletePercent ? Jointle.GetCompletePercent() : -1;
  bool done = false, built = false;
  if (percent >= 100) {
    done = built = true;
  } else {
    if (percent == -1 && ++notRunningAnswers > kMaxNotRunningAnswers) done = true;
    if (percent == lastPercent) {
      if (++staleTicks > kMaxStaleTicks) done = true;
    } else {
      staleTicks = 0;
      lastPercent = percent;
    }
  }
  if (!done) return;
  KillTimer(window, kMovieBuildTimer);
  const int task = buildTask;
  buildTask = 0;
  EndTask(task, built);
  if (!MovieQueue.Empty()) MovieQueue.Delete(0);
  Continue(window);
}
