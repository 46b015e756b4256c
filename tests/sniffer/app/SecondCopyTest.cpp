// The program itself: a first copy starts (offscreen) in a folder of its own and writes its
// files there; a second copy hands its argument over and ends at once.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Files.h"
#include "platform/Process.h"
#include "sniffer/app/InstanceMap.h"
#include "sniffer/app/SnifferProgram.h"
#include "tests/support/TestSupport.h"

using namespace sniffer;
namespace fs = std::filesystem;

TEST(SnifferProgramRun, ASecondCopyExitsAndTheFirstKeepsItsArgument) {
  testsupport::TempDir dir;
  // The program's folder is where the program file is: a copy of it, beside links to the
  // libraries it loads.
  const fs::path bin = dir.path() + "bin";
  fs::create_directories(bin);
  for (const auto& e : fs::directory_iterator(testsupport::BinPath("")))
    if (e.path().filename().string().find(".so") != std::string::npos) fs::create_symlink(e.path(), bin / e.path().filename());
  fs::copy_file(testsupport::BinPath("StrevantOnline"), bin / "StrevantOnline");
  const std::string program = (bin / "StrevantOnline").string();
  const std::string run = dir / "run/";
  fs::create_directories(run);
  testsupport::TScopedEnv runtime("XDG_RUNTIME_DIR", run);
  SetRuntimeDir(run);
  testsupport::TScopedEnv platform("QT_QPA_PLATFORM", "offscreen");

  const TProcessResult first = StartProcess(program, {});
  ASSERT_TRUE(first.Started) << first.Error;
  // The first copy is up once it listens for later copies.
  const std::string socket = run + "StrevantOnline.socket";
  for (int i = 0; i < 200 && !FileExists(socket) && IsProcessRunning(first.Pid); ++i) WaitForProcess(first.Pid, 50);
  ASSERT_TRUE(FileExists(socket)) << "the first copy did not come up";
  EXPECT_TRUE(FileExists((bin / "setting.ini").string()));
  EXPECT_TRUE(FileExists((bin / "Language/sv_eng.ini").string()));

  TProcessOptions wait;
  wait.Wait = true;
  wait.WaitTimeoutMs = 20000;
  const TProcessResult second = StartProcess(program, {"/media/clip.flv"}, wait);
  ASSERT_TRUE(second.Finished);
  EXPECT_EQ(second.ExitCode, 0);
  TSharedMemory map(kInstanceMapName, sizeof(TInstanceMapRecord));
  TInstanceMapRecord record;
  ASSERT_TRUE(map.Read(&record, sizeof record));
  EXPECT_EQ(record.Present, 1);
  EXPECT_STREQ(record.FileName, "/media/clip.flv");
  EXPECT_TRUE(IsProcessRunning(first.Pid));
  KillProcess(first.Pid, SIGTERM);
  EXPECT_TRUE(WaitForProcess(first.Pid, 10000));
}
