// The task popup's page items and the main menu's data and window commands on a real main window:
// the items' enabling as the popup opens, the zip preview from the popup to the add dialog
// against nginx (with entries whose local headers carry extra fields that their directory
// records do not), Clear all data, the sniffer page's rows from capture reports with their
// properties and rtmpe help windows, the message window, the about and news windows and the
// messages that open them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <cstring>
#include <functional>
#include <memory>

#include "app/core/ProgramStart.h"
#include "app/core/Settings.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/core/WindowMessages.h"
#include "app/protocols/http/ZipPreview.h"
#include "app/ui/dialogs/UInfoWins.h"
#include "app/ui/dialogs/UNotifyWin.h"
#include "app/ui/feeds/ULiveBroadcaseInfowin.h"
#include "app/ui/main/CaptureControl.h"
#include "app/ui/main/QtMessagePump.h"
#include "app/ui/main/SnifferPage.h"
#include "app/ui/main/TaskListModel.h"
#include "app/ui/main/UDelvoraMain.h"
#include "app/ui/main/URipperSettingsWins.h"
#include "libs/rtmprecord/RecordNotices.h"
#include "platform/IniFiles.h"
#include "platform/Messages.h"
#include "platform/Process.h"
#include "tests/support/NginxServer.h"
#include "tests/support/UiFakes.h"
#include "tests/ui_main/DialogStep.h"
#include "tests/ui_main/MainWindowFixture.h"

namespace {

using testsupport::TRecordingUi;

// Runs a step on the dialog of the given object name each time it is shown, inside its modal
// loop, then closes it.
class TModalStep : public QObject {
 public:
  TModalStep(const char* name, std::function<void(QDialog&)> step) : name_(name), step_(std::move(step)) {
    qApp->installEventFilter(this);
  }
  ~TModalStep() override { qApp->removeEventFilter(this); }
  int Shown() const { return shown_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    auto* d = qobject_cast<QDialog*>(watched);
    if (e->type() == QEvent::Show && d && d->objectName() == name_) {
      ++shown_;
      QTimer::singleShot(0, d, [this, d] {
        if (step_) step_(*d);
        d->reject();
      });
    }
    return false;
  }

 private:
  QString name_;
  std::function<void(QDialog&)> step_;
  int shown_ = 0;
};

// Runs the window's message queue and Qt's events until done() holds or a few seconds passed.
bool ProcessUntil(const std::function<bool()>& done, uint32_t ms = 5000) { return PumpMessagesUntil(done, ms); }

class PopupItems : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mwtest::StartForWindowTest(folders));
    InstallZipPreview();
    main = mwtest::ShownMainWindow();
  }
  void TearDown() override {
    main.reset();
    FreeAddDownTaskWin();
    mwtest::TakeQueuedMessages();
    mwtest::ResetRunState();
  }

  int AddStoppedTask(const std::string& url, const std::string& category = "1") {
    TAddTaskParams p;
    p.URL = url;
    p.CategoryKey = category;
    p.SaveDir = folders->app.path() + "save/";
    return AddTaskIndex(p);
  }
  // Lists the tasks and selects the given ones.
  void Select(const std::vector<int>& tasks) {
    std::vector<int> all;
    for (int i = 1; i <= TaskCount; ++i) all.push_back(i);
    main->TaskListModel->Fill(all);
    QItemSelectionModel* sel = main->PelloryTaskVST->selectionModel();
    sel->clearSelection();
    for (int i : tasks)
      sel->select(main->TaskListModel->IndexOfTask(i), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  void OpenPopup() { emit main->PMenuPellory->aboutToShow(); }

  TRecordingUi ui;
  std::unique_ptr<mwtest::TProgramFolders> folders;
  std::unique_ptr<TDelvoramain> main;
};

}  // namespace

