// The dialog tests: a clean task store (CoreTest), one offscreen QApplication, a recording user
// interface that answers message boxes, and a way to act inside a modal dialog's loop.
#pragma once

#include <QApplication>
#include <QTimer>

#include <functional>

#include "tests/core/CoreFixture.h"
#include "tests/support/UiFakes.h"
#include "tests/ui_main/MainWindowFixture.h"

namespace dlgtest {

class DialogTest : public CoreTest {
 protected:
  void SetUp() override {
    mwtest::EnsureQtApplication();
    CoreTest::SetUp();
  }

  // Runs step inside the loop of the modal dialog that the call opens.
  static void WhileModal(const std::function<void()>& step, const std::function<void()>& open) {
    QTimer::singleShot(0, step);
    open();
  }

  // A bare task record (no folders made): quick enough for thousands.
  static int RawTask(const std::string& url, const std::string& category = "30", int state = tsStopped) {
    DownTaskInfo t;
    t.URL = url;
    t.CategoryText = category;
    t.State = state;
    return Tasks.Append(std::move(t));
  }

  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const auto& c : ui.Calls(testsupport::TRecordingUi::TCallKind::MessageBox)) out.push_back(c.Text);
    return out;
  }

  testsupport::TRecordingUi ui;
};

}  // namespace dlgtest
