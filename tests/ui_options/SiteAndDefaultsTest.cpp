// The site dialog (its checks, the new and edited entries and their rows, a password kept out of
// every file), the options dialog's site page, and the add dialog's "Save as default" and "Add to
// site manager" buttons.
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/core/TaskList.h"
#include "app/core/WindowMessages.h"
#include "app/ui/adddlg/AddDlgLogic.h"
#include "app/ui/adddlg/UAddDownTaskWin.h"
#include "platform/IniFiles.h"
#include "tests/ui_options/OptionsFixture.h"

namespace {

int AddSite(const std::string& host, int removed = 0, const std::string& password = "") {
  TVKSiteInfo s;
  s.Host = host;
  s.Removed = removed;
  s.Password = password;
  s.LoginEnabled = 1;
  s.LimitThreads = 1;
  s.MaxThreads = 2;
  return Sites.Append(std::move(s));
}

// Every file below dir holding text.
std::vector<std::string> FilesHolding(const std::string& dir, const std::string& text) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    std::ifstream f(e.path(), std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    if (s.str().find(text) != std::string::npos) out.push_back(e.path().string());
  }
  return out;
}

}  // namespace

TEST_F(OptionsTest, SiteChecksAsATable) {
  AddSite("http://Media.Example:8080");
  AddSite("http://gone.example", 4);
  struct Case {
    const char* host;
    int threads, editIndex;
    const char* message;
    int focus;
  } cases[] = {
      {"   ", 1, 0, "Please input the Host Name", 0},
      {"http://new.example", 0, 0, "<Limit maximum threads in downloading a file> value must be greater than 1", 1},
      {"HTTP://media.example:8080", 1, 0, "The site information is exists", 0},
      {" http://media.example:8080 ", 3, 1, "", -1},  // the entry itself is not compared
      {"http://gone.example", 1, 0, "", -1},          // a deleted entry is no duplicate
      {"http://new.example", 1, 0, "", -1},
  };
  for (const Case& c : cases) {
    int focus = -1;
    EXPECT_EQ(CheckSiteEntry(c.host, c.threads, c.editIndex, focus), c.message) << c.host;
    EXPECT_EQ(focus, c.focus) << c.host;
  }
  EXPECT_EQ(SiteOfUrl("http://host.example:81/a/b?c"), "http://host.example:81");
  EXPECT_EQ(SiteOfUrl("rtmp://host.example"), "rtmp://host.example");
}

TEST_F(OptionsTest, SitePageListsLiveSitesAndHidesPasswords) {
  AddSite("http://one.example", 0, "pw1");
  AddSite("http://two.example", 4);
  AddSite("http://three.example");
  Show(3);
  ASSERT_EQ(win->SiteList->topLevelItemCount(), 2);
  QTreeWidgetItem* first = win->SiteList->topLevelItem(0);
  EXPECT_EQ(T(first->text(0)), "http://one.example");
  EXPECT_EQ(T(first->text(1)), "2");
  EXPECT_EQ(T(first->text(3)), "*******");
  EXPECT_EQ(T(first->text(4)), "1");
  EXPECT_EQ(T(win->SiteList->topLevelItem(1)->text(3)), "");
  EXPECT_EQ(T(win->SiteList->topLevelItem(1)->text(4)), "3");  // record positions keep their gap

  // Delete asks, marks the record deleted and drops the row; Cancel keeps it deleted.
  win->SiteList->topLevelItem(1)->setSelected(true);
  ui.QueueAnswer(IDNO);
  win->ButtSiteDeleteClick();
  EXPECT_EQ(Sites.Item(3).Removed, 0);
  ui.QueueAnswer(IDYES);
  win->ButtSiteDeleteClick();
  EXPECT_EQ(Sites.Item(3).Removed, 4);
  EXPECT_EQ(win->SiteList->topLevelItemCount(), 1);
  win->ButtCancelClick();
  EXPECT_EQ(Sites.Item(3).Removed, 4);
}

TEST_F(OptionsTest, SiteDialogAddsAnEntryWhosePasswordStaysOutOfEveryFile) {
  const std::string secret = "site-pass-Zq81";
  SiteToAdd = "http://host.example:8080";
  Show(3);
  TSiteWin site;
  site.SiteListView = win->SiteList;
  site.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(T(site.SiteURL->text()), "http://host.example:8080");
  EXPECT_TRUE(site.SiteUnlimitedTasks->isChecked());
  EXPECT_FALSE(site.SiteNumberOfSimuTasks->isEnabled());
  EXPECT_TRUE(site.SiteNumberOfThrdsEachFile->isEnabled());
  site.SiteUsername->setText("user");
  site.SitePassword->setText(QString::fromStdString(secret));
  site.SiteNumberOfThrdsEachFile->setValue(3);
  site.ButtOKClick();
  EXPECT_FALSE(site.isVisible());
  EXPECT_TRUE(SiteToAdd.empty());  // closing clears the hand-over
  ASSERT_EQ(SiteCount, 1);
  EXPECT_EQ(Sites.Item(1).Host, "http://host.example:8080");
  EXPECT_EQ(Sites.Item(1).Password, secret);
  EXPECT_EQ(Sites.Item(1).MaxThreads, 3);
  ASSERT_EQ(win->SiteList->topLevelItemCount(), 1);
  EXPECT_EQ(T(win->SiteList->topLevelItem(0)->text(3)), "*******");
  EXPECT_EQ(T(win->SiteList->topLevelItem(0)->text(4)), "1");

  // Saved with the task list (and the options with a settings file), the password stands in no
  // file in the clear; loaded again, it is the password.
  std::ofstream(SettingsIniPath()).close();
  win->ButtOKClick();
  const std::string file = AppDir() + "svdata";
  ASSERT_TRUE(SaveTaskList(file, true));
  EXPECT_TRUE(FilesHolding(tmp.path(), secret).empty());
  ResetTaskStoreForTest();
  ASSERT_TRUE(LoadTaskList(file));
  ASSERT_EQ(SiteCount, 1);
  EXPECT_EQ(Sites.Item(1).Password, secret);

  // Editing the entry keeps its host and updates the selected row.
  win->hide();
  Show(3);
  win->SiteList->setCurrentItem(win->SiteList->topLevelItem(0));
  TSiteWin edit;
  edit.EditMode = 1;
  edit.EditIndex = 1;
  edit.SiteListView = win->SiteList;
  edit.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(T(edit.SitePassword->text()), secret);
  edit.SiteUnlimitedThrds->setChecked(false);
  edit.ButtOKClick();
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(Sites.Item(1).LimitThreads, 0);
  EXPECT_EQ(T(win->SiteList->topLevelItem(0)->text(1)), "");
}

