// The main window offscreen: what its show handler posts and sets, hiding to the tray and
// restoring, page switching, the history page, the tool button animations, the URL entry with
// dropped links, and the view toggles.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>

#include <memory>

#include "app/core/Categories.h"
#include "app/core/EventLog.h"
#include "app/core/Settings.h"
#include "app/core/WindowMessages.h"
#include "app/ui/main/UDelvoraMain.h"
#include "platform/Strings.h"
#include "tests/support/UiFakes.h"
#include "tests/ui_main/MainWindowFixture.h"

using testsupport::TRecordingUi;

namespace {

constexpr WPARAM kScMinimize = 0xF020;
constexpr WPARAM kScMove = 0xF010;
constexpr WPARAM kScClose = 0xF060;

// The window with the tray icon's reach decided by the test (offscreen there is no tray).
class TTestWindow : public TDelvoramain {
 public:
  bool Tray = true;

 protected:
  bool TrayReachable() const override { return Tray; }
};

class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mwtest::StartForWindowTest(folders));
  }
  void TearDown() override {
    main.reset();
    mwtest::TakeQueuedMessages();
    mwtest::ResetRunState();
  }

  TTestWindow& Create() {
    main.reset();
    mwtest::TakeQueuedMessages();
    ShowHandlerDone = 0;
    main = std::make_unique<TTestWindow>();
    return *main;
  }
  TTestWindow& CreateShown() {
    Create();
    main->ShowAtStart();
    QApplication::processEvents();
    return *main;
  }

  TRecordingUi ui;
  std::unique_ptr<mwtest::TProgramFolders> folders;
  std::unique_ptr<TTestWindow> main;
};

std::vector<std::string> MessageTexts(const TRecordingUi& ui) {
  std::vector<std::string> out;
  for (const auto& c : ui.Calls(TRecordingUi::TCallKind::MessageBox)) out.push_back(c.Text);
  return out;
}

// --- Create and show ---------------------------------------------------------------------------------

TEST_F(MainWindow, CreatedHiddenWithItsHandleAndShowHandlerRunsAtFirstShow) {
  TTestWindow& w = Create();
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(MainWindowHandle, w.Handle());
  EXPECT_NE(w.Handle(), 0u);
  EXPECT_EQ(Delvoramain, &w);
  EXPECT_EQ(w.windowTitle(), "Strevant");
  EXPECT_EQ(w.TaskStateImages.size(), 6u);
  EXPECT_EQ(DefaultMediaName, "svmedia");
  EXPECT_FALSE(w.StatTimer.isActive());
  EXPECT_EQ(ShowHandlerDone, 0);

  w.ShowAtStart();
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(ShowHandlerDone, 1);
  EXPECT_TRUE(w.StatTimer.isActive());
  EXPECT_EQ(w.StatTimer.interval(), 1000);
  EXPECT_TRUE(w.CheckTimeoutThreadID.isActive());
  EXPECT_EQ(w.CheckTimeoutThreadID.interval(), 2000);
  EXPECT_EQ(CurrentPage, 0);
  EXPECT_EQ(w.PageStack->currentWidget(), w.DownloadPanel);
}

TEST_F(MainWindow, DailyUpdateCheckIsPostedOncePerDay) {
  const std::string today = FormatDateTime("yyyymmdd", Date());
  struct TCase {
    uint8_t Auto;
    std::string Last;
    int Posts;
  };
  const TCase cases[] = {{1, today, 0}, {1, "20000101", 1}, {1, "", 1}, {0, "20000101", 0}};
  for (const TCase& c : cases) {
    AutoCheckNewVer = c.Auto;
    LastCheckDate = c.Last;
    TTestWindow& w = CreateShown();
    const auto msgs = mwtest::TakeQueuedMessages();
    int automatic = 0;
    for (const MSG& m : msgs)
      if (m.hwnd == w.Handle() && m.message == WM_CHECK_NEW_VERSION && m.wParam == 1 && m.lParam == 0) ++automatic;
    EXPECT_EQ(automatic, c.Posts) << "auto " << int(c.Auto) << " last '" << c.Last << "'";
    EXPECT_EQ(mwtest::CountMessages(msgs, w.Handle(), WM_CHECK_NEW_VERSION), c.Posts);
  }
}

