// The task popup's items that lead away from the task list (zip preview, the live-broadcast
// manager, the podcast page, the site manager, the task's properties) and the commands of the
// main menu that rebuild the task data or open the small windows: Clear all data, the message
// window, the about and news windows and the ripper edition's settings windows.
#include <QItemSelectionModel>
#include <QMenu>
#include <QTreeView>
#include <QMenuBar>
#include <QPointer>

#include "app/core/Categories.h"
#include "app/core/LiveBroadcastRecords.h"
#include "app/core/ProgramStart.h"
#include "app/core/Settings.h"
#include "app/core/TaskList.h"
#include "app/core/TaskStore.h"
#include "app/core/WindowMessages.h"
#include "app/engine/UrlSplit.h"
#include "app/ui/adddlg/UAddDownTaskWin.h"
#include "app/ui/dialogs/UVKPropertiesWin.h"
#include "app/ui/feeds/PodcastPage.h"
#include "app/ui/feeds/LiveBroadcastPage.h"
#include "app/ui/feeds/ULiveBroadcaseInfowin.h"
#include "app/ui/main/TaskListModel.h"
#include "app/ui/main/TaskPopupRules.h"
#include "app/ui/main/UDelvoraMain.h"
#include "app/ui/main/URipperSettingsWins.h"
#include "platform/Messages.h"
#include "platform/Strings.h"
#include "platform/UiHooks.h"

const char* const kClearAllDataBusyText = "Can not clear all data while tasks are downloading. Running tasks:";
const char* const kClearAllDataQuestion =
    "Are you sure to clear all data? Every task, category and live broadcast will be removed.";

void TDelvoramain::BuildPopupItems() {
  auto item = [this](QMenu* menu, QAction* before, const char* name, const char* caption, void (TDelvoramain::*fn)()) {
    auto* a = new QAction(caption, menu);
    a->setObjectName(name);
    menu->insertAction(before, a);
    connect(a, &QAction::triggered, this, fn);
    return a;
  };
  // "Properties" after "Stop All", as the first item of its group.
  QAction* afterStopAll = nullptr;
  const QList<QAction*> actions = PMenuPellory->actions();
  for (qsizetype k = 0; k + 1 < actions.size(); ++k)
    if (actions[k] == PMNAllStop) afterStopAll = actions[k + 1];
  PMenuItemProperties =
      item(PMenuPellory, afterStopAll, "PMenuItemProperties", "Properties", &TDelvoramain::PMenuItemPropertiesClick);

  // Below "Open with program ->": the site manager and the live-broadcast manager, then the
  // pages that show the task, then the zip preview.
  QAction* end = nullptr;  // appended
  PMenuPellory->addSeparator();
  PMenuAddtositemanager = item(PMenuPellory, end, "PMenuAddtositemanager", "Add to site manager",
                               &TDelvoramain::PMenuAddtositemanagerClick);
  PMAddtoLiveBroadcastmanager = item(PMenuPellory, end, "PMAddtoLiveBroadcastmanager", "Add to Live Broadcast Manager",
                                     &TDelvoramain::PMAddtoLiveBroadcastmanagerClick);
  PMenuPellory->addSeparator();
  PMenuShowInPodcast =
      item(PMenuPellory, end, "PMenuShowInPodcast", "Show in Podcast", &TDelvoramain::PMenuShowInPodcastClick);
  PMenuGototheiteminLBM = item(PMenuPellory, end, "PMenuGototheiteminLBM", "Show in Live Broadcast Manager",
                               &TDelvoramain::PMenuGototheiteminLBMClick);
  PMenuPellory->addSeparator();
  PMNStartZipPreview =
      item(PMenuPellory, end, "PMNStartZipPreview", "Start Zip Preview", &TDelvoramain::PMNStartZipPreviewClick);
  PMNStopZipPreview =
      item(PMenuPellory, end, "PMNStopZipPreview", "Stop Zip Preview", &TDelvoramain::PMNStopZipPreviewClick);
  // A zip entry's task leads back to its archive's task.
  PMGotoZipFile = item(PMenuPellory, end, "PMGotoZipFile", "Go to the zip file", &TDelvoramain::PMGotoZipFileClick);
  // The ripper edition's settings window, from the task popup.
  PMenuSettings = item(PMenuPellory, end, "PMenuSettings", "Settings", &TDelvoramain::PMenuSettingsClick);

  // The main menu: Clear all data in File, the ripper preferences in Options.
  if (auto* file = qobject_cast<QMenu*>(PMAddNewTask->parent())) {
    PMenuClearAllData =
        item(file, PMenuExit, "PMenuClearAllData", "Clear all data", &TDelvoramain::PMenuClearAllDataClick);
    file->insertSeparator(PMenuExit);
  }
  if (auto* options = qobject_cast<QMenu*>(PMMonitorClipBoard->parent())) {
    options->addSeparator();
    PMenuPreferences = item(options, end, "PMenuPreferences", "Preferences", &TDelvoramain::PMenuPreferencesClick);
  }
}

void TDelvoramain::PreparePopupItems() {
  const std::vector<int> selected = SelectedTasksInListOrder();
  const int first = selected.empty() ? 0 : selected.front();
  const TTaskPopupEnabling e = TaskPopupEnablingForTask(static_cast<int>(selected.size()), first);
  PMNStartZipPreview->setEnabled(e.StartZipPreview);
  PMNStopZipPreview->setEnabled(e.StopZipPreview);
  PMGotoZipFile->setEnabled(e.GotoZipFile);
  PMAddtoLiveBroadcastmanager->setEnabled(e.AddToLiveManager);
  PMenuGototheiteminLBM->setEnabled(e.ShowInLiveManager);
  PMenuShowInPodcast->setEnabled(e.ShowInPodcast);
}

