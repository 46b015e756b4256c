// The category tree's captions, icons, hints, popup items and drop rules, and which tasks each
// category lists.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/core/InterfaceTexts.h"
#include "app/ui/main/CategoryTreeRules.h"
#include "tests/core/CoreFixture.h"

namespace {

class CategoryRules : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    ResetInterfaceTexts();
    VKFileCategory u;
    u.CategoryId = 31;
    u.ParentCategoryId = ciDownloaded;
    u.DisplayName = "Music";
    u.FolderPath = "/music/";
    FileCategories.push_back(u);
    VKFileCategory v = u;
    v.CategoryId = 32;
    v.ParentCategoryId = 31;
    v.DisplayName = "Jazz";
    FileCategories.push_back(v);
  }
  const VKFileCategory& Cat(int id) { return FileCategories[CategoryIndexById(id) - 1]; }
  int Add(int32_t state, const std::string& key = "30") {
    TAddTaskParams p;
    p.URL = "http://example.com/" + std::to_string(TaskCount + 1);
    p.CategoryKey = "30";
    const int i = AddTaskIndex(p);
    Task(i).CategoryText = key;
    Task(i).State = state;
    RecountTaskCounters();
    return i;
  }
};

TEST_F(CategoryRules, CaptionsWithCountersAndWithoutTheInfoOption) {
  Add(tsRunning);
  Add(tsRunning);
  Add(tsError);
  const int f = Add(tsFinished, "31");
  (void)f;
  UpdateCategoryCounts(0);
  RobotQueue.Add("3");
  struct {
    int id;
    const char* text;
  } cases[] = {
      {ciDownloading, "Downloading(2)"}, {ciError, "Error(1)"}, {ciQueue, "Queued"}, {ciDeleted, "Recycle Bin"},
      {ciHarvo, "Harvo(q:1)"},           {ciUnfinished, "Unfinished"}, {ciHistory, "History"},
      {ciDownloaded, "Downloaded"},      {31, "Music(1)"},        {32, "Jazz"},
  };
  for (const auto& c : cases) EXPECT_EQ(CategoryNodeText(Cat(c.id)), c.text) << c.id;
  DispCategoryInfo = 0;
  for (const auto& c : cases) EXPECT_EQ(CategoryNodeText(Cat(c.id)), Cat(c.id).DisplayName) << c.id;
  DispCategoryInfo = 1;
  RobotQueue.Clear();
  EXPECT_EQ(CategoryNodeText(Cat(ciHarvo)), "Harvo");
}

TEST_F(CategoryRules, IconsHintsAndDragModes) {
  struct {
    int id;
    int icon;
  } icons[] = {{1, 21}, {2, 9},  {3, 5},   {4, 14},  {5, 30},  {6, 6},   {7, 4},   {8, 54},  {9, 18},  {10, 19},
               {11, 20}, {12, 26}, {13, 28}, {14, 27}, {15, 25}, {16, 53}, {17, 64}, {18, 22}, {30, 11}};
  for (const auto& c : icons) EXPECT_EQ(CategoryImageIndex(&Cat(c.id), false), c.icon) << c.id;
  EXPECT_EQ(CategoryImageIndex(&Cat(31), false), 12);
  EXPECT_EQ(CategoryImageIndex(&Cat(31), true), 13);
  EXPECT_EQ(CategoryImageIndex(nullptr, false), 25);

  DefaultDownToPath = "/save/";
  EXPECT_EQ(CategoryHint(Cat(30)), "Category: Downloaded\r\nSave to: /save/");
  EXPECT_EQ(CategoryHint(Cat(31)), "Category: Music\r\nSave to: /music/");
  EXPECT_EQ(CategoryHint(Cat(5)), "");

  for (int id : {1, 2, 3, 4, 5, 6, 7, 13, 30}) EXPECT_TRUE(CategoryDragIsManual(&Cat(id))) << id;
  for (int id : {8, 12, 16, 18, 31}) EXPECT_FALSE(CategoryDragIsManual(&Cat(id))) << id;
  EXPECT_TRUE(CategoryDragIsManual(nullptr));
  EXPECT_TRUE(CategoryShowsDateColumn(30));
  EXPECT_FALSE(CategoryShowsDateColumn(31));
}

TEST_F(CategoryRules, DropsOfTasksAndOfCategories) {
  EXPECT_TRUE(AcceptsTaskDrop(&Cat(31), 30));
  EXPECT_TRUE(AcceptsTaskDrop(&Cat(30), 31));
  EXPECT_FALSE(AcceptsTaskDrop(&Cat(31), 31));  // the category shown
  for (int id : {1, 3, 12, 18}) EXPECT_FALSE(AcceptsTaskDrop(&Cat(id), 30)) << id;
  EXPECT_FALSE(AcceptsTaskDrop(nullptr, 30));

  for (int id = 1; id <= 16; ++id)
    if (CategoryIndexById(id)) EXPECT_FALSE(AcceptsCategoryDrop(&Cat(id))) << id;
  for (int id : {17, 18, 30, 31}) EXPECT_TRUE(AcceptsCategoryDrop(&Cat(id))) << id;
  EXPECT_FALSE(AcceptsCategoryDrop(nullptr));

  EXPECT_TRUE(CategoryLiesBelow(32, 31));
  EXPECT_TRUE(CategoryLiesBelow(31, 31));
  EXPECT_FALSE(CategoryLiesBelow(31, 32));
  EXPECT_FALSE(CategoryLiesBelow(30, 31));
  // A broken chain that loops ends the walk.
  FileCategories[CategoryIndexById(31) - 1].ParentCategoryId = 32;
  EXPECT_FALSE(CategoryLiesBelow(32, 99));
}

