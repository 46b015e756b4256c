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

#include "app/core/InterfaceTexts.h"
#include "app/core/Settings.h"
#include "app/ui/dialogs/USelectLanguageWin.h"
#include "app/ui/dialogs/UShutdownWin.h"
#include "platform/IniFiles.h"

namespace {

class ShutdownLanguageTest : public dlgtest::DialogTest {};

TEST_F(ShutdownLanguageTest, CountdownShutsDownAtZeroThroughTheHookAlone) {
  ASSERT_FALSE(ShutdownAction) << "no test host may hold the real system call";
  int shutdowns = 0;
  ShutdownAction = [&] { ++shutdowns; };
  TShutdownWin w;
  w.FormShow();
  EXPECT_TRUE(w.Timer1.isActive());
  EXPECT_EQ(w.Timer1.interval(), 1000);
  w.Timer1Timer();
  EXPECT_EQ(w.WaitInfo->text().toStdString(), "Quillo will shutdown windows in 29 " + TxtSeconds);
  for (int k = 0; k < 28; ++k) w.Timer1Timer();
  EXPECT_EQ(shutdowns, 0);
  w.Timer1Timer();
  EXPECT_EQ(shutdowns, 1);
  EXPECT_FALSE(w.Timer1.isActive());
  // Cancel stops the count; showing again starts at 30.
  w.FormShow();
  w.ButtCancelClick();
  EXPECT_FALSE(w.Timer1.isActive());
  w.FormShow();
  EXPECT_EQ(w.SecondsLeft, 30);
  w.ButtCloseClick();
  EXPECT_EQ(shutdowns, 2);
  ShutdownAction = nullptr;
}

TEST_F(ShutdownLanguageTest, LanguageChoiceIsStoredForTheNextStart) {
  ForceDirectories(tmp.path() + "Language");
  WriteFile(tmp.path() + "Language/alpha.ini", "[info]\nLanguage= Alpha \n");
  WriteFile(tmp.path() + "Language/beta.ini", "[AllStrings]\n");
  TSelectLanguageWin w;
  w.FormShow();
  ASSERT_EQ(w.LanguageFiles, (std::vector<std::string>{"alpha", "beta"}));
  EXPECT_EQ(w.LanguageList->item(0)->text().toStdString(), "Alpha");
  EXPECT_EQ(w.LanguageList->item(1)->text().toStdString(), "beta");  // no display name: the file's
  w.ButtOKClick();
  EXPECT_FALSE(FileExists(tmp.path() + "vk.ini")) << "nothing chosen, nothing written";
  w.LanguageList->setCurrentRow(1);
  w.ButtOKClick();
  EXPECT_EQ(Language, "beta");
  EXPECT_EQ(TIniFile(tmp.path() + "vk.ini").ReadString("Language", "Language", ""), "beta");
}

}  // namespace
