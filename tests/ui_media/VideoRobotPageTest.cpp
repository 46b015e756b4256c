// The robot page offscreen: the category tree built from the table (groups, feeds with check
// boxes), crawling the checked feeds and stopping, the item list's rows and texts, queuing and
// stopping items, copying their links and finding a task's item.
#include <QPixmap>
#include <QTreeWidget>

#include "app/core/ProgramStart.h"
#include "app/core/Settings.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/core/WindowMessages.h"
#include "app/media/VideoRobot.h"
#include "app/ui/media/VideoRobotPage.h"
#include "tests/ui_dialogs/DialogFixture.h"

namespace {

class VideoRobotPageTest : public dlgtest::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    Clear();
  }
  void TearDown() override {
    Clear();
    DialogTest::TearDown();
  }
  static void Clear() {
    HarvoCategories.clear();
    FlvLinks.clear();
    HarvoCrawlQueue.Clear();
    RobotQueue.Clear();
  }
  static void AddCategory(int parent, bool feed, const std::string& name) {
    TYoutubeSiteCategory c;
    c.Id = static_cast<int>(HarvoCategories.size()) + 1;
    c.ParentId = parent;
    c.IsFeed = feed ? 1 : 0;
    c.Name = name;
    c.FeedUrl = feed ? "http://127.0.0.1:1/" + name : "";
    HarvoCategories.push_back(c);
  }
  static void AddItem(const std::string& title, const std::string& link, uint8_t state = 0) {
    TFlvLinkInfo l;
    l.Title = title;
    l.Link = link;
    l.Category = "Cats";
    l.State = state;
    FlvLinks.push_back(l);
  }
  static std::string Text(QTreeWidgetItem* n, int col) { return n->text(col).toStdString(); }
  static std::vector<std::string> Column(QTreeWidget* t, int col) {
    std::vector<std::string> out;
    for (int k = 0; k < t->topLevelItemCount(); ++k) out.push_back(Text(t->topLevelItem(k), col));
    return out;
  }
};

TEST_F(VideoRobotPageTest, CategoryTreeHoldsGroupsAndCheckableFeeds) {
  AddCategory(0, false, "Animals");   // 1
  AddCategory(1, true, "Cats");       // 2
  AddCategory(1, false, "Birds");     // 3
  AddCategory(3, true, "Owls");       // 4
  AddCategory(0, true, "News");       // 5
  AddCategory(9, true, "Orphan");     // 6: its group is missing, it is not shown
  TVideoRobotPage page;
  QTreeWidget* t = page.FLVCateVST;
  ASSERT_EQ(t->topLevelItemCount(), 2);
  QTreeWidgetItem* animals = t->topLevelItem(0);
  EXPECT_EQ(Text(animals, 0), "Animals");
  ASSERT_EQ(animals->childCount(), 2);
  EXPECT_EQ(Text(animals->child(0), 0), "Cats");
  EXPECT_EQ(Text(animals->child(1)->child(0), 0), "Owls");
  EXPECT_FALSE(animals->flags() & Qt::ItemIsUserCheckable);
  EXPECT_TRUE(animals->child(0)->flags() & Qt::ItemIsUserCheckable);
  // The first node is expanded fully.
  EXPECT_TRUE(animals->isExpanded());
  EXPECT_TRUE(animals->child(1)->isExpanded());
  EXPECT_EQ(Text(t->topLevelItem(1), 0), "News");

  page.SelectAll1Click();
  EXPECT_EQ(animals->child(1)->child(0)->checkState(0), Qt::Checked);
  page.UnselectAll1Click();
  EXPECT_EQ(t->topLevelItem(1)->checkState(0), Qt::Unchecked);

  // A table that grows is shown whole at the next paint.
  AddCategory(0, true, "Sport");
  page.RefreshCategories();
  EXPECT_EQ(t->topLevelItemCount(), 3);
}

