// The task list's start, stop, restart, stop-all and delete commands, without the window: each
// takes the task indexes its nodes carry (the selection in selection order, or every node in tree
// order), gathered before the loop so that changes of the tree during the loop do not disturb it.
// Indexes of 0 or less are skipped.
//
// The commands never start a transfer themselves: they queue tasks (a waiting state and an entry
// in WaitingQueue) and post WM_USER+3, whose handler starts what the limits allow, or they ask
// running tasks to stop (WM_USER+11, or WM_USER+59 for a recording of the capture library).
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// --- State of the task list that the commands and the views share -------------------------------
// The task selected alone in the task list, 0 when none or several.
extern int32_t CurrentTaskIndex;
// While set, double click, the start and stop commands and the free-node handler do nothing.
extern bool TreeRebuilding;
// Set by the task-list view commands, cleared by every category change; the expand and collapse
// commands act only while it is set.
extern bool TaskTreeExpandable;

// What the windows and the desktop lend the commands; each may stay empty, with the effect named.
struct TTaskCommandHooks {
  // The delete dialog: true when the user confirmed; deleteFiles tells whether the local files go
  // too. Empty: a Yes/No box "Are you sure to delete?" asks, and the files are kept.
  std::function<bool(bool& deleteFiles)> ShowDeleteDialog;
  // The options dialog on a page (the open-with commands offer it when a program is not set, with
  // the page code of that program's box). Empty: nothing.
  std::function<void(int openPage)> ShowOptionsDialog;
  // The find dialog for a page. Empty: nothing.
  std::function<void(int page)> ShowFindDialog;
  // The category dialogs: new (edit false, index 0) or edit (the 1-based FileCategories index),
  // and the dialog that deletes user categories. Empty: the menu items stay disabled.
  std::function<void(bool edit, int categoryIndex)> ShowCategoryDialog;
  std::function<void()> ShowDeleteCategoriesDialog;
  // The desktop. Empty: ShellOpen, ShellExplore, StartProcess (platform/Process.h) and a file
  // dialog of the window.
  std::function<bool(const std::string& path)> OpenFile;
  std::function<bool(const std::string& path)> ExploreFolder;
  std::function<bool(const std::string& program, const std::vector<std::string>& args)> StartProgram;
  std::function<std::string()> ChooseFile;
};
extern TTaskCommandHooks TaskCommandHooks;

// Starts an outside program (a player, a viewer) with its arguments, each passed as it stands (no
// shell reads them): through TaskCommandHooks.StartProgram when set. True when it started.
bool StartOutsideProgram(const std::string& program, const std::vector<std::string>& args);

// Start (PMNStartDownClick): queues each task that may start, then posts WM_USER+3 once.
void StartTasksCommand(const std::vector<int>& tasks);
// Download All (PMNAllDownClick): asks "Are you sure to download all?"; on Yes queues every task
// of the list as Start does (tasks added from local files too) and posts WM_USER+3.
void DownloadAllCommand(const std::vector<int>& tasks);
// Stop (PMNStopDownClick): a waiting task leaves the queue (state 0); a running one is asked to
// stop; a group stops its children.
void StopTasksCommand(const std::vector<int>& tasks);
// Download Again (PMNRestartDownClick): asks with String_57; on Yes every task that is not
// running, waiting, converting or deleted starts over from nothing (state 6, queued); then posts
// WM_USER+3 and recounts the categories.
void RestartTasksCommand(const std::vector<int>& tasks);
// Stop All (PMNAllStopClick, ask = true: "Are you sure to stop all?"; the tray's PMStopAllClick
// without asking): every waiting and running task.
void StopAllCommand(bool ask);
// Delete (DownButDelTaskClick on the task pages): nothing for an empty list; the delete dialog;
// when confirmed DeleteTask for each task (a running task is stopped first and its files go once
// its connections have ended), the categories recounted and the task list file written before
// the command returns. True when the user confirmed.
bool DeleteTasksCommand(const std::vector<int>& tasks);

// Queues one task as Start (or, with downloadAll, Download All) does. True when it was queued.
bool QueueTaskForStart(int taskIndex, bool downloadAll);

// Merge RealMedia Data (MergeRealMediaData1Click; its menu entry is kept hidden): asks "Do you want
// to merge files?"; on Yes a positive task index is queued for the merge thread (RequestMerge,
// WM_USER+5 with wParam 2). True when a request was queued.
bool MergeTaskDataCommand(int taskIndex);
