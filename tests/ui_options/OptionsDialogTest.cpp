// The options dialog: its pages and openers, the corrections of its number boxes, the protocol
// lists, and OK: every option written in table order and read back after a restart, a failed
// write that keeps the dialog open, the autostart entry and the start of queued tasks.
#include <QLineEdit>
#include <QSpinBox>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "app/headless/HeadlessHost.h"
#include "app/ui/dialogs/OptionsLogic.h"
#include "app/core/WindowMessages.h"
#include "platform/IniFiles.h"
#include "platform/Process.h"
#include "tests/ui_options/OptionsFixture.h"

namespace {

std::string FileText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void MakeFile(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

// Types value into a number box and leaves it.
void TypeAndLeave(QSpinBox* box, int value) {
  box->setValue(value);
  emit box->editingFinished();
}

}  // namespace

TEST(OptionsLogic, SpinCorrectionsOnLeaving) {
  struct Case {
    TOptionSpin spin;
    int typed, shown;
  } cases[] = {
      {TOptionSpin::ConnectTimeout, 9, 10},     {TOptionSpin::ConnectTimeout, 10, 10},
      {TOptionSpin::GetDataTimeOut, 19, 20},    {TOptionSpin::GetDataTimeOut, 300, 300},
      {TOptionSpin::RetryWaitTime, 0, 1},       {TOptionSpin::RetryWaitTime, 1, 1},
      {TOptionSpin::MaxReConnQuan, -1, 1},      {TOptionSpin::MaxReConnQuan, 0, 0},
      {TOptionSpin::MaxReConnQuan, 120, 99},    {TOptionSpin::MaxReConnQuan, 99, 99},
      {TOptionSpin::MaxFluxValue, 0, 1},        {TOptionSpin::MMSServerPort, -1, 1755},
      {TOptionSpin::MMSServerPort, 0, 0},       {TOptionSpin::RTSPServerPort, -5, 554},
      {TOptionSpin::DefaultPellsQuan, 0, 1},    {TOptionSpin::DefaultPellsQuan, 9, 8},
      {TOptionSpin::DefaultPellsQuan, 8, 8},    {TOptionSpin::MaxDownTaskQuan, -1, 1},
      {TOptionSpin::MaxDownTaskQuan, 0, 0},     {TOptionSpin::MaxDownTaskQuan, 12, 5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClampOptionSpin(c.spin, c.typed, 5), c.shown) << static_cast<int>(c.spin) << " typed " << c.typed;
  EXPECT_EQ(ClampSearchSites(0), 8);
  EXPECT_EQ(ClampSearchSites(9), 8);
  EXPECT_EQ(ClampSearchSites(3), 3);
  EXPECT_EQ(ClampSearchRecords(-1), 10);
  EXPECT_EQ(ClampSearchRecords(5000), 1000);
  EXPECT_EQ(ClampSearchRecords(0), 0);
}

TEST(OptionsLogic, ProtocolListCodec) {
  std::vector<TProtocolEntry> wm = DecodeWMProtocols("231", "101");
  ASSERT_EQ(wm.size(), 3u);
  EXPECT_EQ(wm[0], (TProtocolEntry{"MMS/MMST/MMSU", true}));
  EXPECT_EQ(wm[1], (TProtocolEntry{"RTSP", false}));
  EXPECT_EQ(wm[2], (TProtocolEntry{"HTTP", true}));
  std::string order, used;
  EncodeWMProtocols({{"RTSP", false}, {"HTTP", true}, {"MMS/MMST/MMSU", false}}, order, used);
  EXPECT_EQ(order, "312");
  EXPECT_EQ(used, "010");
  EncodeWMProtocols({{"HTTP", true}, {"MMS/MMST/MMSU", true}, {"RTSP", true}}, order, used);
  EXPECT_EQ(order, "123");
  EncodeRMProtocols({{"PNM", true}, {"RTSP", true}, {"HTTP", true}}, order, used);
  EXPECT_EQ(order, "431");
  EXPECT_EQ(used, "111");
  std::vector<TProtocolEntry> rm = DecodeRMProtocols("31", "");
  EXPECT_EQ(rm[0].Text, "RTSP");
  EXPECT_EQ(rm[1].Text, "HTTP");
  EXPECT_EQ(rm[2].Text, "PNM");  // a missing digit is the third protocol
  EXPECT_FALSE(rm[0].Checked);
}

TEST(OptionsLogic, MonitorFileAndTimesAndCharsets) {
  EXPECT_TRUE(MonitorFileLines("").empty());
  EXPECT_EQ(MonitorFileLines("zip  mp3"), (std::vector<std::string>{"ZIP", "MP3"}));
  EXPECT_EQ(MonitorFileFromLines({" ZIP ", "", "MP3"}), "ZIP  MP3");
  int h = 0, m = 0, s = 0;
  EXPECT_TRUE(ParseSettingTime("070509", h, m, s));
  EXPECT_EQ(h * 10000 + m * 100 + s, 70509);
  EXPECT_FALSE(ParseSettingTime("", h, m, s));
  EXPECT_FALSE(ParseSettingTime("256000", h, m, s));
  EXPECT_EQ(FontLabelText(134, "Arial", 9), "Charset: GB2312_CHARSET, Font: Arial, Size: 9");
  EXPECT_EQ(CharsetName(7), "ANSI_CHARSET");
  EXPECT_EQ(CharsetName(255), "OEM_CHARSET");
}

TEST_F(OptionsTest, OpenPageSelectsThePageAndTheControl) {
  struct Case {
    int openPage;
    const char* title;
    const char* focus;
  } cases[] = {
      {0, "General", nullptr},        {3, "Site Manager", nullptr},          {4, "Podcast", nullptr},
      {5, "Harvo", nullptr},          {6, "General", nullptr},               {7, "General", nullptr},
      {21, "Program Locations", "Viewerprogram"},      {22, "Program Locations", "Mmsplayerprogram"},
      {23, "Program Locations", "Realplayerprogram"},  {24, "Program Locations", "Pictureviewerprogram"},
      {25, "Program Locations", "ScanProgram"},        {26, "Program Locations", "WinampProgram"},
      {27, "Program Locations", "QuickTimeProgram"},
  };
  for (const Case& c : cases) {
    Show(c.openPage);
    EXPECT_EQ(T(win->OptionTitle->text()), std::string("    ") + c.title) << c.openPage;
    EXPECT_EQ(win->Panels->currentIndex(), win->OptionTree->indexOfTopLevelItem(win->OptionTree->currentItem()));
    if (c.focus) EXPECT_EQ(T(win->focusWidget()->objectName()), c.focus) << c.openPage;
    win->reject();
    EXPECT_EQ(win->OpenPage, 0);  // every close resets the request
  }
  EXPECT_EQ(win->OptionTree->topLevelItemCount(), 13);
}

TEST_F(OptionsTest, OpenSiteDialogPostsTheSiteMessage) {
  Show(3, true);
  EXPECT_EQ(CountPosted(WM_SHOW_SITE_WIN), 1);
  win->reject();
  EXPECT_FALSE(win->OpenSiteDialog);
}

TEST_F(OptionsTest, NumberBoxesAreCorrectedWhenLeft) {
  Show();
  TypeAndLeave(win->MaxReConnQuan, 120);
  EXPECT_EQ(win->MaxReConnQuan->value(), 99);
  TypeAndLeave(win->MaxDownTaskQuan, 12);
  EXPECT_EQ(win->MaxDownTaskQuan->value(), MaxDownTaskLimit);
  TypeAndLeave(win->ConnectTimeout, 3);
  EXPECT_EQ(win->ConnectTimeout->value(), 10);
  TypeAndLeave(win->DefaultPellsQuan, 0);
  EXPECT_EQ(win->DefaultPellsQuan->value(), 1);
  TypeAndLeave(win->RTSPServerPort, -2);
  EXPECT_EQ(win->RTSPServerPort->value(), 554);
}

TEST_F(OptionsTest, ShowingFillsTheControlsFromTheSettings) {
  WMProtocolList = "231";
  WMProtocolUsed = "101";
  MonitorFile = "zip  mp3";
  CBoxCreateSubFolder_2 = 1;
  CBoxCreateSubFolder_3 = 1;
  ClientCommColor = 0x123456;
  Charset = 134;
  Defaultauthentication = 0;
  Show();
  EXPECT_EQ(T(win->WMProtocolsList->item(0)->text()), "MMS/MMST/MMSU");
  EXPECT_EQ(T(win->WMProtocolsList->item(1)->text()), "RTSP");
  EXPECT_EQ(win->WMProtocolsList->item(1)->checkState(), Qt::Unchecked);
  EXPECT_EQ(T(win->WMProtocolsList->item(2)->text()), "HTTP");
  EXPECT_EQ(T(win->MonitorFiletype->toPlainText()), "ZIP\nMP3");
  // The second box's click handler unchecks the first one.
  EXPECT_FALSE(win->CBoxCreateSubFolder_2->isChecked());
  EXPECT_TRUE(win->CBoxCreateSubFolder_3->isChecked());
  EXPECT_EQ(TVKPropertiesWin::PanelColor(win->ClientCommColor), 0x123456);
  EXPECT_EQ(T(win->FontLabel->text()), "Charset: GB2312_CHARSET, Font: Arial, Size: 8");
  EXPECT_TRUE(win->DefaultAuthName->isReadOnly());
  // The display-module boxes start checked, so a first OK hides no page button.
  EXPECT_TRUE(win->CBoxDispSnifferModule->isChecked());
  EXPECT_TRUE(win->CBoxDispConverterModule->isChecked());
  EXPECT_FALSE(win->CBoxDispSnifferModule->isEnabled());
}

TEST_F(OptionsTest, UncheckingTheLastProtocolIsRefused) {
  WMProtocolList = "231";
  WMProtocolUsed = "001";
  RMProtocolUsed = "100";
  Show();
  win->WMProtocolsList->item(2)->setCheckState(Qt::Unchecked);
  win->RMProtocolsList->item(0)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"You must select a protocol to record windows media",
                                                  "You must select a protocol to record Real Media"}));
  // The first entry is checked again, whatever was unchecked.
  EXPECT_EQ(win->WMProtocolsList->item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(win->WMProtocolsList->item(2)->checkState(), Qt::Unchecked);
  EXPECT_EQ(win->RMProtocolsList->item(0)->checkState(), Qt::Checked);
}