TEST_F(MainWindow, CommandLineInputPostsTheAddDialogAtShowOnly) {
  struct TCase {
    std::string File;
    std::string Url;
    int Posts;
  };
  const TCase cases[] = {{"", "", 0}, {"", "http://example.com/a.mp3", 1}, {folders->app.path() + "urls.txt", "", 1}};
  for (const TCase& c : cases) {
    CmdLineListFile = c.File;
    PendingUrls.clear();
    PendingUrlCount = 0;
    if (!c.Url.empty()) TakeCommandLine({c.Url});
    TTestWindow& w = Create();
    EXPECT_EQ(mwtest::CountMessages(mwtest::TakeQueuedMessages(), w.Handle(), WM_SHOW_ADD_TASK_WIN), 0)
        << "not before the show handler";
    w.ShowAtStart();
    EXPECT_EQ(mwtest::CountMessages(mwtest::TakeQueuedMessages(), w.Handle(), WM_SHOW_ADD_TASK_WIN), c.Posts)
        << c.File << c.Url;
  }
}

TEST_F(MainWindow, DefaultCategoryThatNamesNoCategoryBecomesDownloaded) {
  VKFileCategory mine;
  mine.CategoryId = 31;
  mine.ParentCategoryId = ciDownloaded;
  mine.DisplayName = "Mine";
  FileCategories.push_back(mine);
  VKFileCategory gone = mine;
  gone.CategoryId = 32;
  gone.DeleteMark = 1;
  FileCategories.push_back(gone);
  const std::pair<std::string, std::string> cases[] = {
      {"30", "30"}, {"31", "31"}, {"32", "30"}, {"99", "30"}, {"abc", "30"}, {"031", "30"}};
  for (const auto& [setting, expected] : cases) {
    DefaultCategoryTree = setting;
    CreateShown();
    EXPECT_EQ(DefaultCategoryTree, expected) << setting;
  }
}

TEST_F(MainWindow, PlacementAtStart) {
  struct TCase {
    uint8_t Minimize;
    int32_t Stats;
    bool Argument;
    Qt::WindowState State;
  };
  const TCase cases[] = {
      {1, 0, false, Qt::WindowMinimized},
      {1, 0, true, Qt::WindowNoState},
      {0, 1, false, Qt::WindowMaximized},
      {1, 1, true, Qt::WindowMaximized},
      {0, 0, false, Qt::WindowNoState},
  };
  for (const TCase& c : cases) {
    MinimizeAtStart = c.Minimize;
    RunWindowsStats = c.Stats;
    PendingUrls.clear();
    PendingUrlCount = 0;
    if (c.Argument) TakeCommandLine({"http://example.com/a.mp3"});
    TTestWindow& w = Create();
    w.Tray = false;
    w.ShowAtStart();
    const Qt::WindowStates s = w.windowState();
    if (c.State == Qt::WindowNoState)
      EXPECT_FALSE(s & (Qt::WindowMinimized | Qt::WindowMaximized)) << int(c.Minimize) << c.Stats << c.Argument;
    else
      EXPECT_TRUE(s & c.State) << int(c.Minimize) << c.Stats << c.Argument;
  }
}

TEST_F(MainWindow, SizeComesFromTheSettings) {
  MainWinWidth = 820;
  MainWinHeight = 530;
  TTestWindow& w = Create();
  EXPECT_EQ(w.width(), 820);
  EXPECT_EQ(w.height(), 530);
}

// --- Tray ----------------------------------------------------------------------------------------------

TEST_F(MainWindow, ClosingHidesToTheTrayAndEndsNothing) {
  TTestWindow& w = CreateShown();
  EXPECT_FALSE(w.close()) << "the close is refused";
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(ExitInProgress, 0);
  EXPECT_FALSE(ProgramExiting);
  EXPECT_TRUE(IsWindow(w.Handle()));
  EXPECT_FALSE(FileExists(folders->TaskList())) << "nothing was saved";
}

