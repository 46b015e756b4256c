// The video robot against real peers on 127.0.0.1: nginx serving a feed, its thumbnails and FLV
// files made by ffmpeg; a scripted server whose reply is shorter than its Content-Length.
#include "app/core/ProgramStart.h"
#include "app/core/Settings.h"
#include "app/core/TaskStore.h"
#include "app/engine/DelvorThread.h"
#include "app/engine/WorkerHooks.h"
#include "app/headless/HeadlessHost.h"
#include "app/media/VideoRobot.h"
#include "platform/Sync.h"
#include "app/ui/main/MainWindowEngine.h"
#include "tests/core/CoreFixture.h"
#include "tests/media/MediaTools.h"
#include "tests/support/NginxServer.h"
#include "tests/support/ScriptServer.h"

#include <thread>

namespace {

class VideoRobotTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    DataFolder = tmp.path() + "data/";
    HarvoCategories.clear();
    FlvLinks.clear();
    HarvoCrawlQueue.Clear();
    RobotQueue.Clear();
  }
  void TearDown() override {
    ShutdownHarvo();
    HarvoCategories.clear();
    FlvLinks.clear();
    HarvoCrawlQueue.Clear();
    RobotQueue.Clear();
    CategoryListAddress.clear();
    TaskModelHooks = TTaskModelHooks{};
    CoreTest::TearDown();
  }
  static int AddCategory(const std::string& name, const std::string& url) {
    TYoutubeSiteCategory c;
    c.Id = static_cast<int>(HarvoCategories.size()) + 1;
    c.IsFeed = 1;
    c.Name = name;
    c.FeedUrl = url;
    HarvoCategories.push_back(c);
    return c.Id;
  }
  static std::string Feed(const std::string& items) {
    return "<?xml version=\"1.0\"?>\n<rss version=\"2.0\" xmlns:media=\"http://search.yahoo.com/mrss/\"><channel>"
           "<title>Clips</title>" + items + "</channel></rss>\n";
  }
  static std::string Item(const std::string& title, const std::string& link, const std::string& thumb) {
    return "<item><Title> " + title + " </Title><link>" + link + "</link><pubDate>Mon, 01 Jan 2007</pubDate>"
           "<description>About " + title + "</description><media:thumbnail url=\" " + thumb + " \" width=\"120\"/>"
           "<guid>x</guid></item>";
  }
};