TEST_F(PopupItems, PageItemsFollowTheSelectedTask) {
  const int web = AddStoppedTask("http://127.0.0.1/a.zip");
  const int podcast = AddStoppedTask("http://127.0.0.1/ep.mp3", "16");
  const int live = AddStoppedTask("mms://127.0.0.1/live", "!3");
  const int entry = AddStoppedTask("ftp://127.0.0.1/a.zip");
  Task(entry).ZipMemberName = "inside.txt";
  struct TCase {
    std::vector<int> Selected;
    bool Start, Stop, Goto, Add, ShowLive, ShowPodcast;
  } cases[] = {
      {{web}, true, false, false, true, false, false},
      {{podcast}, true, false, false, false, false, true},
      {{live}, false, false, false, false, true, false},
      {{entry}, false, false, true, true, false, false},
      {{web, podcast}, false, false, false, false, false, false},
      {{}, false, false, false, false, false, false},
  };
  for (const TCase& c : cases) {
    Select(c.Selected);
    OpenPopup();
    const std::string what = "selection of " + std::to_string(c.Selected.size());
    EXPECT_EQ(main->PMNStartZipPreview->isEnabled(), c.Start) << what;
    EXPECT_EQ(main->PMNStopZipPreview->isEnabled(), c.Stop) << what;
    EXPECT_EQ(main->PMGotoZipFile->isEnabled(), c.Goto) << what;
    EXPECT_EQ(main->PMAddtoLiveBroadcastmanager->isEnabled(), c.Add) << what;
    EXPECT_EQ(main->PMenuGototheiteminLBM->isEnabled(), c.ShowLive) << what;
    EXPECT_EQ(main->PMenuShowInPodcast->isEnabled(), c.ShowPodcast) << what;
  }
  // A preview that runs offers only its stop.
  Task(web).ZipPreviewState = 1;
  Select({web});
  OpenPopup();
  EXPECT_FALSE(main->PMNStartZipPreview->isEnabled());
  EXPECT_TRUE(main->PMNStopZipPreview->isEnabled());
  main->PMNStopZipPreview->trigger();
  const std::vector<MSG> posted = mwtest::TakeQueuedMessages();
  ASSERT_EQ(mwtest::CountMessages(posted, main->Handle(), WM_CANCEL_ZIP_PREVIEW), 1);
}

TEST_F(PopupItems, PageItemsLeadToTheirPagesAndWindows) {
  const int archive = AddStoppedTask("http://127.0.0.1/a.zip");
  const int entry = AddStoppedTask("http://127.0.0.1/a.zip");
  Task(entry).ZipMemberName = "inside.txt";
  // Go to the zip file selects the archive's own task.
  Select({entry});
  main->PMGotoZipFile->trigger();
  const QModelIndexList rows = main->PelloryTaskVST->selectionModel()->selectedRows(0);
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(main->TaskListModel->TaskAt(rows.first()), archive);

  // Add to the live-broadcast manager: the entry window in add mode on the task's address.
  Select({archive});
  std::string name, url;
  {
    TModalStep step("LiveBroadcaseInfowin", [&](QDialog&) {
      name = main->LiveBroadcastEntryWin->PresetName;
      url = main->LiveBroadcastEntryWin->PresetURL;
    });
    main->PMAddtoLiveBroadcastmanager->trigger();
    EXPECT_EQ(step.Shown(), 1);
  }
  EXPECT_EQ(name, "127.0.0.1");
  EXPECT_EQ(url, "http://127.0.0.1/a.zip");

  // Hidden pages refuse with their texts.
  DispPodcastModule = 0;
  DispLiveManagerModule = 0;
  main->PMenuShowInPodcast->trigger();
  main->PMenuGototheiteminLBM->trigger();
  const auto boxes = ui.Calls(TRecordingUi::TCallKind::MessageBox);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].Text, "Podcast Module is hidden, can not operate the action.");
  EXPECT_EQ(boxes[1].Text, "Live Manager Module is hidden, can not operate the action.");
  // A podcast episode shows on the podcast page.
  DispPodcastModule = 1;
  const int episode = AddStoppedTask("http://127.0.0.1/ep.mp3", "16");
  Select({episode});
  main->PMenuShowInPodcast->trigger();
  EXPECT_EQ(CurrentPage, 2);
  EXPECT_EQ(SelectedCategoryId, 16);

  // The ripper edition's settings window opens from the popup.
  TModalStep settings("QuilloSettingsWin", nullptr);
  main->PMenuSettings->trigger();
  EXPECT_EQ(settings.Shown(), 1);
}

