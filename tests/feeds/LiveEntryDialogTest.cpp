// The live-broadcast entry dialog, offscreen: every refusal of OK (nothing written then), the
// stream-kind refusals, the entry it writes, the folder resolved under the save folder, the
// parent chosen from the tree's selection, and today's list.
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>

#include "app/core/InterfaceTexts.h"
#include "app/core/LiveBroadcastRecords.h"
#include "app/core/Settings.h"
#include "platform/IniFiles.h"
#include "app/ui/feeds/ULiveBroadcaseInfowin.h"
#include "tests/core/CoreFixture.h"
#include "tests/feeds/FeedsApp.h"
#include "tests/support/UiFakes.h"

namespace {

// Sets the dialog's controls, calls its handlers directly and then reads the broadcast list,
// today's list, the settings and the recorded messages. SetUp seeds the list before each test, and
// Fill brings a dialog to a state that OK accepts, so a test changes only what it is about and
// does so after Fill. Entries are addressed by their index in the list, while parents are stored
// by Id; the two numbers must not be mixed.
class LiveEntryDialog : public CoreTest {
 protected:
  void SetUp() override {
    EnsureFeedsApp();
    CoreTest::SetUp();
    // Takes Ids 1 to 10, so the next new record gets 11. Id 1 is also the parent given to entries
    // for which no group applies.
    for (int id = 1; id <= 10; ++id) {
      TLiveBroadcaseInfo g;
      g.Id = id;
      LiveBroadcasts.Append(std::move(g));
    }
  }
  // A dialog in add mode with a valid broadcast typed in.
  void Fill(TLiveBroadcaseInfowin& w) {
    w.PresetName = "Radio";
    w.PresetURL = "http://127.0.0.1:1/live";
    w.FormShow();
    // Set after FormShow, so that these times hold whatever the form puts into its controls when
    // it is shown.
    w.SchedulerStartTimer->setTime(QTime(22, 0));
    w.SchedulerEndTimer->setTime(QTime(23, 0));
  }
  std::vector<std::string> Messages() {
    std::vector<std::string> r;
    for (const auto& c : ui.Calls(testsupport::TRecordingUi::TCallKind::MessageBox)) r.push_back(c.Text);
    return r;
  }
  testsupport::TRecordingUi ui;
};

TEST_F(LiveEntryDialog, EveryRefusalOfOkWritesNothing) {
  // Each row spoils one thing in a valid form, so the message can have no other cause; page is the
  // tab the dialog must turn to.
  struct Case {
    const char* what;
    std::function<void(TLiveBroadcaseInfowin&)> spoil;
    std::string message;
    int page;
  } cases[] = {
      {"url", [](TLiveBroadcaseInfowin& w) { w.LiveBroadcaseLocation->setText("gopher://x/"); }, TxtUrlError, 0},
      {"rule url",
       [](TLiveBroadcaseInfowin& w) {
         w.AutoChangeLiveBroadcastURL->setChecked(true);
         w.LiveBroadcaseLocationRule1->setText("x");
       },
       TxtUrlError, 3},
      {"name", [](TLiveBroadcaseInfowin& w) { w.LiveBroadcaseName->setText("  "); }, TxtPleaseInputName, 0},
      {"tree", [](TLiveBroadcaseInfowin& w) { w.TreeHasNodes = false; }, kCannotCreateGroupText, 0},
      {"equal times", [](TLiveBroadcaseInfowin& w) { w.SchedulerEndTimer->setTime(QTime(22, 0)); }, kLiveEndBeforeStartText, 1},
      {"end before start", [](TLiveBroadcaseInfowin& w) { w.SchedulerEndTimer->setTime(QTime(21, 0)); }, kLiveEndBeforeStartText, 1},
  };
  for (const Case& c : cases) {
    // The recorder is shared by all rows, and without this the messages of earlier rows would be
    // counted again.
    ui.Clear();
    TLiveBroadcaseInfowin w;
    Fill(w);
    c.spoil(w);
    const int before = LiveBroadcastCount;
    EXPECT_FALSE(w.ButtOKClick()) << c.what;
    // Exactly one message is expected, so OK stops at the first thing it refuses.
    EXPECT_EQ(Messages(), std::vector<std::string>{c.message}) << c.what;
    EXPECT_EQ(w.LiveBroadcasePageControl->currentIndex(), c.page) << c.what;
    EXPECT_EQ(LiveBroadcastCount, before) << c.what;
    // 0 stands for no entry added.
    EXPECT_EQ(w.AddedIndex, 0) << c.what;
  }
  // The next day takes equal times.
  ui.Clear();
  TLiveBroadcaseInfowin w;
  Fill(w);
  w.SchedulerEndTimer->setTime(QTime(22, 0));
  // Index 1 is the next day, so 22:00 to 22:00 is a span of 24 hours instead of an empty one.
  w.EndDaysList->setCurrentIndex(1);
  EXPECT_TRUE(w.ButtOKClick());
  EXPECT_TRUE(Messages().empty());
}

TEST_F(LiveEntryDialog, StreamKindsThatTheUrlCannotHaveAreRefused) {
  TLiveBroadcaseInfowin w;
  w.PresetName = "R";
  w.PresetURL = "mms://127.0.0.1/live";
  w.FormShow();
  // Remembered because a refusal has to leave the selection as it was.
  const int kind = w.DownloadStreamFlag->currentIndex();
  w.DownloadStreamFlagChange(4);
  w.DownloadStreamFlagChange(0);
  EXPECT_EQ(Messages(), (std::vector<std::string>{TxtNotShoutcastUrl, TxtNotGeneralFileUrl}));
  EXPECT_EQ(w.DownloadStreamFlag->currentIndex(), kind);
  // The test never moves the combo box itself; the handler sets the index when it accepts a kind.
  w.DownloadStreamFlagChange(1);
  EXPECT_EQ(w.DownloadStreamFlag->currentIndex(), 1);
}

TEST_F(LiveEntryDialog, AddWritesTheEntryUnderTheSelectedGroup) {
  TLiveBroadcaseInfo g;
  g.Kind = 0;
  g.Id = 11;
  g.ParentId = 1;
  g.Name = "Group";
  // Append returns the list index, which the dialog takes as its selection; the new entry's
  // ParentId must be the group's Id, 11.
  const int group = LiveBroadcasts.Append(std::move(g));
  TLiveBroadcaseInfowin w;
  w.SelectedIndex = group;
  Fill(w);
  w.LiveBroadcaseLocation->setText("  http://127.0.0.1:1/live  ");
  w.CheckRecordRepeating->setChecked(true);
  // Boxes 0 and 4 are Monday and Friday, as the schedule text checked below shows.
  for (size_t k = 0; k < 7; ++k) w.CBoxWeek[k]->setChecked(k == 0 || k == 4);
  w.EndDaysList->setCurrentIndex(1);
  // Earlier in the day than the 22:00 start, and valid only because the end lies on the next day.
  w.SchedulerEndTimer->setTime(QTime(1, 30));
  w.SaveLiveToFolder->setText("LiveBroadcast");
  w.LBPellsQuan->setValue(50);
  ASSERT_TRUE(w.ButtOKClick());
  ASSERT_GT(w.AddedIndex, group);
  const TLiveBroadcaseInfo& e = LiveBroadcasts.Item(w.AddedIndex);
  EXPECT_EQ(e.Kind, 1);
  EXPECT_EQ(e.ParentId, 11);
  EXPECT_EQ(e.Id, 12);
  EXPECT_EQ(e.URL, "http://127.0.0.1:1/live");
  EXPECT_EQ(e.StartTime, "22:00:00");
  EXPECT_EQ(e.EndTime, "01:30:00");
  EXPECT_EQ(e.NextRecordingText, "Repeating Mon Fri From 22:00 To Next Day 01:30");
  // The 50 entered above is held to 8.
  EXPECT_EQ(e.ThreadCount, 8);
  // A folder without a root lies under the default save folder.
  EXPECT_EQ(e.SaveFolder, IncludeTrailingPathDelimiter(DefaultDownToPath) + "LiveBroadcast");
  // A folder with a root is returned unchanged. Blank input gives an empty string here, whereas
  // CleanLiveSaveFolder below falls back to the default folder.
  EXPECT_EQ(ResolveLiveSaveFolder("/rec/x/"), "/rec/x/");
  EXPECT_EQ(ResolveLiveSaveFolder("  "), "");
  // Reserved characters and both slashes are dropped along with the outer blanks; the folder
  // version below keeps its slashes, since they separate directories.
  EXPECT_EQ(CleanLiveFileName(" a:b*?<c>|\"d/e\\f "), "abcdef");
  EXPECT_EQ(CleanLiveSaveFolder("/x*?/y|"), "/x/y/");
  EXPECT_EQ(CleanLiveSaveFolder(" "), DefaultDownToPath);

  // A broadcast selected: the new one goes into its group; a link or nothing: into the root.
  EXPECT_EQ(ChooseLiveParentId(w.AddedIndex, false), 11);
  EXPECT_EQ(ChooseLiveParentId(w.AddedIndex, true), 1);
  // Index 2 is a seeded record outside any group and 0 means nothing is selected; both end in the
  // root, Id 1.
  EXPECT_EQ(ChooseLiveParentId(2, false), 1);
  EXPECT_EQ(ChooseLiveParentId(0, false), 1);
}

TEST_F(LiveEntryDialog, EditKeepsIdsAndUpdatesTodaysList) {
  TLiveBroadcaseInfowin add;
  Fill(add);
  add.CheckRecordRepeating->setChecked(true);
  ASSERT_TRUE(add.ButtOKClick());
  const int b = add.AddedIndex;
  // Today's list holds list indexes written as text, not Ids.
  EXPECT_EQ(TodayBroadcastList.Snapshot(), std::vector<std::string>{std::to_string(b)});
  // Set on the record itself, to show that saving an edit updates the entry in place and does not
  // replace these values.
  LiveBroadcasts.Item(b).Favourite = 1;
  LiveBroadcasts.Item(b).RecordCount = 3;

  TLiveBroadcaseInfowin w;
  // The mode and the index are set before FormShow, which loads that entry into the controls.
  w.EditMode = true;
  w.EntryIndex = b;
  w.FormShow();
  EXPECT_EQ(w.LiveBroadcaseName->text(), "Radio");
  EXPECT_TRUE(w.CheckRecordRepeating->isChecked());
  // This is what takes the entry off today's list when OK is pressed.
  w.CheckDoNotRecord->setChecked(true);
  w.LiveBroadcaseName->setText("Renamed");
  ASSERT_TRUE(w.ButtOKClick());
  const TLiveBroadcaseInfo& e = LiveBroadcasts.Item(b);
  EXPECT_EQ(e.Name, "Renamed");
  EXPECT_EQ(e.Id, 11);
  EXPECT_EQ(e.Favourite, 1);
  EXPECT_EQ(e.RecordCount, 3);
  EXPECT_TRUE(TodayBroadcastList.Snapshot().empty());
}

}  // namespace

