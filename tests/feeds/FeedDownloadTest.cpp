// Subscriptions and RSS feeds against a real HTTP server: nginx on 127.0.0.1 serves the feed
// files (written here, in the shapes public feeds take) and the episode files; the headless host
// downloads them as the program does.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "app/core/PodcastCommands.h"
#include "app/core/PodcastPublic.h"
#include "app/core/RssFeeds.h"
#include "app/core/Settings.h"
#include "app/core/StoreReset.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/core/WindowMessages.h"
#include "app/engine/DelvorThread.h"
#include "app/headless/HeadlessHost.h"
#include "platform/Messages.h"
#include "tests/feeds/FeedShapes.h"
#include "tests/support/NginxServer.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace feedshapes;
using testsupport::NginxServer;

class FeedDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!NginxServer::Available()) GTEST_SKIP() << NginxServer::kMissingText;
    saveDir = tmp.path() + "save/";
    THeadlessOptions o;
    o.AppDir = tmp.path() + "app/";
    o.SaveDir = saveDir;
    host = std::make_unique<THeadlessHost>(o);
    RetryWaitTime = 1;
    for (int k = 1; k <= 4; ++k) ng.WriteFile("ep" + std::to_string(k) + ".mp3", 3000 + k * 100, k);
    // Feeds go out as feeds do: a content type naming xml (the feed reader refuses others).
    ng.ExtraConfig = "location /show/ { types { application/rss+xml xml; } }";
    ng.Start();
  }
  void TearDown() override {
    host.reset();
    ResetTaskStore();
    ResetSettingsToStart();
  }

  Episode Numbered(int k) {
    Episode e = Ep("Episode " + std::to_string(k), ng.Url("/ep" + std::to_string(k) + ".mp3"),
                   "Mon, " + std::to_string(k) + " Jan 2024 10:00:00 GMT");
    e.length = std::to_string(3000 + k * 100);
    return e;
  }
  void WriteFeed(std::initializer_list<int> episodes) {
    std::vector<Episode> eps;
    for (int k : episodes) eps.push_back(Numbered(k));
    ng.WriteText("show/feed.xml", PodcastFeed("The Show", eps));
  }
  int Subscribe() {
    TPodcastForm f = NewPodcastForm(ng.Url("/show/feed.xml"), "The Show", "");
    f.UpdateImmediately = true;
    int feed = 0;
    EXPECT_EQ(ApplyPodcastForm(f, 0, feed), "");
    return feed;
  }
  bool RunIdle() { return host->RunUntilIdle(15000); }
  // Every file below a folder, by its path from there, sorted.
  static std::vector<std::string> FilesUnder(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      if (it->is_regular_file()) out.push_back(std::filesystem::relative(it->path(), dir).string());
    std::sort(out.begin(), out.end());
    return out;
  }
  int SubscribeTo(const std::string& path) {
    TPodcastForm f = NewPodcastForm(ng.Url(path), "The Show", "");
    f.UpdateImmediately = true;
    int feed = 0;
    EXPECT_EQ(ApplyPodcastForm(f, 0, feed), "");
    return feed;
  }
  std::vector<std::string> FinishedEpisodeFiles(int feed) {
    std::vector<std::string> out;
    for (int k : PodcastShownEpisodes(feed)) {
      const int i = EpisodeTaskIndex(feed, k);
      if (i > 0 && Task(i).State == tsFinished) out.push_back(ExtractFileName(Task(i).LocalFile));
    }
    return out;
  }

  testsupport::TempDir tmp;
  std::string saveDir;
  NginxServer ng;
  std::unique_ptr<THeadlessHost> host;
};

