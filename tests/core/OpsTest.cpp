// Starting, stopping and deleting tasks, local file preparation, ranges, groups and helpers.
#include <sys/stat.h>

#include "tests/core/CoreFixture.h"

namespace {

using OpsTest = CoreTest;

TEST_F(OpsTest, StartTaskRunsAndAsksForTheFirstConnection) {
  const int i = AddPlain("http://site.example/a.zip", true);
  TVKSiteInfo s;
  s.Host = "http://site.example";
  const int site = Sites.Append(s);
  std::vector<std::pair<int, int>> robot;
  ASSERT_TRUE(StartTask(i));
  const DownTaskInfo& t = Task(i);
  EXPECT_EQ(t.State, tsRunning);
  EXPECT_EQ(t.StateText, "Ripping ... ");
  EXPECT_EQ(t.NewTrackOnTitle, 1);
  EXPECT_EQ(t.StopRequested, 0);
  EXPECT_TRUE(WaitingQueue.Empty());
  EXPECT_EQ(RunningList.Snapshot(), std::vector<std::string>{std::to_string(i)});
  EXPECT_EQ(RunningTaskCount, 1);
  EXPECT_EQ(WaitingTaskCount, 0);
  EXPECT_EQ(Sites.Item(site).RunningCount, 1);
  EXPECT_TRUE(DirectoryExists(saveDir));
  const auto& msgs = Posted();
  ASSERT_FALSE(msgs.empty());
  EXPECT_EQ(msgs.back().msg, WM_START_CONNECTION);
  EXPECT_EQ(msgs.back().wParam, WPARAM(i));
  EXPECT_EQ(msgs.back().lParam, 11);
}

TEST_F(OpsTest, StartTaskResumesReceivedBytesAndCountsKinds) {
  const int i = AddPlain();
  Task(i).DownloadedSize = 1000;
  Task(i).StreamKind = skFlashRtmp;
  ASSERT_TRUE(StartTask(i));
  EXPECT_EQ(Posted().back().lParam, 12);
  EXPECT_EQ(RtmpRunningCount, 1);
  // A probe runs but is not counted as a running download.
  TAddTaskParams p;
  p.URL = "mms://e/probe";
  p.CheckMode = 2;
  const int probe = AddTaskIndex(p);
  ASSERT_TRUE(StartTask(probe));
  EXPECT_EQ(RunningTaskCount, 1);
  EXPECT_FALSE(RunningList.Contains(std::to_string(probe)));
}

TEST_F(OpsTest, StartTaskFailurePaths) {
  struct Case {
    const char* name;
    std::string url;
    std::string saveDir;
  } cases[] = {
      {"no address", "", ""},
      {"unknown scheme", "https://secure.example/a", ""},
      {"relative folder", "http://e/a", "relative/dir/"},
      {"folder under a file", "http://e/a", "FILE"},
  };
  WriteFile(tmp.path() + "plainfile", "x");
  AutoShutDown = 1;
  int errors = 0;
  for (const auto& c : cases) {
    const int i = AddPlain("http://e/placeholder", true);
    Task(i).URL = c.url;
    if (c.saveDir == "FILE")
      Task(i).SaveDir = tmp.path() + "plainfile/sub/";
    else if (!c.saveDir.empty())
      Task(i).SaveDir = c.saveDir;
    Task(i).LocalFile = Task(i).SaveDir + "a";
    posted.clear();
    EXPECT_FALSE(StartTask(i)) << c.name;
    EXPECT_EQ(Task(i).State, tsError) << c.name;
    EXPECT_EQ(Task(i).StateText, "Error.") << c.name;
    EXPECT_EQ(ErrorTaskCount, ++errors) << c.name;
    EXPECT_EQ(CountPosted(WM_START_CONNECTION), 0) << c.name;
    // Other tasks still wait, so no shutdown count-down yet.
    EXPECT_EQ(CountPosted(WM_SHOW_SHUTDOWN_WIN), 0) << c.name;
    WaitingQueue.RemoveAll(std::to_string(i));
  }
  // With nothing left to run, a failure asks for the count-down the user chose.
  posted.clear();
  const int last = AddPlain("http://e/x");
  Task(last).URL = "gopher://old.example/";
  EXPECT_FALSE(StartTask(last));
  EXPECT_EQ(CountPosted(WM_SHOW_SHUTDOWN_WIN), 1);
  EXPECT_FALSE(StartTask(0));
  EXPECT_FALSE(StartTask(TaskCount + 1));
}

TEST_F(OpsTest, StartTaskUpdatesBroadcastAndRobotItem) {
  TLiveBroadcaseInfo b;
  b.Id = 21;
  b.URL = "mms://live.example/s";
  b.SaveFolder = tmp.path() + "live/";
  const int entry = LiveBroadcasts.Append(b);
  TAddTaskParams p;
  p.URL = b.URL;
  p.CategoryKey = "!21";
  p.RecordFlag = 1;
  const int rec = AddTaskIndex(p);
  ASSERT_TRUE(StartTask(rec));
  EXPECT_EQ(LiveBroadcasts.Item(entry).Status, 1);
  EXPECT_EQ(Task(rec).StateText, "Recording ... ");
  EXPECT_EQ(RecordingTaskCount, 1);

  std::vector<std::pair<int, int>> states;
  TaskModelHooks.SetRobotItemState = [&](int item, int s) { states.emplace_back(item, s); };
  TAddTaskParams v;
  v.URL = "http://video.example/v";
  v.CategoryKey = "18";
  v.FeedIndex = 3;
  const int vid = AddTaskIndex(v);
  ASSERT_TRUE(StartTask(vid));
  EXPECT_EQ(states, (std::vector<std::pair<int, int>>{{3, tsRunning}}));
}

TEST_F(OpsTest, StopAllTasksByScope) {
  const int waiting = AddPlain("http://e/w", true);
  const int running = AddPlain("http://e/r", true);
  const int rec = AddPlain("http://e/rec");
  const int sched = AddPlain("http://e/s");
  ASSERT_TRUE(StartTask(running));
  Task(rec).RecordFlag = 1;
  ASSERT_TRUE(StartTask(rec));
  Task(sched).ScheduleText = "20991231";
  ScheduledTasks.Add(std::to_string(sched));
  RecountTaskCounters();
  EXPECT_EQ(ScheduledTaskCount, 1);

  posted.clear();
  StopAllTasks(ssQueued);
  EXPECT_EQ(Task(waiting).State, tsStopped);
  EXPECT_EQ(Task(waiting).StopRequested, 1);
  EXPECT_TRUE(WaitingQueue.Empty());
  EXPECT_EQ(Task(running).State, tsRunning);
  EXPECT_EQ(CountPosted(WM_STOP_TASK), 0);

  StopAllTasks(ssRunning);
  EXPECT_EQ(Task(running).StopRequested, 1);
  EXPECT_EQ(CountPosted(WM_STOP_TASK), 1);
  EXPECT_EQ(CountPosted(WM_CANCEL_RECORDING), 1);  // the library recording is cancelled instead
  EXPECT_EQ(Task(sched).ScheduleText, "20991231");

  StopAllTasks(ssScheduled);
  EXPECT_EQ(Task(sched).ScheduleText, "");
  EXPECT_TRUE(ScheduledTasks.Empty());
  EXPECT_EQ(ScheduledTaskCount, 0);

  std::vector<std::pair<int, int>> states;
  TaskModelHooks.SetRobotItemState = [&](int item, int s) { states.emplace_back(item, s); };
  RobotQueue.Add("4");
  RobotQueue.Add("9");
  StopAllTasks(ssRobot);
  EXPECT_EQ(states, (std::vector<std::pair<int, int>>{{4, 0}, {9, 0}}));
  EXPECT_TRUE(RobotQueue.Empty());
}

TEST_F(OpsTest, DeleteTaskWithAndWithoutFiles) {
  const int keep = AddPlain("http://e/keep.bin", true);
  const int drop = AddPlain("http://e/drop.bin");
  WriteFile(Task(keep).LocalFile, "done");
  WriteFile(Task(keep).LocalFile + ".sv@", "part");
  WriteFile(Task(drop).LocalFile, "done");
  WriteFile(Task(drop).LocalFile + ".sv@", "part");

  ASSERT_TRUE(DeleteTask(keep, false));
  EXPECT_EQ(Task(keep).State, tsDeleted);
  EXPECT_EQ(Task(keep).StateText, "Deleted");
  EXPECT_TRUE(WaitingQueue.Empty());
  EXPECT_EQ(WaitingTaskCount, 0);
  EXPECT_EQ(DeletedTaskCount, 1);
  EXPECT_EQ(UndeletedTaskCount, 1);
  EXPECT_TRUE(FileExists(Task(keep).LocalFile));
  EXPECT_TRUE(FileExists(Task(keep).LocalFile + ".sv@"));
  EXPECT_FALSE(DeleteTask(keep, true));  // already deleted: nothing happens

  ASSERT_TRUE(DeleteTask(drop, true));
  EXPECT_FALSE(FileExists(Task(drop).LocalFile));
  EXPECT_FALSE(FileExists(Task(drop).LocalFile + ".sv@"));
  EXPECT_EQ(UndeletedTaskCount, 0);
}

TEST_F(OpsTest, DeleteRemovesNoFileOutsideTheTasksFolder) {
  const int i = AddPlain("http://e/x.bin");
  const std::string outside = tmp.path() + "precious.txt";
  WriteFile(outside, "keep me");
  Task(i).LocalFile = outside;  // a path that left the save folder
  int hookCalls = 0;
  TaskModelHooks.DeleteTaskTempFiles = [&](int t) {
    ++hookCalls;
    EXPECT_FALSE(DeleteTaskFile(t, outside));
    EXPECT_FALSE(DeleteTaskFile(t, saveDir + "../precious.txt"));
  };
  ASSERT_TRUE(DeleteTask(i, true));
  EXPECT_EQ(hookCalls, 1);
  EXPECT_TRUE(FileExists(outside));
  // Without the hook the fallback keeps to the folder as well.
  TaskModelHooks.DeleteTaskTempFiles = nullptr;
  const int j = AddPlain("http://e/y.bin");
  Task(j).LocalFile = outside;
  ASSERT_TRUE(DeleteTask(j, true));
  EXPECT_TRUE(FileExists(outside));
  // A task without a save folder deletes nothing at all.
  const int k = AddPlain("http://e/z.bin");
  Task(k).SaveDir = "";
  Task(k).LocalFile = outside;
  ASSERT_TRUE(DeleteTask(k, true));
  EXPECT_TRUE(FileExists(outside));
}

TEST_F(OpsTest, DeletingARunningTaskStopsItAndWaitsForItsConnections) {
  const int i = AddPlain("http://e/big.iso");
  ASSERT_TRUE(StartTask(i));
  WriteFile(Task(i).LocalFile + ".sv@", "partial");
  Task(i).ActiveConnCount = 2;
  posted.clear();
  ASSERT_TRUE(DeleteTask(i, true));
  EXPECT_EQ(Task(i).StopRequested, 1);
  EXPECT_EQ(CountPosted(WM_STOP_TASK), 1);
  EXPECT_EQ(RunningTaskCount, 0);
  RunPendingFileDeletes();
  EXPECT_TRUE(FileExists(Task(i).LocalFile + ".sv@"));  // a connection may still write
  Task(i).ActiveConnCount = 0;
  RunPendingFileDeletes();
  EXPECT_FALSE(FileExists(Task(i).LocalFile + ".sv@"));
}

TEST_F(OpsTest, DeleteGivesEpisodesAndBroadcastsTheirCountsBack) {
  TAddTaskParams f;
  f.URL = "http://feeds.example/c.xml";
  f.CategoryKey = "16";
  const int feed = AddTaskIndex(f);
  Task(feed).Episodes.resize(1);
  TAddTaskParams e;
  e.URL = "http://media.example/1.mp3";
  e.CategoryKey = "16";
  e.FeedIndex = feed;
  e.EpisodeNo = 1;
  const int ep = AddTaskIndex(e);
  ASSERT_EQ(Task(feed).Episodes[0].ItemState, 1);
  ASSERT_TRUE(DeleteTask(ep, false));
  EXPECT_EQ(Task(feed).Episodes[0].ItemState, 0);

  TLiveBroadcaseInfo b;
  b.Id = 30;
  b.RecordCount = 2;
  b.RecordTally = 5;
  const int entry = LiveBroadcasts.Append(b);
  TAddTaskParams r;
  r.URL = "mms://live/x";
  r.CategoryKey = "!30";
  const int rec = AddTaskIndex(r);
  ASSERT_TRUE(DeleteTask(rec, false));
  EXPECT_EQ(LiveBroadcasts.Item(entry).RecordCount, 1);
  EXPECT_EQ(LiveBroadcasts.Item(entry).RecordTally, 4);
}

TEST_F(OpsTest, DeleteCategoryTasksGoesThroughDelete) {
  VKFileCategory user;
  user.CategoryId = 31;
  user.ParentCategoryId = ciDownloaded;
  user.FolderPath = tmp.path() + "cat/";
  FileCategories.push_back(user);
  const int pos = CategoryIndexById(31);
  TAddTaskParams p;
  p.CategoryKey = "31";
  p.Queue = true;
  p.URL = "http://e/1.bin";
  const int a = AddTaskIndex(p);
  p.URL = "http://e/2.bin";
  const int b = AddTaskIndex(p);
  const int other = AddPlain("http://e/3.bin", true);
  WriteFile(Task(a).LocalFile, "x");
  WriteFile(Task(b).LocalFile + ".sv@", "x");
  WriteFile(Task(other).LocalFile, "x");
  DeleteCategoryTasks(0, true);  // nothing
  EXPECT_EQ(Task(a).State, tsQueued);
  DeleteCategoryTasks(pos, true);
  EXPECT_EQ(Task(a).State, tsDeleted);
  EXPECT_EQ(Task(b).StateText, "Deleted");
  EXPECT_EQ(Task(other).State, tsQueued);
  // Deleted tasks leave the queue and the counters, so the scheduler never starts them.
  EXPECT_EQ(WaitingQueue.Snapshot(), std::vector<std::string>{std::to_string(other)});
  EXPECT_EQ(WaitingTaskCount, 1);
  EXPECT_FALSE(FileExists(Task(a).LocalFile));
  EXPECT_FALSE(FileExists(Task(b).LocalFile + ".sv@"));
  EXPECT_TRUE(FileExists(Task(other).LocalFile));
}

TEST_F(OpsTest, PrepareLocalFileRemovesResumeFilesOnlyOnAFreshStart) {
  const int i = AddPlain("http://e/movie.flv");
  const std::string path = Task(i).LocalFile;
  for (const char* side : {".sv@", ".rii", ".rdi"}) WriteFile(path + side, "resume");
  Task(i).DownloadedSize = 4096;
  Task(i).ContentLength = 99;
  ASSERT_TRUE(PrepareLocalFile(i));  // bytes to resume: a resume start
  EXPECT_TRUE(FileExists(path + ".sv@"));
  EXPECT_TRUE(FileExists(path + ".rii"));
  EXPECT_EQ(Task(i).ContentLength, -1);
  ASSERT_TRUE(PrepareLocalFile(i, TPrepareMode::Fresh));
  EXPECT_FALSE(FileExists(path + ".sv@"));
  EXPECT_FALSE(FileExists(path + ".rii"));
  EXPECT_FALSE(FileExists(path + ".rdi"));
  // Nothing received: Auto is a fresh start.
  WriteFile(path + ".sv@", "old");
  Task(i).DownloadedSize = 0;
  ASSERT_TRUE(PrepareLocalFile(i));
  EXPECT_FALSE(FileExists(path + ".sv@"));
}

TEST_F(OpsTest, PrepareLocalFileCleansTheNameAndAddsDateOnce) {
  const int i = AddPlain("http://e/clip.mp4");
  Task(i).SaveName = "a<b>:c|d?.mp4";
  CBoxAddDateToLocalFileName = 1;
  ASSERT_TRUE(PrepareLocalFile(i, TPrepareMode::Fresh));
  const std::string first = Task(i).SaveName;
  EXPECT_EQ(first.substr(0, 5), "abcd_");
  EXPECT_EQ(first.size(), std::string("abcd_20110307.mp4").size());
  ASSERT_TRUE(PrepareLocalFile(i, TPrepareMode::Fresh));
  EXPECT_EQ(Task(i).SaveName, first);
  EXPECT_EQ(Task(i).LocalFile, saveDir + first);
  EXPECT_TRUE(DirectoryExists(saveDir));
  Task(i).SaveDir = "relative/";
  EXPECT_FALSE(PrepareLocalFile(i));
}

TEST_F(OpsTest, MakeUniqueLocalNameSkipsFilesAndPartialFiles) {
  const int i = AddPlain("http://e/song.mp3");
  WriteFile(saveDir + "song.mp3", "x");
  WriteFile(saveDir + "song[1].mp3.sv@", "x");
  ASSERT_TRUE(MakeUniqueLocalName(i));
  EXPECT_EQ(Task(i).SaveName, "song[2].mp3");
  EXPECT_EQ(Task(i).LocalFile, saveDir + "song[2].mp3");
}

TEST_F(OpsTest, RebuildRangeTableKeepsUnfinishedRangesFree) {
  const int i = AddPlain();
  DownTaskInfo& t = Task(i);
  t.Ranges = {TRangeInfo{}, TRangeInfo{}, TRangeInfo{}, TRangeInfo{}};
  t.Ranges[0].RangeStart = 100, t.Ranges[0].RangeEnd = 99;                        // complete
  t.Ranges[1].RangeStart = 100, t.Ranges[1].RangeEnd = 199, t.Ranges[1].RangeOwner = 2;
  t.Ranges[2].RangeStart = 200, t.Ranges[2].RangeEnd = 299, t.Ranges[2].RangeState = 2;  // done
  t.Ranges[3].RangeStart = 300, t.Ranges[3].RangeEnd = 399, t.Ranges[3].RangeOwner = 1, t.Ranges[3].RangeReceived = 5;
  t.RangeCount = 4;
  t.ConnLogs.resize(2);
  t.ConnLogs[1].RangeNo = 2;
  RebuildRangeTable(i);
  ASSERT_EQ(t.RangeCount, 2);
  EXPECT_EQ(t.Ranges[0].RangeStart, 100);
  EXPECT_EQ(t.Ranges[1].RangeStart, 300);
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(t.Ranges[k].RangeOwner, 0);
    EXPECT_EQ(t.Ranges[k].RangeReceived, 0);
  }
  EXPECT_EQ(t.ConnLogs[1].RangeNo, 0);
}

