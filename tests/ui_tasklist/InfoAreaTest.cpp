// The information area below the task list: the texts of its information rows, which log lines
// count as a failure, and, offscreen, the sheets of a shown main window: a failed task's reason
// in the rows and its connection logs, the per-connection buttons, the mirror and MP3 sheets,
// the reset on a category change, a refresh that redraws only what changed, and the titles of
// the task list's columns over their columns.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAction>
#include <QHeaderView>
#include <QTabWidget>
#include <QTreeWidget>

#include <string>
#include <vector>

#include "app/core/InterfaceTexts.h"
#include "app/engine/DelvorThread.h"
#include "app/engine/TaskDriver.h"
#include "app/protocols/http/HttpPaneHooks.h"
#include "app/ui/main/TaskInfoTexts.h"
#include "app/ui/main/TaskListTexts.h"
#include "tests/ui_tasklist/TaskPageFixture.h"

namespace {

// --- The rows' texts ------------------------------------------------------------------------------

TEST(TaskInfoTexts, CaptionsInRowOrder) {
  ResetInterfaceTexts();
  const std::vector<std::string> want = {"File Name", "Status", "Last Error", "Size",    "Ripped",  "Speed",
                                         "Used Time", "Need Time", "URL",     "Save to", "Threads", "Resumable"};
  ASSERT_EQ(static_cast<int>(want.size()), kTaskInfoRowCount);
  for (int r = 0; r < kTaskInfoRowCount; ++r) EXPECT_EQ(TaskInfoCaption(r), want[static_cast<size_t>(r)]) << r;
}

TEST(TaskInfoTexts, ValuesFollowStateAndCounters) {
  ResetInterfaceTexts();
  struct TCase {
    const char* name;
    int32_t state;
    int64_t size, received;
    int32_t percent, speed, elapsed, remaining;
    uint8_t live;
    int32_t resumable;
    std::string failure;
    // Expected: status, last error, size, ripped, speed, used time, need time, resumable.
    std::vector<std::string> want;
  };
  const TCase cases[] = {
      {"running", tsRunning, 209715200, 104857600, 50, 2048, 3725, 60, 0, 1, "12:00:01|HTTP/1.1 503 Service Unavailable",
       {"Ripping ...", "HTTP/1.1 503 Service Unavailable", "200.00M", "100.00M (50%)", "2.0k/s", "1:02:05", "0:01:00", "Yes"}},
      {"running without size", tsRunning, 0, 5120, 0, 0, 4, -1, 1, 0, "",
       {"Ripping ...", "", "Unknown", "5.00K", "0k/s", "0:00:04", "Unknown", "No"}},
      {"stopped", tsStopped, 0, 0, 0, 999, 0, -1, 0, 1, "09:30:00|Failed to connect host, wait 5 seconds, reconnect",
       {"Stopped", "Failed to connect host, wait 5 seconds, reconnect", "", "", "", "", "", "Yes"}},
      {"failed", tsError, 1000, 10, 1, 0, 70, -1, 0, 1, "10:00:00|530 Login incorrect.",
       {"Error.", "530 Login incorrect.", "1000 Bytes", "10 Bytes (1%)", "", "0:01:10", "", "Yes"}},
      {"failed before any reply gave a size", tsError, 0, 0, 0, 0, 5, -1, 0, 1, "10:00:00|HTTP/1.1 404 Not Found",
       {"Error.", "HTTP/1.1 404 Not Found", "", "", "", "0:00:05", "", ""}},
      {"finished keeps no error", tsFinished, 2048, 2048, 100, 0, 1, -1, 0, 1, "10:00:00|HTTP/1.0 404 File not found",
       {"Rip Finished.", "", "2.00K", "2.00K (100%)", "", "0:00:01", "", "Yes"}},
      {"finished within a second", tsFinished, 4096, 4096, 100, 0, 0, -1, 0, 1, "",
       {"Rip Finished.", "", "4.00K", "4.00K (100%)", "", "0:00:00", "", "Yes"}},
      {"waiting", tsWaiting, 0, 0, 0, 0, 0, -1, 0, 1, "",
       {"Waiting ...", "", "", "", "", "", "", "Yes"}},
  };
  for (const TCase& c : cases) {
    DownTaskInfo t;
    t.State = c.state;
    t.FileSize = c.size;
    t.DownloadedSize = c.received;
    t.Percent = c.percent;
    t.Speed = c.speed;
    t.ElapsedTime = c.elapsed;
    t.RemainingTime = c.remaining;
    t.LiveStream = c.live;
    t.ResumeSupported = c.resumable;
    t.ThreadCount = 3;
    t.SaveName = "talk.ogg";
    t.SaveDir = "/media/save/";
    t.URL = "http://127.0.0.1:8080/talk.ogg";
    const TTaskInfoValues v = TaskInfoValues(t, c.failure);
    const std::vector<std::string> got = {v[irStatus],   v[irLastError], v[irSize],     v[irRipped],
                                          v[irSpeed],    v[irUsedTime],  v[irNeedTime], v[irResumable]};
    EXPECT_EQ(got, c.want) << c.name;
    EXPECT_EQ(v[irFileName], "talk.ogg") << c.name;
    EXPECT_EQ(v[irThreads], "3") << c.name;
    EXPECT_EQ(v[irSaveTo], "/media/save/") << c.name << ": without a local file the save folder";
    EXPECT_EQ(v[irUrl], "http://127.0.0.1:8080/talk.ogg") << c.name;
  }
}

TEST(TaskInfoTexts, UrlPasswordIsMaskedAndFolderComesFromTheLocalFile) {
  DownTaskInfo t;
  t.URL = "ftp://anna:s3cr3t@127.0.0.1/pub/a.iso";
  t.SaveDir = "/elsewhere/";
  t.LocalFile = "/media/save/127.0.0.1/pub/a.iso";
  const TTaskInfoValues v = TaskInfoValues(t, "");
  EXPECT_EQ(v[irUrl].find("s3cr3t"), std::string::npos) << v[irUrl];
  EXPECT_NE(v[irUrl].find("127.0.0.1/pub/a.iso"), std::string::npos) << v[irUrl];
  EXPECT_EQ(v[irSaveTo], "/media/save/127.0.0.1/pub/");
}

TEST(TaskInfoTexts, DurationsAndLogLineSplit) {
  EXPECT_EQ(DurationText(0), "");
  EXPECT_EQ(DurationText(-3), "");
  EXPECT_EQ(DurationText(59), "0:00:59");
  EXPECT_EQ(DurationText(3600), "1:00:00");
  EXPECT_EQ(DurationText(90061), "25:01:01");
  std::string time, text;
  SplitLogLine("12:34:56|GET /a|b HTTP/1.1", time, text);
  EXPECT_EQ(time, "12:34:56");
  EXPECT_EQ(text, "GET /a|b HTTP/1.1");
  SplitLogLine("no time", time, text);
  EXPECT_EQ(time, "");
  EXPECT_EQ(text, "no time");
}

// --- Failure lines of the connection logs ---------------------------------------------------------

TEST(ConnLogFailures, ReplyLinesThatReportAFailure) {
  const struct {
    const char* line;
    bool failure;
  } cases[] = {
      {"HTTP/1.0 404 File not found", true},
      {"HTTP/1.1 503 Service Unavailable", true},
      {"HTTP/1.1 200 OK", false},
      {"HTTP/1.1 302 Found", false},
      {"HTTP/2 404", true},
      {"RTSP/1.0 454 Session Not Found", true},
      {"ICY 404 Resource Not Available", true},
      {"ICY 200 OK", false},
      {"530 Login incorrect.", true},
      {"550-The file is gone", true},
      {"421", true},
      {"226 Transfer complete.", false},
      {"331 Please specify the password.", false},
      {"5300 bytes", false},
      {"Content-Length: 404", false},
      {"Server: nginx 500", false},
      {"HTTP/ 404 x", false},
      {"http/1.1 404 lower case", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsFailureReplyLine(c.line), c.failure) << c.line;
}

class ConnLogFailureStore : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTaskStoreForTest();
    TAddTaskParams p;
    p.URL = "http://127.0.0.1/a.bin";
    p.SaveDir = "/tmp/";
    task = AddTaskIndex(p);
    Task(task).ThreadCount = 2;
    Task(task).ConnLogs.resize(2);
  }
  void TearDown() override { ResetTaskStoreForTest(); }
  static std::string Text(const std::string& line) {
    std::string time, text;
    SplitLogLine(line, time, text);
    return text;
  }
  int task = 0;
  TDelvorThread th;
};

