// WM_USER+3: queued tasks start up to the job limit, in queue order, waiting tasks before robot
// items, with at most RtmpSlotCount tasks of the outside RTMP libraries.
#include "tests/ui_main/EngineFixture.h"

namespace {

// Counts the calls the engine makes to its view, so a test can compare starts with stops. It lives
// on the stack of the test that installs it, which is why those tests end with SetView(nullptr):
// the engine would otherwise keep a pointer to a destroyed object.
class RecordingEngineView : public IMainEngineView {
 public:
  void StartTrayAnimation() override { ++started; }
  void StopTrayAnimation() override { ++stopped; }
  int started = 0, stopped = 0;
};

using Scheduler = EngineTest;

TEST_F(Scheduler, StartsUpToTheJobLimitInQueueOrder) {
  UseWaitingBody();
  RecordingEngineView view;
  host->Engine().SetView(&view);
  MaxDownTaskQuan = 3;
  for (int k = 0; k < 6; ++k) AddPlain(true);
  // Replaces the order in which the tasks were added, before the messages are handled. A scheduler
  // that went by task number would start 1, 2, 3; going by the queue gives 4, 2, 6.
  WaitingQueue.Assign({"4", "2", "6", "1", "3", "5"});
  ASSERT_TRUE(WaitReady(3));
  ASSERT_TRUE(Drain());
  EXPECT_EQ(StartedTasks(), (std::vector<int>{4, 2, 6}));
  EXPECT_EQ(WaitingQueue.Snapshot(), (std::vector<std::string>{"1", "3", "5"}));
  EXPECT_EQ(RunningTaskCount, 3);
  EXPECT_EQ(WaitingTaskCount, 3);
  EXPECT_EQ(view.started, 3);
  for (int i : {4, 2, 6}) EXPECT_EQ(Task(i).State, tsRunning);
  host->Engine().SetView(nullptr);
}

TEST_F(Scheduler, TrayStopsCyclingWhenTheOnlyTaskCannotStart) {
  // No connection thread ever runs, so no idle notice comes: the scheduler stops the animation
  // that it started for the task.
  RecordingEngineView view;
  host->Engine().SetView(&view);
  AddPlain(true, "nosuchscheme://127.0.0.1/file.bin");
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Task(1).State, tsError);
  EXPECT_EQ(view.started, 1);
  EXPECT_EQ(view.stopped, 1);
  host->Engine().SetView(nullptr);
}

TEST_F(Scheduler, FullJobLimitStartsNothingAndKeepsBothQueues) {
  UseWaitingBody();
  // Both robot hooks raise this count, so zero at the end shows that a full job limit keeps the
  // scheduler from even looking up a robot item.
  int robotAsks = 0;
  host->Engine().Hooks.RobotItemTaskIndex = [&](int) {
    ++robotAsks;
    return 0;
  };
  host->Engine().Hooks.RobotItemLink = [&](int, std::string&, std::string&, std::string&) {
    ++robotAsks;
    return false;
  };
  // Seven tasks meet a limit of five, which this test leaves as it finds it: 1 to 5 run, 6 and 7
  // stay queued.
  for (int k = 0; k < 7; ++k) AddPlain(true);
  ASSERT_TRUE(WaitReady(5));
  RobotQueue.Add("1");
  // Asks for another pass now that both queues hold something and no job is free.
  Post(WM_START_QUEUED_TASKS);
  ASSERT_TRUE(Drain());
  EXPECT_EQ(Runs().size(), 5u);
  EXPECT_EQ(WaitingQueue.Snapshot(), (std::vector<std::string>{"6", "7"}));
  EXPECT_EQ(RobotQueue.Snapshot(), (std::vector<std::string>{"1"}));
  EXPECT_EQ(robotAsks, 0);
}