// The popup's Properties leads where the tool bar's does: a live-broadcast recording opens its
// own properties window, an ordinary task the add dialog in its edit mode.
TEST_F(PopupItems, PopupPropertiesOpensTheWindowOfTheTaskKind) {
  const int live = AddStoppedTask("mms://127.0.0.1/live", "!3");
  const int plain = AddStoppedTask("http://127.0.0.1/a.zip");
  TModalStep record("UpdateLBRecordedFilesMemo", nullptr);
  Select({live});
  OpenPopup();
  main->PMenuItemProperties->trigger();
  EXPECT_EQ(record.Shown(), 1);

  TModalStep edit("AddDownTaskWin", nullptr);
  Select({plain});
  OpenPopup();
  main->PMenuItemProperties->trigger();
  EXPECT_EQ(edit.Shown(), 1);
  EXPECT_EQ(record.Shown(), 1);
}

// Opening the popup names each open-with item's program, or says that none is chosen.
TEST_F(PopupItems, OpenWithItemsNameTheirPrograms) {
  ScanProgram.clear();
  Viewerprogram = "/usr/bin/eog";
  Mmsplayerprogram = "/usr/bin/vlc";
  Realplayerprogram.clear();
  Winampprogram = "/usr/bin/audacious";
  QuickTimeprogram.clear();
  Pictureviewerprogram = "/usr/bin/ristretto";
  Select({AddStoppedTask("http://127.0.0.1/a.mp3")});
  OpenPopup();
  const std::pair<QAction*, const char*> expected[] = {
      {main->JWUseViausScan, "Optional virus scanner(have not selected)"},
      {main->JWUseViewer, "Viewer(/usr/bin/eog)"},
      {main->JWUseMMSPlayer, "Optional Windows Media Player(/usr/bin/vlc)"},
      {main->JWUseRealPlayer, "Optional RealPlayer(have not selected)"},
      {main->JWUseWinamp, "WinAmp(/usr/bin/audacious)"},
      {main->JWUseQuickTime, "QuickTime(have not selected)"},
      {main->JWUsePictureViewer, "Optional Picture Viewer(/usr/bin/ristretto)"},
  };
  for (const auto& [action, caption] : expected) EXPECT_EQ(action->text().toStdString(), caption);
  // A path chosen meanwhile shows at the next opening.
  ScanProgram = "/usr/bin/clamscan";
  OpenPopup();
  EXPECT_EQ(main->JWUseViausScan->text().toStdString(), "Optional virus scanner(/usr/bin/clamscan)");
}

TEST_F(PopupItems, ClearAllDataRefusesWhileTasksRunAndAsksFirst) {
  const int a = AddStoppedTask("http://127.0.0.1/one.bin");
  AddStoppedTask("http://127.0.0.1/two.bin");
  RunningTaskCount = 2;
  main->PMenuClearAllData->trigger();
  RunningTaskCount = 0;
  auto boxes = ui.Calls(TRecordingUi::TCallKind::MessageBox);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].Text.find(" 2"), std::string::npos) << boxes[0].Text;
  EXPECT_EQ(Task(a).State, tsStopped);

  ui.Clear();
  ui.QueueAnswer(IDNO);
  main->PMenuClearAllData->trigger();
  EXPECT_EQ(ui.Count(TRecordingUi::TCallKind::MessageBox), 1u);
  EXPECT_EQ(Task(a).State, tsStopped);

  ui.QueueAnswer(IDYES);
  main->PMenuClearAllData->trigger();
  for (int i = 1; i <= TaskCount; ++i) EXPECT_EQ(Task(i).State, tsDeleted) << i;
  EXPECT_TRUE(main->TaskListModel->AllTasks().empty());
  // The emptied task list was written before the command returned.
  EXPECT_TRUE(FileExists(folders->TaskList()));
}

