// OK of the dialog: its refusals, the new task, the URL list, and the edit of a task.
#include <array>

#include "tests/ui_adddlg/AddDlgFixture.h"

namespace {
// These numbers must match the messages the program posts. If they drift apart, the checks that
// expect a count of 0 would still pass and prove nothing.
constexpr UINT kStartQueued = WM_USER + 3;
constexpr UINT kSaveTaskList = WM_USER + 40;
}  // namespace

// Opens the dialog for the tests below in its two ways of adding, a single URL or a list. Both
// helpers prepare the window first and show it afterwards, since showing is what fills the
// controls; a test then changes controls and clicks OK.
class AddDlgOk : public AddDlgTest {
 public:
  // A new single task, shown and filled with a URL and the test's folder.
  void OpenNew(const std::string& url) {
    PrepareAddTaskDialog(*win);
    win->InitialUrl = url;
    Show();
    // Set after Show, because filling the dialog could otherwise replace the folder.
    win->DownToPathList->setEditText(Q(saveDir));
  }
  void OpenList(const std::vector<NotifyWinInfo>& entries, uint8_t zip = 0) {
    PendingUrls = entries;
    // The list and its count are separate globals and the count decides how many entries are read,
    // so both are set together and before the dialog is shown.
    PendingUrlCount = static_cast<int>(entries.size());
    PrepareUrlListDialog(*win, zip);
    Show();
  }
  // Leaves the zip and range texts empty, which makes a plain URL row; an empty name lets the
  // dialog take one from the URL.
  static NotifyWinInfo Entry(const std::string& url, const std::string& name = "") {
    NotifyWinInfo e;
    e.Text1 = url;
    e.Text7 = name;
    return e;
  }
};

// Each case opens the dialog, spoils one input and expects a single message, an open window, no
// task and no start message. The cases share one window and one recorder, so each round has to
// clean up after itself.
TEST_F(AddDlgOk, RefusalsKeepTheDialogOpen) {
  const struct {
    const char* name;
    std::function<void(AddDlgOk&)> fill;
    const char* message;
  } cases[] = {
      {"clip start equals end",
       [](AddDlgOk& f) {
         f.OpenNew("http://h/a.wmv");
         f.win->CBoxtSaveFractionMedia->setChecked(true);
         f.win->DownloadFrom->setTime(QTime(0, 1, 0));
         // Equal times are refused as well: the start must lie before the end, although the
         // message speaks of "bigger".
         f.win->DownloadTo->setTime(QTime(0, 1, 0));
       },
       "<Start Time> can not be bigger than <End Time>"},
      {"clip start after end",
       [](AddDlgOk& f) {
         f.OpenNew("http://h/a.wmv");
         f.win->CBoxtSaveFractionMedia->setChecked(true);
         f.win->DownloadFrom->setTime(QTime(0, 2, 0));
         f.win->DownloadTo->setTime(QTime(0, 1, 0));
       },
       "<Start Time> can not be bigger than <End Time>"},
      {"empty URL", [](AddDlgOk& f) { f.OpenNew("   "); }, "Please input URL"},
      {"unknown scheme", [](AddDlgOk& f) { f.OpenNew("gopher://h/a.txt"); },
       "URL error: now support HTTP/FTP/MMS/MMST/MMSU/RTSP/PNM"},
      {"empty folder",
       [](AddDlgOk& f) {
         f.OpenNew("http://h/a.zip");
         f.win->DownToPathList->setEditText("  ");
       },
       "please input save folder"},
      {"empty folder of a list",
       [](AddDlgOk& f) {
         f.OpenList({Entry("http://h/a.zip"), Entry("http://h/b.zip")});
         // A list has a folder box of its own, separate from the one for a single URL.
         f.win->MultiDownToPathList->setEditText("");
       },
       "please input save folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the messages of the previous case, so that the count of 1 below belongs to this one.
    ui.Clear();
    c.fill(*this);
    win->ButtOKClick();
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], c.message);
    EXPECT_TRUE(win->isVisible());
    EXPECT_EQ(Tasks.Count(), 0);
    EXPECT_EQ(CountPosted(kStartQueued), 0);
    // For the two clip cases the dialog also turns to the sheet that holds the wrong times. They
    // are recognised by the start of their message.
    if (std::string(c.message).rfind("<Start", 0) == 0) EXPECT_EQ(win->AddParamPage->currentWidget(), win->MediaClipSheet);
    // A refusal leaves the window open; closing it lets the next case show it afresh.
    win->ButtCancelClick();
  }
}