TEST_F(OptionsTest, ProtocolMovesCarryTheirMarks) {
  WMProtocolList = "231";
  WMProtocolUsed = "100";
  Show();
  win->WMProtocolsList->setCurrentRow(0);
  win->ButtWMDownClick();
  EXPECT_EQ(win->WMProtocolsList->currentRow(), 1);
  EXPECT_EQ(T(win->WMProtocolsList->item(1)->text()), "MMS/MMST/MMSU");
  EXPECT_EQ(win->WMProtocolsList->item(1)->checkState(), Qt::Checked);
  win->ButtWMDownClick();
  win->ButtWMDownClick();  // at the end: nothing
  EXPECT_EQ(win->WMProtocolsList->currentRow(), 2);
  EXPECT_TRUE(Messages().empty());
  win->ButtOKClick();
  EXPECT_EQ(WMProtocolList, "312");
  EXPECT_EQ(WMProtocolUsed, "001");
}

TEST_F(OptionsTest, OkWithoutTheFileAppliesAndMakesTheFile) {
  Show();
  win->ConnectTimeout->setValue(77);
  win->ScanProgram->setText("  \"/usr/bin/scan\"  ");
  win->MaxSearchWebsitesCount->setValue(0);
  win->MaxSearchRecords->setValue(5000);
  win->DefaultCategoryTree->setCurrentIndex(-1);
  win->ButtOKClick();
  EXPECT_TRUE(win->LastOkCompleted());
  EXPECT_EQ(TIniFile(SettingsIniPath()).ReadString("General", "ConnectTimeout", ""), "77");
  EXPECT_EQ(ConnectTimeout, 77);
  EXPECT_EQ(ScanProgram, "/usr/bin/scan");
  EXPECT_EQ(MaxWebsitesValue, 8);
  EXPECT_EQ(MaxSearchRecords, 1000);
  EXPECT_EQ(DefaultCategoryTree, "30");
  EXPECT_FALSE(win->isVisible());
  // Shown again, the corrected search values are what the dialog shows.
  Show();
  EXPECT_EQ(win->MaxSearchWebsitesCount->value(), 8);
}

