/*
 * Table-driven checks of how a URL becomes a stream kind, a file name and the next protocol
 * variant to try. The functions called here read shared settings and the global task list, so the
 * fixture fills these before each test and puts them back afterwards. Most tests walk a table of
 * inputs and expected results. The last one adds real tasks instead, because there the outcome
 * depends on what earlier calls stored in the task.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/core/Settings.h"
#include "app/core/TaskStore.h"
#include "app/engine/UrlKinds.h"

namespace {

// Known-site hosts and the default media name as the program sets them, restored afterwards.
class UrlKinds : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before the assignment below, or TearDown would restore the test's own name.
    savedName_ = DefaultMediaName;
    KnownSites.VideoHost = "video.example";
    KnownSites.VideoShortHost = "vid.example";
    KnownSites.RadioHost = "radio.example";
    KnownSites.Radio2Host = "tunes.example";
    // This setting holds a folder as well as a host: "portal.example/wm/clip.wmv" is kind 1 in the
    // table below, while the same extension on h.example is 0.
    KnownSites.StreamPortalPath = "portal.example/wm/";
    KnownSites.MusicHost = "music.example";
    DefaultMediaName = "svmedia";
    Tasks.Clear();
  }
  void TearDown() override {
    ResetSettingsToStart();  // the hosts of the known sites are settings
    // Comes after the reset, so the saved name is the value that remains whatever the reset does
    // to it.
    DefaultMediaName = savedName_;
    Tasks.Clear();
  }
  std::string savedName_;
};

// The scheme is matched in any case and decides first. Under RTSP the extension then chooses, so
// a.rm is 2 there but 0 over HTTP. Site rules look at the host and the query together: x.pls on
// the radio host is 4 only with "id=", and listen.php needs "pid=", not "id=". A site name further
// along the path, as in other.example/radio.example/, does not count.
TEST_F(UrlKinds, ClassifyUrlTable) {
  struct Case {
    const char* url;
    int kind;
  } cases[] = {
      // by scheme
      {"mms://h.example/a.wmv", 1},
      {"MMST://h.example/live", 1},
      {"mmsu://h.example/", 1},
      {"mmsh://h.example/a.asf", 0},  // MMS over HTTP is not caught by the scheme
      {"pnm://h.example/a.ra", 2},
      {"rtmp://h.example/app", 6},
      {"RTMPT://h.example/app", 6},
      {"rtmpe://h.example/app", 6},
      // RTSP by extension
      {"rtsp://h.example/a.mp3", 1},
      {"rtsp://h.example/a.ogg", 0},
      {"rtsp://h.example/a.rm", 2},
      {"rtsp://h.example/a.RMVB", 2},
      {"rtsp://h.example/a.smil", 2},
      {"rtsp://h.example/a.mov", 3},
      {"rtsp://h.example/a.mp4", 3},
      {"rtsp://h.example/live", 1},  // no extension
      {"rtsp://h.example/a.wma", 1},
      {"rtsp://h.example/", 0},      // named "media.dat"
      // HTTP by extension and site
      {"http://h.example/a.wmv", 0},
      {"http://portal.example/wm/clip.wmv", 1},
      {"http://h.example/a.rm", 0},
      {"http://h.example/a.mov", 0},
      {"http://h.example/a.mp3", 0},
      {"ftp://h.example/a.zip", 0},
      // the video-sharing site
      {"http://www.video.example/watch?v=abc", 5},
      {"http://VIDEO.example/?v=1", 5},
      {"http://video.example/user/bob", 5},
      {"http://vid.example/xyz", 5},
      {"http://video.example/other.mp4", 0},
      // the radio directories
      {"http://www.radio.example/sbin/tunein.pls?id=1", 4},
      {"http://yp.radio.example/x.pls?id=2", 4},
      {"http://radio.example/x.pls?id=2", 4},
      {"http://radio.example/x.pls", 0},
      {"http://other.example/radio.example/x.pls?id=2", 0},
      {"http://tunes.example/listen.php?pid=5", 4},
      {"http://tunes.example/listen.php?id=5", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifyUrl(c.url), c.kind) << c.url;
}

// An empty host setting must switch its rule off. An empty string is found in every string, so a
// rule that merely searched for it would catch any server. The three URLs have the shapes that
// give 5, 4 and 1 when the hosts are set.
TEST_F(UrlKinds, SitePatternsNeedTheirHosts) {
  // Pointers are listed because a list of strings would hold copies, and clearing those would
  // leave the settings filled.
  for (std::string* host : {&KnownSites.VideoHost, &KnownSites.VideoShortHost, &KnownSites.RadioHost,
                            &KnownSites.Radio2Host, &KnownSites.StreamPortalPath, &KnownSites.MusicHost})
    host->clear();
  EXPECT_EQ(ClassifyUrl("http://h.example/watch?v=abc"), 0);
  EXPECT_EQ(ClassifyUrl("http://h.example/x.pls?id=2"), 0);
  EXPECT_EQ(ClassifyUrl("http://h.example/clip.wmv"), 0);
}

// Decoding comes before cutting: "%3f" becomes "?" and ends the name, and "%2f" becomes "/" and
// starts a new one. A URL without a name falls back by scheme, to DefaultMediaName for HTTP,
// whereas "." and ".." fall back to DefaultMediaName for FTP too.
TEST_F(UrlKinds, MakeFileNameFromUrlTable) {
  // 196 letters and ".mp3" make a segment of 200 characters. The stem is cut to 150 and the
  // extension is kept.
  const std::string seg200(196, 's');
  // The two-byte character takes bytes 150 and 151, across the cut at 150. It is dropped whole,
  // which leaves 149 letters.
  const std::string utf8 = std::string(149, 'a') + "\xC3\xA9" + std::string(60, 'b') + ".mp3";
  struct Case {
    std::string url;
    std::string name;
  } cases[] = {
      {"http://h.example/dir/", "svmedia"},
      {"mms://h.example/dir/", "media.wmv"},
      {"MMSU://h.example/", "media.wmv"},
      {"mmsh://h.example/", "media.wmv"},
      {"ftp://h.example/pub/", "media.dat"},
      {"rtmp://h.example/app/", "media.flv"},
      {"rtsp://h.example/", "media.dat"},
      {"", "media.dat"},
      {"http://h.example/a%20b.mp3?x=1", "a b.mp3"},
      {"http://h.example/a%3Fb.mp3", "a%3Fb.mp3"},  // upper-case escapes stay
      {"http://h.example/a%3fb.mp3", "a"},          // "%3f" decoded starts the query
      {"http://h.example/d%2ffile.mp3", "file.mp3"},
      {"http://h.example/x.mp3;jsessionid=1", "x.mp3"},
      {"http://h.example/x.mp3?a;b", "x.mp3"},
      {"http://h.example/a&b.mp3", "a"},
      {"http://u%40h.example/a%26b.mp3", "a"},
      {"http://h.example/a:b*c<d>e|f\".mp3", "abcdef.mp3"},
      {"http://h.example/ spaced.mp3 ", "spaced.mp3"},
      {"http://h.example/" + seg200 + ".mp3", std::string(150, 's') + ".mp3"},
      {"http://h.example/" + utf8, std::string(149, 'a') + ".mp3"},  // no character is split
      {"http://h.example/file", "file"},
      // names that would not stay in the save folder
      {"http://h.example/..", "svmedia"},
      {"http://h.example/.", "svmedia"},
      {"ftp://h.example/pub/..", "svmedia"},
      {"http://h.example/%2e%2e", "%2e%2e"},
      {"http://h.example/a\tb.mp3", "ab.mp3"},
      // RTMP addresses with their parameters: the recording is an FLV file whatever the stream is
      // called
      {"rtmp://h.example/app<playpath>mp4:clip.mp4<swfUrl>http://h.example/p.swf<pageUrl>http://h.example/p",
       "mp4clip.flv"},
      {"rtmp://h.example/app<playpath> live/stream1 ", "stream1.flv"},
      {"rtmp://h.example/app<playpath>..", "svmedia.flv"},
      {"rtmp://h.example/live/cam", "cam.flv"},
      {"RTMPT://h.example/vod/clip.FLV", "clip.FLV"},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeFileNameFromUrl(c.url), c.name) << c.url;

  // Changed only after the loop, since rows of the table expect "svmedia". With no default name
  // set, the last resort is "data".
  DefaultMediaName = "";
  EXPECT_EQ(MakeFileNameFromUrl("http://h.example/dir/"), "data");
  EXPECT_EQ(DefaultFileName(), "data");
}

// Differs from MakeFileNameFromUrl in its fallbacks: a missing name, "." or ".." gives "radio"
// with an extension chosen by scheme, and DefaultMediaName plays no part. A scheme it does not
// know gives "radio.dat" even when the URL has a name. The RTMP rows follow the same naming in
// both functions.
TEST_F(UrlKinds, MakeStreamFileNameTable) {
  struct Case {
    const char* url;
    const char* name;
  } cases[] = {
      {"mms://h.example/live/radio1.asf?x=1", "radio1.asf"},
      {"rtmp://h.example/app<playpath>mp4:clip.mp4<swfUrl>http://h.example/p.swf", "mp4clip.flv"},
      {"rtmp://h.example/app<playpath>live/stream1", "stream1.flv"},
      {"rtmp://h.example/live/cam", "cam.flv"},
      {"rtmpe://h.example/vod/clip.flv", "clip.flv"},
      {"rtsp://h.example/", "radio.rm"},
      {"pnm://h.example/", "radio.rm"},
      {"mms://h.example/", "radio.wmv"},
      {"http://h.example/", "radio.dat"},
      {"xyz://h.example/a", "radio.dat"},
      {"", "radio.dat"},
      {"http://h.example/a:b", "ab"},
      {"rtsp://h.example/..", "radio.rm"},
      {"mms://h.example/.", "radio.wmv"},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeStreamFileName(c.url), c.name) << c.url;
}

// The flags in "used" belong to positions in "order", not to variant numbers. With order "231" and
// flags "011", position one (variant 2) is off, so a search from 0 gives 3. When every flag is
// off, the current variant comes back unchanged.
TEST_F(UrlKinds, NextVariantInOrderWrapsAroundTheOrder) {
  struct Case {
    int current;
    const char* order;
    const char* used;
    int next;
  } cases[] = {
      {0, "231", "111", 2}, {2, "231", "111", 3}, {3, "231", "111", 1},
      {1, "231", "111", 2},  // after the last position the search wraps to the front
      {2, "231", "101", 1}, {0, "231", "011", 3}, {1, "231", "000", 1}, {0, "231", "000", 0},
      {3, "231", "100", 2}, {2, "231", "100", 2},  // only the current one enabled: it stays
      {0, "314", "111", 3}, {4, "314", "111", 3}, {1, "314", "111", 4},
      {5, "231", "111", 2},  // a variant not in the order: searched from the front
  };
  // No single input identifies a row, so a failure prints all three.
  for (const Case& c : cases)
    EXPECT_EQ(NextVariantInOrder(c.current, c.order, c.used), c.next)
        << c.current << " " << c.order << " " << c.used;
}

// Only the Windows Media and RealMedia tasks rotate, each through its own list. The other kinds
// have a fixed answer. The result is also stored in the task's ProtocolVariant, and the next call
// goes on from there.
TEST_F(UrlKinds, NextProtocolVariantFollowsTheTaskKind) {
  // Put back at the end of the test. The checks in between are EXPECTs, which do not leave the
  // function on failure, so the restoring lines are still reached.
  const std::string wmList = WMProtocolList, wmUsed = WMProtocolUsed, rmList = RMProtocolList,
                    rmUsed = RMProtocolUsed;
  WMProtocolList = "231";
  WMProtocolUsed = "111";
  RMProtocolList = "314";
  RMProtocolUsed = "111";
  auto add = [](uint8_t kind) {
    DownTaskInfo t;
    t.StreamKind = kind;
    return Tasks.Append(std::move(t));
  };
  int file = add(skFile), wm = add(skWindowsMedia), rm = add(skRealMedia), qt = add(skQuickTime),
      rtmp = add(skFlashRtmp), shout = add(skShoutcast);

  // Neither index names a task: the store was cleared and holds six, so 99 lies past the end. Both
  // answer 0.
  EXPECT_EQ(NextProtocolVariant(0), 0);
  EXPECT_EQ(NextProtocolVariant(99), 0);
  EXPECT_EQ(NextProtocolVariant(file), 0);
  EXPECT_EQ(Task(file).ProtocolVariant, 0);
  EXPECT_EQ(NextProtocolVariant(qt), 3);
  EXPECT_EQ(Task(qt).ProtocolVariant, 3);
  EXPECT_EQ(NextProtocolVariant(rtmp), 6);
  EXPECT_EQ(NextProtocolVariant(shout), 0);

  // Order "231" with all flags on: 2, 3, 1, then round to 2 again.
  EXPECT_EQ(NextProtocolVariant(wm), 2);
  EXPECT_EQ(NextProtocolVariant(wm), 3);
  EXPECT_EQ(NextProtocolVariant(wm), 1);
  EXPECT_EQ(NextProtocolVariant(wm), 2);
  EXPECT_EQ(Task(wm).ProtocolVariant, 2);
  // Without this mark the next call would move on from 2 to 3.
  Task(wm).UsedProtocolVariant = 2;  // a transfer started: the variant stays
  EXPECT_EQ(NextProtocolVariant(wm), 2);

  // Order "314" starts at 3 and goes on to 1, untouched by the calls made for the other task.
  EXPECT_EQ(NextProtocolVariant(rm), 3);
  EXPECT_EQ(NextProtocolVariant(rm), 1);

  WMProtocolList = wmList;
  WMProtocolUsed = wmUsed;
  RMProtocolList = rmList;
  RMProtocolUsed = rmUsed;
}

}  // namespace
