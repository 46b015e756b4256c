// The task popup's preparation, the copy and order commands and the option toggles of the main
// window. The rules themselves are in TaskPopupRules; this file wires them to the menus.
#include <algorithm>

#include <QItemSelectionModel>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>

#include "app/core/ProgramStart.h"
#include "app/core/Settings.h"
#include "app/core/TaskStore.h"
#include "app/core/WindowMessages.h"
#include "app/ui/main/CaptureControl.h"
#include "app/ui/main/TaskListModel.h"
#include "app/ui/main/SnifferPage.h"
#include "app/ui/main/StatisticsTimer.h"
#include "app/ui/main/TaskPopupRules.h"
#include "app/ui/main/UDelvoraMain.h"
#include "app/ui/main/UNetworkCardListWin.h"
#include "platform/Messages.h"
#include "platform/Strings.h"
#include "platform/UiHooks.h"

namespace {

// Writes the clipboard while the clipboard monitor looks away; a failure is swallowed.
void WriteOwnClipboard(const std::string& text, bool quietMonitorSetting) {
  ClipboardWatchEnabled = 0;
  const int32_t monitor = MonitorClip;
  if (quietMonitorSetting) MonitorClip = 0;
  try {
    SetClipboardText(text);
  } catch (...) {
  }
  if (quietMonitorSetting) MonitorClip = monitor;
  ClipboardWatchEnabled = 1;
}

}  // namespace

void TDelvoramain::BuildPopupCommands() {
  auto command = [this](QAction* a, const char* name, void (TDelvoramain::*fn)()) {
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, fn);
    return a;
  };
  command(PMenuMovetoTop, "PMenuMovetoTop", &TDelvoramain::PMenuMovetoTopClick);
  command(PMenuMovetoBottom, "PMenuMovetoBottom", &TDelvoramain::PMenuMovetoBottomClick);
  PMenuCopyURL = new QAction("Copy URLs to Clipboard", this);
  PMenuPellory->insertAction(JWOpenContainingFolder, PMenuCopyURL);
  command(PMenuCopyURL, "PMenuCopyURL", &TDelvoramain::PMenuCopyURLClick);
  connect(PMenuPellory, &QMenu::aboutToShow, this, [this] { PMenuPelloryPopup(); });

  DownButMoveUp = command(MainToolBar->addAction("Move Up"), "DownButMoveUp", &TDelvoramain::DownButMoveUpClick);
  DownButMoveDown =
      command(MainToolBar->addAction("Move Down"), "DownButMoveDown", &TDelvoramain::DownButMoveDownClick);

  QMenu* options = menuBar()->addMenu("&Options");
  auto toggle = [&](const char* name, const char* caption, TOptionToggle option, void (TDelvoramain::*fn)()) {
    QAction* a = command(options->addAction(caption), name, fn);
    a->setCheckable(true);
    a->setChecked(OptionChecked(option));
    return a;
  };
  PMMonitorClipBoard = toggle("PMMonitorClipBoard", "Monitor ClipBoard", TOptionToggle::MonitorClipboard,
                              &TDelvoramain::PMMonitorClipBoardClick);
  PMDisablebrowsermonitoring =
      toggle("PMDisablebrowsermonitoring", "Disable Browser Monitoring", TOptionToggle::DisableBrowserMonitoring,
             &TDelvoramain::PMDisablebrowsermonitoringClick);
  PMDetail = toggle("PMDetail", "Detail", TOptionToggle::DetailCategory, &TDelvoramain::PMDetailClick);
  PMenuAutocheck = toggle("PMenuAutocheck", "Automaticaly check for updates", TOptionToggle::AutoCheckUpdates,
                          &TDelvoramain::PMenuAutocheckClick);

  PMLogList = new QMenu(this);
  PMLogList->setObjectName("PMLogList");
  PMCopyToClip = command(PMLogList->addAction("Copy log to clipboard"), "PMCopyToClip", &TDelvoramain::PMCopyToClipClick);
  PMCopyToClip2 =
      command(PMLogList->addAction("Copy log to clipboard(2)"), "PMCopyToClip2", &TDelvoramain::PMCopyToClip2Click);
  PMSelectAll = command(PMLogList->addAction("Select All"), "PMSelectAll", &TDelvoramain::PMSelectAllClick);
  LogListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
  LogListView->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(LogListView, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PMLogList->popup(LogListView->viewport()->mapToGlobal(at)); });

  // The sniffer page's switch to the sniffer program leaves through the window's exit path.
  SnifferPageHooks.HideMainWindow = [this] { hide(); };
  SnifferPageHooks.RunExitPath = [this] { DownButExitClick(); };
  // The streams capture reports are listed on the sniffer page.
  CaptureHooks.StreamFound = [this](const TFoundStream& row) { SnifferPage->AddFoundStream(row); };
  // The capture tool button starts or stops capture and turns while capture runs.
  CaptureHooks.CaptureStateChanged = [this](bool running) { CaptureStateChanged(running); };
  // Several adapters: the user picks the one capture runs on.
  CaptureHooks.ChooseAdapter = [this](const std::vector<TAdapterInfo>& list) { return ChooseCaptureAdapter(this, list); };
  CaptureHooks.ShowNoAdapter = [] {
    ShowMessage("No network adapter can be captured on. Capture needs the right to capture (root, or "
                "CAP_NET_RAW and CAP_NET_ADMIN).");
  };
  connect(WZ_ToolButStartMonitor, &QAction::triggered, this, &TDelvoramain::WZ_ToolButStartMonitorClick);
  BuildPopupItems();
}

