// The update check against nginx serving a newer, the same, an unreadable and no version file.
#include "app/core/InterfaceTexts.h"
#include "app/core/Settings.h"
#include "app/core/WindowMessages.h"
#include "app/engine/WorkerHooks.h"
#include "app/protocols/http/UpdateCheck.h"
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
  // The address comes from vk.ini.
  WriteFile(tmp.path() + "vk.ini", "[General]\nUpdateCheckUrl= " + ng.Url("/newer/ver.ini") + " \n");
  EXPECT_EQ(UpdateCheckAddress(), ng.Url("/newer/ver.ini"));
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
