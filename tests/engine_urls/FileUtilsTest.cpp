#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include <vector>

#include "app/core/Settings.h"
#include "app/core/TaskStore.h"
#include "app/engine/FileUtils.h"
#include "tests/support/MediaTools.h"
#include "tests/support/NetNamespace.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::WriteWholeFile;

using namespace std::string_literals;

bool IsDir(const std::string& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(CleanFileName, CutsTheQueryAndDropsElevenCharacters) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"my:song;1.mp3?session=abc", "mysong1.mp3"},
      {"\"quoted name.avi\"", "quoted name.avi"},
      {"a\\b/c*d<e>f|g.txt", "abcdefg.txt"},
      {"", ""},
      {"?only-query", ""},
      {"..", ""},  // a name that would mean the parent folder is no name
      {".", ""},
      // Leading dots would hide the file.
      {"../../etc/passwd", "etcpasswd"},
      {"../../evil.mp3", "evil.mp3"},
      {".hidden.mp3", "hidden.mp3"},
      {"...", ""},
      {"tab\there.txt", "tabhere.txt"},
      // Bytes that are no UTF-8 text go; UTF-8 stays.
      {"\xFF\xFEreport.pdf", "report.pdf"},
      {"caf\xC3\xA9 \xE6\x97\xA5.mp3", "caf\xC3\xA9 \xE6\x97\xA5.mp3"},
      {"bad\xC3.mp3", "bad.mp3"},
      {"over\xC0\xAFlong.mp3", "overlong.mp3"},
  };
  for (const Case& c : cases) EXPECT_EQ(CleanFileName(c.in), c.out) << c.in;
  // Longer than a file name can be: cut to 255 bytes, the extension kept.
  EXPECT_EQ(CleanFileName(std::string(300, 'x') + ".mp4"), std::string(251, 'x') + ".mp4");
}

