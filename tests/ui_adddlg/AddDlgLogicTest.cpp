// The dialog's texts and cleaning rules, and the stream-kind check.
#include <gtest/gtest.h>

#include "app/engine/UrlKinds.h"
#include "app/ui/adddlg/AddDlgLogic.h"
#include "tests/ui_adddlg/AddDlgFixture.h"

// A dot counts as the start of an extension when it lies in the last part of the URL:
// "archive.tar.gz" gives "gz", while the dot in "a.b/file" sits before a slash and gives nothing.
// A text that begins with a slash yields an empty extension even when it ends in ".txt".
TEST(AddDlgTexts, ListRowExtension) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"http://h/a/song.mp3", "mp3"},
      {"http://h/a.b/file", ""},       // a "/" comes before any "."
      {"http://h/a/archive.tar.gz", "gz"},
      {"/local/file.txt", ""},         // begins with "/"
      {"name.", ""},
      {"noext", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ListRowExtension(c.in), c.out) << c.in;
}

// The unit changes at powers of 1024, so 1023 is still shown in bytes. Larger sizes are divided
// and printed with two decimals: 1536 / 1024 is 1.50K, and 5767168 / 1048576 is 5.50M. The last
// row is above the 32-bit range, hence the LL.
TEST(AddDlgTexts, FreeSpaceUnits) {
  const struct {
    int64_t bytes;
    const char* text;
  } cases[] = {
      {512, "Disk Free Space: 512Bytes"},
      {1023, "Disk Free Space: 1023Bytes"},
      {1536, "Disk Free Space: 1.50K"},
      {5767168, "Disk Free Space: 5.50M"},
      {3LL * 1073741824, "Disk Free Space: 3.00G"},
  };
  for (const auto& c : cases) EXPECT_EQ(FreeSpaceText(c.bytes), c.text) << c.bytes;
}

TEST(AddDlgTexts, FreeSpaceLabelOfAFolder) {
  testsupport::TempDir dir;
  std::string label = "unchanged";
  ASSERT_TRUE(FreeSpaceLabelOf("  " + dir.path() + "  ", label));
  // The free space differs between machines, so the test checks just the fixed start of the label;
  // rfind with position 0 is a starts-with test.
  EXPECT_EQ(label.rfind("Disk Free Space: ", 0), 0u) << label;
  // Set again so that the last check can tell an untouched label from one that was cleared or
  // rewritten on failure.
  label = "unchanged";
  EXPECT_FALSE(FreeSpaceLabelOf("   ", label));
  EXPECT_EQ(label, "unchanged");
}

// Cleaning trims the ends, drops control characters, folds repeated slashes into one and adds a
// closing slash. Characters such as ? * < > | are legal in folder names here and must survive. A
// blank text stays empty instead of becoming "/", which would be the root folder.
TEST(AddDlgTexts, FolderCleaningKeepsValidNames) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"/home/u/my-files", "/home/u/my-files/"},
      {"  /srv/a=b/c?d*e<f>g|h\"i:j  ", "/srv/a=b/c?d*e<f>g|h\"i:j/"},
      {"/a//b///c/", "/a/b/c/"},
      {"/x\ty\x01z/", "/xyz/"},
      {"   ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CleanFolderText(c.in), c.out) << c.in;
}

// Unlike a folder, a file name loses both kinds of slash and the characters : * ? " < > |, so it
// can't add a folder level. Inner blanks, hyphens and brackets stay.
TEST(AddDlgTexts, NameCleaning) {
  EXPECT_EQ(CleanSaveAsName("  a\\b/c:d*e?f\"g<h>i|j.mp3 "), "abcdefghij.mp3");
  EXPECT_EQ(CleanSaveAsName("my-song (live).mp3"), "my-song (live).mp3");
}

// 3725000 ms is 1 h (3600000) + 2 min (120000) + 5 s (5000). Clip times are printed without
// leading zeros, whereas the schedule date pads month and day to two digits, so that it has a
// fixed eight characters.
TEST(AddDlgTexts, ClipTimesAndScheduleText) {
  EXPECT_EQ(ClipMsText(3725000), "1:2:5");
  EXPECT_EQ(ClipMsText(0), "0:0:0");
  EXPECT_EQ(ClipTimeMs(1, 2, 5), 3725000);
  EXPECT_EQ(ClipTimeMs(30, 0, 0), 108000000);  // no 32-bit overflow of hours
  EXPECT_EQ(ScheduleDateText(2024, 3, 7), "20240307");
  EXPECT_EQ(ScheduleDateText(2024, 12, 31), "20241231");
}

TEST(AddDlgTexts, RowImages) {
  EXPECT_EQ(RowImageOfUrl("http://h/a.zip"), 33);
  EXPECT_EQ(RowImageOfUrl("mms://h/a"), 39);
  EXPECT_EQ(RowImageOfUrl("rtsp://h/a.rm"), 40);
  EXPECT_EQ(RowImageOfUrl("rtsp://h/a.mov"), 31);
  EXPECT_EQ(RowImageOfUrl("rtmp://h/a"), -1);
  // The two mappings must stay inverse: the image of kind k leads back to k. An image outside the
  // table, such as -1 or 7, falls back to kind 0.
  for (int k = 0; k < 6; ++k) EXPECT_EQ(StreamKindOfRowImage(kStreamKindImages[k]), k);
  EXPECT_EQ(StreamKindOfRowImage(-1), 0);
  EXPECT_EQ(StreamKindOfRowImage(7), 0);
}

