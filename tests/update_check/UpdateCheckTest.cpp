// The update check against nginx serving a newer, the same, an unreadable and no version file.
#include "app/core/InterfaceTexts.h"
#include "app/core/Settings.h"
#include "app/core/WindowMessages.h"
#include "app/engine/WorkerHooks.h"
#include "app/protocols/http/UpdateCheck.h"
#include "app/protocols/http/VKGetDataFromServerThread.h"
#include "tests/core/CoreFixture.h"
#include "tests/support/NginxServer.h"

namespace {

using testsupport::NginxServer;

class UpdateCheckTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    if (!NginxServer::Available()) GTEST_SKIP() << NginxServer::kMissingText;
    ng.WriteText("newer/ver.ini", "[Strevant]\r\nver=3.30\r\n");
    ng.WriteText("same/ver.ini", "[Strevant]\nver= 3.29 \n");
    ng.WriteText("odd/ver.ini", "[Strevant]\nver=3.29.1\n");
    ng.WriteText("nokey/ver.ini", "[Other]\nver=9\n");
    // nginx's own keep-alive time (the shared configuration turns keep-alive off): the client
    // asks for keep-alive, so the server leaves the connection open after the file.
    ng.ExtraConfig = "keepalive_timeout 75s;";
    ng.Start();
    UpdateCheckLabel = [this](const std::string& t) { labels.push_back(t); };
    LastCheckDate.clear();
  }
  void TearDown() override {
    UpdateCheckLabel = nullptr;
    CoreTest::TearDown();
  }
  TUpdateCheckResult Check(const std::string& path) {
    TAbortHook hook;
    version.clear();
    const TUpdateCheckResult r = CheckForUpdate(ng.Url(path), tmp.path() + "ver.ini", hook, version);
    EXPECT_FALSE(FileExists(tmp.path() + "ver.ini")) << "the version file is removed";
    return r;
  }
  NginxServer ng;
  std::string version;
  std::vector<std::string> labels;
};

TEST_F(UpdateCheckTest, EachVersionFileGivesItsResult) {
  struct Case {
    std::string path;
    TUpdateCheckResult result;
    std::string version;
    int newVersionPosts;
    std::vector<std::string> labels;
    bool dated;
  } cases[] = {
      {"/newer/ver.ini", TUpdateCheckResult::Newer, "3.30", 1, {}, true},
      {"/same/ver.ini", TUpdateCheckResult::Latest, "3.29", 0, {TxtLatestVersion}, true},
      {"/odd/ver.ini", TUpdateCheckResult::NoNumber, "3.29.1", 0, {}, false},
      {"/nokey/ver.ini", TUpdateCheckResult::NoNumber, "", 0, {}, false},
      {"/missing/ver.ini", TUpdateCheckResult::Failed, "", 0, {UpdateCheckFailedText}, false},
  };
  for (const Case& c : cases) {
    labels.clear();
    posted.clear();
    LastCheckDate.clear();
    const TUpdateCheckResult r = Check(c.path);
    EXPECT_EQ(r, c.result) << c.path;
    EXPECT_EQ(version, c.version) << c.path;
    ReportUpdateCheck(r);
    EXPECT_EQ(CountPosted(WM_NEW_VERSION_FOUND), c.newVersionPosts) << c.path;
    EXPECT_EQ(labels, c.labels) << c.path;
    EXPECT_EQ(!LastCheckDate.empty(), c.dated) << c.path;
  }
}

TEST_F(UpdateCheckTest, NoAddressOrAnAbortFailsAndWritesNoDate) {
  TAbortHook hook;
  EXPECT_EQ(CheckForUpdate("", tmp.path() + "ver.ini", hook, version), TUpdateCheckResult::Failed);
  hook.Abort();
  EXPECT_EQ(CheckForUpdate(ng.Url("/newer/ver.ini"), tmp.path() + "ver.ini", hook, version),
            TUpdateCheckResult::Failed);
  ReportUpdateCheck(TUpdateCheckResult::Failed);
  EXPECT_TRUE(LastCheckDate.empty());
  EXPECT_EQ(labels, std::vector<std::string>{UpdateCheckFailedText});
  // The address comes from the settings file.
  WriteFile(SettingsIniPath(), "[General]\nUpdateCheckUrl= " + ng.Url("/newer/ver.ini") + " \n");
  EXPECT_EQ(UpdateCheckAddress(), ng.Url("/newer/ver.ini"));
}

// The program folder of an installed copy is not the user's to write: the address comes from the
// user's own settings file and the version file is kept beside it. The file is read by its
// length, not by waiting for the server to drop a kept-alive connection.
TEST_F(UpdateCheckTest, ARunReadsItsSettingsAndKeepsItsFileInTheDataFolder) {
  const char* oldData = getenv("XDG_DATA_HOME");
  const std::string keepData = oldData ? oldData : "";
  setenv("XDG_DATA_HOME", (tmp.path() + "data").c_str(), 1);
  SetAppDir(tmp.path() + "installed/");  // a program folder this user cannot write to
  const std::string data = DataDir();
  ASSERT_EQ(data, tmp.path() + "data/Strevant/");
  // The user writes the address into the settings file, as the README says.
  WriteFile(SettingsIniPath(), "[General]\nUpdateCheckUrl=" + ng.Url("/newer/ver.ini") + "\n");
  TVKGetDataFromServerThread th;
  RunUpdateCheck(th);
  EXPECT_EQ(CountPosted(WM_NEW_VERSION_FOUND), 1);
  EXPECT_EQ(NewVersionText, "3.30");
  EXPECT_FALSE(LastCheckDate.empty());
  EXPECT_FALSE(FileExists(data + "ver.ini"));
  if (oldData)
    setenv("XDG_DATA_HOME", keepData.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
}

TEST(VersionText, OnlyAPlainNumberCounts) {
  EXPECT_EQ(CompareVersionText("3.3"), TUpdateCheckResult::Newer);
  EXPECT_EQ(CompareVersionText("10"), TUpdateCheckResult::Newer);
  EXPECT_EQ(CompareVersionText("3.29"), TUpdateCheckResult::Latest);
  EXPECT_EQ(CompareVersionText("3.1"), TUpdateCheckResult::Latest);
  for (const char* bad : {"", ".", "3.29.1", "3,30", "v4", "4 ", "1e3"})
    EXPECT_EQ(CompareVersionText(bad), TUpdateCheckResult::NoNumber) << bad;
}

}  // namespace
