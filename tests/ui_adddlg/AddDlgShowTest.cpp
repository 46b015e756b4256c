// Opening the dialog in each mode and what it shows; the field handlers while the user edits.
#include <QApplication>
#include <QKeyEvent>

#include "app/ui/dialogs/UPromptWin.h"
#include "tests/ui_adddlg/AddDlgFixture.h"

namespace {
// The lookup goes by index because QTabWidget keeps visibility per tab, not per page. A page that
// is not in the widget has index -1, which counts as not visible.
bool TabShown(QTabWidget* tabs, QWidget* page) { return tabs->isTabVisible(tabs->indexOf(page)); }
}  // namespace

// Sets the global defaults first, then opens the dialog and compares each field with the default
// it came from. InitialUrl and InitialMemo belong to the window and are set between the prepare
// call and Show, which is the order the other tests in add mode follow too.
TEST_F(AddDlgTest, NewTaskShowsTheDefaults) {
  DefaultPellsQuan = 3;
  RButDefaultDown = 1;
  Defaultauthentication = 1;
  DefaultAuthName = "joe";
  DefaultAuthPassword = "pw";
  AutoDownloadRAMURLs = 1;
  SplitTagSongs = 0;
  PrepareAddTaskDialog(*win);
  win->InitialUrl = "http://example.com/media/song.mp3";
  win->InitialMemo = "from the test";
  Show();

  EXPECT_EQ(T(win->windowTitle()), "Add URL(s) to download");
  EXPECT_EQ(T(win->DownURL->text()), "http://example.com/media/song.mp3");
  EXPECT_EQ(T(win->SaveAsName->text()), "song.mp3");
  // ASSERT instead of EXPECT, since the next lines read entries 4 and 6 and mean nothing if the
  // list is shorter.
  ASSERT_EQ(win->DownloadStreamFlag->count(), 7);
  EXPECT_EQ(T(win->DownloadStreamFlag->itemText(4)), "MP3 Streaming (Shoutcast, Icecast)");
  // The entry at index 6 carries 66 as its data, so the position of an entry and its stored value
  // are not interchangeable.
  EXPECT_EQ(win->DownloadStreamFlag->itemData(6).toInt(), 66);
  EXPECT_EQ(win->DownloadStreamFlag->currentIndex(), 0);
  EXPECT_EQ(T(win->DownToPathList->currentText()), saveDir);
  // rfind with start position 0 can match only at the beginning, so this is a prefix test. The
  // amount that follows depends on the disk of the machine and is left open.
  EXPECT_EQ(T(win->LabelFreeSpace->text()).rfind("Disk Free Space: ", 0), 0u);
  EXPECT_EQ(T(win->DownMemo->toPlainText()), "from the test");
  EXPECT_EQ(win->PellsQuan->value(), 3);
  EXPECT_TRUE(win->CheckAtOnceDownload->isChecked());
  EXPECT_FALSE(win->CheckDownloadScheduler->isChecked());
  EXPECT_FALSE(win->PlanDownYear->isEnabled());
  EXPECT_TRUE(win->authentication->isChecked());
  EXPECT_EQ(T(win->AuthName->text()), "joe");
  EXPECT_FALSE(win->AuthName->isReadOnly());
  EXPECT_TRUE(win->AutoDownloadUrls->isChecked());
  EXPECT_FALSE(win->CheckSplitTagSongs->isChecked());
  EXPECT_TRUE(win->CheckOptimalImageQuality->isChecked());
  EXPECT_EQ(T(win->AgentList->currentText()), kDefaultUserAgent);
  EXPECT_FALSE(win->DownloadFrom->isEnabled());
  EXPECT_EQ(T(win->CategoryComboBox->currentText()), T(win->CategoryComboBox->itemText(0)));
  EXPECT_GT(win->CategoryComboBox->count(), 0);

  EXPECT_FALSE(TabShown(win->AddParamPage, win->AllUrlsSheet));
  EXPECT_TRUE(TabShown(win->AddParamPage, win->AddCommonParamWin));
  EXPECT_FALSE(TabShown(win->AddParamPage, win->MultiUrlDownloadSheet));
  EXPECT_FALSE(TabShown(win->AddParamPage, win->SchedulerSheet));
  EXPECT_FALSE(TabShown(win->AddParamPage, win->MirrorSheet));
  EXPECT_TRUE(win->UrlPanel->isVisible());
  // 60 leaves room for the URL panel above the tabs. The list layout hides that panel and moves
  // the tabs up to 8.
  EXPECT_EQ(win->AddParamPage->geometry().top(), 60);
  EXPECT_EQ(win->Modified, 0);
  // back() on an empty vector is undefined, so the test has to stop here if the dialog never
  // switched the monitor.
  ASSERT_FALSE(clipboardWatch.empty());
  EXPECT_FALSE(clipboardWatch.back());  // the monitor is off while the dialog is up

  // Cancelling has to undo what showing did: the monitor goes on again, the URL field is emptied
  // for the next use, and no task is left behind.
  win->ButtCancelClick();
  EXPECT_TRUE(clipboardWatch.back());
  EXPECT_TRUE(win->DownURL->text().isEmpty());
  EXPECT_EQ(Tasks.Count(), 0);
}

