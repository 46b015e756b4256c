// The main window's openers of the streaming checker and of the media information windows: the
// File menu's command, the task menu's "Check the URL's information" with its stream-kind
// refusal, and the "Media Information" submenu, each window opened on the selected task.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStandardItemModel>
#include <QTimer>
#include <memory>

#include "app/core/TaskOps.h"
#include "app/core/Settings.h"
#include "app/core/TaskStore.h"
#include "app/media/VideoRobot.h"
#include "app/ui/media/VideoRobotPage.h"
#include "app/ui/dialogs/UMediaCheckerWin.h"
#include "app/ui/main/UDelvoraMain.h"
#include "app/ui/media/UMediaInfoWins.h"
#include "tests/support/UiFakes.h"
#include "tests/ui_main/MainWindowFixture.h"

namespace {

class MediaCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mwtest::StartForWindowTest(folders));
    main = mwtest::ShownMainWindow();
    model = new QStandardItemModel(main.get());
    main->PelloryTaskVST->setModel(model);
    MediaCheckerOpener = [this](QWidget*, const std::string& url) { opened.push_back(url); };
  }
  void TearDown() override {
    MediaCheckerOpener = nullptr;
    main.reset();
    mwtest::TakeQueuedMessages();
    mwtest::ResetRunState();
  }
  int AddSelectedTask(const std::string& url, const std::string& name) {
    TAddTaskParams p;
    p.URL = url;
    p.CategoryKey = "30";
    p.SaveDir = folders->app.path() + "save/";
    p.SaveName = name;
    const int i = AddTaskIndex(p);
    model->appendRow(new QStandardItem(QString::fromStdString(url)));
    model->item(model->rowCount() - 1)->setData(i, kTaskIndexRole);
    main->PelloryTaskVST->selectionModel()->clearSelection();
    main->PelloryTaskVST->selectionModel()->select(model->index(model->rowCount() - 1, 0),
                                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    return i;
  }
  // Runs the menu's popup rules, as opening it does.
  void Popup() { emit main->PMenuPellory->aboutToShow(); }
  // Triggers a; the modal window it opens is read (its class and task) and closed.
  std::pair<std::string, int> OpenedBy(QAction* a) {
    std::pair<std::string, int> seen{"", 0};
    QTimer::singleShot(0, [&] {
      QWidget* w = QApplication::activeModalWidget();
      if (!w) return;
      seen.first = w->metaObject()->className();
      if (auto* m = qobject_cast<TMediaPropertiesWin*>(w)) seen.second = m->TaskIndex;
      if (auto* m = qobject_cast<TMP3InfoWin*>(w)) seen.second = m->TaskIndex;
      if (auto* m = qobject_cast<TMP3StreamsInfo*>(w)) seen.second = m->TaskIndex;
      if (auto* m = qobject_cast<TViewFileInfoWin*>(w)) seen.second = m->TaskIndex;
      qobject_cast<QDialog*>(w)->reject();
    });
    a->trigger();
    return seen;
  }

  testsupport::TRecordingUi ui;
  std::unique_ptr<mwtest::TProgramFolders> folders;
  std::unique_ptr<TDelvoramain> main;
  QStandardItemModel* model = nullptr;
  std::vector<std::string> opened;
};

}  // namespace

TEST_F(MediaCommands, CheckerOpensFromTheFileMenuAndOnTheSelectedTask) {
  ASSERT_NE(main->findChild<QAction*>("PMenuMediaChecker"), nullptr);
  main->PMenuMediaChecker->trigger();
  Popup();
  EXPECT_FALSE(main->ChecktheURLsinformation1->isEnabled()) << "no task selected";
  AddSelectedTask("mms://127.0.0.1/live.wmv", "live.wmv");
  Popup();
  ASSERT_TRUE(main->ChecktheURLsinformation1->isEnabled());
  main->ChecktheURLsinformation1->trigger();
  AddSelectedTask("http://127.0.0.1/clip.asf", "clip.asf");
  main->ChecktheURLsinformation1->trigger();
  EXPECT_EQ(opened, (std::vector<std::string>{"", "http://127.0.0.1/clip.asf"}));
  const auto boxes = ui.Calls(testsupport::TRecordingUi::TCallKind::MessageBox);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text,
            "In current version, <Streaming Checker> only support RealMedia Streaming.\r\nWe will support other "
            "streaming media in next version.");
}

TEST_F(MediaCommands, MediaInformationWindowsOpenOnTheSelectedTask) {
  const int i = AddSelectedTask("http://127.0.0.1/song.mp3", "song.mp3");
  Popup();
  EXPECT_TRUE(main->PMenuMediaProperties->isEnabled());
  EXPECT_FALSE(main->PMenuMp3Tag->isEnabled()) << "no file yet";
  EXPECT_FALSE(main->PMenuFileInfo->isEnabled());
  EXPECT_FALSE(main->PMenuMp3Streams->isEnabled()) << "not a split recording";
  ForceDirectories(ExtractFileDir(Task(i).LocalFile));
  testsupport::WriteWholeFile(Task(i).LocalFile, std::string(1000, 'x'));
  Task(i).Mp3Tracks.resize(1);
  Popup();
  EXPECT_TRUE(main->PMenuMp3Tag->isEnabled());
  EXPECT_TRUE(main->PMenuFileInfo->isEnabled());
  EXPECT_TRUE(main->PMenuMp3Streams->isEnabled());
  struct {
    QAction* action;
    const char* window;
  } cases[] = {{main->PMenuMediaProperties, "TMediaPropertiesWin"},
               {main->PMenuMp3Tag, "TMP3InfoWin"},
               {main->PMenuMp3Streams, "TMP3StreamsInfo"},
               {main->PMenuFileInfo, "TViewFileInfoWin"}};
  for (const auto& c : cases) EXPECT_EQ(OpenedBy(c.action), (std::pair<std::string, int>{c.window, i}));
}

TEST_F(MediaCommands, ShowInVideoRobotSelectsTheTasksItem) {
  AddSelectedTask("http://127.0.0.1/plain.flv", "plain.flv");
  Popup();
  EXPECT_FALSE(main->ShowinHarvo1->isEnabled()) << "not a robot task";
  {
    std::lock_guard<std::recursive_mutex> g(HarvoLock);
    FlvLinks.clear();
    FlvLinks.emplace_back().Title = "Other";
    FlvLinks.emplace_back().Title = "Mine";
  }
  TAddTaskParams p;
  p.URL = "http://127.0.0.1/robot.flv";
  p.CategoryKey = "18";
  p.FeedIndex = 2;
  p.SaveDir = folders->app.path() + "save/";
  const int i = AddTaskIndex(p);
  FlvLink(2).TaskIndex = i;
  model->appendRow(new QStandardItem("robot"));
  model->item(model->rowCount() - 1)->setData(i, kTaskIndexRole);
  main->PelloryTaskVST->selectionModel()->select(model->index(model->rowCount() - 1, 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
  Popup();
  ASSERT_TRUE(main->ShowinHarvo1->isEnabled());
  DispHarvoModule = 0;
  main->ShowinHarvo1->trigger();
  EXPECT_EQ(ui.Calls(testsupport::TRecordingUi::TCallKind::MessageBox).back().Text,
            "Harvo Module is hidden, can not operate the action.");
  DispHarvoModule = 1;
  main->ShowinHarvo1->trigger();
  EXPECT_EQ(CurrentPage, 1);
  EXPECT_EQ(main->HarvoPage->SelectedItems(), std::vector<int>{2});
  std::lock_guard<std::recursive_mutex> g(HarvoLock);
  FlvLinks.clear();
}
