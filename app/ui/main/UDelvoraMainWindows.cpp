// The main window's side of its small information windows: the message window (TNotifyWin,
// WM_USER+14 and the View menu's "Message window"), the about boxes (Help menu, WM_USER+31),
// the news window on "news.ini" (Help menu), the passive "New Version" form (WM_USER+20), and
// the small messages of the table: bring to front (+24), the agent notice (+1068) and a
// connection's new log line (+38, +39).
#include <QMenu>
#include <QMenuBar>

#include "app/core/ProgramStart.h"
#include "app/core/Settings.h"
#include "app/core/WindowMessages.h"
#include "platform/UiHooks.h"
#include "app/ui/dialogs/UFindWin.h"
#include "app/ui/dialogs/UInfoWins.h"
#include "app/ui/dialogs/UNotifyWin.h"
#include "app/ui/feeds/PodcastPage.h"
#include "app/ui/main/UDelvoraMain.h"

void TDelvoramain::InstallInfoWindows() {
  // The list starts empty with every window.
  Notifications.clear();
  NotificationCount = 0;

  auto add = [this](QMenu* menu, const char* name, const char* caption, void (TDelvoramain::*fn)()) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, fn);
    return a;
  };
  if (auto* view = qobject_cast<QMenu*>(PMenuGrid->parent())) {
    view->addSeparator();
    MM_NotifyWin = add(view, "MM_NotifyWin", "Message window", &TDelvoramain::MM_NotifyWinClick);
    MM_NotifyWin->setCheckable(true);
  }
  PMenuNotifywindow = add(PMenuPellory, "PMenuNotifywindow", "Message window", &TDelvoramain::PMenuNotifywindowClick);
  if (auto* help = qobject_cast<QMenu*>(Locale1->parent())) {
    help->addSeparator();
    MM_News = add(help, "MM_News", "News", &TDelvoramain::MM_NewsClick);
    MM_VersionHistory = add(help, "MM_VersionHistory", "Version History", &TDelvoramain::MM_VersionHistoryClick);
    MM_About = add(help, "MM_About", "About Strevant", &TDelvoramain::MM_AboutClick);
  }

  // Find's podcast mode shows its rows on the podcast page; its task rows take their pictures
  // from the window's image list.
  if (FindWin && !FindWin->ShowTaskInPodcastPage)
    FindWin->ShowTaskInPodcastPage = [this](int taskIndex) { ShowTaskInPodcastPage(taskIndex); };
  if (FindWin) FindWin->FindResultModel->Images = &ImageList2;

  engine_->Table().Register(WM_SHOW_NOTIFY_WIN, [this](WPARAM, LPARAM) -> LRESULT {
    EnsureNotifyWin();
    if (NeedDispNotify == 1) NotifyWin->show();
    return 0;
  });
  engine_->Table().Register(WM_SHOW_NEW_VERSION_WIN, [this](WPARAM, LPARAM) -> LRESULT {
    if (!NewVersionWin) NewVersionWin = new TNewVersionWin(this);
    NewVersionWin->exec();
    return 0;
  });
  engine_->Table().Register(WM_SHOW_ABOUT_WIN, [this](WPARAM, LPARAM) -> LRESULT {
    MM_AboutClick();
    return 0;
  });
  engine_->Table().Register(WM_BRING_TO_FRONT, [this](WPARAM, LPARAM) -> LRESULT {
    BringMainWindowToFront();
    return 0;
  });
  engine_->Table().Register(WM_SHOW_AGENT_DEBUG, [](WPARAM, LPARAM l) -> LRESULT {
    if (l == 0) return 0;
    // The record is copied before the box opens: its sender may reuse it once this returns.
    const auto* rec = reinterpret_cast<const TCaughtUrlRecord*>(l);
    const std::string first = FixedFieldText(rec->Url, sizeof rec->Url);
    const std::string second = FixedFieldText(rec->Text2, sizeof rec->Text2);
    ShowMessage(second + "Agent: \r\n" + first);
    return 0;
  });
  // A connection's newest log line: the log sheet shows it when it lists that connection (its
  // refresh takes every line added since it last looked).
  auto logLine = [this](WPARAM w, LPARAM l) -> LRESULT {
    if (static_cast<int>(w) == InfoPaneTask && ConnectionOfParam(l) == InfoPaneConnection && InfoPaneTab == 2)
      ShowTaskInfo(InfoPaneTask);
    return 0;
  };
  engine_->Table().Register(WM_CONNECTION_LOG_LINE, logLine);
  engine_->Table().Register(WM_CONNECTION_LOG_LINE_TWIN, logLine);
}

TNotifyWin* TDelvoramain::EnsureNotifyWin() {
  if (NotifyWin) return NotifyWin;
  NotifyWin = new TNotifyWin(this);
  NotifyWin->ShownChanged = [this](bool open) {
    if (MM_NotifyWin) MM_NotifyWin->setChecked(open);
  };
  NotifyWin->LocateTask = [](int taskIndex) { ::LocateTask(taskIndex, 0, 0); };
  NotifyWin->ShowTaskInPodcastPage = [this](int taskIndex) { ShowTaskInPodcastPage(taskIndex); };
  NotifyWin->ShowLiveBroadcastItem = [this](int broadcast, int taskIndex) { ShowLiveBroadcastItem(broadcast, taskIndex); };
  return NotifyWin;
}

void TDelvoramain::MM_NotifyWinClick() {
  TNotifyWin* w = EnsureNotifyWin();
  if (w->isVisible()) w->close();
  else w->show();
  MM_NotifyWin->setChecked(w->isVisible());
}

void TDelvoramain::PMenuNotifywindowClick() { EnsureNotifyWin()->show(); }

void TDelvoramain::MM_AboutClick() {
  if (!StrevantAboutWin) StrevantAboutWin = new TStrevantAboutWin(this);
  StrevantAboutWin->exec();
}

void TDelvoramain::MM_VersionHistoryClick() {
  if (!VKAboutWin) VKAboutWin = new TVKAboutWin(this);
  VKAboutWin->exec();
}

void TDelvoramain::MM_NewsClick() {
  if (!OrlentiDirectWin) OrlentiDirectWin = new TOrlentiDirectWin(this);
  OrlentiDirectWin->exec();
}

void TDelvoramain::LoadNewsFile(const std::string& path) {
  if (!OrlentiDirectWin) OrlentiDirectWin = new TOrlentiDirectWin(this);
  OrlentiDirectWin->LoadNewsFile(path);
}
