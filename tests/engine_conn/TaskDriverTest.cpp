// The per-task driver's engine routines: the sized partial file, the address parts of a
// connection, range commits, the target size.
#include <gtest/gtest.h>

#include "app/core/PodcastPublic.h"
#include "app/engine/DelvorThread.h"
#include "app/engine/RangePlanning.h"
#include "app/engine/TaskDriver.h"
#include "platform/Streams.h"
#include "tests/core/CoreFixture.h"

namespace {

class TaskDriverTest : public CoreTest {
 protected:
  int MakeTask(const std::string& url) {
    const int i = AddPlain(url);
    th.TaskIndex = i;
    th.ConnectionNo = 1;
    return i;
  }
  TDelvorThread th;
};

// --- CreateSizedLocalFile ------------------------------------------------------------------------

TEST_F(TaskDriverTest, SizedFileIsCreatedWithItsFolders) {
  MakeTask("http://example.com/a.bin");
  const std::string f = saveDir + "one/two/a.bin.sv@";
  ASSERT_TRUE(CreateSizedLocalFile(th, 1, f, 123456));
  EXPECT_EQ(GetFileSize(f), 123456);
  EXPECT_EQ(th.Allocating, 0);
}

TEST_F(TaskDriverTest, SizingKeepsTheBytesAlreadyReceived) {
  MakeTask("http://example.com/a.bin");
  const std::string f = saveDir + "a.bin.sv@";
  WriteFile(f, "received");
  ASSERT_TRUE(CreateSizedLocalFile(th, 0, f, 64));
  EXPECT_EQ(GetFileSize(f), 64);
  EXPECT_EQ(ReadFile(f).substr(0, 8), "received");
}

TEST_F(TaskDriverTest, SizedFileRefusesBadArguments) {
  MakeTask("http://example.com/a.bin");
  EXPECT_FALSE(CreateSizedLocalFile(th, 1, "", 10));
  EXPECT_FALSE(CreateSizedLocalFile(th, 1, saveDir + "z.sv@", 0));
  EXPECT_FALSE(FileExists(saveDir + "z.sv@"));
  // A folder that cannot be made (a file stands in its place).
  WriteFile(saveDir + "plain", "x");
  EXPECT_FALSE(CreateSizedLocalFile(th, 1, saveDir + "plain/f.sv@", 10));
}

TEST_F(TaskDriverTest, FreeSpaceIsCheckedUnlessSwitchedOff) {
  const int i = MakeTask("http://example.com/a.bin");
  const std::string f = saveDir + "big.sv@";
  ForceDirectories(ExcludeTrailingPathDelimiter(saveDir));
  // More than the volume has free (the file is sparse, so it can be made without the check),
  // by a margin that the files other tests remove meanwhile do not make up.
  const int64_t size = DiskFreeBytes(saveDir) + (int64_t(1) << 34);
  EXPECT_FALSE(CreateSizedLocalFile(th, 1, f, size));
  EXPECT_FALSE(FileExists(f));
  const auto lines = ConnLogLines(i, 1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Disk space is not enough and failed to create local file. Download canceled."),
            std::string::npos);
  Canceldiskspacemonitor = 1;
  EXPECT_TRUE(CreateSizedLocalFile(th, 1, f, size));
  EXPECT_EQ(GetFileSize(f), size);
}

TEST_F(TaskDriverTest, OnlyTheGrowthOfAFileNeedsFreeSpace) {
  MakeTask("http://example.com/a.bin");
  const std::string f = saveDir + "grow.sv@";
  ForceDirectories(ExcludeTrailingPathDelimiter(saveDir));
  const int64_t free = DiskFreeBytes(saveDir);
  ASSERT_GT(free, 4096);
  // A sparse file as large as the free space: growing it by a little must still be possible.
  {
    TFileStream s(f, fmCreate);
    s.SetSize(free);
  }
  EXPECT_TRUE(CreateSizedLocalFile(th, 1, f, free + 1024));
  EXPECT_EQ(GetFileSize(f), free + 1024);
}

// --- TaskTargetSize ---------------------------------------------------------------------------------

TEST_F(TaskDriverTest, TargetSizeBySetOrZipMember) {
  const int i = MakeTask("http://example.com/a.zip");
  DownTaskInfo& t = Task(i);
  t.FileSize = 1000;
  t.FileSize2 = 2000;
  t.StreamSet = 1;
  EXPECT_EQ(TaskTargetSize(th), 1000);
  t.StreamSet = 2;
  EXPECT_EQ(TaskTargetSize(th), 2000);
  t.StreamSet = 0;
  EXPECT_EQ(TaskTargetSize(th), 0);
  t.ZipMemberName = "inner.txt";
  t.ClipStartMs = 11;
  t.ClipEndMs = 20;
  EXPECT_EQ(TaskTargetSize(th), 10);
}

// --- CommitRangeProgress ------------------------------------------------------------------------

TEST_F(TaskDriverTest, CommitMovesReceivedBytesIntoTheStart) {
  const int i = MakeTask("http://example.com/a.bin");
  DownTaskInfo& t = Task(i);
  t.Ranges.resize(2);
  t.RangeCount = 2;
  t.Ranges[1].RangeStart = 100;
  t.Ranges[1].RangeEnd = 999;
  t.Ranges[1].RangeReceived = 250;
  t.Ranges[1].RangePackets = 7;
  EXPECT_EQ(CommitRangeProgress(th, 1), 0);
  EXPECT_EQ(t.Ranges[1].RangeStart, 350);
  EXPECT_EQ(t.Ranges[1].RangeReceived, 0);
  EXPECT_EQ(t.Ranges[1].RangePackets, 7);  // packets are not bytes
  // Outside the table nothing happens (and nothing is touched).
  CommitRangeProgress(th, 2);
  CommitRangeProgress(th, -1);
  EXPECT_EQ(t.Ranges[0].RangeStart, 0);
}

TEST_F(TaskDriverTest, CommitOfAPacketDownloadUsesTheStreamSetsTable) {
  const int i = MakeTask("mms://example.com/live");
  DownTaskInfo& t = Task(i);
  t.StreamKind = skWindowsMedia;
  t.ProtocolVariant = 2;
  t.StreamSet = 2;
  t.Ranges2.resize(1);
  t.RangeCount2 = 1;
  t.Ranges2[0].RangeStart = 10;
  t.Ranges2[0].RangeEnd = 500;
  t.Ranges2[0].RangePackets = 40;
  t.Ranges2[0].RangeReceived = 123456;
  CommitRangeProgress(th, 0);
  EXPECT_EQ(t.Ranges2[0].RangeStart, 50);
  EXPECT_EQ(t.Ranges2[0].RangePackets, 0);
  EXPECT_EQ(t.Ranges2[0].RangeReceived, 123456);
}

// --- SplitTaskUrl ----------------------------------------------------------------------------------

struct PortCase {
  const char* url;
  int variant;
  const char* port;
};

TEST_F(TaskDriverTest, EmptyPortGetsTheDefaultOfTheVariant) {
  MMSServerPort = 1755;
  RTSPServerPort = 554;
  const PortCase cases[] = {
      {"http://h/x", 0, "80"},   {"http://h/x", 1, "80"},    {"mms://h/x", 2, "1755"}, {"rtsp://h/x", 3, "554"},
      {"pnm://h/x", 4, "554"},   {"ftp://h/x", 5, "21"},     {"rtmp://h/x", 6, "1935"},
      {"http://h:8080/x", 1, "8080"},
  };
  for (const PortCase& c : cases) {
    const int i = MakeTask(c.url);
    Task(i).ProtocolVariant = static_cast<uint8_t>(c.variant);
    SplitTaskUrl(th, i);
    EXPECT_EQ(th.UrlPort, c.port) << c.url << " variant " << c.variant;
    EXPECT_EQ(th.UrlHost, "h");
  }
}

TEST_F(TaskDriverTest, AddressChoiceFollowsTheTask) {
  const int i = MakeTask("http://first.example/page");
  DownTaskInfo& t = Task(i);
  SplitTaskUrl(th, i);
  EXPECT_EQ(th.UrlHost, "first.example");
  EXPECT_EQ(th.UrlPath, "/page");
  t.CurrentURL = "http://redirected.example/file";
  SplitTaskUrl(th, i);
  EXPECT_EQ(th.UrlHost, "redirected.example");
  // A Flash video task fetches its resolved media address.
  t.StreamKind = skFlash;
  t.MediaUrl = "http://media.example/v.mp4";
  SplitTaskUrl(th, i);
  EXPECT_EQ(th.UrlHost, "media.example");
  // A live recording's address of the day, when nothing newer is known.
  t.StreamKind = skFile;
  t.CurrentURL.clear();
  t.CategoryText = "!7";
  t.LiveUrlOfDay = "http://today.example/stream";
  SplitTaskUrl(th, i);
  EXPECT_EQ(th.UrlHost, "today.example");
}

TEST_F(TaskDriverTest, SiteLoginOnlyForItsOwnHost) {
  TVKSiteInfo site;
  site.Host = "http://files.example.com";
  site.LoginEnabled = 1;
  site.UserName = "sam";
  site.Password = "pw";
  Sites.Append(site);
  int i = MakeTask("http://files.example.com/a.bin");
  SplitTaskUrl(th, i);
  EXPECT_EQ(th.UrlUser, "sam");
  EXPECT_EQ(th.UrlPassword, "pw");
  // Another host that merely begins with the same text gets no login.
  i = MakeTask("http://files.example.com.other.org/a.bin");
  SplitTaskUrl(th, i);
  EXPECT_EQ(th.UrlUser, "");
  EXPECT_EQ(th.UrlPassword, "");
  // A user in the address wins.
  i = MakeTask("http://ann:secret@files.example.com/a.bin");
  SplitTaskUrl(th, i);
  EXPECT_EQ(th.UrlUser, "ann");
  EXPECT_EQ(th.UrlPassword, "secret");
  // A site whose settings are switched off lends nothing.
  Sites.Item(1).LoginEnabled = 0;
  i = MakeTask("http://files.example.com/b.bin");
  SplitTaskUrl(th, i);
  EXPECT_EQ(th.UrlUser, "");
}

TEST_F(TaskDriverTest, FtpWithoutLoginIsAnonymous) {
  FtpLoginEmail = "me@example.org";
  int i = MakeTask("ftp://ftp.example.org/pub/f.iso");
  SplitTaskUrl(th, i);
  EXPECT_EQ(th.UrlUser, "anonymous");
  EXPECT_EQ(th.UrlPassword, "me@example.org");
  EXPECT_EQ(th.UrlPath, "/pub/f.iso");
  i = MakeTask("ftp://joe:pw@ftp.example.org/f");
  SplitTaskUrl(th, i);
  EXPECT_EQ(th.UrlUser, "joe");
  // HTTP gets no anonymous login.
  i = MakeTask("http://www.example.org/f");
  SplitTaskUrl(th, i);
  EXPECT_EQ(th.UrlUser, "");
}

TEST_F(TaskDriverTest, FtpListFileNameIsNumbered) {
  SetAppDir(tmp.path());
  EXPECT_EQ(FtpListFileName(12, 3), tmp.path() + "tmp1001220003");
}

// --- Podcast episodes --------------------------------------------------------------------------

TEST_F(TaskDriverTest, PodcastItemIsFoundByTitleAddressAndDateInAnyCase) {
  const int feed = MakeTask("http://example.com/feed.xml");
  DownTaskInfo& t = Task(feed);
  auto episode = [](uint8_t state, const char* title, const char* url, const char* date) {
    TPodcastItemInfo e;
    e.ItemState = state;
    e.ItemTitle = title;
    e.ItemUrl = url;
    e.ItemPubDate = date;
    return e;
  };
  t.Episodes = {episode(4, "One", "http://e/1.mp3", "2013-03-05 10:00:00"),
                episode(0, "One", "http://e/1.mp3", "2013-03-05 10:00:00"),
                episode(0, "Two", "http://e/2.mp3", "2013-03-06 10:00:00"),
                episode(4, "Gone", "http://e/3.mp3", "2013-03-07 10:00:00")};
  t.EpisodeCount = 4;
  // A deleted episode is still known, so the feed reader does not bring it back.
  EXPECT_EQ(FindPodcastItem(feed, "gone", "http://e/3.mp3", "2013-03-07 10:00:00"), 4);
  // A live entry is preferred over a deleted one of the same texts.
  EXPECT_EQ(FindPodcastItem(feed, "ONE", "HTTP://E/1.MP3", "2013-03-05 10:00:00"), 2);
  EXPECT_EQ(FindPodcastItem(feed, "Two", "http://e/2.mp3", "2013-03-06 10:00:00"), 3);
  EXPECT_EQ(FindPodcastItem(feed, "Two", "http://e/2.mp3", "2013-03-07 10:00:00"), 0);
  EXPECT_EQ(FindPodcastItem(feed, "Two", "http://e/2.mp3/", "2013-03-06 10:00:00"), 0);
  EXPECT_EQ(FindPodcastItem(0, "One", "http://e/1.mp3", "2013-03-05 10:00:00"), 0);
}

}  // namespace
