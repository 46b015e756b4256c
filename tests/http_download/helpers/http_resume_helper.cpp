// http_resume_helper APPDIR URL CONNECTIONS AGENT [SAVE_PERIOD_MS [split]]
// Downloads one task through the headless host into APPDIR + "save/". The helper never saves the
// task list itself: the engine does, as the program does while downloads run (every
// SAVE_PERIOD_MS, default the program's period). Each time it finds that a save round ran ("svdata"
// in APPDIR written anew, or kept because it held the same records) it prints "saved N", N being
// a size the task had reached before that round (so the file holds at least N). A second run with the same APPDIR loads that list and resumes the
// task. AGENT is the task's user agent (the nginx fixture sends slowly to "slow" agents). With
// "split" a task it adds has "Split and tag songs" on.
// At the end it prints "downloaded N", the task's downloaded size. Exits 0 when the task
// finished, 1 otherwise. Any address the engine downloads will do (FTP too).
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/core/Settings.h"
#include "app/core/TaskList.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/headless/HeadlessHost.h"

namespace {

// The file's identity: a save writes a new file and renames it over the old one.
ino_t FileId(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || argc > 7) {
    std::fprintf(stderr, "usage: http_resume_helper APPDIR URL CONNECTIONS AGENT [SAVE_PERIOD_MS [split]]\n");
    return 2;
  }
  const std::string appDir = argv[1];
  THeadlessOptions o;
  o.AppDir = appDir;
  o.SaveDir = appDir + "/save/";
  o.LoadTasks = true;
  THeadlessHost host(o);
  if (argc >= 6) host.Engine().SetProgressSavePeriod(static_cast<uint32_t>(std::atoi(argv[5])));
  RetryWaitTime = 1;
  int i = 0;
  for (int k = 1; k <= TaskCount; ++k)
    if (Task(k).State != tsDeleted && Task(k).URL == argv[2]) i = k;
  if (i == 0) {
    TAddTaskParams p;
    p.URL = argv[2];
    p.CategoryKey = "30";
    p.ThreadCount = std::atoi(argv[3]);
    p.SaveDir = o.SaveDir;
    p.SplitTagSongs = argc == 7 && std::string(argv[6]) == "split" ? 1 : 0;
    i = host.AddTask(p);
  }
  if (i == 0 || !PrepareLocalFile(i)) return 1;
  Task(i).UserAgent = argv[4];
  std::printf("file %s\n", Task(i).LocalFile.c_str());
  std::fflush(stdout);
  if (!StartTask(i)) return 1;
  ino_t seen = FileId(TaskListFile);
  for (;;) {
    const int64_t before = Task(i).DownloadedSize;
    const bool pending = SavePending != 0;
    const bool ended = host.RunUntil([i] { return Task(i).State != tsRunning; }, 100);
    const ino_t now = FileId(TaskListFile);
    // A save round writes the list anew, or leaves the file as it is when it holds the same
    // records already (it cleared SavePending then, which only a round that succeeded does):
    // either way the file holds what the task had reached at that round. Counting the rounds that
    // found nothing to write matters: once the connections stall, every later round finds the
    // list unchanged, and a size reached just before the last new file is reported only so.
    const bool rewritten = now != 0 && now != seen;
    const bool keptAsItWas = !ended && now != 0 && pending && SavePending == 0;
    if (rewritten || keptAsItWas) {
      seen = now;
      std::printf("saved %lld\n", static_cast<long long>(before));
      std::fflush(stdout);
      // The next period saves again even when nothing changes any more, so that a size reached
      // just before this save is reported after the next one.
      SavePending = 1;
    }
    if (ended) break;
  }
  host.RunUntilIdle(10000);
  std::printf("downloaded %lld\n", static_cast<long long>(Task(i).DownloadedSize.Load()));
  return Task(i).State == tsFinished ? 0 : 1;
}
