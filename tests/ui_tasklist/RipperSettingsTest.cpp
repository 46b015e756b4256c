// The ripper edition's settings windows: what the settings window shows, and what both windows
// write into the settings registry key.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "app/core/CaptureFilters.h"
#include "app/core/WindowMessages.h"
#include "app/ui/main/CaptureControl.h"
#include "app/ui/main/RipperSettings.h"
#include "app/ui/main/URipperSettingsWins.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "tests/core/CoreFixture.h"
#include "tests/support/UiFakes.h"
#include "tests/ui_main/MainWindowFixture.h"

namespace {

class RipperSettings : public CoreTest {
 protected:
  // The registry store of a folder of the test's own, so that tests running at the same time
  // never share it.
  void SetUp() override {
    CoreTest::SetUp();
    const std::string configHome = tmp.path() + "config";
    ForceDirectories(configHome);
    const char* old = std::getenv("XDG_CONFIG_HOME");
    hadConfigHome = old != nullptr;
    oldConfigHome = old ? old : "";
    setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
    TRegistry reg;
    reg.DeleteKey("\\Software\\Strevant\\settings");
  }
  void TearDown() override {
    SnifferRunning = 0;
    RunningTaskCount = 0;
    if (hadConfigHome)
      setenv("XDG_CONFIG_HOME", oldConfigHome.c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    CoreTest::TearDown();
  }
  bool hadConfigHome = false;
  std::string oldConfigHome;
  std::string RegText(const char* name) {
    TRegistry reg;
    if (!reg.OpenKeyReadOnly("\\Software\\Strevant\\settings") || !reg.ValueExists(name)) return "<none>";
    return reg.GetDataType(name) == rdInteger ? std::to_string(reg.ReadInteger(name)) : reg.ReadString(name);
  }
  testsupport::TRecordingUi ui;
};

TEST_F(RipperSettings, ShowsTheSettingsAndTheRecordedSites) {
  std::ofstream(AppDir() + "recordedsites") << "  a.example \n\n   \nb.example\n";
  DefaultDownToPath = "/media/rips/";
  AllowRipswf = 1;
  RipAutoFileExt = "";
  SnifferRunning = 1;
  RunningTaskCount = 1;
  const TQuilloSettingsForm f = PrepareQuilloSettings();
  EXPECT_EQ(f.SaveToFolder, "/media/rips/");
  EXPECT_TRUE(f.AllowRipswf);
  EXPECT_EQ(f.FileExtofRipAuto, kDefaultRipAutoFileExt);
  EXPECT_EQ(f.RecordedSites, (std::vector<std::string>{"a.example", "b.example"}));
  EXPECT_FALSE(f.RecordedSitesEnabled);
  EXPECT_FALSE(f.SaveModeEnabled);
  EXPECT_TRUE(f.Offline);
}

TEST_F(RipperSettings, SettingsWindowKeepsTheJobLimitResetsSaveModeAndWritesTheKey) {
  MaxDownTaskQuan = 2;
  SaveDataMode = 1;
  TQuilloSettingsForm f;
  f.SaveToFolder = "  /media/rips ";
  f.FileExtofRipAuto = " .mp4 .flv ";
  f.AllowRipswf = true;
  f.MaxJobs = 3;  // hidden, not read
  SaveQuilloSettings(f);
  EXPECT_EQ(MaxDownTaskQuan, 2);  // the user's limit, not a built-in one
  EXPECT_EQ(SaveDataMode, 0);
  EXPECT_EQ(TAllowFileType.back(), ".swf");
  EXPECT_EQ(RegText("SaveTo"), "/media/rips");  // no separator added here
  EXPECT_EQ(RegText("MaxJobs"), "2");
  EXPECT_EQ(RegText("SaveDataMode"), "0");
  EXPECT_EQ(RegText("RipAutoFileExt"), ".MP4 .FLV ");
  EXPECT_EQ(RegText("AllowRipswf"), "1");
  EXPECT_EQ(CountPosted(WM_START_QUEUED_TASKS), 1);

  f.FileExtofRipAuto = "";
  f.AllowRipswf = false;
  RunningTaskCount = 5;  // as many run as may: nothing to start
  SaveQuilloSettings(f);
  EXPECT_EQ(RegText("RipAutoFileExt"), " ");
  EXPECT_EQ(RegText("AllowRipswf"), "0");
  EXPECT_EQ(TAllowFileType.back(), "");
  EXPECT_EQ(CountPosted(WM_START_QUEUED_TASKS), 1);
}

TEST_F(RipperSettings, PreferencesNeedAFolderAndKeepTheJobCount) {
  MaxDownTaskQuan = 3;
  EXPECT_FALSE(SavePreferences("   ", true));
  EXPECT_EQ(RegText("SaveTo"), "<none>");
  ASSERT_EQ(ui.Calls(testsupport::TRecordingUi::TCallKind::MessageBox).size(), 1u);
  EXPECT_EQ(ui.Calls(testsupport::TRecordingUi::TCallKind::MessageBox)[0].Text,
            "<save files to > field can not be empty");

  ASSERT_TRUE(SavePreferences(" /media/rips ", false));
  EXPECT_EQ(DefaultDownToPath, "/media/rips/");
  EXPECT_EQ(RegText("SaveTo"), "/media/rips/");
  EXPECT_EQ(RegText("MaxJobs"), "3");
  EXPECT_EQ(RegText("AllowRipswf"), "0");
  EXPECT_EQ(RegText("RipAutoFileExt"), "<none>");
  EXPECT_EQ(CountPosted(WM_START_QUEUED_TASKS), 1);
}

TEST_F(RipperSettings, WindowsShowAndSaveTheirFields) {
  mwtest::EnsureQtApplication();
  std::ofstream(AppDir() + "recordedsites") << "site.example\n";
  DefaultDownToPath = "/media/old/";
  AllowRipswf = 0;
  TQuilloSettingsWin w;
  w.FormShow();
  EXPECT_EQ(w.SaveToFolder->text().toStdString(), "/media/old/");
  EXPECT_EQ(w.RecordedSites->toPlainText().toStdString(), "site.example");
  w.SaveToFolder->setText("/media/new");
  w.CBoxAllowRipswf->setChecked(true);
  w.FileExtofRipAuto->setText(".mp3");
  w.ButtOKClick();
  EXPECT_EQ(RegText("SaveTo"), "/media/new");
  EXPECT_EQ(RegText("RipAutoFileExt"), ".MP3 ");
  EXPECT_EQ(RegText("AllowRipswf"), "1");

  TPreferencesWin p;
  p.FormShow();
  EXPECT_TRUE(p.CBoxAllowRipswf->isChecked());
  p.SaveToFolder->setText("");
  p.ButtOKClick();  // refused: the window stays open, nothing written
  EXPECT_EQ(RegText("SaveTo"), "/media/new");
  p.SaveToFolder->setText("/media/pref");
  p.ButtOKClick();
  EXPECT_EQ(RegText("SaveTo"), "/media/pref/");
}

}  // namespace
