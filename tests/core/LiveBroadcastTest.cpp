// The live-broadcast records: URL rule of the day, schedule texts, the due-today rule, the
// streams of a playlist, ids and the status that a broadcast's tasks decide.
#include <gtest/gtest.h>

#include "app/core/LiveBroadcastRecords.h"
#include "app/core/TaskList.h"
#include "tests/core/CoreFixture.h"

namespace {

class LiveRecords : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    for (int id = 1; id <= 10; ++id) {
      TLiveBroadcaseInfo g;
      g.Id = id;
      LiveBroadcasts.Append(std::move(g));
    }
  }
  int AddBroadcast(int id, int parent = 1) {
    TLiveBroadcaseInfo e;
    e.Kind = 1;
    e.Id = id;
    e.ParentId = parent;
    e.Name = "b" + std::to_string(id);
    e.URL = "http://127.0.0.1:1/live" + std::to_string(id);
    return LiveBroadcasts.Append(std::move(e));
  }
};

TUrlRuleDatePart Part(uint8_t kind, uint8_t len, const std::string& sep) {
  TUrlRuleDatePart p;
  p.PartKind = kind;
  p.PartLength = len;
  p.Separator = sep;
  return p;
}

TEST_F(LiveRecords, UrlOfTheDayTable) {
  struct Case {
    std::array<TUrlRuleDatePart, 3> parts;
    int offset;
    TDateTime day;
    std::string prefix, suffix, url;
  } cases[] = {
      // The example: offset -1 on 2011-03-07 gives the day before.
      {{Part(0, 4, "-"), Part(1, 2, "-"), Part(2, 2, "")}, -1, EncodeDate(2011, 3, 7), "P", "S", "P2011-03-06S"},
      {{Part(2, 2, "_"), Part(3, 1, ""), Part(3, 1, "")}, 0, EncodeDate(2011, 3, 7), "", ".mp3", "07_.mp3"},
      // Separators come out as typed: "/" and ":" are no process separators, letters no codes.
      {{Part(0, 2, "/"), Part(1, 1, ":"), Part(2, 1, "hm'd\"s")}, 0, EncodeDate(2011, 3, 7), "x", "", "x11/3:7hm'd\"s"},
      {{Part(1, 3, " "), Part(2, 4, ""), Part(0, 0, "y")}, 0, EncodeDate(2011, 3, 7), "", "", "Mar Mondayy"},
      // The last day of a month plus one.
      {{Part(0, 4, ""), Part(1, 2, ""), Part(2, 2, "")}, 1, EncodeDate(2011, 2, 28), "u/", "", "u/20110301"},
  };
  for (const Case& c : cases) {
    const int b = AddBroadcast(MaxLiveBroadcastId() + 1);
    TLiveBroadcaseInfo& e = LiveBroadcasts.Item(b);
    e.UrlRuleOn = 1;
    e.UrlRuleDateParts = c.parts;
    e.DateOffset = c.offset;
    e.UrlRulePrefix = c.prefix;
    e.UrlRuleSuffix = c.suffix;
    EXPECT_EQ(MakeLiveBroadcastUrl(b, c.day + EncodeTime(23, 59, 0, 0)), c.url);
  }
  EXPECT_EQ(BuildRuleDatePattern({Part(0, 4, "-"), Part(1, 2, "-"), Part(2, 2, "")}), "YYYY\"-\"MM\"-\"DD");
  // Out of range, or the rule off: nothing.
  EXPECT_EQ(MakeLiveBroadcastUrl(0, Now()), "");
  EXPECT_EQ(MakeLiveBroadcastUrl(-3, Now()), "");
  const int off = AddBroadcast(99);
  EXPECT_EQ(MakeLiveBroadcastUrl(off, Now()), "");
}

TEST_F(LiveRecords, NextRecordingTexts) {
  TLiveBroadcaseInfo e;
  e.StartTime = "22:00:00";
  e.EndTime = "01:30:00";
  e.EndDayOffset = 1;
  EXPECT_EQ(MakeNextRecordingText(e), "");
  e.ScheduleMode = 2;
  e.WeekDays = {1, 0, 0, 0, 1, 0, 0};
  EXPECT_EQ(MakeNextRecordingText(e), "Repeating Mon Fri From 22:00 To Next Day 01:30");
  e.WeekDays = {};
  e.EndDayOffset = 6;
  EXPECT_EQ(MakeNextRecordingText(e), "Repeating From 22:00 To Seventh Day 01:30");
  e.ScheduleMode = 1;
  e.OnceDate = "20110307";
  e.StartTime = "10:00:00";
  e.EndTime = "12:00:00";
  e.EndDayOffset = 0;
  EXPECT_EQ(MakeNextRecordingText(e), "Record Once On Mar, 07 2011 From 10:00 To 12:00");
  e.OnceDate = "20111399";
  EXPECT_EQ(MakeNextRecordingText(e), "Record Once On , 99 2011 From 10:00 To 12:00");
}

TEST_F(LiveRecords, DueTodayFollowsTheCaptionsMondayFirst) {
  // 2011-03-07 is a Monday, 2011-03-13 a Sunday.
  TLiveBroadcaseInfo e;
  e.Kind = 1;
  e.ScheduleMode = 2;
  e.WeekDays = {1, 0, 0, 0, 0, 0, 0};
  for (int setting : {0, 1}) {
    DayOfWeekConstants = setting;
    EXPECT_TRUE(BroadcastDueToday(e, EncodeDate(2011, 3, 7) + 0.5));
    EXPECT_FALSE(BroadcastDueToday(e, EncodeDate(2011, 3, 13) + 0.5));
  }
  e.WeekDays = {0, 0, 0, 0, 0, 0, 1};
  EXPECT_TRUE(BroadcastDueToday(e, EncodeDate(2011, 3, 13)));
  e.ScheduleMode = 1;
  e.OnceDate = "20110307";
  EXPECT_TRUE(BroadcastDueToday(e, EncodeDate(2011, 3, 7) + 0.99));
  EXPECT_FALSE(BroadcastDueToday(e, EncodeDate(2011, 3, 8)));
  e.ScheduleMode = 0;
  EXPECT_FALSE(BroadcastDueToday(e, EncodeDate(2011, 3, 7)));
  // Groups and deleted broadcasts are never due.
  e.ScheduleMode = 1;
  e.Kind = 0;
  EXPECT_FALSE(BroadcastDueToday(e, EncodeDate(2011, 3, 7)));
}

