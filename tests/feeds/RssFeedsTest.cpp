// The RSS reader's records: ids, items taken from a read feed, the task list round trip, the
// category tree's texts and menu, and "Refresh".
#include <gtest/gtest.h>

#include "app/core/RssFeeds.h"
#include "app/core/TaskList.h"
#include "tests/core/CoreFixture.h"
#include "tests/feeds/FeedShapes.h"

namespace {

using RssFeedsTest = CoreTest;

// Builds items as a read feed would deliver them. The author is filled in on purpose, so that a
// test can see that merging does not take it over.
std::vector<TRssDetailInfo> Items(std::initializer_list<std::pair<const char*, const char*>> titleDates) {
  std::vector<TRssDetailInfo> out;
  for (const auto& [title, date] : titleDates) {
    TRssDetailInfo d;
    d.Title = title;
    d.PubDate = date;
    d.Author = "not taken";
    out.push_back(d);
  }
  return out;
}

TEST_F(RssFeedsTest, IdsAreNeverGivenTwice) {
  // The root takes record 1 and Id 0. AddRssRecord returns positions that start at 1, hence the "-
  // 1" on each access to RssFeeds.
  EnsureRssRoot();
  EXPECT_EQ(RssFeedCount, 1);
  const int g = AddRssRecord(0, 0, "Group", "", "");
  const int f = AddRssRecord(1, RssFeeds[g - 1].Id, "", "http://a/rss", "");
  EXPECT_EQ(g, 2);
  EXPECT_EQ(RssFeeds[g - 1].Id, 1);
  EXPECT_EQ(RssFeeds[f - 1].Id, 2);
  // State 4 marks a deleted record. Its Id 2 stays used, so the next record gets 3 and a reference
  // to 2 can never come to mean another feed.
  RssFeeds[f - 1].State = 4;
  const int next = AddRssRecord(1, 0, "", "http://a/rss2", "");
  EXPECT_EQ(RssFeeds[next - 1].Id, 3);
  // The argument is a parent's Id, while the result lists record positions.
  EXPECT_EQ(RssChildRecords(0), (std::vector<int>{g, next}));
  EXPECT_TRUE(RssChildRecords(1).empty());  // the deleted feed is not shown
}

TEST_F(RssFeedsTest, ItemsAreAddedOnceByTitleAndDate) {
  EnsureRssRoot();
  const int f = AddRssRecord(1, 0, "", "http://a/rss", "");
  // A/d1 is new, a/D1 is the same in other letter case, the first B is new, the second repeats it,
  // and A/d2 differs in its date: three added.
  EXPECT_EQ(MergeRssItems(f, Items({{"A", "d1"}, {"a", "D1"}, {"B", ""}, {"B", ""}, {"A", "d2"}})), 3);
  EXPECT_EQ(RssFeeds[f - 1].ItemCount, 3);
  EXPECT_TRUE(RssFeeds[f - 1].Items[0].Author.empty());
  RssFeeds[f - 1].Items[0].State = 4;
  EXPECT_EQ(MergeRssItems(f, Items({{"A", "d1"}, {"C", "x"}})), 1);  // a deleted item counts as held
  EXPECT_EQ(RssFeedItemIndexes(f), (std::vector<int>{2, 3, 4}));
  // The number in the text counts all held items, the deleted one included: four held, three
  // listed above.
  EXPECT_EQ(RssRecordText(f), "[Empty] (4)");
  const int g = AddRssRecord(0, 0, "Group", "", "");
  EXPECT_EQ(MergeRssItems(g, Items({{"x", "y"}})), 0);  // a group has no items
  EXPECT_TRUE(RssFeedItemIndexes(g).empty());
}

TEST_F(RssFeedsTest, RecordsSurviveTheTaskList) {
  EnsureRssRoot();
  const int g = AddRssRecord(0, 0, "Group", "", "about");
  AddRssRecord(1, RssFeeds[g - 1].Id, "", "http://a/1", "");
  const int gone = AddRssRecord(1, 0, "", "http://a/2", "");
  const int f3 = AddRssRecord(1, 0, "Named", "http://a/3", "");
  MergeRssItems(f3, Items({{"t1", "d1"}, {"t2", "d2"}}));
  // A deleted record is not saved, so "Named" moves from position 5 to position 4 when the list is
  // loaded.
  RssFeeds[gone - 1].State = 4;
  const std::string file = tmp.path() + "svdata";
  ASSERT_TRUE(SaveTaskList(file, false));
  ResetTaskStoreForTest();
  ASSERT_TRUE(LoadTaskList(file));
  ASSERT_EQ(RssFeedCount, 4);  // the root and three saved records
  EXPECT_EQ(RssFeeds[0].Id, 0);
  EXPECT_EQ(RssFeeds[1].Name, "Group");
  EXPECT_EQ(RssFeeds[1].Comment, "about");
  // The link is checked through the parent's own Id, so it has to hold between the loaded records
  // themselves.
  EXPECT_EQ(RssFeeds[2].ParentId, RssFeeds[1].Id);
  EXPECT_EQ(RssFeeds[3].Url, "http://a/3");
  EXPECT_EQ(RssFeeds[3].ItemCount, 2);
  EXPECT_EQ(RssFeeds[3].Items[1].Title, "t2");
  EXPECT_EQ(RssRecordText(4), "Named (2)");
}

TEST_F(RssFeedsTest, TreeTextsHintsAndMenu) {
  EnsureRssRoot();
  const int g = AddRssRecord(0, 0, "Group", "", "");
  const int f = AddRssRecord(1, 0, "", "http://a/1", "");
  EXPECT_EQ(RssRecordText(1), "");
  EXPECT_EQ(RssRecordText(g), "Group");
  // A feed's hint keeps its name line even when the name is empty; a group's hint has no address
  // line.
  EXPECT_EQ(RssRecordHint(f), "Name: \r\nURL: http://a/1");
  EXPECT_EQ(RssRecordHint(g), "Name: Group");
  // The previous menu state differs from what the root or an empty click gives, so the second case
  // can show that it was passed through unchanged.
  const TRssMenuState off{false, false, true, false};
  struct Case {
    bool hasNode;
    int index;
    TRssMenuState want;
  } cases[] = {
      {false, 0, {true, true, false, false}},
      {true, 0, off},  // an index below 1 leaves the menu as it was
      {true, 1, {true, true, false, false}},
      {true, g, {true, true, true, true}},
      {true, f, {false, false, true, true}},
  };
  for (const Case& c : cases) EXPECT_EQ(RssMenuState(c.hasNode, c.index, off), c.want) << c.index;
}

TEST_F(RssFeedsTest, RefreshAddsAQueuedDownloadOfTheFeed) {
  EnsureRssRoot();
  const int g = AddRssRecord(0, 0, "Group", "", "");
  const int f = AddRssRecord(1, 0, "", "http://127.0.0.1:9/news.xml", "");
  // Neither a group nor the root has an address to load, so both return 0 and add no task.
  EXPECT_EQ(RefreshRssFeed(g), 0);
  EXPECT_EQ(RefreshRssFeed(1), 0);
  const int a = RefreshRssFeed(f);
  const int b = RefreshRssFeed(f);  // every click adds one
  ASSERT_GT(a, 0);
  ASSERT_EQ(b, a + 1);
  const DownTaskInfo& t = Task(a);
  EXPECT_EQ(t.CategoryText, "17");
  EXPECT_EQ(t.Memo, "Rss Feeds Download");
  // FeedIndex holds the record's position in the list, not its Id.
  EXPECT_EQ(t.FeedIndex, f);
  EXPECT_EQ(t.URL, "http://127.0.0.1:9/news.xml");
  EXPECT_EQ(t.State, tsQueued);
  EXPECT_EQ(CountPosted(WM_START_QUEUED_TASKS), 2);
}

TEST_F(RssFeedsTest, FeedAddressCheck) {
  EXPECT_EQ(CheckRssFeedUrl("  "), "Please input URL");
  EXPECT_EQ(CheckRssFeedUrl("gopher://a/"), "protocol error: now support HTTP/FTP/MMS/MMST/MMSU/RTSP/PNM");
  // The last address has a blank on either side and its scheme in capitals; both are accepted.
  for (const char* ok : {"http://a/rss", "ftp://a/rss", "mms://a/x", "rtsp://a/x", " HTTP://a/ "})
    EXPECT_EQ(CheckRssFeedUrl(ok), "") << ok;
}

}  // namespace