TEST_F(OptionsTest, AddDialogSiteButtonOpensTheSitePage) {
  TAddDownTaskWin add;
  add.show();
  QCoreApplication::processEvents();
  add.DownURL->setText("ftp://files.example:2121/pub/a.iso");
  // The options dialog opens modally on its site page; the test closes it once it is up.
  int page = -1;
  bool siteDialog = false;
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(VKPropertiesWin);
    page = VKPropertiesWin->OpenPage;
    siteDialog = VKPropertiesWin->OpenSiteDialog;
    EXPECT_EQ(T(VKPropertiesWin->OptionTitle->text()), "    Site Manager");
    VKPropertiesWin->reject();
  });
  add.ButtAddSiteManagerClick();
  EXPECT_EQ(page, 3);
  EXPECT_TRUE(siteDialog);
  EXPECT_EQ(SiteToAdd, "ftp://files.example:2121");
  EXPECT_EQ(CountPosted(WM_SHOW_SITE_WIN), 1);
  FreeVKPropertiesWin();

  add.DownURL->setText("gopher://x.example/");
  add.ButtAddSiteManagerClick();
  EXPECT_EQ(Messages(), std::vector<std::string>{"URL error: now support HTTP/FTP/MMS/MMST/MMSU/RTSP/PNM"});
  EXPECT_EQ(VKPropertiesWin, nullptr);
  add.hide();
}

TEST_F(OptionsTest, SchemesOfTheSiteAndCheckerButtons) {
  struct Case {
    const char* url;
    bool site, checker;
  } cases[] = {{"HTTP://a/", true, true},  {"https://a/", true, true},   {"rtmp://a/", true, false},
               {"Mmsu://a/", true, true},  {"pnm://a/", true, true},     {"file:///etc", false, false},
               {"httpx://a", false, false}, {"", false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(SiteButtonAcceptsUrl(c.url), c.site) << c.url;
    EXPECT_EQ(CheckerButtonAcceptsUrl(c.url), c.checker) << c.url;
  }
}

TEST_F(OptionsTest, SaveAsDefaultWritesThePresets) {
  const std::string secret = "preset-pass-77";
  SplitTagSongs = 1;
  TAddDownTaskWin add;
  add.OpenMode = 0;
  add.show();
  QCoreApplication::processEvents();
  add.DownToPathList->setEditText(QString::fromStdString(saveDir + "presets"));
  add.PellsQuan->setValue(6);
  add.CheckSplitTagSongs->setChecked(false);
  add.authentication->setChecked(true);
  add.AuthName->setText("bob");
  add.AuthPassword->setText(QString::fromStdString(secret));
  add.CheckDownloadScheduler->setChecked(true);
  add.PlanDownYear->setValue(2027);
  add.PlanDownMonth->setValue(3);
  add.PlanDownDay->setValue(4);
  add.PlanDownTime->setTime(QTime(0, 0, 0));
  add.SaveToDefaultClick();
  add.hide();
  ASSERT_TRUE(FileExists(SettingsIniPath()));  // made when missing
  EXPECT_EQ(DefaultDownToPath, saveDir + "presets/");
  EXPECT_EQ(DefaultPellsQuan, 6);
  EXPECT_EQ(SplitTagSongs, 0);
  EXPECT_EQ(RButDefaultDown, 2);
  TMemIniFile ini(SettingsIniPath());
  EXPECT_EQ(ini.ReadString("Default", "DefaultPlanDownDate", ""), "20270304");
  EXPECT_EQ(ini.ReadString("Default", "DefaultPlanDownTime", ""), "2027-03-04");  // midnight: no time part
  EXPECT_EQ(ini.ReadString("Default", "DefaultAuthName", ""), "bob");
  EXPECT_EQ(ini.ReadString("Default", "DefaultPellsQuan", ""), "6");
  EXPECT_EQ(ini.ReadString("Default", "SplitTagSongs", ""), "0");
  EXPECT_TRUE(FilesHolding(tmp.path(), secret).empty());
  EXPECT_EQ(ini.ReadSection("Default").size(), 12u);

  // From the URL-list page, the song and script keys keep what they were; with the login off
  // the name and password are written empty.
  SplitTagSongs = 1;
  TAddDownTaskWin list;
  list.OpenMode = 2;
  list.show();
  QCoreApplication::processEvents();
  list.authentication->setChecked(false);
  list.SaveToDefaultClick();
  list.hide();
  TMemIniFile again(SettingsIniPath());
  EXPECT_EQ(again.ReadString("Default", "SplitTagSongs", ""), "0");
  EXPECT_EQ(again.ReadString("Default", "DefaultAuthName", "x"), "");
  EXPECT_EQ(again.ReadString("Default", "DefaultAuthPassword", "x"), "");
}
