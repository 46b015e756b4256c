#include "app/ui/main/TaskCommands.h"

#include <algorithm>
#include <set>
#include <string>

#include "app/core/Categories.h"
#include "app/core/InterfaceTexts.h"
#include "app/core/Settings.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/core/TaskView.h"
#include "app/core/WindowMessages.h"
#include "app/engine/FileUtils.h"
#include "app/engine/MergeDataThread.h"
#include "platform/Messages.h"
#include "platform/Process.h"
#include "platform/Strings.h"
#include "platform/UiHooks.h"

int32_t CurrentTaskIndex = 0;
bool TreeRebuilding = false;
bool TaskTreeExpandable = false;
TTaskCommandHooks TaskCommandHooks;

namespace {

bool IsWaiting(int32_t s) { return s == tsWaiting || s == tsQueued; }

// A group: its children are queued and stopped instead of the task itself.
bool IsGroup(const DownTaskInfo& t) { return t.LengthMode != 0 && t.DownloadedSize != 0; }

bool Ask(const std::string& question) {
  return MessageBox(MainWindowHandle, question, "", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void PostStartQueued() {
  if (MainWindowHandle != 0) PostMessage(MainWindowHandle, WM_START_QUEUED_TASKS, 0, 0);
}


// A schedule mark goes: the task is wanted now.
void ClearSchedule(int i) {
  DownTaskInfo& t = Task(i);
  if (t.ScheduleText.empty()) return;
  t.ScheduleText.clear();
  ScheduledTasks.RemoveAll(IntToStr(i));
}

// The task enters the waiting queue in the given waiting state.
void EnterQueue(int i, int32_t state) {
  QueueTask(i, state);
  SavePending = 1;
}

// The episode of a podcast episode task gets the state.
void SetEpisodeState(const DownTaskInfo& t, uint8_t state) {
  if (t.CategoryText != "16" || t.SourceTaskId <= 0) return;
  const int feed = TaskIndexById(t.SourceTaskId);
  if (feed <= 0) return;
  for (TPodcastItemInfo& e : Task(feed).Episodes) {
    if (e.ItemTaskId == t.TaskId) {
      e.ItemState = state;
      break;
    }
  }
}

// Steps 1, 4, 5 and 7 of queueing for one plain task; true when it was queued.
bool QueuePlain(int i, bool downloadAll, bool withSideSteps) {
  DownTaskInfo& t = Task(i);
  const int32_t s = t.State;
  if (s == tsRunning || IsWaiting(s) || s == tsDeleted || s == tsFinished || t.Percent == 100) return false;
  if (!downloadAll && t.AddedLocalFile != 0) return false;
  if (withSideSteps) {
    if (ClearConnLogsOnStart == 1) ClearTaskConnLogs(i);
    ClearSchedule(i);
  }
  EnterQueue(i, tsWaiting);
  if (withSideSteps && !downloadAll) {
    SetEpisodeState(t, 5);
    if (TLiveBroadcaseInfo* lb = LiveBroadcastOfTask(t)) {
      ++lb->RunningCount;
      ++lb->RecordTally;
    }
  }
  RecountTaskCounters();
  RefreshTaskInList(i);
  RepaintCategoryTree();
  return true;
}

// The children of a folder group, and the children of groups among them.
bool QueueGroupChildren(int group, bool downloadAll, std::set<int>& seen) {
  if (!seen.insert(Task(group).TaskId).second) return false;
  const int32_t id = Task(group).TaskId;
  bool any = false;
  const int n = TaskCount;
  for (int k = 1; k <= n; ++k) {
    const DownTaskInfo& c = Task(k);
    if (k == group || c.ParentId != id || id == 0) continue;
    if (IsGroup(c)) {
      if (c.LengthMode == 1) any = QueueGroupChildren(k, downloadAll, seen) || any;
    } else {
      any = QueuePlain(k, downloadAll, false) || any;
    }
  }
  return any;
}

bool QueueOne(int i, bool downloadAll) {
  if (i <= 0 || !ValidTaskIndex(i)) return false;
  DownTaskInfo& t = Task(i);
  if (IsGroup(t)) {
    std::set<int> seen;
    const bool any = t.LengthMode == 1 && QueueGroupChildren(i, downloadAll, seen);
    RepaintCategoryTree();
    return any;
  }
  return QueuePlain(i, downloadAll, true);
}

void StopGroupChildren(int group, std::set<int>& seen) {
  if (!seen.insert(Task(group).TaskId).second) return;
  const int32_t id = Task(group).TaskId;
  const int n = TaskCount;
  for (int k = 1; k <= n; ++k) {
    DownTaskInfo& c = Task(k);
    if (k == group || c.ParentId != id || id == 0) continue;
    if (IsWaiting(c.State)) {
      UnqueueTask(k);
    } else if (c.LengthMode != 0) {
      StopGroupChildren(k, seen);
    } else if (c.State == tsRunning) {
      RequestStopTask(k, 0);
    }
  }
}


}  // namespace

bool QueueTaskForStart(int taskIndex, bool downloadAll) { return QueueOne(taskIndex, downloadAll); }

void StartTasksCommand(const std::vector<int>& tasks) {
  if (TreeRebuilding || tasks.empty()) return;
  for (int i : tasks) QueueOne(i, false);
  PostStartQueued();
}

void DownloadAllCommand(const std::vector<int>& tasks) {
  if (!Ask("Are you sure to download all?")) return;
  if (TreeRebuilding) return;
  for (int i : tasks) QueueOne(i, true);
  PostStartQueued();
}

void StopTasksCommand(const std::vector<int>& tasks) {
  if (TreeRebuilding || tasks.empty()) return;
  for (int i : tasks) {
    if (i <= 0 || !ValidTaskIndex(i)) continue;
    DownTaskInfo& t = Task(i);
    if (IsWaiting(t.State)) {
      UnqueueTask(i);
    } else if (t.LengthMode == 0) {
      if (t.State == tsRunning) RequestStopTask(i, 0);
    } else {
      std::set<int> seen;
      StopGroupChildren(i, seen);
    }
  }
  RepaintCategoryTree();
}

void RestartTasksCommand(const std::vector<int>& tasks) {
  if (TreeRebuilding || tasks.empty()) return;
  if (!Ask(String_57)) return;
  for (int i : tasks) {
    if (i <= 0 || !ValidTaskIndex(i)) continue;
    DownTaskInfo& t = Task(i);
    const int32_t s = t.State;
    // Running, waiting and converting tasks are left alone before anything of theirs is touched:
    // the connection records of a running task are what its connections and the watchdog use.
    if (s == tsRunning || s == tsDeleted || IsWaiting(s)) continue;
    if (t.ConvertState == 1 || t.ConvertState == 5 || t.AddedLocalFile != 0) continue;
    if (t.ResultStreamSet == 2 && t.State2 == tsRunning) continue;
    ClearTaskConnLogs(i);
    ClearSchedule(i);
    // "The local ripper files will be deleted": the partial file and the resume data go.
    if (!PrepareLocalFile(i, TPrepareMode::Fresh)) continue;
    // Both stream sets start from nothing: sizes, counters, ranges and part files of the old
    // download.
    ClearTaskProgress(t, kProgressAll);
    EnterQueue(i, tsQueued);
    SetEpisodeState(t, 1);
    RecountTaskCounters();
    RepaintCategoryTree();
    RefreshTaskInList(i);
  }
  PostStartQueued();
  UpdateCategoryCounts(0);
}

void StopAllCommand(bool ask) {
  if (ask && !Ask("Are you sure to stop all?")) return;
  StopAllTasks(ssAll);
  RepaintCategoryTree();
}

bool DeleteTasksCommand(const std::vector<int>& tasks) {
  if (tasks.empty()) return false;
  bool deleteFiles = false;
  bool confirmed = false;
  if (TaskCommandHooks.ShowDeleteDialog)
    confirmed = TaskCommandHooks.ShowDeleteDialog(deleteFiles);
  else
    confirmed = Ask(TxtAreYouSureDelete);
  if (!confirmed) return false;
  for (int i : tasks)
    if (i > 0) DeleteTask(i, deleteFiles);
  UpdateCategoryCounts(0);
  if (MainWindowHandle != 0) SendMessage(MainWindowHandle, WM_SAVE_TASK_LIST, 0, 0);
  return true;
}

bool MergeTaskDataCommand(int taskIndex) {
  if (!Ask("Do you want to merge files?")) return false;
  return RequestMerge(taskIndex);
}

bool StartOutsideProgram(const std::string& program, const std::vector<std::string>& args) {
  if (TaskCommandHooks.StartProgram) return TaskCommandHooks.StartProgram(program, args);
  const TProcessResult r = StartProcess(program, args);
  if (r.Pid > 0) ReleaseProcess(r.Pid);
  return r.Pid > 0;
}
