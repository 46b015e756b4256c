/*
 * Checks how names, folders and titles are derived from addresses and pages, how a media address
 * is dug out of a downloaded page, and how an address is matched to an existing task. The first
 * tests are tables over functions of plain text. The page tests store a page in a temporary file,
 * append a task for it, and then look at the returned address as well as at what the parser
 * changed in the task, such as its title and mirrors. Settings, the mirror callback and the task
 * store are global, so the fixture sets them before each test and puts them back afterwards.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/core/TaskStore.h"
#include "app/engine/PageParsers.h"
#include "app/engine/UrlKinds.h"
#include "platform/Files.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace std::string_literals;

class PageParsers : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to be read before the test name replaces it below, since TearDown restores from this
    // copy.
    savedName_ = DefaultMediaName;
    KnownSites.VideoHost = "video.example";
    KnownSites.VideoShortHost = "vid.example";
    DefaultMediaName = "svmedia";
    Tasks.Clear();
  }
  void TearDown() override {
    ResetSettingsToStart();  // the hosts of the known sites are settings
    // Comes after the reset of the settings, so the saved name is the value that stays.
    DefaultMediaName = savedName_;
    // A test's callback captures its local variables by reference. Left installed, it could be
    // called by a later test after those variables are gone.
    OnVideoPageMirror = nullptr;
    Tasks.Clear();
  }
  // A task whose downloaded page holds text.
  int AddPageTask(const std::string& url, const std::string& page) {
    DownTaskInfo t;
    t.URL = url;
    t.LocalFile = dir_ / ("page" + std::to_string(TaskCount + 1) + ".htm");
    std::ofstream(t.LocalFile, std::ios::binary) << page;
    return Tasks.Append(std::move(t));
  }
  // The default state matters to FindTaskByUrl, which passes over tsDeleted tasks. No file is
  // written, as that search works on the stored addresses.
  int AddTask(const std::string& url, const std::string& current = "", const std::string& media = "",
              int state = tsStopped) {
    DownTaskInfo t;
    t.URL = url;
    t.CurrentURL = current;
    t.MediaUrl = media;
    t.State = state;
    return Tasks.Append(std::move(t));
  }

  testsupport::TempDir dir_;
  std::string savedName_;
};

// The name is what follows the last "/", with lower-case escapes decoded: "%26" gives "&" and
// "%3f" gives "?". If nothing usable is left, DefaultMediaName is taken, but an empty address
// gives an empty name. For rtmp the name comes from the playpath, up to <swfUrl>.
TEST_F(PageParsers, UrlPathFileNameTable) {
  struct Case {
    const char* url;
    const char* name;
  } cases[] = {
      {"http://h.example/dir/a%20b.mp3", "a b.mp3"},
      {"http://h.example/dir/", "svmedia"},
      {"http://h.example/a.mp3?x=1", "a.mp3?x=1"},  // the query stays
      {"http://h.example/a%2Fb", "a%2Fb"},          // upper-case escapes stay
      {"http://h.example/a%26b%40c%3f", "a&b@c?"},
      {"noslash.wmv", "noslash.wmv"},
      {"", ""},
      {"rtmp://h.example/app<playpath>live/stream<swfUrl>http://h.example/p.swf", "stream"},
      {"rtmp://h.example/app<playpath>live/s1X", "s1"},  // to the end without its last character
      // decoded separators and special names never make a path
      {"http://h.example/a%2fb", "a_b"},
      {"http://h.example/..%2f..%2fetc%2fpasswd", ".._.._etc_passwd"},
      {"http://h.example/..", "svmedia"},
      {"..", "svmedia"},
      {"rtmp://h.example/app<playpath>..X", "svmedia"},
  };
  for (const Case& c : cases) EXPECT_EQ(UrlPathFileName(c.url), c.name) << c.url;
}

// The part behind the last "/" is the file name and is dropped, as are scheme, user and port; an
// address with a host alone still gives the host as folder. Characters such as ":", "*", "?" and
// the backslash become "_", so "a:b/c*d?e/x" gives "a_b/c_d_e/". Escapes are not decoded, which
// leaves "%2e%2e" an ordinary folder name. A result that is not empty ends in "/", ready for a
// file name to be appended.
TEST_F(PageParsers, UrlDirToLocalPathTable) {
  struct Case {
    const char* url;
    const char* dir;
  } cases[] = {
      {"http://h.example/dir1/dir2/file.mp3", "h.example/dir1/dir2/"},
      {"http://h.example/file.mp3", "h.example/"},
      {"http://h.example", "h.example/"},
      {"", ""},
      {"http://", ""},
      {"http://h.example:8080/a/b", "h.example/a/"},
      {"ftp://user:pw@h.example/pub/x.iso", "h.example/pub/"},
      {"http://h.example/a:b/c*d?e/x", "h.example/a_b/c_d_e/"},
      {"http://h.example/q\"<>|/x", "h.example/q____/"},
      {"http://h.example?x=1", "h.example_x=1/"},
      {"rtmp://h.example/app<playpath>live/sub/stream<swfUrl>x", "live/sub/"},
      // what a server puts in a path never climbs out of the save folder
      {"http://h.example/../../etc/x", "h.example/etc/"},
      {"http://h.example/a/./b//c/x", "h.example/a/b/c/"},
      {"http://../x", ""},
      {"http://./../a/", "a/"},
      {"http://h.example/a/%2e%2e/x", "h.example/a/%2e%2e/"},
      {"http://h.example\\..\\..\\x/y", "h.example_.._.._x/"},
      {"/../../root/file", "root/"},
      {"rtmp://h.example/app<playpath>../../up/stream", "up/"},
  };
  for (const Case& c : cases) EXPECT_EQ(UrlDirToLocalPath(c.url), c.dir) << c.url;
}

TEST_F(PageParsers, CleanPageTitle) {
  // Each escaped quote becomes one space and the colon is removed, which explains the double
  // spaces: "Tom " plus a space, and a space plus " Part 1".
  EXPECT_EQ(CleanPageTitle("Tom &amp;quot;Live&amp;quot;: Part 1"), "Tom  Live  Part 1");
  EXPECT_EQ(CleanPageTitle("&AMP;QUOT;a/b\\c?d\"e<f>g|h*i"), " abcdefghi");
  EXPECT_EQ(CleanPageTitle(std::string(300, 't')), std::string(250, 't'));
  // The two-byte character would take bytes 250 and 251. The limit of 250 would cut it in half, so
  // it is dropped whole and 249 bytes remain.
  EXPECT_EQ(CleanPageTitle(std::string(249, 't') + "\xC3\xA9" + "tail"), std::string(249, 't'));
}

// One entry of a stream map as the page escapes it.
std::string MapEntry(const std::string& url, const std::string& type, const std::string& itag) {
  // The page escapes twice. One decoding turns "%3D" and "%26" into the "=" and "&" between the
  // fields, while "%252F" becomes "%2F" and needs a second one to be "/". This keeps a "&" or "="
  // inside an address apart from the field separators. Entries are joined by a plain ",".
  return "url%3D" + url + "%26type%3Dvideo%252F" + type + "%26itag%3D" + itag;
}

// Of the webm, mp4 and flv entries the webm one is skipped, the mp4 one is returned, and both
// others end up as mirrors in page order. The returned address is therefore also the first mirror.
TEST_F(PageParsers, ResolveVideoPageTakesTheFirstNonWebmFormat) {
  const std::string map = MapEntry("http%253A%252F%252Fv.example%252Fa.webm", "webm", "43") + "," +
                          MapEntry("http%253A%252F%252Fv.example%252Fb.mp4%253Fid%253D2%26sig%3DAB", "mp4", "18") +
                          "," + MapEntry("http%253A%252F%252Fv.example%252Fc.flv", "x-flv", "5");
  const std::string page =
      "<html><head>\n"
      "<title>Tom &amp;quot;Live&amp;quot;: Part 1</title>\n"
      "<title>Second title</title>\n"
      "<script>var cfg = {\"args\": \"url_encoded_fmt_stream_map=" + map + "%26quality%3Dsmall\", \"x\": 1};\n"
      "</script>\n";
  int t = AddPageTask("http://www.video.example/watch?v=abc", page);
  std::vector<std::string> shown;
  // The callback must run once for each mirror, in the order in which they are stored, with the
  // number of the task being resolved.
  OnVideoPageMirror = [&](int task, const std::string& url) {
    EXPECT_EQ(task, t);
    shown.push_back(url);
  };

  std::string media = ResolveVideoPage(t);
  // Traced from the second entry: the address is decoded twice to "b.mp4?id=2", the field sig is
  // written as signature, the type follows, and itag is left out. Every added field is followed by
  // "&", so the address ends with one.
  const std::string mp4 = "http://v.example/b.mp4?id=2&signature=AB&type=video/mp4&";
  const std::string flv = "http://v.example/c.flv&type=video/x-flv&";
  EXPECT_EQ(media, mp4);
  // ASSERT, because the next lines index Mirrors[0] and Mirrors[1].
  ASSERT_EQ(Task(t).MirrorCount, 2);
  EXPECT_EQ(Task(t).Mirrors[0].MirrorUrl, mp4);
  EXPECT_EQ(Task(t).Mirrors[1].MirrorUrl, flv);
  EXPECT_EQ(Task(t).Mirrors[1].MirrorState, 0);
  EXPECT_EQ(shown, (std::vector<std::string>{mp4, flv}));
  // The first title wins over the second and has gone through the same cleaning as in the
  // CleanPageTitle test.
  EXPECT_EQ(Task(t).PageTitle, "Tom  Live  Part 1");
  EXPECT_TRUE(FileExists(Task(t).LocalFile));  // the caller removes the page once it has the address
}

// With nothing but webm the last entry is returned as a fallback, yet none is stored as a mirror.
// The page comes from the short host and has no title, so PageTitle stays empty.
TEST_F(PageParsers, ResolveVideoPageWithOnlyWebmGivesTheLastCandidate) {
  const std::string map = MapEntry("http%253A%252F%252Fv.example%252F1.webm", "webm", "43") + "," +
                          MapEntry("http%253A%252F%252Fv.example%252F2.webm", "webm", "44");
  int t = AddPageTask("http://vid.example/abc",
                      "url_encoded_fmt_stream_map=" + map + "%26quality%3Dmedium%26fallback_host%3Dx\";\n");
  EXPECT_EQ(ResolveVideoPage(t), "http://v.example/2.webm&type=video/webm&");
  EXPECT_EQ(Task(t).MirrorCount, 0);
  EXPECT_TRUE(Task(t).PageTitle.empty());
}

TEST_F(PageParsers, ResolveVideoPageLeavesOtherFilesAlone) {
  // Not text: nothing happens to the file.
  DownTaskInfo binary;
  binary.URL = "http://video.example/watch?v=1";
  binary.LocalFile = dir_ / "binary.flv";
  // The s suffix makes a std::string of all nine bytes. Written as a plain literal, the data would
  // end at the first zero byte.
  std::ofstream(binary.LocalFile, std::ios::binary) << "FLV\x01\x05\0\0\0\x09"s;
  // Mirrors left from an earlier run: the count must drop to 0 even when the file turns out not to
  // be a page.
  binary.MirrorCount = 3;
  binary.Mirrors.resize(3);
  int b = Tasks.Append(std::move(binary));
  EXPECT_EQ(ResolveVideoPage(b), "");
  EXPECT_EQ(Task(b).MirrorCount, 0);
  EXPECT_TRUE(FileExists(Task(b).LocalFile));

  // A page of another site gives nothing; nor does one without a stream map. Both are kept: they
  // are all the task got.
  int other = AddPageTask("http://elsewhere.example/watch?v=1", "url_encoded_fmt_stream_map=url%3Dx\n");
  EXPECT_EQ(ResolveVideoPage(other), "");
  EXPECT_TRUE(FileExists(Task(other).LocalFile));
  int nomap = AddPageTask("http://video.example/watch?v=2", "<title>t</title>\nnothing here\n");
  EXPECT_EQ(ResolveVideoPage(nomap), "");
  EXPECT_TRUE(FileExists(Task(nomap).LocalFile));
  // The title is taken even when the page has no stream map and no address is returned.
  EXPECT_EQ(Task(nomap).PageTitle, "t");

  // 0 and TaskCount + 1 lie just outside the valid numbers at both ends and must give an empty
  // address.
  EXPECT_EQ(ResolveVideoPage(0), "");
  EXPECT_EQ(ResolveVideoPage(TaskCount + 1), "");
}

// Keys match in any case, but the address keeps its own. The first streamurl wins over the one on
// the next line, and the name becomes the page title without its colon.
TEST_F(PageParsers, ResolveStreamUrlPage) {
  int t = AddPageTask("http://music.example/song/1",
                      "\n  \n<script>\n"
                      "var song = {\"Name\":\"My Song: Live\",\"STREAMURL\":\"http://M.example/S/1.MP3\",\"x\":1};\n"
                      "{\"streamurl\":\"http://m.example/second.mp3\"}\n");
  EXPECT_EQ(ResolveStreamUrlPage(t), "http://M.example/S/1.MP3");
  EXPECT_EQ(Task(t).PageTitle, "My Song Live");
  EXPECT_TRUE(FileExists(Task(t).LocalFile));  // kept

  int noName = AddPageTask("http://music.example/song/2", "{\"streamurl\":\"http://m.example/2.mp3\"}\n");
  // An old title shows the difference between two outcomes: an address found without a name clears
  // the title, while a page without an address, as in the next case, leaves it alone.
  Task(noName).PageTitle = "old";
  EXPECT_EQ(ResolveStreamUrlPage(noName), "http://m.example/2.mp3");
  EXPECT_EQ(Task(noName).PageTitle, "");

  int none = AddPageTask("http://music.example/song/3", "{\"streamurl\": \"spaced\"}\n");
  Task(none).PageTitle = "old";
  EXPECT_EQ(ResolveStreamUrlPage(none), "");
  EXPECT_EQ(Task(none).PageTitle, "old");

  DownTaskInfo missing;
  missing.LocalFile = dir_ / "absent";
  int m = Tasks.Append(std::move(missing));
  EXPECT_EQ(ResolveStreamUrlPage(m), "");
  EXPECT_EQ(ResolveStreamUrlPage(0), "");
}

// The tasks differ in where their address is held: URL, CurrentURL, MediaUrl or a mirror. The
// result is the task number, or 0 for no match.
TEST_F(PageParsers, FindTaskByUrl) {
  int plain = AddTask("http://a.example/x/file.mp3");
  AddTask("http://b.example/y.mp3", "", "", tsDeleted);
  int redirected = AddTask("http://c.example/orig", "http://c.example/redirected.mp3");
  int flash = AddTask("http://video.example/watch?v=1", "", "http://v.example/media.flv");
  int rtmp = AddTask("rtmp://r.example/app<playpath>s1<swfUrl>p.swf<objectEncoding>0");
  int root = AddTask("http://radio.example:8000/");
  int mirrored = AddTask("http://m1.example/pub/image.iso");
  Task(mirrored).Mirrors.resize(2);
  // The spaces around the address are deliberate: they must not prevent the match further down.
  Task(mirrored).Mirrors[0].MirrorUrl = " http://m2.example/mirror/disk.iso ";
  Task(mirrored).Mirrors[1].MirrorUrl = "http://s.example:9000";
  // MirrorCount is kept apart from the size of the vector, so it has to be set along with it.
  Task(mirrored).MirrorCount = 2;
  // Makes the "AUDIO/MPEG" match text below agree with this task's type, which must still not tie
  // it to another server.
  Task(plain).ContentType = "audio/mpeg";

  EXPECT_EQ(FindTaskByUrl("http://a.example/x/file.mp3", ""), plain);
  EXPECT_EQ(FindTaskByUrl("http://c.example/redirected.mp3", ""), redirected);
  EXPECT_EQ(FindTaskByUrl("http://v.example/media.flv", ""), flash);
  EXPECT_EQ(FindTaskByUrl("http://b.example/y.mp3", ""), 0);  // deleted tasks do not count
  // For rtmp the objectEncoding value and a trailing space make no difference, but another
  // playpath, s2 instead of s1, is another stream.
  EXPECT_EQ(FindTaskByUrl("rtmp://r.example/app<playpath>s1<swfUrl>p.swf<objectEncoding>3 ", ""), rtmp);
  EXPECT_EQ(FindTaskByUrl("rtmp://r.example/app<playpath>s2<swfUrl>p.swf<objectEncoding>0", ""), 0);

  // The same path counts only on the same server, whatever the match text says: another
  // server's file or stream of that path is another download.
  for (const char* match : {"", "ICY", "AUDIO/MPEG"}) {
    EXPECT_EQ(FindTaskByUrl("http://other.example/x/file.mp3", match), 0) << match;
    EXPECT_EQ(FindTaskByUrl("http://a.example:8080/x/file.mp3", match), 0) << match;
    // Host names compare without regard to case, whereas another port, as in the line before,
    // means another server.
    EXPECT_EQ(FindTaskByUrl("http://A.example/x/file.mp3", match), plain) << match;
  }
  // The path of CurrentURL counts too, on its own server.
  EXPECT_EQ(FindTaskByUrl("HTTP://c.example/redirected.mp3", "video/x-flv"), redirected);
  EXPECT_EQ(FindTaskByUrl("http://d.example/redirected.mp3", "video/x-flv"), 0);

  // Root addresses match only whole, unless the match text is "ICY"; then on the same server.
  EXPECT_EQ(FindTaskByUrl("http://radio.example:8000/", "audio/mpeg"), root);
  EXPECT_EQ(FindTaskByUrl("http://other.example:8000/", ""), 0);
  EXPECT_EQ(FindTaskByUrl("http://other.example:8000/", "ICY"), 0);
  EXPECT_EQ(FindTaskByUrl("http://RADIO.example:8000/", "ICY"), root);

  // Mirrors: by path, or by host and port for a root address.
  EXPECT_EQ(FindTaskByUrl("ftp://m2.example/mirror/disk.iso", "video/x-flv"), mirrored);
  EXPECT_EQ(FindTaskByUrl("http://m3.example/mirror/disk.iso", "video/x-flv"), 0);
  EXPECT_EQ(FindTaskByUrl("http://s.example:9000/", ""), mirrored);
  EXPECT_EQ(FindTaskByUrl("http://s.example:9001/", ""), 0);
}

}  // namespace