// Follows one URL from the filled controls through OK into the task record, the waiting queue, the
// posted messages, the folder history and the view.
TEST_F(AddDlgOk, NewTaskIsQueuedAndSaved) {
  VKFileCategory c;
  c.CategoryId = 31;
  c.ParentCategoryId = ciDownloaded;
  c.DisplayName = "Docs";
  FileCategories.push_back(c);
  OpenNew("http://example.com/files/report%20final.pdf");
  // The suggested name is the last part of the URL with %20 decoded to a blank. The next line
  // replaces it, to show that a typed name wins over the suggestion.
  EXPECT_EQ(T(win->SaveAsName->text()), "report final.pdf");
  win->SaveAsName->setText("Report 1.pdf");
  // Index 1 picks the category added above; its id ends up in the task as the text "31".
  win->CategoryComboBox->setCurrentIndex(1);
  win->DownMemo->setPlainText("quarterly");
  win->PellsQuan->setValue(4);
  win->authentication->setChecked(true);
  win->AuthName->setText("user");
  win->AuthPassword->setText("pass");
  win->Referer->setText(" http://example.com/ ");
  win->CheckAtOnceDownload->setChecked(true);
  // The tree widget takes ownership of the item, so it isn't deleted here.
  win->MirrorURLList->addTopLevelItem(new QTreeWidgetItem({"http://mirror.example/report.pdf"}));
  win->ButtOKClick();

  EXPECT_TRUE(Messages().empty());
  EXPECT_FALSE(win->isVisible());
  ASSERT_EQ(Tasks.Count(), 1);
  const DownTaskInfo& t = Task(1);
  EXPECT_EQ(t.URL, "http://example.com/files/report final.pdf");
  EXPECT_EQ(t.ProtocolKind, pkHttp);
  EXPECT_EQ(t.SaveDir, saveDir);
  EXPECT_EQ(t.SaveName, "Report 1.pdf");
  EXPECT_EQ(t.TypedName, "Report 1.pdf");
  EXPECT_EQ(t.LocalFile, saveDir + "Report 1.pdf");
  EXPECT_EQ(t.CategoryText, "31");
  EXPECT_EQ(t.Memo, "quarterly");
  EXPECT_EQ(t.ThreadCount, 4);
  // There is one connection log per thread, so this size has to follow PellsQuan.
  EXPECT_EQ(t.ConnLogs.size(), 4u);
  EXPECT_EQ(t.UseAuthentication, 1);
  EXPECT_EQ(t.AuthName, "user");
  EXPECT_EQ(t.AuthPassword, "pass");
  EXPECT_EQ(t.Referer, "http://example.com/");
  EXPECT_EQ(t.UserAgent, kDefaultUserAgent);
  EXPECT_EQ(t.State, tsQueued);
  EXPECT_EQ(t.StateText, TaskStateText(1));
  EXPECT_EQ(t.TaskId, 1);
  EXPECT_EQ(t.OrderNo, 1);
  EXPECT_TRUE(t.ScheduleText.empty());
  ASSERT_EQ(t.Mirrors.size(), 1u);
  EXPECT_EQ(t.Mirrors[0].MirrorUrl, "http://mirror.example/report.pdf");
  EXPECT_EQ(t.MirrorCount, 1);
  // The queue holds task numbers as text, and numbering starts at 1.
  EXPECT_EQ(WaitingQueue.Snapshot(), std::vector<std::string>{"1"});
  EXPECT_EQ(WaitingTaskCount, 1);
  EXPECT_EQ(CountPosted(kStartQueued), 1);
  EXPECT_EQ(CountPosted(kSaveTaskList), 1);
  ASSERT_GT(FolderHistory.Count(), 0);
  EXPECT_EQ(FolderHistory[0], saveDir);
  EXPECT_EQ(view.refreshed, std::vector<int>{1});
  EXPECT_GE(view.categoryRepaints, 1);
  // Whatever the dialog did to the clipboard watch while it was open, its last call must leave the
  // watch on.
  EXPECT_TRUE(clipboardWatch.back());
}