TEST_F(PopupItems, CaptureReportsBecomeSnifferRowsWithTheirWindows) {
  auto sendText = [&](const std::string& text) {
    SendCopyData(main->Handle(), ravelin::kCopyFoundUrl, ravelin::kCopyFoundUrl, text.c_str(),
                 DWORD(text.size() + 1));
  };
  sendText("rtmpe://127.0.0.1/app/secret");
  sendText("rtmpe://127.0.0.1/app/secret");
  sendText("file:///etc/passwd");
  ravelin::TRtmpStreamFoundInfo rtmp{};
  std::strcpy(rtmp.TcUrl, "rtmp://127.0.0.1/live");
  std::strcpy(rtmp.PlayPath, "cam");
  std::strcpy(rtmp.PageUrl, "http://127.0.0.1/page");
  SendCopyData(main->Handle(), ravelin::kCopyRtmpStream, ravelin::kRtmpStreamReport, &rtmp, sizeof rtmp);
  SendCopyData(main->Handle(), ravelin::kCopyRtmpStream, ravelin::kCopyRtmpStream, &rtmp, sizeof rtmp);

  QTreeWidget* list = main->SnifferPage->AllUrlsList;
  ASSERT_EQ(list->topLevelItemCount(), 2) << "one row per address; other schemes none";
  EXPECT_EQ(list->topLevelItem(0)->text(1), "rtmpe://127.0.0.1/app/secret");
  EXPECT_EQ(list->topLevelItem(0)->text(3), "Found");
  EXPECT_EQ(list->topLevelItem(1)->text(1), "rtmp://127.0.0.1/live<playpath>cam <pageUrl>http://127.0.0.1/page");
  EXPECT_EQ(list->topLevelItem(1)->text(3), "Recording") << "the record notice updates the report's row";
  EXPECT_EQ(list->topLevelItem(1)->text(4), "http://127.0.0.1/page");

  // Properties: only with one row selected, showing its fields.
  std::string shownUrl, shownReferer;
  TModalStep props("URLPropertiesWin", [&](QDialog& d) {
    auto& w = static_cast<TURLPropertiesWin&>(d);
    shownUrl = w.EditURL->text().toStdString();
    shownReferer = w.EditReferer->text().toStdString();
  });
  list->selectAll();
  emit main->SnifferPage->PMSniffer->aboutToShow();
  EXPECT_FALSE(main->SnifferPage->PMenuUrlProperties->isEnabled());
  main->SnifferPage->PMenuUrlPropertiesClick();
  EXPECT_EQ(props.Shown(), 0);
  list->clearSelection();
  list->topLevelItem(1)->setSelected(true);
  emit main->SnifferPage->PMSniffer->aboutToShow();
  EXPECT_TRUE(main->SnifferPage->PMenuUrlProperties->isEnabled());
  main->SnifferPage->PMenuUrlProperties->trigger();
  EXPECT_EQ(props.Shown(), 1);
  EXPECT_EQ(shownReferer, "http://127.0.0.1/page");
  EXPECT_EQ(shownUrl, list->topLevelItem(1)->text(1).toStdString());

  // The rtmpe help opens on the double click of an rtmpe:// row only.
  TModalStep help("HowDownloadRTMPEWin", nullptr);
  emit list->itemDoubleClicked(list->topLevelItem(1), 0);
  EXPECT_EQ(help.Shown(), 0);
  list->clearSelection();
  list->topLevelItem(0)->setSelected(true);
  emit list->itemDoubleClicked(list->topLevelItem(0), 0);
  EXPECT_EQ(help.Shown(), 1);
}

