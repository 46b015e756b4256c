// AddTask with each kind of category key, the queue flag and its place, and a call from a worker.
#include <thread>

#include "tests/core/CoreFixture.h"
#include "platform/Strings.h"

namespace {

using AddTaskTest = CoreTest;

TEST_F(AddTaskTest, UnqueuedTaskStaysStoppedAndPostsNothing) {
  const int i = AddPlain("  http://example.com/dir/song.mp3  ", false);
  ASSERT_EQ(i, 1);
  const DownTaskInfo& t = Task(i);
  EXPECT_EQ(t.URL, "http://example.com/dir/song.mp3");
  EXPECT_EQ(t.State, tsStopped);
  EXPECT_EQ(t.StateText, "");
  EXPECT_EQ(t.ProtocolKind, pkHttp);
  EXPECT_EQ(t.ActualProtocolKind, -1);
  EXPECT_EQ(t.StreamSet, 1);
  EXPECT_EQ(t.ResumeSupported, 1);
  EXPECT_EQ(t.OrderNo, 1);
  EXPECT_EQ(t.AddedTime.size(), 19u);
  EXPECT_EQ(t.SaveDir, saveDir);
  EXPECT_EQ(t.SaveName, "song.mp3");
  EXPECT_EQ(t.LocalFile, saveDir + "song.mp3");
  EXPECT_EQ(t.ConnLogs.size(), 1u);
  EXPECT_EQ(t.ClipStartMs, -1);
  EXPECT_EQ(t.UseCapturedHeaders, 0);
  EXPECT_TRUE(WaitingQueue.Empty());
  EXPECT_EQ(UndeletedTaskCount, 1);
  EXPECT_EQ(WaitingTaskCount, 0);
  EXPECT_EQ(CountPosted(WM_START_QUEUED_TASKS), 0);
}

TEST_F(AddTaskTest, QueueFlagQueuesAtTheGivenPlaceAndPosts) {
  const int a = AddPlain("http://e/a", true);
  const int b = AddPlain("http://e/b", true);
  TAddTaskParams p;
  p.URL = "http://e/c";
  p.Queue = true;
  p.QueuePlace = 1;  // first
  const int c = AddTaskIndex(p);
  p.URL = "http://e/d";
  p.QueuePlace = 3;  // third
  const int d = AddTaskIndex(p);
  EXPECT_EQ(WaitingQueue.Snapshot(), (std::vector<std::string>{std::to_string(c), std::to_string(a),
                                                                std::to_string(d), std::to_string(b)}));
  EXPECT_EQ(Task(a).State, tsQueued);
  EXPECT_EQ(Task(a).StateText, "Waiting ... ");
  EXPECT_EQ(WaitingTaskCount, 4);
  EXPECT_EQ(CountPosted(WM_START_QUEUED_TASKS), 4);
  EXPECT_EQ(Task(d).TaskId, 4);
  EXPECT_EQ(Task(d).OrderNo, 4);
}

TEST_F(AddTaskTest, UserCategoryKeySavesIntoTheCategoryFolder) {
  VKFileCategory user;
  user.CategoryId = 31;
  user.ParentCategoryId = ciDownloaded;
  user.FolderPath = tmp.path() + "music/";
  FileCategories.push_back(user);
  TAddTaskParams p;
  p.URL = "ftp://files.example/pub/readme.txt";
  p.CategoryKey = "31";
  const int i = AddTaskIndex(p);
  EXPECT_EQ(Task(i).CategoryText, "31");
  EXPECT_EQ(Task(i).SaveDir, tmp.path() + "music/");
  EXPECT_EQ(Task(i).ProtocolKind, pkFtp);
  // An empty key means Downloaded, with the default folder.
  p.CategoryKey.clear();
  const int j = AddTaskIndex(p);
  EXPECT_EQ(Task(j).CategoryText, "30");
  EXPECT_EQ(Task(j).SaveDir, saveDir);
}

TEST_F(AddTaskTest, PodcastEpisodeTakesTheFeedsSettingsAndTitleName) {
  TAddTaskParams f;
  f.URL = "http://feeds.example/cast.xml";
  f.CategoryKey = "16";
  f.ThreadCount = 3;
  f.UseAuthentication = 1;
  f.AuthName = "listener";
  f.AuthPassword = "pw";
  const int feed = AddTaskIndex(f);
  Task(feed).RenameByTitle = 1;
  Task(feed).AddReleaseDate = 1;
  TPodcastItemInfo ep;
  ep.ItemTitle = "Ep 1: What? Yes/No";
  ep.ItemPubDate = "2011-03-07";
  ep.ItemUrl = "http://media.example/ep1.mp3";
  Task(feed).Episodes = {TPodcastItemInfo{}, ep};
  Task(feed).EpisodeCount = 2;

  TAddTaskParams e;
  e.URL = ep.ItemUrl;
  e.CategoryKey = "16";
  e.FeedIndex = feed;
  e.EpisodeNo = 2;
  const int i = AddTaskIndex(e);
  ASSERT_GT(i, 0);
  const DownTaskInfo& t = Task(i);
  EXPECT_EQ(t.SourceTaskId, Task(feed).TaskId);
  EXPECT_EQ(t.PodcastTitle, ep.ItemTitle);
  EXPECT_EQ(t.PodcastPubDate, "2011-03-07");
  EXPECT_EQ(t.ThreadCount, 3);
  EXPECT_EQ(t.AuthName, "listener");
  EXPECT_EQ(t.SaveName, "Ep-1--What--Yes-No-2011-03-07.mp3");
  const TPodcastItemInfo& after = Task(feed).Episodes[1];
  EXPECT_EQ(after.ItemTaskId, t.TaskId);
  EXPECT_EQ(after.ItemTaskIndex, i);
  EXPECT_EQ(after.ItemState, 1);
  // An episode number the feed does not have makes no task.
  e.EpisodeNo = 3;
  EXPECT_EQ(AddTaskIndex(e), 0);
  EXPECT_EQ(TaskCount, 2);
}

TEST_F(AddTaskTest, RssAndRobotKeysStoreTheirIndex) {
  TAddTaskParams r;
  r.URL = "http://news.example/feed";
  r.CategoryKey = "17";
  r.FeedIndex = 4;
  EXPECT_EQ(Task(AddTaskIndex(r)).FeedIndex, 4);

  std::vector<std::pair<int, int>> linked;
  TaskModelHooks.RobotItemCategory = [](int item) { return item == 7 ? std::string(" Funny cats ") : std::string(); };
  TaskModelHooks.SetRobotItemTaskIndex = [&](int item, int task) { linked.emplace_back(item, task); };
  TAddTaskParams v;
  v.URL = "http://video.example/watch?v=1";
  v.CategoryKey = "18";
  v.FeedIndex = 7;
  const int i = AddTaskIndex(v);
  EXPECT_EQ(Task(i).FeedIndex, 7);
  EXPECT_EQ(Task(i).SaveDir, saveDir + "Harvo/Funny_cats/");
  EXPECT_EQ(linked, (std::vector<std::pair<int, int>>{{7, i}}));
  v.FeedIndex = 8;  // an item without a category
  EXPECT_EQ(Task(AddTaskIndex(v)).SaveDir, saveDir + "Harvo/");
}

TEST_F(AddTaskTest, LiveKeyCopiesTheBroadcastOrMakesNoTask) {
  TAddTaskParams p;
  p.URL = "mms://live.example/radio";
  p.CategoryKey = "!50";
  p.Queue = true;
  EXPECT_EQ(AddTaskIndex(p), 0);
  EXPECT_EQ(TaskCount, 0);
  EXPECT_EQ(CountPosted(WM_START_QUEUED_TASKS), 0);
  p.CategoryKey = "!";
  EXPECT_EQ(AddTaskIndex(p), 0);

  TLiveBroadcaseInfo b;
  b.Kind = 1;
  b.Id = 50;
  b.URL = "mms://live.example/radio";
  b.ThreadCount = 2;
  b.UseAuthentication = 1;
  b.AuthName = "u";
  b.AuthPassword = "secret";
  b.StartTime = "22:00:00";
  b.EndTime = "01:30:00";
  b.EndDayOffset = 1;
  b.SaveFolder = tmp.path() + "live";
  b.FileName = "radio.asf";
  b.StreamKind = skWindowsMedia;
  b.SplitTagSongs = 1;
  const int entry = LiveBroadcasts.Append(b);
  LiveCategoryKey = "!50";
  p.CategoryKey = "!50";
  p.StreamKind = 0;  // taken from the broadcast
  const int i = AddTaskIndex(p);
  ASSERT_GT(i, 0);
  const DownTaskInfo& t = Task(i);
  EXPECT_EQ(t.ThreadCount, 2);
  EXPECT_EQ(t.AuthPassword, "secret");
  EXPECT_EQ(t.ScheduleStartTime, "22:00:00");
  EXPECT_EQ(t.ScheduleEndTime, "01:30:00");
  EXPECT_EQ(t.ScheduleEndDate, FormatDateTime("yyyymmdd", IncDay(Date(), 1)));
  EXPECT_EQ(t.SaveDir, tmp.path() + "live/");
  EXPECT_EQ(t.SaveName, "radio.asf");
  EXPECT_EQ(t.StreamKind, skWindowsMedia);
  EXPECT_EQ(t.SplitTagSongs, 1);
  EXPECT_EQ(t.AutoDownloadUrls, 1);
  EXPECT_EQ(t.NameFixed, 1);
  EXPECT_EQ(LiveBroadcasts.Item(entry).Status, 5);
  EXPECT_EQ(view.liveRows, std::vector<int>{i});
  EXPECT_EQ(CountPosted(WM_START_QUEUED_TASKS), 1);
}

TEST_F(AddTaskTest, ProbeTaskBecomesTheCheckersTask) {
  TAddTaskParams p;
  p.CheckMode = 2;
  p.URL = "rtsp://media.example/clip.rm";
  p.CategoryKey = "30";
  p.Memo = "Check Media Infomation";
  p.QueuePlace = 1;
  p.Queue = true;
  const int i = AddTaskIndex(p);
  EXPECT_EQ(ProbeTaskIndex, i);
  EXPECT_EQ(view.probes, std::vector<int>{i});
  EXPECT_EQ(Task(i).ProtocolKind, pkRtsp);
  EXPECT_EQ(WaitingQueue[0], std::to_string(i));
}

TEST_F(AddTaskTest, InvalidParentMakesNoTaskAndCapturedHeadersNeedTheMode) {
  TAddTaskParams p;
  p.URL = "http://e/x";
  p.ParentIndex = 5;
  EXPECT_EQ(AddTaskIndex(p), 0);
  p.ParentIndex = 0;
  p.Accept = "*/*";
  p.UserAgent = "Agent/1";
  EXPECT_EQ(Task(AddTaskIndex(p)).Accept, "");
  p.CapturedHeadersMode = 0;
  const int i = AddTaskIndex(p);
  EXPECT_EQ(Task(i).UseCapturedHeaders, 1);
  EXPECT_EQ(Task(i).Accept, "*/*");
  EXPECT_EQ(Task(i).UserAgent, "Agent/1");
}

TEST_F(AddTaskTest, NamesFromOutsideStayInsideTheSaveFolder) {
  TaskModelHooks.MakeFileNameFromUrl = [](const std::string&) { return std::string("../../evil.sh"); };
  TaskModelHooks.UrlDirToLocalPath = [](const std::string&) { return std::string("host/../../../etc/"); };
  TAddTaskParams p;
  p.URL = "http://e/x";
  p.NameFixed = 1;
  const int i = AddTaskIndex(p);
  EXPECT_TRUE(IsPathInside(saveDir, Task(i).LocalFile)) << Task(i).LocalFile;
  // No "." or ".." component is left to climb out later.
  EXPECT_EQ(NormalizePath(Task(i).LocalFile), Task(i).LocalFile);
  EXPECT_EQ(ExtractFilePath(Task(i).LocalFile), saveDir + "host/etc/");
}

TEST_F(AddTaskTest, WorkerCallRunsOnTheMainThread) {
  SetMainThread();
  TEvent done(true, false);
  int index = 0;
  ThreadId ranOn = 0;
  view.threads.clear();
  std::thread worker([&] {
    TAddTaskParams p;
    p.URL = "http://e/from-worker";
    p.Queue = true;
    index = AddTaskIndex(p);
    RefreshTaskInList(index);
    done.SetEvent();
  });
  ASSERT_EQ(WaitForEventHandlingSent(done, 5000), WAIT_OBJECT_0);
  worker.join();
  ranOn = GetCurrentThreadId();
  ASSERT_EQ(index, 1);
  EXPECT_EQ(WaitingQueue[0], "1");
  Posted();  // runs the posted display call
  ASSERT_EQ(view.refreshed, std::vector<int>{1});
  EXPECT_EQ(view.threads[0], ranOn);
}

}  // namespace
