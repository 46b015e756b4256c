// WM_USER+42: the movies of recorded QuickTime sessions are built one after the other through
// the movie building library; the task ends finished only when the library reports 100.
#include <string>
#include <vector>

#include "app/engine/SystemLibraries.h"
#include "app/ui/main/MovieBuilding.h"
#include "tests/ui_main/EngineFixture.h"

namespace {

struct TJointleCall {
  std::string Dialogue, Data, Output;
  int32_t Guard;
};
std::vector<TJointleCall> calls;
int32_t buildResult = 1;
std::vector<int32_t> percents;  // answered in turn; the last one again and again
size_t percentAt = 0;

int32_t FakeJointle(const char* dialogue, const char* data, const char* output, int32_t guard) {
  calls.push_back({dialogue, data, output, guard});
  return buildResult;
}
int32_t FakePercent() {
  const int32_t p = percents[std::min(percentAt, percents.size() - 1)];
  ++percentAt;
  return p;
}

class MovieBuild : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    calls.clear();
    buildResult = 1;
    percents = {100};
    percentAt = 0;
    saved = Jointle;
    MovieQueue.Clear();
  }
  void TearDown() override {
    // A build a failed test left behind ends here, so that the next test starts clean.
    percents = {100};
    MovieBuildTick(host->Window());
    MovieQueue.Clear();
    Jointle = saved;
    EngineTest::TearDown();
  }
  void UseFakeLibrary() {
    Jointle.Jointle = FakeJointle;
    Jointle.GetCompletePercent = FakePercent;
  }
  int Recorded(const std::string& name) {
    const int i = AddPlain(false, "rtsp://127.0.0.1:9/" + name, skQuickTime);
    Task(i).LocalFile = "/tmp/movies/" + std::string(300, 'd') + "/" + name + ".mov";
    Task(i).State = tsMerging;
    MovieQueue.Add(IntToStr(i));
    return i;
  }
  TJointleLibrary saved;
};

TEST_F(MovieBuild, MissingLibraryEndsEveryQueuedTaskInError) {
  Jointle.Jointle = nullptr;
  Jointle.GetCompletePercent = nullptr;
  const int a = Recorded("a"), b = Recorded("b"), c = Recorded("c");
  MovieQueue.Add("0");  // an entry that is no task goes too
  WMBuildMovies(host->Window());
  for (int i : {a, b, c}) {
    EXPECT_EQ(Task(i).State, tsError) << i;
    EXPECT_EQ(Task(i).StateText, "Error.");
  }
  EXPECT_TRUE(MovieQueue.Empty());
  EXPECT_EQ(MovieBuildBusy, 0);
}

TEST_F(MovieBuild, BuildsEachMovieWithWholePathsAndFollowsItsPercent) {
  UseFakeLibrary();
  percents = {10, 60, 60, 100};
  const int a = Recorded("a"), b = Recorded("b");
  Post(WM_BUILD_MOVIES);
  ASSERT_TRUE(host->RunUntil([&] { return Task(b).State == tsFinished; }, kWaitMs));
  EXPECT_EQ(Task(a).State, tsFinished);
  EXPECT_EQ(Task(a).Percent, 100);
  EXPECT_EQ(Task(a).StateText, "Rip Finished. ");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].Output, Task(a).LocalFile);
  EXPECT_EQ(calls[0].Dialogue, Task(a).LocalFile + ".hdr");
  EXPECT_EQ(calls[0].Data, Task(a).LocalFile + ".sv@");
  EXPECT_EQ(calls[0].Guard, kJointleGuard);
  EXPECT_EQ(calls[1].Output, Task(b).LocalFile);
  EXPECT_TRUE(MovieQueue.Empty());
  EXPECT_EQ(MovieBuildBusy, 0);
}

TEST_F(MovieBuild, RefusedBuildIsAnError) {
  UseFakeLibrary();
  buildResult = 0;
  const int a = Recorded("a");
  WMBuildMovies(host->Window());
  EXPECT_EQ(Task(a).State, tsError);
  EXPECT_TRUE(MovieQueue.Empty());
}

TEST_F(MovieBuild, LibraryThatNeverRunsEndsAfterItsHundredAndFirstAnswer) {
  UseFakeLibrary();
  percents = {-1};
  const int a = Recorded("a");
  WMBuildMovies(host->Window());
  ASSERT_EQ(calls.size(), 1u);
  for (int k = 0; k < 100; ++k) MovieBuildTick(host->Window());
  EXPECT_EQ(Task(a).State, tsMerging);
  EXPECT_EQ(MovieBuildBusy, 1);
  WMBuildMovies(host->Window());  // a second request while the build runs starts nothing
  EXPECT_EQ(calls.size(), 1u);
  MovieBuildTick(host->Window());
  EXPECT_EQ(Task(a).State, tsError);
  EXPECT_EQ(MovieBuildBusy, 0);
}

TEST_F(MovieBuild, BuildStuckBelowHundredEndsInError) {
  UseFakeLibrary();
  percents = {40};
  const int a = Recorded("a");
  WMBuildMovies(host->Window());
  const int ticks = 120 * 1000 / static_cast<int>(kMovieBuildPollMs);
  for (int k = 0; k <= ticks; ++k) MovieBuildTick(host->Window());
  EXPECT_EQ(Task(a).State, tsMerging);
  MovieBuildTick(host->Window());
  EXPECT_EQ(Task(a).State, tsError);
}

}  // namespace
