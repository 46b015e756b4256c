// Feed tasks and their episodes: taking a read feed in, the download modes, the page's commands
// and the subscription dialog's writes, on the task store.
#include <gtest/gtest.h>

#include "app/core/PodcastCommands.h"
#include "app/core/PodcastPublic.h"
#include "app/core/TaskList.h"
#include "tests/core/CoreFixture.h"
#include "tests/feeds/FeedShapes.h"

namespace {

using namespace feedshapes;

// Subscribe, Read and Ep cover the usual path of a test: a form creates the feed task, a generated
// document is parsed and merged into it, and its episodes are then looked up by number. Merging
// and fetching are separate steps, so a test that wants episode tasks has to call
// FetchNewEpisodes, GetPodcastEpisodes or AddEpisodeTask itself after Read.
class PodcastTest : public CoreTest {
 protected:
  // Passing 0 as the task to edit makes ApplyPodcastForm create a new feed task, whose index is
  // returned. A refused form only records a failure here, so the test goes on with the index that
  // came back.
  int Subscribe(const std::string& url = "http://127.0.0.1:9/feed.xml") {
    TPodcastForm f = NewPodcastForm(url, "Show", "About");
    int feed = 0;
    EXPECT_EQ(ApplyPodcastForm(f, 0, feed), "");
    return feed;
  }
  // The result is the number of episodes the merge added, which is how the tests tell a known
  // episode from a new one.
  int Read(int feed, const std::vector<Episode>& eps) { return MergePodcastFeed(feed, ReadPodcastFeed(PodcastFeed("T", eps))); }
  // Episode numbers start at 1, as in the {feed, episode} pairs, while Episodes is indexed from 0.
  // This member hides feedshapes::Ep inside the tests, so they have to write the namespace when
  // they build an episode.
  const TPodcastItemInfo& Ep(int feed, int k) { return Task(feed).Episodes[k - 1]; }
};

TEST_F(PodcastTest, ReadingAddsNewEpisodesOnce) {
  const int feed = Subscribe();
  // The first two entries are equal in title, address and date, so repeats inside a single
  // document are dropped too: three entries, two added.
  EXPECT_EQ(Read(feed, {feedshapes::Ep("One", "http://a/1.mp3", "Tue, 5 Mar 2013 10:00:00 GMT"),
                        feedshapes::Ep("One", "http://a/1.mp3", "Tue, 5 Mar 2013 10:00:00 GMT"),
                        feedshapes::Ep("Two", "http://a/2.mp3", "Wed, 6 Mar 2013 10:00:00 GMT")}),
            2);
  EXPECT_EQ(Task(feed).FeedTitle, "T");
  // The memo was "About" from the form; taking the feed in replaced it with the document's own
  // description.
  EXPECT_EQ(Task(feed).Memo, "A show about things");
  // Again, in other letter case: nothing new; a changed date is a new episode.
  EXPECT_EQ(Read(feed, {feedshapes::Ep("ONE", "HTTP://A/1.MP3", "TUE, 5 MAR 2013 10:00:00 GMT"),
                        feedshapes::Ep("Two", "http://a/2.mp3", "Thu, 7 Mar 2013 10:00:00 GMT")}),
            1);
  EXPECT_EQ(Task(feed).EpisodeCount, 3);
  EXPECT_EQ(Task(feed).LiveEpisodeCount, 3);
  // The changed "Two" is appended behind the two episodes already held, hence number 3, and its
  // mail-style date is stored in sortable year-first form.
  EXPECT_EQ(Ep(feed, 3).ItemDate, "2013-03-07 10:00:00");
}

TEST_F(PodcastTest, DeletedEpisodesNeverComeBack) {
  DownloadMode = 2;
  const int feed = Subscribe();
  Read(feed, {feedshapes::Ep("One", "http://a/1.mp3", "d1 x y z"), feedshapes::Ep("Two", "http://a/2.mp3", "d2 x y z")});
  EXPECT_EQ(DeletePodcastNodes({{feed, 1}}), 1);
  // ItemState 4 marks an episode as deleted. Its record stays in Episodes and only drops out of
  // the live count and the shown list, because a later read needs it to recognise the episode.
  EXPECT_EQ(Ep(feed, 1).ItemState, 4);
  EXPECT_EQ(Task(feed).LiveEpisodeCount, 1);
  EXPECT_EQ(PodcastShownEpisodes(feed), std::vector<int>{2});
  // The deleted record still matches, so nothing is added. Removing the record instead would bring
  // the episode back with the next read.
  EXPECT_EQ(Read(feed, {feedshapes::Ep("One", "http://a/1.mp3", "d1 x y z")}), 0);
  // Mode 0 fetches all live episodes, so only the deletion can be the reason that "One" gets no
  // task.
  DownloadMode = 0;
  FetchNewEpisodes(feed);
  EXPECT_EQ(TaskCount, 2);  // only "Two" got a task
  EXPECT_EQ(Task(2).PodcastTitle, "Two");
}

TEST_F(PodcastTest, NewestEpisodeByDate) {
  const int feed = Subscribe();
  // The weekday is not checked against the date, so b and c are the same moment although one says
  // Tuesday and the other Wednesday. "Sept" is not a month name the parser takes, which keeps d
  // out although its year is the latest.
  Read(feed, {feedshapes::Ep("a", "http://a/1", "Tue, 5 Mar 2013 10:00:00 GMT"),
              feedshapes::Ep("b", "http://a/2", "Tue, 5 Mar 2014 10:00:00 GMT"),
              feedshapes::Ep("c", "http://a/3", "Wed, 5 Mar 2014 10:00:00 GMT"),  // same moment: b wins
              feedshapes::Ep("d", "http://a/4", "Tue, 5 Sept 2015 10:00:00 GMT")});  // does not read
  EXPECT_EQ(NewestPodcastItemIndex(feed), 2);
  // With b marked deleted, c is the newest of those left, so the choice skips deleted episodes as
  // well as undated ones.
  Task(feed).Episodes[1].ItemState = 4;
  EXPECT_EQ(NewestPodcastItemIndex(feed), 3);
  // The result is an episode number, so 0 is free to mean that there is none, here for an index
  // that is no feed.
  EXPECT_EQ(NewestPodcastItemIndex(0), 0);
  const int none = Subscribe();
  Read(none, {feedshapes::Ep("x", "http://a/9", "no date here at all")});
  EXPECT_EQ(NewestPodcastItemIndex(none), 0);
  // Mode 1 fetches just the newest episode. With no readable date there is no newest one, and the
  // two tasks counted below are the two feeds.
  DownloadMode = 1;
  FetchNewEpisodes(none);
  EXPECT_EQ(TaskCount, 2);  // nothing fetched
}

TEST_F(PodcastTest, DownloadModesDecideWhatIsFetched) {
  // Episode c has no date, so it can never be the newest: mode 0 still takes it, mode 1 picks b
  // from 2019, and mode 2 leaves all three alone.
  struct Case {
    uint8_t mode;
    std::vector<std::string> fetched;
  } cases[] = {{0, {"a", "b", "c"}}, {1, {"b"}}, {2, {}}};
  for (const Case& c : cases) {
    // Each mode needs an empty store; otherwise the tasks of the mode before it would still be
    // there.
    ResetTaskStoreForTest();
    DownloadMode = c.mode;
    const int feed = Subscribe();
    Read(feed, {feedshapes::Ep("a", "http://a/1.mp3", "Tue, 5 Mar 2013 10:00:00 GMT"),
                feedshapes::Ep("b", "http://a/2.mp3", "Tue, 5 Mar 2019 10:00:00 GMT"),
                feedshapes::Ep("c", "http://a/3.mp3", "")});
    FetchNewEpisodes(feed);
    std::vector<std::string> fetched;
    // New tasks are appended, so whatever stands behind the feed's index was made by the fetch.
    for (int i = feed + 1; i <= TaskCount; ++i) {
      const DownTaskInfo& t = Task(i);
      fetched.push_back(t.PodcastTitle);
      EXPECT_EQ(t.CategoryText, "16");
      // An episode task names its feed by TaskId, not by its index in the task list.
      EXPECT_EQ(t.SourceTaskId, Task(feed).TaskId);
      EXPECT_EQ(t.State, tsQueued);
      EXPECT_TRUE(WaitingQueue.Contains(std::to_string(i)));
    }
    EXPECT_EQ(fetched, c.fetched) << int(c.mode);
    for (int k = 1; k <= 3; ++k) {
      // EpisodeTaskIndex gives 0 for an episode without a task. ItemState has to agree with it: 1
      // where the fetch queued a task, 0 where it did not.
      const bool has = EpisodeTaskIndex(feed, k) > 0;
      EXPECT_EQ(Ep(feed, k).ItemState, has ? 1 : 0) << k;
    }
  }
}

TEST_F(PodcastTest, ADeletedEpisodeTaskLeavesItsEpisodeWithoutATask) {
  DownloadMode = 0;
  const int feed = Subscribe();
  Read(feed, {feedshapes::Ep("a", "http://a/1.mp3", "")});
  FetchNewEpisodes(feed);
  const int task = EpisodeTaskIndex(feed, 1);
  ASSERT_GT(task, 0);
  // Deleting the task clears the episode's state and both of its links. The state returns to 0 and
  // not to 4, so the episode itself is still live and can be fetched again.
  ASSERT_TRUE(DeleteTask(task, false));
  EXPECT_EQ(Ep(feed, 1).ItemState, 0);
  EXPECT_EQ(Ep(feed, 1).ItemTaskId, 0);
  EXPECT_EQ(Ep(feed, 1).ItemTaskIndex, 0);
  // Getting it again makes a new task; the deleted one stays deleted.
  EXPECT_EQ(GetPodcastEpisodes({{feed, 1}}), 1);
  EXPECT_EQ(Task(task).State, tsDeleted);
  // The deleted task keeps its place in the list, so the new one gets a higher index and the
  // episode now points to that.
  EXPECT_GT(EpisodeTaskIndex(feed, 1), task);
}

TEST_F(PodcastTest, GetQueuesAStoppedEpisodeAndLeavesOneBeingFetched) {
  DownloadMode = 0;
  const int feed = Subscribe();
  Read(feed, {feedshapes::Ep("a", "http://a/1.mp3", "")});
  FetchNewEpisodes(feed);
  const int task = EpisodeTaskIndex(feed, 1);
  EXPECT_EQ(GetPodcastEpisodes({{feed, 1}}), 0);  // queued already
  // Taking the task out of the queue also sets the episode back from 1 to 0; the next call relies
  // on this to see that the episode can be fetched.
  UnqueueTask(task);
  EXPECT_EQ(Ep(feed, 1).ItemState, 0);
  EXPECT_EQ(Task(task).State, tsStopped);
  EXPECT_EQ(GetPodcastEpisodes({{feed, 1}}), 1);
  // The existing task is used again instead of a second one being made. A fetch asked for by hand
  // leaves 5 and tsWaiting, where the automatic fetch leaves 1 and tsQueued.
  EXPECT_EQ(Ep(feed, 1).ItemState, 5);
  EXPECT_EQ(Task(task).State, tsWaiting);
  // A waiting episode counts as being fetched already, so asking again changes nothing and returns
  // 0.
  EXPECT_EQ(GetPodcastEpisodes({{feed, 1}}), 0);
}

TEST_F(PodcastTest, DeleteFollowsWhetherEpisodesAreBeingFetched) {
  DownloadMode = 0;
  const int feed = Subscribe();
  Read(feed, {feedshapes::Ep("a", "http://a/1.mp3", ""), feedshapes::Ep("b", "http://a/2.mp3", "")});
  FetchNewEpisodes(feed);
  const int a = EpisodeTaskIndex(feed, 1), b = EpisodeTaskIndex(feed, 2);
  // Both wait in the queue: neither they nor their feed can go.
  EXPECT_EQ(DeletePodcastNodes({{feed, 0}, {feed, 1}}), 0);
  // In the pairs, 0 as the second number means the feed itself and 1 or more an episode. The
  // refused call has to leave the feed as it was.
  EXPECT_EQ(Task(feed).State, tsStopped);
  // "a" finished (its ItemState stays 1): it can be deleted now, with its task.
  UnqueueTask(a);
  Task(a).State = tsFinished;
  // Being fetched is judged per episode: b still waits in the queue while a has a finished task.
  EXPECT_TRUE(EpisodeBeingFetched(feed, 2));
  EXPECT_FALSE(EpisodeBeingFetched(feed, 1));
  EXPECT_EQ(DeletePodcastNodes({{feed, 1}}), 1);
  EXPECT_EQ(Task(a).State, tsDeleted);
  EXPECT_EQ(Ep(feed, 1).ItemState, 4);
  // A running feed stays.
  UnqueueTask(b);
  // The states are set by hand because no download runs in this test. With both episodes out of
  // the queue, the feed's own state is the only thing that can hold the deletion back.
  Task(feed).State = tsRunning;
  EXPECT_EQ(DeletePodcastNodes({{feed, 0}}), 0);
  Task(feed).State = tsFinished;
  // The result counts the nodes that were asked for, so it is 1 although the feed's deletion also
  // deletes the task of b and marks that episode deleted.
  EXPECT_EQ(DeletePodcastNodes({{feed, 0}}), 1);
  EXPECT_EQ(Task(feed).State, tsDeleted);
  EXPECT_EQ(Task(b).State, tsDeleted);
  EXPECT_EQ(Ep(feed, 2).ItemState, 4);
  EXPECT_EQ(Task(feed).LiveEpisodeCount, 0);
  EXPECT_TRUE(PodcastFeedTasks().empty());
  EXPECT_TRUE(WaitingQueue.Empty());
}

TEST_F(PodcastTest, UpdateQueuesIdleFeedsForAFreshDownload) {
  const int feed = Subscribe();
  // These four fields describe a finished download of 500 out of 500 bytes, the state a feed is in
  // when the user asks for an update.
  Task(feed).State = tsFinished;
  Task(feed).Percent = 100;
  Task(feed).DownloadedSize = 500;
  Task(feed).FileSize = 500;
  // Three nodes give one queued feed: the repeated feed is not queued a second time, and the
  // episode node does not count.
  EXPECT_EQ(UpdatePodcastFeeds({{feed, 0}, {feed, 0}, {feed, 1}}), 1);
  EXPECT_EQ(Task(feed).State, tsQueued);
  EXPECT_EQ(Task(feed).DownloadedSize, 0);  // fetched anew, not resumed as complete
  EXPECT_EQ(Task(feed).Percent, 0);
  EXPECT_EQ(WaitingQueue.Snapshot(), std::vector<std::string>{std::to_string(feed)});
  EXPECT_EQ(UpdatePodcastFeeds({{feed, 0}}), 0);
  // Two calls but one message: the second call found the feed queued already, so it had nothing to
  // start.
  EXPECT_EQ(CountPosted(WM_START_QUEUED_TASKS), 1);
  EXPECT_EQ(StopPodcastNodes({{feed, 0}}), 1);
  EXPECT_EQ(Task(feed).State, tsStopped);
}

TEST_F(PodcastTest, SubscriptionChecksItsAddress) {
  // The scheme is compared without regard to letter case and blanks around the address are
  // ignored. An address without a scheme is refused like one with a scheme that is not allowed.
  struct Case {
    const char* url;
    bool ok;
  } cases[] = {{"http://a/f.xml", true}, {"HtTp://a/f.xml", true}, {"  ftp://a/f.xml ", true},
               {"https://a/f.xml", false}, {"mms://a/f", false}, {"   ", false}, {"", false}, {"a/f.xml", false}};
  for (const Case& c : cases) {
    ResetTaskStoreForTest();
    TPodcastForm f = NewPodcastForm(c.url, "", "");
    // Starting from -1 shows that a refusal really writes 0 to the output, and that the caller
    // does not just see its own old value.
    int feed = -1;
    const std::string why = ApplyPodcastForm(f, 0, feed);
    EXPECT_EQ(why.empty(), c.ok) << c.url;
    if (!c.ok) {
      EXPECT_EQ(why, "The wrong podcast URL, only http:// and ftp:// is allowed");
      EXPECT_EQ(TaskCount, 0);
      EXPECT_EQ(feed, 0);
    }
  }
}

TEST_F(PodcastTest, SubscribingWritesTheFeedTask) {
  TPodcastForm f = NewPodcastForm("http://127.0.0.1/show/feed.xml", " My show ", " About it ");
  EXPECT_EQ(f.SaveTo, saveDir + "Podcast/");
  // An emptied folder does not bring back the form's proposal "Podcast/"; the task gets "podcast/"
  // in lower case, as checked below.
  f.SaveTo = "";
  // Numbers out of range are corrected and not refused: 100 threads become 8, and a check interval
  // of 0 hours becomes 1.
  f.Threads = 100;
  f.CheckHour = 0;
  f.Login = true;
  // Blanks around the user name are cut off, as they are for the name and the description.
  f.UserName = " me ";
  f.ScheduledCheck = true;
  int feed = 0;
  ASSERT_EQ(ApplyPodcastForm(f, 0, feed), "");
  const DownTaskInfo& t = Task(feed);
  EXPECT_EQ(t.CategoryText, "16");
  // Feeds and their episode tasks share category "16". A SourceTaskId of 0 marks the feed, since
  // an episode's task holds the feed's TaskId there.
  EXPECT_EQ(t.SourceTaskId, 0);
  EXPECT_EQ(t.State, tsStopped);
  EXPECT_EQ(t.PodcastTitle, "My show");
  EXPECT_EQ(t.Memo, "About it");
  EXPECT_EQ(t.SaveDir, saveDir + "podcast/");
  EXPECT_EQ(t.ThreadCount, 8);
  EXPECT_EQ(t.CheckHours, 1);
  EXPECT_EQ(t.AuthName, "me");
  EXPECT_EQ(t.UseAuthentication, 1);
  EXPECT_EQ(t.ScheduledCheck, 1);
  // The feed document is a work file in the feeds folder; the folder above is the episodes'.
  EXPECT_EQ(t.LocalFile, FeedDocumentFolder() + "feed.xml");
  EXPECT_EQ(UndeletedTaskCount, 1);
  // Two subscriptions of one address are two feeds.
  int second = 0;
  ASSERT_EQ(ApplyPodcastForm(f, 0, second), "");
  EXPECT_NE(second, feed);
  EXPECT_EQ(PodcastFeedTasks().size(), 2u);
}

TEST_F(PodcastTest, EditingRecomputesTheFileAndRefusesARunningFeed) {
  const int feed = Subscribe("http://127.0.0.1/old/a.xml");
  TPodcastForm f = PodcastFormOf(feed);
  f.Url = "ftp://127.0.0.1/new/b.rss";
  f.SaveTo = saveDir + "elsewhere";
  int out = 0;
  ASSERT_EQ(ApplyPodcastForm(f, feed, out), "");
  // When an existing task is edited, the output is that same task's index and no new task is made.
  EXPECT_EQ(out, feed);
  EXPECT_EQ(Task(feed).URL, "ftp://127.0.0.1/new/b.rss");
  EXPECT_EQ(Task(feed).ProtocolKind, ProtocolOfUrl("ftp://127.0.0.1/new/b.rss"));
  EXPECT_EQ(Task(feed).SaveName, "b.rss");
  // A folder typed without a closing slash is given one, so that a file name can be appended to it
  // directly.
  EXPECT_EQ(Task(feed).SaveDir, saveDir + "elsewhere/");
  EXPECT_EQ(Task(feed).LocalFile, FeedDocumentFolder() + "b.rss");
  // A running feed refuses the whole form. The old title below shows that nothing of it was
  // written before the refusal.
  Task(feed).State = tsRunning;
  f.Name = "changed";
  EXPECT_EQ(ApplyPodcastForm(f, feed, out), "Downloading, can not update the podcast information");
  EXPECT_EQ(Task(feed).PodcastTitle, "Show");
  // A waiting feed may be edited and is not queued twice.
  Task(feed).State = tsStopped;
  // This asks for the feed to be queued on saving. The first call moves it from stopped to
  // waiting; the second finds it waiting and must not add another queue entry.
  f.UpdateImmediately = true;
  ASSERT_EQ(ApplyPodcastForm(f, feed, out), "");
  EXPECT_EQ(Task(feed).State, tsWaiting);
  ASSERT_EQ(ApplyPodcastForm(f, feed, out), "");
  EXPECT_EQ(WaitingQueue.Snapshot().size(), 1u);
}

TEST_F(PodcastTest, ListTexts) {
  DownloadMode = 2;
  const int feed = Subscribe();
  // A feed that was never checked has an empty stamp, which leaves nothing after "Checked:".
  EXPECT_EQ(PodcastColumnText({feed, 0}, pcStatus), "0 episode(s) (Checked: )");
  // The stamp is year, month, day, hour and minute run together, so 202403101205 is shown as
  // 2024-03-10 12:05.
  Task(feed).LastCheckStamp = "202403101205";
  Task(feed).PodcastTitle = "";
  // This memo is overwritten by the Read that follows, which is why the column then shows the
  // feed's own description and the long memo is set a second time.
  Task(feed).Memo = std::string(51, 'm');
  Read(feed, {feedshapes::Ep("a", "http://a/1.mp3", "Tue, 5 Mar 2013 10:00:00 GMT")});
  EXPECT_EQ(PodcastColumnText({feed, 0}, pcPodcast), "[Empty]");
  EXPECT_EQ(PodcastColumnText({feed, 0}, pcStatus), "1 episode(s) (Checked: 2024-03-10 12:05)");
  EXPECT_EQ(PodcastColumnText({feed, 0}, pcDescription), "A show about things");
  Task(feed).Memo = std::string(51, 'm');
  // The column cuts 51 characters to 50 without a sign of it, while the hint cuts at the same
  // place and adds "...".
  EXPECT_EQ(PodcastColumnText({feed, 0}, pcDescription), std::string(50, 'm'));
  EXPECT_EQ(PodcastNodeHint({feed, 0}), "URL: http://127.0.0.1:9/feed.xml\nDescription: " + std::string(50, 'm') + "...");
  Task(feed).State = tsQueued;
  EXPECT_EQ(PodcastColumnText({feed, 0}, pcStatus), "1 episode(s) (wait for updating)");
  Task(feed).State = tsRunning;
  EXPECT_EQ(PodcastColumnText({feed, 0}, pcStatus), "1 episode(s) (Updating)");
  EXPECT_EQ(PodcastColumnText({feed, 1}, pcPodDateTime), "2013-03-05 10:00:00");
  EXPECT_EQ(PodcastColumnText({feed, 1}, pcStatus), "");
  const int task = AddEpisodeTask(feed, 1, false);
  // Having a task is not enough for a status text: with neither size nor progress known the column
  // stays empty.
  EXPECT_EQ(PodcastColumnText({feed, 1}, pcStatus), "");
  Task(task).FileSize = 2048;
  Task(task).Percent = 40;
  // 2048 bytes divided by 1024 give 2.00K. The percentage stands in front only until the task is
  // finished.
  EXPECT_EQ(PodcastColumnText({feed, 1}, pcStatus), "40%(2.00K)");
  Task(task).State = tsFinished;
  EXPECT_EQ(PodcastColumnText({feed, 1}, pcStatus), "2.00K");
  Task(task).FileSize = 512;
  EXPECT_EQ(PodcastColumnText({feed, 1}, pcStatus), "512 Bytes");
  // The same 512 bytes, which had the unit "Bytes" before, are now shown as a bare number.
  DispSizeUnit = 1;
  EXPECT_EQ(PodcastColumnText({feed, 1}, pcStatus), "512");
}

TEST_F(PodcastTest, FinishedEpisodesByDay) {
  DownloadMode = 2;
  const int feed = Subscribe();
  std::vector<Episode> eps;
  // Seen from 10 March 2024 these lie on the limits of the filters: today, one second before
  // today, five days back, seven days back and eight days back.
  const char* added[] = {"2024-03-10 08:00:00", "2024-03-09 23:59:59", "2024-03-05 00:00:00",
                         "2024-03-03 12:00:00", "2024-03-02 12:00:00"};
  for (int k = 0; k < 5; ++k) eps.push_back(feedshapes::Ep("e" + std::to_string(k), "http://a/" + std::to_string(k), ""));
  Read(feed, eps);
  for (int k = 1; k <= 5; ++k) {
    const int i = AddEpisodeTask(feed, k, false);
    Task(i).State = tsFinished;
    // The day of an episode is taken from its task's AddedTime, so the filters can be tested
    // without any real download.
    Task(i).AddedTime = added[k - 1];
  }
  const TDateTime today = EncodeDate(2024, 3, 10);
  auto captions = [&](uint8_t filter) {
    std::vector<std::string> out;
    for (const auto& r : FinishedEpisodeRows(filter, today)) out.push_back(r.Caption);
    return out;
  };
  EXPECT_EQ(captions(0), (std::vector<std::string>{"e0", "e1", "e2", "e3", "e4"}));
  EXPECT_EQ(captions(1), (std::vector<std::string>{"e0"}));
  // Calendar days are compared, not spans of 24 hours: e1 is about eight hours older than e0 and
  // still belongs to yesterday.
  EXPECT_EQ(captions(2), (std::vector<std::string>{"e1"}));
  // The week reaches back seven days and includes both ends, so e3 of 3 March is in and e4 of 2
  // March is out.
  EXPECT_EQ(captions(3), (std::vector<std::string>{"e0", "e1", "e2", "e3"}));
  EXPECT_EQ(FinishedEpisodesCaption(3, 4), "Finished Episodes (Last Week) - 4");
}

TEST_F(PodcastTest, FinishedEpisodesOfTheFollowedEpisodeTasksAreThoseOfTheWholeList) {
  // The page's followed episode tasks give what a walk over every task gives, at each step of a
  // list that grows, changes, is emptied and made again in another order, and is loaded anew.
  DownloadMode = 2;
  const TDateTime today = EncodeDate(2024, 3, 10);
  // This object lives across the calls below, so what it remembers from one call can become
  // outdated by the next.
  TEpisodeTasks followed;
  // A null pointer selects the walk over the whole list, the reference for the followed result.
  // The task index is part of each text, so equal titles at different places do not pass for
  // equal.
  auto rows = [&](TEpisodeTasks* e) {
    std::vector<std::string> out;
    for (const auto& r : e ? FinishedEpisodeRows(0, today, *e) : FinishedEpisodeRows(0, today))
      out.push_back(std::to_string(r.TaskIndex) + " " + r.Caption);
    return out;
  };
  auto addPlain = [] {
    TAddTaskParams p;
    p.URL = "http://127.0.0.1:9/plain.bin";
    return AddTaskIndex(p);
  };
  int feed = 0;
  // Sets the shared feed variable, so later calls of finish work on the feed made last.
  auto make = [&](const std::vector<std::string>& titles, bool plainFirst) {
    if (plainFirst) ASSERT_GT(addPlain(), 0);
    feed = Subscribe();
    std::vector<Episode> eps;
    for (const auto& t : titles) eps.push_back(feedshapes::Ep(t, "http://a/" + t, ""));
    Read(feed, eps);
  };
  auto finish = [&](int episode) {
    const int i = AddEpisodeTask(feed, episode, false);
    Task(i).State = tsFinished;
    return i;
  };
  make({"a", "b", "c"}, false);
  const std::vector<std::string> none;
  EXPECT_EQ(rows(&followed), none);
  const int a = finish(1);
  EXPECT_EQ(rows(&followed), rows(nullptr));
  EXPECT_EQ(rows(&followed).size(), 1u);
  const int b = AddEpisodeTask(feed, 2, false);  // appended while unfinished, finished later
  EXPECT_EQ(rows(&followed).size(), 1u);
  // The state is written straight into the task, with no call that could tell the followed list.
  // It therefore has to look at the tasks' current state each time rows are asked for.
  Task(b).State = tsFinished;
  EXPECT_EQ(rows(&followed), rows(nullptr));
  EXPECT_EQ(rows(&followed).size(), 2u);
  // The category is changed in the same direct way, so a task once followed must also be able to
  // drop out.
  Task(a).CategoryText = "30";  // moved out of the podcasts
  EXPECT_EQ(rows(&followed), rows(nullptr));
  EXPECT_EQ(rows(&followed).size(), 1u);

  // A list emptied and made again, and a list loaded anew from a file: each has as many tasks as
  // the list before it and its episodes where that list had other tasks.
  auto plainsThenEpisode = [&] {  // three plain tasks, a feed, its finished episode
    for (int k = 0; k < 3; ++k) addPlain();
    make({"q"}, false);
    finish(1);
  };
  auto episodesThenPlains = [&] {  // a feed, its two finished episodes, two plain tasks
    make({"p", "r"}, false);
    finish(2);
    finish(1);
    addPlain();
    addPlain();
  };
  // Both lists have five tasks. In the first, three plain tasks and the feed come before episode q
  // at 5; in the second, the feed is 1, r is finished first at 2, p follows at 3, and two plain
  // tasks close the list.
  const std::vector<std::string> late{"5 q"}, early{"2 r", "3 p"};
  ResetTaskStoreForTest();
  plainsThenEpisode();
  TEpisodeTasks emptied;
  EXPECT_EQ(rows(&emptied), late);
  ResetTaskStoreForTest();
  episodesThenPlains();
  // The task count is 5 before and after, so comparing counts alone would not show that the list
  // was exchanged.
  EXPECT_EQ(rows(&emptied), early);

  const std::string file = tmp.path() + "svdata";
  // The file holds the second list. The store then gets the first one again, so that loading swaps
  // the lists under an object that has already been filled.
  ASSERT_TRUE(SaveTaskList(file, false));
  ResetTaskStoreForTest();
  plainsThenEpisode();
  TEpisodeTasks loaded;
  EXPECT_EQ(rows(&loaded), late);
  ASSERT_TRUE(LoadTaskList(file));
  EXPECT_EQ(rows(&loaded), early);
  EXPECT_EQ(rows(&loaded), rows(nullptr));
}

TEST_F(PodcastTest, FeedsAndEpisodesSurviveARestart) {
  DownloadMode = 0;
  const int feed = Subscribe();
  Read(feed, {feedshapes::Ep("a", "http://a/1.mp3", "Tue, 5 Mar 2013 10:00:00 GMT"), feedshapes::Ep("b", "http://a/2.mp3", "")});
  FetchNewEpisodes(feed);
  // Episode b loses its task before saving, so the restart has to keep one episode with a task and
  // one without.
  DeleteTask(EpisodeTaskIndex(feed, 2), false);
  const std::string file = tmp.path() + "svdata";
  ASSERT_TRUE(SaveTaskList(file, false));
  ResetTaskStoreForTest();
  ASSERT_TRUE(LoadTaskList(file));
  // This has to follow the load: it works on the loaded tasks, and the lookups at the end of the
  // test ask for the links between episodes and tasks.
  LinkPodcastItemsToTasks();
  ASSERT_EQ(PodcastFeedTasks(), std::vector<int>{feed});
  EXPECT_EQ(Task(feed).EpisodeCount, 2);
  EXPECT_EQ(Ep(feed, 1).ItemTitle, "a");
  EXPECT_EQ(Ep(feed, 1).ItemDate, "2013-03-05 10:00:00");
  EXPECT_GT(EpisodeTaskIndex(feed, 1), 0);
  EXPECT_EQ(EpisodeTaskIndex(feed, 2), 0);
}

TEST_F(PodcastTest, DirectoryHoldsTheCategoriesAndTwoFeeds) {
  InitPodcastDirectory();
  ASSERT_EQ(PodcastDirectoryCount, 26);
  EXPECT_EQ(PodcastDirectory[0].Name, "Arts");
  EXPECT_EQ(PodcastDirectory[23].Name, "Travel");
  EXPECT_EQ(PodcastDirectory[24].Name, "Data diets and visual stimuli");
  // The entries count from 0 and their Ids from 1. The first 24 are categories with Kind 0, and
  // the last two, at 24 and 25, are feeds with Kind 1.
  for (int k = 0; k < 26; ++k) {
    EXPECT_EQ(PodcastDirectory[k].Id, k + 1);
    EXPECT_EQ(PodcastDirectory[k].Kind, k >= 24 ? 1 : 0);
  }
  // ParentId refers to an Id and not to a position, so 1 is "Arts", the entry at position 0.
  EXPECT_EQ(PodcastDirectory[25].ParentId, 1);
  EXPECT_EQ(CheckPodcastUrl(PodcastDirectory[25].Url), "");
}

}  // namespace
