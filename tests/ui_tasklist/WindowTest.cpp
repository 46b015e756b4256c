// The download page of the main window offscreen: the category tree filters the task list, the
// rows show their texts without touching the records, tasks are dragged onto categories, double
// clicks start, stop and open, and deleting removes the rows and writes the task list file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QTreeView>

#include <memory>

#include "app/core/Categories.h"
#include "app/core/InterfaceTexts.h"
#include "app/core/TaskList.h"
#include "app/core/WindowMessages.h"
#include "app/ui/main/CategoryTreeRules.h"
#include "app/ui/main/TaskCommands.h"
#include "app/ui/main/TaskListModel.h"
#include "app/ui/main/TaskListTexts.h"
#include "app/ui/main/UDelvoraMain.h"
#include "tests/support/UiFakes.h"
#include "tests/ui_main/MainWindowFixture.h"
#include "tests/ui_tasklist/TaskPageFixture.h"

using testsupport::TRecordingUi;

namespace {

// Add puts a task in category 30 unless a third argument names another. Under the category
// selected at start, the stopped and the failed task are listed and the finished one is left out,
// so Rows() holds two of the three indices, in the order they were added.
TEST_F(TaskPage, ShowListsTheUnfinishedTasksAndTheTreeEveryCategory) {
  const int stopped = Add(tsStopped, "a.mp3");
  const int done = Add(tsFinished, "b.mp3");
  const int err = Add(tsError, "c.mp3");
  TDelvoramain& w = Shown();
  EXPECT_EQ(Rows(), (std::vector<int>{stopped, err}));
  (void)done;
  // Every live category has its node, user categories below Downloaded.
  for (const VKFileCategory& c : FileCategories)
    EXPECT_TRUE(w.CategoryTreeModel->IndexOfPosition(CategoryIndexById(c.CategoryId)).isValid()) << c.CategoryId;
  // CategoryIndexById gives a position that starts at 1. The tree model takes it as it is, while
  // direct access to FileCategories has to subtract 1.
  const QModelIndex music = w.CategoryTreeModel->IndexOfPosition(CategoryIndexById(31));
  EXPECT_EQ(w.CategoryTreeModel->PositionAt(music.parent()), CategoryIndexById(ciDownloaded));
  // An empty category shows its bare name. Once it holds tasks a count is appended, as in
  // "Music(2)".
  EXPECT_EQ(music.data().toString(), "Music");
  EXPECT_EQ(w.CategoryTreeModel->headerData(0, Qt::Horizontal).toString(), "Category Tree");
  // The look of this edition: three columns.
  for (int c = 0; c < kTaskListColumnCount; ++c) EXPECT_EQ(w.PelloryTaskVST->isColumnHidden(c), c >= 3) << c;
}

// Downloading and Normal pick tasks by their state, Downloaded and Music pick finished ones by
// their category. One task of each kind is added, so each selection must leave exactly one row.
TEST_F(TaskPage, SelectingACategoryFiltersTheListAndSwitchesTheColumns) {
  const int stopped = Add(tsStopped, "a.mp3");
  const int done = Add(tsFinished, "b.mp3");
  const int music = Add(tsFinished, "c.mp3", "31");
  const int running = Add(tsRunning, "d.mp3");
  TDelvoramain& w = Shown();
  // The current task is set by hand to a real index, so that the 0 expected below can only come
  // from the change of category.
  CurrentTaskIndex = stopped;

  SelectCategory(ciDownloaded);
  EXPECT_EQ(SelectedCategoryId, ciDownloaded);
  EXPECT_EQ(CurrentTaskIndex, 0);
  // The finished task of category 31 is not listed, although Music stands below Downloaded in the
  // tree: a category shows its own tasks and not those of its children.
  EXPECT_EQ(Rows(), std::vector<int>{done});
  EXPECT_FALSE(w.PelloryTaskVST->isColumnHidden(tcDate));
  for (int c : {tcRate, tcSpeed, tcUsedTime, tcNeedTime, tcResumable}) EXPECT_TRUE(w.PelloryTaskVST->isColumnHidden(c));

  // Music gets the opposite column layout to its parent: the date is hidden and the five progress
  // columns are back.
  SelectCategory(31);
  EXPECT_EQ(Rows(), std::vector<int>{music});
  EXPECT_TRUE(w.PelloryTaskVST->isColumnHidden(tcDate));
  for (int c : {tcRate, tcSpeed, tcUsedTime, tcNeedTime, tcResumable}) EXPECT_FALSE(w.PelloryTaskVST->isColumnHidden(c));

  SelectCategory(ciDownloading);
  EXPECT_EQ(Rows(), std::vector<int>{running});
  SelectCategory(ciNormal);
  EXPECT_EQ(Rows(), std::vector<int>{stopped});
  // CurrentTaskIndex follows the selection in the list, and 0 stands for no task, so an empty
  // selection must bring it back to 0.
  SelectTasks({stopped});
  EXPECT_EQ(CurrentTaskIndex, stopped);
  SelectTasks({});
  EXPECT_EQ(CurrentTaskIndex, 0);
}

TEST_F(TaskPage, RowsShowTheirTextsAndLeaveTheRecordsAlone) {
  // The name has 44 characters, too many for the cell. The expected text keeps the last 27 of them
  // behind three dots, which is 23 times x plus ".flv", so the extension stays readable.
  const int rec = Add(tsRunning, std::string(40, 'x') + ".flv");
  Task(rec).RecordFlag = 1;
  // The flag is set before the state text is made, and the status cell checked below then begins
  // with "Recording".
  Task(rec).StateText = TaskStateText(rec);
  // The sizes are shown in units of 1024 bytes with two decimals: 2048 becomes 2.00K and 1024
  // becomes 1.00K.
  Task(rec).FileSize = 2048;
  Task(rec).DownloadedSize = 1024;
  Task(rec).Percent = 50;
  const int plain = Add(tsRunning, "p.mp3");
  Task(plain).StateText = "Ripping ... ";
  Shown();
  SelectCategory(ciDownloading);
  ASSERT_EQ(Rows(), (std::vector<int>{rec, plain}));
  EXPECT_EQ(Cell(rec, tcFile).toStdString(), "File:..." + std::string(23, 'x') + ".flv ");
  EXPECT_EQ(Cell(rec, tcStatus).toStdString(), "Recording ...  Size: 2.00K Ripped: 1.00K (50%)");
  // For a plain running task the cell leaves out the state text, and without any sizes only the
  // percentage remains. The next check makes sure that this shortening happened in the shown text
  // and not in the record.
  EXPECT_EQ(Cell(plain, tcStatus).toStdString(), "(0%)");
  EXPECT_EQ(Task(plain).StateText, "Ripping ... ");
  const QModelIndex row = main->TaskListModel->IndexOfTask(rec);
  EXPECT_EQ(row.data(Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
  // An invalid value means the model names no colour, so the view paints the row in its default
  // one. Only the recording is red.
  EXPECT_FALSE(main->TaskListModel->IndexOfTask(plain).data(Qt::ForegroundRole).isValid());
  EXPECT_TRUE(row.data(Qt::DecorationRole).isValid());
  // While the exit question is open the rows keep their texts; once the exit stops the engine
  // they show nothing.
  ExitInProgress = 1;
  EXPECT_EQ(Cell(rec, tcStatus).toStdString(), "Recording ...  Size: 2.00K Ripped: 1.00K (50%)");
  // ExitInProgress alone changed nothing above. It is ProgramExiting that makes the model return
  // empty texts.
  ProgramExiting = true;
  EXPECT_EQ(Cell(rec, tcStatus), "");
  ProgramExiting = false;
  ExitInProgress = 0;
}

TEST_F(TaskPage, StateChangesMoveRowsBetweenCategories) {
  const int a = Add(tsStopped, "a.mp3");
  const int b = Add(tsStopped, "b.mp3");
  TDelvoramain& w = Shown();
  SelectCategory(ciNormal);
  ASSERT_EQ(Rows(), (std::vector<int>{a, b}));
  SelectTasks({a});
  // Starting puts the task into the waiting queue. The row leaves Normal at once, without the
  // category being selected again, because the task's state no longer fits the filter.
  w.PMNStartDownClick();
  EXPECT_EQ(Rows(), std::vector<int>{b});
  SelectCategory(ciQueue);
  EXPECT_EQ(Rows(), std::vector<int>{a});
  EXPECT_EQ(CategoryNodeText(FileCategories[CategoryIndexById(ciQueue) - 1]), "Queued(1)");
  // Double click on the waiting task stops it: it leaves the queue and this list.
  SelectTasks({a});
  w.PelloryTaskVSTDblClick();
  EXPECT_TRUE(WaitingQueue.Empty());
  EXPECT_TRUE(Rows().empty());
  // Double click on a stopped task starts it.
  SelectCategory(ciNormal);
  // The same double click that stopped the waiting task starts a stopped one: the action depends
  // on the state of the task. Here it gets as far as tsWaiting.
  SelectTasks({b});
  w.PelloryTaskVSTDblClick();
  EXPECT_EQ(Task(b).State, tsWaiting);
}

TEST_F(TaskPage, TasksDraggedOntoACategoryMoveThere) {
  const int a = Add(tsFinished, "a.mp3");
  const int b = Add(tsFinished, "b.mp3");
  const int c = Add(tsFinished, "c.mp3");
  TDelvoramain& w = Shown();
  SelectCategory(ciDownloaded);
  ASSERT_EQ(Rows(), (std::vector<int>{a, b, c}));
  // The two selected rows have an unselected one between them, so the drag has to carry separate
  // rows and must not take b along.
  SelectTasks({a, c});
  // selectedRows(0) gives one index for each row. Taking all selected indexes would name every
  // task once per column.
  QModelIndexList rows = w.PelloryTaskVST->selectionModel()->selectedRows(0);
  // The caller owns the object that mimeData returns, so the test holds it in a unique_ptr.
  std::unique_ptr<QMimeData> data(w.TaskListModel->mimeData(rows));
  TCategoryTreeModel& tree = *w.CategoryTreeModel;
  const QModelIndex music = tree.IndexOfPosition(CategoryIndexById(31));
  const QModelIndex downloaded = tree.IndexOfPosition(CategoryIndexById(ciDownloaded));
  const QModelIndex running = tree.IndexOfPosition(CategoryIndexById(ciDownloading));
  // In Qt, row and column -1 mean a drop right on the parent node, while real numbers name a gap
  // between its children. Only the first kind can move tasks here.
  EXPECT_FALSE(tree.canDropMimeData(data.get(), Qt::MoveAction, -1, -1, downloaded));  // the category shown
  // Downloading collects tasks by their state, so a finished task cannot be put there by a drop.
  EXPECT_FALSE(tree.canDropMimeData(data.get(), Qt::MoveAction, -1, -1, running));
  EXPECT_FALSE(tree.canDropMimeData(data.get(), Qt::MoveAction, 0, 0, music));  // between nodes
  EXPECT_TRUE(tree.canDropMimeData(data.get(), Qt::MoveAction, -1, -1, music));

  // The drop writes the category number as text into both tasks. List and counts follow without a
  // new selection: of three tasks, two are now counted at Music and one at Downloaded.
  tree.dropMimeData(data.get(), Qt::MoveAction, -1, -1, music);
  EXPECT_EQ(Task(a).CategoryText, "31");
  EXPECT_EQ(Task(c).CategoryText, "31");
  EXPECT_EQ(Task(b).CategoryText, "30");
  EXPECT_EQ(Rows(), std::vector<int>{b});
  EXPECT_EQ(music.data().toString(), "Music(2)");
  EXPECT_EQ(downloaded.data().toString(), "Downloaded(1)");
  SelectCategory(31);
  EXPECT_EQ(Rows(), (std::vector<int>{a, c}));

  // From a list that shows several categories, the count of each task's own category goes down.
  SelectCategory(ciHistory);
  ASSERT_EQ(Rows(), (std::vector<int>{a, b, c}));
  SelectTasks({a});
  rows = w.PelloryTaskVST->selectionModel()->selectedRows(0);
  data.reset(w.TaskListModel->mimeData(rows));
  // Downloaded accepts the drop this time, since History is the category shown. Music falls from 2
  // to 1 and Downloaded rises from 1 to 2, so the count is taken from the task's own category and
  // not from the selected one.
  tree.dropMimeData(data.get(), Qt::MoveAction, -1, -1, downloaded);
  EXPECT_EQ(Task(a).CategoryText, "30");
  EXPECT_EQ(music.data().toString(), "Music(1)");
  EXPECT_EQ(downloaded.data().toString(), "Downloaded(2)");
  EXPECT_EQ(Rows(), (std::vector<int>{a, b, c}));  // History still lists it
}

// The tree starts with Music and Films below Downloaded and Jazz below Music. The test moves Music
// below Films and tries the one move that would close a circle.
TEST_F(TaskPage, UserCategoriesAreDraggedBelowOthersButNeverBelowThemselves) {
  VKFileCategory jazz;
  jazz.CategoryId = 32;
  jazz.ParentCategoryId = 31;
  jazz.DisplayName = "Jazz";
  FileCategories.push_back(jazz);
  VKFileCategory films;
  films.CategoryId = 33;
  films.ParentCategoryId = ciDownloaded;
  films.DisplayName = "Films";
  FileCategories.push_back(films);
  TDelvoramain& w = Shown();
  TCategoryTreeModel& tree = *w.CategoryTreeModel;
  // Makes the node current before its data is taken, as a drag with the mouse would. The caller
  // owns the result.
  auto drag = [&](int id) {
    const QModelIndex node = tree.IndexOfPosition(CategoryIndexById(id));
    w.DownTaskTreeByFileTypeVST->setCurrentIndex(node);
    return std::unique_ptr<QMimeData>(tree.mimeData({node}));
  };
  // Looks the node up again on each call. A QModelIndex must not be kept across a change of the
  // tree, and each accepted drop is such a change.
  auto node = [&](int id) { return tree.IndexOfPosition(CategoryIndexById(id)); };

  std::unique_ptr<QMimeData> fixed = drag(ciHistory);  // not a user category: no drop anywhere
  EXPECT_FALSE(tree.canDropMimeData(fixed.get(), Qt::MoveAction, -1, -1, node(33)));
  std::unique_ptr<QMimeData> music = drag(31);
  EXPECT_FALSE(tree.canDropMimeData(music.get(), Qt::MoveAction, -1, -1, node(ciDeleted)));
  EXPECT_TRUE(tree.canDropMimeData(music.get(), Qt::MoveAction, -1, -1, node(33)));
  tree.dropMimeData(music.get(), Qt::MoveAction, -1, -1, node(32));  // below its own child: refused
  // Had the drop been accepted, Music and Jazz would be each other's parent and neither would be
  // reachable from the top of the tree.
  EXPECT_EQ(FileCategories[CategoryIndexById(31) - 1].ParentCategoryId, ciDownloaded);
  tree.dropMimeData(music.get(), Qt::MoveAction, -1, -1, node(33));
  EXPECT_EQ(FileCategories[CategoryIndexById(31) - 1].ParentCategoryId, 33);
  // Music hangs below Films now and Jazz is still below Music: only the parent of the dragged
  // category is written, and its children come along.
  EXPECT_EQ(tree.PositionAt(node(31).parent()), CategoryIndexById(33));
  EXPECT_EQ(tree.PositionAt(node(32).parent()), CategoryIndexById(31));
}

TEST_F(TaskPage, DoubleClickOpensTheFinishedFileOrAsksForAMovedOne) {
  const int done = Add(tsFinished, "a.mp3");
  ASSERT_TRUE(PrepareLocalFile(done));
  Task(done).Percent = 100;
  std::vector<std::string> opened;
  TaskCommandHooks.OpenFile = [&](const std::string& p) {
    opened.push_back(p);
    return true;
  };
  // Stands in for the file dialog and always picks the same path.
  TaskCommandHooks.ChooseFile = [] { return std::string("/elsewhere/a.mp3"); };
  TDelvoramain& w = Shown();
  SelectCategory(ciDownloaded);
  SelectTasks({done});

  // The answer has to be queued before the click, because the message box takes it while the click
  // is being handled.
  ui.QueueAnswer(IDNO);
  w.PelloryTaskVSTDblClick();
  ASSERT_EQ(ui.Count(TRecordingUi::TCallKind::MessageBox), 1u);
  EXPECT_EQ(ui.Calls()[0].Text, "The downloaded file is missing, brower for it?");
  EXPECT_TRUE(opened.empty());

  // With Yes, the chosen path replaces the one in the record, and a second message reports it.
  ui.QueueAnswer(IDYES);
  w.PelloryTaskVSTDblClick();
  EXPECT_EQ(Task(done).LocalFile, "/elsewhere/a.mp3");
  EXPECT_EQ(ui.Calls().back().Text, "The downloaded file is changed to: /elsewhere/a.mp3");

  // The record points to the chosen path by now. Preparing it again gives it a path in the test's
  // own folder, where the next line can create the file.
  ASSERT_TRUE(PrepareLocalFile(done));
  mwtest::WriteWholeFile(Task(done).LocalFile, "x");
  w.PelloryTaskVSTDblClick();
  // Exactly one entry over the whole test: neither No nor the choice of a moved file opened
  // anything.
  EXPECT_EQ(opened, std::vector<std::string>{Task(done).LocalFile});
}

TEST_F(TaskPage, DeleteRemovesTheRowsAndWritesTheTaskList) {
  const int a = Add(tsStopped, "a.mp3");
  const int b = Add(tsStopped, "b.mp3");
  TDelvoramain& w = Shown();
  SelectCategory(ciNormal);
  int dialogs = 0;
  // Answers for the dialog: the return value confirms the deletion, and the reference carries the
  // choice about the files back to the caller.
  TaskCommandHooks.ShowDeleteDialog = [&](bool& files) {
    ++dialogs;
    files = false;
    return true;
  };
  SelectTasks({});
  w.DownButDelTaskClick();
  EXPECT_EQ(dialogs, 0);
  // The list file must not exist yet, or finding it after the deletion would prove nothing.
  ASSERT_FALSE(FileExists(TaskListFile));
  SelectTasks({a});
  w.DownButDelTaskClick();
  EXPECT_EQ(dialogs, 1);
  // Deleting changes the state and keeps the record, which is why the task can be listed under
  // Deleted afterwards.
  EXPECT_EQ(Task(a).State, tsDeleted);
  EXPECT_EQ(Rows(), std::vector<int>{b});
  EXPECT_TRUE(FileExists(TaskListFile));
  SelectCategory(ciDeleted);
  EXPECT_EQ(Rows(), std::vector<int>{a});
}

TEST_F(TaskPage, OpenWithAProgramAndTheContainingFolder) {
  const int part = Add(tsStopped, "b.mp3");
  ASSERT_TRUE(PrepareLocalFile(part));
  // Only the first task gets a partial file, which has the local name with ".sv@" appended.
  mwtest::WriteWholeFile(Task(part).LocalFile + ".sv@", "x");
  const int none = Add(tsStopped, "c.mp3");
  std::vector<std::vector<std::string>> started;
  std::vector<std::string> explored;
  TaskCommandHooks.StartProgram = [&](const std::string& prog, const std::vector<std::string>& args) {
    // Program and arguments go into one list, program first, so that a whole call can be compared
    // at once.
    std::vector<std::string> call{prog};
    call.insert(call.end(), args.begin(), args.end());
    started.push_back(call);
    return true;
  };
  TaskCommandHooks.ExploreFolder = [&](const std::string& p) {
    explored.push_back(p);
    return true;
  };
  TDelvoramain& w = Shown();
  SelectCategory(ciUnfinished);

  // Without a program: asked once, however many tasks are selected.
  Viewerprogram = "";
  SelectTasks({part, none});
  ui.QueueAnswer(IDNO);
  w.JWUseViewerClick();
  EXPECT_EQ(ui.Count(TRecordingUi::TCallKind::MessageBox), 1u);
  EXPECT_TRUE(started.empty());

  Viewerprogram = folders->app.path() + "viewer";
  mwtest::WriteWholeFile(Viewerprogram, "#!/bin/sh\n");
  w.JWUseViewerClick();
  // Both tasks are still selected, but the program is started once and gets only the file that
  // exists. The task without one adds no argument.
  EXPECT_EQ(started, (std::vector<std::vector<std::string>>{{Viewerprogram, Task(part).LocalFile + ".sv@"}}));

  // The folder of the current task: its partial file for an unfinished one.
  SelectTasks({part});
  w.JWOpenContainingFolderClick();
  SelectTasks({part, none});
  w.JWOpenContainingFolderClick();
  EXPECT_EQ(explored, (std::vector<std::string>{Task(part).LocalFile + ".sv@", ""}));
}

// Records the rows and columns that the model announces as changed, as "first-last columns a-b".
struct TChangedRows {
  explicit TChangedRows(QAbstractItemModel* model) {
    QObject::connect(model, &QAbstractItemModel::dataChanged, [this](const QModelIndex& a, const QModelIndex& b) {
      // Turns the two corners of the announced range into text, for example "1-1 columns 0-14" for
      // the whole second row.
      ranges.push_back(std::to_string(a.row()) + "-" + std::to_string(b.row()) + " columns " +
                       std::to_string(a.column()) + "-" + std::to_string(b.column()));
    });
  }
  // One entry for each signal, in the order of arrival. The test clears it between its steps.
  std::vector<std::string> ranges;
};

TEST_F(TaskPage, StatisticsTickRepaintsOnlyShownRowsThatChanged) {
  std::vector<int> tasks;
  // So many rows cannot all fit into the view. The test needs one changed task inside the shown
  // part and one outside it.
  for (int k = 0; k < 300; ++k) tasks.push_back(Add(tsStopped, "t" + std::to_string(k) + ".mp3"));
  TDelvoramain& w = Shown();
  ASSERT_EQ(Rows().size(), tasks.size());
  TChangedRows changed(w.TaskListModel);
  w.StatTimerTimer();  // the first tick sees the shown rows for the first time
  changed.ranges.clear();

  // Nothing changed: nothing is announced, however long the list.
  w.StatTimerTimer();
  w.StatTimerTimer();
  EXPECT_EQ(changed.ranges, std::vector<std::string>{});

  // One shown task changes: its row alone, all its columns.
  const QModelIndex second = w.TaskListModel->IndexOfTask(tasks[1]);
  // The tick announces only rows in view, so the changed one must really be visible here.
  ASSERT_TRUE(w.PelloryTaskVST->viewport()->rect().intersects(w.PelloryTaskVST->visualRect(second)));
  Task(tasks[1]).DownloadedSize = 5000;
  w.StatTimerTimer();
  // Rows count from 0, so the second task is row 1. The range covers all fifteen columns, the
  // hidden ones included.
  EXPECT_EQ(changed.ranges, std::vector<std::string>{"1-1 columns 0-14"});
  // 5000 / 1024 is 4.88. The task has no known size, so the percentage stays 0.
  EXPECT_EQ(Cell(tasks[1], tcStatus).toStdString(), "Ripped: 4.88K (0%)");
  changed.ranges.clear();

  // A task far below the shown rows changes: the view asks for its texts when it scrolls there.
  const QModelIndex last = w.TaskListModel->IndexOfTask(tasks.back());
  ASSERT_FALSE(w.PelloryTaskVST->viewport()->rect().intersects(w.PelloryTaskVST->visualRect(last)));
  Task(tasks.back()).DownloadedSize = 7000;
  w.StatTimerTimer();
  EXPECT_EQ(changed.ranges, std::vector<std::string>{});
}

TEST_F(TaskPage, StatisticsTickShowsTheSpeedLabel) {
  const int r = Add(tsRunning, "r.mp3");
  TDelvoramain& w = Shown();
  // The bytes arrive before the first tick and none come after it. 4096 / 1024 gives the 4.0k/s of
  // the label, which still stands after the second tick, while the task's own speed is back to 0.
  // The elapsed time grows by one with each tick.
  Task(r).DownloadedSize = 4096;
  w.StatTimerTimer();
  w.StatTimerTimer();
  EXPECT_EQ(w.SpeedLabel->text(), "4.0k/s");
  EXPECT_EQ(Task(r).Speed, 0);
  EXPECT_EQ(Task(r).ElapsedTime, 2);
}

}  // namespace