TEST_F(FeedDownloadTest, NewEpisodesAppearAndDownloadInModeZero) {
  DownloadMode = 0;
  WriteFeed({1, 2});
  const int feed = Subscribe();
  ASSERT_TRUE(RunIdle());
  ASSERT_EQ(Task(feed).State, tsFinished);
  EXPECT_EQ(Task(feed).FeedTitle, "The Show");
  EXPECT_EQ(Task(feed).LastCheckStamp.size(), 12u);
  EXPECT_EQ(PodcastShownEpisodes(feed), (std::vector<int>{1, 2}));
  EXPECT_EQ(FinishedEpisodeFiles(feed), (std::vector<std::string>{"ep1.mp3", "ep2.mp3"}));
  for (int k = 1; k <= 2; ++k) {
    const DownTaskInfo& t = Task(EpisodeTaskIndex(feed, k));
    std::string why;
    EXPECT_TRUE(testsupport::FileMatchesPattern(t.LocalFile, 3000 + k * 100, k, &why)) << why;
    EXPECT_EQ(t.PodcastTitle, "Episode " + std::to_string(k));
    EXPECT_EQ(t.SourceTaskId, Task(feed).TaskId);
  }
  EXPECT_EQ(FinishedEpisodeRows(0, Date()).size(), 2u);

  // The feed gains an episode and one is deleted: an update fetches the feed anew, the new
  // episode downloads and the deleted one stays away.
  EXPECT_EQ(DeletePodcastNodes({{feed, 1}}), 1);
  WriteFeed({1, 2, 3});
  EXPECT_EQ(UpdatePodcastFeeds({{feed, 0}}), 1);
  ASSERT_TRUE(RunIdle());
  EXPECT_EQ(Task(feed).State, tsFinished);
  EXPECT_EQ(Task(feed).EpisodeCount, 3);
  EXPECT_EQ(PodcastShownEpisodes(feed), (std::vector<int>{2, 3}));
  EXPECT_EQ(FinishedEpisodeFiles(feed), (std::vector<std::string>{"ep2.mp3", "ep3.mp3"}));
  EXPECT_EQ(TaskCount, 4);  // the feed and three episode tasks, none made twice
  // Two readings of the feed left no copy of it: the save folder holds the episodes alone, and
  // the feed document went from the feeds folder once it was read.
  EXPECT_EQ(FilesUnder(saveDir), (std::vector<std::string>{"Podcast/ep1.mp3", "Podcast/ep2.mp3", "Podcast/ep3.mp3"}));
  EXPECT_EQ(FilesUnder(FeedDocumentFolder()), std::vector<std::string>{});
}

// A feed that takes part in the update check is read by the schedule as Options > Podcast sets it:
// at once when it was never read, then again only once the hour has passed; "Manually" never.
// Each check asks the schedule's clock for the time once, before it looks at the feeds: the test
// waits for a check that came after the clock moved and then looks whether it queued the feed,
// rather than watching for a fixed while, which a loaded machine can let pass without any check.
TEST_F(FeedDownloadTest, TheScheduleChecksFeedsAsTheSettingSays) {
  DownloadMode = 2;
  WriteFeed({1});
  TPodcastForm f = NewPodcastForm(ng.Url("/show/feed.xml"), "The Show", "");
  f.ScheduledCheck = true;
  int feed = 0;
  ASSERT_EQ(ApplyPodcastForm(f, 0, feed), "");
  // The reading stamps the feed with the real time: the schedule's clock starts there.
  TDateTime clock = Now();
  int checks = 0;  // read and written on this thread only: the checks run in its loop
  CheckNewEpisodes = 0;
  host->Engine().EnablePodcastSchedule(20, [&] {
    ++checks;
    return clock;
  });
  const auto finishedWith = [&](int episodes) {
    return [&, episodes] { return Task(feed).EpisodeCount == episodes && Task(feed).State == tsFinished; };
  };
  // A check that starts after this call has ended once it returns true: the check queues a due
  // feed before the loop looks at the count again.
  const auto nextCheck = [&] {
    const int before = checks;
    return host->RunUntil([&] { return checks > before; }, 15000);
  };
  ASSERT_TRUE(host->RunUntil(finishedWith(1), 15000));

  // Within the hour nothing is fetched; after it the feed is read anew and brings its new episode.
  WriteFeed({1, 2});
  clock += EncodeTime(0, 30, 0, 0);
  ASSERT_TRUE(nextCheck());
  EXPECT_EQ(Task(feed).State, tsFinished);
  clock += EncodeTime(0, 32, 0, 0);
  ASSERT_TRUE(host->RunUntil(finishedWith(2), 15000));

  // "Manually": a week later the schedule's ticks check nothing, and a check already waiting in
  // the queue from before the change queues nothing either.
  WriteFeed({1, 2, 3});
  CheckNewEpisodes = 3;
  clock += 7;
  const auto queueEmpty = [] {
    MSG m;
    return !PeekMessage(m, false);
  };
  // A check the ticks asked for before the change may still wait: it runs first.
  ASSERT_TRUE(host->RunUntil(queueEmpty, 15000));
  const int before = checks;
  PostMessage(host->Window(), WM_CHECK_PODCAST_UPDATES, 0, 0);
  host->Engine().PodcastScheduleTick();
  // Both were queued before anything that comes later: once the queue is empty, a check the
  // tick had asked for has run too.
  ASSERT_TRUE(host->RunUntil([&] { return checks > before && queueEmpty(); }, 15000));
  EXPECT_EQ(checks, before + 1);  // the tick asked for no check of its own
  EXPECT_EQ(Task(feed).State, tsFinished);
  EXPECT_EQ(Task(feed).EpisodeCount, 2);
}

