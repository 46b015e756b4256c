#include "app/core/TaskView.h"

#include <atomic>
#include <functional>

#include "app/core/TaskStore.h"
#include "platform/Messages.h"

namespace {

ITaskView nullView;
std::atomic<ITaskView*> currentView{&nullView};

ITaskView& View() { return *currentView.load(std::memory_order_acquire); }

bool RunHere() {
  const ThreadId m = MainThreadId();
  return m == 0 || m == GetCurrentThreadId();
}

// Runs f on the main thread and waits for its result.
template <typename R>
R OnMainWait(const std::function<R()>& f, R fallback) {
  if (RunHere()) return f();
  R result = fallback;
  SendCall(MainThreadId(), [&] { result = f(); });
  return result;
}

}  // namespace

void SetTaskView(ITaskView* view) { currentView.store(view ? view : &nullView, std::memory_order_release); }
ITaskView& TaskViewInstance() { return View(); }

void RefreshTaskInList(int taskIndex) {
  if (ProgramExiting) return;
  RunOnMainThread([taskIndex] {
    if (!ProgramExiting) View().RefreshTaskInList(taskIndex);
  });
}

TTaskNode* FindTaskNode(int taskIndex) {
  return OnMainWait<TTaskNode*>([taskIndex] { return View().FindTaskNode(taskIndex); }, nullptr);
}

void RepaintThreadTaskNode(int taskIndex) {
  RunOnMainThread([taskIndex] { View().RepaintTaskNode(taskIndex); });
}

void AddTaskNode(int taskIndex) {
  RunOnMainThread([taskIndex] { View().AddTaskNode(taskIndex); });
}

void FillTaskList(const std::string& categoryKey, void* tree) {
  RunOnMainThread([categoryKey, tree] { View().FillTaskList(categoryKey, tree); });
}

void LocateTask(int taskIndex, int a, int b) {
  RunOnMainThread([=] { View().LocateTask(taskIndex, a, b); });
}

void FillCategoryTree() {
  RunOnMainThread([] { View().FillCategoryTree(); });
}

void RepaintCategoryTree() {
  RunOnMainThread([] { View().RepaintCategoryTree(); });
}

void ShowTaskInfo(int taskIndex) {
  RunOnMainThread([taskIndex] { View().ShowTaskInfo(taskIndex); });
}

void ApplyDisplayOptions() {
  RunOnMainThread([] { View().ApplyDisplayOptions(); });
}

void ShowConnectionLog(int taskIndex, int conn, void* listView) {
  RunOnMainThread([=] { View().ShowConnectionLog(taskIndex, conn, listView); });
}

void ShowZipPreviewItem(int taskIndex, int item) {
  RunOnMainThread([=] { View().ShowZipPreviewItem(taskIndex, item); });
}

void ShowEventLog(int kind) {
  RunOnMainThread([kind] { View().ShowEventLog(kind); });
}

void ToggleDisplayOption(int option, bool flag) {
  RunOnMainThread([=] { View().ToggleDisplayOption(option, flag); });
}

void AddLiveRecordRow(int taskIndex) {
  RunOnMainThread([taskIndex] { View().AddLiveRecordRow(taskIndex); });
}

void ProbeTaskAdded(int taskIndex) {
  RunOnMainThread([taskIndex] { View().ProbeTaskAdded(taskIndex); });
}

void ApplyLanguageToForm(void* form, const std::string& name) {
  RunOnMainThread([form, name] { View().ApplyLanguageToForm(form, name); });
}

bool BrowseForFolder(void* owner, std::string& folder, const std::string& title, const std::string& root, int flags) {
  std::string chosen = folder;
  const bool ok = OnMainWait<bool>(
      [&] { return View().BrowseForFolder(owner, chosen, title, root, flags); }, false);
  if (ok) folder = chosen;
  return ok;
}

void ShutdownComputer() {
  RunOnMainThread([] { View().ShutdownComputer(); });
}

void LoadNewsFile(const std::string& path) {
  RunOnMainThread([path] { View().LoadNewsFile(path); });
}

void ClearBrowserCache() {
  RunOnMainThread([] { View().ClearBrowserCache(); });
}
