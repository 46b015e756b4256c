// The start of the real peers that tests run (nginx, icecast2, VLC ...): the starter waits for
// what the child writes and for its end, and asks whether it is up only then, not on a timer.
#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Process.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StartServerChild;
using testsupport::TChildWait;
using testsupport::TempDir;
using testsupport::WaitUntilChildReady;

struct TCase {
  const char* name;
  const char* script;     // run by /bin/sh; its output goes to a file in the test's folder
  bool started;           // StartServerChild's result
  int mostAsks;           // how often ready() may be asked at most
  const char* whyHolds;   // a part of why, when it did not start
};

// ready(): the child has written "ready". A child that writes a line and then takes a while
// before it is up is asked at the start and once per write or close of its output (the shell's
// start closes a copy), not every few milliseconds.
const TCase kCases[] = {
    {"SlowStart", "echo starting; sleep 0.3; echo ready; exec sleep 30", true, 5, ""},
    {"EndsFirst", "echo broken config; exit 3", false, 4, "ended: broken config"},
};

void PrintTo(const TCase& c, std::ostream* os) { *os << c.name; }

class ServerChildTest : public ::testing::TestWithParam<TCase> {};

TEST_P(ServerChildTest, ReadinessIsAskedWhenTheChildWritesOrEnds) {
  const TCase& c = GetParam();
  TempDir dir;
  const std::string out = dir.path() + "stderr.log";
  std::atomic<int> asks{0};
  const auto ready = [&] {
    ++asks;
    return testsupport::ReadWholeFile(out).find("ready") != std::string::npos;
  };
  int pid = 0;
  std::string why;
  const bool started = StartServerChild("/bin/sh", {"-c", c.script}, out, {}, ready, [] { return std::string("ended: "); },
                                        "the child", pid, why);
  testsupport::StopChildProcess(pid);
  EXPECT_EQ(started, c.started) << why;
  EXPECT_LE(asks.load(), c.mostAsks);
  EXPECT_GE(asks.load(), c.started ? 1 : 0);
  if (!c.started) {
    EXPECT_NE(why.find(c.whyHolds), std::string::npos) << why;
    EXPECT_EQ(pid, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Children, ServerChildTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TCase>& p) { return std::string(p.param.name); });

// A child that stays silent and never comes up: the wait ends at its deadline, having asked
// only at the start and on the child's own start, and a child that ends is seen at once,
// without anything written.
TEST(ServerChildWait, SilentChildTimesOutAndAnEndIsSeenWithoutOutput) {
  TempDir dir;
  int asks = 0;
  TProcessOptions o;
  o.Output = TProcessOutput::ToFile;
  o.OutputFile = dir.path() + "out.log";
  TProcessResult r = StartProcess("/bin/sh", {"-c", "exec sleep 30"}, o);
  ASSERT_TRUE(r.Started) << r.Error;
  int pid = r.Pid;
  EXPECT_EQ(WaitUntilChildReady(pid, {dir.path()}, 300, [&] { return ++asks, false; }), TChildWait::kTimedOut);
  EXPECT_GE(asks, 1);
  EXPECT_LE(asks, 3);
  // Its end wakes the wait long before the deadline of 10 s.
  KillProcess(pid);
  EXPECT_EQ(WaitUntilChildReady(pid, {dir.path()}, 10000, [] { return false; }), TChildWait::kEnded);
  testsupport::StopChildProcess(pid);
}

}  // namespace
