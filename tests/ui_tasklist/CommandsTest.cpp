// The start, stop, restart, stop-all and delete commands of the task list: the waiting queue, the
// counters, the states and the messages they leave for the main window.
#include <gtest/gtest.h>

#include "app/core/InterfaceTexts.h"
#include "app/core/WindowMessages.h"
#include "app/ui/main/StatisticsTimer.h"
#include "app/ui/main/TaskCommands.h"
#include "tests/core/CoreFixture.h"
#include "tests/support/UiFakes.h"

namespace {

using testsupport::TRecordingUi;

class Commands : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    TreeRebuilding = false;
    TaskCommandHooks = TTaskCommandHooks{};
  }
  void TearDown() override {
    TaskCommandHooks = TTaskCommandHooks{};
    CoreTest::TearDown();
  }

  int AddInState(int32_t state, const std::string& name) {
    const int i = AddPlain("http://example.com/" + name);
    Task(i).State = state;
    Task(i).StateText = TaskStateText(i);
    RecountTaskCounters();
    return i;
  }
  std::vector<std::string> Queue() const { return WaitingQueue.Snapshot(); }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const auto& c : ui.Calls(TRecordingUi::TCallKind::MessageBox)) out.push_back(c.Text);
    return out;
  }

  TRecordingUi ui;
};

TEST_F(Commands, StartQueuesOnlyTasksThatMayStartAndPostsOnce) {
  const int running = AddInState(tsRunning, "r");
  const int finished = AddInState(tsFinished, "f");
  const int stopped = AddInState(tsStopped, "s");
  const int full = AddInState(tsStopped, "p");
  Task(full).Percent = 100;
  const int local = AddInState(tsStopped, "l");
  Task(local).AddedLocalFile = 1;
  Posted();
  posted.clear();

  StartTasksCommand({running, finished, 0, stopped, full, local, -3});

  EXPECT_EQ(Queue(), std::vector<std::string>{IntToStr(stopped)});
  EXPECT_EQ(Task(stopped).State, tsWaiting);
  EXPECT_EQ(Task(stopped).StateText, "Waiting ... ");
  EXPECT_EQ(WaitingTaskCount, 1);
  EXPECT_EQ(Task(running).State, tsRunning);
  EXPECT_EQ(Task(finished).State, tsFinished);
  EXPECT_EQ(Task(full).State, tsStopped);
  EXPECT_EQ(Task(local).State, tsStopped);
  EXPECT_EQ(CountPosted(WM_START_QUEUED_TASKS), 1);
  EXPECT_EQ(CountPosted(WM_STOP_TASK), 0);
}

TEST_F(Commands, StartClearsErrorScheduleAndLogsAndMarksEpisodesAndBroadcasts) {
  const int err = AddInState(tsError, "e");
  Task(err).ScheduleText = "20300101";
  ScheduledTasks.Add(IntToStr(err));
  Task(err).ThreadCount = 2;
  Task(err).ConnLogs.resize(2);
  AddConnLogLine(err, 1, "one");
  AddConnLogLine(err, 2, "two");
  ClearConnLogsOnStart = 1;
  RecountTaskCounters();
  ASSERT_EQ(ErrorTaskCount, 1);
  ASSERT_EQ(ScheduledTaskCount, 1);

  TLiveBroadcaseInfo b;
  b.Kind = 1;
  b.Id = 77;
  const int bi = LiveBroadcasts.Append(b);
  const int rec = AddInState(tsStopped, "rec");
  Task(rec).CategoryText = "!77";

  StartTasksCommand({err, rec});

  EXPECT_EQ(ErrorTaskCount, 0);
  EXPECT_EQ(ScheduledTaskCount, 0);
  EXPECT_TRUE(Task(err).ScheduleText.empty());
  EXPECT_TRUE(ScheduledTasks.Empty());
  EXPECT_TRUE(ConnLogLines(err, 1).empty());
  EXPECT_TRUE(ConnLogLines(err, 2).empty());
  EXPECT_EQ(LiveBroadcasts.Item(bi).RunningCount, 1);
  EXPECT_EQ(LiveBroadcasts.Item(bi).RecordTally, 1);
  EXPECT_EQ(Queue(), (std::vector<std::string>{IntToStr(err), IntToStr(rec)}));
  EXPECT_EQ(WaitingTaskCount, 2);
}

