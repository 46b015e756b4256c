// The options dialog's OK on the main window: the page buttons follow the display-module boxes
// (a page that goes away gives way to the Download page), a new font reaches the window and its
// tree headers, and the site message opens the site dialog over the options dialog.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QTimer>
#include <QTreeView>
#include <memory>

#include "app/core/ProgramStart.h"
#include "app/core/Settings.h"
#include "app/core/TaskStore.h"
#include "app/core/WindowMessages.h"
#include "app/ui/dialogs/USiteWin.h"
#include "app/ui/dialogs/UVKPropertiesWin.h"
#include "app/ui/main/UDelvoraMain.h"
#include "tests/support/UiFakes.h"
#include "tests/ui_main/MainWindowFixture.h"

namespace {

class OptionsOnMainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mwtest::StartForWindowTest(folders));
    main = mwtest::ShownMainWindow();
  }
  void TearDown() override {
    FreeVKPropertiesWin();
    FreeSiteWin();
    main.reset();
    mwtest::TakeQueuedMessages();
    mwtest::ResetRunState();
  }

  TVKPropertiesWin& ShowOptions() {
    TVKPropertiesWin* w = EnsureVKPropertiesWin();
    w->show();
    QApplication::processEvents();
    return *w;
  }

  testsupport::TRecordingUi ui;
  std::unique_ptr<mwtest::TProgramFolders> folders;
  std::unique_ptr<TDelvoramain> main;
};

}  // namespace

TEST_F(OptionsOnMainWindow, AFirstOkHidesNoPageAndAHiddenPageGivesWayToDownload) {
  main->ButtSelPodcastClick();
  ASSERT_EQ(CurrentPage, 2);
  TVKPropertiesWin& w = ShowOptions();
  w.ButtOKClick();
  EXPECT_TRUE(main->ButtSelSniifer->isVisible());
  EXPECT_TRUE(main->ButtSelConverter->isVisible());
  EXPECT_TRUE(main->ButtSelPodcast->isVisible());
  EXPECT_EQ(CurrentPage, 2);

  ShowOptions().CBoxDispPodcastModule->setChecked(false);
  w.ButtOKClick();
  EXPECT_FALSE(main->ButtSelPodcast->isVisible());
  EXPECT_EQ(CurrentPage, 0);
  EXPECT_TRUE(main->ButtSelDownload->isChecked());
}

TEST_F(OptionsOnMainWindow, ANewFontReachesTheWindowAndItsTreeHeaders) {
  TVKPropertiesWin& w = ShowOptions();
  w.EditFontName = "Serif";
  w.EditFontSize = 13;
  w.ButtOKClick();
  EXPECT_EQ(FontName, "Serif");
  EXPECT_EQ(main->font().pointSize(), 13);
  EXPECT_EQ(main->PelloryTaskVST->header()->font().pointSize(), 13);
}

TEST_F(OptionsOnMainWindow, OptionsMenuOpensThePageOfThePageShownAndTheSiteMessageOpensTheSiteDialog) {
  main->ButtSelPodcastClick();
  int page = -1;
  bool siteShown = false;
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(VKPropertiesWin);
    page = VKPropertiesWin->OpenPage;
    // The site dialog opens over the options dialog when the main window handles WM_USER+44.
    SiteToAdd = "http://host.example";
    QTimer::singleShot(0, [&] {
      ASSERT_TRUE(SiteWin);
      siteShown = SiteWin->isVisible();
      EXPECT_EQ(SiteWin->SiteURL->text(), "http://host.example");
      SiteWin->ButtOKClick();
    });
    SendMessage(main->Handle(), WM_SHOW_SITE_WIN, 0, 0);
    EXPECT_EQ(VKPropertiesWin->SiteList->topLevelItemCount(), 1);
    VKPropertiesWin->reject();
  });
  main->PMenuOptions->trigger();
  EXPECT_EQ(page, 4);
  EXPECT_TRUE(siteShown);
  ASSERT_EQ(SiteCount, 1);
  EXPECT_EQ(Sites.Item(1).Host, "http://host.example");
}