TEST_F(ConnLogFailureStore, TheEngineLogWriterMarksErrorsAndFailureReplies) {
  AddThreadLogLine(th, task - 1, 0, llCommand, "GET /a.bin HTTP/1.0");
  EXPECT_EQ(LastConnFailureLine(task), "");
  AddThreadLogLine(th, task - 1, 0, llReply, "HTTP/1.0 404 File not found");
  AddThreadLogLine(th, task - 1, 0, llReply, "Content-Length: 335");
  EXPECT_EQ(Text(LastConnFailureLine(task)), "HTTP/1.0 404 File not found") << "the headers after it do not count";
  // A later failure of another connection is the task's last one.
  AddThreadLogLine(th, task - 1, 1, llError, "The downloaded object has changed, please download it again");
  EXPECT_EQ(Text(LastConnFailureLine(task)), "The downloaded object has changed, please download it again");
  // A progress line is no failure.
  AddThreadLogLine(th, task - 1, 1, llProgress, "Start receiving data...");
  EXPECT_EQ(Text(LastConnFailureLine(task)), "The downloaded object has changed, please download it again");
  // Emptying a log forgets its failure: the other connection's is the last one left.
  ClearConnLog(task, 2);
  EXPECT_EQ(Text(LastConnFailureLine(task)), "HTTP/1.0 404 File not found");
  // A start that zeroed the line count empties the log with its next line.
  Task(task).ConnLogs[0].LineCount = 0;
  AddThreadLogLine(th, task - 1, 0, llCommand, "Start connecting host");
  EXPECT_EQ(LastConnFailureLine(task), "");
  EXPECT_EQ(ConnLogLines(task, 1).size(), 1u);
}

