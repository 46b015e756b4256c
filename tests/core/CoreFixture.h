// A clean task store for each test: empty tables and lists, the default categories, settings at
// their start values, the save folder in a temporary folder, a window that records what the task
// operations post, and a view that records the display calls.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/core/Categories.h"
#include "app/core/EventLog.h"
#include "app/core/Settings.h"
#include "app/core/StoreReset.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/core/TaskView.h"
#include "platform/Files.h"
#include "platform/Messages.h"
#include "tests/support/TestSupport.h"

struct PostedMessage {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

class RecordingView : public ITaskView {
 public:
  std::vector<int> refreshed, repainted, probes, liveRows;
  int categoryRepaints = 0;
  std::vector<ThreadId> threads;
  void RefreshTaskInList(int i) override {
    refreshed.push_back(i);
    threads.push_back(GetCurrentThreadId());
  }
  void RepaintTaskNode(int i) override { repainted.push_back(i); }
  void RepaintCategoryTree() override { ++categoryRepaints; }
  void ProbeTaskAdded(int i) override { probes.push_back(i); }
  void AddLiveRecordRow(int i) override { liveRows.push_back(i); }
};

inline void ResetTaskStoreForTest() {
  ResetTaskStore();
  ProgramExiting = false;
  TaskModelHooks = TTaskModelHooks{};
}

class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettingsToStart();
    ResetTaskStoreForTest();
    SetAppDir(tmp.path());
    saveDir = tmp.path() + "save/";
    DefaultDownToPath = saveDir;
    wnd = AllocateHWnd([this](HWND, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      posted.push_back({m, w, l});
      return 0;
    });
    MainWindowHandle = wnd;
    SetTaskView(&view);
  }
  void TearDown() override {
    SetTaskView(nullptr);
    MainWindowHandle = 0;
    DeallocateHWnd(wnd);
    ResetTaskStoreForTest();
    ResetSettingsToStart();
  }

  // Handles the queued posts and returns all recorded so far.
  const std::vector<PostedMessage>& Posted() {
    MSG m;
    while (PeekMessage(m)) DispatchMessage(m);
    return posted;
  }
  int CountPosted(UINT msg) {
    int n = 0;
    for (const auto& p : Posted())
      if (p.msg == msg) ++n;
    return n;
  }

  // A plain task of the Downloaded category saving into saveDir.
  int AddPlain(const std::string& url = "http://example.com/a.mp3", bool queue = false) {
    TAddTaskParams p;
    p.URL = url;
    p.CategoryKey = "30";
    p.Queue = queue;
    return AddTaskIndex(p);
  }

  static void WriteFile(const std::string& path, const std::string& bytes) {
    ForceDirectories(ExcludeTrailingPathDelimiter(ExtractFilePath(path)));
    std::ofstream f(path, std::ios::binary);
    f << bytes;
  }
  static std::string ReadFile(const std::string& path) { return testsupport::ReadWholeFile(path); }

  testsupport::TempDir tmp;
  std::string saveDir;
  HWND wnd = 0;
  std::vector<PostedMessage> posted;
  RecordingView view;
};
