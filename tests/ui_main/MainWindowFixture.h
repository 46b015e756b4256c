// What the main window and start-up tests share: one offscreen QApplication per test program, a
// program folder of the test's own (with the language file unless a test leaves it out) and
// private settings and runtime folders, and a reset of everything a start-up fills.
#pragma once

#include <QApplication>

#include <unistd.h>

#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "app/core/InterfaceTexts.h"
#include "app/core/ProgramStart.h"
#include "app/engine/SystemLibraries.h"
#include "app/ui/main/UDelvoraMain.h"
#include "platform/Files.h"
#include "platform/Messages.h"
#include "tests/core/CoreFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiFakes.h"

namespace mwtest {

inline void EnsureQtApplication() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "test_ui_main";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);  // lives as long as the test program
  QApplication::setQuitOnLastWindowClosed(false);
}

// The folder of the running test program, where the helper libraries and the host land.
inline std::string TestProgramDir() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "./";
  return ExtractFilePath(std::string(buf, static_cast<size_t>(n)));
}


using testsupport::WriteWholeFile;

// Everything a start-up fills goes back to how a new process finds it.
inline void ResetRunState() {
  ReleaseSingleInstance();
  UnloadSystemLibraries();
  ResetSettingsToStart();
  ResetInterfaceTexts();
  ResetTaskStoreForTest();
  CmdLineListFile.clear();
  PendingUrls.clear();
  PendingUrlCount = 0;
  ExitInProgress = 0;
  ShowHandlerDone = 0;
  ClipboardWatchEnabled = 0;
  InfoPaneTask = 0;
  InfoPaneTab = 0;
  InfoPaneConnection = 0;
  CurrentPage = 0;
  SelectedCategoryId = 0;
}

// A program folder, settings folder and runtime folder of the test's own.
class TProgramFolders {
 public:
  explicit TProgramFolders(bool withLanguage = true) {
    SetAppDir(app.path());
    SetConfigDir(config.path());
    SetRuntimeDir(runtime.path());
    if (withLanguage) InstallLanguage(testsupport::ReadWholeFile(testsupport::SourcePath("app/Language/sveng.ini")));
  }
  void InstallLanguage(const std::string& text, const std::string& name = "sveng.ini") {
    ForceDirectories(app.path() + "Language");
    WriteWholeFile(app.path() + "Language/" + name, text);
  }
  std::string TaskList() const { return app.path() + "svdata"; }

  testsupport::TempDir app, config, runtime;
};

// What a window test runs before it creates a window: a clean run state, folders of its own and
// the start-up steps, with the automatic update check off (most tests do not want it posted).
// True when the start-up was ready.
inline bool StartForWindowTest(std::unique_ptr<TProgramFolders>& folders) {
  EnsureQtApplication();
  ResetRunState();
  folders = std::make_unique<TProgramFolders>();
  if (PrepareProgram({}) != TStartupResult::Ready) return false;
  AutoCheckNewVer = 0;
  return true;
}

// Takes the messages waiting in the calling thread's queue without handling them.
inline std::vector<MSG> TakeQueuedMessages() {
  std::vector<MSG> out;
  MSG m;
  while (PeekMessage(m, true)) out.push_back(m);
  return out;
}

// The main window as the program shows it at start, with its first events handled and the
// messages that start-up queued taken away.
inline std::unique_ptr<TDelvoramain> ShownMainWindow() {
  auto main = std::make_unique<TDelvoramain>();
  main->ShowAtStart();
  QApplication::processEvents();
  TakeQueuedMessages();
  return main;
}

// A test on the main window as the program shows it at start, in folders of its own, with a
// recording user interface; Base is ::testing::Test or a parameterised test.
template <class Base = ::testing::Test>
class TShownWindowTest : public Base {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartForWindowTest(folders));
    main = ShownMainWindow();
  }
  void TearDown() override {
    main.reset();
    TakeQueuedMessages();
    ResetRunState();
  }

  testsupport::TRecordingUi ui;
  std::unique_ptr<TProgramFolders> folders;
  std::unique_ptr<TDelvoramain> main;
};

inline int CountMessages(const std::vector<MSG>& msgs, HWND h, UINT number) {
  int n = 0;
  for (const MSG& m : msgs)
    if (m.hwnd == h && m.message == number) ++n;
  return n;
}

}  // namespace mwtest
