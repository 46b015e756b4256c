#include "app/ui/main/CategoryTreeRules.h"

#include <cmath>
#include <set>

#include "app/core/Categories.h"
#include "app/core/InterfaceTexts.h"
#include "app/core/Settings.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "platform/Strings.h"

namespace {

// The counter a state category shows; -1 for a category without one.
int StateCounterOf(int id) {
  switch (id) {
    case ciDeleted: return DeletedTaskCount;
    case ciDownloading: return RunningTaskCount;
    case ciMerging: return ProcessingTaskCount;
    case ciQueue: return WaitingTaskCount;
    case ciScheduled: return ScheduledTaskCount;
    case ciError: return ErrorTaskCount;
    default: return -1;
  }
}

// Whole days from the day of the task's AddedTime to today; -1 when the time does not read.
int DaysSinceAdded(const DownTaskInfo& t) {
  if (t.AddedTime.size() < 10) return -1;
  const std::string day = t.AddedTime.substr(0, 10);  // "yyyy-mm-dd"
  int32_t y = 0, m = 0, d = 0;
  if (day[4] != '-' || day[7] != '-' || !TryStrToInt(day.substr(0, 4), y) || !TryStrToInt(day.substr(5, 2), m) ||
      !TryStrToInt(day.substr(8, 2), d))
    return -1;
  TDateTime added = 0;
  if (!TryEncodeDate(y, m, d, added)) return -1;
  return static_cast<int>(std::floor(Date()) - std::floor(added));
}

}  // namespace

const VKFileCategory* CategoryAt(int position) {
  if (position < 1 || position > FileCategories.Count()) return nullptr;
  return &FileCategories[position - 1];
}

std::string CategoryNodeText(const VKFileCategory& r) {
  const std::string& name = r.DisplayName;
  if (DispCategoryInfo == 0) return name;
  const int id = r.CategoryId;
  const int counter = StateCounterOf(id);
  if (counter >= 0) return counter > 0 ? name + "(" + IntToStr(counter) + ")" : name;
  if (id == ciHarvo) {
    const int queued = RobotQueue.Count();
    return queued != 0 ? name + "(q:" + IntToStr(queued) + ")" : name;
  }
  if (id < ciDownloaded) return name;
  return r.FinishedCount > 0 ? name + "(" + IntToStr(r.FinishedCount) + ")" : name;
}

int CategoryImageIndex(const VKFileCategory* r, bool expanded) {
  if (!r) return 25;
  switch (r->CategoryId) {
    case ciUnfinished: return 21;
    case ciNormal: return 9;
    case ciDownloading: return 5;
    case ciMerging: return 14;
    case ciQueue: return 30;
    case ciScheduled: return 6;
    case ciError: return 4;
    case ciHistory: return 54;
    case ciToday: return 18;
    case ciYesterday: return 19;
    case ciLastWeek: return 20;
    case ciDeleted: return 26;
    case ciLiveStream: return 28;
    case ciNetSearch: return 27;
    case ciPodcast: return 53;
    case ciRssReader: return 64;
    case ciHarvo: return 22;
    case ciDownloaded: return 11;
    default: break;
  }
  if (r->CategoryId >= ciFirstUser) return expanded ? 13 : 12;
  return 25;
}

std::string CategoryHint(const VKFileCategory& r) {
  if (r.CategoryId < ciDownloaded) return "";
  const std::string folder = r.CategoryId == ciDownloaded ? DefaultDownToPath : r.FolderPath;
  return TxtCategoryHintName + ": " + r.DisplayName + "\r\n" + TxtCategoryHintFolder + ": " + folder;
}

bool CategoryShowsDateColumn(int categoryId) { return categoryId == ciDownloaded; }

bool CategoryDragIsManual(const VKFileCategory* r) {
  if (!r) return true;
  const int id = r->CategoryId;
  return id == ciDownloaded || (id >= ciUnfinished && id <= ciError) || id == ciLiveStream;
}

bool AcceptsTaskDrop(const VKFileCategory* target, int selectedCategoryId) {
  return target && target->CategoryId >= ciDownloaded && target->CategoryId != selectedCategoryId;
}

bool AcceptsCategoryDrop(const VKFileCategory* target) {
  return target && !(target->CategoryId >= ciUnfinished && target->CategoryId <= ciPodcast);
}

bool CategoryLiesBelow(int targetId, int movedId) {
  std::set<int> seen;
  int id = targetId;
  while (id != 0 && seen.insert(id).second) {
    if (id == movedId) return true;
    const int p = CategoryIndexById(id);
    if (p == 0) return false;
    id = FileCategories[p - 1].ParentCategoryId;
  }
  return false;
}