// A schedule stores the date and lists the task but leaves it stopped and out of the waiting
// queue. With neither box checked, the task is stopped and in neither list.
TEST_F(AddDlgOk, ScheduledOrStoppedStartChoices) {
  OpenNew("http://example.com/a.zip");
  win->CheckDownloadScheduler->setChecked(true);
  win->PlanDownYear->setValue(2024);
  win->PlanDownMonth->setValue(3);
  win->PlanDownDay->setValue(7);
  win->ButtOKClick();
  ASSERT_EQ(Tasks.Count(), 1);
  EXPECT_EQ(Task(1).ScheduleText, "20240307");
  EXPECT_EQ(Task(1).State, tsStopped);
  EXPECT_TRUE(WaitingQueue.Empty());
  EXPECT_EQ(ScheduledTasks.Snapshot(), std::vector<std::string>{"1"});
  EXPECT_EQ(ScheduledTaskCount, 1);

  OpenNew("http://example.com/b.zip");
  // The window is the one used for the first task, so both boxes are set by hand and the result
  // doesn't depend on what reopening leaves in them.
  win->CheckDownloadScheduler->setChecked(false);
  win->CheckAtOnceDownload->setChecked(false);
  win->ButtOKClick();
  ASSERT_EQ(Tasks.Count(), 2);
  EXPECT_EQ(Task(2).State, tsStopped);
  EXPECT_TRUE(Task(2).ScheduleText.empty());
  EXPECT_TRUE(WaitingQueue.Empty());
  EXPECT_EQ(ScheduledTasks.Count(), 1);
  EXPECT_EQ(Task(2).OrderNo, 2);
  EXPECT_EQ(Task(2).TaskId, 2);
}

