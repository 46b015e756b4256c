// The one exit path of the main window: the question while links are grabbed or recorded, the
// global stop flag, the stop of every task with a wait that keeps handling messages, the save of
// the task list, and a second exit request while the first one runs.
#include <gtest/gtest.h>

#include <QTreeView>
#include <QApplication>

#include <atomic>
#include <functional>
#include <memory>

#include "app/core/TaskList.h"
#include "app/core/WindowMessages.h"
#include "app/engine/DelvorThread.h"
#include "app/engine/WorkerHooks.h"
#include "app/ui/main/QtMessagePump.h"
#include "app/ui/main/UDelvoraMain.h"
#include "platform/Strings.h"
#include "tests/support/UiFakes.h"
#include "tests/ui_main/MainWindowFixture.h"

using testsupport::TRecordingUi;

namespace {

class ExitPath : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mwtest::StartForWindowTest(folders));
    main = std::make_unique<TDelvoramain>();
    main->ShowAtStart();
    mwtest::TakeQueuedMessages();
  }
  void TearDown() override {
    release.SetEvent();
    PumpMessagesUntil([] { return LiveWorkerObjects() == 0; }, 5000);
    SetConnectionBody(nullptr);
    main.reset();
    mwtest::TakeQueuedMessages();
    mwtest::ResetRunState();
  }

  // A running task; with a thread, its one connection runs on a real connection thread.
  int AddRunningTask(const std::string& category = "30", bool withThread = false) {
    DownTaskInfo t;
    t.TaskId = MaxTaskId() + 1;
    t.URL = "http://127.0.0.1:9/file" + IntToStr(t.TaskId) + ".mp3";
    t.CategoryText = category;
    t.State = tsRunning;
    t.ThreadCount = 1;
    t.ConnLogs.resize(1);
    const int i = Tasks.Append(std::move(t));
    RunningList.Add(IntToStr(i));
    RecountTaskCounters();
    if (withThread) main->Engine().WMStartConnection(i, MakeConnectionParam(1, kStartNew));
    return i;
  }

  // Connections that end as a download driver does once told to stop: the task leaves the
  // running list and is stopped.
  void InstallStoppableBody() {
    SetConnectionBody([](TDelvorThread& th) {
      th.WaitEvent.WaitFor(10000);
      Task(th.TaskIndex).State = tsStopped;
      RunningList.Remove(IntToStr(th.TaskIndex));
    });
  }

  std::vector<std::string> Questions() const {
    std::vector<std::string> out;
    for (const auto& c : ui.Calls(TRecordingUi::TCallKind::MessageBox)) out.push_back(c.Text);
    return out;
  }

  TRecordingUi ui;
  TEvent release{true, false};
  std::unique_ptr<mwtest::TProgramFolders> folders;
  std::unique_ptr<TDelvoramain> main;
};

TEST_F(ExitPath, NothingRunningExitsWithoutAQuestion) {
  main->DownButExitClick();
  EXPECT_TRUE(Questions().empty());
  EXPECT_TRUE(ProgramExiting);
  EXPECT_EQ(ExitInProgress, 1);
  EXPECT_FALSE(main->isVisible()) << "the window closed";
  EXPECT_FALSE(main->StatTimer.isActive());
  EXPECT_FALSE(main->CheckTimeoutThreadID.isActive());
  EXPECT_FALSE(main->SchedulerTimer.isActive());
  EXPECT_FALSE(main->DrawChartTimer.isActive());
  EXPECT_TRUE(FileExists(folders->TaskList()));
  EXPECT_TRUE(LoadTaskList(folders->TaskList()));
}