TEST_F(VideoRobotPageTest, CrawlQueuesCheckedIdleFeedsAndStopTakesThemBack) {
  AddCategory(0, true, "Cats");
  AddCategory(0, true, "Dogs");
  AddCategory(0, true, "Owls");
  HarvoCategory(2).State = hcRead;    // read already: not crawled again
  HarvoCategory(3).State = hcFailed;  // failed: tried again from its first attempt
  HarvoCategory(3).Attempts = 6;
  TVideoRobotPage page;
  page.SelectAll1Click();
  page.ButtCrawSelectedCategoryClick();
  EXPECT_EQ(HarvoCrawlQueue.Snapshot(), (std::vector<std::string>{"1", "3"}));
  EXPECT_EQ(HarvoCategory(1).State, hcQueued);
  EXPECT_EQ(HarvoCategory(3).Attempts, 0);
  EXPECT_EQ(Column(page.FLVCateVST, 1), (std::vector<std::string>{"Queue", "Get Flv Files", "Queue"}));
  EXPECT_EQ(CountPosted(WM_START_HARVO_CRAWL), 1);

  // The one being crawled stays for the crawl to settle; the others go back to idle.
  HarvoCategory(1).State = hcCrawling;
  HarvoCategory(1).Attempts = 2;
  HarvoCategory(1).ContentLength = 200;
  HarvoCategory(1).Received = 50;
  page.RefreshCategories();
  EXPECT_EQ(Text(page.FLVCateVST->topLevelItem(0), 1), "Try 2, Crawling (25%)");
  // The feeds show their state by the main window's pictures.
  std::vector<QIcon> images;
  for (int k = 0; k < 31; ++k) {
    QPixmap pm(4, 4);
    pm.fill(QColor(k * 8, 0, 0));
    images.push_back(QIcon(pm));
  }
  page.ImageList2 = &images;
  HarvoCategory(2).State = hcIdle;
  page.RefreshCategories();
  const int wantImage[] = {5, -1, 30};
  for (int k = 0; k < 3; ++k) {
    const QIcon shown = page.FLVCateVST->topLevelItem(k)->icon(0);
    if (wantImage[k] < 0)
      EXPECT_TRUE(shown.isNull()) << k;
    else
      EXPECT_EQ(shown.cacheKey(), images[static_cast<size_t>(wantImage[k])].cacheKey()) << k;
  }
  for (const auto& [state, image] : std::vector<std::pair<uint8_t, int>>{{0, -1}, {1, 5}, {2, 8}, {3, 4}, {5, 30}})
    EXPECT_EQ(HarvoCategoryImageIndex(state), image) << int(state);
  HarvoCategory(2).State = hcRead;

  page.ButtStopPrasingClick();
  EXPECT_TRUE(HarvoCrawlQueue.Empty());
  EXPECT_EQ(HarvoCategory(1).State, hcCrawling);
  EXPECT_EQ(HarvoCategory(3).State, hcIdle);
  EXPECT_EQ(CountPosted(WM_STOP_HARVO_PARSE), 1);
}

// Without categories and without the address their list comes from, "Crawl" says why nothing
// can be crawled.
TEST_F(VideoRobotPageTest, CrawlWithoutACategoryListSaysItsAddressIsNotSet) {
  CategoryListAddress.clear();
  TVideoRobotPage page;
  page.ButtCrawSelectedCategoryClick();
  EXPECT_EQ(Boxes(), std::vector<std::string>{kHarvoNoCategoryListText});
  EXPECT_EQ(CountPosted(WM_START_HARVO_CRAWL), 0);
  // With the address the crawl goes to the worker, which reads the list first.
  ui.Clear();
  CategoryListAddress = "http://127.0.0.1:1/list.opml";
  page.ButtCrawSelectedCategoryClick();
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(CountPosted(WM_START_HARVO_CRAWL), 1);
  CategoryListAddress.clear();
}

