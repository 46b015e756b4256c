// The video robot against real peers on 127.0.0.1: nginx serving a feed, its thumbnails and FLV
// files made by ffmpeg; a scripted server whose reply is shorter than its Content-Length.
#include "app/core/ProgramStart.h"
#include "app/core/Settings.h"
#include "app/core/TaskStore.h"
#include "app/media/VideoRobot.h"
#include "platform/Sync.h"
#include "app/ui/main/MainWindowEngine.h"
#include "tests/core/CoreFixture.h"
#include "tests/media/MediaTools.h"
#include "tests/support/NginxServer.h"
#include "tests/support/ScriptServer.h"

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
  EXPECT_EQ(CountPosted(WM_START_HARVO_PARSE), 2);
  EXPECT_FALSE(HarvoThumbnailBatch());
  EXPECT_EQ(CountPosted(WM_START_HARVO_PARSE), 2);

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
  EXPECT_NE(t.SaveDir.find("/Harvo/Cute_cats/"), std::string::npos) << t.SaveDir;
  // The task is left to settle through the engine's messages before the fixture goes; the item
  // took the running state when its transfer started.
  const uint64_t until = GetTickCount64() + 15000;
  while (t.State != tsFinished && t.State != tsError && GetTickCount64() < until) {
    MsgWaitForEvent(nullptr, 200);
    ProcessMessages();
  }
  ASSERT_TRUE(t.State == tsFinished || t.State == tsError) << static_cast<int>(t.State);
  EXPECT_NE(FlvLink(1).State, 0);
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
