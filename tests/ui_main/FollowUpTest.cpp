// The follow-ups that draw nothing: due podcast feeds are queued (WM_USER+45) and a finished file
// goes to the virus scanner (WM_USER+46); the task list is saved while downloads run.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/Files.h"
#include "tests/support/TestSupport.h"
#include "tests/ui_main/EngineFixture.h"

namespace {

using FollowUps = EngineTest;

int AddFeed(THeadlessHost& host, const std::string& stamp) {
  TAddTaskParams p;
  p.URL = "http://127.0.0.1:9/feed.xml";
  p.CategoryKey = "16";
  const int i = host.AddTask(p);
  Task(i).ScheduledCheck = 1;
  Task(i).LastCheckStamp = stamp;
  return i;
}

TEST_F(FollowUps, PodcastFeedsAreQueuedWhenDue) {
  struct Case {
    uint8_t mode;
    const char* stamp;
    int y, mo, d, h, mi;  // now
    bool due;
  } cases[] = {
      {0, "202403101100", 2024, 3, 10, 12, 0, false},  // 60 minutes ago
      {0, "202403101059", 2024, 3, 10, 12, 0, true},   // 61 minutes ago
      {0, "", 2024, 3, 10, 12, 0, true},
      {0, "2024031", 2024, 3, 10, 12, 0, false},  // unreadable stamp
      {1, "202403092359", 2024, 3, 10, 0, 0, true},  // yesterday 23:59, now midnight
      {1, "202403100001", 2024, 3, 10, 0, 5, false},
      {2, "202403022359", 2024, 3, 10, 9, 0, true},  // before the day a week ago
      {2, "202403031200", 2024, 3, 10, 9, 0, false},
      {3, "", 2024, 3, 10, 9, 0, false},  // no checks in this mode
  };
  for (const auto& c : cases) {
    ResetTaskStore();
    CheckNewEpisodes = c.mode;
    const int feed = AddFeed(*host, c.stamp);
    const TDateTime now = EncodeDate(c.y, c.mo, c.d) + EncodeTime(c.h, c.mi, 0, 0);
    EXPECT_EQ(host->Engine().WMCheckPodcastUpdates(now), c.due ? 1 : 0) << int(c.mode) << " " << c.stamp;
    EXPECT_EQ(PodcastCheckDone, 1);
    if (c.due) {
      EXPECT_EQ(Task(feed).State, tsQueued);
      EXPECT_EQ(Task(feed).LastCheckStamp, FormatDateTime("yyyymmddhhnn", now));
      EXPECT_EQ(WaitingQueue.Snapshot(), (std::vector<std::string>{std::to_string(feed)}));
      EXPECT_EQ(WaitingTaskCount, 1);
    } else {
      EXPECT_EQ(Task(feed).LastCheckStamp, c.stamp);
      EXPECT_TRUE(WaitingQueue.Empty());
    }
  }
}

TEST_F(FollowUps, OnlyIdleUserFeedsAreChecked) {
  CheckNewEpisodes = 0;
  const int episode = AddFeed(*host, "");
  Task(episode).SourceTaskId = 99;
  const int manual = AddFeed(*host, "");
  Task(manual).ScheduledCheck = 0;
  const int deleted = AddFeed(*host, "");
  Task(deleted).State = tsDeleted;
  const int running = AddFeed(*host, "");
  Task(running).State = tsRunning;
  const int waiting = AddFeed(*host, "");
  Task(waiting).State = tsWaiting;
  const int other = AddPlain(false);
  Task(other).ScheduledCheck = 1;
  const int due = AddFeed(*host, "");
  EXPECT_EQ(host->Engine().WMCheckPodcastUpdates(Now()), 1);
  EXPECT_EQ(WaitingQueue.Snapshot(), (std::vector<std::string>{std::to_string(due)}));
  EXPECT_EQ(Task(running).State, tsRunning);
  EXPECT_TRUE(Task(running).LastCheckStamp.empty());
}

TEST_F(FollowUps, FinishedFileGoesToTheScannerAsArguments) {
  testsupport::TempDir tmp;
  const std::string fifo = tmp / "args";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string scanner = tmp / "scan.sh";
  {
    std::ofstream s(scanner);
    s << "#!/bin/sh\nprintf '%s|' \"$@\" > \"" << fifo << "\"\n";
  }
  chmod(scanner.c_str(), 0700);
  const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  ScanProgram = scanner;
  ScanParameters = "/quiet \"/log file\"";
  const int t = AddPlain(false);
  const std::string file = tmp / "it's; $(rm -rf x).mp3";  // shell text stays one argument
  { std::ofstream(file) << "x"; }
  Task(t).LocalFile = file;
  const int missing = AddPlain(false);
  Task(missing).LocalFile = tmp / "gone.mp3";
  Post(WM_VIRUS_CHECK_FILE, missing);
  Post(WM_VIRUS_CHECK_FILE, 0);
  Post(WM_VIRUS_CHECK_FILE, t);
  ASSERT_TRUE(Drain());
  std::string got;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, kWaitMs) <= 0) break;
    char buf[512];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) got.append(buf, static_cast<size_t>(n));
    if (n <= 0 || (!got.empty() && got.back() == '|' && got.find(".mp3|") != std::string::npos)) break;
  }
  close(fd);
  EXPECT_EQ(got, "/quiet|/log file|" + file + "|");
}

