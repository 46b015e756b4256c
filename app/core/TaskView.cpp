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

// Runs f on the main thread: at once when this is it (or none is registered), else posted.
void OnMain(std::function<void()> f) {
  if (RunHere()) {
    f();
    return;
  }
  PostCall(MainThreadId(), std::move(f));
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
  OnMain([taskIndex] {
    if (!ProgramExiting) View().RefreshTaskInList(taskIndex);
  });
}

TTaskNode* FindTaskNode(int taskIndex) {
  return OnMainWait<TTaskNode*>([taskIndex] { return View().FindTaskNode(taskIndex); }, nullptr);
}

void RepaintThreadTaskNode(int taskIndex) {
  OnMain([taskIndex] { View().RepaintTaskNode(taskIndex); });
}

void AddTaskNode(int taskIndex) {
  OnMain([taskIndex] { View().AddTaskNode(taskIndex); });
}

void FillTaskList(const std::string& categoryKey, void* tree) {
  OnMain([categoryKey, tree] { View().FillTaskList(categoryKey, tree); });
}

void LocateTask(int taskIndex, int a, int b) {
  OnMain([=] { View().LocateTask(taskIndex, a, b); });
}

void FillCategoryTree() {
  OnMain([] { View().FillCategoryTree(); });
}

void RepaintCategoryTree() {
  OnMain([] { View().RepaintCategoryTree(); });
}

void ShowTaskInfo(int taskIndex) {
  OnMain([taskIndex] { View().ShowTaskInfo(taskIndex); });
}

void ApplyDisplayOptions() {
  OnMain([] { View().ApplyDisplayOptions(); });
}

void ShowConnectionLog(int taskIndex, int conn, void* listView) {
  OnMain([=] { View().ShowConnectionLog(taskIndex, conn, listView); });
}

void ShowZipPreviewItem(int taskIndex, int item) {
  OnMain([=] { View().ShowZipPreviewItem(taskIndex, item); });
}

void ShowEventLog(int kind) {
  OnMain([kind] { View().ShowEventLog(kind); });
}

void ToggleDisplayOption(int option, bool flag) {
  OnMain([=] { View().ToggleDisplayOption(option, flag); });
}

void AddLiveRecordRow(int taskIndex) {
  OnMain([taskIndex] { View().AddLiveRecordRow(taskIndex); });
}

void ProbeTaskAdded(int taskIndex) {
  OnMain([taskIndex] { View().ProbeTaskAdded(taskIndex); });
}

void ApplyLanguageToForm(void* form, const std::string& name) {
  OnMain([form, name] { View().ApplyLanguageToForm(form, name); });
}

bool BrowseForFolder(void* owner, std::string& folder, const std::string& title, const std::string& root, int flags) {
  std::string chosen = folder;
  const bool ok = OnMainWait<bool>(
      [&] { return View().BrowseForFolder(owner, chosen, title, root, flags); }, false);
  if (ok) folder = chosen;
  return ok;
}

void ShutdownComputer() {
  OnMain([] { View().ShutdownComputer(); });
}

void LoadNewsFile(const std::string& path) {
  OnMain([path] { View().LoadNewsFile(path); });
}

void ClearBrowserCache() {
  OnMain([] { View().ClearBrowserCache(); });
}