// Calls AcceptAddDialog without a window to check how URL, kind and settings shape the record. An
// "auth=" parameter or kind 5 cuts the threads from 6 to 1. On the video host "&range=0-99" is
// removed when another parameter follows and kept when it comes last. NameFixed is 1 for an ftp
// folder and when local folders are made from the URL.
TEST_F(AddDlgOk, RecordRulesOfANewTask) {
  // The last three rows rely on this host being known.
  KnownSites.VideoHost = "video.example";
  const struct {
    const char* name;
    const char* url;
    int kind;
    int pells;
    uint8_t createFolders;
    const char* storedUrl;
    int threads;
    int lengthMode;
    uint8_t nameFixed;
    const char* localTail;
  } cases[] = {
      {"ftp folder", "ftp://ftp.example/pub/dir/", 0, 3, 0, "ftp://ftp.example/pub/dir/", 3, 1, 1, ""},
      {"ftp file goes into the chosen folder", "FTP://ftp.example/pub/f.iso", 0, 2, 0, "FTP://ftp.example/pub/f.iso", 2,
       0, 0, ""},
      {"ftp file with url folders", "FTP://ftp.example/pub/f.iso", 0, 2, 1, "FTP://ftp.example/pub/f.iso", 2, 0, 1,
       "pub/f.iso"},
      {"http with url folders", "http://h.example/a/b/c.mp3", 0, 2, 1, "http://h.example/a/b/c.mp3", 2, 0, 1,
       "a/b/c.mp3"},
      {"auth parameter", "http://h.example/get?auth=1&f=x.bin", 0, 6, 0, "http://h.example/get?auth=1&f=x.bin", 1, 0,
       0, ""},
      {"flash video", "http://www.video.example/watch?v=abc", 5, 6, 0, "http://www.video.example/watch?v=abc", 1, 0,
       0, ""},
      {"range removed", "http://www.video.example/v?id=1&range=0-99&sig=2", 0, 2, 0,
       "http://www.video.example/v?id=1&sig=2", 2, 0, 0, ""},
      {"last range kept", "http://www.video.example/v?id=1&range=0-99", 0, 2, 0,
       "http://www.video.example/v?id=1&range=0-99", 2, 0, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round starts from an empty store, so Task(1) is the task of this case. The hooks are
    // installed again after the reset, in the same order as in SetUp.
    ResetTaskStoreForTest();
    InstallUrlTaskHooks();
    CreatelocalfolderrefertoURL = c.createFolders;
    TAddDialogInput in;
    in.OpenMode = 0;
    in.Url = c.url;
    in.StreamKind = c.kind;
    in.Folder = saveDir;
    in.SaveAsName = "";
    in.PellsQuan = c.pells;
    const TOkResult r = AcceptAddDialog(in);
    ASSERT_TRUE(r.Close);
    ASSERT_EQ(Tasks.Count(), 1);
    const DownTaskInfo& t = Task(1);
    EXPECT_EQ(t.URL, c.storedUrl);
    EXPECT_EQ(t.ThreadCount, c.threads);
    EXPECT_EQ(t.LengthMode, c.lengthMode);
    EXPECT_EQ(t.NameFixed, c.nameFixed);
    EXPECT_EQ(t.StreamKind, c.kind);
    EXPECT_TRUE(IsPathInside(saveDir, t.LocalFile)) << t.LocalFile;
    EXPECT_FALSE(t.SaveName.empty());
    if (*c.localTail) {
      const std::string tail = c.localTail;
      EXPECT_EQ(t.LocalFile.substr(t.LocalFile.size() - tail.size()), tail) << t.LocalFile;
      // The tail could also match a file placed directly in the folder; this makes sure that the
      // URL's folders are really part of the path.
      EXPECT_NE(t.LocalFile, saveDir + t.SaveName);
    } else if (c.nameFixed == 0) {
      // Without fixed names the file lies directly in the chosen folder. The ftp folder row has no
      // tail and a fixed name, so for its path just the check that it lies inside the folder
      // applies.
      EXPECT_EQ(t.LocalFile, saveDir + t.SaveName);
    }
  }
  CreatelocalfolderrefertoURL = 0;
}

// Decoded, the URL path reads "../../../etc/passwd", and the typed name climbs upwards as well.
// Even with folders made from the URL, the local file has to stay below the chosen folder and the
// save name may hold no slash.
TEST_F(AddDlgOk, NamesFromUrlsStayInsideTheFolder) {
  CreatelocalfolderrefertoURL = 1;
  TAddDialogInput in;
  in.OpenMode = 0;
  in.Url = "http://h.example/%2e%2e/..%2f..%2fetc/passwd";
  in.Folder = saveDir;
  in.SaveAsName = "../../escape";
  in.PellsQuan = 1;
  ASSERT_TRUE(AcceptAddDialog(in).Close);
  ASSERT_EQ(Tasks.Count(), 1);
  EXPECT_TRUE(IsPathInside(saveDir, Task(1).LocalFile)) << Task(1).LocalFile;
  EXPECT_EQ(Task(1).SaveName.find('/'), std::string::npos);
}

TEST_F(AddDlgOk, ThreeListedUrlsBecomeThreeQueuedTasks) {
  // The four entries cover a given name, a local path, a stream and an ftp file. Where no name is
  // given, the last part of the URL is used.
  OpenList({Entry("http://a.example/x/one.mp3", "first.mp3"), Entry("/home/user/local.mp3"),
            Entry("mms://b.example/live/two.wmv"), Entry("ftp://c.example/pub/three.zip")});
  ASSERT_TRUE(win->CheckAtOnceDownload->isChecked());
  win->PellsQuan->setValue(3);
  win->ButtOKClick();

  EXPECT_TRUE(Messages().empty());
  EXPECT_FALSE(win->isVisible());
  ASSERT_EQ(Tasks.Count(), 3);  // the local path is not a URL and is skipped
  const char* names[] = {"first.mp3", "two.wmv", "three.zip"};
  const int kinds[] = {0, 1, 0};
  // Skipping the local path leaves no gap: the mms row is third of the four entries but becomes
  // task 2. Its scheme also selects kind 1, while the other two stay at 0.
  for (int i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    const DownTaskInfo& t = Task(i);
    EXPECT_EQ(t.SaveName, names[i - 1]);
    EXPECT_EQ(t.LocalFile, saveDir + names[i - 1]);
    EXPECT_EQ(t.StreamKind, kinds[i - 1]);
    EXPECT_EQ(t.State, tsQueued);
    EXPECT_EQ(t.TaskId, i);
    EXPECT_EQ(t.OrderNo, i);
    EXPECT_EQ(t.ThreadCount, 3);
    EXPECT_EQ(t.CategoryText, "30");
    EXPECT_EQ(t.ActualProtocolKind, -1);
  }
  EXPECT_EQ(Task(2).ProtocolKind, pkMms);
  EXPECT_EQ(WaitingQueue.Snapshot(), (std::vector<std::string>{"1", "2", "3"}));
  // The batch posts one start and one save message, not one per task.
  EXPECT_EQ(CountPosted(kStartQueued), 1);
  EXPECT_EQ(CountPosted(kSaveTaskList), 1);
  EXPECT_EQ(FolderHistory[0], saveDir);
}

TEST_F(AddDlgOk, UncheckedAndScheduledRows) {
  OpenList({Entry("http://a.example/1.bin"), Entry("http://a.example/2.bin"), Entry("http://a.example/3.bin")});
  // Rows count from 0, so this unchecks 2.bin; 3.bin then becomes task 2.
  win->MultiUrlList->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
  win->CheckDownloadScheduler->setChecked(true);
  win->PlanDownYear->setValue(2030);
  win->PlanDownMonth->setValue(1);
  win->PlanDownDay->setValue(2);
  win->ButtOKClick();
  ASSERT_EQ(Tasks.Count(), 2);
  EXPECT_EQ(Task(2).URL, "http://a.example/3.bin");
  for (int i = 1; i <= 2; ++i) {
    EXPECT_EQ(Task(i).State, tsStopped);
    EXPECT_EQ(Task(i).ScheduleText, "20300102");
  }
  EXPECT_TRUE(WaitingQueue.Empty());
  EXPECT_EQ(ScheduledTasks.Snapshot(), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(ScheduledTaskCount, 2);
}

TEST_F(AddDlgOk, ZipRowsKeepTheirOwn64BitRanges) {
  // Builds an entry for one member of the archive. The entries share one URL and differ in member
  // name and range.
  auto zipEntry = [](const std::string& name, int64_t start, int64_t end) {
    NotifyWinInfo e;
    e.Text1 = "http://files.example/huge.zip";
    e.Text2 = name;
    e.Text4 = name;
    e.Text5 = std::to_string(start);
    e.Text6 = std::to_string(end);
    e.Text7 = name;
    return e;
  };
  // The helper would write "0" for both ends, which is still a number. Clearing the texts is what
  // makes this row one without a range.
  NotifyWinInfo noRange = zipEntry("c.txt", 0, 0);
  noRange.Text5.clear();
  noRange.Text6.clear();
  PendingUrls = {zipEntry("a.bin", 5000000001LL, 5000100000LL), zipEntry("b.bin", 6000000001LL, 6000000500LL),
                 noRange};
  PendingUrlCount = 3;
  // The range given here belongs to the focused member and serves as the fallback for rows that
  // bring none.
  PrepareZipEntriesDialog(*win, "a.bin", "zip-pw", 7000000001LL, 7000000100LL);
  Show();
  EXPECT_EQ(T(win->ZipPassword->text()), "zip-pw");
  win->ButtOKClick();
  ASSERT_EQ(Tasks.Count(), 3);
  // For a zip member the clip fields carry its range instead of times, which is why SaveClip stays
  // 0 below. The values are beyond 32 bits on purpose.
  EXPECT_EQ(Task(1).ClipStartMs, 5000000001LL);
  EXPECT_EQ(Task(1).ClipEndMs, 5000100000LL);
  EXPECT_EQ(Task(2).ClipStartMs, 6000000001LL);
  EXPECT_EQ(Task(2).ClipEndMs, 6000000500LL);
  EXPECT_EQ(Task(3).ClipStartMs, 7000000001LL);  // a row without its own range takes the focused one
  EXPECT_EQ(Task(1).ZipMemberName, "a.bin");
  EXPECT_EQ(Task(1).ZipPassword, "zip-pw");
  EXPECT_EQ(Task(1).SaveClip, 0);
}

TEST_F(AddDlgOk, LongListsShowTheProgressWindow) {
  // Tests both sides of the limit: 50 rows still run without the progress window, 60 rows open and
  // close it once. Hiding the dialog and processing messages once per row happen in both runs.
  for (const int rows : {50, 60}) {
    SCOPED_TRACE(rows);
    ResetTaskStoreForTest();
    InstallUrlTaskHooks();
    TAddDialogInput in;
    in.OpenMode = 2;
    in.Folder = saveDir;
    in.PellsQuan = 1;
    for (int k = 0; k < rows; ++k) {
      TUrlListRow r;
      r.Url = "http://h.example/f" + std::to_string(k) + ".bin";
      in.Rows.push_back(r);
    }
    int shown = 0, closed = 0, hidden = 0, processed = 0;
    std::vector<int> positions;
    // The callbacks take the place of the real windows and just count their calls. They refer to
    // the locals above, which therefore have to live until AcceptAddDialog returns.
    TListProgress p;
    p.Show = [&] { ++shown; };
    p.Close = [&] { ++closed; };
    p.HideDialog = [&] { ++hidden; };
    p.Position = [&](int v) { positions.push_back(v); };
    p.ProcessMessages = [&] { ++processed; };
    const TOkResult r = AcceptAddDialog(in, p);
    EXPECT_TRUE(r.Close);
    EXPECT_EQ(Tasks.Count(), rows);
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(processed, rows);
    EXPECT_EQ(shown, rows > 50 ? 1 : 0);
    EXPECT_EQ(closed, rows > 50 ? 1 : 0);
    if (rows > 50) {
      ASSERT_EQ(static_cast<int>(positions.size()), rows);
      // The position is a whole percentage: with 60 rows the first step is 100 / 60 = 1, and the
      // last one reaches exactly 100.
      EXPECT_EQ(positions.front(), 100 / rows);
      EXPECT_EQ(positions.back(), 100);
    } else {
      EXPECT_TRUE(positions.empty());
    }
  }
}

// --- Editing a task ----------------------------------------------------------------------------------

TEST_F(AddDlgOk, EditingAStoppedTaskChangesItAndQueuesIt) {
  const int i = AddPlain("http://example.com/a/old.zip");
  ASSERT_EQ(Task(i).State, tsStopped);
  // The name can be changed here because nothing has been downloaded yet; a task with data keeps
  // its name.
  ASSERT_EQ(Task(i).DownloadedSize, 0);
  PrepareTaskProperties(*win, i);
  Show();
  win->DownURL->setText("http://example.com/b/new.zip");
  win->SaveAsName->setText("renamed.zip");
  win->DownMemo->setPlainText("edited");
  win->PellsQuan->setValue(3);
  win->CheckAtOnceDownload->setChecked(true);
  win->ButtOKClick();

  EXPECT_TRUE(Messages().empty());
  EXPECT_FALSE(win->isVisible());
  ASSERT_EQ(Tasks.Count(), 1);
  const DownTaskInfo& t = Task(i);
  EXPECT_EQ(t.URL, "http://example.com/b/new.zip");
  EXPECT_EQ(t.SaveName, "renamed.zip");
  EXPECT_EQ(t.LocalFile, t.SaveDir + "renamed.zip");
  EXPECT_EQ(t.Memo, "edited");
  EXPECT_EQ(t.ThreadCount, 3);
  // Changing the thread count of an existing task must resize its logs too.
  EXPECT_EQ(t.ConnLogs.size(), 3u);
  EXPECT_EQ(t.State, tsWaiting);  // resumes: no fresh start was asked
  EXPECT_EQ(WaitingQueue.Snapshot(), std::vector<std::string>{"1"});
  EXPECT_EQ(CountPosted(kStartQueued), 1);
  EXPECT_EQ(SavePending, 1);
}

TEST_F(AddDlgOk, EditingARunningTaskIsRefused) {
  const int i = AddPlain("http://example.com/a/run.zip");
  Task(i).Memo = "before";
  PrepareTaskProperties(*win, i);
  Show();
  // The state changes after the dialog was filled, as if the task had started while it was open.
  // So the refusal has to come from a check at OK and not from one at opening.
  Task(i).State = tsRunning;
  win->DownMemo->setPlainText("after");
  win->ButtOKClick();
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0], "Downoading the URL, can not update it");
  // Unlike the refusals for a new task, this one closes the dialog.
  EXPECT_FALSE(win->isVisible());
  EXPECT_EQ(Task(i).Memo, "before");
  EXPECT_EQ(CountPosted(kStartQueued), 0);
}