TEST(AddDlgKinds, ChoiceTable) {
  for (std::string* host : {&BreakHost, &BreakViewHost, &LiveVideoHost, &GoogleVideoHost}) host->clear();
  KnownSites.VideoHost = "video.example";
  FlashVideoPageHosts.FilmHost = "film.example";
  const struct {
    int kind;
    const char* url;
    TKindCheck result;
    const char* text;
    bool winamp;
  } cases[] = {
      {0, "http://h/a.zip", TKindCheck::Accepted, "", false},
      {0, "FTP://h/a.zip", TKindCheck::Accepted, "", false},
      {0, "rtmp://h/app/x", TKindCheck::Message, "Error: This URL can only select <Flash Video Streaming(RTMP)>", false},
      {1, " RTMPE://h/app/x", TKindCheck::Message, "Error: This URL can only select <Flash Video Streaming(RTMP)>",
       false},
      {6, "rtmp://h/app/x", TKindCheck::Accepted, "", false},
      {0, "mms://h/a.wmv", TKindCheck::Message, "Error: This URL can not select <General File Download>", false},
      {4, "mms://h/a", TKindCheck::Message, "Error: This URL can not select <SHOUTcast streaming audio>", false},
      {4, "http://radio/stream", TKindCheck::Accepted, "", true},
      {5, "http://h/clip.flv", TKindCheck::FlvPrompt, kFlvNotAllowedText, false},
      {5, "http://www.video.example/watch?v=abc", TKindCheck::Accepted, "", false},
      {5, "http://FILM.example/video/12", TKindCheck::Accepted, "", false},
      {5, "http://film.example/other/12", TKindCheck::FlvPrompt, kFlvNotAllowedText, false},
  };
  for (const auto& c : cases) {
    const TKindCheckResult r = CheckStreamKindChoice(c.kind, c.url);
    EXPECT_EQ(r.Result, c.result) << c.kind << " " << c.url;
    EXPECT_EQ(r.Text, c.text) << c.kind << " " << c.url;
    EXPECT_EQ(r.SetWinampAgent, c.winamp) << c.kind << " " << c.url;
  }
  // This test has no fixture and so no TearDown; the global site settings changed above have to be
  // put back here.
  ResetSettingsToStart();
}

class AddDlgRows : public AddDlgTest {};

// The ranges lie above 4294967296, so a 32-bit step on the way would change them. The extension
// comes from the URL (zip), not from the member name (bin), and a start that isn't a number
// cancels the range although the end is valid.
TEST_F(AddDlgRows, PendingRowsKeepTheirOwnRanges) {
  NotifyWinInfo a;
  a.Text1 = "http://h/big.zip";
  a.Text2 = " dir/a.bin ";
  a.Text4 = "dir/a.bin";
  a.Text5 = "5000000001";
  a.Text6 = "5000009000";
  a.Text7 = "dir\\a.bin";
  NotifyWinInfo b = a;
  b.Text5 = "x";  // not a number: no range of its own
  PendingUrls = {a, b, a};
  PendingUrlCount = 2;  // only the first two count
  const auto rows = UrlRowsFromPending();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].ZipName, "dir/a.bin");
  EXPECT_EQ(rows[0].Extension, "zip");
  EXPECT_EQ(rows[0].Image, 33);
  EXPECT_TRUE(rows[0].HasRange);
  EXPECT_EQ(rows[0].RangeStart, 5000000001LL);
  EXPECT_EQ(rows[0].RangeEnd, 5000009000LL);
  EXPECT_FALSE(rows[1].HasRange);
}

TEST_F(AddDlgRows, ListFile) {
  const std::string path = tmp.path() + "urls.txt";
  WriteFile(path, "http://h/a/one.mp3\nftp://h/b/two.zip\nhttp://h/c/three\n");
  std::vector<TUrlListRow> rows;
  std::string message;
  ASSERT_TRUE(UrlRowsFromFile(path, rows, message));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].Information, "http://h/a/one.mp3");
  EXPECT_EQ(rows[0].Name, "one.mp3");
  EXPECT_EQ(rows[1].Extension, "zip");
  EXPECT_EQ(rows[2].Name, "three");
  // Rows read from a file start out checked.
  EXPECT_EQ(CheckedUrlCount(rows), 3);

  EXPECT_FALSE(UrlRowsFromFile(tmp.path() + "missing.txt", rows, message));
  EXPECT_EQ(message, "Can not find file: " + tmp.path() + "missing.txt");
  const std::string binary = tmp.path() + "bin.dat";
  // The length is given because the text holds a zero byte, where a plain C string would end: 10
  // characters of URL plus 2 control bytes make 12.
  WriteFile(binary, std::string("http://h/a\0\x01", 12));
  EXPECT_FALSE(UrlRowsFromFile(binary, rows, message));
  EXPECT_EQ(message, "Error file: " + binary);
  // A refused file also empties the rows, so the three read earlier can't be taken for its
  // content.
  EXPECT_TRUE(rows.empty());
}