TStopAllItem StopAllOfCategoryItem(const VKFileCategory* r) {
  TStopAllItem item{false, TxtStopAll};
  if (!r) return item;
  switch (r->CategoryId) {
    case ciDownloading:
    case ciQueue:
      item.Enabled = true;
      item.Caption = TxtStopAll + " (" + r->DisplayName + ")";
      break;
    case ciUnfinished:
      item.Enabled = true;
      break;
    case ciScheduled:
      item.Enabled = true;
      item.Caption = TxtStopAll + " (" + TxtScheduled + ")";
      break;
    case ciHarvo:
      item.Caption = "Stop All(Queue)";
      item.Enabled = !RobotQueue.Empty();
      break;
    default:
      break;
  }
  return item;
}

uint8_t StopAllScopeOfCategory(int categoryId) {
  switch (categoryId) {
    case ciDownloading: return ssRunning;
    case ciQueue: return ssQueued;
    case ciScheduled: return ssScheduled;
    case ciHarvo: return ssRobot;
    default: return ssAll;
  }
}

bool TaskInCategory(int taskIndex, int categoryId) {
  if (!ValidTaskIndex(taskIndex)) return false;
  const DownTaskInfo& t = Task(taskIndex);
  if (t.CheckMode == 2) return false;
  const int32_t s = t.State;
  if (categoryId == ciDeleted) return s == tsDeleted;
  if (s == tsDeleted) return false;
  switch (categoryId) {
    case ciUnfinished: return s != tsFinished;
    case ciNormal: return s == tsStopped;
    case ciDownloading: return s == tsRunning;
    case ciMerging: return s == tsMerging;
    case ciQueue: return s == tsWaiting || s == tsQueued;
    case ciScheduled: return !t.ScheduleText.empty() && s != tsFinished;
    case ciError: return s == tsError;
    case ciHistory: return s == tsFinished;
    case ciToday: return DaysSinceAdded(t) == 0;
    case ciYesterday: return DaysSinceAdded(t) == 1;
    case ciLastWeek: {
      const int days = DaysSinceAdded(t);
      return days >= 0 && days < 7;
    }
    case ciLiveStream: return !t.CategoryText.empty() && t.CategoryText[0] == '!';
    case ciPodcast: return t.CategoryText == "16";
    case ciRssReader: return t.CategoryText == "17";
    case ciHarvo: return t.CategoryText == "18";
    case ciNetSearch:
    case ciOffline: return false;
    default: break;
  }
  if (categoryId >= ciDownloaded) return s == tsFinished && t.CategoryText == IntToStr(categoryId);
  return false;
}

int CategoryIdOfKey(const std::string& key) {
  int32_t id = 0;
  return TryStrToInt(key, id) && IntToStr(id) == key ? id : 0;
}

std::vector<int> TasksOfCategory(int categoryId) {
  std::vector<int> out;
  const int n = TaskCount;
  if (categoryId == ciQueue) {
    // The start order first, then waiting tasks that the queue does not name.
    std::set<int> taken;
    for (const std::string& e : WaitingQueue.Snapshot()) {
      int32_t i = 0;
      if (TryStrToInt(Trim(e), i) && TaskInCategory(i, categoryId) && taken.insert(i).second) out.push_back(i);
    }
    for (int i = 1; i <= n; ++i)
      if (!taken.count(i) && TaskInCategory(i, categoryId)) out.push_back(i);
    return out;
  }
  for (int i = 1; i <= n; ++i)
    if (TaskInCategory(i, categoryId)) out.push_back(i);
  return out;
}

bool TaskInCategoryKey(int taskIndex, const std::string& key) {
  if (!key.empty() && key[0] == '!') {
    if (!ValidTaskIndex(taskIndex)) return false;
    const DownTaskInfo& t = Task(taskIndex);
    return t.CheckMode != 2 && t.State != tsDeleted && SameText(t.CategoryText, key);
  }
  return TaskInCategory(taskIndex, CategoryIdOfKey(key));
}

std::vector<int> TasksOfCategoryKey(const std::string& key) {
  if (key.empty() || key[0] != '!') return TasksOfCategory(CategoryIdOfKey(key));
  std::vector<int> out;
  const int n = TaskCount;
  for (int i = 1; i <= n; ++i)
    if (TaskInCategoryKey(i, key)) out.push_back(i);
  return out;
}