TEST_F(PopupItems, MessageWindowListsGoesToCopiesAndHandsOverUrls) {
  const int t = AddStoppedTask("http://127.0.0.1/file.bin");
  Select({});
  Notifications = {{"10:00", "Done", "http://127.0.0.1/a.mp3", "", 0, "", 1},
                   {"10:01", "Note", "not a url", "z.zip", t, "", 10},
                   {"10:02", "Done", "ftp://127.0.0.1/b.mp3", "", 0, "", 10}};
  NotificationCount = 3;

  // WM_USER+14 shows it only while "Always display message windows" is on.
  NeedDispNotify = 0;
  SendMessage(main->Handle(), WM_SHOW_NOTIFY_WIN, 0, 0);
  ASSERT_NE(main->NotifyWin, nullptr);
  EXPECT_FALSE(main->NotifyWin->isVisible());
  NeedDispNotify = 1;
  SendMessage(main->Handle(), WM_SHOW_NOTIFY_WIN, 0, 0);
  TNotifyWin& w = *main->NotifyWin;
  ASSERT_TRUE(w.isVisible());
  EXPECT_TRUE(main->MM_NotifyWin->isChecked());
  EXPECT_EQ(ClipboardWatchEnabled, 0);
  ASSERT_EQ(w.NotifyList->topLevelItemCount(), 3);
  EXPECT_FALSE(w.NotifyList->topLevelItem(0)->icon(0).isNull());
  EXPECT_TRUE(w.NotifyList->topLevelItem(1)->icon(0).isNull());
  EXPECT_TRUE(w.NeedDispNotifyBox->isChecked());

  // Copy: the messages of the selected rows, no line break after the last.
  w.NotifyList->topLevelItem(0)->setSelected(true);
  w.NotifyList->topLevelItem(1)->setSelected(true);
  EXPECT_TRUE(w.PMCopyNotify->isEnabled());
  w.PMCopyNotify->trigger();
  EXPECT_EQ(ui.Clipboard(), "http://127.0.0.1/a.mp3\r\nnot a url");
  // Download: only the URL rows, through WM_USER+17; the window closes.
  mwtest::TakeQueuedMessages();
  w.PMDownload->trigger();
  EXPECT_EQ(PendingUrlCount, 1);
  EXPECT_EQ(PendingUrls[0].Text1, "http://127.0.0.1/a.mp3");
  EXPECT_EQ(mwtest::CountMessages(mwtest::TakeQueuedMessages(), main->Handle(), WM_SHOW_ADD_TASK_WIN), 1);
  EXPECT_FALSE(w.isVisible());
  EXPECT_FALSE(main->MM_NotifyWin->isChecked());
  EXPECT_EQ(ClipboardWatchEnabled, 1);
  // Closing wrote the setting.
  EXPECT_EQ(TIniFile(AppDir() + "vk.ini").ReadString("General", "NeedDispNotify", ""), "1");

  // The menu item opens it again; Go to on the task's row selects the task and closes.
  main->MM_NotifyWin->trigger();
  ASSERT_TRUE(w.isVisible());
  w.NotifyList->topLevelItem(1)->setSelected(true);
  w.ButtGoto->click();
  EXPECT_FALSE(w.isVisible());
  const QModelIndexList rows = main->PelloryTaskVST->selectionModel()->selectedRows(0);
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(main->TaskListModel->TaskAt(rows.first()), t);

  // The check box toggles the setting; clear asks and empties the list.
  main->MM_NotifyWin->trigger();
  w.NeedDispNotifyBox->click();
  EXPECT_EQ(NeedDispNotify, 0);
  w.NeedDispNotifyBox->click();
  EXPECT_EQ(NeedDispNotify, 1);
  emit w.PMNotify->aboutToShow();
  EXPECT_TRUE(w.PMClearNotify->isEnabled());
  ui.QueueAnswer(IDNO);
  w.PMClearNotify->trigger();
  EXPECT_EQ(w.NotifyList->topLevelItemCount(), 3);
  ui.QueueAnswer(IDYES);
  w.PMClearNotify->trigger();
  EXPECT_EQ(w.NotifyList->topLevelItemCount(), 0);
  EXPECT_EQ(NotificationCount, 0);
  EXPECT_TRUE(Notifications.empty());
  emit w.PMNotify->aboutToShow();
  EXPECT_FALSE(w.PMClearNotify->isEnabled());
  // It keeps its least size.
  w.resize(300, 200);
  EXPECT_GE(w.width(), 500);
  EXPECT_GE(w.height(), 340);
  w.close();
}

