// The catch decision: ignored hosts first, then the content type, then the extension.
#include "app/core/CaptureFilters.h"
#include "tests/core/CoreFixture.h"

namespace {

class CaptureFilterTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    InitCatchContentTypes();
    InitIgnoredPageExtensions();
    InitMediaExtensions();
    InitIgnoredAdHosts();
    IgnoredWebsites.Clear();
  }
};

TEST_F(CaptureFilterTest, DecisionTable) {
  IgnoredWebsites.Add("Blocked.Example");
  struct Case {
    const char* contentType;
    const char* url;
    bool caught;
  } cases[] = {
      {"video/mp4", "http://cdn.example/v?id=1", true},
      {"Audio/MPEG; charset=x", "http://cdn.example/stream", true},
      {"application/octet-stream", "http://cdn.example/file.FLV?sig=1", true},
      {"text/html", "http://site.example/page.html", false},
      {"", "http://site.example/page.php?f=a.mp4", false},
      {"", "http://site.example/song.mp3#t=1", true},
      {"video/mp4", "http://ad.doubleclick.net/clip.mp4", false},
      {"video/mp4", "http://www.blocked.example/clip.mp4", false},
      {"video/mp4", "http://notblocked.example/clip.mp4", true},
      {"", "http://site.example/anim.swf", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ShouldCatchStream(c.contentType, c.url), c.caught) << c.url;
  AllowRipswf = 1;
  ApplyAllowRipswf();
  EXPECT_EQ(TAllowFileType[kAllowFileTypeCount - 1], ".swf");
  EXPECT_TRUE(ShouldCatchStream("", "http://site.example/anim.swf"));
}

TEST_F(CaptureFilterTest, IgnoredWebsitesSurviveASaveAndLoad) {
  IgnoredWebsites.Add("one.example");
  IgnoredWebsites.Add("two.example");
  ASSERT_TRUE(SaveIgnoredWebsites());
  IgnoredWebsites.Clear();
  LoadIgnoredWebsites();
  EXPECT_EQ(IgnoredWebsites.Count(), 2);
  EXPECT_TRUE(IsIgnoredHost("cdn.two.example"));
  EXPECT_FALSE(IsIgnoredHost("xtwo.example"));
}

}  // namespace
