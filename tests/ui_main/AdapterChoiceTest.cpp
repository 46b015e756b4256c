// The adapter choice window of capture start: several adapters ask the user which one capture
// runs on; a closed window starts nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>

#include "app/engine/SystemLibraries.h"
#include "app/ui/main/CaptureControl.h"
#include "app/ui/main/UDelvoraMain.h"
#include "app/ui/main/UNetworkCardListWin.h"
#include "tests/ui_main/MainWindowFixture.h"

namespace {

// Each time the adapter window shows, runs the step inside its modal loop; the step closes it.
class TAdapterWindowStep : public QObject {
 public:
  explicit TAdapterWindowStep(std::function<void(TNetworkCardListWin&)> step) : step_(std::move(step)) {
    qApp->installEventFilter(this);
  }
  ~TAdapterWindowStep() override { qApp->removeEventFilter(this); }
  int Shown() const { return shown_; }
  QStringList Rows;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    auto* w = dynamic_cast<TNetworkCardListWin*>(watched);
    if (e->type() == QEvent::Show && w) {
      ++shown_;
      Rows.clear();
      for (int i = 0; i < w->AdapterList->count(); ++i) Rows << w->AdapterList->item(i)->text();
      QTimer::singleShot(0, w, [this, w] { step_(*w); });
    }
    return false;
  }

 private:
  std::function<void(TNetworkCardListWin&)> step_;
  int shown_ = 0;
};

const char* ThreeAdapters(HWND) { return "eth0|Wired|16777215|192.168.1.5<|>wlan0|Wireless|16777215|10.0.0.7<|>lo||255|N/A<|>"; }

class AdapterChoice : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mwtest::StartForWindowTest(folders));
    main = mwtest::ShownMainWindow();
    saved = Ravelin;
  }
  void TearDown() override {
    Ravelin = saved;
    main.reset();
    mwtest::TakeQueuedMessages();
    mwtest::ResetRunState();
  }
  std::unique_ptr<mwtest::TProgramFolders> folders;
  std::unique_ptr<TDelvoramain> main;
  TRavelinLibrary saved;
};

TEST_F(AdapterChoice, TheWindowAnswersTheChosenRowOrNothing) {
  ParseAdapterList(ThreeAdapters(HWND{}));
  struct Case {
    const char* what;
    std::function<void(TNetworkCardListWin&)> step;
    int chosen;
  };
  const Case cases[] = {
      {"OK on the first row, selected at open", [](TNetworkCardListWin& w) { w.ButtOK->click(); }, 1},
      {"OK on the third row",
       [](TNetworkCardListWin& w) {
         w.AdapterList->setCurrentRow(2);
         w.ButtOK->click();
       },
       3},
      {"double click on the second row",
       [](TNetworkCardListWin& w) { emit w.AdapterList->itemDoubleClicked(w.AdapterList->item(1)); }, 2},
      {"Cancel after choosing a row",
       [](TNetworkCardListWin& w) {
         w.AdapterList->setCurrentRow(1);
         w.ButtCancel->click();
       },
       0},
      {"closed", [](TNetworkCardListWin& w) { w.reject(); }, 0},
  };
  for (const Case& c : cases) {
    TAdapterWindowStep step(c.step);
    ASSERT_TRUE(CaptureHooks.ChooseAdapter) << "the main window asks the user";
    EXPECT_EQ(CaptureHooks.ChooseAdapter(Adapters), c.chosen) << c.what;
    EXPECT_EQ(step.Shown(), 1) << c.what;
    ASSERT_EQ(step.Rows.size(), 3) << c.what;
    EXPECT_EQ(step.Rows[0], "eth0  Wired  (192.168.1.5)");
    EXPECT_EQ(step.Rows[2], "lo  (N/A)");
  }
}

TEST_F(AdapterChoice, CaptureStartAsksWithSeveralAdaptersAndACancelStartsNothing) {
  Ravelin = TRavelinLibrary{};
  static int libraryStandIn;
  Ravelin.Handle = reinterpret_cast<HMODULE>(&libraryStandIn);
  Ravelin.GetAdapterList = &ThreeAdapters;
  TAdapterWindowStep step([](TNetworkCardListWin& w) {
    w.AdapterList->setCurrentRow(1);
    w.ButtCancel->click();
  });
  WMStartSniffer();
  EXPECT_EQ(step.Shown(), 1);
  EXPECT_EQ(AdapterCount, 3);
  EXPECT_EQ(SelectedAdapter, 0);
  EXPECT_EQ(SnifferRunning, 0) << "no adapter chosen: no capture";
}

}  // namespace
