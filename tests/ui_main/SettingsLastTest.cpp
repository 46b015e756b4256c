// What the user sets lasts across a restart of the program on a fresh install: the options of
// the options dialog from its first OK on, the language choice, and the main window's size and
// maximised state. Each test starts the program in an empty program folder, sets something the
// way a user does, leaves through the exit path and starts the program again over the same
// folders.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QTimer>

#include <memory>

#include "app/core/ProgramStart.h"
#include "app/core/Settings.h"
#include "app/ui/dialogs/USelectLanguageWin.h"
#include "app/ui/dialogs/UVKPropertiesWin.h"
#include "app/ui/main/UDelvoraMain.h"
#include "platform/Files.h"
#include "platform/IniFiles.h"
#include "tests/ui_main/MainWindowFixture.h"

namespace {

class SettingsLast : public mwtest::TShownWindowTest<> {
 protected:
  void TearDown() override {
    FreeVKPropertiesWin();
    TShownWindowTest::TearDown();
  }

  // Exit as the user does, then a new start of the program over the same folders.
  void Restart() {
    main->DownButExitClick();
    FreeVKPropertiesWin();
    main.reset();
    mwtest::TakeQueuedMessages();
    mwtest::ResetRunState();
    ASSERT_EQ(PrepareProgram({}), TStartupResult::Ready);
    AutoCheckNewVer = 0;
    main = mwtest::ShownMainWindow();
  }

  // Opens the options dialog from the menu and runs step inside it (the dialog is modal).
  void WithOptions(const std::function<void(TVKPropertiesWin&)>& step) {
    bool ran = false;
    QTimer::singleShot(0, [&] {
      ASSERT_NE(VKPropertiesWin, nullptr);
      ran = true;
      step(*VKPropertiesWin);
      if (VKPropertiesWin->isVisible()) VKPropertiesWin->reject();
    });
    main->PMenuOptions->trigger();
    ASSERT_TRUE(ran);
  }

};

TEST_F(SettingsLast, TheFirstOkOfTheOptionsMakesTheSettingsFileAndARestartShowsTheChoice) {
  ASSERT_FALSE(FileExists(SettingsIniPath())) << "a fresh install has no settings file";
  WithOptions([](TVKPropertiesWin& w) {
    ASSERT_FALSE(w.DispSizeUnit->isChecked());
    w.DispSizeUnit->setChecked(true);
    w.ButtOKClick();
  });
  EXPECT_TRUE(FileExists(DataDir() + "vk.ini"));

  Restart();
  EXPECT_EQ(DispSizeUnit, 1);
  WithOptions([](TVKPropertiesWin& w) { EXPECT_TRUE(w.DispSizeUnit->isChecked()); });
}

TEST_F(SettingsLast, TheLanguageChosenInTheHelpMenuIsTheOneTheNextStartReads) {
  folders->InstallLanguage("[info]\nLanguage=Deutsch\n[AllStrings]\n", "svdeu.ini");
  auto* item = main->findChild<QAction*>("Language1");
  ASSERT_NE(item, nullptr);
  std::vector<std::string> rows;
  QTimer::singleShot(0, [&] {
    ASSERT_NE(SelectLanguageWin, nullptr);
    for (int k = 0; k < SelectLanguageWin->LanguageList->count(); ++k)
      rows.push_back(SelectLanguageWin->LanguageList->item(k)->text().toStdString());
    SelectLanguageWin->LanguageList->setCurrentRow(0);
    SelectLanguageWin->ButtOKClick();
  });
  item->trigger();
  // One row per language file, each with its name: no empty row.
  EXPECT_EQ(rows, (std::vector<std::string>{"Deutsch", "English"}));
  EXPECT_EQ(TIniFile(SettingsIniPath()).ReadString("Language", "Language", ""), "svdeu");

  Restart();
  EXPECT_EQ(Language, "svdeu");
}

TEST_F(SettingsLast, TheWindowComesBackAtTheSizeItWasLeftAtAndMaximisedWhenItWas) {
  ASSERT_EQ(main->size(), QSize(700, 450));
  main->resize(1200, 900);
  QApplication::processEvents();
  Restart();
  EXPECT_EQ(main->size(), QSize(1200, 900));
  EXPECT_FALSE(main->isMaximized());

  main->resize(800, 500);
  main->showMaximized();
  QApplication::processEvents();
  Restart();
  EXPECT_TRUE(main->isMaximized());
  main->showNormal();
  QApplication::processEvents();
  EXPECT_EQ(main->size(), QSize(800, 500)) << "the size it had before it was maximised";
}

}  // namespace