TEST_F(PopupItems, AboutNewsAndNewVersionWindows) {
  // WM_USER+31 and Help > About Strevant: the about box.
  {
    std::string version;
    TModalStep about("StrevantAboutWin",
                     [&](QDialog& d) { version = static_cast<TStrevantAboutWin&>(d).VersionLabel->text().toStdString(); });
    SendMessage(main->Handle(), WM_SHOW_ABOUT_WIN, 0, 0);
    main->MM_About->trigger();
    EXPECT_EQ(about.Shown(), 2);
    EXPECT_EQ(version, "Version: 3.29");
  }
  // The version history: the program folder's English file; none leaves the view empty.
  {
    std::string history = "x";
    TModalStep vk("VKAboutWin",
                  [&](QDialog& d) { history = static_cast<TVKAboutWin&>(d).EnglishHistory->toPlainText().toStdString(); });
    main->MM_VersionHistory->trigger();
    EXPECT_EQ(history, "");
    mwtest::WriteWholeFile(AppDir() + "VKVersionHistory_EN.txt", "3.29: first build");
    main->MM_VersionHistory->trigger();
    EXPECT_EQ(history, "3.29: first build");
  }
  // The news window: sections as entries, "Parent" nests them, a ring of parents is cut.
  mwtest::WriteWholeFile(AppDir() + "news.ini",
                         "[top]\nTitle=Products\nText=<b>all</b>\n"
                         "[child]\nTitle=Converter\nParent=top\nText=<i>converts</i><img src=\"http://127.0.0.1/x.png\">\n"
                         "[a]\nParent=b\n[b]\nParent=a\n");
  {
    int top = -1, children = -1;
    QString text;
    TModalStep news("OrlentiDirectWin", [&](QDialog& d) {
      auto& w = static_cast<TOrlentiDirectWin&>(d);
      top = w.NewsTree->topLevelItemCount();
      QTreeWidgetItem* products = w.NewsTree->topLevelItem(0);
      children = products ? products->childCount() : -1;
      if (children == 1) w.NewsTree->setCurrentItem(products->child(0));
      text = w.NewsText->toPlainText();
      w.resize(100, 100);
      EXPECT_GE(w.width(), 350);
      EXPECT_GE(w.height(), 270);
    });
    main->MM_News->trigger();
    ASSERT_EQ(news.Shown(), 1);
    EXPECT_EQ(top, 3) << "Products, and both entries of the ring";
    EXPECT_EQ(children, 1);
    EXPECT_TRUE(text.startsWith("converts")) << text.toStdString();
  }
  // WM_USER+20: the passive form.
  TModalStep newVersion("NewVersionWin", nullptr);
  SendMessage(main->Handle(), WM_SHOW_NEW_VERSION_WIN, 0, 0);
  EXPECT_EQ(newVersion.Shown(), 1);
}

TEST_F(PopupItems, WindowHandlesEveryMessageOfItsTable) {
  std::vector<UINT> left = main->Engine().Table().Unhandled();
  for (UINT n : {WM_SHOW_NOTIFY_WIN, WM_SHOW_NEW_VERSION_WIN, WM_SHOW_ABOUT_WIN, WM_BRING_TO_FRONT,
                 WM_SHOW_AGENT_DEBUG, WM_CONNECTION_LOG_LINE, WM_CONNECTION_LOG_LINE_TWIN})
    EXPECT_EQ(std::count(left.begin(), left.end(), n), 0) << n - WM_USER;
  // The agent notice: its second text, "Agent: ", a line break and its first text.
  TCaughtUrlRecord rec{};
  std::strcpy(rec.Url, "agent/1.0");
  std::strcpy(rec.Text2, "seen ");
  SendMessage(main->Handle(), WM_SHOW_AGENT_DEBUG, 0, reinterpret_cast<LPARAM>(&rec));
  const auto boxes = ui.Calls(TRecordingUi::TCallKind::MessageBox);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, "seen Agent: \r\nagent/1.0");
}

