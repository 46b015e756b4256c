// The video search: the queries of each site kind, the cutting of saved result pages, and whole
// searches against those pages served by nginx on 127.0.0.1 (threads bounded by the limit, the
// temporary files removed, a page shorter than its Content-Length counted as failed).
#include <set>

#include "app/core/ProgramStart.h"
#include "app/media/VideoSearch.h"
#include "tests/core/CoreFixture.h"
#include "tests/support/NginxServer.h"

namespace {

// Saved result pages, one per site kind with a parser: two results each, the second with a
// relative link, markup inside the texts and an entity.
const char* kYouTubePage =
    "<html><body><div id=\"results\">\n"
    "<div class=\"ventry\"><div class=\"vimg\"><img src=\"http://img.example/1.jpg\" class=\"vimg90\"></div>\n"
    "<a class=\"newvtitlelink\" href=\"http://www.youtube.com/watch?v=aaa111\" onclick=\"x\">Cats <b>and</b> dogs</a>\n"
    "<span id=\"beginviddesc1\">Two friends &amp; a ball</span> <span class=\"runtime\">02:31</span></div>\n"
    "<div class=\"ventry\"><img src=\"/thumb/2.jpg\">\n"
    "<a class=\"newvtitlelink\" href=\"/watch?v=bbb222\">Second clip</a>\n"
    "<span id=\"beginviddesc2\" style=\"\">\nMore\n text</span><span class=\"runtime\">10:05</span></div>\n"
    "</div></body></html>\n";
// The second block's link and picture have no leading slash, so their full addresses depend on the
// folder part of the base they are resolved against.
const char* kLiveVideoPage =
    "<html><table width=100% class=r><tr><td><img class=videopod src=\"http://lv.example/p1.jpg\"></td>"
    "<td><a href=\"http://www.livevideo.com/video/one.aspx\"><span class=\"vidtitle\">Harbour</span></a>"
    "<span class=size11>Boats at night</span></td></tr></table>\n"
    "<table width=100% class=r><tr><td><img class=videopod src=\"p2.jpg\"></td>"
    "<td><a href=\"video/two.aspx\"><span class=\"vidtitle\">Rain</span></a><span class=size11>Drops</span>"
    "</td></tr></table></html>\n";
const char* kIfilmPage =
    "<ul><li><div class=\"tn_frame video\"><img src=\"http://if.example/a.jpg\"></div>"
    "<a href=\"http://www.ifilm.com/video/1\">Trailer one</a><span class=\"primarytype\">Movies</span></li>\n"
    "<li><div class=\"tn_frame video\"><img src=\"b.jpg\"></div><a href=\"/video/2\">Trailer two</a>"
    "<span class=\"primarytype\">Shorts</span></li></ul>\n";
// Carries the YouTube markers on purpose: cut as Google Video it must still give nothing, which
// shows that the parser is picked by site kind and not by what the page contains.
const char* kGooglePage = "<html><div class=\"ventry\"><a class=\"newvtitlelink\" href=\"/x\">not cut</a></div></html>";

// The search code keeps its sites, results, keywords and service addresses in globals, so each
// test starts from refilled sites and empty results and sets the addresses it needs itself.
class VideoSearchTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    DataFolder = tmp.path() + "data/";
    FillDefaultSearchSites();
    ClearSearchResults();
    SearchKeywords.clear();
  }
  void TearDown() override {
    // Searches have to end before the rows and results are cleared, because a running one still
    // reports its state and result count through its site row.
    StopSearches();
    SearchSites.clear();
    ClearSearchResults();
    CoreTest::TearDown();
  }
};

// The page number is passed by reference and may be advanced by the call. YouTube and LiveVideo
// step it first and ask for the new page (4 gives page=5 and leaves 5), while Ifilm asks for the
// page as given (3 stays 3). An unknown kind gives an empty query.
TEST_F(VideoSearchTest, QueriesBySiteKind) {
  // The only address here without a closing slash; the expected query still has exactly one slash
  // before "videosearch".
  GoogleVideoAddress = "http://127.0.0.1:1/g";
  YouTubeAddress = "http://127.0.0.1:1/y/";
  LiveVideoAddress = "http://127.0.0.1:1/l/";
  IfilmAddress = "http://127.0.0.1:1/i/";
  struct Case {
    int kind;
    int32_t page, pageAfter;
    const char* url;
  } cases[] = {
      {skGoogleVideo, 0, 0, "http://127.0.0.1:1/g/videosearch?q=big+cats%26dogs&hl=en&sitesearch="},
      {skYouTube, 0, 1, "http://127.0.0.1:1/y/results?search_query=big+cats%26dogs&search=Search&page=1"},
      {skYouTube, 4, 5, "http://127.0.0.1:1/y/results?search_query=big+cats%26dogs&search=Search&page=5"},
      {skLiveVideo, 1, 2, "http://127.0.0.1:1/l/media/search.aspx?tag=big+cats%26dogs&f=1&p=2&d=1"},
      {skIfilm, 3, 3, "http://127.0.0.1:1/i/search?query=big+cats%26dogs&page=3&numPerPage=20"},
      {7, 0, 0, ""},
  };
  for (const Case& c : cases) {
    // A copy, since the call may change it and the case is const.
    int32_t page = c.page;
    // The outer spaces are trimmed, the inner one becomes "+", and "&" becomes %26 so that it
    // cannot begin a new query parameter.
    EXPECT_EQ(BuildSearchQuery(c.kind, "  big cats&dogs ", page), c.url) << c.kind;
    EXPECT_EQ(page, c.pageAfter) << c.kind;
  }
}

