// A clean task store with the URL hooks installed, a recording user interface that answers the
// message boxes, a fresh add-task dialog per test, and an offscreen Qt application.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <memory>

#include "app/engine/TaskHooks.h"
#include "app/engine/UrlKinds.h"
#include "app/ui/adddlg/AddDlgLogic.h"
#include "app/ui/adddlg/UAddDownTaskWin.h"
#include "tests/core/CoreFixture.h"
#include "tests/support/UiFakes.h"

inline QApplication& TestApp() {
  static int argc = 1;
  static char name[] = "test_ui_adddlg";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

class AddDlgTest : public CoreTest {
 public:
  void SetUp() override {
    TestApp();
    CoreTest::SetUp();
    InstallUrlTaskHooks();
    PendingUrls.clear();
    PendingUrlCount = 0;
    CmdLineListFile.clear();
    AddDialogHooks = TAddDialogHooks{};
    AddDialogHooks.SetClipboardWatch = [this](bool on) { clipboardWatch.push_back(on); };
    // The site rules are off unless a test gives them hosts.
    for (std::string* host : {&VideoHost, &VideoShortHost, &RadioHost, &Radio2Host, &StreamPortalPath, &MusicHost,
                              &BreakHost, &BreakViewHost, &FilmHost, &LiveVideoHost, &GoogleVideoHost})
      host->clear();
    win = std::make_unique<TAddDownTaskWin>();
  }
  void TearDown() override {
    if (win) win->hide();
    win.reset();
    AddDialogHooks = TAddDialogHooks{};
    PendingUrls.clear();
    PendingUrlCount = 0;
    CmdLineListFile.clear();
    CoreTest::TearDown();
  }

  // Shows the dialog (not modally: the test drives it) so that FormShow fills it.
  void Show() {
    win->show();
    QCoreApplication::processEvents();
  }

  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const auto& c : ui.Calls(testsupport::TRecordingUi::TCallKind::MessageBox)) out.push_back(c.Text);
    return out;
  }

  static std::string T(const QString& s) { return s.toStdString(); }
  static QString Q(const std::string& s) { return QString::fromStdString(s); }

  testsupport::TRecordingUi ui;
  std::unique_ptr<TAddDownTaskWin> win;
  std::vector<bool> clipboardWatch;
};