TEST_F(Commands, GroupQueuesItsChildrenNotItself) {
  const int group = AddInState(tsStopped, "g/");
  Task(group).LengthMode = 1;
  Task(group).DownloadedSize = 10;
  const int a = AddInState(tsStopped, "g/a");
  const int b = AddInState(tsFinished, "g/b");
  const int sub = AddInState(tsStopped, "g/sub/");
  Task(sub).LengthMode = 1;
  Task(sub).DownloadedSize = 5;
  const int c = AddInState(tsError, "g/sub/c");
  Task(a).ParentId = Task(b).ParentId = Task(sub).ParentId = Task(group).TaskId;
  Task(c).ParentId = Task(sub).TaskId;
  // A broken chain that leads back to the group must not loop.
  Task(group).ParentId = Task(sub).TaskId;

  StartTasksCommand({group});

  EXPECT_EQ(Queue(), (std::vector<std::string>{IntToStr(a), IntToStr(c)}));
  EXPECT_EQ(Task(group).State, tsStopped);
  EXPECT_EQ(Task(sub).State, tsStopped);
  EXPECT_EQ(Task(b).State, tsFinished);
  EXPECT_EQ(CountPosted(WM_START_QUEUED_TASKS), 1);
}

TEST_F(Commands, NothingWhileTheTreeIsRebuilt) {
  const int s = AddInState(tsStopped, "s");
  TreeRebuilding = true;
  StartTasksCommand({s});
  EXPECT_TRUE(WaitingQueue.Empty());
  EXPECT_EQ(CountPosted(WM_START_QUEUED_TASKS), 0);
}

TEST_F(Commands, StopTakesExactlyTheWaitingEntryAndAsksRunningTasksToStop) {
  const int a = AddInState(tsStopped, "a");
  const int b = AddInState(tsStopped, "b");
  const int c = AddInState(tsStopped, "c");
  StartTasksCommand({a, b, c});
  Task(b).Percent = 100;
  Task(b).OrderNo = 9;
  const int run = AddInState(tsRunning, "run");
  const int rec = AddInState(tsRunning, "rec");
  Task(rec).RecordFlag = 1;
  ASSERT_EQ(WaitingTaskCount, 3);
  Posted();
  posted.clear();

  StopTasksCommand({b, run, rec});

  EXPECT_EQ(Queue(), (std::vector<std::string>{IntToStr(a), IntToStr(c)}));
  EXPECT_EQ(WaitingTaskCount, 2);
  EXPECT_EQ(Task(b).State, tsStopped);
  EXPECT_EQ(Task(b).StateText, "");
  EXPECT_EQ(Task(b).StopRequested, 1);
  EXPECT_EQ(Task(b).OrderNo, 0);
  EXPECT_EQ(Task(run).StopRequested, 1);
  EXPECT_EQ(Task(run).State, tsRunning);  // the worker ends it
  const auto& msgs = Posted();
  int stopRun = 0, cancelRec = 0, stopRec = 0;
  for (const auto& m : msgs) {
    if (m.msg == WM_STOP_TASK && m.wParam == WPARAM(run) && m.lParam == 0) ++stopRun;
    if (m.msg == WM_CANCEL_RECORDING && m.wParam == WPARAM(rec)) ++cancelRec;
    if (m.msg == WM_STOP_TASK && m.wParam == WPARAM(rec)) ++stopRec;
  }
  EXPECT_EQ(stopRun, 1);
  EXPECT_EQ(cancelRec, 1);
  EXPECT_EQ(stopRec, 0);
}

TEST_F(Commands, StopOfAGroupStopsItsChildren) {
  const int group = AddInState(tsRunning, "g/");
  Task(group).LengthMode = 1;
  const int waiting = AddInState(tsStopped, "g/w");
  const int running = AddInState(tsRunning, "g/r");
  Task(waiting).ParentId = Task(running).ParentId = Task(group).TaskId;
  StartTasksCommand({waiting});
  Posted();
  posted.clear();
  StopTasksCommand({group});
  EXPECT_EQ(Task(waiting).State, tsStopped);
  EXPECT_TRUE(WaitingQueue.Empty());
  EXPECT_EQ(Task(running).StopRequested, 1);
  EXPECT_EQ(CountPosted(WM_STOP_TASK), 1);
}

