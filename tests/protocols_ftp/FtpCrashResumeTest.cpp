// An FTP download in a process that is killed mid-transfer (kill -9: no stop, no last save) and
// resumed by a new process from the task list the engine saved while it ran. The helper program
// of the HTTP tests downloads the task; the loopback FTP fixture records what each run asks for.
#include <gtest/gtest.h>

#include <set>
#include <vector>
#include <string>

#include "platform/Files.h"
#include "platform/Process.h"
#include "tests/support/FtpFixture.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::FtpFixture;

std::multiset<long long> StartsFrom(const std::vector<long long>& starts, size_t from) {
  return std::multiset<long long>(starts.begin() + static_cast<std::ptrdiff_t>(from), starts.end());
}

// Each connection had received `stall` bytes of its range and was saved so; after the kill each
// connection of the new process asks with REST from there, nothing is fetched twice and the
// counts end at the file's size.
TEST(FtpCrashResumeTest, ResumeAfterTheProcessWasKilledAsksFromWhatIsOnDisk) {
  constexpr size_t kSize = 4000000;
  constexpr long long kStall = 600000;
  constexpr int kConnections = 3;
  const std::string data = testsupport::PatternBytes(kSize, 31);
  // The server serves as long as both runs may take (20 s and 30 s below), so that a slow run
  // fails on its own bound and not on a server gone away.
  FtpFixture ftp(60000);
  ftp.AddFile("/pub/crash.bin", data);
  ftp.StallTransfersAfter(kStall);
  ftp.Start();
  testsupport::TempDir tmp;
  const std::string appDir = tmp / "app";
  ASSERT_TRUE(ForceDirectories(appDir));
  const std::string url = "ftp://127.0.0.1:" + std::to_string(ftp.port()) + "/pub/crash.bin";

  std::string partial;
  // Every connection has received its bytes and stalls: a save after that holds them all.
  const std::string why = testsupport::RunUntilSavedThenKill(
      RESUME_HELPER, {appDir, url, std::to_string(kConnections), "-", "300"}, kConnections * kStall, 20000, partial);
  ASSERT_EQ(why, "");
  EXPECT_TRUE(FileExists(partial + ".sv@"));
  const std::vector<long long> before = ftp.RetrStarts();
  const std::multiset<long long> firstStarts = StartsFrom(before, 0);
  ASSERT_EQ(firstStarts.size(), static_cast<size_t>(kConnections));

  ftp.StallTransfersAfter(-1);
  TProcessOptions wait;
  wait.Output = TProcessOutput::Capture;
  wait.Wait = true;
  wait.WaitTimeoutMs = 30000;
  TProcessResult second = StartProcess(RESUME_HELPER, {appDir, url, std::to_string(kConnections), "-"}, wait);
  ASSERT_TRUE(second.Finished);
  EXPECT_EQ(second.ExitCode, 0) << second.Output;
  EXPECT_NE(second.Output.find("file " + partial + "\n"), std::string::npos) << second.Output;
  EXPECT_NE(second.Output.find("downloaded " + std::to_string(kSize) + "\n"), std::string::npos) << second.Output;
  EXPECT_FALSE(FileExists(partial + ".sv@"));
  EXPECT_EQ(testsupport::ReadWholeFile(partial), data);

  // Each range goes on after the bytes its connection had received; a connection that is done
  // early may then take over a part of a range still being fetched, never bytes that were on disk.
  const std::multiset<long long> resumed = StartsFrom(ftp.RetrStarts(), before.size());
  std::string starts = "first run:";
  for (long long s : firstStarts) starts += " " + std::to_string(s);
  starts += "; second run:";
  for (long long s : resumed) starts += " " + std::to_string(s);
  SCOPED_TRACE(starts);
  for (long long s : firstStarts) {
    EXPECT_EQ(resumed.count(s + kStall), 1u) << "no resume at " << s + kStall;
    for (long long r : resumed) EXPECT_FALSE(r >= s && r < s + kStall) << "fetched again from " << r;
  }
}

}  // namespace
