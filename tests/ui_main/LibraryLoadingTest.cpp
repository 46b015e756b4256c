// Loading of the system's libraries by name from the program folder: present libraries give
// entry points that reach their functions, missing libraries and missing entry points stay null
// and are reported once.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/engine/SystemLibraries.h"
#include "platform/Files.h"
#include "tests/support/TestSupport.h"
#include "tests/ui_main/MainWindowFixture.h"

namespace {

// The library records are globals that outlive a test, so they are unloaded on both sides of each
// one; otherwise entry points found by one test could still be set in the next.
class LibraryLoading : public ::testing::Test {
 protected:
  void SetUp() override {
    UnloadSystemLibraries();
    SetAppDir(dir.path());
  }
  // Runs before the member dir is destroyed, so the libraries are let go while their files still
  // exist.
  void TearDown() override { UnloadSystemLibraries(); }

  // Puts a copy of a helper library into the program folder under the library's file name.
  void Install(const std::string& helper, const std::string& libraryName) {
    // Install("ui_main_full_module", "Ravelin") copies libui_main_full_module.so from the test
    // program's folder to libRavelin.so. copy_file throws if the target exists, so a test can
    // install each name once. A failed ASSERT leaves only this helper, not the test that called
    // it.
    const std::string from = mwtest::TestProgramDir() + "lib" + helper + ".so";
    ASSERT_TRUE(FileExists(from)) << from;
    std::filesystem::copy_file(from, dir.path() + "lib" + libraryName + ".so");
  }

  testsupport::TempDir dir;
};

TEST_F(LibraryLoading, AllMissingLeavesEveryEntryPointUnsetAndSaysSoOnce) {
  testing::internal::CaptureStderr();
  LoadSystemLibraries();
  // The second call is what puts "once" to the test: the libraries are still missing, yet it must
  // not report them again.
  LoadSystemLibraries();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Ravelin.Handle, nullptr);
  EXPECT_EQ(Ravelin.ReadOptionsFromIniFile, nullptr);
  EXPECT_EQ(Ravelin.GetUsableIPInfo, nullptr);
  EXPECT_EQ(Marrin.MD5SumFromChal, nullptr);
  EXPECT_EQ(Marrin2.GetResponse, nullptr);
  EXPECT_EQ(Tolvane.getrtmp, nullptr);
  EXPECT_EQ(Tolvane.StopGetRtmpStream, nullptr);
  EXPECT_EQ(Jointle.Jointle, nullptr);
  EXPECT_EQ(Jointle.GetCompletePercent, nullptr);
  for (const char* name : {"Ravelin", "Marrin", "Marrin2", "Tolvane", "Jointle"}) {
    // The space at the end belongs to the search: it counts the path only where the file name is
    // followed by a space, not where an error text goes on with a colon, for example.
    const std::string file = dir.path() + "lib" + name + ".so ";
    size_t count = 0;
    // Each search starts one character after the last hit, so a repeated report gives 2 and a
    // missing one 0; both fail.
    for (size_t p = err.find(file); p != std::string::npos; p = err.find(file, p + 1)) ++count;
    EXPECT_EQ(count, 1u) << name << " in:\n" << err;
  }
}

TEST_F(LibraryLoading, PresentLibrariesGiveTheirEntryPoints) {
  // One helper plays three libraries; the copies differ only in file name, which is what the
  // loader goes by.
  Install("ui_main_full_module", "Ravelin");
  Install("ui_main_full_module", "Marrin");
  Install("ui_main_full_module", "Jointle");
  LoadSystemLibraries();
  ASSERT_NE(Ravelin.Handle, nullptr);
  // Pointers are asserted before they are called: a call through null would bring down the whole
  // program instead of failing one test.
  ASSERT_NE(Ravelin.GetUsableIPInfo, nullptr);
  EXPECT_STREQ(Ravelin.GetUsableIPInfo(), "127.0.0.1");
  ASSERT_NE(Ravelin.ReadOptionsFromIniFile, nullptr);
  EXPECT_EQ(Ravelin.ReadOptionsFromIniFile(0, "list", "/tmp/"), 0);
  ASSERT_NE(Marrin.MD5SumFromChal, nullptr);
  EXPECT_STREQ(Marrin.MD5SumFromChal("challenge"), "full:MD5SumFromChal");
  ASSERT_NE(Jointle.Jointle, nullptr);
  EXPECT_EQ(Jointle.Jointle("a.hdr", "a.sv@", "a.mov", 0x5A17), 1);
  ASSERT_NE(Jointle.GetCompletePercent, nullptr);
  EXPECT_EQ(Jointle.GetCompletePercent(), 100);
  // The ones not installed stay off, each on its own.
  EXPECT_EQ(Marrin2.Handle, nullptr);
  EXPECT_EQ(Marrin2.GetResponse, nullptr);
  EXPECT_EQ(Tolvane.Handle, nullptr);
  EXPECT_EQ(Tolvane.getrtmp, nullptr);
}

// A library can be loaded with only some of its entry points, so a Handle that is set does not
// mean that each pointer is: code has to test the one it calls.
TEST_F(LibraryLoading, MissingEntryPointStaysUnsetBesideThePresentOnes) {
  Install("ui_main_partial_module", "Jointle");
  Install("ui_main_partial_module", "Tolvane");
  testing::internal::CaptureStderr();
  LoadSystemLibraries();
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_NE(Jointle.Handle, nullptr);
  ASSERT_NE(Jointle.Jointle, nullptr);
  // The full helper answers 1 to this call, so the 7 shows that the partial helper was reached.
  EXPECT_EQ(Jointle.Jointle("a", "b", "c", 0), 7);
  EXPECT_EQ(Jointle.GetCompletePercent, nullptr);
  ASSERT_NE(Tolvane.Handle, nullptr);
  EXPECT_NE(Tolvane.getrtmp, nullptr);
  EXPECT_EQ(Tolvane.StopGetRtmpStream, nullptr);
  EXPECT_NE(err.find("\"GetCompletePercent\""), std::string::npos) << err;
  EXPECT_NE(err.find("\"StopGetRtmpStream\""), std::string::npos) << err;
}

TEST_F(LibraryLoading, DamagedLibraryFileIsReportedAndLeftOff) {
  // The file exists under the right name, so this takes the path where opening fails on the
  // content, not on a missing file.
  mwtest::WriteWholeFile(dir.path() + "libJointle.so", "not a shared object");
  testing::internal::CaptureStderr();
  LoadSystemLibraries();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Jointle.Handle, nullptr);
  EXPECT_EQ(Jointle.Jointle, nullptr);
  EXPECT_NE(err.find(dir.path() + "libJointle.so not loaded"), std::string::npos) << err;
}

}  // namespace