TEST_F(FeedDownloadTest, InModeOneOnlyTheNewestDownloadsAndTheRestStayListed) {
  DownloadMode = 1;
  WriteFeed({2, 4, 1});
  const int feed = Subscribe();
  ASSERT_TRUE(RunIdle());
  EXPECT_EQ(PodcastShownEpisodes(feed), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(FinishedEpisodeFiles(feed), (std::vector<std::string>{"ep4.mp3"}));
  EXPECT_EQ(EpisodeTaskIndex(feed, 1), 0);
  EXPECT_EQ(EpisodeTaskIndex(feed, 3), 0);
  // "Get the episode" fetches a listed one on request.
  EXPECT_EQ(GetPodcastEpisodes({{feed, 3}}), 1);
  ASSERT_TRUE(RunIdle());
  EXPECT_EQ(FinishedEpisodeFiles(feed), (std::vector<std::string>{"ep4.mp3", "ep1.mp3"}));
}

TEST_F(FeedDownloadTest, AFeedServedAsAnotherTypeIsRefused) {
  ng.WriteText("page/feed.html", PodcastFeed("The Show", {Numbered(1)}));
  TPodcastForm f = NewPodcastForm(ng.Url("/page/feed.html"), "The Show", "");
  f.UpdateImmediately = true;
  int feed = 0;
  ASSERT_EQ(ApplyPodcastForm(f, 0, feed), "");
  ASSERT_TRUE(RunIdle());
  EXPECT_NE(Task(feed).State, tsFinished);
  EXPECT_EQ(Task(feed).EpisodeCount, 0);
  const std::vector<std::string> log = ConnLogLines(feed, 1);
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find("The URL is not podcast"), std::string::npos) << log.back();
}

// Feeds that cannot be read end in error and say what was wrong: the server's status, or what the
// document is instead of an RSS feed. Nothing is read from them and no copy of them stays.
TEST_F(FeedDownloadTest, BadFeedsEndInAnErrorThatSaysWhy) {
  DownloadMode = 0;
  MaxReConnQuan = 1;
  ng.WriteText("show/page.xml", "<!DOCTYPE html>\n<html><head><title>Moved</title></head><body><p>Gone</p></body></html>\n");
  ng.WriteText("show/api.xml", "{\"episodes\": [{\"title\": \"One\"}]}\n");
  ng.WriteText("show/atom.xml",
               "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<feed xmlns=\"http://www.w3.org/2005/Atom\">"
               "<title>The Show</title><entry><title>One</title><link rel=\"enclosure\" href=\"" +
                   ng.Url("/ep1.mp3") + "\"/></entry></feed>\n");
  struct {
    const char* path;
    const char* status;
  } cases[] = {
      {"/show/missing.xml", "0 episode(s) (Error: HTTP/1.1 404 Not Found)"},
      {"/show/page.xml", "0 episode(s) (Error: not an RSS feed (the document is <html>))"},
      {"/show/api.xml", "0 episode(s) (Error: not an RSS feed (the document is not XML))"},
      {"/show/atom.xml", "0 episode(s) (Error: not an RSS feed (the document is an Atom feed))"},
  };
  for (const auto& c : cases) {
    const int feed = SubscribeTo(c.path);
    ASSERT_TRUE(RunIdle()) << c.path;
    EXPECT_EQ(Task(feed).State, tsError) << c.path;
    EXPECT_EQ(Task(feed).EpisodeCount, 0) << c.path;
    EXPECT_EQ(PodcastColumnText({feed, 0}, pcStatus), c.status);
  }
  EXPECT_EQ(TaskCount, 4);  // no episode task was made
  EXPECT_EQ(FilesUnder(saveDir), std::vector<std::string>{});
  EXPECT_EQ(FilesUnder(FeedDocumentFolder()), std::vector<std::string>{});
}

// An episode whose file is not there shows why in its status.
TEST_F(FeedDownloadTest, AFailedEpisodeSaysWhy) {
  DownloadMode = 0;
  MaxReConnQuan = 1;
  ng.WriteText("show/feed.xml", PodcastFeed("The Show", {Numbered(1), Ep("Lost", ng.Url("/lost.mp3"), "Tue, 2 Jan 2024 10:00:00 GMT")}));
  const int feed = Subscribe();
  ASSERT_TRUE(RunIdle());
  ASSERT_EQ(Task(feed).State, tsFinished);
  ASSERT_EQ(PodcastShownEpisodes(feed), (std::vector<int>{1, 2}));
  EXPECT_EQ(Task(EpisodeTaskIndex(feed, 2)).State, tsError);
  EXPECT_EQ(PodcastColumnText({feed, 2}, pcStatus), "Error: HTTP/1.1 404 Not Found");
  EXPECT_EQ(PodcastColumnText({feed, 1}, pcStatus), PodcastSizeText(3100));
}

