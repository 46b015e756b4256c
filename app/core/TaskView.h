// The display bridge: every routine of the task model that shows something goes through one
// interface, ITaskView, which the main window implements. The free functions below are what the
// rest of the program calls; from a worker thread they are carried to the main thread (posted
// when they return nothing, sent when they return a value), so views only ever run on the main
// thread. Without a view (tests, the headless host) a null view that does nothing is in place.
#pragma once

#include <string>

// A node of the main task list, opaque outside the window that owns it.
struct TTaskNode;

class ITaskView {
 public:
  virtual ~ITaskView() = default;

  // Task list.
  // Adds, removes or repaints the task's node for the category shown, after a state change.
  virtual void RefreshTaskInList(int taskIndex) {}
  // The node whose data holds the task index; nullptr when none.
  virtual TTaskNode* FindTaskNode(int taskIndex) { return nullptr; }
  // Repaints the task's node (the connection threads' RepaintThreadTaskNode).
  virtual void RepaintTaskNode(int taskIndex) {}
  // Adds the task's node (under its group's node when it has one).
  virtual void AddTaskNode(int taskIndex) {}
  // Rebuilds a task tree with the tasks of a category key (tree: nullptr = the main task list).
  virtual void FillTaskList(const std::string& categoryKey, void* tree) {}
  // Selects the task's category and row and shows it.
  virtual void LocateTask(int taskIndex, int a, int b) {}

  // Category tree.
  virtual void FillCategoryTree() {}
  virtual void RepaintCategoryTree() {}

  // Information panes.
  virtual void ShowTaskInfo(int taskIndex) {}
  virtual void ApplyDisplayOptions() {}
  // Fills listView with the log lines of one connection ("time|text" split at "|").
  virtual void ShowConnectionLog(int taskIndex, int conn, void* listView) {}
  // Item 0 refills the zip preview list, item n adds entry n; only for the task shown.
  virtual void ShowZipPreviewItem(int taskIndex, int item) {}
  // Fills the log view with the event-log entries of one kind (-1 all).
  virtual void ShowEventLog(int kind) {}
  // Flips display option n (3 grid, 4 toolbar, 5 hint, 6 caption) to flag.
  virtual void ToggleDisplayOption(int option, bool flag) {}

  // Other windows the task operations reach.
  // A row for a new recording in the live page's recordings list.
  virtual void AddLiveRecordRow(int taskIndex) {}
  // The streaming checker's probe task was made: it enables its Check button.
  virtual void ProbeTaskAdded(int taskIndex) {}

  // Shell services.
  virtual void ApplyLanguageToForm(void* form, const std::string& name) {}
  // The folder chooser; true and the chosen folder, false when cancelled.
  virtual bool BrowseForFolder(void* owner, std::string& folder, const std::string& title, const std::string& root,
                               int flags) {
    return false;
  }
  virtual void ShutdownComputer() {}
  virtual void LoadNewsFile(const std::string& path) {}
  virtual void ClearBrowserCache() {}
};

// Installs the view (nullptr: the null view). Call on the main thread.
void SetTaskView(ITaskView* view);
ITaskView& TaskViewInstance();

// The bridge. Each may be called from any thread.
void RefreshTaskInList(int taskIndex);  // does nothing while ProgramExiting
TTaskNode* FindTaskNode(int taskIndex);
void RepaintThreadTaskNode(int taskIndex);
void AddTaskNode(int taskIndex);
void FillTaskList(const std::string& categoryKey, void* tree);
void LocateTask(int taskIndex, int a, int b);
void FillCategoryTree();
void RepaintCategoryTree();
void ShowTaskInfo(int taskIndex);
void ApplyDisplayOptions();
void ShowConnectionLog(int taskIndex, int conn, void* listView);
void ShowZipPreviewItem(int taskIndex, int item);
void ShowEventLog(int kind);
void ToggleDisplayOption(int option, bool flag);
void AddLiveRecordRow(int taskIndex);
void ProbeTaskAdded(int taskIndex);
void ApplyLanguageToForm(void* form, const std::string& name);
bool BrowseForFolder(void* owner, std::string& folder, const std::string& title, const std::string& root, int flags);
void ShutdownComputer();
void LoadNewsFile(const std::string& path);
void ClearBrowserCache();
