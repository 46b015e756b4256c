// The main window's ways into the add-task dialog: Add and Properties of the tool bar and the
// menu, the clipboard monitor, caught URLs, the prepared URL lists and a zip preview's entries;
// the cases in which they open nothing; and the refreshes of the information pane that the window
// lends the dialog.
#include <gtest/gtest.h>

#include <map>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <cstring>
#include <functional>
#include <memory>

#include "app/core/InterfaceTexts.h"
#include "app/core/Settings.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/core/TaskView.h"
#include "app/core/WindowMessages.h"
#include "app/ui/adddlg/AddDlgLogic.h"
#include "app/ui/feeds/ULiveRecordWins.h"
#include "app/ui/main/UDelvoraMain.h"
#include "tests/support/UiFakes.h"
#include "tests/ui_main/DialogStep.h"
#include "tests/ui_main/MainWindowFixture.h"

using testsupport::TRecordingUi;

namespace {

// What the dialog held while it was shown.
struct TShown {
  int OpenMode = -1, EditMode = -1, EditTaskIndex = -1, OpenedByClipboard = -1;
  std::string Url, Memo, Title, ZipEntryName;
  int Rows = -1;
  int64_t ZipRangeStart = -1, ZipRangeEnd = -1;
};

TDispZipPriview ZipEntry(const char* name, int64_t offset, int64_t packed) {
  TDispZipPriview e;
  e.FileName = name;
  e.LocalHeaderOffset = offset;
  e.PackedSize = packed;
  return e;
}

class PaneView : public ITaskView {
 public:
  std::vector<int> shown;
  void ShowTaskInfo(int taskIndex) override { shown.push_back(taskIndex); }
};

class AddDialogWiring : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mwtest::StartForWindowTest(folders));
    main = mwtest::ShownMainWindow();
    model = new QStandardItemModel(main.get());
    main->PelloryTaskVST->setModel(model);
  }
  void TearDown() override {
    SetTaskView(main.get());
    main.reset();
    FreeAddDownTaskWin();
    mwtest::TakeQueuedMessages();
    mwtest::ResetRunState();
  }

  int AddStoppedTask(const std::string& url, const std::string& category = "30") {
    TAddTaskParams p;
    p.URL = url;
    p.CategoryKey = category;
    p.SaveDir = folders->app.path() + "save/";
    const int i = AddTaskIndex(p);
    model->appendRow(new QStandardItem(QString::fromStdString(url)));
    model->item(model->rowCount() - 1)->setData(i, kTaskIndexRole);
    return i;
  }
  void SelectRow(int row) {
    main->PelloryTaskVST->selectionModel()->select(model->index(row, 0),
                                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }

  // Runs trigger; the dialog, when it opens, is read and cancelled. Returns how often it opened.
  int Open(const std::function<void()>& trigger, TShown& shown) {
    mwtest::TDialogStep step([&](TAddDownTaskWin& w) {
      shown.OpenMode = w.OpenMode;
      shown.EditMode = w.EditMode;
      shown.EditTaskIndex = w.EditTaskIndex;
      shown.OpenedByClipboard = w.OpenedByClipboard;
      shown.Url = w.DownURL->text().toStdString();
      shown.Memo = w.DownMemo->toPlainText().toStdString();
      shown.Title = w.windowTitle().toStdString();
      shown.ZipEntryName = w.ZipEntryName;
      shown.Rows = w.MultiUrlList->topLevelItemCount();
      shown.ZipRangeStart = w.ZipRangeStart;
      shown.ZipRangeEnd = w.ZipRangeEnd;
      w.ButtCancel->click();
    });
    trigger();
    QApplication::processEvents();
    return step.Shown();
  }

  void SendCaughtUrl(const std::string& url, const std::string& text) {
    TCaughtUrlRecord rec;
    std::memset(&rec, 0, sizeof rec);
    std::memcpy(rec.Url, url.data(), std::min(url.size(), sizeof rec.Url));
    std::memcpy(rec.Text2, text.data(), std::min(text.size(), sizeof rec.Text2));
    SendMessage(main->Handle(), WM_ADD_CAUGHT_URL, 0, reinterpret_cast<LPARAM>(&rec));
  }

  TRecordingUi ui;
  std::unique_ptr<mwtest::TProgramFolders> folders;
  std::unique_ptr<TDelvoramain> main;
  QStandardItemModel* model = nullptr;
};