TEST(EncodeUrlForCodePage, EscapesHighBytesAndSpacesOnlyForGb2312) {
  struct Case {
    const char* url;
    const char* codePage;
    const char* escaped;  // nullptr: left as it was
    const char* doubly;   // nullptr: left as it was
  } cases[] = {
      // "ce shi" in gb2312 bytes, a space and the byte 0x80, which stays as it is.
      {"rtsp://h/\xB2\xE2\xCA\xD4 a\x80.wmv", "gb2312", "rtsp://h/%B2%E2%CA%D4%20a\x80.wmv",
       "rtsp://h/%25B2%25E2%25CA%25D4%20a\x80.wmv"},
      {"rtsp://h/a b\xFF", "gb2312", "rtsp://h/a%20b%FF", "rtsp://h/a%20b%25FF"},
      {"rtsp://h/a b", "iso-8859-1", "rtsp://h/a b", nullptr},
      {"rtsp://h/a b", "GB2312", nullptr, nullptr},  // compared with case: another code page
      {"", "gb2312", "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.codePage) + " " + c.url);
    std::string doubly = "untouched", escaped = "untouched";
    EncodeUrlForCodePage(c.url, c.codePage, doubly, escaped);
    EXPECT_EQ(escaped, c.escaped ? c.escaped : "untouched");
    EXPECT_EQ(doubly, c.doubly ? c.doubly : "untouched");
  }
}

struct UnixCase {
  const char* line;
  bool ok;
  const char* name = "";
  const char* size = "";
  const char* date = "";
  const char* permissions = "";
  const char* group = "";
};

TEST(ParseFtpUnixListLine, Table) {
  const UnixCase cases[] = {
      {"drwxr-xr-x 2 owner staff 4096 Jan 15 10:30 My Folder", true, "My Folder", "4096", "Jan 15 10:30",
       "drwxr-xr-x", "staff"},
      {"-rw-r--r--   1 owner  users   1234 Mar  1  2020   two  blanks.mp3", true, "two  blanks.mp3", "1234",
       "Mar 1 2020", "-rw-r--r--", "users"},
      {"  Drwx------ 3 o g 0 Dec 31 23:59 upper", true, "upper", "0", "Dec 31 23:59", "Drwx------", "g"},
      // sizes beyond 32 bits
      {"-rw-r--r-- 1 o g 2147483648 Jan 15 10:30 big.iso", true, "big.iso", "2147483648", "Jan 15 10:30",
       "-rw-r--r--", "g"},
      {"-rw-r--r-- 1 o g 9000000000 Jan 15 10:30 huge.iso", true, "huge.iso", "9000000000", "Jan 15 10:30",
       "-rw-r--r--", "g"},
      {"drwxr-xr-x 2 owner staff 4096 Jan 15 10:30 .", false},
      {"drwxr-xr-x 2 owner staff 4096 Jan 15 10:30 ..", false},
      {"-rw-r--r-- 1 o g 12a Jan 15 2019 f", false},
      {"-rw-r--r-- 1 o g -5 Jan 15 2019 f", false},
      {"lrwxrwxrwx 1 o g 7 Jan 15 10:30 link -> target", false},
      {"total 12", false},
      {"", false},
      {"-rw-r--r-- 1 o g 5 Jan 1 10:00", false},           // the eighth field needs a blank behind it
      {"-rw-r--r-- 1 o g 5 Jan 1 10:00 ", false},          // and a name after it
      {"-rw-r--r--\t1 o g 5 Jan 1 10:00 x", false},        // a tab does not separate
      {"-rw-r--r-- 1 o g 5 Jan 1 10:00 ../../etc/passwd", false},  // not an entry of this folder
      {"-rw-r--r-- 1 o g 5 Jan 1 10:00 sub/file", false},
  };
  for (const UnixCase& c : cases) {
    std::string name = "n", size = "s", date = "d", permissions = "p", group = "g0";
    bool ok = ParseFtpUnixListLine(c.line, name, size, date, permissions, group);
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ok, c.ok);
    if (c.ok) {
      EXPECT_EQ(name, c.name);
      EXPECT_EQ(size, c.size);
      EXPECT_EQ(date, c.date);
      EXPECT_EQ(permissions, c.permissions);
      EXPECT_EQ(group, c.group);
    } else {
      EXPECT_EQ(name, "n");
      EXPECT_EQ(size, "s");
    }
  }
}

TEST(ParseFtpDosListLine, Table) {
  struct Case {
    const char* line;
    bool ok;
    const char* name = "";
    const char* size = "";
    const char* date = "";
  } cases[] = {
      {"2019-01-15 10:30 <DIR> Music Files", true, "Music Files", "<DIR>", "2019-01-15"},
      {"  2019-01-15   10:30PM   9000000000   big  file.bin  ", true, "big  file.bin", "9000000000", "2019-01-15"},
      {"01-15-19  10:30AM  <DIR>  Music Files", false},  // month-day-year is not the fixed format
      {"2019-01-15 10:30 <DIR>", false},
      {"2019-01-15 10:30", false},
      {"2019-01-15", false},
      {"2019-01-15 10:30 <DIR> ..", false},
      {"2019-01-15 10:30 5 ..\\..\\x.exe", false},
      {"2019-01-15 10:30 5 a/b", false},
      {"", false},
  };
  for (const Case& c : cases) {
    std::string name = "n", size = "s", date = "d";
    bool ok = ParseFtpDosListLine(c.line, name, size, date);
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ok, c.ok);
    if (c.ok) {
      EXPECT_EQ(name, c.name);
      EXPECT_EQ(size, c.size);
      EXPECT_EQ(date, c.date);
    }
  }
}