namespace {

TEST_F(LiveEntryDialog, SaveAsDefaultWritesTheConnectionsSongsAndLogin) {
  TLiveBroadcaseInfowin w;
  Fill(w);
  w.LBPellsQuan->setValue(4);
  w.CheckSplitTagSongs->setChecked(true);
  w.LBAuthentication->setChecked(true);
  w.LBAuthName->setText("bob");
  w.LBAuthPassword->setText("s3cr3t-pw");
  // Goes through the button, so the connection to its handler is tested as well; click() returns
  // after the handler has run.
  w.SaveToDefault->click();
  ASSERT_TRUE(FileExists(SettingsIniPath()));  // made when missing
  EXPECT_EQ(DefaultPellsQuan, 4);
  EXPECT_EQ(SplitTagSongs, 1);
  EXPECT_EQ(Defaultauthentication, 1);
  EXPECT_EQ(DefaultAuthName, "bob");
  EXPECT_EQ(DefaultAuthPassword, "s3cr3t-pw");
  {
    TMemIniFile ini(SettingsIniPath());
    // Four keys are compared by value below; the fifth belongs to the password, whose stored text
    // is not compared.
    EXPECT_EQ(ini.ReadSection("Default").size(), 5u);
    EXPECT_EQ(ini.ReadString("Default", "DefaultPellsQuan", ""), "4");
    EXPECT_EQ(ini.ReadString("Default", "SplitTagSongs", ""), "1");
    EXPECT_EQ(ini.ReadString("Default", "Defaultauthentication", ""), "1");
    EXPECT_EQ(ini.ReadString("Default", "DefaultAuthName", ""), "bob");
  }
  // The password is kept in its protected form only.
  EXPECT_EQ(ReadFile(SettingsIniPath()).find("s3cr3t-pw"), std::string::npos);
  // With the login off the name and password are written empty.
  w.LBAuthentication->setChecked(false);
  w.SaveToDefault->click();
  // A new object, so that the values come from the file as the second save left it.
  TMemIniFile again(SettingsIniPath());
  EXPECT_EQ(again.ReadString("Default", "Defaultauthentication", ""), "0");
  // The fallback "x" tells a key written empty from a key that is missing, which would return "x".
  EXPECT_EQ(again.ReadString("Default", "DefaultAuthName", "x"), "");
  EXPECT_EQ(DefaultAuthPassword, "");
  EXPECT_TRUE(Messages().empty());
}

}  // namespace