TEST_F(VideoRobotTest, CrawlMakesItemsFetchesThumbnailsAndTasks) {
  testsupport::NginxServer ng;
  if (!ng.Available()) GTEST_SKIP() << testsupport::NginxServer::kMissingText;
  std::string out;
  ForceDirectories(ng.root() + "/flv");
  ASSERT_TRUE(mediatest::RunTool("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1",
                                            "-c:v", "flv1", ng.root() + "/flv/one.flv"},
                                 &out))
      << out;
  const std::string thumb(3000, 'J');
  ng.WriteText("thumbs/a.jpg", thumb);
  ng.Start();
  ng.WriteText("feeds/cats.xml", Feed(Item("One", ng.Url("/flv/one.flv"), ng.Url("/thumbs/a.jpg")) +
                                      Item("Two", ng.Url("/flv/two.flv"), ng.Url("/thumbs/missing.jpg"))));
  const int cat = AddCategory("Cute cats", ng.Url("/feeds/cats.xml"));
  HarvoDownloadImmediately = 1;

  HarvoCrawlQueue.Add(IntToStr(cat));
  HarvoCrawlBatch();
  EXPECT_TRUE(HarvoCrawlQueue.Empty());
  EXPECT_EQ(HarvoCategory(cat).State, hcRead);
  EXPECT_EQ(HarvoCategory(cat).Attempts, 0);
  EXPECT_EQ(HarvoCategoryStateText(HarvoCategory(cat)), "Get Flv Files");
  EXPECT_FALSE(FileExists(HarvoFeedFile(cat)));
  EXPECT_EQ(CountPosted(WM_START_QUEUED_TASKS), 1);
  // The new items' thumbnails are asked for.
  EXPECT_EQ(CountPosted(WM_START_HARVO_PARSE), 1);
  ASSERT_EQ(FlvLinkCount(), 2);
  EXPECT_EQ(FlvLink(1).Title, "One");
  EXPECT_EQ(FlvLink(1).Category, "Cute cats");
  EXPECT_EQ(FlvLink(1).Description, "About One");
  EXPECT_EQ(FlvLink(1).PubDate, "Mon, 01 Jan 2007");
  EXPECT_EQ(FlvLink(1).ThumbnailUrl, ng.Url("/thumbs/a.jpg"));
  EXPECT_EQ(FlvLink(2).State, hcQueued);
  EXPECT_EQ(RobotQueue.Snapshot(), (std::vector<std::string>{"1", "2"}));

  // Thumbnails one per batch; a missing one leaves no picture; then no request is made.
  EXPECT_EQ(FirstPendingThumbnail(), 1);
  EXPECT_TRUE(HarvoThumbnailBatch());
  EXPECT_EQ(ReadFile(HarvoThumbnailFile(1)), thumb);
  EXPECT_TRUE(HarvoThumbnailBatch());
  EXPECT_FALSE(FileExists(HarvoThumbnailFile(2)));
  EXPECT_EQ(FlvLink(2).ThumbState, 2);
  EXPECT_EQ(CountPosted(WM_START_HARVO_PARSE), 3);
  EXPECT_FALSE(HarvoThumbnailBatch());
  EXPECT_EQ(CountPosted(WM_START_HARVO_PARSE), 3);

  // The same feed crawled again adds its items again.
  HarvoCrawlQueue.Add(IntToStr(cat));
  HarvoCrawlBatch();
  EXPECT_EQ(FlvLinkCount(), 4);

  // Queued items become category "18" tasks under "Harvo/<category>/" with the item's link.
  HarvoDownloadImmediately = 0;
  TMainWindowEngine engine;
  InstallVideoRobotHooks(engine.Hooks);
  MaxDownTaskQuan = 1;
  engine.WMStartQueuedTasks();
  ASSERT_GT(FlvLink(1).TaskIndex, 0);
  const DownTaskInfo& t = Task(FlvLink(1).TaskIndex);
  EXPECT_EQ(t.CategoryText, "18");
  EXPECT_EQ(t.URL, ng.Url("/flv/one.flv"));
  EXPECT_EQ(t.FeedIndex, 1);
  EXPECT_EQ(t.Memo, "About One");
  EXPECT_NE(t.SaveDir.find("/Harvo/Cute_cats/"), std::string::npos) << t.SaveDir;
  // The task is left to settle through the engine's messages before the fixture goes; the item
  // took the running state when its transfer started.
  const uint64_t until = GetTickCount64() + 15000;
  while (((t.State != tsFinished && t.State != tsError) || !engine.NoWorkRunning()) && GetTickCount64() < until) {
    MsgWaitForEvent(nullptr, 200);
    ProcessMessages();
  }
  ASSERT_TRUE(t.State == tsFinished || t.State == tsError) << static_cast<int>(t.State);
  EXPECT_NE(FlvLink(1).State, 0);
  // The connection thread lets go of the task after its state: the engine and the task store go
  // only once it has ended.
  EXPECT_TRUE(WaitForNoWorkerObjects(10000));
}

