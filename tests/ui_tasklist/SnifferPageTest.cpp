// The sniffer page: its popup rules, copy, the tasks its rows become, the ignored sites, and the
// switch to the sniffer program, which a fake program in the test's folder stands in for.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "app/core/CaptureFilters.h"
#include "app/core/WindowMessages.h"
#include "app/engine/PageParsers.h"
#include "app/ui/main/CaptureControl.h"
#include "app/ui/main/SnifferPage.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "tests/core/CoreFixture.h"
#include "tests/support/UiFakes.h"

namespace {

using testsupport::TRecordingUi;

TEST(SnifferPopup, EnablesByRowsAndSelection) {
  struct Case {
    int rows, selected;
    TSnifferPopupEnabling want;  // copy, download, properties, delete, go-to, ignore, clear
  } cases[] = {
      {0, 0, {false, false, false, false, false, false, true}},
      {3, 1, {true, true, true, true, true, true, true}},
      {3, 2, {true, true, false, true, true, true, true}},
      {3, 0, {true, true, false, true, true, true, true}},
  };
  for (const Case& c : cases) EXPECT_EQ(SnifferPopupEnabling(c.rows, c.selected), c.want) << c.rows << "/" << c.selected;
}

class SnifferPage : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    SnifferPageHooks = {};
    IgnoredWebsites.Clear();
  }
  void TearDown() override {
    SnifferPageHooks = {};
    IgnoredWebsites.Clear();
    CoreTest::TearDown();
  }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const auto& c : ui.Calls(TRecordingUi::TCallKind::MessageBox)) out.push_back(c.Text);
    return out;
  }
  // A sniffer program that writes its arguments, each followed by "|", into a pipe next to it.
  std::string FakeOnlineProgram(const std::string& fifo) {
    const std::string program = OnlineModeProgram();
    std::ofstream(program) << "#!/bin/sh\nprintf '%s|' \"$@\" > \"" << fifo << "\"\n";
    chmod(program.c_str(), 0755);
    return program;
  }
  TRecordingUi ui;
};

TEST_F(SnifferPage, RowsBecomeTasksAndCopyGivesTheirUrls) {
  const std::vector<TSnifferRow> rows = {
      {"1", "http://radio.example/stream", "icy", "200", " http://radio.example/ ", "", "a=1"},
      {"2", "http://video.example/v.flv", "video/x-flv", "200", " http://video.example/page ", "", " s=2 "},
  };
  EXPECT_EQ(SnifferCopyText(rows), "http://radio.example/stream\r\nhttp://video.example/v.flv\r\n");
  EXPECT_EQ(SnifferCopyText({}), "");
  ASSERT_EQ(AddSnifferRowTasks(rows), 2);
  const int radio = FindTaskByUrl("http://radio.example/stream", "");
  const int video = FindTaskByUrl("http://video.example/v.flv", "");
  ASSERT_GT(radio, 0);
  ASSERT_GT(video, 0);
  EXPECT_EQ(Task(radio).UserAgent, "WinampMPEG/5.0");
  EXPECT_EQ(Task(radio).Referer, "http://radio.example/");
  EXPECT_EQ(Task(radio).Cookie, "");
  EXPECT_EQ(Task(video).Referer, "http://video.example/page");
  EXPECT_EQ(Task(video).Cookie, "s=2");
}

TEST_F(SnifferPage, IgnoresEachHostOnce) {
  IgnoredWebsites.Add("known.example");
  const std::vector<TSnifferRow> rows = {
      {"", "http://Ads.Example:8080/x", "", "", "", "", ""},
      {"", "http://ads.example/y", "", "", "", "", ""},
      {"", "http://KNOWN.example/z", "", "", "", "", ""},
  };
  EXPECT_EQ(IgnoreSitesOfRows(rows), 1);
  ASSERT_EQ(IgnoredWebsites.Count(), 2);
  EXPECT_EQ(IgnoredWebsites[1], "ads.example");
  EXPECT_TRUE(FileExists(IgnoredWebsitesFile()));
  EXPECT_EQ(IgnoreSitesOfRows(rows), 0);
}

TEST_F(SnifferPage, SwitchStartsTheSnifferProgramWithItsArgument) {
  const std::string fifo = AppDir() + "online.args";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  FakeOnlineProgram(fifo);
  std::vector<std::string> order;
  SnifferRunning = 1;
  SnifferPageHooks.HideMainWindow = [&] { order.push_back("hide"); };
  SnifferPageHooks.RunExitPath = [&] { order.push_back("exit"); };
  ui.QueueAnswer(IDYES);
  ASSERT_TRUE(SwitchToOnlineMode());
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Are you sure to switch to <Online> mode"});
  EXPECT_EQ(order, (std::vector<std::string>{"hide", "exit"}));
  EXPECT_EQ(CountPosted(WM_STOP_SNIFFER), 1);
  std::string args;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) break;
    char buf[256];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) args.append(buf, static_cast<size_t>(n));
    if (n <= 0 || (!args.empty() && args.back() == '|')) break;
  }
  close(fd);
  SnifferRunning = 0;
  EXPECT_EQ(args, "3.29|");
}

TEST_F(SnifferPage, SwitchIsRefusedWhileTasksRunAndWithoutTheProgram) {
  bool exited = false;
  SnifferPageHooks.RunExitPath = [&] { exited = true; };
  RunningTaskCount = 1;
  RecordingTaskCount = 2;
  EXPECT_FALSE(SwitchToOnlineMode());
  EXPECT_EQ(Boxes(), std::vector<std::string>{"3 link(s) are grabbing, can not change the grabber mode."});
  RunningTaskCount = 0;
  RecordingTaskCount = 0;

  ui.QueueAnswer(IDNO);
  EXPECT_FALSE(SwitchToOnlineMode());
  ui.QueueAnswer(IDYES);
  EXPECT_FALSE(SwitchToOnlineMode());  // no program in the folder
  EXPECT_EQ(Boxes().back(), "Error occured, failed to switch to <Online> mode");
  EXPECT_FALSE(exited);
  EXPECT_EQ(CountPosted(WM_STOP_SNIFFER), 0);
}

}  // namespace