TEST(MinutesBetweenStamps, CountsTheCalendarsMinutes) {
  struct Case {
    const char* a;
    const char* b;
    bool ok;
    int64_t minutes;
  } cases[] = {
      {"201302010000", "201301311200", true, 720},  // over a 31-day month's end
      {"201301311200", "201302010000", true, -720},
      {"201401010000", "201301010000", true, 525600},
      {"201701010015", "201612312330", true, 45},  // over a year's end
      {"201301010001", "201301010000", true, 1},
      {"201303010000", "201302280000", true, 1440},
      {"201203010000", "201202280000", true, 2 * 1440},  // a leap year's 29 February
      {"200003010000", "200002280000", true, 2 * 1440},  // 2000 is a leap year
      {"210003010000", "210002280000", true, 1440},      // 2100 is not
      {"202701010000", "197001010000", true, 20819LL * 1440},
      {"20130201000", "201301311200", false, 0},  // eleven characters
      {"201301311200", "2013013112", false, 0},
      {"20130g010000", "201301311200", false, 0},
      {"", "", false, 0},
  };
  for (const Case& c : cases) {
    int64_t minutes = 12345;
    bool ok = MinutesBetweenStamps(c.a, c.b, minutes);
    SCOPED_TRACE(std::string(c.a) + " - " + c.b);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(minutes, c.ok ? c.minutes : 12345);
  }
}

TEST(IsTextFile, LooksAtEveryByte) {
  testsupport::TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    bool text;
  } cases[] = {
      {"empty", "", true},
      {"lines", "line one\r\nline\ttwo\n\x1A", true},
      {"latin", "caf\xE9 \xFF", true},
      {"nul", "abc\0def"s, false},
      {"esc", "abc\x1B[0m", false},
  };
  for (const Case& c : cases) {
    WriteWholeFile(dir / c.name, c.bytes);
    EXPECT_EQ(IsTextFile(dir / c.name), c.text) << c.name;
  }
  // A zero in a later block: byte 4097 of 5000.
  std::string big(5000, 'a');
  big[4096] = '\0';
  WriteWholeFile(dir / "big", big);
  EXPECT_FALSE(IsTextFile(dir / "big"));
  big[4096] = 'a';
  WriteWholeFile(dir / "big", big);
  EXPECT_TRUE(IsTextFile(dir / "big"));

  EXPECT_FALSE(IsTextFile(dir / "missing"));
  EXPECT_FALSE(IsTextFile(dir.path()));
}

TEST(ForceFolder, CreatesMissingFoldersOutermostFirst) {
  testsupport::TempDir dir;
  EXPECT_TRUE(ForceFolder(dir.path()));
  std::string deep = dir / "a/b/c/";
  EXPECT_TRUE(ForceFolder(deep));
  EXPECT_TRUE(IsDir(dir / "a/b/c"));
  EXPECT_TRUE(ForceFolder(deep));

  // Below a file nothing can be made.
  WriteWholeFile(dir / "file", "x");
  EXPECT_FALSE(ForceFolder(dir / "file/sub/"));
  // A failure half-way keeps the folders made before it.
  EXPECT_FALSE(ForceFolder(dir / ("made/" + std::string(300, 'n') + "/")));
  EXPECT_TRUE(IsDir(dir / "made"));
  EXPECT_FALSE(ForceFolder(""));
}

TEST(GetBrowserCookie, HasNoStoreOnThisPlatform) {
  std::string cookie = "stale";
  GetBrowserCookie("http://media.example.org/", cookie);
  EXPECT_EQ(cookie, "");
}

// In a network namespace of the test's own, whose interfaces the test sets up: the address of an
// interface that is up, never loopback's, and nothing while no other interface is up.
TEST(GetLocalIPAddress, GivesTheAddressOfAnInterfaceThatIsUpButNeverLoopback) {
  if (!testsupport::HaveProgram("ip")) GTEST_SKIP() << "iproute2's ip is missing (scripts/install-deps.sh installs it)";
  SKIP_WITHOUT_NETWORK_NAMESPACE();
  std::string why;
  EXPECT_EQ(GetLocalIPAddress(), "") << "only loopback is up";
  ASSERT_TRUE(testsupport::AddVethPair("svtest0", "svtest1", "10.77.104.9/24", false, why)) << why;
  EXPECT_EQ(GetLocalIPAddress(), "10.77.104.9");
  ASSERT_TRUE(testsupport::SetLinkUp("svtest0", false, why)) << why;
  EXPECT_EQ(GetLocalIPAddress(), "") << "the adapter is down";
  ASSERT_TRUE(testsupport::SetLinkUp("svtest0", true, why)) << why;
  EXPECT_EQ(GetLocalIPAddress(), "10.77.104.9");
}

}  // namespace