TEST_F(VideoRobotPageTest, ItemsAreListedQueuedStoppedAndCopied) {
  AddItem("One", "http://127.0.0.1:1/one.flv");
  AddItem("Two", "http://127.0.0.1:1/two.flv", tsError);
  AddItem("Three", "http://127.0.0.1:1/three.flv", tsFinished);
  TVideoRobotPage page;
  QTreeWidget* list = page.FlvFilesListVST;
  page.RefreshItems();
  ASSERT_EQ(list->topLevelItemCount(), 3);
  EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"One", "Two", "Three"}));
  EXPECT_EQ(Column(list, 1), (std::vector<std::string>{"Cats", "Cats", "Cats"}));
  EXPECT_EQ(Column(list, 2), (std::vector<std::string>{"", "", ""}));

  // Start all: new and failed items are queued, a finished one is left.
  page.DownloadAllFlv1Click();
  EXPECT_EQ(RobotQueue.Snapshot(), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(FlvLink(3).State, tsFinished);
  EXPECT_EQ(CountPosted(WM_START_QUEUED_TASKS), 1);
  // Nothing left to queue: no message.
  page.DownloadAllFlv1Click();
  EXPECT_EQ(CountPosted(WM_START_QUEUED_TASKS), 1);

  // Stop the selected one: it leaves the queue.
  list->topLevelItem(1)->setSelected(true);
  page.PMenuFlvFilesStopClick();
  EXPECT_EQ(FlvLink(2).State, 0);
  EXPECT_EQ(RobotQueue.Snapshot(), (std::vector<std::string>{"1"}));
  page.PMenuFlvFilesStartClick();
  EXPECT_EQ(RobotQueue.Snapshot(), (std::vector<std::string>{"1", "2"}));

  // An item with a running task: stopping asks the task to stop.
  const int t = AddPlain("http://127.0.0.1:1/four.flv");
  Task(t).State = tsRunning;
  Task(t).FileSize = 1572864;
  Task(t).DownloadedSize = 512;
  Task(t).Percent = 0;
  AddItem("Four", Task(t).URL, tsRunning);
  FlvLink(4).TaskIndex = t;
  // A repaint shows the new row with its task's figures.
  page.resize(600, 400);
  page.show();
  QCoreApplication::processEvents();
  list->viewport()->repaint();
  ASSERT_EQ(list->topLevelItemCount(), 4);
  EXPECT_EQ(Text(list->topLevelItem(3), 2), "1.50M");
  EXPECT_EQ(Text(list->topLevelItem(3), 3), "512 (0%)");
  page.StopSelectedDownloading1Click();
  EXPECT_EQ(Task(t).StopRequested, 1);
  EXPECT_TRUE(RobotQueue.Empty());
  EXPECT_EQ(FlvLink(1).State, 0);

  EXPECT_TRUE(page.ShowInHarvo(t));
  EXPECT_EQ(page.SelectedItems(), std::vector<int>{4});
  EXPECT_FALSE(page.ShowInHarvo(t + 1));
  list->topLevelItem(0)->setSelected(true);
  page.CopyURL1Click();
  EXPECT_EQ(ui.Clipboard(), "http://127.0.0.1:1/one.flv\r\n" + Task(t).URL);
  page.PMenuFlvFileListPopup();
  EXPECT_TRUE(page.CopyURL1->isEnabled());
  EXPECT_FALSE(page.ShowinDownload1->isEnabled()) << "the first selected item has no running task";
}

TEST_F(VideoRobotPageTest, SelectingAnItemShowsItsFetchedThumbnail) {
  const std::string oldData = DataFolder;
  DataFolder = tmp.path() + "data/";
  ForceDirectories(ExcludeTrailingPathDelimiter(HarvoImageFolder()));
  AddItem("One", "http://127.0.0.1:1/one.flv");
  AddItem("Two", "http://127.0.0.1:1/two.flv");
  QPixmap pm(12, 9);
  pm.fill(Qt::blue);
  ASSERT_TRUE(pm.save(QString::fromStdString(HarvoThumbnailFile(2)), "PNG"));
  TVideoRobotPage page;
  page.RefreshItems();
  // Pending: its picture is not taken even when a file is there.
  page.FlvFilesListVST->topLevelItem(1)->setSelected(true);
  EXPECT_TRUE(page.FlvImage->pixmap().isNull());
  page.FlvFilesListVST->clearSelection();
  FlvLink(2).ThumbState = 2;
  page.FlvFilesListVST->topLevelItem(1)->setSelected(true);
  EXPECT_EQ(page.FlvImage->pixmap().size(), QSize(12, 9));
  EXPECT_FALSE(page.FlvImagesPanel->isVisibleTo(&page));
  DataFolder = oldData;
}

TEST_F(VideoRobotPageTest, SizeAndStatusOfTheItemsTask) {
  struct {
    int64_t size, received;
    int percent;
    const char *sizeText, *statusText;
  } cases[] = {
      {0, 0, 0, "", ""},
      {1000, 10, 1, "1000", "10 (1%)"},
      {2048, 1024, 50, "2.00K", "1.00K (50%)"},
      {int64_t(3) << 30, int64_t(3) << 29, 50, "3.00G", "1.50G (50%)"},
  };
  for (const auto& c : cases) {
    FlvLinks.clear();
    const int t = RawTask("http://127.0.0.1:1/a.flv");
    Task(t).FileSize = c.size;
    Task(t).DownloadedSize = c.received;
    Task(t).Percent = c.percent;
    TFlvLinkInfo l;
    l.TaskIndex = t;
    FlvLinks.push_back(l);
    EXPECT_EQ(RobotItemSizeText(1), c.sizeText) << c.size;
    EXPECT_EQ(RobotItemStatusText(1), c.statusText) << c.size;
  }
  FlvLink(1).TaskIndex = 0;
  EXPECT_EQ(RobotItemSizeText(1), "");
}

}  // namespace