TEST_F(MainWindow, WithoutTrayClosingMinimisesInstead) {
  TTestWindow& w = CreateShown();
  w.Tray = false;
  EXPECT_FALSE(w.close());
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(w.isMinimized());
}

TEST_F(MainWindow, SystemCommandsCloseAndMinimiseHide) {
  struct TCase {
    WPARAM Command;
    bool Visible;
  };
  const TCase cases[] = {{kScClose, false}, {kScClose | 2, false}, {kScMinimize, false}, {kScMove, true}};
  for (const TCase& c : cases) {
    TTestWindow& w = CreateShown();
    SendMessage(w.Handle(), WM_SYSCOMMAND, c.Command, 0);
    EXPECT_EQ(w.isVisible(), c.Visible) << std::hex << c.Command;
    EXPECT_EQ(ExitInProgress, 0);
  }
}

TEST_F(MainWindow, TrayClickBeforeTheShowHandlerDoesNothingButTheMenuEntryWorks) {
  TTestWindow& w = Create();
  w.JWTrayIconClick();
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(ShowHandlerDone, 0);
  w.PMOpenHideMainwinClick();
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(ShowHandlerDone, 1) << "the show handler ran when the entry showed the window";
}

TEST_F(MainWindow, TrayClickRestoresTheHiddenWindowAndHidesTheFrontOne) {
  TTestWindow& w = CreateShown();
  w.close();
  ASSERT_FALSE(w.isVisible());
  w.JWTrayIconClick();
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(w.isMinimized());
  QApplication::setActiveWindow(&w);
  QApplication::processEvents();
  ASSERT_TRUE(w.isActiveWindow());
  w.JWTrayIconClick();
  EXPECT_FALSE(w.isVisible()) << "a click on the front window sends it to the tray";
}

TEST_F(MainWindow, RestoringKeepsAMaximisedWindowMaximised) {
  TTestWindow& w = CreateShown();
  w.showMaximized();
  QApplication::processEvents();
  w.close();
  ASSERT_FALSE(w.isVisible());
  w.PMOpenHideMainwinClick();
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
}

// --- Pages -----------------------------------------------------------------------------------------------

TEST_F(MainWindow, PageButtonsShowTheirPanels) {
  TTestWindow& w = CreateShown();
  struct TCase {
    QAction* Button;
    int Page;
    QWidget* Panel;
    int TaskButtons;  // 1 enabled, 0 disabled, -1 left as they were
  };
  const TCase cases[] = {
      {w.ButtSelHarvo, 1, w.HarvoPanel, 0},         {w.ButtSelPodcast, 2, w.PodcastPanel, 1},
      {w.ButtSelSniifer, 5, w.SnifferPanel, 0},     {w.ButtSeliPodHelper, 6, w.iPodHelperPanel, -1},
      {w.ButtSelLiveManager, 3, w.LiveBroadcastPanel, 1}, {w.ButtSelHistory, 7, w.HistoryPanel, -1},
      {w.ButtSelConverter, 8, w.ConverterPanel, -1}, {w.ButtSelDownload, 0, w.DownloadPanel, 1},
  };
  for (const TCase& c : cases) {
    const bool before = w.DownButAddTask->isEnabled();
    c.Button->trigger();
    const std::string name = c.Button->objectName().toStdString();
    EXPECT_EQ(CurrentPage, c.Page) << name;
    EXPECT_EQ(w.PageStack->currentWidget(), c.Panel) << name;
    EXPECT_TRUE(c.Button->isChecked()) << name;
    const bool expected = c.TaskButtons < 0 ? before : c.TaskButtons == 1;
    EXPECT_EQ(w.DownButAddTask->isEnabled(), expected) << name;
    EXPECT_EQ(w.DownButDelTask->isEnabled(), expected) << name;
    EXPECT_EQ(w.ButtProperties->isEnabled(), expected) << name;
  }
}

