// The download page of a shown main window, offscreen, for the task list tests: a program folder
// of its own, the start-up steps, one user category "Music" (31) below Downloaded, and helpers
// that add tasks, select categories and rows and read cells.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTreeView>

#include <memory>
#include <string>
#include <vector>

#include "app/core/Categories.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/ui/main/TaskCommands.h"
#include "app/ui/main/TaskListModel.h"
#include "app/ui/main/UDelvoraMain.h"
#include "tests/support/UiFakes.h"
#include "tests/ui_main/MainWindowFixture.h"

class TaskPage : public ::testing::Test {
 protected:
  void SetUp() override {
    mwtest::EnsureQtApplication();
    mwtest::ResetRunState();
    folders = std::make_unique<mwtest::TProgramFolders>();
    ASSERT_EQ(PrepareProgram({}), TStartupResult::Ready);
    AutoCheckNewVer = 0;
    DefaultDownToPath = folders->app.path() + "save/";
    TaskCommandHooks = TTaskCommandHooks{};
    TreeRebuilding = false;
    VKFileCategory u;
    u.CategoryId = 31;
    u.ParentCategoryId = ciDownloaded;
    u.DisplayName = "Music";
    FileCategories.push_back(u);
  }
  void TearDown() override {
    main.reset();
    mwtest::TakeQueuedMessages();
    TaskCommandHooks = TTaskCommandHooks{};
    mwtest::ResetRunState();
  }

  TDelvoramain& Shown() {
    main = std::make_unique<TDelvoramain>();
    main->ShowAtStart();
    QApplication::processEvents();
    return *main;
  }
  int Add(int32_t state, const std::string& name, const std::string& key = "30") {
    TAddTaskParams p;
    p.URL = "http://example.com/" + name;
    p.CategoryKey = "30";
    p.SaveName = name;
    const int i = AddTaskIndex(p);
    Task(i).CategoryText = key;
    Task(i).State = state;
    Task(i).StateText = TaskStateText(i);
    RecountTaskCounters();
    return i;
  }
  void SelectCategory(int id) {
    const QModelIndex node = main->CategoryTreeModel->IndexOfPosition(CategoryIndexById(id));
    ASSERT_TRUE(node.isValid()) << id;
    main->DownTaskTreeByFileTypeVST->setCurrentIndex(node);
  }
  void SelectTasks(const std::vector<int>& tasks) {
    auto* sel = main->PelloryTaskVST->selectionModel();
    sel->clearSelection();
    for (int i : tasks)
      sel->select(main->TaskListModel->IndexOfTask(i), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  std::vector<int> Rows() const { return main->TaskListModel->AllTasks(); }
  QString Cell(int i, int column) const {
    const QModelIndex row = main->TaskListModel->IndexOfTask(i);
    return main->TaskListModel->index(row.row(), column, row.parent()).data().toString();
  }

  testsupport::TRecordingUi ui;
  std::unique_ptr<mwtest::TProgramFolders> folders;
  std::unique_ptr<TDelvoramain> main;
};
