/*
 * Checks the readers that turn a downloaded list file into addresses. The tests write the text of
 * a list to a temporary file, append a task that points to it, and give the task number to a
 * parser, which opens the task's LocalFile and fills a TStringList. The return value says whether
 * the file was of the expected kind, while the list holds what was found, so the two are checked
 * separately. The task store is global and is emptied around every fixture test. The last test
 * reads through TTextLines directly, without a task.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/core/TaskStore.h"
#include "app/engine/MetaFiles.h"
#include "app/engine/TextLines.h"
#include "tests/support/TestSupport.h"

namespace {

// A plain vector lets gtest compare a whole list at once, order included, and print both sides on
// failure.
std::vector<std::string> Entries(const TStringList& list) { return {list.begin(), list.end()}; }

class MetaFiles : public ::testing::Test {
 protected:
  // Tasks outlives a single test, and the file names below are built from TaskCount, so leftovers
  // of another test must not be counted.
  void SetUp() override { Tasks.Clear(); }
  void TearDown() override { Tasks.Clear(); }
  // TaskCount + 1 gives every appended task its own file: the first gets "meta1", the next
  // "meta2". The returned number is what the parsers take.
  int AddFileTask(const std::string& url, const std::string& text) {
    DownTaskInfo t;
    t.URL = url;
    t.LocalFile = dir_ / ("meta" + std::to_string(TaskCount + 1));
    // Binary mode keeps "\r\n" and "\n" exactly as the test wrote them. The stream is a temporary,
    // so it is flushed and closed at the end of this statement, before a parser opens the file.
    std::ofstream(t.LocalFile, std::ios::binary) << text;
    return Tasks.Append(std::move(t));
  }
  // LocalFile names a file that is never created, so the task itself is valid and only opening its
  // file fails.
  int AddMissingFileTask() {
    DownTaskInfo t;
    t.URL = "http://h.example/list.asx";
    t.LocalFile = dir_ / "absent";
    return Tasks.Append(std::move(t));
  }
  testsupport::TempDir dir_;
};

// Upper and lower case, and a space before, after or on both sides of "=", must all be recognised,
// for REF as well as for ENTRYREF.
TEST_F(MetaFiles, AsxReferencesInEverySpelling) {
  const char* spellings[] = {
      "<REF HREF=\"", "<ref href = \"", "<Ref Href =\"", "<REF HREF= \"",
      "<EntryRef href=\"", "<ENTRYREF HREF =\"", "<entryref href = \"",
  };
  int n = 0;
  for (const char* spelling : spellings) {
    std::string url = "mms://media.example/clip" + std::to_string(++n) + ".wmv";
    // The reference goes on the second line, behind <Entry>, so it is found in the middle of a
    // line and apart from the version tag.
    int t = AddFileTask("http://h.example/list.asx",
                        std::string("<ASX VERSION=\"3.0\">\n<Entry>") + spelling + url + "\"/></Entry>\n</ASX>\n");
    TStringList meta;
    EXPECT_TRUE(ParseAsxFile(meta, t)) << spelling;
    EXPECT_EQ(Entries(meta), std::vector<std::string>{url}) << spelling;
  }
}

// A relative reference resolves against the root of the playlist's server, not its folder:
// "three.wmv" in /dir/list.asx becomes /three.wmv, and the user and password of the base are
// dropped. The blank line before the version tag does no harm, and the repeated One.wmv is listed
// once. On one line, spellings that differ only in case are both found (One, two), but not those
// that differ in spacing (five, six).
TEST_F(MetaFiles, AsxReferencesRelativeDuplicatesAndTheLineRule) {
  int t = AddFileTask("http://u:p@base.example:8080/dir/list.asx",
                      "\r\n  <asx version=\"3.0\">  \r\n"
                      "<Entry><Ref href=\"mms://a.example/One.wmv\"/><REF HREF=\"http://a.example/two.asf\" /></Entry>\n"
                      "<entry><ref href = \"three.wmv\"/></entry>\n"
                      "<ENTRYREF HREF =\"/list/four.asx\"/>\n"
                      "<Ref Href=\"mms://a.example/One.wmv\"/>\n"
                      "<ref href=\"five.wmv\"/><ref href = \"six.wmv\"/>\n"
                      "<ref href=\"Rtsp://r.example/seven.rm\"><ref href=\"eight.wmv\"/>\n"
                      "</asx>\n");
  TStringList meta;
  EXPECT_TRUE(ParseAsxFile(meta, t));
  EXPECT_EQ(Entries(meta), (std::vector<std::string>{
                               "mms://a.example/One.wmv",
                               "http://a.example/two.asf",
                               "http://base.example:8080/three.wmv",  // the base's port stays
                               "http://base.example:8080/list/four.asx",
                               "http://base.example:8080/five.wmv",  // "six" has another spelling
                               "Rtsp://r.example/seven.rm",          // not closed: the search goes on behind the next "/>"
                           }));
}

// The tag must stand on the first line that holds text, though not at its start: a comment line
// before it rejects the file, while "<?xml?> " on the same line does not.
TEST_F(MetaFiles, AsxNeedsTheVersionTagOnTheFirstLine) {
  TStringList meta;
  int comment = AddFileTask("http://h.example/a.asx", "<!-- a playlist -->\n<ASX VERSION=\"3.0\">\n<REF HREF=\"x.wmv\"/>\n");
  EXPECT_FALSE(ParseAsxFile(meta, comment));
  int spaced = AddFileTask("http://h.example/a.asx", "<?xml?> <asx version=\"3.0\"><ref href=\"x.wmv\"/></asx>\n");
  EXPECT_TRUE(ParseAsxFile(meta, spaced));
  EXPECT_EQ(Entries(meta), std::vector<std::string>{"http://h.example/x.wmv"});
  int empty = AddFileTask("http://h.example/a.asx", "");
  EXPECT_FALSE(ParseAsxFile(meta, empty));
  EXPECT_FALSE(ParseAsxFile(meta, AddMissingFileTask()));
  // Task numbers start at 1, so 0 names no task and has to be refused like an unreadable file.
  EXPECT_FALSE(ParseAsxFile(meta, 0));
}

TEST_F(MetaFiles, AsxYieldsAtMost199References) {
  std::string lines = "<ASX VERSION=\"3.0\">\n";
  for (int i = 1; i <= 250; ++i) lines += "<REF HREF=\"mms://h.example/" + std::to_string(i) + ".wmv\"/>\n";
  TStringList meta;
  EXPECT_TRUE(ParseAsxFile(meta, AddFileTask("http://h.example/a.asx", lines)));
  // ASSERT ends the test on a wrong count, so index 198, the 199th and last entry, is not read
  // from a shorter list.
  ASSERT_EQ(meta.Count(), kMaxAsxReferences);
  EXPECT_EQ(meta[198], "mms://h.example/199.wmv");

  // Repeated references count too, and so do references on one line.
  std::string one = "<ASX VERSION=\"3.0\">";
  // i % 150 yields 150 different addresses. The first 199 references already cover them all: 1 to
  // 149, then 0, then 1 to 49 again, hence 150 entries.
  for (int i = 1; i <= 300; ++i) one += "<REF HREF=\"mms://h.example/" + std::to_string(i % 150) + ".wmv\"/>";
  TStringList meta2;
  EXPECT_TRUE(ParseAsxFile(meta2, AddFileTask("http://h.example/b.asx", one + "\n")));
  EXPECT_EQ(meta2.Count(), 150);
  TStringList meta3;
  std::string dup = "<ASX VERSION=\"3.0\">\n";
  // 198 equal references and "199th" use up the limit of 199, so "200th" is left out although the
  // list holds only two entries.
  for (int i = 1; i <= 198; ++i) dup += "<REF HREF=\"mms://h.example/same.wmv\"/>\n";
  dup += "<REF HREF=\"mms://h.example/199th.wmv\"/>\n<REF HREF=\"mms://h.example/200th.wmv\"/>\n";
  EXPECT_TRUE(ParseAsxFile(meta3, AddFileTask("http://h.example/c.asx", dup)));
  EXPECT_EQ(Entries(meta3), (std::vector<std::string>{"mms://h.example/same.wmv", "mms://h.example/199th.wmv"}));
}

// The base gives scheme, host and port, and its path is dropped. A reference with a scheme of its
// own comes back unchanged, case included.
TEST_F(MetaFiles, AbsoluteAsxReference) {
  EXPECT_EQ(AbsoluteAsxReference("a.wmv", "mms://h.example/x/y.asx"), "mms://h.example/a.wmv");
  EXPECT_EQ(AbsoluteAsxReference("/a.wmv", "http://h.example:81/x/y.asx"), "http://h.example:81/a.wmv");
  EXPECT_EQ(AbsoluteAsxReference("FTP://f.example/a", "http://h.example/"), "FTP://f.example/a");
  EXPECT_EQ(AbsoluteAsxReference("pnm://p.example/a.ra", "http://h.example/"), "pnm://p.example/a.ra");
  // An address of any other scheme is not a path on the playlist's server.
  EXPECT_EQ(AbsoluteAsxReference("rtmp://r.example/a", "http://h.example/"), "rtmp://r.example/a");
  EXPECT_EQ(AbsoluteAsxReference("file:///etc/passwd", "http://h.example/"), "file:///etc/passwd");
  // A colon behind the "?" does not make the text before it a scheme, so this is still a relative
  // name.
  EXPECT_EQ(AbsoluteAsxReference("clip.wmv?t=1:30", "http://h.example/"), "http://h.example/clip.wmv?t=1:30");
}

// Entries have the form address<NAME>name, with nothing behind the mark when the line has no name.
// Keys match in any case, the address is trimmed, and a blank line does not end the list. "Again"
// is dropped because its address is already there, although its name differs. A space between the
// colon and the value makes the key unrecognised.
TEST_F(MetaFiles, StreamUrlList) {
  int t = AddFileTask("http://music.example/list",
                      "[\n"
                      "  {\"name\":\"First Song\",\"streamurl\":\"http://m.example/1.mp3\"},\n"
                      "  {\"StreamUrl\":\" http://m.example/2.mp3 \"}\n"
                      "\n"
                      "  {\"name\":\"Again\",\"streamurl\":\"http://m.example/1.mp3\"},\n"
                      "  {\"streamurl\": \"not a key form\"}\n"
                      "]\n");
  TStringList meta;
  EXPECT_TRUE(ParseStreamUrlList(meta, t));
  EXPECT_EQ(Entries(meta), (std::vector<std::string>{"http://m.example/1.mp3<NAME>First Song",
                                                      "http://m.example/2.mp3<NAME>"}));

  TStringList none;
  // A readable file without any match is still a success with an empty list; false is for a file
  // or task that cannot be read.
  EXPECT_TRUE(ParseStreamUrlList(none, AddFileTask("http://music.example/x", "nothing\n")));
  EXPECT_EQ(none.Count(), 0);
  EXPECT_FALSE(ParseStreamUrlList(none, AddMissingFileTask()));
  EXPECT_FALSE(ParseStreamUrlList(none, -1));
}

TEST_F(MetaFiles, IsPlaylistFile) {
  struct Case {
    const char* text;
    bool playlist;
  } cases[] = {
      {"[Playlist]\nFile1=http://h.example/\n", true},
      {"\n   \n  [playlist]  \n", true},
      {"HTTP://h.example:8000/\n", true},
      {"http://h.example/\n", true},
      {"#EXTM3U\nhttp://h.example/\n", true},
      {"#comment\nhttp://h.example/\n", false},
      {"https://h.example/\n", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPlaylistFile(AddFileTask("http://h.example/x", c.text)), c.playlist) << c.text;
  EXPECT_FALSE(IsPlaylistFile(AddMissingFileTask()));
}

// In the [playlist] form only File keys with a number count, so FileX and File are skipped, and so
// is File3, whose address repeats File1. In the plain forms blank and "#" lines are passed over
// once the first line has been accepted. Addresses are trimmed and keep their case and order.
TEST_F(MetaFiles, PlaylistAddressesOfBothKinds) {
  struct Case {
    const char* text;
    bool playlist;
    std::vector<std::string> urls;
  } cases[] = {
      {"[playlist]\nNumberOfEntries=3\nFile1=http://a.example:8000/\nTitle1=One\nFile2= mms://b.example/s \n"
       "file10=http://c.example/\nFileX=http://d.example/\nFile=http://e.example/\nFile3=http://a.example:8000/\n",
       true, {"http://a.example:8000/", "mms://b.example/s", "http://c.example/"}},
      {"[Playlist]\nVersion=2\n", true, {}},
      {"http://a.example/1\n\nhttp://a.example/2\n#comment\nHTTP://a.example/3\nhttp://a.example/1\n", true,
       {"http://a.example/1", "http://a.example/2", "HTTP://a.example/3"}},
      {"#EXTM3U\n#EXTINF:10,One\nhttp://a.example/1\n\n#EXTINF:-1,Two\n mms://b.example/s \nhttp://a.example/1\n", true,
       {"http://a.example/1", "mms://b.example/s"}},
      {"#comment\nhttp://a.example/1\n", false, {}},
      {"<ASX version=\"3.0\">\n", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    // A new list for each case, so that addresses of an earlier text cannot show up in the
    // comparison.
    TStringList urls;
    // True means the text is a playlist, even an empty one: "[Playlist]" with only a Version line
    // gives true and no addresses.
    EXPECT_EQ(ParsePlaylistFile(urls, AddFileTask("http://h.example/x", c.text)), c.playlist) << c.text;
    EXPECT_EQ(Entries(urls), c.urls) << c.text;
  }
  TStringList none;
  EXPECT_FALSE(ParsePlaylistFile(none, AddMissingFileTask()));
}

// The title is found in any case and on a later line, between other tags; a title that merely
// begins with SHOUTcast is not enough.
TEST_F(MetaFiles, IsShoutcastAdminPage) {
  EXPECT_TRUE(IsShoutcastAdminPage(AddFileTask(
      "http://h.example:8000/", "<html>\n<head><TITLE>SHOUTcast Administrator</TITLE></head>\n<body>\n")));
  EXPECT_FALSE(IsShoutcastAdminPage(AddFileTask("http://h.example/", "<title>SHOUTcast Server</title>\n")));
  EXPECT_FALSE(IsShoutcastAdminPage(AddMissingFileTask()));
}

// "\r\n" is one break, not two, while "\n\n" leaves an empty line between. A last line without a
// break ("d") is still delivered, and a break at the very end ("y\r") adds no empty line.
TEST(TextLines, BreaksAtCrLfAndCrLf) {
  TTextLines lines("a\r\nb\rc\n\nd");
  std::vector<std::string> got;
  std::string line;
  while (lines.Next(line)) got.push_back(line);
  EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c", "", "d"}));

  testsupport::TempDir dir;
  std::ofstream(dir / "f", std::ios::binary) << "x\r\n\r\ny\r";
  TTextLines file = TTextLines::FromFile(dir / "f");
  ASSERT_TRUE(file.Ok());
  got.clear();
  while (file.Next(line)) got.push_back(line);
  EXPECT_EQ(got, (std::vector<std::string>{"x", "", "y"}));
  EXPECT_FALSE(TTextLines::FromFile(dir / "missing").Ok());
}

}  // namespace