// No InitialUrl is set here, so the address comes from the clipboard, with the blanks around it
// removed. The mms scheme then selects entry 1. RButDefaultDown of 2 ticks the scheduler, where 1
// in the test above ticked the immediate start; exactly one of the two boxes is on in both cases.
TEST_F(AddDlgTest, NewTaskTakesTheClipboardAndTheStartChoice) {
  ui.SetClipboardText("  mms://media.example/live/show.wmv ");
  RButDefaultDown = 2;
  Defaultauthentication = 0;
  DefaultCategoryTree = "30";
  PrepareAddTaskDialog(*win);
  Show();
  EXPECT_EQ(T(win->DownURL->text()), "mms://media.example/live/show.wmv");
  EXPECT_EQ(win->DownloadStreamFlag->currentIndex(), 1);
  EXPECT_TRUE(win->CheckDownloadScheduler->isChecked());
  EXPECT_FALSE(win->CheckAtOnceDownload->isChecked());
  EXPECT_TRUE(win->PlanDownYear->isEnabled());
  EXPECT_FALSE(win->authentication->isChecked());
  EXPECT_TRUE(win->AuthName->isReadOnly());
  EXPECT_TRUE(win->AuthName->text().isEmpty());
}

// With one pending entry and 0 as the second argument the ordinary single-URL layout appears:
// Text1 fills the address and Text4 the memo.
TEST_F(AddDlgTest, OnePendingUrlOpensTheSingleLayout) {
  NotifyWinInfo e;
  e.Text1 = "http://example.com/a/file.zip";
  e.Text4 = "caught";
  PendingUrls = {e};
  // The count is a variable of its own, not taken from the list, so both have to be set and agree.
  PendingUrlCount = 1;
  PrepareUrlListDialog(*win, 0);
  Show();
  EXPECT_EQ(win->OpenMode, 0);
  EXPECT_EQ(T(win->DownURL->text()), "http://example.com/a/file.zip");
  EXPECT_EQ(T(win->DownMemo->toPlainText()), "caught");
  EXPECT_FALSE(TabShown(win->AddParamPage, win->AllUrlsSheet));
}

TEST_F(AddDlgTest, UrlListShowsOneCheckedRowPerPendingUrl) {
  const char* urls[] = {"http://a.example/x/one.mp3", "mms://b.example/two", "rtmp://c.example/app/three"};
  for (const char* u : urls) {
    NotifyWinInfo e;
    e.Text1 = u;
    e.Text4 = std::string("info ") + u;
    e.Text7 = "";
    PendingUrls.push_back(e);
  }
  // Text7 becomes the Name of the row, and the extension mp3 follows from it. Text4 becomes the
  // Information column.
  PendingUrls[0].Text7 = "first.mp3";
  PendingUrlCount = 3;
  PrepareUrlListDialog(*win, 1);
  Show();
  EXPECT_EQ(T(win->windowTitle()), "Add URL(s) to download(Zip Preview)");
  EXPECT_TRUE(TabShown(win->AddParamPage, win->AllUrlsSheet));
  EXPECT_FALSE(TabShown(win->AddParamPage, win->AddCommonParamWin));
  EXPECT_TRUE(TabShown(win->AddParamPage, win->MultiUrlDownloadSheet));
  EXPECT_EQ(win->AddParamPage->currentWidget(), win->AllUrlsSheet);
  EXPECT_FALSE(win->UrlPanel->isVisible());
  EXPECT_EQ(win->AddParamPage->geometry().top(), 8);
  // The rows are indexed up to 2 below, so a shorter list must end the test here.
  ASSERT_EQ(win->MultiUrlList->topLevelItemCount(), 3);
  const auto rows = win->ListRows();
  EXPECT_TRUE(rows[0].Checked && rows[1].Checked && rows[2].Checked);
  EXPECT_EQ(rows[0].Name, "first.mp3");
  EXPECT_EQ(rows[0].Extension, "mp3");
  EXPECT_EQ(rows[1].Information, "info mms://b.example/two");
  // The picture follows the address: 33 for the http address ending in .mp3, 39 for mms, and -1,
  // no picture, for rtmp.
  EXPECT_EQ(rows[0].Image, 33);
  EXPECT_EQ(rows[1].Image, 39);
  EXPECT_EQ(rows[2].Image, -1);
  EXPECT_EQ(T(win->LabelSelectedCount->text()), "Selected: 3");
  EXPECT_EQ(T(win->MultiDownToPathList->currentText()), saveDir);
  // Changing the check state from code also makes the tree widget report a changed item, so the
  // label drops from 3 to 2 without a handler being called here.
  win->MultiUrlList->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
  EXPECT_EQ(T(win->LabelSelectedCount->text()), "Selected: 2");
}