TEST_F(VideoSearchTest, DefaultServiceAddressesAndThreadLimit) {
  EXPECT_EQ(SearchServiceAddress(skGoogleVideo), "http://video.google.com/");
  EXPECT_EQ(SearchServiceAddress(skYouTube), "http://www.youtube.com/");
  EXPECT_EQ(SearchServiceAddress(skLiveVideo), "http://www.livevideo.com/");
  EXPECT_EQ(SearchServiceAddress(skIfilm), "http://www.ifilm.com/");
  // Values from 1 to 8 are taken as they are; anything outside, such as 0, 9 or -3, falls back to
  // 8.
  for (auto [value, limit] : {std::pair{0, 8}, {1, 1}, {5, 5}, {8, 8}, {9, 8}, {-3, 8}}) {
    MaxWebsitesValue = value;
    EXPECT_EQ(SearchThreadLimit(), limit) << value;
  }
}

TEST_F(VideoSearchTest, SavedPagesAreCutIntoResults) {
  auto yt = CutSearchResults(skYouTube, kYouTubePage, "http://www.youtube.com/");
  // An ASSERT, because the lines below index both results.
  ASSERT_EQ(yt.size(), 2u);
  EXPECT_EQ(yt[0].Title, "Cats and dogs");
  EXPECT_EQ(yt[0].URL, "http://www.youtube.com/watch?v=aaa111");
  EXPECT_EQ(yt[0].Thumbnail, "http://img.example/1.jpg");
  EXPECT_EQ(yt[0].Description, "Two friends & a ball");
  EXPECT_EQ(yt[0].Time, "02:31");
  EXPECT_EQ(yt[1].URL, "http://www.youtube.com/watch?v=bbb222");
  EXPECT_EQ(yt[1].Thumbnail, "http://www.youtube.com/thumb/2.jpg");
  // The line breaks and spaces around and inside the text shrink to single spaces, with none at
  // the ends.
  EXPECT_EQ(yt[1].Description, "More text");
  EXPECT_EQ(yt[1].Time, "10:05");

  auto lv = CutSearchResults(skLiveVideo, kLiveVideoPage, "http://www.livevideo.com/media/");
  ASSERT_EQ(lv.size(), 2u);
  EXPECT_EQ(lv[0].Title, "Harbour");
  EXPECT_EQ(lv[0].Description, "Boats at night");
  EXPECT_EQ(lv[0].URL, "http://www.livevideo.com/video/one.aspx");
  // Without a leading slash the link goes under the base's folder, hence /media/video/two.aspx; a
  // rooted one such as Ifilm's /video/2 replaces the whole path.
  EXPECT_EQ(lv[1].URL, "http://www.livevideo.com/media/video/two.aspx");
  EXPECT_EQ(lv[1].Thumbnail, "http://www.livevideo.com/media/p2.jpg");

  auto fi = CutSearchResults(skIfilm, kIfilmPage, "http://www.ifilm.com/");
  ASSERT_EQ(fi.size(), 2u);
  EXPECT_EQ(fi[0].Title, "Trailer one");
  EXPECT_EQ(fi[0].Thumbnail, "http://if.example/a.jpg");
  EXPECT_EQ(fi[0].Description, "Movies");
  EXPECT_EQ(fi[1].URL, "http://www.ifilm.com/video/2");

  // Kind 1 has no parser; cut pages, missing end markers and empty pages give nothing.
  EXPECT_TRUE(CutSearchResults(skGoogleVideo, kGooglePage, "http://g/").empty());
  // The page stops inside the href, so no closing quote is found and the entry is dropped rather
  // than kept with half a link.
  EXPECT_TRUE(CutSearchResults(skYouTube, "<div class=\"ventry\"><a class=\"newvtitlelink\" href=\"/cut", "http://y/").empty());
  EXPECT_TRUE(CutSearchResults(skIfilm, "", "http://i/").empty());
}