TEST_F(Commands, RestartStartsOverFromNothingAndSkipsRunningTasksBeforeTouchingThem) {
  const int done = AddInState(tsFinished, "done.bin");
  ASSERT_TRUE(PrepareLocalFile(done));
  DownTaskInfo& d = Task(done);
  d.Percent = 100;
  d.FileSize = 5000;
  d.DownloadedSize = 5000;
  d.RangeCount = 1;
  d.Ranges.resize(1);
  d.ConnLogs.resize(1);
  AddConnLogLine(done, 1, "old");
  WriteFile(d.LocalFile, "complete");
  WriteFile(d.LocalFile + ".sv@", "partial");
  WriteFile(d.LocalFile + ".rii", "resume");

  const int run = AddInState(tsRunning, "run.bin");
  Task(run).ConnLogs.resize(1);
  AddConnLogLine(run, 1, "live");
  Task(run).ConnLogs[0].LastTick = 12345;
  const int conv = AddInState(tsStopped, "conv.bin");
  Task(conv).ConvertState = 1;
  const int bad = AddInState(tsError, "bad.bin");
  Task(bad).SaveDir = "relative/";  // the local file cannot be prepared
  Posted();
  posted.clear();

  ui.QueueAnswer(IDYES);
  RestartTasksCommand({done, run, conv, bad});

  ASSERT_EQ(Boxes(), std::vector<std::string>{TxtRipAgain});
  EXPECT_EQ(d.State, tsQueued);
  EXPECT_EQ(d.StateText, "Waiting ... ");
  EXPECT_EQ(d.DownloadedSize, 0);
  EXPECT_EQ(d.Percent, 0);
  EXPECT_EQ(d.RangeCount, 0);
  EXPECT_TRUE(d.Ranges.empty());
  EXPECT_TRUE(ConnLogLines(done, 1).empty());
  EXPECT_FALSE(FileExists(d.LocalFile + ".sv@"));
  EXPECT_FALSE(FileExists(d.LocalFile + ".rii"));
  EXPECT_TRUE(FileExists(d.LocalFile));  // the finished file stays; the new run picks a free name
  // A running task is not touched at all: its connection records are what its threads use.
  EXPECT_EQ(Task(run).State, tsRunning);
  EXPECT_EQ(ConnLogLines(run, 1).size(), 1u);
  EXPECT_EQ(Task(run).ConnLogs[0].LastTick, 12345u);
  EXPECT_EQ(Task(conv).State, tsStopped);
  EXPECT_EQ(Task(bad).State, tsError);
  EXPECT_EQ(Queue(), std::vector<std::string>{IntToStr(done)});
  EXPECT_EQ(CountPosted(WM_START_QUEUED_TASKS), 1);
}

TEST_F(Commands, RestartOfATaskThatCannotBePreparedStillPostsTheStart) {
  const int bad = AddInState(tsStopped, "bad.bin");
  Task(bad).SaveDir = "relative/";
  ui.QueueAnswer(IDYES);
  RestartTasksCommand({bad});
  EXPECT_EQ(Task(bad).State, tsStopped);
  EXPECT_TRUE(WaitingQueue.Empty());
  EXPECT_EQ(CountPosted(WM_START_QUEUED_TASKS), 1);
}

TEST_F(Commands, AnsweringNoChangesNothing) {
  const int s = AddInState(tsStopped, "s");
  const int f = AddInState(tsFinished, "f");
  const int r = AddInState(tsRunning, "r");
  Posted();
  posted.clear();
  ui.QueueAnswer(IDNO);
  DownloadAllCommand({s, f});
  ui.QueueAnswer(IDNO);
  RestartTasksCommand({f});
  ui.QueueAnswer(IDNO);
  StopAllCommand(true);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Are you sure to download all?", TxtRipAgain, "Are you sure to stop all?"}));
  EXPECT_EQ(Task(s).State, tsStopped);
  EXPECT_EQ(Task(f).State, tsFinished);
  EXPECT_EQ(Task(r).StopRequested, 0);
  EXPECT_TRUE(WaitingQueue.Empty());
  EXPECT_TRUE(Posted().empty());
}