TEST_F(AddDialogWiring, EachWayInOpensTheDialogInItsMode) {
  const int first = AddStoppedTask("http://example.com/first.avi");
  const int second = AddStoppedTask("http://example.com/second.avi");
  SelectRow(1);

  DownTaskInfo& zipTask = Task(first);
  zipTask.ZipPassword = "zip-secret";
  zipTask.ZipPreviewItems = {ZipEntry("docs/", 0, 0), ZipEntry("docs/a.txt", 5'000'000'000LL, 700),
                             ZipEntry("b.bin", 5'000'000'800LL, 90)};
  zipTask.ZipPreviewCount = 3;

  struct TCase {
    const char* Name;
    std::function<void()> Trigger;
    int OpenMode, EditMode, EditTaskIndex;
    std::string Url;
    int Rows;
    std::string Title;
  };
  const std::string addTitle = TxtAddUrls;
  const std::string zipTitle = TxtAddUrls + "(" + TxtZipPreview + ")";
  auto pending = [](std::vector<std::string> urls) {
    PendingUrls.clear();
    for (const std::string& u : urls) {
      NotifyWinInfo e;
      e.Text1 = u;
      PendingUrls.push_back(e);
    }
    PendingUrlCount = static_cast<int32_t>(urls.size());
  };
  // The local headers' data offsets of the two file entries.
  const std::map<int, int64_t> localOffsets = {{1, 30 + 10 + 24}, {2, 30 + 5}};
  const TCase cases[] = {
      {"Add tool button", [&] { main->DownButAddTask->trigger(); }, 0, 0, 0, "http://example.com/on-clipboard.mp4", 0,
       addTitle},
      {"Add menu item", [&] { main->PMAddNewTask->trigger(); }, 0, 0, 0, "http://example.com/on-clipboard.mp4", 0,
       addTitle},
      {"Properties tool button", [&] { main->ButtProperties->trigger(); }, 0, 1, second,
       "http://example.com/second.avi", 0, TxtTaskProperties},
      {"Properties menu item", [&] { main->PMenuProperties->trigger(); }, 0, 1, second,
       "http://example.com/second.avi", 0, TxtTaskProperties},
      {"WM_USER+17",
       [&] {
         pending({"http://example.com/1.mp3", "http://example.com/2.mp3"});
         SendMessage(main->Handle(), WM_SHOW_ADD_TASK_WIN, 0, 0);
       },
       2, 0, 0, "", 2, addTitle},
      {"WM_USER+23",
       [&] {
         pending({"http://example.com/1.mp3", "http://example.com/2.mp3", "http://example.com/3.mp3"});
         SendMessage(main->Handle(), WM_SHOW_ADD_TASK_WIN_ALT, 0, 0);
       },
       2, 0, 0, "", 3, zipTitle},
      {"zip preview entries", [&] { main->OpenZipEntriesDialog(first, {0, 1, 2}, 1, localOffsets); }, 2, 0, 0, "", 2,
       zipTitle},
  };
  ui.SetClipboardText("http://example.com/on-clipboard.mp4");
  for (const TCase& c : cases) {
    TShown s;
    ASSERT_EQ(Open(c.Trigger, s), 1) << c.Name;
    EXPECT_EQ(s.OpenMode, c.OpenMode) << c.Name;
    EXPECT_EQ(s.EditMode, c.EditMode) << c.Name;
    if (c.EditMode == 1) EXPECT_EQ(s.EditTaskIndex, c.EditTaskIndex) << c.Name;
    if (c.OpenMode == 0) EXPECT_EQ(s.Url, c.Url) << c.Name;
    if (c.OpenMode == 2) EXPECT_EQ(s.Rows, c.Rows) << c.Name;
    EXPECT_EQ(s.Title, c.Title) << c.Name;
    EXPECT_EQ(ClipboardWatchEnabled, 1) << c.Name << ": the monitor works again after the dialog";
  }

  // The zip entries: the focused entry's own range, past 4 GiB, with its local header's name and
  // extra field (here 10 + 24 bytes), and the archive's password.
  TShown s;
  ASSERT_EQ(Open([&] { main->OpenZipEntriesDialog(first, {0, 1, 2}, 1, localOffsets); }, s), 1);
  EXPECT_EQ(s.ZipEntryName, "docs/a.txt");
  EXPECT_EQ(s.ZipRangeStart, 5'000'000'001LL);
  EXPECT_EQ(s.ZipRangeEnd, 5'000'000'000LL + 30 + 10 + 24 + 700);
}

TEST_F(AddDialogWiring, ClipboardMonitorOpensTheDialogOnlyForACopiedUrlWhileItWatches) {
  struct TCase {
    const char* Text;
    int Monitor;
    uint8_t Watch;
    bool Opens;
  };
  const TCase cases[] = {
      {"http://example.com/copied.avi  ", 1, 1, true},
      {"MMST://example.com/live", 1, 1, true},
      {"http://", 1, 1, true},                         // seven characters are enough
      {"ftp://", 1, 1, false},                         // too short
      {"see http://example.com/x", 1, 1, false},       // no scheme at the start
      {"rtmp://example.com/app/stream", 1, 1, false},  // not a scheme the monitor takes
      {"http://example.com/copied.avi", 0, 1, false},  // the setting is off
      {"http://example.com/copied.avi", 1, 0, false},  // a dialog is open or the program copies
  };
  for (const TCase& c : cases) {
    MonitorClip = c.Monitor;
    ClipboardWatchEnabled = c.Watch;
    ui.SetClipboardText(c.Text);
    TShown s;
    const int opened = Open([&] { SendMessage(main->Handle(), WM_DRAWCLIPBOARD, 0, 0); }, s);
    EXPECT_EQ(opened, c.Opens ? 1 : 0) << c.Text;
    if (opened != 1) continue;
    EXPECT_EQ(s.OpenMode, 0) << c.Text;
    EXPECT_EQ(s.OpenedByClipboard, 1) << c.Text;
    EXPECT_EQ(s.Url, Trim(c.Text)) << c.Text;
  }
}

TEST_F(AddDialogWiring, CaughtUrlOpensTheDialogUnlessConfirmingIsOffForAKnownScheme) {
  struct TCase {
    const char* Url;
    uint8_t Confirm;
    bool Opens;
  };
  const TCase cases[] = {
      {"http://example.com/caught.flv", 1, true},
      {"http://example.com/caught.flv", 0, false},
      {"rtmp://example.com/app/caught", 0, true},
  };
  for (const TCase& c : cases) {
    ConfirmWhenDropURL = c.Confirm;
    TShown s;
    const int opened = Open([&] { SendCaughtUrl(c.Url, "from a page"); }, s);
    EXPECT_EQ(opened, c.Opens ? 1 : 0) << c.Url << " confirm " << int(c.Confirm);
    if (opened != 1) continue;
    EXPECT_EQ(s.OpenMode, 0);
    EXPECT_EQ(s.Url, c.Url);
    EXPECT_EQ(s.Memo, "from a page");
  }
  // A record whose texts fill their whole fields is read without running past them.
  ConfirmWhenDropURL = 1;
  const std::string longUrl = "http://example.com/" + std::string(600, 'x');
  TShown s;
  ASSERT_EQ(Open([&] { SendCaughtUrl(longUrl, std::string(600, 'y')); }, s), 1);
  EXPECT_EQ(s.Url, longUrl.substr(0, 500));
  EXPECT_EQ(s.Memo, std::string(500, 'y'));
}

TEST_F(AddDialogWiring, PropertiesOpensNothingWithoutAnOrdinarySelectedTask) {
  const int plain = AddStoppedTask("http://example.com/plain.avi");
  const int recording = AddStoppedTask("http://example.com/live.asf", "!3");
  TShown s;
  EXPECT_EQ(Open([&] { main->ButtProperties->trigger(); }, s), 0) << "nothing selected";
  SelectRow(1);
  // A recording of the live manager opens the recording's own window instead.
  bool recordingWindow = false;
  QTimer::singleShot(0, [&] {
    auto* w = qobject_cast<TUpdateLBRecordedFilesMemo*>(QApplication::activeModalWidget());
    recordingWindow = w && w->TaskIndex == recording;
    if (w) w->reject();
  });
  EXPECT_EQ(Open([&] { main->ButtProperties->trigger(); }, s), 0) << "a recording of the live manager";
  EXPECT_TRUE(recordingWindow);
  SelectRow(0);
  CurrentPage = 2;
  EXPECT_EQ(Open([&] { main->ButtProperties->trigger(); }, s), 0) << "the podcast page edits its own records";
  CurrentPage = 0;
  ASSERT_EQ(Open([&] { main->ButtProperties->trigger(); }, s), 1);
  EXPECT_EQ(s.EditTaskIndex, plain) << "the first selected row in list order";
}

TEST_F(AddDialogWiring, AnEditRefreshesTheInformationPaneOfThatTask) {
  const int a = AddStoppedTask("http://example.com/a.avi");
  const int b = AddStoppedTask("http://example.com/b.avi");
  SelectRow(0);
  PaneView pane;
  SetTaskView(&pane);
  // The statistics timer refreshes the pane by itself every second: it is stopped, so that only
  // the refreshes of the edits are counted (a slow run would otherwise see a tick among them).
  main->StatTimer.stop();
  struct TCase {
    int PaneTask, PaneTab;
    bool NewKind;  // a change of stream kind restarts the task with empty connection logs
    std::vector<int> Shown;
  };
  const TCase cases[] = {
      {a, 4, false, {a}},
      {b, 4, false, {}},
      {a, 2, true, {a, a}},  // the emptied log list, then the task
      {a, 4, true, {a}},
  };
  for (const TCase& c : cases) {
    InfoPaneTask = c.PaneTask;
    InfoPaneTab = c.PaneTab;
    pane.shown.clear();
    mwtest::TDialogStep step([&](TAddDownTaskWin& w) {
      w.DownMemo->setPlainText("edited");
      if (c.NewKind) {
        w.DownloadStreamFlag->setCurrentIndex(Task(a).StreamKind == 0 ? 1 : 0);
        w.CheckAtOnceDownload->setChecked(true);
      }
      w.ButtOK->click();
    });
    main->ButtProperties->trigger();
    QApplication::processEvents();
    ASSERT_EQ(step.Shown(), 1);
    EXPECT_EQ(Task(a).Memo, "edited");
    EXPECT_EQ(pane.shown, c.Shown) << "pane on " << c.PaneTask << " tab " << c.PaneTab << " new kind " << c.NewKind;
    // The restarted task goes back to a stopped state for the next case; the start message it
    // posted is dropped (nothing here runs the window's queue).
    mwtest::TakeQueuedMessages();
    WaitingQueue.Clear();
    Task(a).State = tsStopped;
  }
}

TEST(ZipEntries, CheckedFilesBecomePendingRowsWithTheirOwnRanges) {
  DownTaskInfo archive;
  archive.URL = "http://example.com/big.zip";
  archive.ZipPreviewItems = {ZipEntry("a.txt", 0, 10), ZipEntry("dir/", 10, 0),
                             ZipEntry("dir/b.bin", 4'294'967'296LL, 1000), ZipEntry("c.dat", 77, 5)};
  PendingUrls.clear();
  PendingUrlCount = 0;
  // Item 3 is not checked, item 1 is a folder, 9 is out of range. Entry 2's local header holds
  // an extra field of 28 bytes that its directory record does not have.
  EXPECT_EQ(ZipFileItems(archive, {0, 1, 2, 9}), (std::vector<int>{0, 2}));
  const std::map<int, int64_t> offsets = {{0, 30 + 5}, {2, 30 + 9 + 28}};
  ASSERT_EQ(ZipEntriesToPending(archive, {0, 1, 2, 9}, offsets), 2);
  ASSERT_EQ(PendingUrls.size(), 2u);
  EXPECT_EQ(PendingUrls[0].Text1, archive.URL);
  EXPECT_EQ(PendingUrls[0].Text2, "a.txt");
  EXPECT_EQ(PendingUrls[0].Text4, "a.txt");
  EXPECT_EQ(PendingUrls[0].Text5, "1");
  EXPECT_EQ(PendingUrls[0].Text6, "45");  // 0 + 10 + 30 + 5
  EXPECT_EQ(PendingUrls[1].Text2, "dir/b.bin");
  EXPECT_EQ(PendingUrls[1].Text5, "4294967297");
  EXPECT_EQ(PendingUrls[1].Text6, "4294968363");  // 2^32 + 30 + 9 + 28 + 1000
  // The dialog's rows carry each entry's range.
  const std::vector<TUrlListRow> rows = UrlRowsFromPending();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[1].HasRange);
  EXPECT_EQ(rows[1].RangeStart, 4'294'967'297LL);
  EXPECT_EQ(rows[1].ZipName, "dir/b.bin");
  // An entry whose local header could not be read is left out.
  EXPECT_EQ(ZipEntriesToPending(archive, {0, 2}, {{2, 30 + 9}}), 1);
  EXPECT_EQ(PendingUrls[0].Text2, "dir/b.bin");
  PendingUrls.clear();
  PendingUrlCount = 0;
}

}  // namespace