TEST_F(OpsTest, GroupStateRollsUpOverTwoLevels) {
  TAddTaskParams g;
  g.URL = "ftp://e/pub/";
  g.LengthMode = 1;
  const int top = AddTaskIndex(g);
  g.ParentIndex = top;
  const int sub = AddTaskIndex(g);
  TAddTaskParams c;
  c.URL = "ftp://e/pub/sub/a";
  c.ParentIndex = sub;
  const int a = AddTaskIndex(c);
  const int b = AddTaskIndex(c);
  c.ParentIndex = top;
  const int d = AddTaskIndex(c);

  Task(a).State = tsFinished;
  Task(b).State = tsRunning;
  EXPECT_EQ(UpdateGroupTaskState(a), top);
  EXPECT_EQ(Task(sub).Percent, 50);
  EXPECT_EQ(Task(sub).State, tsRunning);
  EXPECT_EQ(Task(sub).GroupChildCount, 2);
  EXPECT_EQ(Task(sub).GroupFinishedCount, 1);
  EXPECT_EQ(Task(top).Percent, 0);
  EXPECT_EQ(Task(top).State, tsRunning);  // its sub-group runs
  EXPECT_EQ(Task(top).StateText, "Ripping ... ");

  Task(b).State = tsFinished;
  EXPECT_EQ(UpdateGroupTaskState(b), top);
  EXPECT_EQ(Task(sub).State, tsFinished);
  EXPECT_EQ(Task(top).Percent, 50);
  EXPECT_EQ(Task(top).State, tsStopped);

  Task(d).State = tsFinished;
  EXPECT_EQ(UpdateGroupTaskState(d), top);
  EXPECT_EQ(Task(top).Percent, 100);
  EXPECT_EQ(Task(top).State, tsFinished);
  EXPECT_EQ(Task(top).StateText, "Rip Finished. ");
  EXPECT_EQ(UpdateGroupTaskState(top), 0);  // no group above
  EXPECT_NE(std::find(view.repainted.begin(), view.repainted.end(), top), view.repainted.end());
}