TEST_F(MainWindow, DownloadsButtonTakesTheCategoryOfTheTree) {
  TTestWindow& w = CreateShown();
  QStandardItemModel model;
  for (int id : {ciDownloaded, ciUnfinished, ciError}) {
    auto* item = new QStandardItem(QString::number(id));
    item->setData(CategoryIndexById(id), kCategoryPositionRole);
    model.appendRow(item);
  }
  w.DownTaskTreeByFileTypeVST->setModel(&model);
  w.ButtSelDownload->trigger();
  EXPECT_EQ(SelectedCategoryId, ciDownloaded) << "no selection: the first node";
  w.DownTaskTreeByFileTypeVST->selectionModel()->select(model.index(2, 0), QItemSelectionModel::ClearAndSelect);
  w.DownTaskTreeByFileTypeVST->selectionModel()->select(model.index(1, 0), QItemSelectionModel::Select);
  w.ButtSelDownload->trigger();
  EXPECT_EQ(SelectedCategoryId, ciUnfinished) << "the first selected node";
  EXPECT_EQ(w.DownTaskTreeByFileTypeVST->currentIndex(), model.index(1, 0));
  w.DownTaskTreeByFileTypeVST->setModel(nullptr);
}

TEST_F(MainWindow, HistoryPageRefillsOnlyWhenItWasNotShowing) {
  TTestWindow& w = CreateShown();
  AddEventLogEntry(0, "http://example.com/one.mp3", "Download Finished");
  w.ButtSelHistory->trigger();
  EXPECT_EQ(w.HistoryListView->topLevelItemCount(), 1);
  AddEventLogEntry(0, "http://u:secret@example.com/two.mp3", "Download Error");
  w.ButtSelHistory->trigger();
  EXPECT_EQ(w.HistoryListView->topLevelItemCount(), 1) << "pressed again while showing: no refill";
  w.ButtSelDownload->trigger();
  w.ButtSelHistory->trigger();
  ASSERT_EQ(w.HistoryListView->topLevelItemCount(), 2);
  EXPECT_EQ(w.HistoryListView->topLevelItem(1)->text(2).toStdString(), "Download Error");
  EXPECT_EQ(w.HistoryListView->topLevelItem(1)->text(1).toStdString().find("secret"), std::string::npos);
}

// --- Timers ------------------------------------------------------------------------------------------------

TEST_F(MainWindow, ToolButtonAnimationsCycleThroughTheirImages) {
  TTestWindow& w = Create();
  std::vector<int> capture, convert;
  for (int k = 0; k < 26; ++k) {
    w.ChangeIconTimerTimer();
    capture.push_back(w.CaptureImageIndex());
  }
  for (int k = 0; k < 9; ++k) {
    w.ConvertTimerTimer();
    convert.push_back(w.ConvertImageIndex());
  }
  std::vector<int> wantCapture;
  for (int k = 4; k <= 27; ++k) wantCapture.push_back(k);
  wantCapture.push_back(4);
  wantCapture.push_back(5);
  EXPECT_EQ(capture, wantCapture);
  EXPECT_EQ(convert, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 1, 2}));
}

// --- The URL entry ---------------------------------------------------------------------------------------------

TEST_F(MainWindow, UrlEntryChecksTheTextBeforeAddingATask) {
  TTestWindow& w = CreateShown();
  DefaultDownToPath = folders->app.path() + "save/";
  struct TCase {
    std::string Text;
    std::string Message;  // "" = a task is added
  };
  const TCase cases[] = {
      {"", "Please enter URL"},
      {"   ", "Please enter URL"},
      {"ftp://example.com/a.mp3", "Invalid URL"},
      {"https://example.com/a.mp3", "Invalid URL"},
      {"http:/example.com", "Invalid URL"},
      {"  HTTP://Example.com/clip.flv ", ""},
  };
  for (const TCase& c : cases) {
    ui.Clear();
    mwtest::TakeQueuedMessages();
    const int before = TaskCount;
    w.YoutubeURL->setText(QString::fromStdString(c.Text));
    w.ButtDownloadYoutube->click();
    if (!c.Message.empty()) {
      EXPECT_EQ(MessageTexts(ui), std::vector<std::string>{c.Message}) << c.Text;
      EXPECT_EQ(static_cast<int>(TaskCount), before) << c.Text;
      continue;
    }
    EXPECT_TRUE(MessageTexts(ui).empty()) << c.Text;
    ASSERT_EQ(static_cast<int>(TaskCount), before + 1) << c.Text;
    const DownTaskInfo& t = Task(TaskCount);
    EXPECT_EQ(t.URL, "HTTP://Example.com/clip.flv");
    EXPECT_EQ(t.SaveDir, DefaultDownToPath);
    EXPECT_EQ(t.State, tsQueued) << "queued to start";
    EXPECT_EQ(mwtest::CountMessages(mwtest::TakeQueuedMessages(), w.Handle(), WM_START_QUEUED_TASKS), 1);
  }
}