// The identity of the file: each save writes a new file and renames it over the old one.
ino_t FileId(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST_F(FollowUps, TaskListIsSavedWhileDownloadsRunAndOnlyWhenSomethingChanged) {
  host->Engine().SetProgressSavePeriod(20);
  UseWaitingBody();
  const int t = AddPlain(true);
  ASSERT_TRUE(WaitReady(1));
  // The timer runs while the connection does: the list is written without any stop or idle.
  ASSERT_TRUE(host->RunUntil([&] { return FileExists(TaskListFile); }, kWaitMs));
  const ino_t first = FileId(TaskListFile);
  // Nothing changed: no round writes the file again.
  host->Engine().ProgressSaveTick();
  host->Engine().ProgressSaveTick();
  EXPECT_EQ(FileId(TaskListFile), first);
  // Bytes arrived: the next round writes it.
  Task(t).DownloadedSize = 4096;
  host->Engine().ProgressSaveTick();
  const ino_t second = FileId(TaskListFile);
  EXPECT_NE(second, first);
  // Once no connection is left, the next round saves what the end changed and the timer goes:
  // later changes wait for the next save of the program.
  Post(WM_STOP_TASK, t, 0);
  ASSERT_TRUE(Idle());
  auto runFor = [&](uint64_t ms) {
    const uint64_t until = GetTickCount64() + ms;
    host->RunUntil([&] { return GetTickCount64() >= until; }, static_cast<uint32_t>(ms) + 1000);
  };
  runFor(200);
  const ino_t afterEnd = FileId(TaskListFile);
  EXPECT_NE(afterEnd, second);
  Task(t).DownloadedSize = 8192;
  runFor(200);
  EXPECT_EQ(FileId(TaskListFile), afterEnd);
}

TEST_F(FollowUps, CostlyProgressSaveIsNotRepeatedUntilItsCostTimesTheFactorHasPassed) {
  // No timer: the rounds are made here, on a clock of CPU time that moves 100 ms at each reading,
  // so that every save seems to cost 100 ms (as for a very long list).
  host->Engine().SetProgressSavePeriod(0);
  uint64_t clockMs = 1'000'000, cpuMs = 0;
  host->Engine().SetProgressSaveClocks([&] { return clockMs; }, [&] { return cpuMs += 100; });
  UseWaitingBody();
  const int t = AddPlain(true);
  ASSERT_TRUE(WaitReady(1));
  Task(t).DownloadedSize = 1024;
  host->Engine().ProgressSaveTick();
  const ino_t first = FileId(TaskListFile);
  ASSERT_NE(first, 0u);
  // Bytes arrived, but the last save cost 100 ms: nothing is written for 200 times that.
  Task(t).DownloadedSize = 2048;
  host->Engine().ProgressSaveTick();
  clockMs += 100 * TMainWindowEngine::kProgressSaveCostFactor - 1000;
  host->Engine().ProgressSaveTick();
  EXPECT_EQ(FileId(TaskListFile), first);
  clockMs += 1000;
  host->Engine().ProgressSaveTick();
  const ino_t second = FileId(TaskListFile);
  EXPECT_NE(second, first);
  // The round that finds no connection left saves what changed at once.
  Task(t).DownloadedSize = 4096;
  host->Engine().ProgressSaveTick();
  EXPECT_EQ(FileId(TaskListFile), second);
  Post(WM_STOP_TASK, t, 0);
  ASSERT_TRUE(Idle());
  const ino_t stopped = FileId(TaskListFile);
  Task(t).DownloadedSize = 8192;
  host->Engine().ProgressSaveTick();
  EXPECT_NE(FileId(TaskListFile), stopped);
}

}  // namespace
