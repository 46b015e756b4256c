// Look-ups of the task store, state texts, protocol codes, counters and the default categories.
#include <set>
#include <thread>

#include "tests/core/CoreFixture.h"

namespace {

using StoreTest = CoreTest;

TEST_F(StoreTest, TaskStateTextByStateAndRecordFlag) {
  struct Case {
    int32_t state;
    uint8_t recordFlag;
    const char* text;
  } cases[] = {
      {0, 0, ""},           {1, 0, "Ripping ... "}, {1, 1, "Recording ... "}, {2, 0, "Rip Finished. "},
      {3, 0, "Error."},     {4, 0, "Deleted"},      {5, 0, "Waiting ... "},   {6, 1, "Waiting ... "},
      {7, 0, ""},           {8, 0, ""},             {9, 0, ""},               {10, 0, "Merging ... "},
      {11, 0, ""},          {-1, 0, ""},
  };
  const int i = AddPlain();
  for (const auto& c : cases) {
    Task(i).State = c.state;
    Task(i).RecordFlag = c.recordFlag;
    EXPECT_EQ(TaskStateText(i), c.text) << "state " << c.state << " record " << int(c.recordFlag);
  }
  Task(i).State = tsFinished;
  EXPECT_EQ(TaskStateText(0), "");
  EXPECT_EQ(TaskStateText(-3), "");
  EXPECT_EQ(TaskStateText(i + 1), "");
}

TEST_F(StoreTest, ProtocolOfUrlBySchemeInAnyCase) {
  struct Case {
    const char* url;
    int code;
  } cases[] = {
      {"http://a/b", 0},       {"HTTP://A/B", 0},      {"ftp://h/f", 1},        {"mms://h/s", 2},
      {"MMST://h/s", 2},       {"mmsh://h/s", 2},      {"mmsu://h/s", 2},       {"rtsp://h/s", 5},
      {"pnm://h/s", 5},        {"rtmp://h/app", 7},    {"RtmpT://h/app", 7},    {"rtmpe://h/app", 7},
      {"https://h/", -1},      {"rtmps://h/", -1},     {"file:///tmp/x", -1},   {"", -1},
      {"://h/x", -1},          {"example.com/x", -1},  {"  http://lead/", 0},   {"mailto:x@y", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(ProtocolOfUrl(c.url), c.code) << c.url;
}

TEST_F(StoreTest, LookUpsByIdSequencePathUrlAndSite) {
  const int a = AddPlain("http://one.example/a.mp3");
  const int b = AddPlain("http://two.example/b.mp3");
  EXPECT_EQ(Task(a).TaskId, 1);
  EXPECT_EQ(Task(b).TaskId, 2);
  EXPECT_EQ(MaxTaskId(), 2);
  EXPECT_EQ(MaxTaskSequence(), Task(b).OrderNo);
  EXPECT_EQ(TaskIndexById(2), b);
  EXPECT_EQ(TaskIndexById(9), 0);

  // Same local path: found from either side, not when the other is deleted; the argument is 0-based.
  Task(b).LocalFile = Task(a).LocalFile;
  EXPECT_EQ(FindTaskWithSamePath(a - 1), b);
  EXPECT_EQ(FindTaskWithSamePath(b - 1), a);
  Task(b).State = tsDeleted;
  EXPECT_EQ(FindTaskWithSamePath(a - 1), 0);
  EXPECT_EQ(FindUndeletedTaskById(2), 0);
  EXPECT_EQ(TaskIndexById(2), b);
  EXPECT_EQ(FindTaskWithSamePath(-1), 0);

  EXPECT_EQ(TaskIndexByUrl("http://one.example/a.mp3"), a);
  EXPECT_EQ(TaskIndexByUrl("http://two.example/b.mp3"), 0);  // deleted

  TVKSiteInfo s1;
  s1.Host = "http://nomatch.example";
  TVKSiteInfo s2;
  s2.Host = "HTTP://ONE.example";
  Sites.Append(s1);
  const int site = Sites.Append(s2);
  EXPECT_EQ(SiteIndexOfTask(a), site);
  Sites.Item(site).Removed = 4;
  EXPECT_EQ(SiteIndexOfTask(a), 0);
}

TEST_F(StoreTest, ParentAndRecordIdLookUps) {
  const int p = AddPlain();
  TAddTaskParams c;
  c.URL = "http://example.com/child";
  c.ParentIndex = p;
  c.RecordFlag = 1;
  c.RecordId = 77;
  const int child = AddTaskIndex(c);
  EXPECT_EQ(Task(child).ParentId, Task(p).TaskId);
  EXPECT_EQ(ParentTaskIndex(child), p);
  EXPECT_EQ(ParentTaskIndex(p), 0);
  EXPECT_EQ(TaskIndexByRecordId(77), child);
  EXPECT_EQ(TaskIndexByRecordId(78), 0);
}

TEST_F(StoreTest, RecountDerivesEveryCounterFromTheRecords) {
  const int states[] = {tsStopped, tsRunning, tsRunning, tsFinished, tsError, tsDeleted, tsWaiting, tsQueued, tsMerging};
  for (int s : states) Task(AddPlain()).State = s;
  Task(2).StreamKind = skFlashRtmp;
  Task(3).CheckMode = 2;                // a probe is not a running download
  Task(1).ScheduleText = "20300101";    // scheduled
  Task(4).ScheduleText = "20300101";    // finished: no longer scheduled
  RunningTaskCount = 40;                // a hand-kept count that drifted
  ErrorTaskCount = -2;
  RecountTaskCounters();
  EXPECT_EQ(UndeletedTaskCount, 8);
  EXPECT_EQ(DeletedTaskCount, 1);
  EXPECT_EQ(RunningTaskCount, 1);
  EXPECT_EQ(RtmpRunningCount, 1);
  EXPECT_EQ(ErrorTaskCount, 1);
  EXPECT_EQ(WaitingTaskCount, 2);
  EXPECT_EQ(ProcessingTaskCount, 1);
  EXPECT_EQ(ScheduledTaskCount, 1);
}

TEST_F(StoreTest, RecordsKeepTheirAddressWhileTheArrayGrows) {
  const int first = AddPlain();
  DownTaskInfo* before = &Task(first);
  std::atomic<bool> stop{false};
  // A worker keeps writing the first record while the main thread appends thousands.
  std::thread writer([&] {
    int64_t n = 0;
    while (!stop) before->DownloadedSize = ++n;
  });
  for (int k = 0; k < 3000; ++k) Tasks.Append();
  stop = true;
  writer.join();
  EXPECT_EQ(&Task(first), before);
  EXPECT_GT(Task(first).DownloadedSize, 0);
  EXPECT_EQ(TaskCount, 3001);
  EXPECT_THROW(Tasks[3001], std::out_of_range);
}

TEST_F(StoreTest, DefaultCategoryTree) {
  const std::set<int> fixed = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 30};
  std::set<int> ids;
  for (const auto& c : FileCategories) {
    ids.insert(c.CategoryId);
    EXPECT_FALSE(c.FixedKey.empty()) << c.CategoryId;
    EXPECT_FALSE(c.DisplayName.empty()) << c.CategoryId;
    if (c.ParentCategoryId != 0) EXPECT_GT(CategoryIndexById(c.ParentCategoryId), 0) << c.CategoryId;
  }
  EXPECT_EQ(ids, fixed);
  EXPECT_EQ(CategoryCount, 19);
  EXPECT_EQ(MaxCategoryId(), 30);
  EXPECT_EQ(FileCategories[CategoryIndexById(1) - 1].FixedKey, "UNFINISH");
  EXPECT_EQ(FileCategories[CategoryIndexById(12) - 1].FixedKey, "DELETED");
  EXPECT_EQ(FileCategories[CategoryIndexById(12) - 1].GroupKind, gkRecycle);
  EXPECT_EQ(FileCategories[CategoryIndexById(30) - 1].FixedKey, "DOWNLOADED");
  EXPECT_EQ(FileCategories[CategoryIndexById(30) - 1].GroupKind, gkDownloaded);
  EXPECT_EQ(FileCategories[CategoryIndexById(13) - 1].GroupKind, gkLive);
  EXPECT_EQ(FileCategories[CategoryIndexById(16) - 1].GroupKind, gkPodcast);
  EXPECT_EQ(FileCategories[CategoryIndexById(18) - 1].GroupKind, gkRobot);
  // The state categories hang below Unfinished.
  for (int id = 2; id <= 7; ++id) EXPECT_EQ(FileCategories[CategoryIndexById(id) - 1].ParentCategoryId, 1);
  EXPECT_EQ(CategoryIndexById(31), 0);
}

TEST_F(StoreTest, DeletedCategoriesAreSkippedButKeepTheirIds) {
  VKFileCategory user;
  user.CategoryId = MaxCategoryId() + 1;
  user.ParentCategoryId = ciDownloaded;
  user.DisplayName = "Music";
  FileCategories.push_back(user);
  VKFileCategory sub = user;
  sub.CategoryId = MaxCategoryId() + 1;
  sub.ParentCategoryId = user.CategoryId;
  sub.DisplayName = "Jazz";
  FileCategories.push_back(sub);
  EXPECT_EQ(CategoryIndexById(31), 20);
  EXPECT_EQ(FillCategoryComboMap(), (std::vector<std::string>{"Downloaded", "  Music", "    Jazz"}));
  EXPECT_EQ(CategoryComboMap, (std::vector<int32_t>{CategoryIndexById(30), 20, 21}));
  FileCategories[19].DeleteMark = 1;
  EXPECT_EQ(CategoryIndexById(31), 0);
  EXPECT_EQ(MaxCategoryId(), 32);
  EXPECT_EQ(FillCategoryComboMap(), (std::vector<std::string>{"Downloaded"}));
}

TEST_F(StoreTest, FinishedCountsPerCategory) {
  VKFileCategory user;
  user.CategoryId = 31;
  user.ParentCategoryId = ciDownloaded;
  FileCategories.push_back(user);
  for (int k = 0; k < 3; ++k) {
    TAddTaskParams p;
    p.URL = "http://e/x" + std::to_string(k);
    p.CategoryKey = "31";
    Task(AddTaskIndex(p)).State = k < 2 ? tsFinished : tsError;
  }
  Task(AddPlain()).State = tsFinished;
  EXPECT_EQ(CountFinishedTasksInCategory(31), 2);
  UpdateCategoryCounts(0);
  EXPECT_EQ(FileCategories[CategoryIndexById(31) - 1].FinishedCount, 2);
  EXPECT_EQ(FileCategories[CategoryIndexById(30) - 1].FinishedCount, 1);
  EXPECT_GT(view.categoryRepaints, 0);
}

TEST_F(StoreTest, ConnectionLogLinesAndReset) {
  TAddTaskParams p;
  p.URL = "http://e/f";
  p.ThreadCount = 2;
  const int i = AddTaskIndex(p);
  AddConnLogLine(i, 2, "Connecting");
  AddConnLogLine(i, 2, "Connected");
  AddConnLogLine(i, 3, "no such connection");
  auto lines = ConnLogLines(i, 2);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("|Connecting"), std::string::npos);
  EXPECT_TRUE(ConnLogLines(i, 1).empty());
  // A start empties a log by zeroing its line count.
  Task(i).ConnLogs[1].LineCount = 0;
  EXPECT_TRUE(ConnLogLines(i, 2).empty());
  AddConnLogLine(i, 2, "again");
  EXPECT_EQ(ConnLogLines(i, 2).size(), 1u);
}

TEST_F(StoreTest, LiveBroadcastLookUps) {
  TLiveBroadcaseInfo b;
  b.Id = 11;
  LiveBroadcasts.Append(b);
  b.Id = 12;
  b.Status = 3;  // deleted
  LiveBroadcasts.Append(b);
  EXPECT_EQ(LiveBroadcastIndexById(11), 1);
  EXPECT_EQ(LiveBroadcastIndexById(12), 0);
  TAddTaskParams p;
  p.URL = "mms://live.example/s";
  p.CategoryKey = "!11";
  const int t = AddTaskIndex(p);
  EXPECT_EQ(LiveBroadcastTaskState(11), 0);
  LiveWaitingTaskList.Add(std::to_string(t));
  EXPECT_EQ(LiveBroadcastTaskState(11), 5);
  LiveRunningTaskList.Add(std::to_string(t));
  EXPECT_EQ(LiveBroadcastTaskState(11), 1);

  // The entry of a task's own broadcast; none for a deleted entry, an unknown id or another key.
  EXPECT_EQ(LiveBroadcastOfTask(Task(t)), &LiveBroadcasts.Item(1));
  DownTaskInfo other;
  for (const char* key : {"!12", "!13", "!", "!11x", "11", "30", ""}) {
    other.CategoryText = key;
    EXPECT_EQ(LiveBroadcastOfTask(other), nullptr) << key;
  }
}

}  // namespace