// Each line of the file becomes a row whose Information is the whole address and whose Name is its
// last part. The newline that ends the file adds no fourth row.
TEST_F(AddDlgTest, CommandLineListFile) {
  CmdLineListFile = tmp.path() + "list.txt";
  WriteFile(CmdLineListFile, "http://h/a/1.mp3\nhttp://h/b/2.mp3\nhttp://h/c/3.mp3\n");
  PrepareAddTaskDialog(*win);  // the list file wins over the opener's mode
  Show();
  EXPECT_EQ(win->OpenMode, 2);
  const auto rows = win->ListRows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2].Information, "http://h/c/3.mp3");
  EXPECT_EQ(rows[2].Name, "3.mp3");
  win->ButtCancelClick();
  // Cancel also forgets the list file. Otherwise the next Show would load it again, so the second
  // half has to set a path anew.
  EXPECT_TRUE(CmdLineListFile.empty());

  CmdLineListFile = tmp.path() + "absent.txt";
  // The dialog is shown without another prepare call; the path alone selects the list. A file that
  // can't be found gives one message and an empty list, and the dialog stays open.
  Show();
  EXPECT_EQ(win->MultiUrlList->topLevelItemCount(), 0);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0], "Can not find file: " + tmp.path() + "absent.txt");
  EXPECT_TRUE(win->isVisible());
}