TEST_F(OpsTest, GroupCategoryAndMoves) {
  TAddTaskParams g;
  g.URL = "ftp://e/pub/";
  g.LengthMode = 1;
  const int top = AddTaskIndex(g);
  g.ParentIndex = top;
  const int sub = AddTaskIndex(g);
  TAddTaskParams c;
  c.URL = "ftp://e/pub/sub/a";
  c.ParentIndex = sub;
  const int a = AddTaskIndex(c);
  const int gone = AddTaskIndex(c);
  Task(gone).State = tsDeleted;
  MoveTaskToCategory(top, 30, 31);
  EXPECT_EQ(Task(top).CategoryText, "31");
  EXPECT_EQ(Task(sub).CategoryText, "31");
  EXPECT_EQ(Task(a).CategoryText, "31");
  EXPECT_EQ(Task(gone).CategoryText, "30");
}

TEST_F(OpsTest, SmallHelpers) {
  EXPECT_EQ(RunningConnectionKey(12, 3, 45), "0001200300045");
  AddRunningConnection(12, 3, 45);
  AddRunningConnection(12, 3, 45);
  AddRunningConnection(7, 1, 2);
  EXPECT_EQ(RunningConnectionList.Count(), 2);
  RemoveRunningConnection(12, 3, 45);
  EXPECT_EQ(RunningConnectionList.Snapshot(), std::vector<std::string>{"0000700100002"});

  struct {
    const char* name;
    bool ascii;
  } names[] = {{"readme.txt", true}, {"INDEX.HTM", true}, {"a.html", true}, {"a.zip", false},
               {"txt", false},       {"dir.txt/file", false}, {"", false}};
  for (const auto& n : names) EXPECT_EQ(IsFtpAsciiFileType(n.name), n.ascii) << n.name;
  Ftp_AsciiFileType = "log; .cfg";
  EXPECT_TRUE(IsFtpAsciiFileType("x.CFG"));
  EXPECT_FALSE(IsFtpAsciiFileType("x.txt"));

  EXPECT_EQ(EncodeUrlSpaces("/~user/my file.mp3"), "/%7Euser/my%20file.mp3");

  AddToFolderHistory("/a/");
  AddToFolderHistory("/b/");
  AddToFolderHistory("/A/");
  AddToFolderHistory("/a/");
  EXPECT_EQ(FolderHistory.Text(), "/a/\n/A/\n/b/\n");
  EXPECT_TRUE(DriveExists("/tmp/whatever/deeper"));
  EXPECT_FALSE(DriveExists("relative/x"));
  EXPECT_FALSE(DriveExists("/no-such-top-folder-here/x"));
}

