// Every page of the main window is reached the way a user reaches it and shows at its place in
// the real main window, small (700x450, the size of a first start) and large (1200x900): the
// page buttons, the video search's tool button, the podcast page's tab bar with its three
// sheets, and the RSS reader in place of the task list.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>

#include <memory>

#include "app/core/Categories.h"
#include "app/core/Settings.h"
#include "app/ui/feeds/PodcastPage.h"
#include "app/ui/feeds/RssReaderPage.h"
#include "app/ui/main/TaskListModel.h"
#include "app/ui/main/UDelvoraMain.h"
#include "app/ui/media/VideoSearchPage.h"
#include "tests/ui_main/MainWindowFixture.h"

namespace {

// Whether w is shown, has an area of its own and lies inside the window's central area.
::testing::AssertionResult ShownInside(const QWidget* w, const TDelvoramain& main) {
  if (!w->isVisible()) return ::testing::AssertionFailure() << w->objectName().toStdString() << " is not visible";
  if (w->width() < 20 || w->height() < 10)
    return ::testing::AssertionFailure() << w->objectName().toStdString() << " is " << w->width() << "x"
                                         << w->height();
  const QWidget* central = main.centralWidget();
  const QRect area(w->mapTo(central, QPoint(0, 0)), w->size());
  if (!central->rect().contains(area))
    return ::testing::AssertionFailure() << w->objectName().toStdString() << " lies outside the page area";
  return ::testing::AssertionSuccess();
}

class PageLayout : public mwtest::TShownWindowTest<::testing::TestWithParam<QSize>> {
 protected:
  void SetUp() override {
    TShownWindowTest::SetUp();
    main->resize(GetParam());
    QApplication::processEvents();
  }
  void Press(QAction* button) {
    ASSERT_TRUE(button->isVisible()) << button->objectName().toStdString();
    button->trigger();
    QApplication::processEvents();
  }
};

TEST_P(PageLayout, EachPageButtonBringsItsPageToTheFront) {
  const struct {
    QAction* button;
    QWidget* panel;
    int page;
  } pages[] = {
      {main->ButtSelHarvo, main->HarvoPanel, 1},          {main->ButtSelPodcast, main->PodcastPanel, 2},
      {main->ButtSelLiveManager, main->LiveBroadcastPanel, 3}, {main->ButtSearchResource, main->SearchPanel, 4},
      {main->ButtSelSniifer, main->SnifferPanel, 5},      {main->ButtSeliPodHelper, main->iPodHelperPanel, 6},
      {main->ButtSelHistory, main->HistoryPanel, 7},      {main->ButtSelConverter, main->ConverterPanel, 8},
      {main->ButtSelDownload, main->DownloadPanel, 0},
  };
  for (const auto& p : pages) {
    ASSERT_NE(p.button, nullptr) << "page " << p.page << " has no button";
    Press(p.button);
    EXPECT_EQ(CurrentPage, p.page);
    EXPECT_EQ(main->PageStack->currentWidget(), p.panel);
    EXPECT_TRUE(ShownInside(p.panel, *main));
  }
}

TEST_P(PageLayout, TheVideoSearchHidesTheTaskButtonsWhileItShows) {
  Press(main->ButtSearchResource);
  EXPECT_TRUE(ShownInside(main->SearchPage->SearchSiteVST, *main));
  EXPECT_TRUE(ShownInside(main->SearchPage->SearchResultVST, *main));
  EXPECT_FALSE(main->DownButAddTask->isVisible());
  EXPECT_FALSE(main->DownButDelTask->isVisible());
  Press(main->ButtSelDownload);
  EXPECT_TRUE(main->DownButAddTask->isVisible());
  EXPECT_TRUE(main->DownButDelTask->isVisible());
}

TEST_P(PageLayout, ThePodcastTabsReachTheirThreeSheets) {
  Press(main->ButtSelPodcast);
  TPodcastPage& page = *main->PodcastPage;
  ASSERT_TRUE(ShownInside(page.PodTabSet, *main));
  ASSERT_EQ(page.PodTabSet->count(), 3);
  QWidget* const sheets[] = {page.PodcastListVST, page.FinishedEpisodesList, page.PodcastDirectoryPanel};
  for (int tab : {1, 2, 0}) {
    // A click in the middle of the tab, as the user does.
    const QRect r = page.PodTabSet->tabRect(tab);
    ASSERT_TRUE(page.PodTabSet->rect().contains(r.center()));
    QTest::mouseClick(page.PodTabSet, Qt::LeftButton, Qt::NoModifier, r.center());
    QApplication::processEvents();
    EXPECT_EQ(page.PodTabSet->currentIndex(), tab);
    EXPECT_TRUE(ShownInside(sheets[tab], *main)) << "tab " << tab;
  }
}

TEST_P(PageLayout, TheRssReaderCategoryShowsTheReaderInPlaceOfTheTaskList) {
  Press(main->ButtSelDownload);
  const int position = CategoryIndexById(ciRssReader);
  ASSERT_GT(position, 0);
  main->DownTaskTreeByFileTypeVST->setCurrentIndex(main->CategoryTreeModel->IndexOfPosition(position));
  QApplication::processEvents();
  ASSERT_EQ(SelectedCategoryId, ciRssReader);
  EXPECT_TRUE(ShownInside(main->RssReaderPanel, *main));
  EXPECT_TRUE(ShownInside(main->RssReaderPanel->RssReaderCateVST, *main));
  EXPECT_TRUE(ShownInside(main->RssReaderPanel->RssFeedsItemsVST, *main));
  EXPECT_FALSE(main->TaskInfoSplitter->isVisible());
  // Back to a task category: the task list takes the place again.
  main->DownTaskTreeByFileTypeVST->setCurrentIndex(
      main->CategoryTreeModel->IndexOfPosition(CategoryIndexById(ciDownloaded)));
  QApplication::processEvents();
  EXPECT_FALSE(main->RssReaderPanel->isVisible());
  EXPECT_TRUE(ShownInside(main->PelloryTaskVST, *main));
}

INSTANTIATE_TEST_SUITE_P(Sizes, PageLayout, ::testing::Values(QSize(700, 450), QSize(1200, 900)),
                         [](const ::testing::TestParamInfo<QSize>& i) {
                           return std::to_string(i.param.width()) + "x" + std::to_string(i.param.height());
                         });

}  // namespace
