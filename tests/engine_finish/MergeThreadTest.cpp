// The merge thread: requests from the task list's merge command, the queue it drains, and the
// hand-over between a thread that is ending and the next request.
#include "app/core/EventLog.h"
#include "app/engine/MergeDataThread.h"
#include "app/ui/main/TaskCommands.h"
#include "platform/Files.h"
#include "platform/Sync.h"
#include "platform/UiHooks.h"
#include "tests/engine_finish/FinishFixture.h"
#include "tests/support/UiFakes.h"

namespace {

using testsupport::ReadWholeFile;

class MergeQueueThread : public FinishTest {
 protected:
  bool Joined(int i) { return Task(i).State == tsFinished || Task(i).State == tsError; }
  bool WaitJoined(std::initializer_list<int> tasks) {
    return host->RunUntil([&] {
      for (int i : tasks)
        if (!Joined(i)) return false;
      return MergeRunning == 0;
    }, kWaitMs);
  }
  testsupport::TRecordingUi ui;
};

TEST_F(MergeQueueThread, TheCommandAsksAndQueuesTheSelectedTask) {
  const TAsfSource src = LoadAsfSource(3200);
  ASSERT_GT(src.Packets, 0);
  const int i = AddAsfTask(src, {{1, 0, src.Packets / 2}, {2, src.Packets / 2 - 1, src.Packets}});
  ui.QueueAnswer(IDNO);
  EXPECT_FALSE(MergeTaskDataCommand(i));
  ASSERT_EQ(ui.Count(testsupport::TRecordingUi::TCallKind::MessageBox), 1u);
  EXPECT_EQ(ui.Calls()[0].Text, "Do you want to merge files?");
  EXPECT_EQ(MergeQueue.Count(), 0);
  ui.QueueAnswer(IDYES);
  EXPECT_FALSE(MergeTaskDataCommand(0));  // no selection: nothing is queued
  EXPECT_EQ(MergeQueue.Count(), 0);
  EXPECT_EQ(MergeQueuedCount, 0);
  ui.QueueAnswer(IDYES);
  ASSERT_TRUE(MergeTaskDataCommand(i));
  EXPECT_EQ(MergeQueuedCount, 1);
  ASSERT_TRUE(WaitJoined({i}));
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Task(i).State, tsFinished);
  EXPECT_TRUE(ReadWholeFile(Task(i).LocalFile).compare(0, src.Stream().size(), src.Stream()) == 0);
  EXPECT_FALSE(FileExists(PartPath(i, 2)));
  EXPECT_EQ(MergeQueue.Count(), 0);
  EXPECT_EQ(MergeQueuedCount, 0);
  EXPECT_EQ(MergeThread, nullptr);
}

TEST_F(MergeQueueThread, RequestsWhileItRunsAreJoinedByTheSameThreadAndAFailureEndsInError) {
  const TAsfSource src = LoadAsfSource(3200);
  ASSERT_GT(src.Packets, 0);
  const int64_t n = src.Packets;
  const int a = AddAsfTask(src, {{1, 0, n / 2}, {2, n / 2, n}});
  const int b = AddAsfTask(src, {{1, 0, n / 2}, {2, n / 2, n}});
  {
    // b's parts lie under another name, beside a's.
    TLockGuard g(EngineLock);
    Task(b).SaveName = "other.wmv";
    Task(b).LocalFile = dir() + "other.wmv";
  }
  const int c = AddAsfTask(src, {{1, 0, n / 2}, {2, n / 2, n}});
  {
    TLockGuard g(EngineLock);
    Task(c).SaveName = "third.wmv";
    Task(c).LocalFile = dir() + "third.wmv";
    Task(c).PacketSegments[1].PartNo = 9;  // a part that is not there
  }
  for (int i : {b, c})
    for (int no : {1, 2}) testsupport::WriteWholeFile(PartPath(i, no), ReadWholeFile(dir() + "clip.wmv.sv@" + std::to_string(no)));
  const int logBefore = EventLogCount();
  ASSERT_TRUE(RequestMerge(a));
  ASSERT_TRUE(RequestMerge(c));
  ASSERT_TRUE(RequestMerge(b));
  ASSERT_TRUE(WaitJoined({a, b, c}));
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Task(a).State, tsFinished);
  EXPECT_EQ(Task(b).State, tsFinished);
  EXPECT_EQ(Task(c).State, tsError);
  EXPECT_EQ(EventLogCount(), logBefore + 1);
  EXPECT_TRUE(FileExists(PartPath(c, 1)));
  EXPECT_TRUE(FileExists(PartPath(c, 2)));
  EXPECT_EQ(MergeQueue.Count(), 0);
  EXPECT_EQ(MergeQueuedCount, 0);
}

TEST_F(MergeQueueThread, ARequestMadeWhileTheThreadEndsIsStillJoined) {
  const TAsfSource src = LoadAsfSource(3200);
  ASSERT_GT(src.Packets, 0);
  const int i = AddAsfTask(src, {{1, 0, src.Packets / 2}, {2, src.Packets / 2, src.Packets}});
  {
    // A thread that found the queue empty and has not yet ended.
    MergeRunning = 1;
    TMergeDataThread ending;
    ending.MergeMode = 2;
    RunMergeQueue(ending);
    EXPECT_EQ(MergeRunning, 0);
    ASSERT_TRUE(RequestMerge(i));
    ASSERT_TRUE(WaitJoined({i}));
    EXPECT_EQ(Task(i).State, tsFinished);
    // The old thread object goes only now, while a newer thread may run: it leaves the flag to it.
    MergeRunning = 1;
  }
  EXPECT_EQ(MergeRunning, 1);
  MergeRunning = 0;
  ASSERT_TRUE(Idle());
}

}  // namespace