TEST_F(PopupItems, StopCaptureAsksWhileRecordingsRunAndCancelsEach) {
  const int rec = AddStoppedTask("http://127.0.0.1/rec.flv");
  const int other = AddStoppedTask("http://127.0.0.1/other.flv");
  Task(rec).State = tsRunning;
  Task(rec).RecordFlag = 1;
  Task(other).State = tsRunning;
  RecordingTaskCount = 1;
  SnifferRunning = 1;
  emit main->SnifferPage->PMSniffer->aboutToShow();
  EXPECT_FALSE(main->SnifferPage->PMenuStartMonitor->isEnabled());
  EXPECT_TRUE(main->SnifferPage->PMenuStopMonitor->isEnabled());
  ui.QueueAnswer(IDNO);
  main->SnifferPage->PMenuStopMonitor->trigger();
  auto boxes = ui.Calls(TRecordingUi::TCallKind::MessageBox);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, "1 links are grabbing, continue to stop?");
  EXPECT_EQ(mwtest::CountMessages(mwtest::TakeQueuedMessages(), main->Handle(), WM_CANCEL_RECORDING), 0);
  ui.QueueAnswer(IDYES);
  main->SnifferPage->PMenuStopMonitor->trigger();
  const std::vector<MSG> posted = mwtest::TakeQueuedMessages();
  ASSERT_EQ(mwtest::CountMessages(posted, main->Handle(), WM_CANCEL_RECORDING), 1);
  for (const MSG& m : posted)
    if (m.message == WM_CANCEL_RECORDING) EXPECT_EQ(static_cast<int>(m.wParam), rec);
  // Without the recording library nothing further happens.
  EXPECT_EQ(SnifferRunning, 1);
  // The capture tool button stops a running capture and starts a stopped one; it turns while
  // capture runs.
  main->WZ_ToolButStartMonitor->trigger();
  EXPECT_EQ(mwtest::CountMessages(mwtest::TakeQueuedMessages(), main->Handle(), WM_STOP_SNIFFER), 1);
  ASSERT_TRUE(CaptureHooks.CaptureStateChanged);
  CaptureHooks.CaptureStateChanged(true);
  EXPECT_TRUE(main->ChangeIconTimer.isActive());
  CaptureHooks.CaptureStateChanged(false);
  EXPECT_FALSE(main->ChangeIconTimer.isActive());
  EXPECT_EQ(main->CaptureImageIndex(), 0);
  RecordingTaskCount = 0;
  SnifferRunning = 0;
  main->WZ_ToolButStartMonitor->trigger();
  EXPECT_EQ(mwtest::CountMessages(mwtest::TakeQueuedMessages(), main->Handle(), WM_START_SNIFFER), 1);
  Task(rec).State = tsStopped;
  Task(other).State = tsStopped;
}

// The sniffer page's status line says whether capture runs and animates "Sniffing..." one step
// per statistics tick while it does.
TEST_F(PopupItems, CaptureStatusAnimatesWhileCaptureRuns) {
  main->ButtSelSniiferClick();
  QLabel* status = main->SnifferPage->CaptureStatusLabel;
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(status->isVisibleTo(main.get()));
  EXPECT_EQ(status->text().toStdString(), "Capture stopped.");
  SnifferRunning = 1;
  ASSERT_TRUE(CaptureHooks.CaptureStateChanged);
  CaptureHooks.CaptureStateChanged(true);
  std::vector<std::string> seen{status->text().toStdString()};
  for (int k = 0; k < 8; ++k) {
    main->StatTimerTimer();
    seen.push_back(status->text().toStdString());
  }
  const char* const steps[] = {"Sniff",      "Sniffi",      "Sniffin", "Sniffing", "Sniffing.",
                               "Sniffing..", "Sniffing...", "Sniff",   "Sniffi"};
  ASSERT_EQ(seen.size(), std::size(steps));
  for (size_t k = 0; k < seen.size(); ++k)
    EXPECT_EQ(seen[k], std::string(steps[k]) + "   " + CaptureStatusText()) << k;
  SnifferRunning = 0;
  CaptureHooks.CaptureStateChanged(false);
  main->StatTimerTimer();
  EXPECT_EQ(status->text().toStdString(), "Capture stopped.");
}

// --- The zip preview sheet against nginx ----------------------------------------------------------

namespace {

// Entries whose local headers carry a 32-byte extra field that their directory records do not:
// zipfile writes the local header from the entry's extra field, the directory at the close.
constexpr const char* kMakeLocalExtraZip = R"PY(
import sys, zipfile
out = sys.argv[1]
with zipfile.ZipFile(out + "local.zip", "w") as z:
    for name, data in [("a.txt", b"alpha " * 300), ("dir/", b""), ("dir/c.bin", bytes(range(256)) * 40)]:
        i = zipfile.ZipInfo(name, (2022, 1, 2, 3, 4, 6))
        i.compress_type = zipfile.ZIP_STORED
        i.extra = b"\xfe\xca\x1c\x00" + b"L" * 28
        z.writestr(i, data)
        i.extra = b""
)PY";

}  // namespace