TEST_F(Scheduler, WaitingTasksGoBeforeRobotItems) {
  UseWaitingBody();
  const int known = AddPlain(false);  // a robot item's task from an earlier run
  // Index 0 means the item has no task yet. Item 8 reuses the known task, while item 7 gets a new
  // one built from the link hook's texts.
  host->Engine().Hooks.RobotItemTaskIndex = [&](int item) { return item == 8 ? known : 0; };
  host->Engine().Hooks.RobotItemLink = [](int item, std::string& url, std::string& title, std::string& description) {
    url = "http://127.0.0.1:9/robot" + std::to_string(item) + ".flv";
    title = "Robot " + std::to_string(item);
    description = "What robot " + std::to_string(item) + " shows";
    return true;
  };
  // The robot items are queued first, so their later start comes from priority and not from
  // arrival.
  RobotQueue.Assign({"7", "8"});
  const int a = AddPlain(true);
  const int b = AddPlain(true);
  ASSERT_TRUE(WaitReady(4));
  ASSERT_TRUE(Drain());
  const int made = TaskCount;
  ASSERT_EQ(made, 4);
  // With known = 1, a = 2, b = 3 and made = 4, the expected order is 2, 3, 4, 1.
  EXPECT_EQ(StartedTasks(), (std::vector<int>{a, b, made, known}));
  EXPECT_EQ(Task(made).CategoryText, "18");
  EXPECT_EQ(Task(made).FeedIndex, 7);
  EXPECT_EQ(Task(made).URL, "http://127.0.0.1:9/robot7.flv");
  EXPECT_EQ(Task(made).PageTitle, "Robot 7");
  // The item's description is the task's memo.
  EXPECT_EQ(Task(made).Memo, "What robot 7 shows");
  EXPECT_TRUE(RobotQueue.Empty());
}

TEST_F(Scheduler, RtmpTasksBeyondTheirSlotsWaitWhileOthersStart) {
  UseWaitingBody();
  MaxDownTaskQuan = 10;  // above the RTMP slots, so that only they hold task 9 back
  for (int k = 0; k < 8; ++k) {
    const int i = AddPlain(false, "rtmp://127.0.0.1/live/s" + std::to_string(k), skFlashRtmp);
    // The state is set by hand with no connection behind it; the recount below turns these eight
    // states into RtmpRunningCount.
    Task(i).State = tsRunning;
  }
  RecountTaskCounters();
  ASSERT_EQ(RtmpRunningCount, 8);
  const int rtmp = AddPlain(true, "rtmp://127.0.0.1/live/late", skFlashRtmp);
  // Queued behind the held RTMP task, to show that a task without a slot doesn't block those after
  // it. Eight of ten jobs are taken, so there is room.
  const int plain = AddPlain(true);
  ASSERT_TRUE(WaitReady(1));
  ASSERT_TRUE(Drain());
  EXPECT_EQ(StartedTasks(), (std::vector<int>{plain}));
  EXPECT_EQ(WaitingQueue.Snapshot(), (std::vector<std::string>{std::to_string(rtmp)}));
  // One RTMP slot frees: the held task starts.
  Task(1).State = tsStopped;
  // Writing State directly leaves the counters alone; without the recount the RTMP count would
  // stay at 8 and the task would still be held.
  RecountTaskCounters();
  Post(WM_START_QUEUED_TASKS);
  ASSERT_TRUE(WaitReady(2));
  EXPECT_EQ(StartedTasks(), (std::vector<int>{plain, rtmp}));
  EXPECT_TRUE(WaitingQueue.Empty());
  for (int i = 2; i <= 8; ++i) Task(i).State = tsStopped;
}

TEST_F(Scheduler, PassesOverTextsAndGoesOnAfterARefusedStart) {
  UseWaitingBody();
  const int refused = AddPlain(false, "gopher://127.0.0.1/x");  // no protocol of the engine
  const int good = AddPlain(false);
  // "later" is not a task number and stays queued, while the refused task leaves the queue with an
  // error and the pass goes on to the good one.
  WaitingQueue.Assign({"later", std::to_string(refused), std::to_string(good)});
  Post(WM_START_QUEUED_TASKS);
  ASSERT_TRUE(WaitReady(1));
  ASSERT_TRUE(Drain());
  EXPECT_EQ(StartedTasks(), (std::vector<int>{good}));
  EXPECT_EQ(Task(refused).State, tsError);
  EXPECT_EQ(WaitingQueue.Snapshot(), (std::vector<std::string>{"later"}));
}

TEST_F(Scheduler, ProbeTaskStartsWithoutTrayAnimation) {
  UseWaitingBody();
  RecordingEngineView view;
  host->Engine().SetView(&view);
  TAddTaskParams p;
  p.URL = "http://127.0.0.1:9/probe.wmv";
  // Marks the task as a probe; it still goes through the ordinary queue.
  p.CheckMode = 2;
  p.Queue = true;
  const int probe = host->AddTask(p);
  ASSERT_TRUE(WaitReady(1));
  EXPECT_EQ(StartedTasks(), (std::vector<int>{probe}));
  EXPECT_EQ(view.started, 0);
  EXPECT_EQ(RunningTaskCount, 0);  // a probe is not counted as running
  host->Engine().SetView(nullptr);
}

}  // namespace
