// http_resume_helper APPDIR URL CONNECTIONS AGENT
// Downloads one task through the headless host into APPDIR + "save/", saving the task list
// ("svdata" in APPDIR) every 100 ms as the program's timer does, and printing "saved N" with the
// downloaded size after each save. A second run with the same APPDIR loads that list and resumes
// the task. AGENT is the task's user agent (the nginx fixture sends slowly to "slow" agents).
// Exits 0 when the task finished, 1 otherwise.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/core/Settings.h"
#include "app/core/TaskList.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/headless/HeadlessHost.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: http_resume_helper APPDIR URL CONNECTIONS AGENT\n");
    return 2;
  }
  const std::string appDir = argv[1];
  THeadlessOptions o;
  o.AppDir = appDir;
  o.SaveDir = appDir + "/save/";
  o.LoadTasks = true;
  THeadlessHost host(o);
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
    i = host.AddTask(p);
  }
  if (i == 0 || !PrepareLocalFile(i)) return 1;
  Task(i).UserAgent = argv[4];
  if (!StartTask(i)) return 1;
  for (;;) {
    const bool ended = host.RunUntil([i] { return Task(i).State != tsRunning; }, 100);
    // As the program's timer saves it: on the main thread, which takes no engine lock.
    SaveTaskList(TaskListFile, true);
    std::printf("saved %lld\n", static_cast<long long>(Task(i).DownloadedSize.Load()));
    std::fflush(stdout);
    if (ended) break;
  }
  host.RunUntilIdle(10000);
  return Task(i).State == tsFinished ? 0 : 1;
}
