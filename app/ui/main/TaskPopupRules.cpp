#include "app/ui/main/TaskPopupRules.h"

#include <algorithm>

#include "app/core/InterfaceTexts.h"
#include "app/core/LogMask.h"
#include "app/core/Settings.h"
#include "app/core/TaskStore.h"
#include "platform/Strings.h"

namespace {

bool StartsWithNoCase(const std::string& s, const char* prefix) {
  const std::string p(prefix);
  if (s.size() < p.size()) return false;
  for (size_t k = 0; k < p.size(); ++k)
    if (std::toupper(static_cast<unsigned char>(s[k])) != std::toupper(static_cast<unsigned char>(p[k]))) return false;
  return true;
}

int QueuePosition(const std::vector<std::string>& queue, int taskIndex) {
  const auto it = std::find(queue.begin(), queue.end(), std::to_string(taskIndex));
  return it == queue.end() ? -1 : static_cast<int>(it - queue.begin());
}

// Exchanges the tasks of nodes a and b, their queue entries and their selection marks.
bool SwapQueuedNodes(std::vector<int>& nodes, std::vector<bool>& selected, std::vector<std::string>& queue, size_t a,
                     size_t b) {
  if (nodes[a] <= 0 || nodes[b] <= 0) return false;
  const int pa = QueuePosition(queue, nodes[a]);
  const int pb = QueuePosition(queue, nodes[b]);
  if (pa < 0 || pb < 0) return false;
  std::swap(nodes[a], nodes[b]);
  std::swap(queue[pa], queue[pb]);
  const bool sa = selected[a];
  selected[a] = selected[b];
  selected[b] = sa;
  return true;
}

}  // namespace

std::string OpenWithCaption(const char* head, const std::string& programPath) {
  return std::string(head) + (programPath.empty() ? std::string(TxtHaveNotSelected) : programPath) + ")";
}

TTaskPopupEnabling TaskPopupEnablingFor(int selectedCount, const TTaskPopupTask& task) {
  TTaskPopupEnabling e;
  if (selectedCount != 1) return e;
  if (task.CategoryText == "16") {
    e.ShowInPodcast = true;
  } else if (!task.CategoryText.empty() && task.CategoryText[0] == '!') {
    e.ShowInLiveManager = true;
  } else {
    e.AddToLiveManager = true;
  }
  e.GotoZipFile = task.FromZipPreview;
  if ((StartsWithNoCase(task.URL, "HTTP://") || StartsWithNoCase(task.URL, "FTP://")) && !task.FromZipPreview) {
    e.StopZipPreview = task.ZipPreviewRunning;
    e.StartZipPreview = !task.ZipPreviewRunning;
  }
  return e;
}

TTaskPopupEnabling TaskPopupEnablingForTask(int selectedCount, int taskIndex) {
  if (selectedCount != 1 || taskIndex <= 0 || !ValidTaskIndex(taskIndex)) return {};
  const DownTaskInfo& t = Task(taskIndex);
  TTaskPopupTask in;
  in.CategoryText = t.CategoryText;
  in.URL = t.URL;
  in.FromZipPreview = !t.ZipMemberName.empty();
  in.ZipPreviewRunning = t.ZipPreviewState == 1;
  return TaskPopupEnablingFor(selectedCount, in);
}

std::string CopyUrlsText(const std::vector<int>& tasks) {
  std::string text;
  for (int i : tasks) {
    if (i <= 0 || !ValidTaskIndex(i)) continue;
    text += UrlWithoutLogin(Task(i).URL);
    text += "\r\n";
  }
  return text;
}

std::string CopyLogText(const std::vector<std::pair<std::string, std::string>>& lines, bool withTime) {
  std::string text;
  for (const auto& [time, message] : lines) {
    if (withTime) text += time + "    ";
    text += message + "\r\n";
  }
  return text;
}

bool MoveSelectedTasksUp(std::vector<int>& nodes, std::vector<bool>& selected, std::vector<std::string>& queue) {
  bool moved = false;
  selected.resize(nodes.size(), false);
  // From the top down; a node under a selected one that could not move stays (the block is at
  // the top), so that selected tasks keep their order.
  for (size_t k = 1; k < nodes.size(); ++k) {
    if (!selected[k] || selected[k - 1]) continue;
    moved = SwapQueuedNodes(nodes, selected, queue, k, k - 1) || moved;
  }
  return moved;
}

bool MoveSelectedTasksDown(std::vector<int>& nodes, std::vector<bool>& selected, std::vector<std::string>& queue) {
  bool moved = false;
  selected.resize(nodes.size(), false);
  for (size_t k = nodes.size(); k-- > 1;) {
    const size_t n = k - 1;
    if (!selected[n] || selected[k]) continue;
    moved = SwapQueuedNodes(nodes, selected, queue, n, k) || moved;
  }
  return moved;
}

bool MoveQueuedTaskToTop(std::vector<std::string>& queue, int taskIndex) {
  const int p = taskIndex > 0 ? QueuePosition(queue, taskIndex) : -1;
  if (p < 0) return false;
  std::string entry = queue[p];
  queue.erase(queue.begin() + p);
  queue.insert(queue.begin(), entry);
  return p != 0;
}

bool MoveQueuedTaskToBottom(std::vector<std::string>& queue, int taskIndex) {
  const int p = taskIndex > 0 ? QueuePosition(queue, taskIndex) : -1;
  if (p < 0) return false;
  std::string entry = queue[p];
  queue.erase(queue.begin() + p);
  queue.push_back(entry);
  return p + 1 != static_cast<int>(queue.size());
}

int OptionsStartPage(int mainPage, int current) {
  switch (mainPage) {
    case 2: return 4;
    case 1: return 5;
    case 4: return 6;
    case 5: return 7;
    default: return current;
  }
}

bool OptionChecked(TOptionToggle option) {
  switch (option) {
    case TOptionToggle::MonitorClipboard: return MonitorClip == 1;
    case TOptionToggle::DisableBrowserMonitoring: return MonitorIE == 1;
    case TOptionToggle::DetailCategory: return DetailCategory != 0;
    case TOptionToggle::AutoCheckUpdates: return AutoCheckNewVer != 0;
  }
  return false;
}

bool ToggleOption(TOptionToggle option) {
  SettingId id = SettingId::MonitorClip;
  switch (option) {
    case TOptionToggle::MonitorClipboard:
      MonitorClip = MonitorClip == 1 ? 0 : 1;
      break;
    case TOptionToggle::DisableBrowserMonitoring:
      MonitorIE = MonitorIE == 1 ? 0 : 1;
      id = SettingId::MonitorIE;
      break;
    case TOptionToggle::DetailCategory:
      DetailCategory = DetailCategory != 0 ? 0 : 1;
      id = SettingId::DetailCategory;
      break;
    case TOptionToggle::AutoCheckUpdates:
      AutoCheckNewVer = AutoCheckNewVer != 0 ? 0 : 1;
      id = SettingId::AutoCheckNewVer;
      break;
  }
  WriteSettingsIni({id}, IniCreate::OnlyIfExists);
  return OptionChecked(option);
}