TEST_F(LiveRecords, RebuildFillsTextsAndTodaysList) {
  const int a = AddBroadcast(11);
  const int b = AddBroadcast(12);
  LiveBroadcasts.Item(a).ScheduleMode = 1;
  LiveBroadcasts.Item(a).OnceDate = "20110307";
  LiveBroadcasts.Item(a).StartTime = "10:00:00";
  LiveBroadcasts.Item(a).EndTime = "12:00:00";
  LiveBroadcasts.Item(b).ScheduleMode = 1;
  LiveBroadcasts.Item(b).OnceDate = "20110308";
  RebuildLiveBroadcastLists(EncodeDate(2011, 3, 7));
  EXPECT_EQ(TodayBroadcastList.Snapshot(), std::vector<std::string>{std::to_string(a)});
  EXPECT_EQ(LiveBroadcasts.Item(a).NextRecordingText, "Record Once On Mar, 07 2011 From 10:00 To 12:00");
}

TEST_F(LiveRecords, PlaylistStreamsAreRegisteredOnceWithNeverReusedIds) {
  const int b = AddBroadcast(11);
  LiveBroadcasts.Item(b).ThreadCount = 0;
  LiveBroadcasts.Item(b).SaveFolder = "/rec/";
  const int before = LiveItemCount;
  std::vector<int> told;
  const int s1 = AddRecordedFileToLiveBroadcast("http://h/one", b, [&](int i) { told.push_back(i); });
  ASSERT_GT(s1, 0);
  EXPECT_EQ(told, std::vector<int>{s1});
  const TLiveBroadcaseInfo& n = LiveBroadcasts.Item(s1);
  EXPECT_EQ(n.Kind, 1);
  EXPECT_EQ(n.ParentId, 11);
  EXPECT_EQ(n.Id, 12);
  EXPECT_EQ(n.Name, "http://h/one");
  EXPECT_EQ(n.SaveFolder, "/rec/");
  EXPECT_EQ(n.ThreadCount, 1);
  EXPECT_EQ(AddRecordedFileToLiveBroadcast("http://h/one", b), 0);
  EXPECT_EQ(AddRecordedFileToLiveBroadcast("", b), 0);
  EXPECT_EQ(AddRecordedFileToLiveBroadcast("http://h/x", 0), 0);
  EXPECT_EQ(LiveItemCount, before + 1);
  EXPECT_EQ(FindStreamEntry("http://h/one", 11), s1);
  EXPECT_EQ(FindStreamEntry("HTTP://h/one", 11), 0);
  // A deleted entry keeps its id taken: the next one does not get it again.
  LiveBroadcasts.Item(s1).Status = 3;
  EXPECT_EQ(LiveBroadcastIndexById(12), 0);
  EXPECT_EQ(MaxLiveBroadcastId(), 12);
  const int s2 = AddRecordedFileToLiveBroadcast("http://h/one", b);
  EXPECT_EQ(LiveBroadcasts.Item(s2).Id, 13);
}

TEST_F(LiveRecords, StatusComesFromTheBroadcastsTasks) {
  const int b = AddBroadcast(11);
  TAddTaskParams p;
  p.URL = "http://127.0.0.1:1/live";
  p.CategoryKey = "!11";
  p.Queue = true;
  const int t1 = AddTaskIndex(p);
  ASSERT_GT(t1, 0);
  EXPECT_EQ(LiveBroadcasts.Item(b).Status, 5);
  EXPECT_EQ(LiveBroadcastTaskState(11), 5);
  RunningList.Add(std::to_string(t1));
  WaitingQueue.Remove(std::to_string(t1));
  EXPECT_EQ(LiveBroadcastTaskState(11), 1);
  RunningList.Remove(std::to_string(t1));
  EXPECT_EQ(LiveBroadcastTaskState(11), 0);
  EXPECT_EQ(LiveBroadcastTaskState(12), 0);
}

TEST_F(LiveRecords, LoadingTheTaskListRebuildsTextsAndTodaysList) {
  InstallLiveBroadcastRecords();
  const int b = AddBroadcast(11);
  TLiveBroadcaseInfo& e = LiveBroadcasts.Item(b);
  e.ScheduleMode = 2;
  e.WeekDays = {1, 1, 1, 1, 1, 1, 1};
  e.StartTime = "10:00:00";
  e.EndTime = "12:00:00";
  e.NextRecordingText = "stale";
  const std::string bytes = tasklist::EncodeTaskList();
  TodayBroadcastList.Clear();
  std::string error;
  ASSERT_TRUE(tasklist::ApplyTaskListImage(bytes, error)) << error;
  SetLiveBroadcastsLoadedHook({});
  ASSERT_EQ(LiveBroadcastCount, 11);
  EXPECT_EQ(LiveBroadcasts.Item(11).NextRecordingText, "Repeating Mon Tue Wed Thu Fri Sat Sun From 10:00 To 12:00");
  EXPECT_EQ(TodayBroadcastList.Snapshot(), std::vector<std::string>{"11"});
}

}  // namespace
