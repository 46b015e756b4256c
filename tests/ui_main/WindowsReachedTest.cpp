// The small windows of the main program, each opened from the place of the main window where a
// user opens it, and what each shows there.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include <functional>
#include <memory>

#include "app/ui/dialogs/UAddPatchTasksWin.h"
#include "app/ui/main/UDelvoraMain.h"
#include "tests/ui_main/MainWindowFixture.h"

namespace {

class WindowsReached : public mwtest::TShownWindowTest<> {
 protected:
  // Triggers the main window's item of that name and runs step inside the modal window it
  // opens (the active modal widget), then closes that window.
  void WithModal(const char* item, const std::function<void(QWidget&)>& step) {
    auto* a = main->findChild<QAction*>(item);
    ASSERT_NE(a, nullptr) << item;
    bool ran = false;
    QTimer::singleShot(0, [&] {
      QWidget* w = QApplication::activeModalWidget();
      ASSERT_NE(w, nullptr) << item << " opened no window";
      ran = true;
      step(*w);
      w->close();
    });
    a->trigger();
    EXPECT_TRUE(ran) << item;
  }
};

TEST_F(WindowsReached, BatchAddingGivesBothHalvesOfThePatternRoomToType) {
  WithModal("PMenuAddBatch", [](QWidget& w) {
    auto* batch = qobject_cast<TAddPatchTasksWin*>(&w);
    ASSERT_NE(batch, nullptr);
    // Room for an address: most of the window for the part before the number, a good part
    // for the one after it.
    EXPECT_GT(batch->FirstUrl->width(), w.width() / 2);
    EXPECT_GT(batch->EndUrl->width(), w.width() / 8);
  });
}

}  // namespace