TEST_F(PopupItems, ZipPreviewFromThePopupToTheAddDialogTakesTheLocalHeaders) {
  if (!testsupport::NginxServer::Available()) GTEST_SKIP() << testsupport::NginxServer::kMissingText;
  testsupport::NginxServer server;
  TProcessOptions o;
  o.Wait = true;
  o.WaitTimeoutMs = 30000;
  o.Output = TProcessOutput::Capture;
  const TProcessResult made = StartProcess("/usr/bin/python3", {"-c", kMakeLocalExtraZip, server.root() + "/"}, o);
  ASSERT_TRUE(made.Finished && made.ExitCode == 0) << made.Output << made.Error;
  server.Start();
  const std::string zip = testsupport::ReadWholeFile(server.root() + "/local.zip");
  ASSERT_GT(zip.size(), 8192u);

  const int t = AddStoppedTask(server.Url("/local.zip"));
  Select({t});
  main->PMNStartZipPreview->trigger();
  ASSERT_EQ(InfoPaneTab, 3) << "the zip preview sheet shows";
  ASSERT_TRUE(ProcessUntil([&] { return Task(t).ZipPreviewState >= 2; }))
      << int(Task(t).ZipPreviewState) << " " << server.AccessLog();
  ASSERT_EQ(Task(t).ZipPreviewState, 2);
  main->StatTimerTimer();
  EXPECT_EQ(main->ZipPreviewStatus->text(), "Zip Preview success");
  QTreeWidget* list = main->ZipPreviewListView;
  ASSERT_EQ(list->topLevelItemCount(), 3);
  EXPECT_EQ(list->topLevelItem(2)->text(0), "dir/c.bin");
  EXPECT_EQ(list->topLevelItem(2)->text(3), "10240");
  EXPECT_EQ(list->topLevelItem(1)->data(0, Qt::CheckStateRole), QVariant()) << "a folder has no box";

  // Both files checked, the second focused: the dialog gets each entry's whole local record.
  list->topLevelItem(0)->setCheckState(0, Qt::Checked);
  list->topLevelItem(2)->setCheckState(0, Qt::Checked);
  list->setCurrentItem(list->topLevelItem(2));
  int64_t first = -1, last = -1;
  int rows = -1;
  std::string name;
  mwtest::TDialogStep step([&](TAddDownTaskWin& w) {
    first = w.ZipRangeStart;
    last = w.ZipRangeEnd;
    name = w.ZipEntryName;
    rows = w.MultiUrlList->topLevelItemCount();
    w.ButtCancel->click();
  });
  main->PMZipPreviewDownload->trigger();
  ASSERT_TRUE(ProcessUntil([&] { return step.Shown() == 1 && !main->ZipHeaderLookupRunning(); }));
  EXPECT_EQ(name, "dir/c.bin");
  EXPECT_EQ(rows, 2);
  const TDispZipPriview& e = Task(t).ZipPreviewItems[2];
  ASSERT_GT(first, 0);
  const std::string bytes = zip.substr(static_cast<size_t>(first - 1), static_cast<size_t>(last - first + 1));
  EXPECT_EQ(bytes.substr(0, 4), std::string("PK\x03\x04", 4));
  EXPECT_EQ(bytes.size(), 30u + 9u + 32u + 10240u);
  std::string data;
  for (int k = 0; k < 40; ++k)
    for (int b = 0; b < 256; ++b) data.push_back(static_cast<char>(b));
  EXPECT_EQ(bytes.substr(bytes.size() - data.size()), data) << "the range ends with the entry's last byte";
  EXPECT_EQ(e.PackedSize, 10240);
  EXPECT_NE(server.AccessLog().find("bytes=" + std::to_string(e.LocalHeaderOffset) + "-" +
                                    std::to_string(e.LocalHeaderOffset + 29)),
            std::string::npos);

  // A server that sends the whole file for a range gives no header: the entry is refused.
  ui.Clear();
  Task(t).URL = server.Url("/noranges/local.zip");
  main->PMZipPreviewDownload->trigger();
  ASSERT_TRUE(ProcessUntil([&] { return !main->ZipHeaderLookupRunning(); }));
  EXPECT_EQ(step.Shown(), 1) << "no entry could be read: no dialog";
  const auto boxes = ui.Calls(TRecordingUi::TCallKind::MessageBox);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].Text.find("The server sent no part of the file"), std::string::npos) << boxes[0].Text;
}
