#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/Settings.h"
#include "app/engine/UrlKinds.h"
#include "platform/Files.h"
#include "platform/IniFiles.h"
#include "platform/Registry.h"
#include "platform/SecretStore.h"
#include "platform/Strings.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::WriteWholeFile;

using testsupport::TempDir;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<SettingId> AllSettings() {
  std::vector<SettingId> ids;
  for (int i = 0; i < SettingCount; ++i) ids.push_back(static_cast<SettingId>(i));
  return ids;
}

// Every test runs with its own program folder and its own registry store.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetAppDir(app_.path());
    SetConfigDir(config_.path());
    ResetSettingsToStart();
    DefaultDownToPath = "/home/user/Documents/Strevant/";
  }
  std::string Ini() const { return app_ / "vk.ini"; }
  void WriteAll(IniCreate create = IniCreate::Always) {
    std::vector<SettingId> ids = AllSettings();
    ASSERT_TRUE(WriteSettingsIni(ids, create));
  }

  TempDir app_;
  TempDir config_;
};

TEST_F(SettingsTest, TableHasEveryKeyOnceWithItsOwnGlobal) {
  EXPECT_EQ(SettingCount, 155);
  EXPECT_EQ(OptionsDialogSettings.size(), 124u);
  std::set<std::string> keys;
  std::set<const void*> globals;
  std::set<std::string> sections;
  for (int i = 0; i < SettingCount; ++i) {
    const SettingDesc& d = SettingsTable[i];
    EXPECT_TRUE(keys.insert(LowerCase(std::string(d.Section) + "/" + d.Key)).second) << d.Key;
    EXPECT_TRUE(globals.insert(d.Global).second) << d.Key;
    sections.insert(d.Section);
  }
  EXPECT_EQ(sections.size(), 16u);
  EXPECT_EQ(FindSetting("default", "defaultpellsquan"), &SettingInfo(SettingId::DefaultPellsQuan));
  EXPECT_EQ(FindSetting("General", "DefaultPellsQuan"), nullptr);
  EXPECT_EQ(&HarvoDownloadImmediately, &DownloadImmediately);
}

TEST_F(SettingsTest, StartValues) {
  ResetSettingsToStart();
  EXPECT_EQ(FontName, "Arial");
  EXPECT_EQ(FontSize, 8);
  EXPECT_EQ(MinDataBlock, 200);
  EXPECT_EQ(MaxDownTaskQuan, MaxDownTaskLimit);
  EXPECT_EQ(DisableBalloon, 1);
  EXPECT_EQ(WMProtocolList, "231");
  EXPECT_EQ(RMProtocolList, "314");
  EXPECT_EQ(MMSServerPort, 1755);
  EXPECT_EQ(RTSPServerPort, 554);
  EXPECT_EQ(StreamMediaFinishRate, 97);
  EXPECT_EQ(Ftp_AsciiFileType, "txt;htm;html;");
  EXPECT_EQ(DefaultCategoryTree, "30");
  EXPECT_EQ(RButDefaultDown, 1);
  EXPECT_EQ(CheckNewEpisodes, 3);
  EXPECT_EQ(DownloadMode, 1);
  EXPECT_EQ(Language, "sveng.ini");
  EXPECT_EQ(DefaultDownToPath, DefaultSaveFolder());
  EXPECT_TRUE(EndsText("/Strevant/", DefaultDownToPath));
}