TEST_F(ConnLogFailureStore, MarksTellAppendingFromEmptying) {
  const TConnLogMark empty = ConnLogMarkOf(task, 1);
  EXPECT_EQ(empty.Count, 0u);
  AddConnLogLine(task, 1, "one");
  AddConnLogLine(task, 1, "two");
  const TConnLogMark two = ConnLogMarkOf(task, 1);
  EXPECT_EQ(two.Count, 2u);
  EXPECT_EQ(two.Generation, empty.Generation) << "appending keeps the generation";
  EXPECT_EQ(ConnLogLines(task, 1, 1).size(), 1u);
  EXPECT_TRUE(ConnLogLines(task, 1, 2).empty());
  EXPECT_TRUE(ConnLogLines(task, 1, 99).empty());
  ClearConnLog(task, 1);
  AddConnLogLine(task, 1, "a");
  AddConnLogLine(task, 1, "b");
  const TConnLogMark again = ConnLogMarkOf(task, 1);
  EXPECT_EQ(again.Count, 2u);
  EXPECT_NE(again.Generation, two.Generation) << "same count, other lines: the generation tells";
  EXPECT_EQ(ConnLogMarkOf(task, 3), TConnLogMark{}) << "no such connection";
}

// --- The window's information area ----------------------------------------------------------------

class InfoArea : public TaskPage {
 protected:
  void TearDown() override {
    SetHttpPaneHooks({});
    TaskPage::TearDown();
  }
  QString Row(int r) const { return main->InfoListView->topLevelItem(r)->text(1); }
  QString Caption(int r) const { return main->InfoListView->topLevelItem(r)->text(0); }
  void ShowSheet(int code) {
    for (int k = 0; k < main->InfoPageControl->count(); ++k)
      if (TDelvoramain::InfoPageCode(k) == code) main->InfoPageControl->setCurrentIndex(k);
    ASSERT_EQ(InfoPaneTab, code);
  }
  std::vector<std::string> LogRows() const {
    std::vector<std::string> out;
    for (int k = 0; k < main->LogListView->topLevelItemCount(); ++k) {
      const QTreeWidgetItem* item = main->LogListView->topLevelItem(k);
      out.push_back(item->text(0).toStdString() + "|" + item->text(1).toStdString());
    }
    return out;
  }
  int VisibleLogButtons() const {
    int n = 0;
    for (QAction* a : main->LogButtons) n += a->isVisible() ? 1 : 0;
    return n;
  }
  // A task that failed the way the engine logs it: the request, the server's 404, its headers.
  int FailedTask() {
    const int i = Add(tsError, "missing.mp4");
    Task(i).ThreadCount = 1;
    Task(i).ConnLogs.resize(1);
    AddThreadLogLine(th, i - 1, 0, llCommand, "GET /missing.mp4 HTTP/1.0");
    AddThreadLogLine(th, i - 1, 0, llReply, "HTTP/1.0 404 File not found");
    AddThreadLogLine(th, i - 1, 0, llReply, "Content-Type: text/html");
    return i;
  }
  TDelvorThread th;
};