TEST_F(CategoryRules, StopAllItemAndScopes) {
  struct {
    int id;
    bool enabled;
    const char* caption;
    uint8_t scope;
  } cases[] = {
      {ciDownloading, true, "Stop All (Downloading)", ssRunning},
      {ciQueue, true, "Stop All (Queued)", ssQueued},
      {ciUnfinished, true, "Stop All", ssAll},
      {ciScheduled, true, "Stop All (Scheduled)", ssScheduled},
      {ciHarvo, false, "Stop All(Queue)", ssRobot},
      {ciDownloaded, false, "Stop All", ssAll},
      {ciHistory, false, "Stop All", ssAll},
      {ciDeleted, false, "Stop All", ssAll},
      {ciError, false, "Stop All", ssAll},
      {31, false, "Stop All", ssAll},
  };
  for (const auto& c : cases) {
    const TStopAllItem item = StopAllOfCategoryItem(&Cat(c.id));
    EXPECT_EQ(item.Enabled, c.enabled) << c.id;
    EXPECT_EQ(item.Caption, c.caption) << c.id;
    EXPECT_EQ(StopAllScopeOfCategory(c.id), c.scope) << c.id;
  }
  RobotQueue.Add("1");
  EXPECT_TRUE(StopAllOfCategoryItem(&Cat(ciHarvo)).Enabled);
  EXPECT_FALSE(StopAllOfCategoryItem(nullptr).Enabled);
}

TEST_F(CategoryRules, TasksOfEachCategory) {
  const int stopped = Add(tsStopped);
  const int running = Add(tsRunning);
  const int waiting = Add(tsWaiting);
  const int queued = Add(tsQueued);
  const int error = Add(tsError);
  const int merging = Add(tsMerging);
  const int done = Add(tsFinished);
  const int music = Add(tsFinished, "31");
  const int musicOpen = Add(tsStopped, "31");
  const int deleted = Add(tsDeleted);
  const int scheduled = Add(tsStopped);
  Task(scheduled).ScheduleText = "20300101";
  const int podcast = Add(tsStopped, "16");
  const int rss = Add(tsFinished, "17");
  const int probe = Add(tsRunning);
  Task(probe).CheckMode = 2;
  const int old = Add(tsFinished);
  Task(old).AddedTime = FormatDateTime("yyyy-mm-dd hh:nn:ss", IncDay(Now(), -3));
  const int older = Add(tsStopped);
  Task(older).AddedTime = FormatDateTime("yyyy-mm-dd hh:nn:ss", IncDay(Now(), -1));
  TLiveBroadcaseInfo b;
  b.Kind = 1;
  b.Id = 12;
  LiveBroadcasts.Append(b);
  const int live = Add(tsRunning, "!12");
  // The waiting queue's order, not the task order.
  WaitingQueue.Clear();
  WaitingQueue.Add(IntToStr(queued));
  WaitingQueue.Add(IntToStr(waiting));

  using V = std::vector<int>;
  struct {
    const char* key;
    V tasks;
  } cases[] = {
      {"1", {stopped, running, waiting, queued, error, merging, musicOpen, scheduled, podcast, older, live}},
      {"2", {stopped, musicOpen, scheduled, podcast, older}},
      {"3", {running, live}},
      {"4", {merging}},
      {"5", {queued, waiting}},
      {"6", {scheduled}},
      {"7", {error}},
      {"30", {done, old}},
      {"31", {music}},
      {"8", {done, music, rss, old}},
      {"10", {older}},
      {"12", {deleted}},
      {"13", {live}},
      {"16", {podcast}},
      {"17", {rss}},
      {"14", {}},
      {"!12", {live}},
      {"x", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(TasksOfCategoryKey(c.key), c.tasks) << c.key;
  // Today: everything added now but the probe and the deleted task.
  const V today = TasksOfCategoryKey("9");
  EXPECT_EQ(std::count(today.begin(), today.end(), old), 0);
  EXPECT_EQ(std::count(today.begin(), today.end(), older), 0);
  EXPECT_EQ(std::count(today.begin(), today.end(), deleted), 0);
  EXPECT_EQ(std::count(today.begin(), today.end(), probe), 0);
  EXPECT_EQ(std::count(today.begin(), today.end(), done), 1);
  const V week = TasksOfCategoryKey("11");
  EXPECT_EQ(std::count(week.begin(), week.end(), old), 1);
  EXPECT_EQ(std::count(week.begin(), week.end(), older), 1);
}

}  // namespace