// The whole table written from the start values into a new file.
TEST_F(SettingsTest, GoldenFileFromStartValues) {
  WriteAll();
  std::string golden = ReadFile(testsupport::SourcePath("tests/settings/golden/vk_start.ini"));
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(ReadFile(Ini()), golden);
  struct stat st {};
  ASSERT_EQ(stat(Ini().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SettingsTest, WriteReadWriteIsByteStable) {
  FontName = "  Courier New";
  DefaultAuthName = " padded name ";
  HTTPProxyPass = "s3cret";
  DefaultAuthPassword = "other secret";
  ClientCommColor = 0x00123456;
  SchedulerStartTimer = FormatSettingTime(7, 5, 9);
  UserDefineAgent = "\"quoted\"";
  WriteAll();
  std::string first = ReadFile(Ini());
  LoadSettings();
  EXPECT_EQ(FontName, "  Courier New");
  EXPECT_EQ(DefaultAuthName, " padded name ");
  EXPECT_EQ(HTTPProxyPass, "s3cret");
  WriteAll();
  EXPECT_EQ(ReadFile(Ini()), first);
}

TEST_F(SettingsTest, PasswordsAreNeverWrittenInClear) {
  HTTPProxyPass = "hunter2-proxy";
  DefaultAuthPassword = "hunter2-login";
  WriteAll();
  std::string text = ReadFile(Ini());
  EXPECT_EQ(text.find("hunter2"), std::string::npos);
  TMemIniFile ini(Ini());
  EXPECT_NE(ini.ReadString("Proxy", "HTTPProxyPass", ""), "");
  HTTPProxyPass.clear();
  DefaultAuthPassword.clear();
  ASSERT_TRUE(ReadSettingsIni(Ini()));
  EXPECT_EQ(HTTPProxyPass, "hunter2-proxy");
  EXPECT_EQ(DefaultAuthPassword, "hunter2-login");
}

// A password typed into the file by hand is taken as it stands and protected when written.
TEST_F(SettingsTest, PlainPasswordInTheFileIsProtectedOnRewrite) {
  WriteWholeFile(Ini(), "[Proxy]\nFTPProxyPass=typed-by-hand\n");
  LoadSettings();
  EXPECT_EQ(FTPProxyPass, "typed-by-hand");
  ASSERT_TRUE(WriteSettingsIni({SettingId::FTPProxyPass}, IniCreate::OnlyIfExists));
  std::string stored = TMemIniFile(Ini()).ReadString("Proxy", "FTPProxyPass", "");
  EXPECT_TRUE(IsProtectedSecret(stored));
  EXPECT_EQ(UnprotectSecret(stored), "typed-by-hand");
}

// Each value form read back from a file as a user or an older writer left it.
TEST_F(SettingsTest, ReadBackOfEveryValueForm) {
  struct Case {
    const char* section;
    const char* key;
    const char* inFile;
    const char* writtenAgain;
  };
  const Case cases[] = {
      {"General", "DispSizeUnit", "1", "1"},                       // flag
      {"General", "MinimizeAtStart", "7", "1"},                    // any other number is on
      {"General", "ConnectTimeout", "120", "120"},                 // integer
      {"General", "ConnectTimeout", "3", "10"},                    // at least 10
      {"General", "GetDataTimeOut", "5", "20"},                    // at least 20
      {"General", "RetryWaitTime", "0", "1"},                      // at least 1
      {"General", "MaxReConnQuan", "150", "99"},                   // 0..99
      {"General", "MaxDownTaskQuan", "9", "5"},                    // 0..MaxDownTaskLimit
      {"Default", "DefaultPellsQuan", "12", "8"},                  // 1..8
      {"StreamMedia", "StreamBandWidth", "-3", "-3"},              // negative numbers
      {"General", "FontName", "Courier New", "Courier New"},       // text
      {"Proxy", "HTTPProxyServer", "  proxy.local  ", "proxy.local"},  // trimmed text
      {"ProgramLocations", "ScanProgram", "/opt/a\"b/scan", "/opt/ab/scan"},  // quotes removed
      {"Default", "DefaultDownToPath", "/data/dl", "/data/dl/"},   // folder ends in "/"
      {"Default", "DefaultCategoryTree", "42", "42"},              // category id
      {"Display", "ClientCommColor", "clBlue", "clBlue"},          // colour identifier
      {"Display", "ServerCommColor", "clbtnface", "clBtnFace"},    // identifiers in any case
      {"Display", "StatusColor", "$00112233", "$00112233"},        // colour number
      {"Display", "ErrorColor", "255", "clRed"},                   // decimal colour
      {"Scheduler", "SchedulerStartTimer", "070509", "070509"},    // time
      {"StreamMedia", "WMProtocolList", "312", "312"},             // protocol order
      {"StreamMedia", "RMProtocolList", "431", "431"},
      {"StreamMedia", "WMProtocolUsed", "010", "010"},             // protocol use
      {"Search", "MaxWebsitesValue", "0", "8"},                    // 1..8, else 8
      {"Search", "MaxWebsitesValue", "9", "8"},
      {"Search", "MaxWebsitesValue", "3", "3"},
      {"Search", "MaxSearchRecords", "5000", "1000"},              // above 1000 is 1000
      {"Search", "MaxSearchRecords", "-1", "10"},                  // below 0 is 10
      {"Language", "Language", "deutsch", "deutsch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.inFile);
    ResetSettingsToStart();
    WriteWholeFile(Ini(), std::string("[") + c.section + "]\n" + c.key + "=" + c.inFile + "\n");
    ASSERT_TRUE(ReadSettingsIni(Ini()));
    const SettingDesc* d = FindSetting(c.section, c.key);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(SettingWrittenText(*d), c.writtenAgain);
  }
}

// A value that is not of its key's form gives that key its start value and nothing else.
TEST_F(SettingsTest, MalformedValueFallsBackToStartValue) {
  struct Case {
    const char* section;
    const char* key;
    std::string inFile;
  };
  const Case cases[] = {
      {"General", "ConnectTimeout", "sixty"},
      {"General", "ConnectTimeout", ""},
      {"General", "DisableBalloon", "yes"},
      {"Podcast", "CheckNewEpisodes", "x3"},
      {"Display", "ClientCommColor", "clNoSuchColour"},
      {"Display", "ClientCommColor", "$123456789"},
      {"Scheduler", "SchedulerStartTimer", "256000"},
      {"Scheduler", "SchedulerStopTimer", "7:05"},
      {"StreamMedia", "WMProtocolList", "122"},
      {"StreamMedia", "RMProtocolList", "231"},
      {"StreamMedia", "RMProtocolUsed", "1101"},
      {"Default", "DefaultCategoryTree", "Downloaded"},
      {"Default", "DefaultDownToPath", ""},
      {"Proxy", "HTTPProxyPass", std::string(kProtectedSecretPrefix) + "damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + ("=" + c.inFile));
    const SettingDesc* d = FindSetting(c.section, c.key);
    ASSERT_NE(d, nullptr);
    ResetSettingsToStart();
    std::string start = SettingWrittenText(*d);
    // The global holds another value before the file is read.
    WriteWholeFile(Ini(), std::string("[") + c.section + "]\n" + c.key + "=" + c.inFile + "\n");
    if (d->Kind == SettingKind::Text)
      *static_cast<std::string*>(d->Global) = "something else";
    else if (d->Kind == SettingKind::Byte)
      *static_cast<uint8_t*>(d->Global) = 45;
    else
      *static_cast<int32_t*>(d->Global) = 45;
    ASSERT_TRUE(ReadSettingsIni(Ini()));
    EXPECT_EQ(SettingWrittenText(*d), start);
  }
  // The neighbours of a bad value are read as usual.
  ResetSettingsToStart();
  WriteWholeFile(Ini(), "[General]\nFontSize=11\nConnectTimeout=soon\nRetryWaitTime=7\n");
  ASSERT_TRUE(ReadSettingsIni(Ini()));
  EXPECT_EQ(FontSize, 11);
  EXPECT_EQ(ConnectTimeout, 60);
  EXPECT_EQ(RetryWaitTime, 7);
}

// The writer's forms as the options dialog leaves them.
TEST_F(SettingsTest, WrittenForms) {
  WMProtocolList = "312";
  WMProtocolUsed = "010";
  RMProtocolList = "431";
  RMProtocolUsed = "111";
  ClientCommColor = 0x00332211;
  ServerCommColor = clBlue;
  SchedulerStartTimer = FormatSettingTime(7, 5, 9);
  DefaultDownToPath = "  /srv/media  ";
  MaxWebsitesValue = 0;
  MaxSearchRecords = 5000;
  ScanProgram = " \"/usr/bin/clamscan\" ";
  DefaultCategoryTree = "";
  MonitorFile = ".ZIP .EXE ";
  ASSERT_TRUE(WriteSettingsIni(OptionsDialogSettings, IniCreate::Always));
  TMemIniFile ini(Ini());
  EXPECT_EQ(ini.ReadString("StreamMedia", "WMProtocolList", ""), "312");
  EXPECT_EQ(ini.ReadString("StreamMedia", "WMProtocolUsed", ""), "010");
  EXPECT_EQ(ini.ReadString("StreamMedia", "RMProtocolList", ""), "431");
  EXPECT_EQ(ini.ReadString("StreamMedia", "RMProtocolUsed", ""), "111");
  EXPECT_EQ(ini.ReadString("Display", "ClientCommColor", ""), "$00332211");
  EXPECT_EQ(ini.ReadString("Display", "ServerCommColor", ""), "clBlue");
  EXPECT_EQ(ini.ReadString("Scheduler", "SchedulerStartTimer", ""), "070509");
  EXPECT_EQ(ini.ReadString("Default", "DefaultDownToPath", ""), "/srv/media/");
  EXPECT_EQ(ini.ReadString("Search", "MaxWebsitesValue", ""), "8");
  EXPECT_EQ(ini.ReadString("Search", "MaxSearchRecords", ""), "1000");
  EXPECT_EQ(ini.ReadString("ProgramLocations", "ScanProgram", ""), "/usr/bin/clamscan");
  EXPECT_EQ(ini.ReadString("Default", "DefaultCategoryTree", ""), "30");
  EXPECT_EQ(ini.ReadString("Monitor", "MonitorFile", ""), ".ZIP .EXE");
  // The options dialog writes only its own keys.
  EXPECT_FALSE(ini.ValueExists("Language", "Language"));
  EXPECT_FALSE(ini.ValueExists("Default", "DefaultPlanDownDate"));

  DefaultDownToPath = "";
  ASSERT_TRUE(WriteSettingsIni({SettingId::DefaultDownToPath}, IniCreate::OnlyIfExists));
  EXPECT_EQ(TMemIniFile(Ini()).ReadString("Default", "DefaultDownToPath", ""), "/");
}

TEST_F(SettingsTest, ValuesStayOnOneLine) {
  AdapterName = "eth0\n[General]\nFontName=Injected";
  ASSERT_TRUE(WriteSettingsIni({SettingId::AdapterName}, IniCreate::Always));
  TMemIniFile ini(Ini());
  EXPECT_FALSE(ini.ValueExists("General", "FontName"));
  EXPECT_EQ(ini.ReadSection("Sniffer").size(), 1u);
}

// The options dialog and the toggles write only into an existing file; the "Save as default"
// commands, the notification window and the language window create it.
TEST_F(SettingsTest, WhoMayCreateTheFile) {
  EXPECT_FALSE(WriteSettingsIni(OptionsDialogSettings, IniCreate::OnlyIfExists));
  EXPECT_FALSE(WriteSettingsIni({SettingId::DispGrid}, IniCreate::OnlyIfExists));
  EXPECT_FALSE(FileExists(Ini()));
  DefaultPellsQuan = 4;
  ASSERT_TRUE(WriteSettingsIni(LiveDialogDefaultSettings, IniCreate::Always));
  ASSERT_TRUE(FileExists(Ini()));
  TMemIniFile ini(Ini());
  EXPECT_EQ(ini.ReadSection("Default").size(), LiveDialogDefaultSettings.size());
  EXPECT_EQ(ini.ReadString("Default", "DefaultPellsQuan", ""), "4");
  DispGrid = 0;
  EXPECT_TRUE(WriteSettingsIni({SettingId::DispGrid}, IniCreate::OnlyIfExists));
  EXPECT_EQ(TMemIniFile(Ini()).ReadString("Display", "DispGrid", ""), "0");
}

// "default" written by an older add dialog and "Default" of the options dialog are one section;
// comments, unknown keys and the file's spacing survive a rewrite.
TEST_F(SettingsTest, HandEditedFileKeepsItsLayout) {
  const std::string original =
      "; my settings\n"
      "[default]\n"
      "DefaultPellsQuan = 3\n"
      "MyOwnKey=keep me\n"
      "\n"
      "# another comment\n"
      "[Extra]\n"
      "Anything=at all\n";
  WriteWholeFile(Ini(), original);
  LoadSettings();
  EXPECT_EQ(DefaultPellsQuan, 3);
  DefaultPellsQuan = 6;
  ASSERT_TRUE(WriteSettingsIni(OptionsDialogSettings, IniCreate::OnlyIfExists));
  std::string text = ReadFile(Ini());
  EXPECT_EQ(text.find("; my settings\n[default]\n"), 0u);
  EXPECT_NE(text.find("MyOwnKey=keep me\n"), std::string::npos);
  EXPECT_NE(text.find("# another comment\n[Extra]\nAnything=at all\n"), std::string::npos);
  EXPECT_EQ(text.find("[Default]"), std::string::npos);  // no second section
  TMemIniFile ini(Ini());
  EXPECT_EQ(ini.ReadString("Default", "DefaultPellsQuan", ""), "6");
  EXPECT_EQ(ini.ReadSections().size(), 14u);  // 13 options sections and [Extra]
  // Read and written again, nothing changes.
  LoadSettings();
  ASSERT_TRUE(WriteSettingsIni(OptionsDialogSettings, IniCreate::OnlyIfExists));
  EXPECT_EQ(ReadFile(Ini()), text);
}

TEST_F(SettingsTest, UnwritableFileReportsItsNameAndKeepsTheSettings) {
  // A folder where the file should be: the write fails for every user, root included.
  ASSERT_TRUE(CreateDir(Ini()));
  FontSize = 14;
  try {
    WriteSettingsIni(OptionsDialogSettings, IniCreate::Always);
    FAIL() << "no exception";
  } catch (const EIniFileException& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + Ini());
  }
  EXPECT_EQ(FontSize, 14);
  EXPECT_EQ(FontName, "Arial");
}

TEST_F(SettingsTest, ReadOnlyFileIsLeftAsItWas) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes read-only files";
  WriteAll();
  std::string before = ReadFile(Ini());
  ASSERT_EQ(chmod(Ini().c_str(), 0400), 0);
  ASSERT_EQ(chmod(app_.path().c_str(), 0500), 0);
  FontSize = 14;
  EXPECT_THROW(WriteSettingsIni(OptionsDialogSettings, IniCreate::OnlyIfExists), EIniFileException);
  chmod(app_.path().c_str(), 0700);
  EXPECT_EQ(ReadFile(Ini()), before);
}

// --- Start-up: start values, then "vk.ini", then the registry ----------------------------------
TEST_F(SettingsTest, LoadSettingsReadsTheFileThenTheRegistry) {
  WriteWholeFile(Ini(),
            "[General]\nFontSize=12\n[Default]\nDefaultDownToPath=/from/ini/\n[Language]\nLanguage=deutsch\n");
  LoadSettings();
  EXPECT_EQ(FontSize, 12);
  EXPECT_EQ(DefaultDownToPath, "/from/ini/");
  EXPECT_EQ(Language, "deutsch");
  EXPECT_EQ(TaskListFile, IncludeTrailingPathDelimiter(app_.path()) + "svdata");
  EXPECT_EQ(MainWinWidth, 700);

  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Strevant\\settings", true));
    reg.WriteString("SaveTo", "  /from/registry  ");
    reg.WriteString("LastCheckDate", "20240131");
    reg.WriteInteger("ConvID", 4);
    reg.WriteInteger("NeedConvert", 1);
    reg.WriteInteger("AllowRipswf", 1);
    reg.WriteString("RipAutoFileExt", ".FLV .MP4 ");
    reg.WriteInteger("MainWinWidth", 0);
    reg.WriteInteger("MainWinHeight", 600);
    reg.WriteInteger("Column1", -5);
    reg.WriteString("Column2", "wide");  // of the wrong type
    reg.WriteInteger("RunWindowsStats", 1);
  }
  LoadSettings();
  EXPECT_EQ(FontSize, 12);
  EXPECT_EQ(DefaultDownToPath, "/from/registry/");
  EXPECT_EQ(LastCheckDate, "20240131");
  EXPECT_EQ(ConvID, 4);
  EXPECT_TRUE(NeedConvert);
  EXPECT_EQ(AllowRipswf, 1);
  EXPECT_EQ(RipAutoFileExt, ".FLV .MP4 ");
  EXPECT_EQ(MainWinWidth, 700);
  EXPECT_EQ(MainWinHeight, 600);
  EXPECT_EQ(Column1, 250);
  EXPECT_EQ(Column2, 400);
  EXPECT_EQ(RunWindowsStats, 1);

  // An empty SaveTo leaves the folder of the file.
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Strevant\\settings", false));
    reg.WriteString("SaveTo", "   ");
  }
  LoadSettings();
  EXPECT_EQ(DefaultDownToPath, "/from/ini/");
}