TEST_F(InfoArea, FailedTaskShowsItsReasonInTheRowsAndItsLog) {
  const int i = FailedTask();
  TDelvoramain& w = Shown();
  ASSERT_EQ(w.InfoPageControl->currentIndex(), 0) << "the information sheet is shown first";
  for (int r = 0; r < kTaskInfoRowCount; ++r) {
    EXPECT_EQ(Caption(r).toStdString(), TaskInfoCaption(r));
    EXPECT_EQ(Row(r), "") << "nothing selected: " << r;
  }
  SelectCategory(ciError);
  SelectTasks({i});
  EXPECT_EQ(InfoPaneTask, i) << "the selection is shown at once";
  EXPECT_EQ(Row(irFileName), "missing.mp4");
  EXPECT_EQ(Row(irStatus), "Error.");
  EXPECT_EQ(Row(irLastError), "HTTP/1.0 404 File not found");

  ShowSheet(2);
  const std::vector<std::string> rows = LogRows();
  ASSERT_EQ(rows, ConnLogLines(i, 1)) << "each line split into its time and its text";
  EXPECT_NE(rows[1].find("|HTTP/1.0 404 File not found"), std::string::npos);
  EXPECT_EQ(VisibleLogButtons(), 1);
  EXPECT_TRUE(w.LogButtons[0]->isChecked());
}

TEST_F(InfoArea, RefreshRedrawsOnlyWhatChanged) {
  const int i = Add(tsRunning, "grow.bin");
  Task(i).ConnLogs.resize(1);
  Task(i).FileSize = 4096;
  TDelvoramain& w = Shown();
  SelectCategory(ciDownloading);
  SelectTasks({i});
  int redrawn = 0;
  QObject::connect(w.InfoListView->model(), &QAbstractItemModel::dataChanged, [&] { ++redrawn; });
  w.ShowTaskInfo(i);
  w.ShowTaskInfo(i);
  EXPECT_EQ(redrawn, 0) << "nothing changed, nothing redrawn";
  Task(i).DownloadedSize = 1024;
  Task(i).Percent = 25;
  w.ShowTaskInfo(i);
  EXPECT_EQ(Row(irRipped), "1.00K (25%)");
  EXPECT_GT(redrawn, 0) << "the changed row";

  ShowSheet(2);
  AddConnLogLine(i, 1, "Start connecting host");
  w.StatTimerTimer();
  ASSERT_EQ(w.LogListView->topLevelItemCount(), 1);
  QTreeWidgetItem* first = w.LogListView->topLevelItem(0);
  AddConnLogLine(i, 1, "Start receiving data...");
  w.StatTimerTimer();
  ASSERT_EQ(w.LogListView->topLevelItemCount(), 2);
  EXPECT_EQ(w.LogListView->topLevelItem(0), first) << "the shown line stays, the new one is appended";
  EXPECT_EQ(w.LogListView->topLevelItem(1)->text(1), "Start receiving data...");
  // An emptied log that has as many lines again is listed anew.
  ClearConnLog(i, 1);
  AddConnLogLine(i, 1, "x");
  AddConnLogLine(i, 1, "y");
  w.StatTimerTimer();
  ASSERT_EQ(w.LogListView->topLevelItemCount(), 2);
  EXPECT_EQ(w.LogListView->topLevelItem(0)->text(1), "x");
}

TEST_F(InfoArea, EachConnectionHasItsButtonAndLog) {
  const int i = Add(tsRunning, "multi.bin");
  Task(i).ThreadCount = 3;
  Task(i).ConnLogs.resize(3);
  AddConnLogLine(i, 1, "first connection");
  AddConnLogLine(i, 3, "third connection");
  const int other = Add(tsRunning, "one.bin");
  TDelvoramain& w = Shown();
  SelectCategory(ciDownloading);
  ShowSheet(2);
  SelectTasks({i});
  EXPECT_EQ(VisibleLogButtons(), 3);
  ASSERT_EQ(w.LogListView->topLevelItemCount(), 1);
  EXPECT_EQ(w.LogListView->topLevelItem(0)->text(1), "first connection");
  w.LogButtons[2]->trigger();
  EXPECT_EQ(InfoPaneConnection, 3);
  EXPECT_TRUE(w.LogButtons[2]->isChecked());
  EXPECT_FALSE(w.LogButtons[0]->isChecked());
  ASSERT_EQ(w.LogListView->topLevelItemCount(), 1);
  EXPECT_EQ(w.LogListView->topLevelItem(0)->text(1), "third connection");
  // Another task starts again at its first connection.
  SelectTasks({other});
  EXPECT_EQ(InfoPaneConnection, 1);
  EXPECT_EQ(VisibleLogButtons(), 1);
  EXPECT_EQ(w.LogListView->topLevelItemCount(), 0);
  // Another list (the live broadcast log window's) is filled the same way.
  QTreeWidget list;
  list.setColumnCount(2);
  w.ShowConnectionLog(i, 3, &list);
  ASSERT_EQ(list.topLevelItemCount(), 1);
  EXPECT_EQ(list.topLevelItem(0)->text(1), "third connection");
}