TEST_F(OptionsTest, OkWritesEveryOptionAndARestartReadsThemBack) {
  Show();
  // A value off its start value in every kind of control.
  win->DispSizeUnit->setChecked(true);
  win->MinimizeAtStart->setChecked(true);
  win->RButMondayIsFirstDay->setChecked(true);
  win->CBoxDispPodcastModule->setChecked(false);
  win->MaxDownTaskQuan->setValue(3);
  win->LimitRetryQuan->setChecked(false);
  win->MaxReConnQuan->setValue(42);
  win->ConnectTimeout->setValue(33);
  win->GetDataTimeOut->setValue(44);
  win->RetryWaitTime->setValue(7);
  win->Ftp_AsciiFileType->setText(" txt;nfo; ");
  win->PassiveMode->setChecked(false);
  win->AgentList->setCurrentIndex(0);
  win->UserDefineAgent->setText("Agent/1.0");
  win->MonitorIE->setChecked(true);
  win->MonitorFiletype->setPlainText("zip\nrar");
  win->MonitorFirefox->setChecked(true);
  win->MaxFluxValue->setValue(64);
  TVKPropertiesWin::SetPanelColor(win->ErrorColor, clRed);
  TVKPropertiesWin::SetPanelColor(win->StatusColor, 0x123456);
  win->UseProxyInFTP->setChecked(true);
  win->FTPProxyServer->setText("proxy.local");
  win->FTPProxyPort->setText("3128");
  win->FTPProxyUser->setText("pu");
  win->FTPProxyPass->setText("proxy-secret-1");
  win->StreamBandWidth->setCurrentIndex(3);
  win->MMSServerPort->setValue(1756);
  win->StreamMediaFinishRate->setValue(90);
  win->CBoxReadCookie->setChecked(true);
  win->WMProtocolsList->setCurrentRow(0);
  win->ButtWMDownClick();
  win->WinampProgram->setText("\"/opt/amp\"");
  win->VirusCheckFiles->setChecked(true);
  win->DefaultDownToPath->setText("  " + QString::fromStdString(saveDir) + "x ");
  win->DefaultPellsQuan->setValue(4);
  win->Defaultauthentication->setChecked(true);
  win->DefaultAuthName->setText(" me ");
  win->DefaultAuthPassword->setText("default-secret-2");
  win->RButDefaultDown1->setChecked(true);
  win->CheckSplitTagSongs->setChecked(true);
  win->CBoxCheckNewEpisodes->setCurrentIndex(1);
  win->CBoxDownloadPodcastsMode->setCurrentIndex(2);
  win->CBoxAddTimeToLocalFileName->setChecked(true);
  win->DownloadImmeFlv->setChecked(true);
  win->CheckEnableScheStart->setChecked(true);
  win->SchedulerStartTimer->setTime(QTime(7, 5, 9));
  win->ScheludeWeek[6]->setChecked(true);
  win->MaxSearchWebsitesCount->setValue(3);
  win->MaxSearchRecords->setValue(200);
  win->ButtOKClick();
  ASSERT_TRUE(win->LastOkCompleted());

  // The keys, in table order, in the file.
  const std::string text = FileText(SettingsIniPath());
  std::vector<std::string> fileKeys, tableKeys;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && line[0] != '[' && line.find('=') != std::string::npos)
      fileKeys.push_back(line.substr(0, line.find('=')));
  for (SettingId id : OptionsDialogSettings) tableKeys.push_back(SettingInfo(id).Key);
  EXPECT_EQ(fileKeys, tableKeys);
  TMemIniFile ini(SettingsIniPath());
  EXPECT_EQ(ini.ReadString("StreamMedia", "WMProtocolList", ""), "321");
  EXPECT_EQ(ini.ReadString("Scheduler", "SchedulerStartTimer", ""), "070509");
  EXPECT_EQ(ini.ReadString("Display", "ErrorColor", ""), "clRed");
  EXPECT_EQ(ini.ReadString("Display", "StatusColor", ""), "$00123456");
  EXPECT_EQ(ini.ReadString("Monitor", "MonitorFile", ""), "zip rar");
  EXPECT_EQ(ini.ReadString("ProgramLocations", "Winampprogram", ""), "/opt/amp");
  EXPECT_EQ(ini.ReadString("Default", "DefaultDownToPath", ""), saveDir + "x/");
  // Passwords never stand in the file in the clear.
  EXPECT_EQ(text.find("proxy-secret-1"), std::string::npos);
  EXPECT_EQ(text.find("default-secret-2"), std::string::npos);

  // What each option is now, then a fresh start of the program over the same folder.
  std::vector<std::string> before;
  for (SettingId id : OptionsDialogSettings) before.push_back(SettingWrittenText(SettingInfo(id)));
  ResetSettingsToStart();
  ASSERT_EQ(FTPProxyPass, "");
  {
    THeadlessOptions o;
    o.AppDir = AppDir();
    THeadlessHost host(o);
    size_t k = 0;
    for (SettingId id : OptionsDialogSettings) {
      EXPECT_EQ(SettingWrittenText(SettingInfo(id)), before[k]) << SettingInfo(id).Key;
      ++k;
    }
    EXPECT_EQ(FTPProxyPass, "proxy-secret-1");
    EXPECT_EQ(DefaultAuthName, " me ");
    EXPECT_EQ(MaxDownTaskQuan, 3);
    EXPECT_EQ(DispPodcastModule, 0);
  }
  SetAppDir(tmp.path());
}