// A robot item takes the end state of its task: finished for a file that came, error for one
// that is missing.
TEST_F(VideoRobotTest, ItemsTakeTheEndStateOfTheirTasks) {
  testsupport::NginxServer ng;
  if (!ng.Available()) GTEST_SKIP() << testsupport::NginxServer::kMissingText;
  ng.WriteFile("flv/one.flv", 5000, 1);
  ng.Start();
  // The download engine of the program, without a window.
  THeadlessOptions o;
  o.AppDir = tmp.path() + "app/";
  o.SaveDir = tmp.path() + "save/";
  THeadlessHost host(o);
  InstallVideoRobotHooks(host.Engine().Hooks);
  MaxReConnQuan = 1;
  RetryWaitTime = 1;
  MaxDownTaskQuan = 2;
  for (const char* path : {"/flv/one.flv", "/flv/missing.flv"}) {
    TFlvLinkInfo l;
    l.Link = ng.Url(path);
    l.Category = "Clips";
    l.State = hcQueued;
    std::lock_guard<std::recursive_mutex> g(HarvoLock);
    FlvLinks.push_back(l);
    RobotQueue.Add(IntToStr(FlvLinkCount()));
  }
  host.Engine().WMStartQueuedTasks();
  ASSERT_GT(FlvLink(1).TaskIndex, 0);
  ASSERT_GT(FlvLink(2).TaskIndex, 0);
  const bool settled = host.RunUntil(
      [] {
        std::lock_guard<std::recursive_mutex> g(HarvoLock);
        return FlvLink(1).State == tsFinished && FlvLink(2).State == tsError && DelvorThreads.LiveCount() == 0;
      },
      15000);
  EXPECT_TRUE(settled);
  EXPECT_EQ(Task(FlvLink(1).TaskIndex).State, tsFinished);
  EXPECT_EQ(Task(FlvLink(2).TaskIndex).State, tsError);
  EXPECT_EQ(FlvLink(1).State, tsFinished);
  EXPECT_EQ(FlvLink(2).State, tsError);
}

// The category table comes from an OPML category list: outlines with a feed address are feeds,
// the others groups of what they hold.
TEST_F(VideoRobotTest, CategoryListMakesTheCategoryTable) {
  ForceDirectories(ExcludeTrailingPathDelimiter(HarvoFolder()));
  const std::string file = HarvoFolder() + "list.opml";
  WriteFile(file,
            "<?xml version=\"1.0\"?><OPML version=\"2.0\"><head><title>Robot</title></head><body>"
            "<outline text=\" Animals \"><outline text=\"Cats\" xmlUrl=\" http://127.0.0.1:1/cats.xml \"/>"
            "<outline title=\"Birds\"><outline text=\"Owls\" type=\"rss\" xmlUrl=\"http://127.0.0.1:1/owls\"/>"
            "</outline></outline><outline text=\"News\" xmlUrl=\"http://127.0.0.1:1/news\"/><other/></body></OPML>");
  ASSERT_EQ(LoadHarvoCategories(file), 5);
  struct {
    int id, parent, feed;
    const char *name, *url;
  } want[] = {{1, 0, 0, "Animals", ""},
              {2, 1, 1, "Cats", "http://127.0.0.1:1/cats.xml"},
              {3, 1, 0, "Birds", ""},
              {4, 3, 1, "Owls", "http://127.0.0.1:1/owls"},
              {5, 0, 1, "News", "http://127.0.0.1:1/news"}};
  for (const auto& w : want) {
    const TYoutubeSiteCategory& c = HarvoCategory(w.id);
    EXPECT_EQ(c.Id, w.id);
    EXPECT_EQ(c.ParentId, w.parent) << w.name;
    EXPECT_EQ(c.IsFeed, w.feed) << w.name;
    EXPECT_EQ(c.Name, w.name);
    EXPECT_EQ(c.FeedUrl, w.url);
    EXPECT_EQ(c.State, hcIdle);
  }
  // What is no category list leaves the table as it was.
  for (const char* text : {"<rss><channel/></rss>", "<opml><body></body></opml>", "<opml><body><outline"}) {
    WriteFile(file, text);
    EXPECT_EQ(LoadHarvoCategories(file), 0) << text;
  }
  EXPECT_EQ(LoadHarvoCategories(HarvoFolder() + "none.opml"), 0);
  EXPECT_EQ(HarvoCategories.size(), 5u);
}

