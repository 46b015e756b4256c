// The search page offscreen: the keyword checks and their messages, queuing the checked sites,
// and turning selected results into tasks or clipboard text.
#include <QLineEdit>
#include <QTreeWidget>

#include "app/core/TaskStore.h"
#include "app/core/WindowMessages.h"
#include "app/media/VideoSearch.h"
#include "app/ui/media/VideoSearchPage.h"
#include "tests/ui_dialogs/DialogFixture.h"

namespace {

class VideoSearchPageTest : public dlgtest::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    SearchSites.clear();
    ClearSearchResults();
  }
  void TearDown() override {
    SearchSites.clear();
    ClearSearchResults();
    DialogTest::TearDown();
  }
  static void AddResult(const std::string& title, const std::string& url) {
    TSearchResultInfo r;
    r.Title = title;
    r.URL = url;
    std::lock_guard<std::mutex> g(SearchResultsLock);
    SearchResults.push_back(r);
  }
};

TEST_F(VideoSearchPageTest, StartChecksKeywordsAndQueuesCheckedSites) {
  TVideoSearchPage page;
  ASSERT_EQ(page.SearchSiteVST->topLevelItemCount(), 4);  // row 1 is not shown
  EXPECT_EQ(page.SearchSiteVST->topLevelItem(1)->text(0).toStdString(), "YouTube");
  page.SearchKeywordEdit->setText("   ");
  page.ButtStartSearchMediaClick();
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Please input keywords"});
  EXPECT_EQ(NextPendingSearchSite(), 0);

  AddResult("Old", "http://127.0.0.1:1/old");
  ui.QueueAnswer(IDNO);
  page.SearchKeywordEdit->setText(" sea ");
  page.SearchSiteVST->topLevelItem(1)->setCheckState(0, Qt::Checked);  // row 3
  page.ButtStartSearchMediaClick();
  EXPECT_EQ(Boxes().back(), "Do you want to clear the search result?");
  EXPECT_EQ(SearchResultsCopy().size(), 1u);
  EXPECT_EQ(SearchKeywords, "sea");
  EXPECT_EQ(SearchSite(3).State.load(), ssSearchPending);
  EXPECT_EQ(SearchSite(2).State.load(), ssSearchIdle);
  EXPECT_EQ(page.SearchSiteVST->topLevelItem(1)->text(1).toStdString(), "Queue");
  EXPECT_EQ(CountPosted(WM_START_SEARCH), 1);

  SearchSite(3).State = ssSearchIdle;
  ui.QueueAnswer(IDYES);
  page.ButtStartSearchMediaClick();
  EXPECT_TRUE(SearchResultsCopy().empty());
}

TEST_F(VideoSearchPageTest, SelectedResultsBecomeTasksOrClipboardText) {
  AddResult("One", "http://127.0.0.1:1/v/one.flv");
  AddResult("Two", "http://127.0.0.1:1/v/two.flv");
  AddResult("Three", "http://127.0.0.1:1/v/three.flv");
  TVideoSearchPage page;
  page.Refresh();
  ASSERT_EQ(page.SearchResultVST->topLevelItemCount(), 3);
  page.SearchResultVST->topLevelItem(0)->setSelected(true);
  page.SearchResultVST->topLevelItem(2)->setSelected(true);
  page.PMenuSearchCopyURLstoClipboardClick();
  EXPECT_EQ(GetClipboardText(), "http://127.0.0.1:1/v/one.flv\r\nhttp://127.0.0.1:1/v/three.flv");
  const int before = TaskCount;
  page.PMenuSearchDownloadSelectedClick();
  ASSERT_EQ(TaskCount, before + 2);
  EXPECT_EQ(Task(before + 1).URL, "http://127.0.0.1:1/v/one.flv");
  EXPECT_EQ(Task(before + 2).URL, "http://127.0.0.1:1/v/three.flv");
}

}  // namespace
