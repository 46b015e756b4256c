// The main window lends the task commands its delete confirmation, category and find dialogs.
#include <QTimer>

#include "app/ui/dialogs/UAddPatchTasksWin.h"
#include "app/ui/dialogs/UBatchUpdateWin.h"
#include "app/ui/dialogs/UCategoryWin.h"
#include "app/ui/dialogs/USelectLanguageWin.h"
#include "app/ui/dialogs/UShutdownWin.h"
#include "app/ui/dialogs/UCheckNewVersionWin.h"
#include "app/core/WindowMessages.h"
#include "app/protocols/http/UpdateCheck.h"
#include "app/protocols/http/VKGetDataFromServerThread.h"
#include "app/ui/dialogs/UDeleteWin.h"
#include "app/ui/dialogs/UFindWin.h"
#include "app/ui/dialogs/URenameWin.h"
#include "tests/ui_tasklist/TaskPageFixture.h"

namespace {

class DialogWiringTest : public TaskPage {};

TEST_F(DialogWiringTest, DeleteAsksWithTheDialogAndKeepsFilesByDefault) {
  const int i = Add(tsStopped, "a.mp3");
  TDelvoramain& w = Shown();
  SelectCategory(ciNormal);
  SelectTasks({i});
  ASSERT_NE(DeleteWin, nullptr);
  QTimer::singleShot(0, [] { DeleteWin->ButtOKClick(); });
  w.DownButDelTaskClick();
  EXPECT_EQ(Task(i).State, tsDeleted);
  EXPECT_TRUE(ui.Calls(testsupport::TRecordingUi::TCallKind::MessageBox).empty());
}

TEST_F(DialogWiringTest, CategoryMenuCreatesAndDeletes) {
  TDelvoramain& w = Shown();
  SelectCategory(31);
  w.PMenuCategoryPopup();
  EXPECT_TRUE(w.PMenuCateNew->isEnabled());
  EXPECT_EQ(w.PMenuCateNew->text().toStdString(), "New Category");
  EXPECT_TRUE(w.PMenuCateDelete->isEnabled());
  QTimer::singleShot(0, [] {
    CategoryWin->CategoryName->setText("Sub");
    CategoryWin->ButtOKClick();
  });
  w.PMenuCateNewClick();
  const int sub = CategoryIndexById(32);
  ASSERT_GT(sub, 0);
  EXPECT_EQ(FileCategories[sub - 1].ParentCategoryId, 31);
  EXPECT_TRUE(w.CategoryTreeModel->IndexOfPosition(sub).isValid()) << "the tree shows the new node";

  SelectCategory(31);
  QTimer::singleShot(0, [] { DeleteCategoriesWin->ButtOKClick(); });
  w.PMenuCateDeleteClick();
  EXPECT_EQ(CategoryIndexById(31), 0);
  EXPECT_EQ(CategoryIndexById(32), 0);
  EXPECT_FALSE(w.CategoryTreeModel->IndexOfPosition(sub).isValid());
}

TEST_F(DialogWiringTest, FindOpensInTheModeOfTheSelectedCategoryAndLocates) {
  const int i = Add(tsFinished, "needle.mp3");
  TDelvoramain& w = Shown();
  SelectCategory(ciPodcast);
  int mode = -1;
  QTimer::singleShot(0, [&] {
    mode = FindWin->Mode;
    FindWin->ButtCancelClick();
  });
  w.PMenuFindClick();
  EXPECT_EQ(mode, ciPodcast);

  SelectCategory(ciError);
  QTimer::singleShot(0, [&] {
    FindWin->SearchVKTaskBy->setEditText("NEEDLE");
    FindWin->ButtOKClick();
    FindWin->FindResultVST->selectAll();
    FindWin->FindResultVSTDblClick();
    FindWin->ButtCancelClick();
  });
  w.PMenuFindClick();
  EXPECT_EQ(FoundCount, 1);
  EXPECT_EQ(SelectedCategoryId, ciDownloaded) << "the finished task is shown in its category";
  EXPECT_EQ(Rows(), std::vector<int>{i});
}

TEST_F(DialogWiringTest, RenameEditsTheSelectedTask) {
  const int i = Add(tsStopped, "a.mp3");
  TDelvoramain& w = Shown();
  SelectCategory(ciNormal);
  SelectTasks({i});
  QTimer::singleShot(0, [] {
    RenameWin->LocalFileName->setText("b.mp3");
    RenameWin->ButtOKClick();
  });
  w.findChild<QAction*>("PMenuItemRename")->trigger();
  EXPECT_EQ(Task(i).LocalName, "b.mp3");
}

TEST_F(DialogWiringTest, BatchMenusOpenTheirWindows) {
  const int i = Add(tsStopped, "a.mp3");
  TDelvoramain& w = Shown();
  QTimer::singleShot(0, [] {
    AddPatchTasksWin->FirstUrl->setText("http://h/");
    AddPatchTasksWin->EndNumber->setValue(1);
    AddPatchTasksWin->ButtGeneUrlClick();
    AddPatchTasksWin->ButtAddTasksClick();
  });
  w.findChild<QAction*>("PMenuAddBatch")->trigger();
  EXPECT_EQ(PendingUrlCount, 2);

  SelectCategory(ciNormal);
  SelectTasks({i});
  QTimer::singleShot(0, [] {
    BatchUpdateWin->ChkThreads->click();
    BatchUpdateWin->ThreadsQuan->setValue(4);
    BatchUpdateWin->ButtOKClick();
  });
  w.findChild<QAction*>("JWBatchupdate")->trigger();
  EXPECT_EQ(Task(i).ThreadCount, 4);
}

TEST_F(DialogWiringTest, UpdateWindowWaitsAndThenShowsTheFoundVersion) {
  TDelvoramain& w = Shown();
  // A check runs already: the window waits for it and starts no second one.
  UpdateCheckBusy = 1;
  std::string waiting;
  bool buttonsHidden = false;
  QTimer::singleShot(0, [&] {
    waiting = CheckNewVersionWin->CheckInfoLabel->text().toStdString();
    buttonsHidden = CheckNewVersionWin->ButtDownloadNewVersion->isHidden();
    NewVersionText = "3.30";
    SendMessage(MainWindowHandle, WM_NEW_VERSION_FOUND, 0, 0);
    waiting += "|" + CheckNewVersionWin->CheckInfoLabel->text().toStdString();
    CheckNewVersionWin->ButtCloseClick();
  });
  w.findChild<QAction*>("MM_CheckNewVersion")->trigger();
  UpdateCheckBusy = 0;
  EXPECT_EQ(waiting, TxtConnectingServer + "|Find Strevant latest version: 3.30");
  EXPECT_TRUE(buttonsHidden);

  // Found while the window is closed: it opens to tell.
  std::string found;
  QTimer::singleShot(0, [&] {
    found = CheckNewVersionWin->CheckInfoLabel->text().toStdString();
    CheckNewVersionWin->ButtCloseClick();
  });
  SendMessage(MainWindowHandle, WM_NEW_VERSION_FOUND, 0, 0);
  EXPECT_EQ(found, "Find Strevant lastest version 3.30");
  EXPECT_FALSE(CheckNewVersionWin->VersionFound);
}

TEST_F(DialogWiringTest, ShutdownMessageShowsTheCountdownAndLanguageIsInTheHelpMenu) {
  TDelvoramain& w = Shown();
  int seconds = 0;
  QTimer::singleShot(0, [&] {
    seconds = ShutdownWin->SecondsLeft;
    ShutdownWin->ButtCancelClick();
  });
  SendMessage(MainWindowHandle, WM_SHOW_SHUTDOWN_WIN, 0, 0);
  EXPECT_EQ(seconds, 30);
  int listed = -1;
  QTimer::singleShot(0, [&] {
    listed = SelectLanguageWin->LanguageList->count();
    SelectLanguageWin->reject();
  });
  w.findChild<QAction*>("Language1")->trigger();
  EXPECT_EQ(listed, 1) << "the program folder holds one language file";
}

}  // namespace