void TDelvoramain::PMenuPelloryPopup() {
  // 1. The open-with items name the program each one starts.
  const std::pair<QAction*, std::pair<const char*, const std::string*>> openWith[] = {
      {JWUseViausScan, {"Optional virus scanner(", &ScanProgram}},
      {JWUseViewer, {"Viewer(", &Viewerprogram}},
      {JWUseMMSPlayer, {"Optional Windows Media Player(", &Mmsplayerprogram}},
      {JWUseRealPlayer, {"Optional RealPlayer(", &Realplayerprogram}},
      {JWUseWinamp, {"WinAmp(", &Winampprogram}},
      {JWUseQuickTime, {"QuickTime(", &QuickTimeprogram}},
      {JWUsePictureViewer, {"Optional Picture Viewer(", &Pictureviewerprogram}},
  };
  for (const auto& [action, caption] : openWith)
    action->setText(QString::fromStdString(OpenWithCaption(caption.first, *caption.second)));
  const std::vector<int> selected = SelectedTasksInListOrder();
  const int first = selected.empty() ? 0 : selected.front();
  // Moves to the top or the bottom are offered only for a task that still waits in the queue.
  const bool waits = first > 0 && WaitingQueue.Contains(IntToStr(first));
  PMenuMovetoTop->setEnabled(waits);
  PMenuMovetoBottom->setEnabled(waits);
  PMenuCopyURL->setEnabled(true);
  PreparePopupItems();
}

void TDelvoramain::PMenuCopyURLClick() { WriteOwnClipboard(CopyUrlsText(SelectedTasks()), true); }

namespace {

std::vector<std::pair<std::string, std::string>> SelectedLogLines(QTreeWidget* list) {
  std::vector<std::pair<std::string, std::string>> lines;
  for (int k = 0; k < list->topLevelItemCount(); ++k) {
    QTreeWidgetItem* item = list->topLevelItem(k);
    if (item->isSelected()) lines.push_back({item->text(0).toStdString(), item->text(1).toStdString()});
  }
  return lines;
}

}  // namespace

void TDelvoramain::PMCopyToClipClick() { WriteOwnClipboard(CopyLogText(SelectedLogLines(LogListView), true), false); }

void TDelvoramain::PMCopyToClip2Click() {
  WriteOwnClipboard(CopyLogText(SelectedLogLines(LogListView), false), false);
}