TEST_F(MainWindow, DroppedLinkBecomesTheUrlText) {
  TTestWindow& w = CreateShown();
  w.YoutubeURL->setText("old text");
  QMimeData links;
  links.setUrls({QUrl("http://example.com/dropped.flv")});
  links.setText("http://example.com/other.flv");
  QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &links, Qt::LeftButton, Qt::NoModifier);
  enter.ignore();
  QCoreApplication::sendEvent(w.YoutubeURL, &enter);
  EXPECT_TRUE(enter.isAccepted()) << "the URL field takes links";
  QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &links, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w.YoutubeURL, &drop);
  EXPECT_EQ(w.YoutubeURL->text().toStdString(), "http://example.com/dropped.flv");
  EXPECT_EQ(static_cast<int>(TaskCount), 0) << "a drop alone adds nothing";

  QMimeData plain;
  plain.setText("  http://example.com/typed.mp3 \nsecond line");
  QDragEnterEvent enter2(QPoint(2, 2), Qt::CopyAction, &plain, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w.YoutubeURL, &enter2);
  QDropEvent drop2(QPointF(2, 2), Qt::CopyAction, &plain, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w.YoutubeURL, &drop2);
  EXPECT_EQ(w.YoutubeURL->text().toStdString(), "http://example.com/typed.mp3");
}

// --- View toggles -----------------------------------------------------------------------------------------------

TEST_F(MainWindow, ViewTogglesFlipAndAreStoredOnlyInAnExistingIniFile) {
  TTestWindow& w = CreateShown();
  const std::string ini = SettingsIniPath();
  ASSERT_EQ(DispGrid, 1);
  w.PMenuGrid->trigger();
  EXPECT_EQ(DispGrid, 0);
  EXPECT_FALSE(w.PMenuGrid->isChecked());
  EXPECT_FALSE(FileExists(ini)) << "no vk.ini is created by a toggle";

  mwtest::WriteWholeFile(ini, "[General]\nFontSize=8\n");
  w.PMenuGrid->trigger();
  EXPECT_EQ(DispGrid, 1);
  w.PMenuShowToolbar->trigger();
  EXPECT_EQ(ShowToolbar, 0);
  EXPECT_TRUE(w.MainToolBar->isHidden());
  w.PMenuShowHint->trigger();
  EXPECT_EQ(ShowHint, 0);
  const std::string text = testsupport::ReadWholeFile(ini);
  EXPECT_NE(text.find("DispGrid=1"), std::string::npos) << text;
  EXPECT_NE(text.find("ShowToolbar=0"), std::string::npos) << text;
  EXPECT_NE(text.find("ShowHint=0"), std::string::npos) << text;
  EXPECT_NE(text.find("FontSize=8"), std::string::npos) << "the rest of the file stays";

  const bool captions = w.ShowCaptions();
  w.PMenuShowcaption->trigger();
  EXPECT_NE(w.ShowCaptions(), captions);
  EXPECT_EQ(w.MainToolBar->toolButtonStyle(), w.ShowCaptions() ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);

  const uint8_t shutdown = AutoShutDown;
  w.PMenuAutoShutDown->trigger();
  EXPECT_NE(AutoShutDown, shutdown);
  EXPECT_EQ(w.PMenuAutoShutDown->isChecked(), AutoShutDown != 0);
}

}  // namespace