TEST_F(AddDlgTest, PropertiesShowTheTask) {
  const int i = AddPlain("http://example.com/dir/movie.mp4");
  // A reference to the stored task, so the changes made after the cancel further down reach the
  // same task that is then opened again.
  DownTaskInfo& t = Task(i);
  t.StreamKind = 9;  // out of the list: shown as a general file
  t.SaveClip = 1;
  // Milliseconds from the start: 3725000 is 3600 + 120 + 5 seconds, shown as 1:02:05. The end,
  // 7384000, is 7200 + 180 + 4 seconds, shown as 2:03:04.
  t.ClipStartMs = 3725000;
  t.ClipEndMs = 7384000;
  // Eight digits, split as year, month and day: 2024, 3 and 7. A filled text also ticks the
  // scheduler box while the task is unfinished.
  t.ScheduleText = "20240307";
  t.Memo = "memo";
  t.ThreadCount = 4;
  t.UseAuthentication = 1;
  t.AuthName = "ann";
  t.AuthPassword = "secret";
  t.UserAgent = "  agent/1  ";
  t.Mirrors = {TMirrorInfo{0, "http://mirror.example/movie.mp4", "", 0, 0}};
  t.MirrorCount = 1;
  t.DownloadedSize = 100;
  PrepareTaskProperties(*win, i);
  Show();

  EXPECT_EQ(T(win->windowTitle()), "Task Properties");
  EXPECT_EQ(T(win->DownURL->text()), t.URL);
  EXPECT_EQ(win->DownloadStreamFlag->currentIndex(), 0);
  EXPECT_TRUE(win->CBoxtSaveFractionMedia->isChecked());
  EXPECT_TRUE(win->DownloadFrom->isEnabled());
  EXPECT_EQ(win->DownloadFrom->time(), QTime(1, 2, 5));
  EXPECT_EQ(win->DownloadTo->time(), QTime(2, 3, 4));
  EXPECT_TRUE(win->CheckDownloadScheduler->isChecked());
  EXPECT_EQ(win->PlanDownYear->value(), 2024);
  EXPECT_EQ(win->PlanDownMonth->value(), 3);
  EXPECT_EQ(win->PlanDownDay->value(), 7);
  EXPECT_EQ(T(win->DownToPathList->currentText()), t.SaveDir);
  EXPECT_EQ(T(win->SaveAsName->text()), "movie.mp4");
  EXPECT_EQ(win->PellsQuan->value(), 4);
  EXPECT_EQ(T(win->AuthPassword->text()), "secret");
  EXPECT_EQ(T(win->AgentList->currentText()), "agent/1");
  ASSERT_EQ(win->MirrorURLList->topLevelItemCount(), 1);
  EXPECT_EQ(T(win->MirrorURLList->topLevelItem(0)->text(0)), "http://mirror.example/movie.mp4");
  EXPECT_EQ(T(win->CategoryComboBox->currentText()), T(win->CategoryComboBox->itemText(0)));
  // Unfinished with data: folder and name are fixed.
  EXPECT_FALSE(win->DownToPathList->isEnabled());
  EXPECT_FALSE(win->SaveAsName->isEnabled());
  EXPECT_FALSE(win->ButtSelectFolder->isEnabled());
  // The proposal handlers stay quiet while a task is edited.
  win->DownURL->setText("http://example.com/other.zip");
  // In add mode this change of address would have proposed other.zip as the name. Here it must
  // not, or looking at a task could rename its file.
  EXPECT_EQ(T(win->SaveAsName->text()), "movie.mp4");
  win->ButtCancelClick();

  // ScheduleText still holds 20240307, so the unticked scheduler below results from the finished
  // state and not from an empty schedule. The downloaded size is unchanged as well, yet folder and
  // name can be edited again.
  t.State = tsFinished;
  t.Percent = 100;
  PrepareTaskProperties(*win, i);
  Show();
  EXPECT_TRUE(win->DownToPathList->isEnabled());
  EXPECT_TRUE(win->SaveAsName->isEnabled());
  EXPECT_FALSE(win->CheckDownloadScheduler->isChecked());  // a finished task shows no schedule
  EXPECT_FALSE(win->PlanDownYear->isEnabled());
}

// Category 16 replaces the kind list by a fixed text, whatever StreamKind holds: 2 selects no
// entry here. Kind and category are both locked. ZipMemberName is added to the window title.
TEST_F(AddDlgTest, PropertiesOfAPodcastFeed) {
  const int i = AddPlain("http://feeds.example/podcast.xml");
  Task(i).CategoryText = "16";
  Task(i).StreamKind = 2;
  Task(i).ZipMemberName = "inner/file.txt";
  PrepareTaskProperties(*win, i);
  Show();
  // A combo box shows a text without a selected entry (index -1) only while it is editable.
  // Disabling it as well keeps the user from typing into it.
  EXPECT_TRUE(win->DownloadStreamFlag->isEditable());
  EXPECT_EQ(win->DownloadStreamFlag->currentIndex(), -1);
  EXPECT_EQ(T(win->DownloadStreamFlag->currentText()), "Podcast Feed");
  EXPECT_FALSE(win->DownloadStreamFlag->isEnabled());
  EXPECT_FALSE(win->CategoryComboBox->isEnabled());
  EXPECT_EQ(T(win->windowTitle()), "Task Properties (Zip Preview: inner/file.txt)");
}

TEST_F(AddDlgTest, UrlProposesNameKindAndAgent) {
  // The host has to be known before the address is entered, because the comparison is made when
  // the text changes. A match selects entry 4 and proposes a player's user agent.
  KnownSites.Radio2Host = "radio.example";
  PrepareAddTaskDialog(*win);
  win->InitialUrl = "http://x/";
  Show();
  win->DownURL->setText("  mms://media.example/a/clip%20one.wmv ");
  // The name is the last part of the path with %20 decoded to a blank, after the blanks around the
  // address were cut off.
  EXPECT_EQ(T(win->SaveAsName->text()), "clip one.wmv");
  EXPECT_EQ(win->DownloadStreamFlag->currentIndex(), 1);
  win->DownURL->setText("http://radio.example/listen.php?pid=7");
  EXPECT_EQ(win->DownloadStreamFlag->currentIndex(), 4);
  EXPECT_EQ(T(win->AgentList->currentText()), "WinampMPEG/5.0");
  // A name from a URL stays one name inside the folder.
  win->DownURL->setText("http://h/a/..");
  // Joined to the save folder, ".." would mean its parent. The test fixes only what the name must
  // not be, not which name replaces it.
  EXPECT_NE(T(win->SaveAsName->text()), "..");
  EXPECT_EQ(T(win->SaveAsName->text()).find('/'), std::string::npos);
}

