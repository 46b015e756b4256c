// The main window's openers of the media windows: the streaming checker (the File menu's
// "Streaming Checker" and the task menu's "Check the URL's information"), the media
// information windows of the task menu's "Media Information" submenu, and the task menu's way
// to a robot task's item on the robot page.
#include <QMenu>
#include <QTreeView>
#include <algorithm>
#include <vector>

#include "app/core/Settings.h"
#include "app/core/TaskStore.h"
#include "app/engine/UrlKinds.h"
#include "app/ui/dialogs/MediaCheckerLogic.h"
#include "app/ui/dialogs/UMediaCheckerWin.h"
#include "app/ui/main/UDelvoraMain.h"
#include "app/ui/media/UMediaInfoWins.h"
#include "app/ui/media/VideoRobotPage.h"
#include "platform/Files.h"
#include "platform/Strings.h"
#include "platform/UiHooks.h"

namespace {

// A media information window of one task, shown modally.
template <class W>
void ShowInfoWindow(QWidget* owner, int taskIndex) {
  if (!ValidTaskIndex(taskIndex)) return;
  W win(owner);
  win.TaskIndex = taskIndex;
  win.exec();
}

// The tasks of the selected rows of a task list, in row order.
std::vector<int> SelectedTaskRows(const QAbstractItemView* view) {
  std::vector<int> out;
  QItemSelectionModel* sel = view->selectionModel();
  if (!sel) return out;
  QModelIndexList rows = sel->selectedRows(0);
  std::sort(rows.begin(), rows.end());
  for (const QModelIndex& ix : rows) out.push_back(ix.data(kTaskIndexRole).toInt());
  return out;
}

}  // namespace

void TDelvoramain::InstallMediaCommands() {
  if (auto* file = qobject_cast<QMenu*>(PMenuOptions->parent())) {
    PMenuMediaChecker = new QAction("Streaming Checker", file);
    PMenuMediaChecker->setObjectName("PMenuMediaChecker");
    file->insertAction(PMenuOptions, PMenuMediaChecker);
    connect(PMenuMediaChecker, &QAction::triggered, this, &TDelvoramain::PMenuMediaCheckerClick);
  }

  // The task menu: after the open-with submenu.
  QAction* after = JWOpenWithMenu ? JWOpenWithMenu->menuAction() : nullptr;
  QAction* before = nullptr;
  const QList<QAction*> items = PMenuPellory->actions();
  for (qsizetype k = 0; after && k + 1 < items.size(); ++k)
    if (items[k] == after) before = items[k + 1];
  auto insert = [&](QAction* a) {
    if (before)
      PMenuPellory->insertAction(before, a);
    else
      PMenuPellory->addAction(a);
  };
  ChecktheURLsinformation1 = new QAction("Check the URL's information", PMenuPellory);
  ChecktheURLsinformation1->setObjectName("ChecktheURLsinformation1");
  insert(ChecktheURLsinformation1);
  connect(ChecktheURLsinformation1, &QAction::triggered, this, &TDelvoramain::ChecktheURLsinformation1Click);

  ShowinHarvo1 = new QAction("Show in Video Robot", PMenuPellory);
  ShowinHarvo1->setObjectName("ShowinHarvo1");
  insert(ShowinHarvo1);
  connect(ShowinHarvo1, &QAction::triggered, this, &TDelvoramain::ShowinHarvo1Click);

  PMenuMediaInformation = new QMenu("Media Information", PMenuPellory);
  PMenuMediaInformation->setObjectName("PMenuMediaInformation");
  insert(PMenuMediaInformation->menuAction());
  auto info = [this](const char* name, const char* caption, void (*show)(QWidget*, int)) {
    QAction* a = PMenuMediaInformation->addAction(caption);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [this, show] { show(this, FirstSelectedTaskIndex()); });
    return a;
  };
  PMenuMediaProperties = info("PMenuMediaProperties", "Media Properties", &ShowInfoWindow<TMediaPropertiesWin>);
  PMenuMp3Tag = info("PMenuMp3Tag", "MP3 Tag (ID3v1)", &ShowInfoWindow<TMP3InfoWin>);
  PMenuMp3Streams = info("PMenuMp3Streams", "MP3 Streams", &ShowInfoWindow<TMP3StreamsInfo>);
  PMenuFileInfo = info("PMenuFileInfo", "File Information", &ShowInfoWindow<TViewFileInfoWin>);
  connect(PMenuPellory, &QMenu::aboutToShow, this, [this] { MediaCommandsPopup(); });
}

void TDelvoramain::MediaCommandsPopup() {
  const int i = FirstSelectedTaskIndex();
  const bool one = ValidTaskIndex(i);
  ChecktheURLsinformation1->setEnabled(one);
  bool robotTask = false;
  for (int k : SelectedTaskRows(PelloryTaskVST)) robotTask = robotTask || (ValidTaskIndex(k) && Task(k).CategoryText == "18");
  ShowinHarvo1->setEnabled(robotTask);
  PMenuMediaInformation->setEnabled(one);
  if (!one) return;
  const DownTaskInfo& t = Task(i);
  const bool fileThere = !t.LocalFile.empty() && FileExists(t.LocalFile);
  PMenuMediaProperties->setEnabled(true);
  // The tag editor works on the task's MP3 file; the tracks window on a split recording.
  PMenuMp3Tag->setEnabled(fileThere && SameText(ExtractFileExt(t.LocalFile), ".mp3"));
  PMenuMp3Streams->setEnabled(!t.Mp3Tracks.empty());
  PMenuFileInfo->setEnabled(fileThere);
}

void TDelvoramain::ShowinHarvo1Click() {
  if (DispHarvoModule == 0) {
    ShowMessage("Harvo Module is hidden, can not operate the action.");
    return;
  }
  for (int k : SelectedTaskRows(PelloryTaskVST)) {
    if (!ValidTaskIndex(k) || Task(k).CategoryText != "18") continue;
    if (HarvoPage->ShowInHarvo(k)) ButtSelHarvoClick();
    return;
  }
}

void TDelvoramain::PMenuMediaCheckerClick() { ShowMediaChecker(this, ""); }

void TDelvoramain::ChecktheURLsinformation1Click() {
  const int i = FirstSelectedTaskIndex();
  if (!ValidTaskIndex(i)) return;
  const std::string url = Task(i).URL;
  // Only the stream-kind test: the task's address was checked when it was added.
  const int kind = ClassifyUrl(url);
  if (kind != 0 && kind != 2) {
    ShowMessage(
        "In current version, <Streaming Checker> only support RealMedia Streaming.\r\nWe will support other "
        "streaming media in next version.");
    return;
  }
  ShowMediaChecker(this, url);
}