namespace {

// The first selected task when it is one of the list (0 otherwise).
int FirstTask(const TDelvoramain& w) {
  const int i = w.FirstSelectedTaskIndex();
  return i > 0 && ValidTaskIndex(i) ? i : 0;
}

}  // namespace

void TDelvoramain::PMenuItemPropertiesClick() {
  const int i = FirstTask(*this);
  if (i > 0) ShowPropertiesOfTask(i);
}

void TDelvoramain::PMenuAddtositemanagerClick() {
  const int i = FirstTask(*this);
  if (i == 0) return;
  std::string protocol, user, password, host, port, path;
  SplitUrl(Task(i).URL, protocol, user, password, host, port, path);
  SiteToAdd = host;
  ::ShowOptionsDialog(3, true);
}

void TDelvoramain::PMAddtoLiveBroadcastmanagerClick() {
  const int i = FirstTask(*this);
  if (i == 0) return;
  // The manager page's own entry dialog: the new broadcast shows in its tree.
  LiveBroadcastEntryWin = &LiveBroadcastPage->InfoWin();
  std::string protocol, user, password, host, port, path;
  SplitUrl(Task(i).URL, protocol, user, password, host, port, path);
  LiveBroadcastPage->OpenEntryDialog(host, Task(i).URL);
}

void TDelvoramain::PMenuGototheiteminLBMClick() {
  if (DispLiveManagerModule == 0) {
    ShowMessage("Live Manager Module is hidden, can not operate the action.");
    return;
  }
  const int i = FirstTask(*this);
  if (i == 0) return;
  const std::string& key = Task(i).CategoryText;
  if (key.empty() || key[0] != '!') return;
  ShowLiveBroadcastItem(LiveBroadcastIndexById(StrToIntDef(key.substr(1), 0)), 0);
}

void TDelvoramain::ShowLiveBroadcastItem(int broadcastIndex, int taskIndex) {
  // The live-stream category (13) becomes the current one, as for a podcast episode's 16.
  SelectCategoryQuietly(13);
  LiveBroadcastPage->ShowLiveBroadcastItem(broadcastIndex, taskIndex);
  ButtSelLiveManagerClick();
  LiveBroadcastPanel->raise();
}

void TDelvoramain::SelectCategoryQuietly(int id) {
  // The category becomes the current one; its node is selected without refilling the task list.
  SelectedCategoryId = id;
  const QModelIndex node = CategoryTreeModel->IndexOfPosition(CategoryIndexById(id));
  if (node.isValid()) {
    QItemSelectionModel* sel = DownTaskTreeByFileTypeVST->selectionModel();
    const bool blocked = sel->blockSignals(true);
    sel->setCurrentIndex(node, QItemSelectionModel::ClearAndSelect);
    sel->blockSignals(blocked);
  }
}

void TDelvoramain::PMenuShowInPodcastClick() {
  if (DispPodcastModule == 0) {
    ShowMessage("Podcast Module is hidden, can not operate the action.");
    return;
  }
  ShowTaskInPodcastPage(FirstTask(*this));
}

void TDelvoramain::ShowTaskInPodcastPage(int taskIndex) {
  if (taskIndex < 1 || !ValidTaskIndex(taskIndex) || Task(taskIndex).CategoryText != "16") return;
  SelectCategoryQuietly(16);
  PodcastPage->ShowTaskInPodcastPage(taskIndex);
  ButtSelPodcastClick();
  PodcastPanel->raise();
}

void TDelvoramain::PMNStartZipPreviewClick() { StartZipPreviewOf(FirstTask(*this)); }

void TDelvoramain::PMNStopZipPreviewClick() {
  const int i = FirstTask(*this);
  if (i == 0 || Task(i).ZipPreviewState != 1) return;
  PostMessage(Handle(), WM_CANCEL_ZIP_PREVIEW, WPARAM(i), 0);
}

void TDelvoramain::PMGotoZipFileClick() {
  const int i = FirstTask(*this);
  if (i == 0 || Task(i).ZipMemberName.empty()) return;
  // The archive's own task: the same address, not an entry of it.
  for (int k = 1; k <= TaskCount; ++k) {
    const DownTaskInfo& t = Task(k);
    if (k != i && t.State != tsDeleted && t.ZipMemberName.empty() && t.URL == Task(i).URL) {
      ::LocateTask(k, 0, 0);
      return;
    }
  }
}

void TDelvoramain::PMenuClearAllDataClick() {
  if (RunningTaskCount > 0) {
    ShowMessage(std::string(kClearAllDataBusyText) + " " + std::to_string(RunningTaskCount.load()));
    return;
  }
  if (MessageBox(Handle(), kClearAllDataQuestion, "Strevant", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  TaskListModel->Clear();
  CreateDefaultTaskTree();
  ResetBroadcastSchedule();
  UpdateCategoryCounts(0);
  ::FillCategoryTree();
  PodcastPage->FillAll();
  ::FillTaskList("1", nullptr);
  SendMessage(Handle(), WM_SAVE_TASK_LIST, 0, 0);
}

void TDelvoramain::PMenuSettingsClick() {
  if (!QuilloSettingsWin) QuilloSettingsWin = new TQuilloSettingsWin(this);
  QuilloSettingsWin->exec();
}

void TDelvoramain::PMenuPreferencesClick() {
  if (!PreferencesWin) PreferencesWin = new TPreferencesWin(this);
  PreferencesWin->exec();
}
