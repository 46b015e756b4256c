#include <QApplication>

#include "app/ui/dialogs/UDeleteWin.h"
#include "app/ui/dialogs/URenameWin.h"
#include "tests/ui_dialogs/DialogFixture.h"

namespace {

class SmallDialogsTest : public dlgtest::DialogTest {};

TEST_F(SmallDialogsTest, DeleteConfirmationOpensUntickedEveryTime) {
  TDeleteWin w;
  for (bool tick : {true, false}) {
    bool files = !tick;
    bool sawUnticked = false;
    WhileModal(
        [&] {
          sawUnticked = !w.chkDeleteFile->isChecked();
          w.chkDeleteFile->setChecked(tick);
          w.ButtOKClick();
        },
        [&] { EXPECT_TRUE(w.Ask(files)); });
    EXPECT_TRUE(sawUnticked);
    EXPECT_EQ(files, tick);
  }
  bool files = true;
  WhileModal([&] { w.ButtCancelClick(); }, [&] { EXPECT_FALSE(w.Ask(files)); });
  EXPECT_FALSE(files);
}

TEST_F(SmallDialogsTest, RenameRefusesForbiddenCharactersAndTrims) {
  const int i = RawTask("http://h/a.mp3");
  Task(i).LocalName = "a.mp3";
  TRenameWin w;
  for (const char* bad : {"a/b", "a\\b", "c:d", "x*", "q?", "\"", "<", ">", "p|q"}) {
    ui.Clear();
    w.TaskIndex = i;
    w.FormShow();
    w.LocalFileName->setText(bad);
    w.ButtOKClick();
    EXPECT_EQ(Boxes(), std::vector<std::string>{RenameForbiddenMessage}) << bad;
    EXPECT_EQ(Task(i).LocalName, "a.mp3");
  }
  w.TaskIndex = i;
  w.FormShow();
  EXPECT_EQ(w.LocalFileName->text().toStdString(), "a.mp3");
  w.LocalFileName->setText("  new name.mp3 ");
  w.ButtOKClick();
  EXPECT_EQ(Task(i).LocalName, "new name.mp3");
  EXPECT_EQ(w.TaskIndex, 0);
}

}  // namespace