TEST_F(InfoArea, ACategoryChangeEmptiesTheSheetShown) {
  const int i = Add(tsStopped, "a.bin");
  Task(i).ThreadCount = 2;
  Task(i).ConnLogs.resize(2);
  AddConnLogLine(i, 1, "line");
  TDelvoramain& w = Shown();
  SelectCategory(ciNormal);
  SelectTasks({i});
  EXPECT_EQ(Row(irStatus), "Stopped");
  SelectCategory(ciDownloaded);
  for (int r = 0; r < kTaskInfoRowCount; ++r) EXPECT_EQ(Row(r), "") << r;
  EXPECT_EQ(InfoPaneTask, 0);

  SelectCategory(ciNormal);
  ShowSheet(2);
  SelectTasks({i});
  ASSERT_EQ(VisibleLogButtons(), 2);
  ASSERT_EQ(w.LogListView->topLevelItemCount(), 1);
  SelectCategory(ciDownloaded);
  EXPECT_EQ(w.LogListView->topLevelItemCount(), 0);
  EXPECT_EQ(VisibleLogButtons(), 1) << "only the first connection's button stays";
}

TEST_F(InfoArea, MirrorSheetListsTheMirrorsAndFollowsTheDownload) {
  const int i = Add(tsRunning, "radio.mp3");
  for (const char* url : {"http://a.example/live", "http://user:pw@b.example/live", "http://c.example/live"}) {
    TMirrorInfo m;
    m.MirrorUrl = url;
    Task(i).Mirrors.push_back(m);
  }
  Task(i).Mirrors[2].MirrorState = 3;
  Task(i).MirrorCount = 3;
  TDelvoramain& w = Shown();
  SelectCategory(ciDownloading);
  SelectTasks({i});
  ShowSheet(4);
  ASSERT_EQ(w.MirrorURLList->topLevelItemCount(), 3);
  EXPECT_EQ(w.MirrorURLList->topLevelItem(0)->text(0), "http://a.example/live");
  EXPECT_EQ(w.MirrorURLList->topLevelItem(1)->text(0).toStdString().find("pw"), std::string::npos);
  EXPECT_FALSE(w.MirrorURLList->topLevelItem(0)->isDisabled());
  EXPECT_TRUE(w.MirrorURLList->topLevelItem(2)->isDisabled()) << "a failed mirror is greyed";

  // The download replaces the list (a SHOUTcast playlist) and tells the window.
  Task(i).Mirrors.resize(1);
  Task(i).Mirrors[0].MirrorUrl = "http://d.example/stream";
  Task(i).MirrorCount = 1;
  NotifyMirrorsCleared(i);
  NotifyMirrorAdded(i, "http://d.example/stream");
  ASSERT_EQ(w.MirrorURLList->topLevelItemCount(), 1);
  EXPECT_EQ(w.MirrorURLList->topLevelItem(0)->text(0), "http://d.example/stream");
}