// Every box of the advanced sheet is an edit: on a running task it is refused with the message,
// never dropped without a word.
TEST_F(AddDlgOk, AdvancedBoxesOfARunningTaskAreRefusedWithAMessage) {
  // The table holds pointers to members, so one loop can drive four different boxes of whichever
  // window object the fixture made.
  const struct {
    const char* name;
    QCheckBox* TAddDownTaskWin::*box;
  } cases[] = {
      {"split and tag songs", &TAddDownTaskWin::CheckSplitTagSongs},
      {"optimal image quality", &TAddDownTaskWin::CheckOptimalImageQuality},
      {"RealMedia streaming response", &TAddDownTaskWin::CBoxRealMediaStreamingResponse},
      {"download all links", &TAddDownTaskWin::AutoDownloadUrls},
  };
  const int i = AddPlain("http://example.com/a/run.mp3");
  const DownTaskInfo& t0 = Task(i);
  // Copies the values, because t0 refers to the live task and would show a wrong write as well.
  const std::array<int, 4> flags{t0.SplitTagSongs, t0.OptimalImageQuality, t0.RealMediaStreamingResponse,
                                 t0.AutoDownloadUrls};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui.Clear();
    // The previous round left the task running; it must be stopped again before the dialog opens.
    Task(i).State = tsStopped;
    PrepareTaskProperties(*win, i);
    Show();
    Task(i).State = tsRunning;
    QCheckBox* box = (*win).*c.box;
    // Flipping the box, instead of setting a fixed value, guarantees a change whatever the task
    // started with.
    box->setChecked(!box->isChecked());
    win->ButtOKClick();
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], "Downoading the URL, can not update it");
    EXPECT_FALSE(win->isVisible());
    const DownTaskInfo& t = Task(i);
    // Compares the four flags together, so a write to a neighbouring flag is noticed too. The
    // extra parentheses keep the commas of the braces from splitting the macro's arguments.
    EXPECT_EQ((std::array<int, 4>{t.SplitTagSongs, t.OptimalImageQuality, t.RealMediaStreamingResponse,
                                  t.AutoDownloadUrls}),
              flags);
  }
}

