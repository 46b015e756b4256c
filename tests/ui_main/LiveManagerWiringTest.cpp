// The live-broadcast manager on the main window: its page button shows the page with the tree
// filled at start, WM_USER+30 and WM_USER+29 open the entry and group dialogs, and the generic
// Start, Delete and Properties commands reach the page while it shows.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>
#include <memory>

#include "app/core/InterfaceTexts.h"
#include "app/core/LiveBroadcastRecords.h"
#include "app/core/Settings.h"
#include "app/core/TaskList.h"
#include "app/core/TaskStore.h"
#include "app/core/WindowMessages.h"
#include "app/ui/feeds/LiveBroadcastPage.h"
#include "app/ui/feeds/ULiveBroadcaseGroupWin.h"
#include "app/ui/feeds/ULiveBroadcaseInfowin.h"
#include "app/ui/feeds/ULiveRecordWins.h"
#include "app/ui/main/UDelvoraMain.h"
#include "tests/support/UiFakes.h"
#include "tests/ui_main/MainWindowFixture.h"

namespace {

class LiveManagerOnMainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mwtest::StartForWindowTest(folders));
    if (LiveBroadcastCount == 0) MakeBuiltInLiveBroadcasts();
    main = mwtest::ShownMainWindow();
  }
  void TearDown() override {
    main.reset();
    mwtest::TakeQueuedMessages();
    mwtest::ResetRunState();
  }
  // Runs step on the modal dialog of type W that the message opens.
  template <class W>
  bool OnModal(UINT msg, const std::function<void(W&)>& step) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
      W* w = qobject_cast<W*>(QApplication::activeModalWidget());
      seen = w != nullptr;
      if (w) step(*w);
      if (w && w->isVisible()) w->reject();
    });
    SendMessage(main->Handle(), msg, 0, 0);
    return seen;
  }

  testsupport::TRecordingUi ui;
  std::unique_ptr<mwtest::TProgramFolders> folders;
  std::unique_ptr<TDelvoramain> main;
};

}  // namespace

TEST_F(LiveManagerOnMainWindow, PageMessagesAndGenericCommandsReachTheManager) {
  TLiveBroadcastPage* page = main->LiveBroadcastPage;
  ASSERT_TRUE(page);
  ASSERT_EQ(page->LiveBroadcaseVST->topLevelItemCount(), 2);
  EXPECT_EQ(page->LiveBroadcaseVST->topLevelItem(1)->text(0).toStdString(), TxtLiveBroadcastManager);
  main->ButtSelLiveManagerClick();
  EXPECT_EQ(CurrentPage, 3);
  EXPECT_EQ(main->PageStack->currentWidget(), page);

  // WM_USER+29: a group under the root group.
  ASSERT_TRUE(OnModal<TLiveBroadcaseGroupWin>(WM_SHOW_LIVE_BROADCAST_GROUP_WIN, [](TLiveBroadcaseGroupWin& w) {
    w.LiveBroadcaseGroup->setText("Stations");
    EXPECT_TRUE(w.ButtOKClick());
  }));
  ASSERT_EQ(LiveBroadcastCount, 11);
  const int g = 11;
  EXPECT_EQ(LiveBroadcasts.Item(g).ParentId, 1);
  // The new node is selected: WM_USER+30 adds the broadcast into that group.
  ASSERT_EQ(page->SelectedLiveNodes().size(), 1u);
  ASSERT_TRUE(OnModal<TLiveBroadcaseInfowin>(WM_SHOW_LIVE_BROADCAST_INFO_WIN, [](TLiveBroadcaseInfowin& w) {
    w.LiveBroadcaseName->setText("Radio");
    w.LiveBroadcaseLocation->setText("http://127.0.0.1:9/live");
    w.SchedulerStartTimer->setTime(QTime(22, 0));
    w.SchedulerEndTimer->setTime(QTime(23, 0));
    EXPECT_TRUE(w.ButtOKClick());
  }));
  ASSERT_EQ(LiveBroadcastCount, 12);
  const int b = 12;
  EXPECT_EQ(LiveBroadcasts.Item(b).ParentId, LiveBroadcasts.Item(g).Id);
  ASSERT_EQ(page->SelectedLiveNodes(), (std::vector<TLiveNodeData>{{b, false}}));

  // Start on the page records the selected broadcast; its recording is listed on the right.
  main->DownButStartClick();
  // The recording was queued (the queue's start is not run here: nothing listens on the port).
  EXPECT_EQ(mwtest::CountMessages(mwtest::TakeQueuedMessages(), main->Handle(), WM_START_QUEUED_TASKS), 1);
  ASSERT_EQ(TaskCount, 1);
  EXPECT_EQ(Task(1).CategoryText, "!" + std::to_string(LiveBroadcasts.Item(b).Id));
  ASSERT_EQ(page->LBRecordsVST->topLevelItemCount(), 1);

  // Properties of the recording from the download list opens its own window.
  Task(1).State = tsStopped;
  WaitingQueue.Clear();
  main->ButtSelDownloadClick();
  main->FillTaskList("!" + std::to_string(LiveBroadcasts.Item(b).Id), nullptr);
  main->PelloryTaskVST->setCurrentIndex(main->PelloryTaskVST->model()->index(0, 0));
  bool propertiesShown = false;
  QTimer::singleShot(0, [&] {
    auto* w = qobject_cast<TUpdateLBRecordedFilesMemo*>(QApplication::activeModalWidget());
    propertiesShown = w && w->TaskIndex == 1;
    if (w) w->reject();
  });
  main->PMenuPropertiesClick();
  EXPECT_TRUE(propertiesShown);

  // "Show in Live Broadcast Manager" of the task popup selects the broadcast on the page.
  page->LiveBroadcaseVST->clearSelection();
  main->PMenuGototheiteminLBM->trigger();
  EXPECT_EQ(CurrentPage, 3);
  EXPECT_EQ(SelectedCategoryId, 13);
  EXPECT_EQ(page->SelectedLiveNodes(), (std::vector<TLiveNodeData>{{b, false}}));
  ASSERT_EQ(page->LBRecordsVST->topLevelItemCount(), 1);

  // Delete on the page, after yes, deletes the group with the broadcast.
  main->ButtSelLiveManagerClick();
  ASSERT_TRUE(page->SelectEntryNode(g));
  ui.QueueAnswer(IDYES);
  main->DownButDelTaskClick();
  EXPECT_EQ(LiveBroadcasts.Item(g).Status, 3);
  EXPECT_EQ(LiveBroadcasts.Item(b).Status, 3);
  EXPECT_EQ(Task(1).State, tsDeleted);
  EXPECT_EQ(page->LiveBroadcaseVST->topLevelItem(1)->childCount(), 0);
}