// A feed that lists more episodes than the reader keeps is cut to its first ones, and its status
// and log say so.
TEST_F(FeedDownloadTest, AFeedWithTooManyEpisodesIsCutAndSaysSo) {
  DownloadMode = 2;
  std::vector<Episode> eps;
  for (size_t k = 0; k <= kFeedMaxItems; ++k)
    eps.push_back(Ep("Episode " + std::to_string(k), ng.Url("/e/" + std::to_string(k) + ".mp3"), ""));
  ng.WriteText("show/feed.xml", PodcastFeed("The Show", eps));
  const int feed = Subscribe();
  ASSERT_TRUE(RunIdle());
  ASSERT_EQ(Task(feed).State, tsFinished);
  EXPECT_EQ(Task(feed).EpisodeCount, static_cast<int32_t>(kFeedMaxItems));
  EXPECT_EQ(Task(feed).Episodes.back().ItemTitle, "Episode " + std::to_string(kFeedMaxItems - 1));
  const std::string status = PodcastColumnText({feed, 0}, pcStatus);
  EXPECT_NE(status.find("5000 episode(s) (Checked: "), std::string::npos) << status;
  EXPECT_NE(status.find(", the feed lists more than 5000 episodes: only the first 5000 were read)"), std::string::npos)
      << status;
  // The connection that ended the download has the line.
  std::string log;
  for (int c = 1; c <= static_cast<int>(Task(feed).ConnLogs.size()); ++c)
    for (const std::string& l : ConnLogLines(feed, c)) log += l + "\n";
  EXPECT_NE(log.find("Warning: the feed lists more than 5000 episodes: only the first 5000 were read"), std::string::npos)
      << log;
}

TEST_F(FeedDownloadTest, RssRefreshReadsTheFeedItems) {
  ng.WriteText("news.xml", NewsFeed({{"First", "Mon, 1 Jan 2024 10:00:00 GMT", "http://127.0.0.1/1", "one"},
                                     {"Second", "Tue, 2 Jan 2024 10:00:00 GMT", "http://127.0.0.1/2", "two"}}));
  EnsureRssRoot();
  const int f = AddRssRecord(1, 0, "", ng.Url("/news.xml"), "");
  ASSERT_GT(RefreshRssFeed(f), 0);
  ASSERT_TRUE(RunIdle());
  ASSERT_EQ(RssFeeds[f - 1].ItemCount, 2);
  EXPECT_EQ(RssFeeds[f - 1].Items[1].Description, "two");
  // Refreshing again adds only what is new.
  ng.WriteText("news.xml", NewsFeed({{"Third", "Wed, 3 Jan 2024 10:00:00 GMT", "", ""},
                                     {"First", "Mon, 1 Jan 2024 10:00:00 GMT", "http://127.0.0.1/1", "one"}}));
  ASSERT_GT(RefreshRssFeed(f), 0);
  ASSERT_TRUE(RunIdle());
  ASSERT_EQ(RssFeeds[f - 1].ItemCount, 3);
  EXPECT_EQ(RssFeeds[f - 1].Items[2].Title, "Third");
  // The feed is named by its channel's title; its documents were read and went.
  EXPECT_EQ(RssRecordText(f), "News (3)");
  EXPECT_EQ(RssFeedRefreshText(f), "");
  EXPECT_EQ(FilesUnder(saveDir), std::vector<std::string>{});
  EXPECT_EQ(FilesUnder(FeedDocumentFolder()), std::vector<std::string>{});

  // A refresh that fails says why, and the items read before stay.
  MaxReConnQuan = 1;
  ng.WriteText("news.xml", "<html><body>Not here any more</body></html>");
  ASSERT_GT(RefreshRssFeed(f), 0);
  ASSERT_TRUE(RunIdle());
  EXPECT_EQ(RssFeedRefreshText(f), "Error: not an RSS feed (the document is <html>)");
  EXPECT_EQ(RssRecordHint(f), "Name: News\r\nURL: " + ng.Url("/news.xml") +
                                  "\r\nError: not an RSS feed (the document is <html>)");
  EXPECT_EQ(RssFeeds[f - 1].ItemCount, 3);
}

}  // namespace
