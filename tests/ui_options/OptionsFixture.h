// A clean task store, a recording user interface that answers the message boxes, an offscreen Qt
// application and a fresh options dialog per test; the autostart entries go to the test's own
// configuration folder.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <cstdlib>
#include <memory>

#include "app/ui/dialogs/USiteWin.h"
#include "app/ui/dialogs/UVKPropertiesWin.h"
#include "tests/ui_adddlg/AddDlgFixture.h"
#include "tests/support/UiFakes.h"


class OptionsTest : public CoreTest {
 public:
  void SetUp() override {
    TestApp();
    CoreTest::SetUp();
    configHome = tmp.path() + "config";
    ForceDirectories(configHome);
    const char* old = std::getenv("XDG_CONFIG_HOME");
    oldConfigHome = old ? old : "";
    hadConfigHome = old != nullptr;
    setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
    win = std::make_unique<TVKPropertiesWin>();
  }
  void TearDown() override {
    if (win) win->hide();
    win.reset();
    if (hadConfigHome)
      setenv("XDG_CONFIG_HOME", oldConfigHome.c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    CoreTest::TearDown();
  }

  // Shows the dialog without making it modal, so that the test drives it.
  void Show(int openPage = 0, bool openSiteDialog = false) {
    win->OpenPage = openPage;
    win->OpenSiteDialog = openSiteDialog;
    win->show();
    QCoreApplication::processEvents();
  }

  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const auto& c : ui.Calls(testsupport::TRecordingUi::TCallKind::MessageBox)) out.push_back(c.Text);
    return out;
  }

  static std::string T(const QString& s) { return s.toStdString(); }

  testsupport::TRecordingUi ui;
  std::unique_ptr<TVKPropertiesWin> win;
  std::string configHome, oldConfigHome;
  bool hadConfigHome = false;
};