TEST_F(Commands, DownloadAllQueuesTasksAddedFromLocalFilesAndStopAllEmptiesTheQueue) {
  const int local = AddInState(tsStopped, "l");
  Task(local).AddedLocalFile = 1;
  const int s = AddInState(tsError, "s");
  const int r = AddInState(tsRunning, "r");
  ui.QueueAnswer(IDYES);
  DownloadAllCommand({local, s, r});
  EXPECT_EQ(Queue(), (std::vector<std::string>{IntToStr(local), IntToStr(s)}));
  EXPECT_EQ(CountPosted(WM_START_QUEUED_TASKS), 1);

  posted.clear();
  StopAllCommand(false);  // the tray's Stop All does not ask
  EXPECT_TRUE(WaitingQueue.Empty());
  EXPECT_EQ(WaitingTaskCount, 0);
  EXPECT_EQ(Task(local).State, tsStopped);
  EXPECT_EQ(Task(r).StopRequested, 1);
  EXPECT_EQ(CountPosted(WM_STOP_TASK), 1);
  EXPECT_TRUE(Boxes().size() == 1);
}

TEST_F(Commands, DeleteWithNothingSelectedOpensNoDialog) {
  int shown = 0;
  TaskCommandHooks.ShowDeleteDialog = [&](bool&) {
    ++shown;
    return true;
  };
  EXPECT_FALSE(DeleteTasksCommand({}));
  EXPECT_EQ(shown, 0);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Commands, DeleteOfARunningTaskStopsItAndRemovesItsFilesOnlyAfterItsConnectionsEnd) {
  const int run = AddInState(tsRunning, "run.bin");
  ASSERT_TRUE(PrepareLocalFile(run));
  const std::string partial = Task(run).LocalFile + ".sv@";
  WriteFile(partial, "data");
  Task(run).ActiveConnCount = 1;
  const int idle = AddInState(tsStopped, "idle.bin");
  ASSERT_TRUE(PrepareLocalFile(idle));
  WriteFile(Task(idle).LocalFile + ".sv@", "data");
  Posted();
  posted.clear();

  TaskCommandHooks.ShowDeleteDialog = [](bool& files) {
    files = true;
    return true;
  };
  ASSERT_TRUE(DeleteTasksCommand({run, idle}));

  EXPECT_EQ(Task(run).State, tsDeleted);
  EXPECT_EQ(Task(idle).State, tsDeleted);
  EXPECT_EQ(DeletedTaskCount, 2);
  EXPECT_EQ(Task(run).StopRequested, 1);
  EXPECT_FALSE(FileExists(Task(idle).LocalFile + ".sv@"));
  EXPECT_TRUE(FileExists(partial)) << "a connection still writes the file";
  // The save happens before the command returns (sent, not posted) and the stop is asked for.
  bool saveSent = false;
  for (const auto& m : posted) saveSent = saveSent || m.msg == WM_SAVE_TASK_LIST;
  EXPECT_TRUE(saveSent);
  EXPECT_EQ(CountPosted(WM_STOP_TASK), 1);

  // The statistics timer removes the files once the connection is gone.
  StatTimerTick(1, 1000);
  EXPECT_TRUE(FileExists(partial));
  Task(run).ActiveConnCount = 0;
  StatTimerTick(1, 1000);
  EXPECT_FALSE(FileExists(partial));
}

TEST_F(Commands, DeleteCancelledChangesNothingAndWithoutDialogAsksAndKeepsFiles) {
  const int s = AddInState(tsStopped, "s.bin");
  ASSERT_TRUE(PrepareLocalFile(s));
  WriteFile(Task(s).LocalFile, "x");
  TaskCommandHooks.ShowDeleteDialog = [](bool& files) {
    files = true;
    return false;
  };
  EXPECT_FALSE(DeleteTasksCommand({s}));
  EXPECT_EQ(Task(s).State, tsStopped);
  EXPECT_EQ(CountPosted(WM_SAVE_TASK_LIST), 0);

  TaskCommandHooks.ShowDeleteDialog = nullptr;
  ui.QueueAnswer(IDYES);
  EXPECT_TRUE(DeleteTasksCommand({s}));
  EXPECT_EQ(Boxes(), std::vector<std::string>{TxtAreYouSureDelete});
  EXPECT_EQ(Task(s).State, tsDeleted);
  StatTimerTick(1, 1000);
  EXPECT_TRUE(FileExists(Task(s).LocalFile));
}

}  // namespace