// The worker reads the category list from its address before its first crawl, once, and then
// crawls a feed of it.
TEST_F(VideoRobotTest, WorkerFetchesTheCategoryListFromItsAddress) {
  testsupport::NginxServer ng;
  if (!ng.Available()) GTEST_SKIP() << testsupport::NginxServer::kMissingText;
  ng.Start();
  ng.WriteText("feeds/cats.xml", Feed(Item("One", ng.Url("/flv/one.flv"), "")));
  ng.WriteText("robot/list.opml", "<opml version=\"1.0\"><body><outline text=\"Cats\" xmlUrl=\"" +
                                      ng.Url("/feeds/cats.xml") + "\"/></body></opml>");
  CategoryListAddress = ng.Url("/robot/list.opml");
  ResumeHarvoCrawl();
  const uint64_t until = GetTickCount64() + 10000;
  auto count = [] {
    std::lock_guard<std::recursive_mutex> g(HarvoLock);
    return HarvoCategories.size();
  };
  while (count() == 0 && GetTickCount64() < until) MsgWaitForEvent(nullptr, 20);
  ASSERT_EQ(count(), 1u);
  {
    std::lock_guard<std::recursive_mutex> g(HarvoLock);
    EXPECT_EQ(HarvoCategory(1).Name, "Cats");
    EXPECT_EQ(HarvoCategory(1).FeedUrl, ng.Url("/feeds/cats.xml"));
    HarvoCategory(1).State = hcQueued;
  }
  EXPECT_FALSE(FileExists(HarvoCategoryListFile()));
  HarvoCrawlQueue.Add("1");
  ResumeHarvoCrawl();
  auto items = [] {
    std::lock_guard<std::recursive_mutex> g(HarvoLock);
    return FlvLinkCount();
  };
  while (items() == 0 && GetTickCount64() < until) MsgWaitForEvent(nullptr, 20);
  EXPECT_EQ(items(), 1);
  ShutdownHarvo();
  // The list was asked for once.
  const std::string log = ng.AccessLog();
  size_t n = 0;
  for (size_t at = 0; (at = log.find("GET /robot/list.opml", at)) != std::string::npos; ++at) ++n;
  EXPECT_EQ(n, 1u) << log;
}

TEST_F(VideoRobotTest, AFeedShorterThanItsLengthIsTriedSixTimes) {
  testsupport::ScriptServer s;
  s.Expect("\r\n\r\n").Send("HTTP/1.0 200 OK\r\nContent-Length: 5000\r\n\r\n<rss><channel></channel></rss>").Close();
  s.Start();
  const int cat = AddCategory("Short", "http://127.0.0.1:" + IntToStr(s.port()) + "/feed.xml");
  HarvoCrawlQueue.Add(IntToStr(cat));
  HarvoCrawlBatch();
  EXPECT_TRUE(HarvoCrawlQueue.Empty());
  EXPECT_EQ(HarvoCategory(cat).State, hcFailed);
  EXPECT_EQ(HarvoCategory(cat).Attempts, 6);
  EXPECT_EQ(HarvoCategoryStateText(HarvoCategory(cat)), "Error");
  EXPECT_FALSE(s.Received(5).empty());
  EXPECT_TRUE(s.Received(6).empty());
  // Every try carried the streaming headers.
  EXPECT_NE(s.Received(0).find("Icy-MetaData: 1\r\n"), std::string::npos) << s.Received(0);
  EXPECT_NE(s.Received(0).find("Range: bytes=0-\r\n"), std::string::npos);
  EXPECT_EQ(FlvLinkCount(), 0);
}