// A running task whose dialog holds no edit of the user gets what the dialog holds, as any
// task does; the values that need no edit handler (referer, user agent) are written.
TEST_F(AddDlgOk, AnUneditedRunningTaskIsWritten) {
  const int i = AddPlain("http://example.com/a/run.zip");
  Task(i).Referer = "http://old.example/";
  PrepareTaskProperties(*win, i);
  Show();
  // Set after Show, so the dialog was filled from a stopped task and OK meets a running one.
  Task(i).State = tsRunning;
  win->Referer->setText("http://new.example/page");
  win->AgentList->setEditText("TestAgent/1.0");
  win->ButtOKClick();
  EXPECT_TRUE(Messages().empty());
  EXPECT_FALSE(win->isVisible());
  EXPECT_EQ(Task(i).Referer, "http://new.example/page");
  EXPECT_EQ(Task(i).UserAgent, "TestAgent/1.0");
  EXPECT_EQ(Task(i).State, tsRunning);
  // The task is running already, so saving its values must not ask for another start.
  EXPECT_EQ(CountPosted(kStartQueued), 0);
}

TEST_F(AddDlgOk, ChangingTheStreamKindAsksFirst) {
  const int i = AddPlain("http://example.com/a/clip.wmv");
  Task(i).ScheduleText = "20991231";
  // The schedule is set up by hand, so its three places have to agree: the date in the task, its
  // number in the list and the recounted total.
  ScheduledTasks.Add("1");
  RecountTaskCounters();

  // No: the dialog stays and nothing changes.
  ui.QueueAnswer(IDNO);
  PrepareTaskProperties(*win, i);
  Show();
  win->DownloadStreamFlag->setCurrentIndex(1);
  win->CheckAtOnceDownload->setChecked(true);
  win->ButtOKClick();
  // The question comes before anything is written, so after No the kind and state are unchanged
  // even though start at once was checked.
  ASSERT_EQ(ui.Count(testsupport::TRecordingUi::TCallKind::MessageBox), 1u);
  EXPECT_EQ(Messages()[0], "You have changed the \"streams\", the URL will be downloaded again, continues?");
  EXPECT_TRUE(win->isVisible());
  EXPECT_EQ(Task(i).StreamKind, 0);
  EXPECT_EQ(Task(i).State, tsStopped);

  // Yes: a fresh download, queued with state 6; the schedule goes.
  ui.QueueAnswer(IDYES);
  // The dialog stayed open with its choices, so a second click is enough to ask again.
  win->ButtOKClick();
  EXPECT_FALSE(win->isVisible());
  EXPECT_EQ(Task(i).StreamKind, 1);
  // A fresh download is queued as tsQueued, while an edit that merely resumes a task gives
  // tsWaiting.
  EXPECT_EQ(Task(i).State, tsQueued);
  EXPECT_TRUE(Task(i).ScheduleText.empty());
  EXPECT_TRUE(ScheduledTasks.Empty());
  EXPECT_EQ(ScheduledTaskCount, 0);
  EXPECT_TRUE(DirectoryExists(Task(i).SaveDir));  // the local file was prepared again
  EXPECT_EQ(WaitingQueue.Snapshot(), std::vector<std::string>{"1"});
}