TEST_F(OpsTest, EventLogKindsAndMaskedSecrets) {
  const int plain = AddPlain();
  TLiveBroadcaseInfo b;
  b.Id = 40;
  LiveBroadcasts.Append(b);
  TAddTaskParams r;
  r.URL = "mms://live/x";
  r.CategoryKey = "!40";
  const int rec = AddTaskIndex(r);
  AddEventLogEntry(plain, "ftp://u:topsecret@h/f", "Download Finished");
  AddConnLogLine(plain, 1, "PASS topsecret");
  EXPECT_EQ(ConnLogLines(plain, 1)[0].find("topsecret"), std::string::npos);
  AddEventLogEntry(rec, "mms://live/x", "Download Stop");
  AddEventLogEntryOfKind(ekPodcast, 0, "", "Feed updated");
  ASSERT_EQ(EventLogCount(), 3);
  const auto all = EventLogEntries();
  EXPECT_EQ(all[0].Kind, ekDownload);
  EXPECT_EQ(all[0].Url.find("topsecret"), std::string::npos);
  EXPECT_EQ(all[0].TimeText.size(), 19u);
  EXPECT_EQ(all[1].Kind, ekLive);
  EXPECT_EQ(EventLogEntries(ekLive).size(), 1u);
  EXPECT_EQ(EventLogEntries(ekPodcast)[0].EventText, "Feed updated");
}