// A feed that sends its headers and then nothing is ended by the watchdog once GetDataTimeOut has
// passed since its start, and tried again up to six attempts in all; then the next feed is read.
TEST_F(VideoRobotTest, AFeedThatStallsIsEndedByTheWatchdogAndTriedSixTimes) {
  testsupport::ScriptServer stalled, good;
  stalled.Expect("\r\n\r\n").Send("HTTP/1.0 200 OK\r\nContent-Type: application/rss+xml\r\n\r\n").Stall();
  good.Expect("\r\n\r\n").Send("HTTP/1.0 200 OK\r\n\r\n" + Feed(Item("One", "http://127.0.0.1:1/a.flv", ""))).Close();
  stalled.Start();
  good.Start();
  GetDataTimeOut = 30;
  const int cat = AddCategory("Stalled", "http://127.0.0.1:" + IntToStr(stalled.port()) + "/feed.xml");
  const int next = AddCategory("Next", "http://127.0.0.1:" + IntToStr(good.port()) + "/feed.xml");
  HarvoCrawlQueue.Add(IntToStr(cat));
  HarvoCrawlQueue.Add(IntToStr(next));
  std::thread crawl([] { HarvoCrawlBatch(); });
  // Whatever fails below, the crawl is ended before the thread is joined.
  struct TJoin {
    std::thread& t;
    ~TJoin() {
      StopHarvoCrawl();
      t.join();
    }
  } join{crawl};
  for (int k = 1; k <= 6; ++k) {
    // The try has had its headers and waits for data.
    ASSERT_TRUE(stalled.WaitStalled(k, 5000)) << k;
    EXPECT_FALSE(CheckHarvoTimeouts(GetTickCount64())) << k;
    EXPECT_TRUE(CheckHarvoTimeouts(GetTickCount64() + 31 * 1000)) << k;
  }
  ASSERT_TRUE(stalled.WaitServed(6, 5000));
  EXPECT_EQ(stalled.connections(), 6);
  ASSERT_TRUE(good.WaitServed(1, 5000));
  crawl.join();
  crawl = std::thread([] {});
  EXPECT_TRUE(HarvoCrawlQueue.Empty());
  EXPECT_EQ(HarvoCategory(cat).State, hcFailed);
  EXPECT_EQ(HarvoCategory(cat).Attempts, 6);
  EXPECT_EQ(HarvoCategory(next).State, hcRead);
  ASSERT_EQ(FlvLinkCount(), 1);
  EXPECT_EQ(FlvLink(1).Category, "Next");
}

// A thumbnail that stalls after its headers is ended by the watchdog as well: it leaves no picture
// and the next one follows.
TEST_F(VideoRobotTest, AThumbnailThatStallsIsEndedByTheWatchdog) {
  testsupport::ScriptServer stalled;
  stalled.Expect("\r\n\r\n").Send("HTTP/1.0 200 OK\r\nContent-Type: image/jpeg\r\n\r\n").Stall();
  stalled.Start();
  GetDataTimeOut = 30;
  TFlvLinkInfo item;
  item.Title = "One";
  item.ThumbnailUrl = "http://127.0.0.1:" + IntToStr(stalled.port()) + "/a.jpg";
  FlvLinks.push_back(item);
  FlvLinks.push_back(TFlvLinkInfo{});
  bool fetched = false;
  std::thread batch([&] { fetched = HarvoThumbnailBatch(); });
  struct TJoin {
    std::thread& t;
    ~TJoin() {
      StopHarvoThumbnails();
      if (t.joinable()) t.join();
    }
  } join{batch};
  ASSERT_TRUE(stalled.WaitStalled(1, 5000));
  EXPECT_FALSE(CheckHarvoTimeouts(GetTickCount64()));
  EXPECT_TRUE(CheckHarvoTimeouts(GetTickCount64() + 31 * 1000));
  batch.join();
  EXPECT_TRUE(fetched);
  EXPECT_EQ(FlvLink(1).ThumbState, 2);
  EXPECT_FALSE(FileExists(HarvoThumbnailFile(1)));
  EXPECT_EQ(FirstPendingThumbnail(), 2);
  EXPECT_EQ(CountPosted(WM_START_HARVO_PARSE), 1);
}

TEST_F(VideoRobotTest, FeedsThatAreNoRssAddNothing) {
  ForceDirectories(ExcludeTrailingPathDelimiter(HarvoFolder()));
  const int cat = AddCategory("X", "");
  struct Case {
    const char* text;
    int added;
  } cases[] = {
      {"<feed><channel><item><title>a</title></item></channel></feed>", 0},
      {"<RSS><CHANNEL><ITEM><TITLE>a</TITLE></ITEM><Item/></CHANNEL></RSS>", 2},
      {"<rss><channel><item><title>a</title>", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    WriteFile(HarvoFeedFile(cat), c.text);
    EXPECT_EQ(ParseHarvoFeed(cat, HarvoFeedFile(cat)), c.added) << c.text;
  }
  EXPECT_EQ(ParseHarvoFeed(cat, HarvoFolder() + "none"), 0);
  ASSERT_EQ(FlvLinkCount(), 2);
  EXPECT_EQ(FlvLink(1).Title, "a");
  EXPECT_EQ(FlvLink(2).ThumbnailUrl, "");
}

}  // namespace