namespace {

TEST(IsVirusCheckFileType, SubstringOfTheBlankSeparatedList) {
  const std::string saved = VirusCheckFilesExtName;
  VirusCheckFilesExtName = "  .exe .COM  ";
  struct Case {
    const char* ext;
    bool checked;
  } cases[] = {{".EXE", true}, {".com", true}, {"xe", true}, {".zip", false}, {".ex", false}};
  for (const Case& c : cases) EXPECT_EQ(IsVirusCheckFileType(c.ext), c.checked) << c.ext;
  VirusCheckFilesExtName = "";
  EXPECT_FALSE(IsVirusCheckFileType(".exe"));
  VirusCheckFilesExtName = saved;
}

TEST(AddToUrlHistory, MovesTheUrlToTheTop) {
  UrlHistory.Clear();
  AddToUrlHistory("http://a.example/");
  AddToUrlHistory("http://b.example/");
  AddToUrlHistory("HTTP://A.example/");  // another text: compared with case
  AddToUrlHistory("http://a.example/");
  std::vector<std::string> got(UrlHistory.begin(), UrlHistory.end());
  EXPECT_EQ(got, (std::vector<std::string>{"http://a.example/", "HTTP://A.example/", "http://b.example/"}));
  UrlHistory.Clear();
}

TEST(ResetTaskProgress, ClearsStreamSetTwoOnly) {
  Tasks.Clear();
  DownTaskInfo t;
  t.FileSize = 1000;
  t.DownloadedSize = 500;
  t.Ranges.resize(2);
  t.RangeCount = 2;
  t.FileSize2 = 2000;
  t.AllocatedSize2 = 2000;
  t.DownloadedSize2 = 700;
  t.TimeLength2 = 60000;
  t.AsfPacketCount2 = 40;
  t.AsfDataPacketSize2 = 1500;
  t.AsfHeaderLength2 = 5000;
  t.Ranges2.resize(3);
  t.RangeCount2 = 3;
  t.SaveName2 = "2_x.wmv";
  t.ReceivedPacketCount2 = 9;
  t.StreamPosition2 = 1234;
  t.StreamSet = 2;
  t.StreamSwitchStage = 2;
  int i = Tasks.Append(std::move(t));

  ResetTaskProgress(0);  // nothing happens for an index below 1
  ResetTaskProgress(i);
  const DownTaskInfo& r = Task(i);
  EXPECT_EQ(r.FileSize2, 0);
  EXPECT_EQ(r.AllocatedSize2, 0);
  EXPECT_EQ(r.DownloadedSize2, 0);
  EXPECT_EQ(r.TimeLength2, 0);
  EXPECT_EQ(r.AsfPacketCount2, 0);
  EXPECT_EQ(r.AsfDataPacketSize2, 0);
  EXPECT_EQ(r.AsfHeaderLength2, 0);
  EXPECT_TRUE(r.Ranges2.empty());
  EXPECT_EQ(r.RangeCount2, 0);
  EXPECT_EQ(r.SaveName2, "");
  EXPECT_EQ(r.ReceivedPacketCount2, 0);
  EXPECT_EQ(r.StreamPosition2, 0);
  EXPECT_EQ(r.StreamSet, 1);
  EXPECT_EQ(r.StreamSwitchStage, 1);
  // Stream set 1 stays.
  EXPECT_EQ(r.FileSize, 1000);
  EXPECT_EQ(r.DownloadedSize, 500);
  EXPECT_EQ(r.RangeCount, 2);
  EXPECT_EQ(r.Ranges.size(), 2u);
  Tasks.Clear();
}

}  // namespace