TEST_F(OpsTest, DisplayBridgeIsSilentWhileExiting) {
  const int i = AddPlain();
  view.refreshed.clear();
  ProgramExiting = true;
  RefreshTaskInList(i);
  EXPECT_TRUE(view.refreshed.empty());
  ProgramExiting = false;
  RefreshTaskInList(i);
  EXPECT_EQ(view.refreshed, std::vector<int>{i});
}

}  // namespace

namespace {

TEST(LogMask, SecretsAreMaskedInLogTexts) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"ftp://bob:hunter2@ftp.example/pub/", "ftp://bob:******@ftp.example/pub/"},
      {"http://bob@h/x:y@z", "http://bob@h/x:y@z"},
      {"http://h/p", "http://h/p"},
      {"GET rtsp://u:p@h:554/s and http://a:b@c/", "GET rtsp://u:******@h:554/s and http://a:******@c/"},
      {"PASS s3cret", "PASS ******"},
      {"PASS ********", "PASS ********"},  // already masked by the FTP log
      {"PASS **x*", "PASS ******"},
      {"12:00:01|pass s3cret", "12:00:01|pass ******"},
      {"USER bob", "USER bob"},
      {"Authorization: Basic Ym9iOnB3", "Authorization: ******"},
      {"Host: h\r\nCookie: sid=42\r\nAccept: */*", "Host: h\r\nCookie: ******\r\nAccept: */*"},
      {"Passive mode on", "Passive mode on"},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskSecretsInText(c.in), c.out) << c.in;
}

}  // namespace