TEST_F(AddDlgTest, RefusedKindsReturnToThePreviousChoice) {
  PrepareAddTaskDialog(*win);
  win->InitialUrl = "rtmp://live.example/app/stream";
  Show();
  ASSERT_EQ(win->DownloadStreamFlag->currentIndex(), 6);
  win->DownloadStreamFlag->setCurrentIndex(0);
  // QComboBox emits activated only for a choice by the user, not for setCurrentIndex. The test
  // therefore plays the user in two steps: set the index, then call the handler.
  win->DownloadStreamFlagChange();
  EXPECT_EQ(win->DownloadStreamFlag->currentIndex(), 6);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0], "Error: This URL can only select <Flash Video Streaming(RTMP)>");

  // Kind 5 for a plain address brings up the prompt window.
  win->DownURL->setText("http://h/clip.flv");
  ASSERT_EQ(win->DownloadStreamFlag->currentIndex(), 0);
  std::string prompted;
  // The prompt keeps the handler from returning until it is closed, so the closing has to be
  // queued beforehand. The timer fires inside the prompt's own event loop, notes the text and
  // rejects the window; without it the test would hang at the handler call.
  QTimer::singleShot(0, [&prompted] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      // The cast gives null for other windows, and the visibility check passes over a prompt that
      // exists but isn't open.
      auto* p = qobject_cast<TPromptWin*>(w);
      if (p && p->isVisible()) {
        prompted = p->PromptMemo->toPlainText().toStdString();
        p->reject();
      }
    }
  });
  win->DownloadStreamFlag->setCurrentIndex(5);
  win->DownloadStreamFlagChange();
  EXPECT_EQ(prompted, kFlvNotAllowedText);
  EXPECT_EQ(win->DownloadStreamFlag->currentIndex(), 0);

  // An accepted choice becomes the one to return to.
  win->DownloadStreamFlag->setCurrentIndex(1);
  win->DownloadStreamFlagChange();
  // LastStreamKind is what a refusal falls back to, so it may move only when a choice is accepted.
  EXPECT_EQ(win->LastStreamKind, 1);
  win->DownloadStreamFlag->setCurrentIndex(0);
  win->DownloadStreamFlagChange();
  EXPECT_EQ(win->DownloadStreamFlag->currentIndex(), 0);
}

TEST_F(AddDlgTest, KnownVideoPagesAreFlashVideoWithTheHostsAsShipped) {
  // Must come before the dialog is prepared and the addresses are entered, since recognising a
  // page depends on these hosts.
  ResetSettingsToStart();  // the site hosts as a new installation has them
  PrepareAddTaskDialog(*win);
  win->InitialUrl = "http://x/";
  Show();
  // A watch page of the video site is proposed as "Flash Video Streaming".
  for (const char* url : {"http://www.youtube.com/watch?v=abc", "http://youtu.be/abc"}) {
    win->DownURL->setText(url);
    EXPECT_EQ(win->DownloadStreamFlag->currentIndex(), 5) << url;
  }
  // Every page layout the dialog knows may be chosen as one.
  for (const char* url : {"http://www.youtube.com/user/someone", "http://www.break.com/index/clip.html",
                          "http://view.break.com/123", "http://www.ifilm.com/video/2", "http://www.livevideo.com/video/x",
                          "http://video.google.com/url?docid=1"}) {
    win->DownURL->setText(url);
    // Goes to entry 0 first and has it accepted. The address may already have proposed 5, and then
    // choosing 5 would prove nothing; from 0, a refusal would fall back to 0 and show up below.
    win->DownloadStreamFlag->setCurrentIndex(0);
    win->DownloadStreamFlagChange();
    win->DownloadStreamFlag->setCurrentIndex(5);
    win->DownloadStreamFlagChange();
    EXPECT_EQ(win->DownloadStreamFlag->currentIndex(), 5) << url;
  }
  // Checked once after the loops, so it covers every address in them.
  EXPECT_TRUE(Messages().empty());
}