TEST_F(VideoSearchTest, SearchesRunAgainstServedPagesWithinTheThreadLimit) {
  testsupport::NginxServer ng;
  if (!ng.Available()) GTEST_SKIP() << testsupport::NginxServer::kMissingText;
  // The files are named after the path part of each query; nginx ignores the query string for
  // static files, so any keywords and page number get the same page.
  ng.WriteText("g/videosearch", kGooglePage);
  ng.WriteText("y/results", kYouTubePage);
  ng.WriteText("l/media/search.aspx", kLiveVideoPage);
  ng.WriteText("i/search", kIfilmPage);
  ng.Start();
  GoogleVideoAddress = ng.Url("/g/");
  YouTubeAddress = ng.Url("/y");
  LiveVideoAddress = ng.Url("/l/");
  IfilmAddress = ng.Url("/i/");
  // Four sites against a limit of two, so some have to wait for a running search to end.
  MaxWebsitesValue = 2;
  SearchKeywords = "harbour boats";
  std::atomic<int> mostAtOnce{0};
  SearchChanged = [&](int) {
    int now = RunningSearches.load();
    int prev = mostAtOnce.load();
    // A failed exchange reloads prev, so the loop ends once the stored peak is at least now, even
    // when several callbacks race.
    while (now > prev && !mostAtOnce.compare_exchange_weak(prev, now)) {
    }
  };
  ASSERT_TRUE(QueueSearchSites({2, 3, 4, 5}));
  EXPECT_EQ(NextPendingSearchSite(), 2);
  StartPendingSearches();
  // At most two rather than exactly two, as a quick search may already have ended.
  EXPECT_LE(RunningSearches.load(), 2);
  // Each ending search posts WM_USER+50; its handler starts the next pending site.
  for (int rounds = 0; rounds < 10 && (NextPendingSearchSite() != 0 || RunningSearches > 0); ++rounds) {
    WaitForSearches();
    // Posted() adds to the list, so only messages from this position on are new; counting from 0
    // would act on old start messages again.
    const int before = static_cast<int>(posted.size());
    Posted();
    for (size_t k = before; k < posted.size(); ++k)
      if (posted[k].msg == WM_START_SEARCH) StartPendingSearches();
  }
  WaitForSearches();
  // The callback refers to the local mostAtOnce, so it is removed only after all searches have
  // ended and before that variable goes away.
  SearchChanged = nullptr;
  EXPECT_LE(mostAtOnce.load(), 2);
  EXPECT_EQ(NextPendingSearchSite(), 0);
  for (int i = 2; i <= 5; ++i) {
    EXPECT_EQ(SearchSite(i).State.load(), ssSearchDone) << i;
    EXPECT_EQ(SearchSiteStateText(SearchSite(i)), "Get Flv Files");
    EXPECT_FALSE(FileExists(SearchTempFile(i))) << i;
  }
  EXPECT_EQ(SearchSite(2).ResultCount.load(), 0);  // Google Video: fetched, nothing cut
  EXPECT_EQ(SearchSite(3).ResultCount.load(), 2);
  // Building the YouTube query moved the page from 0 to 1.
  EXPECT_EQ(SearchSite(3).Page, 1);
  // Searches end in no fixed order, so the addresses are compared as a set.
  std::set<std::string> urls;
  for (const auto& r : SearchResultsCopy()) urls.insert(r.URL);
  // Relative links are resolved against the service address, not the fetched page:
  // "video/two.aspx" from /l/media/search.aspx becomes /l/video/two.aspx, without "media". Rooted
  // links keep only the server, so /y disappears from /watch.
  EXPECT_EQ(urls, (std::set<std::string>{ng.Url("/watch?v=bbb222"), "http://www.youtube.com/watch?v=aaa111",
                                          "http://www.livevideo.com/video/one.aspx", ng.Url("/l/video/two.aspx"),
                                          "http://www.ifilm.com/video/1", ng.Url("/video/2")}));
}

TEST_F(VideoSearchTest, AMissingPageOrServerIsAnError) {
  testsupport::NginxServer ng;
  if (!ng.Available()) GTEST_SKIP() << testsupport::NginxServer::kMissingText;
  ng.Start();
  YouTubeAddress = ng.Url("/missing/");
  LiveVideoAddress = "http://127.0.0.1:1/";
  ASSERT_TRUE(QueueSearchSites({3, 4}));
  // Called once, without the message loop of the test above, so both sites have to start here.
  StartPendingSearches();
  WaitForSearches();
  // The error page of a 404 brings bytes but no results page.
  EXPECT_EQ(SearchSite(3).State.load(), ssSearchFailed);
  // The temporary file goes after a failure too, not only after a finished search.
  EXPECT_FALSE(FileExists(SearchTempFile(3)));
  EXPECT_EQ(SearchSite(4).State.load(), ssSearchFailed);
  EXPECT_EQ(SearchSiteStateText(SearchSite(4)), "Error");
  EXPECT_FALSE(FileExists(SearchTempFile(4)));
  EXPECT_TRUE(SearchResultsCopy().empty());
  // Unchecked and header rows are never queued.
  EXPECT_FALSE(QueueSearchSites({1, 0, 99}));
}

}  // namespace