TEST_F(AddDlgOk, ScheduleBookkeepingOfEdits) {
  // Tasks 1 and 2 are scheduled and task 3 has failed, so the edits below cover removing from the
  // list and adding to it.
  const int a = AddPlain("http://example.com/a.zip");
  const int b = AddPlain("http://example.com/b.zip");
  Task(a).ScheduleText = "20991231";
  Task(b).ScheduleText = "20991231";
  ScheduledTasks.Add("1");
  ScheduledTasks.Add("2");
  const int e = AddPlain("http://example.com/e.zip");
  Task(e).State = tsError;
  RecountTaskCounters();
  ASSERT_EQ(ErrorTaskCount, 1);

  // Clearing the schedule of the first listed task removes it.
  PrepareTaskProperties(*win, a);
  Show();
  ASSERT_TRUE(win->CheckDownloadScheduler->isChecked());
  win->CheckDownloadScheduler->setChecked(false);
  win->ButtOKClick();
  EXPECT_TRUE(Task(a).ScheduleText.empty());
  // Task 1 is the first entry of the list, the position a search that treats index 0 as "not
  // found" would miss.
  EXPECT_EQ(ScheduledTasks.Snapshot(), std::vector<std::string>{"2"});

  // A failed task that gets a schedule is stopped and listed.
  PrepareTaskProperties(*win, e);
  Show();
  win->CheckDownloadScheduler->setChecked(true);
  win->PlanDownYear->setValue(2031);
  win->PlanDownMonth->setValue(5);
  win->PlanDownDay->setValue(6);
  win->ButtOKClick();
  EXPECT_EQ(Task(e).State, tsStopped);
  EXPECT_EQ(Task(e).ScheduleText, "20310506");
  // The failed task joins at the end of the list. Its move from error to stopped has to lower the
  // error count as well, or the totals would no longer fit the states.
  EXPECT_EQ(ScheduledTasks.Snapshot(), (std::vector<std::string>{"2", "3"}));
  EXPECT_EQ(ErrorTaskCount, 0);
  EXPECT_EQ(ScheduledTaskCount, 2);
}

TEST_F(AddDlgOk, EditKeepsTheNameOfATaskWithDataAndTheRangeOfAZipEntry) {
  const int i = AddPlain("http://example.com/big.zip");
  DownTaskInfo& t = Task(i);
  // Data already on disk is what locks the name; with 0 bytes the same edit would rename the task.
  t.DownloadedSize = 4096;
  t.ZipMemberName = "inner.bin";
  t.ClipStartMs = 5000000001LL;
  t.ClipEndMs = 5000100000LL;
  const std::string oldName = t.SaveName;
  PrepareTaskProperties(*win, i);
  // The range is taken over while preparing, before the window is shown.
  EXPECT_EQ(win->ZipRangeStart, 5000000001LL);
  Show();
  win->SaveAsName->setText("other.zip");  // the box is disabled; a change must not reach the task
  win->DownMemo->setPlainText("m");
  win->ButtOKClick();
  EXPECT_EQ(t.SaveName, oldName);
  EXPECT_EQ(t.Memo, "m");
  // Changing just the memo must leave both ends of the range as they were, including their part
  // above 32 bits.
  EXPECT_EQ(t.ClipStartMs, 5000000001LL);
  EXPECT_EQ(t.ClipEndMs, 5000100000LL);
}
