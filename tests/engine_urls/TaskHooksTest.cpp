// A task added after the hooks are installed gets its name and sub-folders from the URL utilities.
#include "app/engine/PageParsers.h"
#include "app/engine/TaskHooks.h"
#include "app/engine/UrlKinds.h"
#include "tests/core/CoreFixture.h"

namespace {

using TaskHooksTest = CoreTest;

TEST_F(TaskHooksTest, AddedTasksTakeNamesAndFoldersFromTheUrl) {
  InstallUrlTaskHooks();
  const std::string url = "http://example.com/music/live/My%20Song.mp3?session=12";
  TAddTaskParams p;
  p.URL = url;
  const int plain = AddTaskIndex(p);
  ASSERT_GT(plain, 0);
  EXPECT_EQ(Task(plain).SaveName, MakeFileNameFromUrl(url));
  EXPECT_EQ(Task(plain).SaveName, "My Song.mp3");

  p.NameFixed = 1;
  const int withDirs = AddTaskIndex(p);
  ASSERT_GT(withDirs, 0);
  EXPECT_EQ(Task(withDirs).LocalFile, saveDir + UrlDirToLocalPath(url) + "My Song.mp3");
  EXPECT_EQ(UrlDirToLocalPath(url), "example.com/music/live/");
}

}  // namespace