TEST_F(InfoArea, Mp3SheetListsTheSplitTracksAndFollowsTheRecording) {
  const int i = Add(tsRunning, "radio.mp3");
  const struct {
    const char* title;
    int32_t size;
    const char* file;
    int32_t state;
  } tracks[] = {{"Artist - First", 3 * 1048576, "Artist - First.mp3", 2}, {"Artist - Second", 2048, "radio.mp3", 1}};
  for (const auto& tr : tracks) {
    TMP3StreamingLocalInfo m;
    m.TrackTitle = tr.title;
    m.TrackSize = tr.size;
    m.TrackFolder = "/music/";
    m.TrackFileName = tr.file;
    m.TrackState = tr.state;
    Task(i).Mp3Tracks.push_back(m);
  }
  Task(i).Mp3TrackCount = 2;
  TDelvoramain& w = Shown();
  EXPECT_EQ(w.Mp3StreamsList->topLevelItemCount(), 1) << "the list starts with one empty row";
  SelectCategory(ciDownloading);
  SelectTasks({i});
  ShowSheet(5);
  ASSERT_EQ(w.Mp3StreamsList->topLevelItemCount(), 2);
  const QTreeWidgetItem* first = w.Mp3StreamsList->topLevelItem(0);
  EXPECT_EQ(first->text(0), "Artist - First");
  EXPECT_EQ(first->text(1), "3.00M");
  EXPECT_EQ(first->text(2), "/music/");
  EXPECT_EQ(first->text(3), "Artist - First.mp3");
  EXPECT_EQ(first->text(4), "1");
  EXPECT_EQ(w.Mp3StreamsList->topLevelItem(1)->text(1), "2.00K");

  // The recording goes on: the second track grows and ends, a third begins.
  TSplitTrackRow row;
  row.TaskIndex = i;
  row.TrackNo = 2;
  row.Title = "Artist - Second";
  row.SizeText = "1.50M";
  row.Folder = "/music/";
  row.FileName = "Artist - Second.mp3";
  row.Image = 2;
  NotifyTrackSizeChanged(row);
  NotifyTrackFinished(row);
  row.TrackNo = 3;
  row.Title = "Artist - Third";
  row.SizeText = "";
  row.FileName = "radio.mp3";
  row.Image = 1;
  NotifyTrackAdded(row);
  ASSERT_EQ(w.Mp3StreamsList->topLevelItemCount(), 3);
  EXPECT_EQ(w.Mp3StreamsList->topLevelItem(1)->text(1), "1.50M");
  EXPECT_EQ(w.Mp3StreamsList->topLevelItem(1)->text(3), "Artist - Second.mp3");
  EXPECT_EQ(w.Mp3StreamsList->topLevelItem(2)->text(0), "Artist - Third");
  EXPECT_EQ(w.Mp3StreamsList->topLevelItem(2)->text(4), "3");
  // A notice about a task the area does not show changes nothing.
  row.TaskIndex = Add(tsRunning, "other.mp3");
  row.TrackNo = 9;
  NotifyTrackAdded(row);
  EXPECT_EQ(w.Mp3StreamsList->topLevelItemCount(), 3);
}

TEST_F(InfoArea, TaskListColumnTitlesSitOverTheirColumns) {
  const int i = Add(tsRunning, "big.iso");
  Task(i).FileSize = 209715200;
  TDelvoramain& w = Shown();
  SelectCategory(ciDownloading);
  QHeaderView* header = w.PelloryTaskVST->header();
  const char* const titles[] = {"File", "Status", "Convert"};
  const QModelIndex row = w.TaskListModel->IndexOfTask(i);
  ASSERT_TRUE(row.isValid());
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(w.TaskListModel->headerData(c, Qt::Horizontal).toString(), titles[c]) << c;
    ASSERT_FALSE(w.PelloryTaskVST->isColumnHidden(c));
    // The title's cell spans the column's cells (the first column's cells begin after the
    // tree's branch area, which belongs to the first column too).
    const QRect cell = w.PelloryTaskVST->visualRect(w.TaskListModel->index(row.row(), c, row.parent()));
    const int left = header->sectionViewportPosition(c);
    EXPECT_EQ(left + header->sectionSize(c) - 1, cell.right()) << c;
    if (c > 0) EXPECT_EQ(left, cell.left()) << c;
    else EXPECT_LE(left, cell.left());
  }
  // The size shows under "Status"; the conversion column shows its picture only.
  EXPECT_NE(Cell(i, tcStatus).toStdString().find("Size: 200.00M"), std::string::npos);
  EXPECT_EQ(Cell(i, tcConvert), "");
}

// The conversion column is narrow: a conversion that failed gives its whole reason as the cell's
// hint.
TEST_F(InfoArea, AFailedConversionGivesItsReasonAsTheHint) {
  const int failed = Add(tsFinished, "clip.mp4");
  Task(failed).ConvertState = 4;
  Task(failed).ConvertText = "Cannot open the source file: Invalid data found when processing input";
  const int done = Add(tsFinished, "song.mp3");
  Task(done).ConvertState = 2;
  TDelvoramain& w = Shown();
  SelectCategory(ciDownloaded);
  auto hint = [&](int i) {
    const QModelIndex row = w.TaskListModel->IndexOfTask(i);
    return w.TaskListModel->index(row.row(), tcConvert, row.parent()).data(Qt::ToolTipRole).toString().toStdString();
  };
  EXPECT_EQ(hint(failed), "Convert Error. (Cannot open the source file: Invalid data found when processing input)");
  EXPECT_EQ(hint(done), "");
}

}  // namespace