TEST_F(OptionsTest, AFailedWriteKeepsTheDialogOpen) {
  // A settings file that exists but cannot be read is never written over, whatever the rights
  // of the test: here one that fails every read.
  ASSERT_EQ(symlink("/proc/self/mem", SettingsIniPath().c_str()), 0);
  win->open();
  QCoreApplication::processEvents();
  win->ConnectTimeout->setValue(99);
  win->EditFontName = "Serif";
  win->ButtOKClick();
  EXPECT_FALSE(win->LastOkCompleted());
  EXPECT_EQ(Messages(), std::vector<std::string>{"Unable to write to " + SettingsIniPath()});
  EXPECT_TRUE(win->isVisible());
  EXPECT_TRUE(win->ButtOK->isEnabled());
  // The font was taken before the first key; the keys after it keep their old values.
  EXPECT_EQ(FontName, "Serif");
  EXPECT_EQ(ConnectTimeout, 60);
  // The cause mended, OK can be pressed again.
  DeleteFile(SettingsIniPath());
  MakeFile(SettingsIniPath(), "");
  win->ButtOKClick();
  EXPECT_TRUE(win->LastOkCompleted());
  EXPECT_EQ(ConnectTimeout, 99);
}

TEST_F(OptionsTest, AutostartEntryFollowsTheBox) {
  Show();
  win->StartVKWhenWindowsStart->setChecked(true);
  win->ButtOKClick();
  ASSERT_TRUE(AutostartExists(kAutostartName));
  EXPECT_EQ(AutostartFilePath(kAutostartName), configHome + "/autostart/Varnock.desktop");
  EXPECT_NE(FileText(AutostartFilePath(kAutostartName)).find(QCoreApplication::applicationFilePath().toStdString()),
            std::string::npos);
  Show();
  win->StartVKWhenWindowsStart->setChecked(false);
  win->ButtOKClick();
  EXPECT_FALSE(AutostartExists(kAutostartName));
}

TEST_F(OptionsTest, RaisingTheTaskLimitStartsQueuedTasks) {
  struct Case {
    int before, after, running;
    int posts;
  } cases[] = {{2, 4, 2, 1}, {4, 2, 0, 0}, {4, 2, 1, 0}, {2, 3, 3, 0}, {3, 3, 0, 0}, {1, 5, 0, 1}};
  for (const Case& c : cases) {
    posted.clear();
    MaxDownTaskQuan = c.before;
    RunningTaskCount = c.running;
    Show();
    win->MaxDownTaskQuan->setValue(c.after);
    win->ButtOKClick();
    EXPECT_EQ(CountPosted(WM_START_QUEUED_TASKS), c.posts) << c.before << "->" << c.after << " running " << c.running;
  }
  RunningTaskCount = 0;
}
