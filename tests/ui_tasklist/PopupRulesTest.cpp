// The task popup's enabling rules, the copy texts, the moves within the waiting queue, the
// options dialog's start page and the option toggles with "vk.ini".
#include <gtest/gtest.h>

#include <fstream>

#include "app/core/LogMask.h"
#include "app/core/Settings.h"
#include "app/ui/main/TaskPopupRules.h"
#include "platform/Files.h"
#include "platform/IniFiles.h"
#include "tests/core/CoreFixture.h"

namespace {

// Each row isolates one rule through the positional task fields: category text, URL, zip entry
// flag, preview flag. A selection count of 0 or 2 yields the empty result although the same task
// with count 1 enables commands.
TEST(PopupEnabling, FollowsTheSelectedTask) {
  struct Case {
    const char* name;
    int selected;
    TTaskPopupTask task;
    TTaskPopupEnabling want;  // start zip, stop zip, go to zip, add live, show live, show podcast
  };
  // The category "!7" has the form of "!" plus a broadcast id: it swaps "add live" for "show
  // live", while "16" swaps it for "show podcast". Zip preview depends on the scheme, so the rtsp
  // row gets neither start nor stop despite its preview flag. "Go to zip" follows the entry flag,
  // even over mms.
  const Case cases[] = {
      {"nothing selected", 0, {"30", "http://h/a.zip", false, false}, {}},
      {"two selected", 2, {"30", "http://h/a.zip", false, false}, {}},
      {"plain http task", 1, {"30", "http://h/a.zip", false, false}, {true, false, false, true, false, false}},
      {"ftp, any case", 1, {"5", "FtP://h/a.zip", false, false}, {true, false, false, true, false, false}},
      {"preview running", 1, {"30", "http://h/a.zip", false, true}, {false, true, false, true, false, false}},
      {"entry of a zip preview", 1, {"30", "http://h/a.zip", true, false}, {false, false, true, true, false, false}},
      {"podcast episode", 1, {"16", "http://h/e.mp3", false, false}, {true, false, false, false, false, true}},
      {"live broadcast", 1, {"!7", "mms://h/live", false, false}, {false, false, false, false, true, false}},
      {"rtsp with preview flag", 1, {"30", "rtsp://h/a", false, true}, {false, false, false, true, false, false}},
      {"zip entry over mms", 1, {"30", "mms://h/a", true, false}, {false, false, true, true, false, false}},
  };
  // The whole struct is compared, so a row also fails when a command it does not list is enabled.
  for (const Case& c : cases) EXPECT_EQ(TaskPopupEnablingFor(c.selected, c.task), c.want) << c.name;
}

class PopupCommands : public CoreTest {};

TEST_F(PopupCommands, EnablingReadsTheTaskRecord) {
  const int zip = AddPlain("http://h/a.zip");
  const int entry = AddPlain("http://h/b.zip");
  Task(entry).ZipMemberName = "inner.txt";
  Task(zip).ZipPreviewState = 1;
  EXPECT_TRUE(TaskPopupEnablingForTask(1, zip).StopZipPreview);
  EXPECT_FALSE(TaskPopupEnablingForTask(1, zip).StartZipPreview);
  EXPECT_TRUE(TaskPopupEnablingForTask(1, entry).GotoZipFile);
  // With two tasks added, 0 and 999 name no record. The result must be the empty one even though
  // the selection count is 1.
  EXPECT_EQ(TaskPopupEnablingForTask(1, 0), TTaskPopupEnabling{});
  EXPECT_EQ(TaskPopupEnablingForTask(1, 999), TTaskPopupEnabling{});
}

TEST_F(PopupCommands, CopiedUrlsNeverCarryALogin) {
  const int plain = AddPlain("http://example.com/a.mp3");
  // The password itself holds a colon and the host is followed by a port, so the cut has to go by
  // the "@" and leave ":2121" in place.
  const int withLogin = AddPlain("ftp://joe:s3cr:t@files.example.com:2121/dir/a.zip");
  Task(withLogin).UseAuthentication = 1;
  Task(withLogin).AuthName = "task-user";
  Task(withLogin).AuthPassword = "task-pass";
  // The second "@" belongs to the query and must survive; the one before the host ends the login.
  const int userOnly = AddPlain("http://joe@example.com/b?x=a@b");
  // The output follows the order of this list, not the order of the records. The entries 0 and 999
  // are skipped without leaving an empty line.
  const std::string text = CopyUrlsText({withLogin, 0, plain, userOnly, 999});
  EXPECT_EQ(text,
            "ftp://files.example.com:2121/dir/a.zip\r\n"
            "http://example.com/a.mp3\r\n"
            "http://example.com/b?x=a@b\r\n");
  EXPECT_EQ(text.find("pass"), std::string::npos);
  EXPECT_EQ(CopyUrlsText({}), "");
}

TEST(UrlWithoutLogin, KeepsEverythingButTheUserPart) {
  // The last "@" before the path ends the login. Cutting at the first one would leave "w@host",
  // part of the password.
  EXPECT_EQ(UrlWithoutLogin("rtsp://u:p@w@host/a"), "rtsp://host/a");
  EXPECT_EQ(UrlWithoutLogin("http://host/a@b"), "http://host/a@b");
  EXPECT_EQ(UrlWithoutLogin("not a url"), "not a url");
  EXPECT_EQ(UrlWithoutLogin("mms://:@h"), "mms://h");
}

TEST(CopyLog, BothColumnsOrMessagesOnly) {
  const std::vector<std::pair<std::string, std::string>> lines = {{"12:00:01", "Connecting"}, {"12:00:02", "Done"}};
  EXPECT_EQ(CopyLogText(lines, true), "12:00:01    Connecting\r\n12:00:02    Done\r\n");
  EXPECT_EQ(CopyLogText(lines, false), "Connecting\r\nDone\r\n");
  EXPECT_EQ(CopyLogText({}, true), "");
}

// The waiting queue holds task numbers as decimal text, while the list's nodes are ints.
std::vector<std::string> Q(std::initializer_list<int> v) {
  std::vector<std::string> out;
  for (int i : v) out.push_back(std::to_string(i));
  return out;
}

TEST(QueueMoves, UpAndDown) {
  struct Case {
    const char* name;
    bool up;
    std::vector<int> nodes;
    std::vector<bool> selected;
    std::vector<std::string> queue;
    std::vector<int> wantNodes;
    std::vector<bool> wantSelected;
    std::vector<std::string> wantQueue;
    bool moved;
  };
  // Selected tasks keep their relative order. Moving 5 and 6 up: 5 passes 4, giving 5, 4, 6, then
  // 6 passes 4, giving 5, 6, 4. A neighbour missing from the queue blocks the move, so list and
  // queue both stay. In the last row 4 and 5 trade their queue slots, and 9 and 8, which are not
  // in the list, keep theirs.
  const Case cases[] = {
      {"first node stays", true, {4, 5, 6}, {true, false, false}, Q({4, 5, 6}), {4, 5, 6}, {true, false, false},
       Q({4, 5, 6}), false},
      {"second and third move up together", true, {4, 5, 6}, {false, true, true}, Q({4, 5, 6}), {5, 6, 4},
       {true, true, false}, Q({5, 6, 4}), true},
      {"block at the top keeps its order", true, {4, 5, 6}, {true, true, false}, Q({4, 5, 6}), {4, 5, 6},
       {true, true, false}, Q({4, 5, 6}), false},
      {"task that started meanwhile stays", true, {4, 5, 6}, {false, true, false}, Q({5, 6}), {4, 5, 6},
       {false, true, false}, Q({5, 6}), false},
      {"last node stays", false, {4, 5, 6}, {false, false, true}, Q({4, 5, 6}), {4, 5, 6}, {false, false, true},
       Q({4, 5, 6}), false},
      {"first and second move down together", false, {4, 5, 6}, {true, true, false}, Q({4, 5, 6}), {6, 4, 5},
       {false, true, true}, Q({6, 4, 5}), true},
      {"queue order beyond the list", false, {4, 5}, {true, false}, Q({9, 5, 8, 4}), {5, 4}, {false, true},
       Q({9, 4, 8, 5}), true},
  };
  // The moves change all three vectors in place, so each row works on copies of its const input.
  for (const Case& c : cases) {
    std::vector<int> nodes = c.nodes;
    std::vector<bool> selected = c.selected;
    std::vector<std::string> queue = c.queue;
    const bool moved = c.up ? MoveSelectedTasksUp(nodes, selected, queue) : MoveSelectedTasksDown(nodes, selected, queue);
    EXPECT_EQ(moved, c.moved) << c.name;
    EXPECT_EQ(nodes, c.wantNodes) << c.name;
    EXPECT_EQ(selected, c.wantSelected) << c.name;
    EXPECT_EQ(queue, c.wantQueue) << c.name;
  }
}

// The steps share one queue: the move to the bottom undoes the move to the top, so the calls that
// return false start from 1, 2, 3 again.
TEST(QueueMoves, TopAndBottom) {
  std::vector<std::string> queue = Q({1, 2, 3});
  EXPECT_TRUE(MoveQueuedTaskToTop(queue, 3));
  EXPECT_EQ(queue, Q({3, 1, 2}));
  EXPECT_TRUE(MoveQueuedTaskToBottom(queue, 3));
  EXPECT_EQ(queue, Q({1, 2, 3}));
  EXPECT_FALSE(MoveQueuedTaskToTop(queue, 1));
  EXPECT_FALSE(MoveQueuedTaskToBottom(queue, 3));
  // A task that ended meanwhile has no entry: nothing happens.
  EXPECT_FALSE(MoveQueuedTaskToTop(queue, 7));
  EXPECT_FALSE(MoveQueuedTaskToBottom(queue, 0));
  EXPECT_EQ(queue, Q({1, 2, 3}));
}

TEST(OptionsPage, MapsTheMainWindowPage) {
  // The second argument, 9, comes back for the pages without a mapping of their own: 0, 3 and 6.
  const std::pair<int, int> cases[] = {{2, 4}, {1, 5}, {4, 6}, {5, 7}, {0, 9}, {3, 9}, {6, 9}};
  for (auto [page, want] : cases) EXPECT_EQ(OptionsStartPage(page, 9), want) << page;
}

TEST_F(PopupCommands, TogglesWriteOnlyAnExistingFile) {
  const std::string ini = SettingsIniPath();
  DeleteFile(ini);
  MonitorClip = 0;
  // The return value is the option's new state, here 0 turned into 1.
  EXPECT_TRUE(ToggleOption(TOptionToggle::MonitorClipboard));
  EXPECT_EQ(MonitorClip, 1);
  EXPECT_FALSE(FileExists(ini));

  // The temporary stream closes at the end of this statement, so the file is complete on disk
  // before the next toggle looks for it.
  std::ofstream(ini) << "[General]\nAutoCheckNewVer=1\n";
  MonitorIE = 5;  // any value but 1 becomes 1
  EXPECT_TRUE(ToggleOption(TOptionToggle::DisableBrowserMonitoring));
  // The first toggle left this option at 1, so this one turns it off and returns false.
  EXPECT_FALSE(ToggleOption(TOptionToggle::MonitorClipboard));
  DetailCategory = 0;
  EXPECT_TRUE(ToggleOption(TOptionToggle::DetailCategory));
  AutoCheckNewVer = 1;
  EXPECT_FALSE(ToggleOption(TOptionToggle::AutoCheckUpdates));
  // Opened after the last toggle to see what they all wrote. The default "?" tells a missing key
  // from a written "0", and AutoCheckNewVer shows that an existing value is replaced.
  TMemIniFile f(ini);
  EXPECT_EQ(f.ReadString("Monitor", "MonitorIE", "?"), "1");
  EXPECT_EQ(f.ReadString("Monitor", "MonitorClip", "?"), "0");
  EXPECT_EQ(f.ReadString("Display", "DetailCategory", "?"), "1");
  EXPECT_EQ(f.ReadString("General", "AutoCheckNewVer", "?"), "0");
}

}  // namespace
