// The podcast page, its subscription dialog and the RSS reader page, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>

#include "app/core/FeedParsers.h"
#include "app/core/PodcastCommands.h"
#include "app/core/PodcastPublic.h"
#include "app/core/RssFeeds.h"
#include "app/ui/feeds/PodcastPage.h"
#include "app/ui/feeds/RssReaderPage.h"
#include "app/ui/feeds/SafeTextBrowser.h"
#include "app/ui/feeds/UPodcastPropertyWin.h"
#include "tests/core/CoreFixture.h"
#include "tests/feeds/FeedShapes.h"
#include "tests/support/UiFakes.h"

namespace {

// Builds the real widgets in process, changes the shared feed records through the core calls and
// checks what the item models, labels and recorded message boxes then show. App() must run before
// a widget is constructed, so the fixture calls it ahead of the core set-up. The podcast tests
// subscribe with ApplyPodcastForm, which hands the new feed's index back through its last
// argument, then merge documents built by feedshapes. The RSS test adds records directly and
// follows one feed from the tree to the item's text.
QApplication& App() {
  // QApplication keeps references to argc and argv for its whole life, so the three are static;
  // locals would dangle once App() returned.
  static int argc = 1;
  static char name[] = "test_feeds";
  static char* argv[] = {name, nullptr};
  // Created by the first call only and returned by later ones, since Qt allows one application
  // object at a time. It is not deleted.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

class FeedPagesTest : public CoreTest {
 protected:
  void SetUp() override {
    App();
    CoreTest::SetUp();
    // Assigned after the base set-up, so this is the value the test bodies start with.
    DownloadMode = 2;
  }
  // gtest builds a new fixture object for each test, so recorded calls and queued answers do not
  // pass from one test to the next.
  testsupport::TRecordingUi ui;
};

TEST_F(FeedPagesTest, PodcastPageListsFeedsAndEpisodes) {
  TPodcastPage page;
  TPodcastForm f = NewPodcastForm("http://127.0.0.1:9/feed.xml", "Show", "");
  int feed = 0;
  // An empty string is success; otherwise the returned text is the refusal, and feed could not be
  // relied on below.
  ASSERT_EQ(ApplyPodcastForm(f, 0, feed), "");
  page.FillAll();
  ASSERT_EQ(page.PodTabSet->count(), 3);
  EXPECT_EQ(page.PodTabSet->tabText(0), "Subscribed Podcast List");
  EXPECT_EQ(page.PodTabSet->tabText(1), "Finished Episodes (All) - 0");
  EXPECT_EQ(page.PodcastCategoryVST->topLevelItemCount(), 24);
  QAbstractItemModel* m = page.PodcastListVST->model();
  ASSERT_EQ(m->rowCount(), 1);
  // FillAll ran before a document was merged, so the feed has a row but no children yet.
  EXPECT_EQ(m->rowCount(m->index(0, 0)), 0);
  // The feed reader's episodes show at once (the page repaints on the model's notice).
  MergePodcastFeed(feed, ReadPodcastFeed(feedshapes::PodcastFeed(
                             "T", {feedshapes::Ep("One", "http://a/1.mp3", "Tue, 5 Mar 2013 10:00:00 GMT"),
                                   feedshapes::Ep("Two", "http://a/2.mp3", "")})));
  // No second FillAll comes before this check: the merge itself has to reach the page's model.
  ASSERT_EQ(m->rowCount(m->index(0, 0)), 2);
  EXPECT_EQ(m->index(1, pcPodcast, m->index(0, 0)).data().toString(), "Two");
  EXPECT_EQ(m->index(0, pcStatus).data().toString(), "2 episode(s) (Checked: )");
  // Deleting an episode from the page (after yes) takes its node away.
  page.PodcastListVST->selectionModel()->select(m->index(0, 0, m->index(0, 0)),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // Queued before the click, because the handler asks its question and needs the answer within
  // that same call.
  ui.QueueAnswer(IDYES);
  page.PMenuPodcastDeleteClick();
  // The second episode moves up from row 1 to row 0, so the title check below tells which of the
  // two was removed.
  ASSERT_EQ(m->rowCount(m->index(0, 0)), 1);
  EXPECT_EQ(m->index(0, pcPodcast, m->index(0, 0)).data().toString(), "Two");
  ASSERT_EQ(ui.Count(testsupport::TRecordingUi::TCallKind::MessageBox), 1u);
  EXPECT_EQ(ui.Calls()[0].Text, "Are you sure to delete?");
}

// The page finds changes by comparing on each timer tick. The test calls the tick handler itself,
// so no real timer or waiting is involved.
TEST_F(FeedPagesTest, PageTickRepaintsOnlyTheRowsWhoseStateChanged) {
  TPodcastPage page;
  TPodcastForm f = NewPodcastForm("http://127.0.0.1:9/feed.xml", "Show", "");
  int feed = 0;
  ASSERT_EQ(ApplyPodcastForm(f, 0, feed), "");
  MergePodcastFeed(feed, ReadPodcastFeed(feedshapes::PodcastFeed(
                             "T", {feedshapes::Ep("One", "http://a/1.mp3"), feedshapes::Ep("Two", "http://a/2.mp3"),
                                   feedshapes::Ep("Three", "http://a/3.mp3")})));
  page.FillAll();
  page.resize(800, 600);
  page.show();
  page.PodcastListVST->expandAll();
  QAbstractItemModel* m = page.PodcastListVST->model();
  ASSERT_EQ(m->rowCount(m->index(0, 0)), 3);
  std::vector<std::string> changed;
  // Writes each notice as text, such as "episode 1-1 columns 0-7". A valid parent marks an episode
  // row; without that word, row 0 of the feeds and row 0 of the episodes would read the same.
  QObject::connect(m, &QAbstractItemModel::dataChanged, [&](const QModelIndex& a, const QModelIndex& b) {
    changed.push_back((a.parent().isValid() ? "episode " : "feed ") + std::to_string(a.row()) + "-" +
                      std::to_string(b.row()) + " columns " + std::to_string(a.column()) + "-" +
                      std::to_string(b.column()));
  });
  page.RepaintTimerTimer();  // the first tick sees the rows for the first time
  // Drops whatever the first tick announced, so that the comparisons below see later notices only.
  changed.clear();

  // Nothing changed: the ticks announce nothing (the feed row and its first episode are rows 0 both).
  page.RepaintTimerTimer();
  page.RepaintTimerTimer();
  EXPECT_EQ(changed, std::vector<std::string>{});

  // One episode's time and state change: that row alone, all its columns.
  Task(feed).Episodes[1].ItemTime = "12:34";
  Task(feed).Episodes[1].ItemState = 2;
  page.RepaintTimerTimer();
  // Two fields changed but one notice is expected, covering the whole row; rows 0 and 2 must stay
  // silent.
  EXPECT_EQ(changed, std::vector<std::string>{"episode 1-1 columns 0-7"});
  EXPECT_EQ(m->index(1, pcTime, m->index(0, 0)).data().toString(), "12:34");
}

// Feeds write their descriptions in HTML; the list shows their text (cut to 50 characters, not
// inside a character).
TEST_F(FeedPagesTest, PodcastListShowsDescriptionsAsText) {
  TPodcastPage page;
  TPodcastForm f = NewPodcastForm("http://127.0.0.1:9/feed.xml", "Show", "");
  int feed = 0;
  ASSERT_EQ(ApplyPodcastForm(f, 0, feed), "");
  page.FillAll();
  feedshapes::Episode one = feedshapes::Ep("One", "http://a/1.mp3", "");
  // The tags go, &amp; becomes &, and the line break and the run of blanks each shrink to one
  // space. The result is 48 characters long, so the 50 character limit does not cut it.
  one.description = "<p>Weekly chats about <b>soldering</b> &amp; flux.</p>\n<p>With   <a href='x'>links</a>.</p>";
  feedshapes::Episode two = feedshapes::Ep("Two", "http://a/2.mp3", "");
  two.description = "<div>&#8220;Caf&eacute;&#8221; &mdash; " + std::string(60, 'x') + "</div><script>var a = '<b>';</script>";
  // PodcastFeed escapes the channel description, and the XML reader undoes that one level, leaving
  // HTML. Turning the HTML into text then drops the b tags and decodes &lt;and&gt; to <and>.
  MergePodcastFeed(feed, ReadPodcastFeed(feedshapes::PodcastFeed("T", {one, two}, "<b>Loud</b> &lt;and&gt; clear")));
  QAbstractItemModel* m = page.PodcastListVST->model();
  const QModelIndex top = m->index(0, 0);
  ASSERT_EQ(m->rowCount(top), 2);
  EXPECT_EQ(m->index(0, pcDescription).data().toString().toStdString(), "Loud <and> clear");
  EXPECT_EQ(m->index(0, pcDescription, top).data().toString().toStdString(),
            "Weekly chats about soldering & flux. With links.");
  // The quoted word, the dash and the two blanks make 9 characters but 16 bytes in UTF-8. Counting
  // characters leaves room for 41 of the 60 x's; counting bytes would leave fewer.
  EXPECT_EQ(m->index(1, pcDescription, top).data().toString().toStdString(),
            "\u201cCaf\u00e9\u201d \u2014 " + std::string(50 - 9, 'x'));
}

// One dialog object goes through both attempts, which shows that a refusal subscribes nothing and
// leaves the form ready for another OK.
TEST_F(FeedPagesTest, SubscriptionDialogRefusesAWrongAddressAndStaysOpen) {
  TPodcastPropertyWin win;
  win.PresetUrl = "https://127.0.0.1/feed.xml";
  win.PresetName = "N";
  // Copies the presets into the edit fields, so they have to be set before this call.
  win.FormShow();
  EXPECT_EQ(win.PodcastURL->text(), "https://127.0.0.1/feed.xml");
  EXPECT_EQ(win.PodcastName->text(), "N");
  EXPECT_EQ(win.PodcastSaveto->text().toStdString(), saveDir + "Podcast/");
  win.ButtOKClick();
  EXPECT_EQ(win.Accepted, 0);
  EXPECT_EQ(TaskCount, 0);
  ASSERT_EQ(ui.Count(testsupport::TRecordingUi::TCallKind::MessageBox), 1u);
  EXPECT_EQ(ui.Calls()[0].Text, "The wrong podcast URL, only http:// and ftp:// is allowed");
  win.PodcastURL->setText("http://127.0.0.1/feed.xml");
  win.ButtOKClick();
  EXPECT_EQ(win.Accepted, 1);
  EXPECT_EQ(PodcastFeedTasks().size(), 1u);
}

TEST_F(FeedPagesTest, RssPageShowsTheTreeAndTheChosenFeedsItems) {
  TRssReaderPage page;
  page.FillRssFeedTree();
  ASSERT_EQ(page.RssReaderCateVST->topLevelItemCount(), 1);  // only the root
  const int g = AddRssRecord(0, 0, "Group", "", "");
  // AddRssRecord returns a position counted from 1, hence g - 1. The parent is passed as the
  // group's Id, not as its position.
  const int f = AddRssRecord(1, RssFeeds[g - 1].Id, "", "http://127.0.0.1:9/rss", "");
  page.FillRssFeedTree();
  QTreeWidgetItem* root = page.RssReaderCateVST->topLevelItem(0);
  ASSERT_EQ(root->childCount(), 1);
  ASSERT_EQ(root->child(0)->childCount(), 1);
  QTreeWidgetItem* feedNode = root->child(0)->child(0);
  // The record has no name and no channel title yet, so a placeholder stands in; the number in
  // brackets is the item count.
  EXPECT_EQ(feedNode->text(0), "[Empty] (0)");
  page.RssReaderCateVST->setCurrentItem(feedNode);
  EXPECT_EQ(CurrentRssFeed, f);
  EXPECT_EQ(page.EditAddress->text(), "Address: http://127.0.0.1:9/rss");
  TRssDetailInfo d;
  d.Title = "Hello";
  d.Description = "<p>text</p><script>alert(1)</script><img src='file:///etc/passwd'>";
  d.Link = "javascript:alert(1)";
  // The tree is not filled again from here on: the node pointer taken above must stay valid and
  // have its text updated in place.
  MergeRssItems(f, {d});
  EXPECT_EQ(feedNode->text(0), "[Empty] (1)");
  EXPECT_EQ(page.LabelRssItemFeed->text(), "Feed: ");
  // Once its document has been read the feed is named by its channel's title.
  TakeRssFeedRead(f, ReadRssFeed(feedshapes::NewsFeed({{"Hello", "", "", ""}})));
  EXPECT_EQ(feedNode->text(0), "News (1)");
  EXPECT_EQ(page.LabelRssItemFeed->text(), "Feed: News");
  ASSERT_EQ(page.RssFeedsItemsVST->model()->rowCount(), 1);
  page.RssFeedsItemsVST->setCurrentIndex(page.RssFeedsItemsVST->model()->index(0, 0));
  EXPECT_EQ(page.LabelRssItemTitle->text(), "Title: Hello");
  EXPECT_TRUE(page.LabelRssItemTitle->font().underline());
  // The script is not run or shown, the image is not loaded.
  EXPECT_TRUE(page.RssFeedItemDesc->toPlainText().startsWith("text"));
  EXPECT_FALSE(page.RssFeedItemDesc->toPlainText().contains("alert"));
  // Asks for the image directly, as the document would while laying out the text. An invalid
  // QVariant means that nothing was loaded.
  EXPECT_FALSE(page.RssFeedItemDesc->loadResource(QTextDocument::ImageResource, QUrl("file:///etc/passwd")).isValid());
  // Choosing the group empties the list.
  page.RssReaderCateVST->setCurrentItem(root->child(0));
  EXPECT_EQ(page.RssFeedsItemsVST->model()->rowCount(), 0);
}

TEST(SafeTextBrowser, OnlyWebAddressesGoToTheBrowser) {
  for (const char* url : {"javascript:alert(1)", "file:///etc/passwd", "ftp://a/b", "data:text/html,x", "", "http://",
                          "mailto:a@b"})
    EXPECT_FALSE(TSafeTextBrowser::OpenInBrowser(url)) << url;
}

}  // namespace
