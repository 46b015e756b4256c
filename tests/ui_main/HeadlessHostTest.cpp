/*
 * Builds a headless host from options, feeds it tasks or messages, and compares what it leaves in
 * the program's globals, its folder and the connection logs. AddTask or PostMessage only hands
 * work over; RunUntilIdle or RunUntil then has to run before the results are checked. Settings,
 * task list and main window handle are global, so a host gets a block of its own where a check
 * needs it gone first.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "app/core/Settings.h"
#include "app/core/TaskStore.h"
#include "app/core/WindowMessages.h"
#include "app/engine/DelvorThread.h"
#include "app/headless/HeadlessHost.h"
#include "platform/Files.h"
#include "platform/Messages.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(HeadlessHost, LoadsSettingsIntoItsOwnFolderAndRemovesIt) {
  std::string dir;
  {
    THeadlessOptions o;
    o.VkIni = "[General]\nMaxDownTaskQuan=2\n";
    THeadlessHost host(o);
    dir = host.AppDir();
    EXPECT_TRUE(std::filesystem::exists(dir + "vk.ini"));
    EXPECT_EQ(AppDir(), dir);
    EXPECT_EQ(MaxDownTaskQuan, 2);
    EXPECT_EQ(DefaultDownToPath, dir + "downloads/");
    EXPECT_EQ(ConfigDir(), dir + "config/");
    EXPECT_EQ(MainWindowHandle, host.Window());
    EXPECT_TRUE(host.RunUntilIdle(1000));
  }
  EXPECT_FALSE(std::filesystem::exists(dir));
}

TEST(HeadlessHost, WithoutADownloadEngineTasksFailOneAfterTheOther) {
  testsupport::TempDir tmp;
  THeadlessOptions o;
  o.AppDir = tmp.path() + "app";
  o.SaveDir = tmp.path() + "save";
  THeadlessHost host(o);
  // The host installs the whole engine; this test is about a host without one.
  SetConnectionBody({});
  EXPECT_EQ(DefaultDownToPath, tmp.path() + "save/");
  // With room for one running task, the queue of three can only empty if each failure lets the
  // next task start.
  MaxDownTaskQuan = 1;
  std::vector<int> tasks;
  for (int k = 0; k < 3; ++k) {
    TAddTaskParams p;
    p.URL = "http://127.0.0.1:9/f" + std::to_string(k);
    p.Queue = true;
    tasks.push_back(host.AddTask(p));
  }
  testing::internal::CaptureStderr();
  ASSERT_TRUE(host.RunUntilIdle(5000));
  testing::internal::GetCapturedStderr();
  for (int i : tasks) {
    EXPECT_EQ(Task(i).State, tsError) << i;
    const std::vector<std::string> log = ConnLogLines(i, 1);
    // Must stop here on an empty log, because back() on an empty vector is undefined.
    ASSERT_FALSE(log.empty()) << i;
    EXPECT_NE(log.back().find("no download engine"), std::string::npos) << log.back();
  }
  EXPECT_TRUE(WaitingQueue.Empty());
  EXPECT_TRUE(RunningList.Empty());
  EXPECT_EQ(RunningTaskCount, 0);
  EXPECT_TRUE(std::filesystem::exists(tmp.path() + "app/"));  // a given folder is kept
}

TEST(HeadlessHost, ResumesTheTaskListThatAnEarlierRunSaved) {
  testsupport::TempDir tmp;
  THeadlessOptions o;
  o.AppDir = tmp.path();
  {
    THeadlessHost first(o);
    TAddTaskParams p;
    p.URL = "http://127.0.0.1:9/kept.bin";
    ASSERT_EQ(first.AddTask(p), 1);
    PostMessage(first.Window(), WM_SAVE_TASK_LIST, 0, 0);
    ASSERT_TRUE(first.RunUntilIdle(5000));
    ASSERT_TRUE(FileExists(tmp.path() + "svdata"));
  }
  {
    // LoadTasks is still off, so the count is 0 although the saved file lies in the folder. It
    // also shows that the first host's task did not stay in memory: the 1 counted further down
    // comes from the file.
    THeadlessHost fresh(o);
    EXPECT_EQ(TaskCount, 0);
  }
  o.LoadTasks = true;
  THeadlessHost again(o);
  ASSERT_EQ(TaskCount, 1);
  EXPECT_EQ(Task(1).URL, "http://127.0.0.1:9/kept.bin");
}

TEST(HeadlessHost, RunUntilSeesAConditionThatTurnsTrueWithoutAMessage) {
  THeadlessHost host;
  // Neither condition is followed by any message: the loop must look again by itself, long
  // before its time is up.
  int looks = 0;
  uint64_t start = GetTickCount64();
  // A loop that looked again only when its 20 s were up would miss the 10 s bound below.
  EXPECT_TRUE(host.RunUntil([&] { return ++looks >= 4; }, 20000));
  EXPECT_LT(GetTickCount64() - start, 10000u);

  // A field that another thread writes.
  std::atomic<bool> written{false};
  TEvent go(true, false);
  std::thread writer([&] {
    go.WaitFor(60000);
    written = true;
  });
  start = GetTickCount64();
  EXPECT_TRUE(host.RunUntil(
      [&] {
        // Set from inside the condition, so the write cannot come before the loop's first look.
        // Later looks just set it again.
        go.SetEvent();
        return written.load();
      },
      60000));
  EXPECT_LT(GetTickCount64() - start, 10000u);
  // The checks above are EXPECTs, so a failed one still gets here; destroying a thread that was
  // not joined would end the whole test program.
  writer.join();
}

}  // namespace
