// The other worker threads: created suspended with their fields, one at a time where the rule
// says so, and forgotten by their registries when they end.
#include <thread>

#include "platform/Files.h"
#include "tests/ui_main/EngineFixture.h"

namespace {

using WorkerLaunch = EngineTest;

TEST_F(WorkerLaunch, MergeRunsOneAtATimeAndARestartOnlyAsksTheOldOneToEnd) {
  std::atomic<int> starts{0};
  std::atomic<int> mode{0};
  SetMergeBody([&](TMergeDataThread& th) {
    mode = th.MergeMode;
    ++starts;
    Ready();
    gate.WaitFor(kWaitMs);
  });
  Post(WM_START_MERGE_DATA, 0x0302);  // the mode is the low byte
  ASSERT_TRUE(WaitReady(1));
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(MergeRunning, 1);
  ASSERT_NE(MergeThread, nullptr);
  Post(WM_START_MERGE_DATA, 3);
  ASSERT_TRUE(Drain());
  EXPECT_EQ(starts, 1);
  MergeRestart = 1;
  Post(WM_START_MERGE_DATA, 3);
  ASSERT_TRUE(Drain());
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(MergeRestart, 0);
  ASSERT_NE(MergeThread, nullptr);
  EXPECT_TRUE(MergeThread->Terminated());
  gate.SetEvent();
  ASSERT_TRUE(Idle());
  EXPECT_EQ(MergeRunning, 0);
  EXPECT_EQ(MergeThread, nullptr);
  Post(WM_START_MERGE_DATA, 3);
  ASSERT_TRUE(WaitReady(2));
  EXPECT_EQ(mode, 3);
  ASSERT_TRUE(Idle());
}

TEST_F(WorkerLaunch, UpdateCheckRunsOnlyWhileNoneRuns) {
  std::atomic<int> starts{0};
  SetUpdateCheckBody([&](TVKGetDataFromServerThread&) {
    ++starts;
    Ready();
    gate.WaitFor(kWaitMs);
  });
  Post(WM_CHECK_NEW_VERSION, 0x0201);
  ASSERT_TRUE(WaitReady(1));
  EXPECT_EQ(UpdateCheckDaily, 1);
  EXPECT_EQ(UpdateCheckBusy, 1);
  Post(WM_CHECK_NEW_VERSION, 2);
  ASSERT_TRUE(Drain());
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(UpdateCheckDaily, 1);
  gate.SetEvent();
  ASSERT_TRUE(Idle());
  EXPECT_EQ(UpdateCheckBusy, 0);
  EXPECT_EQ(UpdateCheckThread, nullptr);
}

TEST_F(WorkerLaunch, ZipPreviewStartsForATaskAndIsCancelledThroughItsClient) {
  UseBody(nullptr);
  const int t = AddPlain(false, "http://127.0.0.1:9/archive.zip");
  std::atomic<int64_t> previewed{0};
  SetZipPreviewBody([&](TVKDownThread& th) {
    FakeClient c;
    th.PreviewHttp.Attach(&c);
    previewed = th.PreviewTask;
    Ready();
    c.done.WaitFor(kWaitMs * 2);
    th.PreviewHttp.Detach();
    if (!c.aborted) Task(static_cast<int>(th.PreviewTask)).ZipPreviewState = 2;
  });
  struct {
    int32_t task, a, b;
  } data{0, 7, 9};
  COPYDATASTRUCT cds;
  cds.lpData = &data;
  cds.cbData = sizeof data;
  Post(WM_START_ZIP_PREVIEW, 0, reinterpret_cast<LPARAM>(&cds));  // task 0: nothing
  cds.cbData = 2;  // too short to hold a task
  data.task = t;
  Post(WM_START_ZIP_PREVIEW, 0, reinterpret_cast<LPARAM>(&cds));
  ASSERT_TRUE(Drain());
  EXPECT_TRUE(ZipPreviewThreads.empty() || ZipPreviewThreads.back() == nullptr);
  const size_t before = ZipPreviewThreads.size();
  cds.cbData = sizeof data;
  Post(WM_START_ZIP_PREVIEW, 0, reinterpret_cast<LPARAM>(&cds));
  ASSERT_TRUE(WaitReady(1));
  EXPECT_EQ(previewed, t);
  ASSERT_EQ(ZipPreviewThreads.size(), before + 1);
  EXPECT_EQ(FindZipPreviewThread(t), ZipPreviewThreads.back());
  Post(WM_CANCEL_ZIP_PREVIEW, t);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Task(t).ZipPreviewState, 5);
  EXPECT_EQ(ZipPreviewThreads.back(), nullptr);  // the ended thread is forgotten
  EXPECT_EQ(FindZipPreviewThread(t), nullptr);
}

class IdleView : public IMainEngineView {
 public:
  void StopTrayAnimation() override { ++stopped; }
  int stopped = 0;
};

TEST_F(WorkerLaunch, IdleNoticeSavesAPutOffTaskList) {
  IdleView view;
  host->Engine().SetView(&view);
  AddPlain(false);
  ASSERT_FALSE(FileExists(TaskListFile));
  SavePending = 1;
  // Sent from a worker, as the last download thread does; the worker waits for the handler.
  std::atomic<bool> sent{false};
  std::thread worker([&] {
    SendMessage(MainWindowHandle, WM_DOWNLOADS_IDLE, 0, 0);
    sent = true;
    PostMessage(MainWindowHandle, WM_NULL, 0, 0);
  });
  ASSERT_TRUE(host->RunUntil([&] { return sent.load(); }, kWaitMs));
  worker.join();
  ASSERT_TRUE(Drain());
  EXPECT_EQ(view.stopped, 1);
  EXPECT_EQ(TaskListFile, host->AppDir() + "svdata");
  EXPECT_TRUE(FileExists(TaskListFile));
  EXPECT_EQ(SavePending, 0);
  // Nothing put off: no save.
  ASSERT_TRUE(DeleteFile(TaskListFile));
  Post(WM_DOWNLOADS_IDLE);
  ASSERT_TRUE(Drain());
  EXPECT_FALSE(FileExists(TaskListFile));
  host->Engine().SetView(nullptr);
}

}  // namespace