TEST_F(AddDlgTest, FolderAndNameCleaningAndChoices) {
  PrepareAddTaskDialog(*win);
  win->InitialUrl = "http://h/a.zip";
  Show();
  // Changing the text only marks the folder as typed; the cleaning waits until the field is left.
  // Then the outer blanks go, the double slash becomes one and a closing slash is added, while "-"
  // and "=" stay.
  win->DownToPathList->setEditText(Q("  " + tmp.path() + "my-files//new=1 "));
  EXPECT_EQ(win->FolderTyped, 1);
  win->DownToPathListExit();
  EXPECT_EQ(T(win->DownToPathList->currentText()), tmp.path() + "my-files/new=1/");
  // Characters not allowed in a file name are dropped, not replaced: the colon and the question
  // mark vanish and "ab.zip" remains.
  win->SaveAsName->setText(" a:b?.zip ");
  win->SaveAsNameExit();
  EXPECT_EQ(T(win->SaveAsName->text()), "ab.zip");

  // Connections stay within 1..8.
  win->PellsQuan->setValue(50);
  EXPECT_EQ(win->PellsQuan->value(), 8);
  win->PellsQuan->setValue(1);
  EXPECT_EQ(win->PellsQuan->value(), 1);

  // Scheduler and immediate start exclude each other.
  win->CheckDownloadScheduler->setChecked(true);
  EXPECT_FALSE(win->CheckAtOnceDownload->isChecked());
  EXPECT_TRUE(win->PlanDownTime->isEnabled());
  win->CheckAtOnceDownload->setChecked(true);
  EXPECT_FALSE(win->CheckDownloadScheduler->isChecked());
  EXPECT_FALSE(win->PlanDownTime->isEnabled());
  win->CBoxtSaveFractionMedia->setChecked(true);
  EXPECT_TRUE(win->DownloadTo->isEnabled());
  win->authentication->setChecked(false);
  EXPECT_TRUE(win->AuthPassword->isReadOnly());
  win->authentication->setChecked(true);
  EXPECT_FALSE(win->AuthPassword->isReadOnly());
}

TEST_F(AddDlgTest, CategoryPutsItsFolder) {
  VKFileCategory c;
  c.CategoryId = 31;
  c.ParentCategoryId = ciDownloaded;
  c.DisplayName = "Music";
  c.FolderPath = tmp.path() + "music/";
  // Added before Show, so that the category list already contains it when the dialog appears.
  FileCategories.push_back(c);
  PrepareAddTaskDialog(*win);
  win->InitialUrl = "http://h/a.mp3";
  Show();
  ASSERT_EQ(win->CategoryComboBox->count(), 2);
  // The two leading blanks show the depth: Music lies under the ciDownloaded entry. Code that
  // compares the entry's text has to allow for them.
  EXPECT_EQ(T(win->CategoryComboBox->itemText(1)), "  Music");
  win->CategoryComboBox->setCurrentIndex(1);
  win->CategoryComboBoxChange();
  EXPECT_EQ(T(win->DownToPathList->currentText()), tmp.path() + "music/");
  win->CategoryComboBox->setCurrentIndex(0);
  win->CategoryComboBoxChange();
  // Returning to the first entry brings back the default folder, so the folder of the category
  // chosen before doesn't linger.
  EXPECT_EQ(T(win->DownToPathList->currentText()), saveDir);
}

TEST_F(AddDlgTest, EnterMovesOnExceptInTheMemo) {
  PrepareAddTaskDialog(*win);
  win->InitialUrl = "http://h/a.mp3";
  Show();
  // Keyboard focus exists only in an active window. Without the activation and the event
  // processing, focusWidget() might not be the address field and the check below would stop the
  // test.
  QApplication::setActiveWindow(win.get());
  win->DownURL->setFocus();
  QCoreApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), win->DownURL);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(win->DownURL, &enter);
  QCoreApplication::processEvents();
  // Only the fact that the focus left the field is checked, so the tab order can change without
  // breaking this test.
  EXPECT_NE(QApplication::focusWidget(), win->DownURL);
  EXPECT_TRUE(win->isVisible());  // Enter did not accept the dialog
  EXPECT_EQ(Tasks.Count(), 0);

  win->DownMemo->setPlainText("a");
  // setPlainText leaves the cursor at the start, where Enter would give a newline followed by "a".
  win->DownMemo->moveCursor(QTextCursor::End);
  // A fresh event, because delivery can change the accepted flag of the first one.
  QKeyEvent enter2(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(win->DownMemo, &enter2);
  EXPECT_EQ(win->DownMemo->toPlainText(), QString("a\n"));
}
