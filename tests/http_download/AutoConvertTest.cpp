// A finished download converts by itself when the converter is set to: the whole road from the
// HTTP transfer over the convert message to the converted file.
#include <gtest/gtest.h>

#include "app/media/ConvertThread.h"
#include "tests/http_download/EngineHarness.h"
#include "tests/media/MediaTools.h"
#include "tests/support/HttpFixture.h"

namespace {

class AutoConvert : public EngineTest {
 protected:
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(http.port()) + path; }
  testsupport::HttpFixture http{20000};
};

TEST_F(AutoConvert, AFinishedDownloadConvertsWhenSetTo) {
  testsupport::TempDir media;
  mediatest::MakeClip(media / "clip.mp4", 1.0);
  http.AddFile("/clip.mp4", testsupport::ReadWholeFile(media / "clip.mp4"));
  http.Start();
  NeedConvert = true;
  ConvID = 1;
  ConvertOutputFolder = "<same as input>";
  const int i = AddDownload(Url("/clip.mp4"));
  ASSERT_EQ(RunTask(i), tsFinished) << LogOf(i);
  // The job ends in error, or with the task naming its converted file.
  ASSERT_TRUE(RunUntil(
      [this, i] {
        const int32_t s = Task(i).ConvertState;
        return s == 3 || s == 4 || (s == 2 && Task(i).LocalFile == saveDir + "clip.mp3");
      },
      30000));
  EXPECT_EQ(Task(i).ConvertState, 2) << Task(i).ConvertText;
  EXPECT_EQ(Task(i).SaveName, "clip.mp3");
  EXPECT_TRUE(FileExists(saveDir + "clip.mp3"));
  EXPECT_FALSE(FileExists(saveDir + "clip.mp4"));
}

TEST_F(AutoConvert, WithoutTheSettingTheDownloadIsLeftAsItIs) {
  http.AddFile("/file.bin", testsupport::PatternBytes(10000, 3));
  http.Start();
  NeedConvert = false;
  ConvID = 1;
  const int i = AddDownload(Url("/file.bin"));
  ASSERT_EQ(RunTask(i), tsFinished) << LogOf(i);
  EXPECT_EQ(Task(i).ConvertState, 0);
  EXPECT_EQ(Task(i).LocalFile, saveDir + "file.bin");
}

}  // namespace