TEST_F(SettingsTest, WithoutFileOrRegistryEverySettingHasItsStartValue) {
  FontSize = 30;
  ConvID = 7;
  LoadSettings();
  EXPECT_EQ(FontSize, 8);
  EXPECT_EQ(ConvID, 0);
  EXPECT_EQ(DefaultDownToPath, DefaultSaveFolder());
  EXPECT_FALSE(FileExists(Ini()));
}

TEST_F(SettingsTest, SiteRulesHaveTheirHostsAndTakeTheUsersOwn) {
  // Without a file, the rules know the sites they were written for.
  struct Case {
    const char* url;
    int kind;
  };
  LoadSettings();
  const Case shipped[] = {
      {"http://www.youtube.com/watch?v=abc", 5},
      {"http://youtu.be/abc", 5},
      {"http://yp.shoutcast.com/sbin/tunein-station.pls?id=42", 4},
      {"http://video.example/watch?v=abc", 0},
  };
  for (const auto& c : shipped) EXPECT_EQ(ClassifyUrl(c.url), c.kind) << c.url;

  // A host the user writes into the file replaces the shipped one; an empty one switches it off.
  WriteWholeFile(Ini(), "[Sites]\nVideoHost=video.example\nVideoShortHost=\nRadio2Host=tunes.example\n");
  LoadSettings();
  const Case own[] = {
      {"http://www.youtube.com/watch?v=abc", 0},
      {"http://youtu.be/abc", 0},
      {"http://video.example/watch?v=abc", 5},
      {"http://tunes.example/listen.php?pid=3", 4},
      {"http://yp.shoutcast.com/sbin/tunein-station.pls?id=42", 4},
  };
  for (const auto& c : own) EXPECT_EQ(ClassifyUrl(c.url), c.kind) << c.url;
}

TEST_F(SettingsTest, RegistryValuesWrittenByLaterCommandsReadBack) {
  SaveLastCheckDate("20250102");
  ConvID = 3;
  NeedConvert = true;
  SaveConverterSettings();
  DefaultDownToPath = "/rip/here/";
  MaxDownTaskQuan = 5;
  SaveDataMode = 0;
  RipAutoFileExt = ".MP3 ";
  AllowRipswf = 1;
  SaveRipperSettings(true);
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Strevant\\settings"));
    EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"LastCheckDate", "ConvID", "NeedConvert", "SaveTo",
                                                             "MaxJobs", "SaveDataMode", "RipAutoFileExt",
                                                             "AllowRipswf"}));
    EXPECT_EQ(reg.GetDataType("ConvID"), rdInteger);
  }
  ResetSettingsToStart();
  LoadSettings();
  EXPECT_EQ(LastCheckDate, "20250102");
  EXPECT_EQ(ConvID, 3);
  EXPECT_TRUE(NeedConvert);
  EXPECT_EQ(DefaultDownToPath, "/rip/here/");
  EXPECT_EQ(RipAutoFileExt, ".MP3 ");
  EXPECT_EQ(AllowRipswf, 1);
}

}  // namespace