void TDelvoramain::PMSelectAllClick() { LogListView->selectAll(); }

namespace {

// Refills the task list and selects the given tasks again (the waiting category lists the
// tasks in queue order, so the new order shows).
void ShowMovedTasks(TDelvoramain& w, const std::vector<int>& select) {
  w.FillTaskList(IntToStr(SelectedCategoryId), w.PelloryTaskVST);
  QItemSelectionModel* sel = w.PelloryTaskVST->selectionModel();
  if (!sel) return;
  sel->clearSelection();
  for (int i : select) {
    const QModelIndex ix = w.TaskListModel->IndexOfTask(i);
    if (ix.isValid()) sel->select(ix, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
}

template <typename Move>
void MoveSelection(TDelvoramain& w, Move move) {
  std::vector<int> nodes = w.TaskListModel->AllTasks();
  const std::vector<int> chosen = w.SelectedTasks();
  std::vector<bool> selected(nodes.size());
  for (size_t k = 0; k < nodes.size(); ++k)
    selected[k] = std::find(chosen.begin(), chosen.end(), nodes[k]) != chosen.end();
  std::vector<std::string> queue = WaitingQueue.Snapshot();
  if (!move(nodes, selected, queue)) return;
  WaitingQueue.Assign(queue);
  std::vector<int> select;
  for (size_t k = 0; k < nodes.size(); ++k)
    if (selected[k]) select.push_back(nodes[k]);
  ShowMovedTasks(w, select);
}

}  // namespace

void TDelvoramain::DownButMoveUpClick() { MoveSelection(*this, MoveSelectedTasksUp); }
void TDelvoramain::DownButMoveDownClick() { MoveSelection(*this, MoveSelectedTasksDown); }

namespace {

// Move to top / to bottom: only the first selected task counts.
void MoveFirstSelected(TDelvoramain& w, bool (*move)(std::vector<std::string>&, int)) {
  const std::vector<int> selected = w.SelectedTasksInListOrder();
  if (selected.empty()) return;
  std::vector<std::string> queue = WaitingQueue.Snapshot();
  if (!move(queue, selected.front())) return;
  WaitingQueue.Assign(queue);
  ShowMovedTasks(w, {selected.front()});
}

}  // namespace

void TDelvoramain::PMenuMovetoTopClick() { MoveFirstSelected(*this, MoveQueuedTaskToTop); }
void TDelvoramain::PMenuMovetoBottomClick() { MoveFirstSelected(*this, MoveQueuedTaskToBottom); }

void TDelvoramain::PMMonitorClipBoardClick() {
  PMMonitorClipBoard->setChecked(ToggleOption(TOptionToggle::MonitorClipboard));
}
void TDelvoramain::PMDisablebrowsermonitoringClick() {
  PMDisablebrowsermonitoring->setChecked(ToggleOption(TOptionToggle::DisableBrowserMonitoring));
}
void TDelvoramain::PMDetailClick() {
  PMDetail->setChecked(ToggleOption(TOptionToggle::DetailCategory));
  RepaintCategoryTree();
}
void TDelvoramain::PMenuAutocheckClick() {
  PMenuAutocheck->setChecked(ToggleOption(TOptionToggle::AutoCheckUpdates));
}

void TDelvoramain::WZ_ToolButStartMonitorClick() {
  PostMessage(Handle(), SnifferRunning ? WM_STOP_SNIFFER : WM_START_SNIFFER, 0, 0);
}

void TDelvoramain::CaptureStateChanged(bool running) {
  // The page's status line starts its animation from the first text.
  CaptureAnimationStep = 0;
  SnifferPage->ShowCaptureStatus(CapturePageStatus());
  if (running) {
    ChangeIconTimer.start();
    return;
  }
  ChangeIconTimer.stop();
  captureImage_ = 0;
  WZ_ToolButStartMonitor->setIcon(captureImages_[0]);
}
