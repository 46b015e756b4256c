// The rules behind the task list's popup menu and its small commands, without the window: which
// items the popup enables for the selection, the texts the copy commands put on the clipboard,
// the moves within the waiting queue, the options dialog's start page and the option toggles.
// Main thread only.
#pragma once

#include <string>
#include <utility>
#include <vector>

// The items of the popup whose enabling depends on the selected task.
struct TTaskPopupEnabling {
  bool StartZipPreview = false;
  bool StopZipPreview = false;
  bool GotoZipFile = false;
  bool AddToLiveManager = false;
  bool ShowInLiveManager = false;
  bool ShowInPodcast = false;
  bool operator==(const TTaskPopupEnabling&) const = default;
};

// What the enabling reads of the one selected task.
struct TTaskPopupTask {
  std::string CategoryText;
  std::string URL;
  bool FromZipPreview = false;     // the task downloads an entry of another task's zip preview
  bool ZipPreviewRunning = false;  // a zip preview of the task itself runs
};

// The caption of an open-with item: head (which ends in "(") + the program path, or the
// "have not selected" text while no path is set, + ")".
std::string OpenWithCaption(const char* head, const std::string& programPath);

// selectedCount other than 1 disables every item; task is read only when it is 1.
TTaskPopupEnabling TaskPopupEnablingFor(int selectedCount, const TTaskPopupTask& task);
// The same for a task of the list (an index that is not a task enables nothing).
TTaskPopupEnabling TaskPopupEnablingForTask(int selectedCount, int taskIndex);

// Copy URLs: each task's URL + CR LF, in the order given. A login never goes with it: neither
// the task's own user name and password nor one the URL holds. Indexes that are no task are
// left out.
std::string CopyUrlsText(const std::vector<int>& tasks);
// Copy log: the selected lines (time, message) + CR LF; withTime puts the time and four blanks
// in front of each message.
std::string CopyLogText(const std::vector<std::pair<std::string, std::string>>& lines, bool withTime);

// The moves within the waiting queue. nodes are the task indexes of the task list's nodes in tree
// order, selected tells which are selected; queue is WaitingQueue (decimal task indexes in start
// order). A node moves only when it and its neighbour both still wait (have an entry in the
// queue): a task that started or ended meanwhile is left where it is. The selection moves with
// the task. True when anything moved.
bool MoveSelectedTasksUp(std::vector<int>& nodes, std::vector<bool>& selected, std::vector<std::string>& queue);
bool MoveSelectedTasksDown(std::vector<int>& nodes, std::vector<bool>& selected, std::vector<std::string>& queue);
// Move to top / to bottom: the task's entry goes to the front / the end of the queue. False (and
// nothing changed) when the task has no entry.
bool MoveQueuedTaskToTop(std::vector<std::string>& queue, int taskIndex);
bool MoveQueuedTaskToBottom(std::vector<std::string>& queue, int taskIndex);

// The options dialog's start page for the main window's page: podcasts 4, robot files 5, search
// results 6, sniffer 7; any other page keeps the dialog's page (current).
int OptionsStartPage(int mainPage, int current);

// The four option toggles of the menus.
enum class TOptionToggle { MonitorClipboard, DisableBrowserMonitoring, DetailCategory, AutoCheckUpdates };
// Flips the option's global and writes it into "vk.ini" when that file exists (never creates it).
// Returns whether the item is checked now.
bool ToggleOption(TOptionToggle option);
// Whether the option's item shows checked for the current value.
bool OptionChecked(TOptionToggle option);