TEST_F(ExitPath, QuestionNamesGrabbedAndRecordedLinksAndNoKeepsEverythingRunning) {
  struct TCase {
    int Plain, Recording;
    std::string Text;
  };
  const TCase cases[] = {
      {2, 0, "2 link(s) are grabbing\r\n\r\nContinue to Exit?"},
      {0, 1, "1 link(s) are recording\r\nContinue to Exit?"},
      {1, 2, "1 link(s) are grabbing\r\n2 link(s) are recording\r\nContinue to Exit?"},
  };
  for (const TCase& c : cases) {
    ResetTaskStoreForTest();
    for (int k = 0; k < c.Plain; ++k) AddRunningTask();
    for (int k = 0; k < c.Recording; ++k) AddRunningTask("!5");
    ui.Clear();
    ui.QueueAnswer(IDNO);
    main->DownButExitClick();
    EXPECT_EQ(Questions(), std::vector<std::string>{c.Text});
    const auto boxes = ui.Calls(TRecordingUi::TCallKind::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Flags & MB_TYPEMASK, MB_YESNO);
    EXPECT_EQ(ExitInProgress, 0);
    EXPECT_FALSE(ProgramExiting);
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(main->StatTimer.isActive());
    for (int i = 1; i <= TaskCount; ++i) EXPECT_EQ(Task(i).State, tsRunning);
    EXPECT_EQ(mwtest::CountMessages(mwtest::TakeQueuedMessages(), main->Handle(), WM_STOP_TASK), 0);
    EXPECT_FALSE(FileExists(folders->TaskList()));
  }
}

// What the two views show in their first row while a message box is open.
class TViewReadingUi : public TRecordingUi {
 public:
  explicit TViewReadingUi(TDelvoramain& w) : w_(w) {}
  int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT flags) override {
    TreeText = FirstText(w_.DownTaskTreeByFileTypeVST);
    TaskText = FirstText(w_.PelloryTaskVST);
    return TRecordingUi::MessageBox(owner, text, caption, flags);
  }
  static QString FirstText(QAbstractItemView* v) {
    QAbstractItemModel* m = v->model();
    return m && m->rowCount() > 0 ? m->index(0, 0).data(Qt::DisplayRole).toString() : QString();
  }
  QString TreeText, TaskText;

 private:
  TDelvoramain& w_;
};

TEST_F(ExitPath, TheViewsKeepTheirTextsBehindTheQuestionAndAfterNo) {
  AddRunningTask();
  ::FillTaskList("1", nullptr);
  const QString tree = TViewReadingUi::FirstText(main->DownTaskTreeByFileTypeVST);
  const QString task = TViewReadingUi::FirstText(main->PelloryTaskVST);
  ASSERT_FALSE(tree.isEmpty());
  ASSERT_FALSE(task.isEmpty());
  TViewReadingUi reading(*main);
  reading.QueueAnswer(IDNO);
  main->DownButExitClick();
  ASSERT_EQ(reading.Count(TRecordingUi::TCallKind::MessageBox), 1u);
  EXPECT_EQ(reading.TreeText, tree);
  EXPECT_EQ(reading.TaskText, task);
  EXPECT_EQ(TViewReadingUi::FirstText(main->DownTaskTreeByFileTypeVST), tree);
  EXPECT_EQ(TViewReadingUi::FirstText(main->PelloryTaskVST), task);
}

TEST_F(ExitPath, ATaskThatJustEndedIsNotAskedAbout) {
  // The connection ended and its recount has not been handled yet: the counter still says one.
  const int i = AddRunningTask();
  Task(i).State = tsFinished;
  RunningList.Remove(IntToStr(i));
  ASSERT_EQ(RunningTaskCount, 1);
  main->DownButExitClick();
  EXPECT_TRUE(Questions().empty());
  EXPECT_TRUE(ProgramExiting);
}

TEST_F(ExitPath, QuestionUsesTheLanguageText) {
  String_56 = "Wirklich beenden?";
  AddRunningTask();
  ui.QueueAnswer(IDNO);
  main->DownButExitClick();
  EXPECT_EQ(Questions(), std::vector<std::string>{"1 link(s) are grabbing\r\n\r\nWirklich beenden?"});
}

