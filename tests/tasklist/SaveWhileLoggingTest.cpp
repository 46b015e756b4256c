// The task list is saved on the main thread while connection threads append to the logs of the
// same task: every saved log is whole (its line count matches its lines, which are in order).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/core/TaskList.h"
#include "app/core/TaskStore.h"
#include "platform/SecretStore.h"
#include "tests/support/TestSupport.h"
#include "tests/tasklist/SampleStore.h"

namespace {

TEST(SaveWhileLoggingTest, LogsAppendedDuringSavesAreSavedWhole) {
  constexpr int kConnections = 4;
  constexpr int kLines = 1500;
  static_assert(kLines < kMaxConnLogLines, "every line stays in the log");
  testsupport::TempDir dir;
  TFileSecretStore secrets(dir.path());
  ISecretStore* old = InstallSecretStore(&secrets);
  sample::ClearStore();
  DownTaskInfo t = sample::RangedTask(1);
  t.ThreadCount = kConnections;
  t.ConnLogs.assign(kConnections, SavePellDownLog{});
  const int i = Tasks.Append(std::move(t));
  const std::string path = dir / "svdata";

  std::atomic<int> running{kConnections};
  std::vector<std::thread> writers;
  for (int c = 1; c <= kConnections; ++c)
    writers.emplace_back([&, c] {
      for (int n = 0; n < kLines; ++n) AddConnLogLine(i, c, "line " + std::to_string(n));
      --running;
    });
  // Saves for as long as the connections write (a bounded count of them, each a whole file).
  int saves = 0;
  while (running.load() > 0 && saves < 400) {
    EXPECT_TRUE(SaveTaskList(path, false));
    ++saves;
  }
  for (auto& w : writers) w.join();
  EXPECT_GT(saves, 0);

  sample::ClearStore();
  ASSERT_TRUE(LoadTaskList(path));
  ASSERT_EQ(Tasks.Count(), 1);
  const DownTaskInfo& back = Task(1);
  ASSERT_EQ(back.ConnLogs.size(), static_cast<size_t>(kConnections));
  for (int c = 0; c < kConnections; ++c) {
    const SavePellDownLog& log = back.ConnLogs[static_cast<size_t>(c)];
    ASSERT_EQ(static_cast<size_t>(log.LineCount), log.Lines.size()) << "connection " << c + 1;
    for (size_t n = 0; n < log.Lines.size(); ++n) {
      const std::string& line = log.Lines[n];
      ASSERT_EQ(line.substr(line.find('|') + 1), "line " + std::to_string(n)) << "connection " << c + 1;
    }
  }
  sample::ClearStore();
  InstallSecretStore(old);
}

}  // namespace
