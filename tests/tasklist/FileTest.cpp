// Safe replacement of the task list file on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "app/core/TaskListFile.h"
#include "tests/support/TestSupport.h"

using namespace tasklist;

namespace {

std::string Slurp(const std::string& path) {
  std::string bytes, error;
  EXPECT_TRUE(ReadWholeFile(path, bytes, error)) << error;
  return bytes;
}

mode_t ModeOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 0777;
}

}  // namespace

TEST(TaskListFile, EachSaveKeepsThePreviousFileAsBak) {
  testsupport::TempDir dir;
  std::string path = dir / "svdata";
  std::string error;
  ASSERT_TRUE(ReplaceFileSafely(path, "one", error)) << error;
  EXPECT_EQ(Slurp(path), "one");
  EXPECT_FALSE(FileExists(path + ".bak"));

  ASSERT_TRUE(ReplaceFileSafely(path, "two", error)) << error;
  ASSERT_TRUE(ReplaceFileSafely(path, "three", error)) << error;
  EXPECT_EQ(Slurp(path), "three");
  EXPECT_EQ(Slurp(path + ".bak"), "two");
  EXPECT_FALSE(FileExists(path + ".tmp"));
  EXPECT_FALSE(FileExists(path + ".bak.tmp"));
}

TEST(TaskListFile, FilesAreOnlyForTheUser) {
  testsupport::TempDir dir;
  std::string path = dir / "svdata";
  // An old file and a left-over side file readable by everyone.
  std::ofstream(path) << "old";
  std::ofstream(path + ".tmp") << "stale";
  ::chmod(path.c_str(), 0644);
  ::chmod((path + ".tmp").c_str(), 0666);
  mode_t old = ::umask(0);
  std::string error;
  bool ok = ReplaceFileSafely(path, "new", error);
  ::umask(old);
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_EQ(ModeOf(path + ".bak"), 0600u);
  EXPECT_EQ(Slurp(path + ".bak"), "old");
}

TEST(TaskListFile, AFailedSaveLeavesTheFileAlone) {
  testsupport::TempDir dir;
  std::string path = dir / "svdata";
  std::string error;
  ASSERT_TRUE(ReplaceFileSafely(path, "kept", error)) << error;
  // The side file cannot be created when a folder holds its name.
  ASSERT_EQ(::mkdir((path + ".tmp").c_str(), 0700), 0);
  EXPECT_FALSE(ReplaceFileSafely(path, "lost", error));
  EXPECT_NE(error.find("svdata.tmp"), std::string::npos) << error;
  EXPECT_EQ(Slurp(path), "kept");
  EXPECT_FALSE(FileExists(path + ".bak"));
}

TEST(TaskListFile, ReadingAMissingOrOversizedFileFails) {
  testsupport::TempDir dir;
  std::string bytes, error;
  EXPECT_FALSE(ReadWholeFile(dir / "none", bytes, error));
  std::ofstream(dir / "big") << std::string(100, 'x');
  EXPECT_FALSE(ReadWholeFile(dir / "big", bytes, error, 99));
  EXPECT_TRUE(ReadWholeFile(dir / "big", bytes, error, 100));
  EXPECT_EQ(bytes.size(), 100u);
}