TEST_F(ExitPath, YesStopsTheConnectionsWaitsForThemAndSaves) {
  InstallStoppableBody();
  const int a = AddRunningTask("30", true);
  const int b = AddRunningTask("30", true);
  ASSERT_TRUE(PumpMessagesUntil([] { return DelvorThreads.LiveCount() == 2; }, 10000));
  ui.QueueAnswer(IDYES);
  main->DownButExitClick();
  EXPECT_EQ(Questions().size(), 1u);
  // The threads ended within the wait: the stops were handled while it ran.
  EXPECT_TRUE(RunningList.Empty());
  EXPECT_EQ(LiveWorkerObjects(), 0) << "no thread is left running";
  EXPECT_TRUE(ProgramExiting);
  // The saved list holds the tasks as the stopped connections left them.
  ResetTaskStoreForTest();
  ASSERT_TRUE(LoadTaskList(folders->TaskList()));
  EXPECT_EQ(Task(a).State, tsStopped);
  EXPECT_EQ(Task(b).State, tsStopped);
}

TEST_F(ExitPath, AConnectionThatDoesNotEndIsWaitedForAtMostTwoSeconds) {
  TEvent* hold = &release;
  SetConnectionBody([hold](TDelvorThread& th) { hold->WaitFor(20000); });
  AddRunningTask("30", true);
  ASSERT_TRUE(PumpMessagesUntil([] { return DelvorThreads.LiveCount() == 1; }, 10000));
  ui.QueueAnswer(IDYES);
  const uint64_t start = GetTickCount64();
  main->DownButExitClick();
  const uint64_t took = GetTickCount64() - start;
  EXPECT_GE(took, 2000u);
  EXPECT_LT(took, 15000u) << "the wait does not last as long as the connection";
  EXPECT_FALSE(RunningList.Empty());
  EXPECT_TRUE(FileExists(folders->TaskList())) << "saved all the same";
  EXPECT_FALSE(main->isVisible());
}

TEST_F(ExitPath, ASecondExitRequestDuringTheWaitRunsNothingAgain) {
  InstallStoppableBody();
  AddRunningTask("30", true);
  ASSERT_TRUE(PumpMessagesUntil([] { return DelvorThreads.LiveCount() == 1; }, 10000));
  ui.QueueAnswer(IDYES);
  int nested = 0;
  TDelvoramain* w = main.get();
  // Handled while the first exit waits for the connection.
  PostCall(MainThreadId(), [w, &nested] {
    ++nested;
    w->DownButExitClick();
  });
  main->DownButExitClick();
  EXPECT_EQ(nested, 1) << "the second request came while the first waited";
  EXPECT_EQ(Questions().size(), 1u);
  EXPECT_TRUE(FileExists(folders->TaskList()));
  EXPECT_FALSE(FileExists(folders->TaskList() + ".bak")) << "saved once only";
}

// A user interface whose message box first runs what the test gives it (the user acting while
// the box is open).
class TActingUi : public TRecordingUi {
 public:
  std::function<void()> WhileOpen;
  int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT flags) override {
    if (WhileOpen) WhileOpen();
    return TRecordingUi::MessageBox(owner, text, caption, flags);
  }
};

TEST_F(ExitPath, ClosingTheWindowWhileTheQuestionIsOpenEndsNothing) {
  AddRunningTask();
  TActingUi acting;
  bool closed = true;
  acting.WhileOpen = [&] { closed = main->close(); };
  acting.QueueAnswer(IDNO);
  main->DownButExitClick();
  EXPECT_FALSE(closed) << "the close box does not end the program while the question is open";
  EXPECT_EQ(ExitInProgress, 0);
  EXPECT_FALSE(ProgramExiting);
  EXPECT_FALSE(FileExists(folders->TaskList()));
  // The window went to the tray (or the task bar) and comes back.
  main->PMOpenHideMainwinClick();
  EXPECT_TRUE(main->isVisible());
}

}  // namespace
