// The streaming checker: its rules as tables, and the window offscreen against nginx on
// 127.0.0.1 with media made by ffmpeg: the probe's facts, the split into files and the clip tasks
// it adds, a metafile's addresses, a stop while probing, and the refusals of the range list.
#include <QApplication>
#include <QCoreApplication>
#include <sys/stat.h>

#include "app/core/CheckMediaInfos.h"
#include "app/ui/adddlg/UAddDownTaskWin.h"
#include "app/ui/dialogs/MediaCheckerLogic.h"
#include "app/ui/dialogs/UMediaCheckerWin.h"
#include "platform/Strings.h"
#include "tests/http_download/EngineHarness.h"
#include "tests/media/MediaTools.h"
#include "tests/support/NginxServer.h"
#include "tests/support/UiFakes.h"
#include "tests/support/VsftpdServer.h"

namespace {

// QApplication keeps references to argc and argv for as long as it lives, so they are static here.
// The application is made on the first call and never deleted, which lets the tests of one process
// share it.
QApplication& App() {
  static int argc = 1;
  static char name[] = "test_ui_checker";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

std::string T(const QString& s) { return s.toStdString(); }

TEST(MediaCheckerLogic, TimeAndSizeTexts) {
  // Milliseconds are cut, not rounded, and no part is padded: 3903000 ms is 3903 s = 1 * 3600 + 5
  // * 60 + 3, shown as "1:5:3". A negative time shows as zero.
  struct {
    int64_t ms;
    const char* text;
  } times[] = {{0, "0:0:0"}, {999, "0:0:0"}, {10000, "0:0:10"}, {3903000, "1:5:3"}, {3333, "0:0:3"}, {-5, "0:0:0"}};
  for (const auto& c : times) EXPECT_EQ(CheckTimeText(c.ms), c.text) << c.ms;
  // A size of 0 gives an empty text. From 1024 up there are two decimals (1572864 / 1048576 =
  // 1.50M), and G is the largest unit, so 5 * 2^40 bytes read as 5120.00G.
  struct {
    int64_t size;
    const char* text;
  } sizes[] = {{0, ""}, {1, "1Bytes"}, {1023, "1023Bytes"}, {1024, "1.00K"}, {1572864, "1.50M"},
               {int64_t(3) << 30, "3.00G"}, {int64_t(5) << 40, "5120.00G"}};
  for (const auto& c : sizes) EXPECT_EQ(CheckSizeText(c.size), c.text) << c.size;
  // The way back takes padded and unpadded parts alike and answers -1 for a refusal. Hours may
  // pass 24 (25 * 3600 * 1000 = 90000000), but 60 minutes, letters, or more or fewer than three
  // parts are refused.
  struct {
    const char* text;
    int64_t ms;
  } back[] = {{"0:0:5", 5000}, {"00:01:05", 65000}, {"1:5:3", 3903000}, {"25:0:0", 90000000},
              {"0:60:0", -1}, {"1:2", -1}, {"a:b:c", -1}, {"", -1}, {"1:2:3:4", -1}};
  for (const auto& c : back) EXPECT_EQ(CheckTimeMs(c.text), c.ms) << c.text;
}

TEST(MediaCheckerLogic, SplitRanges) {
  using R = std::vector<std::pair<int64_t, int64_t>>;
  // Turns the ranges into plain pairs, so that whole lists can be compared with ==.
  auto split = [](int64_t l, int n) {
    R out;
    for (const TCheckRange& r : SplitCheckRanges(l, n)) out.push_back({r.StartMs, r.EndMs});
    return out;
  };
  EXPECT_EQ(split(10000, 2), (R{{0, 5000}, {5000, 10000}}));
  // 10000 / 3 is cut to 3333, and the last range runs to the full length instead of to 9999, so no
  // milliseconds at the end are lost.
  EXPECT_EQ(split(10000, 3), (R{{0, 3333}, {3333, 6666}, {6666, 10000}}));
  // The last file takes a rest of up to one second more than the others.
  EXPECT_EQ(split(10900, 2), (R{{0, 5450}, {5450, 10900}}));
  EXPECT_EQ(split(40000, 4), (R{{0, 10000}, {10000, 20000}, {20000, 30000}, {30000, 40000}}));
  // Pieces of at most a second: the last two files become one.
  EXPECT_EQ(split(4000, 4), (R{{0, 1000}, {1000, 2000}, {2000, 4000}}));
  // A length of more than 2^32 ms stays whole.
  const int64_t big = int64_t(5) << 32;
  // The low 32 bits of this length are zero: cut to 32 bits anywhere on the way it would read as 0
  // and give no ranges.
  const R b = split(big, 2);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[1], (std::pair<int64_t, int64_t>{big / 2, big}));
  // One file is no split, and a length of 0 leaves nothing to split. Both give an empty list, not
  // one range over the whole.
  EXPECT_TRUE(split(10000, 1).empty());
  EXPECT_TRUE(split(0, 3).empty());
}

// An empty message means the address is accepted. Case and surrounding spaces do not matter to the
// scheme. The scheme alone does not decide: rtsp passes with .rm and is refused with .mov, and the
// text for a known scheme with the wrong kind of media differs from the one for an unknown scheme.
TEST(MediaCheckerLogic, AddressRefusals) {
  const std::string kind = "In current version, <Streaming Checker> only support RealMedia Streaming.";
  const std::string second = "\r\nWe will support other streaming media in next version.";
  struct {
    const char* url;
    std::string message;
  } cases[] = {
      {"http://127.0.0.1/a.asf", ""},
      {"  HTTPS://127.0.0.1/a  ", ""},
      {"ftp://127.0.0.1/a.rm", ""},
      {"rtsp://127.0.0.1/a.rm", ""},
      {"pnm://127.0.0.1/a.ra", ""},
      {"rtmp://127.0.0.1/vod/a", "URL error: now support HTTP/FTP/MMS/MMST/MMSU/RTSP/PNM"},
      {"file:///tmp/a", "URL error: now support HTTP/FTP/MMS/MMST/MMSU/RTSP/PNM"},
      {"mms://127.0.0.1/a.wmv", kind + second},
      {"rtsp://127.0.0.1/a.mov", kind + second},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckerUrlRefusal(c.url), c.message) << c.url;
  // With false as second argument the sentence about the next version is left off; the add
  // dialog's test at the end expects that shorter form.
  EXPECT_EQ(CheckerUrlRefusal("mms://127.0.0.1/a.wmv", false), kind);
}

// Joins the engine of EngineTest to a real checker window. The tests call the window's click
// handlers directly, let RunUntil drive engine and events until a state is reached, and then read
// the labels, the range list and the task list.
class MediaCheckerTest : public EngineTest {
 protected:
  void SetUp() override {
    // Qt needs a QApplication before the first widget is constructed, so this comes ahead of the
    // window.
    App();
    EngineTest::SetUp();
    win = std::make_unique<TMediaCheckerWin>();
    InstallMediaCheckerHooks();
  }
  void TearDown() override {
    // The window is hidden first but destroyed only after the engine's teardown, so it still
    // exists while the engine winds down.
    win->hide();
    EngineTest::TearDown();
    win.reset();
  }
  // Shows the window with url to probe (as the openers do, but not modally).
  void Open(const std::string& url) {
    // Showing the window is what starts the probe, so the address has to be in place before
    // show(). With an empty url the window opens with no probe and no message.
    win->CheckUrl = url;
    win->show();
    QCoreApplication::processEvents();
  }
  bool WaitStatus(const std::string& text, int ms = 15000) {
    // The text alone is not enough, as it can appear while the probe's thread still runs. Waiting
    // also for no probe task, no live thread and the button back at "Check" means a test can look
    // at files and tasks afterwards without racing the engine. The result is false when ms runs
    // out.
    return RunUntil([&] { return T(win->LabelStatusInfo->text()) == text && ProbeTaskIndex == 0 &&
                               DelvorThreads.LiveCount() == 0 && T(win->ButtCheck->text()) == "Check"; },
                    ms);
  }
  std::vector<std::string> Messages() const {
    // The texts come in the order the boxes appeared and pile up over the whole test, so an
    // expected list must name the earlier boxes too.
    std::vector<std::string> out;
    for (const auto& c : ui.Calls(testsupport::TRecordingUi::TCallKind::MessageBox)) out.push_back(c.Text);
    return out;
  }
  std::vector<std::pair<std::string, std::string>> Rows() const {
    // Each pair is the start and end text of one row, as displayed; the spelling depends on how
    // the row was made.
    std::vector<std::pair<std::string, std::string>> out;
    for (int k = 0; k < win->RangeList->topLevelItemCount(); ++k)
      out.push_back({T(win->RangeList->topLevelItem(k)->text(0)), T(win->RangeList->topLevelItem(k)->text(1))});
    return out;
  }
  // Tasks that are no probe.
  static std::vector<int> ClipTasks() {
    std::vector<int> out;
    // Task numbers run from 1 to TaskCount inclusive. A finished probe leaves its record in the
    // task list, marked by CheckMode 2, and would be counted as a clip without this test.
    for (int i = 1; i <= TaskCount; ++i)
      if (Task(i).CheckMode != 2) out.push_back(i);
    return out;
  }
  void ServeMediaTypes() {
    // Has to run before ng.Start(), which brings the server up with this configuration. The probe
    // judges a reply by its content type, so the extension used under /media/ decides the outcome:
    // asf and asx go out as video, bin as plain bytes.
    ng.ExtraConfig += "location /media/ { types { video/x-ms-asf asf asx; application/octet-stream bin; } }\n";
  }
  // A 10-second ASF clip made by ffmpeg (larger than a probe reads whole).
  std::string MakeClip(const std::string& path) {
    // ffmpeg does not make missing folders for its output file.
    ForceDirectories(ExtractFileDir(path));
    std::string out;
    // The video rate asks for about 300000 / 8 * 10 = 375000 bytes, well above the size the test
    // below insists on. The tool's output is printed if the run fails.
    EXPECT_TRUE(mediatest::RunTool("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                              "testsrc=size=160x120:rate=10:duration=10", "-f", "lavfi", "-i",
                                              "sine=frequency=440:duration=10", "-c:v", "wmv2", "-b:v", "300k",
                                              "-c:a", "wmav2", "-shortest", path},
                                   &out))
        << out;
    return path;
  }

  testsupport::TRecordingUi ui;
  testsupport::NginxServer ng;
  std::unique_ptr<TMediaCheckerWin> win;
};

// Follows one address all the way: probe, facts in the labels, split into rows, rows into clip
// tasks, then a second probe of the same address.
TEST_F(MediaCheckerTest, ProbeShowsFactsAndSplitsIntoClipTasks) {
  if (!testsupport::NginxServer::Available()) GTEST_SKIP() << testsupport::NginxServer::kMissingText;
  ServeMediaTypes();
  const std::string clip = MakeClip(ng.root() + "/media/clip.asf");
  const int64_t size = GetFileSize(clip);
  // Guards the premise of the test: a clip small enough to be read whole would not show that the
  // probe stops after the headers.
  ASSERT_GT(size, 64 * 1024);
  ng.Start();
  const std::string url = ng.Url("/media/clip.asf");

  Open(url);
  EXPECT_EQ(T(win->BGoxStatus->title()), "Status (" + url + ")");
  ASSERT_TRUE(WaitStatus("Succeed: Get the streaming media information")) << T(win->LabelStatusInfo->text());
  EXPECT_EQ(T(win->LabelTimeLength->text()), "Time Length: 0:0:10");
  EXPECT_EQ(T(win->LabelSize->text()), "Size: " + CheckSizeText(size));
  EXPECT_EQ(T(win->LabelLive->text()), "Live Stream: No");
  EXPECT_EQ(T(win->GBoxRange->title()), "Download Range (Max Time: 0:0:10)");
  EXPECT_TRUE(win->SelDownloadFileCountPanel->isVisibleTo(win.get()));
  EXPECT_EQ(T(win->ButtCheck->text()), "Check");
  // Entries are numbered from 1, and CurrentCheckInfo is 0 while there is none, so the first entry
  // is 1.
  ASSERT_EQ(CheckMediaInfoCount(), 1);
  EXPECT_EQ(win->CurrentCheckInfo, 1);
  // The probe fetched the headers only and kept no file.
  EXPECT_TRUE(ClipTasks().empty());
  EXPECT_FALSE(FileExists(Task(1).LocalFile)) << Task(1).LocalFile;

  // The average is the length divided by the count, cut to seconds: 10000 / 3 = 3333 ms shows as
  // 0:0:3, and 10000 / 2 = 5000 ms as 0:0:5.
  win->FilesCount->setValue(3);
  EXPECT_EQ(T(win->LabelAverageTimeLength->text()), "Average time length: 0:0:3");
  win->FilesCount->setValue(2);
  EXPECT_EQ(T(win->LabelAverageTimeLength->text()), "Average time length: 0:0:5");
  // Uses the count set last, 2, and fills the list with rows in the unpadded time format. The
  // download button depends on the list having rows.
  win->ButtDownloadToMultiFileClick();
  using Rows_ = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(Rows(), (Rows_{{"0:0:0", "0:0:5"}, {"0:0:5", "0:0:10"}}));
  EXPECT_TRUE(win->ButtDownloadSelectedRange->isEnabled());
  win->ButtDownloadSelectedRangeClick();
  const std::vector<int> clips = ClipTasks();
  ASSERT_EQ(clips.size(), 2u);
  // The row texts turned back into milliseconds: "0:0:5" ends the first clip and starts the
  // second, so the two meet without a gap.
  const int64_t starts[] = {0, 5000}, ends[] = {5000, 10000};
  for (size_t k = 0; k < 2; ++k) {
    const DownTaskInfo& t = Task(clips[k]);
    EXPECT_EQ(t.URL, url);
    EXPECT_EQ(t.CategoryText, "30");
    EXPECT_EQ(t.SaveClip, 1);
    EXPECT_EQ(t.ClipStartMs, starts[k]);
    EXPECT_EQ(t.ClipEndMs, ends[k]);
    EXPECT_EQ(t.State, tsStopped) << "not queued without \"Download immediately\"";
  }
  // Adding the clip tasks also closes the window, so the next Open really shows it again and
  // starts a new probe.
  EXPECT_FALSE(win->isVisible());

  // The same address again updates its entry.
  Open(url);
  ASSERT_TRUE(WaitStatus("Succeed: Get the streaming media information"));
  EXPECT_EQ(CheckMediaInfoCount(), 1);
  EXPECT_EQ(win->CurrentCheckInfo, 1);
}

// An FTP file is probed by its facts alone: nothing is fetched into a file.
TEST_F(MediaCheckerTest, FtpFileIsProbedWithoutDownloadingIt) {
  if (!testsupport::VsftpdServer::Installed()) GTEST_SKIP() << "vsftpd is missing: scripts/install-deps.sh installs it";
  testsupport::TempDir served;
  const std::string clip = MakeClip(served.path() + "clip.asf");
  // vsftpd by default hands an anonymous login only files that are readable by everyone, and the
  // umask may have left that bit off.
  chmod(clip.c_str(), 0644);
  testsupport::VsftpdServer ftp(served.path());
  ftp.Start();
  const std::string url = "ftp://127.0.0.1:" + std::to_string(ftp.port()) + "/clip.asf";
  Open(url);
  ASSERT_TRUE(WaitStatus("Succeed: Get the streaming media information"))
      << T(win->LabelStatusInfo->text()) << "\n" << ftp.ErrorOutput();
  EXPECT_EQ(T(win->LabelTimeLength->text()), "Time Length: 0:0:10");
  EXPECT_EQ(T(win->LabelSize->text()), "Size: " + CheckSizeText(GetFileSize(clip)));
  EXPECT_EQ(T(win->LabelLive->text()), "Live Stream: No");
  EXPECT_FALSE(FileExists(Task(1).LocalFile));
  // The length and size were learnt although the task counts no downloaded byte.
  EXPECT_EQ(Task(1).DownloadedSize.Load(), 0);
}

TEST_F(MediaCheckerTest, ProbeRefusalsAndFailures) {
  if (!testsupport::NginxServer::Available()) GTEST_SKIP() << testsupport::NginxServer::kMissingText;
  ServeMediaTypes();
  // Both files have the same size and differ in the type they are served with: the .bin is turned
  // away as no streaming media, while the .asf passes for video by its type and fails later, when
  // its facts are read.
  ng.WriteFile("media/data.bin", 200000, 3);
  ng.WriteFile("media/broken.asf", 200000, 4);
  ng.Start();
  // A missing file is the driver's to retry: once is enough here.
  MaxReConnQuan = 1;
  struct {
    std::string path, status;
  } cases[] = {
      {"/media/data.bin", "The URL is not streaming media."},
      {"/media/missing.asf", "Failed to get the streaming media information"},
      {"/media/broken.asf", "Failed to get the streaming media information"},
  };
  for (const auto& c : cases) {
    Open(ng.Url(c.path));
    EXPECT_TRUE(WaitStatus(c.status)) << c.path << ": " << T(win->LabelStatusInfo->text());
    EXPECT_EQ(win->CurrentCheckInfo, 0) << c.path;
    EXPECT_FALSE(win->SelDownloadFileCountPanel->isVisibleTo(win.get())) << c.path;
    // show() does nothing on a window that is already visible, so without this the next Open would
    // start no probe.
    win->hide();
  }
  // None of the failed probes left an entry behind.
  EXPECT_EQ(CheckMediaInfoCount(), 0);
  // Typed addresses are refused before any probe.
  Open("");
  // From here the address comes from the edit field and the button, not from CheckUrl.
  win->DownURL->setText("rtmp://127.0.0.1/vod/clip");
  win->ButtCheckClick();
  win->DownURL->setText("mms://127.0.0.1/clip.wmv");
  win->ButtCheckClick();
  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            "URL error: now support HTTP/FTP/MMS/MMST/MMSU/RTSP/PNM",
                            "In current version, <Streaming Checker> only support RealMedia Streaming.\r\nWe will "
                            "support other streaming media in next version."}));
  // A refusal ends the click before a probe task is made.
  EXPECT_EQ(ProbeTaskIndex, 0);
}

TEST_F(MediaCheckerTest, MetafileAddressesAreListedAndProbed) {
  if (!testsupport::NginxServer::Available()) GTEST_SKIP() << testsupport::NginxServer::kMissingText;
  ServeMediaTypes();
  MakeClip(ng.root() + "/media/clip.asf");
  // The references are rooted paths, so they must be joined with the server's address to give the
  // full URLs expected below. The file other.asf is never made: entries are listed without being
  // fetched.
  ng.WriteText("media/list.asx", "<ASX version=\"3.0\">\n<Entry><Ref href=\"/media/clip.asf\"/></Entry>\n"
                                 "<Entry><Ref href=\"/media/other.asf\"/></Entry>\n</ASX>\n");
  ng.Start();
  Open(ng.Url("/media/list.asx"));
  ASSERT_TRUE(WaitStatus("Succeed: Get the URLs from the meta file")) << T(win->LabelStatusInfo->text());
  const std::vector<std::string> urls{ng.Url("/media/clip.asf"), ng.Url("/media/other.asf")};
  EXPECT_EQ(MetaFileUrls(), urls);
  TDispURLinMetaFilesWin* list = win->MetaFilesWin();
  // The list window opens by itself after the probe, possibly a little later than the status text,
  // hence the wait.
  ASSERT_TRUE(RunUntil([&] { return list->isVisible(); }, 5000));
  EXPECT_TRUE(win->ButtDispURLsinMetaFile->isVisibleTo(win.get()));
  ASSERT_EQ(list->URLsList->topLevelItemCount(), 2);
  // Check works on a single address: it is off with no row selected, off with two, and on again
  // once one is left.
  EXPECT_FALSE(list->ButtCheck->isEnabled());
  list->URLsList->topLevelItem(0)->setSelected(true);
  list->URLsList->topLevelItem(1)->setSelected(true);
  EXPECT_FALSE(list->ButtCheck->isEnabled());
  list->PMenuCopyURLClick();
  // Copying, unlike Check, takes several rows, and each address ends in a line break, the last one
  // included.
  EXPECT_EQ(ui.Clipboard(), urls[0] + "\r\n" + urls[1] + "\r\n");
  list->URLsList->topLevelItem(1)->setSelected(false);
  EXPECT_TRUE(list->ButtCheck->isEnabled());
  // Closes the list, puts the chosen address into the main window's field and starts an ordinary
  // probe there, this time of the clip itself.
  list->ButtCheckClick();
  EXPECT_FALSE(list->isVisible());
  EXPECT_EQ(T(win->DownURL->text()), urls[0]);
  ASSERT_TRUE(WaitStatus("Succeed: Get the streaming media information")) << T(win->LabelStatusInfo->text());
  EXPECT_EQ(T(win->LabelTimeLength->text()), "Time Length: 0:0:10");
  // The metafile the probe read is gone.
  for (int i = 1; i <= TaskCount; ++i) EXPECT_FALSE(FileExists(Task(i).LocalFile)) << Task(i).LocalFile;
}

TEST_F(MediaCheckerTest, CheckWhileProbingStops) {
  if (!testsupport::NginxServer::Available()) GTEST_SKIP() << testsupport::NginxServer::kMissingText;
  // A reply small enough to be read whole, of a type the probe reads on, sent slowly: the probe
  // is still reading it when the user stops it (a reply of another type ends the probe at its
  // header, which could come before the click).
  ng.ExtraConfig += "location /slowmedia/ { alias " + ng.root() + "media/; types { video/x-ms-asf asx; } limit_rate 2000; }\n";
  // 60000 bytes at 2000 bytes a second take 30 seconds, far longer than the 5-second waits below,
  // so the probe cannot end by itself before the click.
  ng.WriteText("media/slow.asx", std::string(60000, ' '));
  ng.Start();
  Open(ng.Url("/slowmedia/slow.asx"));
  // One button does both jobs: while a probe runs it reads "Cancel", and the same click handler
  // stops instead of starting.
  EXPECT_EQ(T(win->ButtCheck->text()), "Cancel");
  // Waits for a live thread, so that the stop meets a transfer under way and not a task that has
  // yet to begin.
  ASSERT_TRUE(RunUntil([] { return ProbeTaskIndex > 0 && DelvorThreads.LiveCount() > 0; }, 5000));
  win->ButtCheckClick();
  // The text changes within the click, before the thread has ended; the wait after it covers the
  // end of the thread.
  EXPECT_EQ(T(win->LabelStatusInfo->text()), "Checking Stopped!");
  ASSERT_TRUE(WaitStatus("Checking Stopped!", 5000)) << T(win->LabelStatusInfo->text());
  EXPECT_EQ(T(win->ButtCheck->text()), "Check");
  EXPECT_EQ(CheckMediaInfoCount(), 0);
  EXPECT_EQ(Task(1).CheckMode, 2);
  EXPECT_FALSE(FileExists(Task(1).LocalFile)) << "the probe's partial reply was left behind";
}

// Needs no server: the facts are stored by hand and shown with ShowFacts, which leaves just the
// rules of the range list under test.
TEST_F(MediaCheckerTest, RangeListRules) {
  TCheckMediaInfo e;
  e.Name = "http://127.0.0.1/a.asf";
  e.TimeLength = 90000;
  e.FileSize = 1572864;
  const int k = StoreCheckMediaInfo(e);
  Open("");
  win->ShowFacts(k);
  EXPECT_EQ(T(win->LabelSize->text()), "Size: 1.50M");
  EXPECT_EQ(T(win->LabelTimeLength->text()), "Time Length: 0:1:30");
  // Start equal to end: Add stays disabled, and a click adds nothing.
  win->StartTime->setTime(QTime(0, 0, 10));
  win->EndTime->setTime(QTime(0, 0, 10));
  EXPECT_FALSE(win->ButtAdd->isEnabled());
  // Calling the handler directly gets past the disabled button, so this checks that the handler
  // refuses equal times itself. It does so without a message box.
  win->ButtAddClick();
  EXPECT_TRUE(Rows().empty());
  win->EndTime->setTime(QTime(0, 1, 0));
  EXPECT_TRUE(win->ButtAdd->isEnabled());
  win->ButtAddClick();
  // Beyond the time length.
  win->EndTime->setTime(QTime(0, 1, 31));
  // 0:1:31 is 91000 ms against a length of 90000, so the row is refused with a message.
  win->ButtAddClick();
  using Rows_ = std::vector<std::pair<std::string, std::string>>;
  // Ranges entered by hand are zero-padded, unlike the rows made by a split.
  EXPECT_EQ(Rows(), (Rows_{{"00:00:10", "00:01:00"}}));
  EXPECT_TRUE(win->ButtDownloadSelectedRange->isEnabled());
  win->FilesCount->setValue(1);
  // A count of 1 is refused and leaves the list alone: the row added above is still there to be
  // deleted.
  win->ButtDownloadToMultiFileClick();
  win->RangeList->topLevelItem(0)->setSelected(true);
  win->ButtDeleteClick();
  // Deleting the last row turns the download button off again.
  EXPECT_FALSE(win->ButtDownloadSelectedRange->isEnabled());

  // A length of 0 refuses any range; a live stream refuses ranges and files.
  TCheckMediaInfo none = e;
  none.Name = "http://127.0.0.1/b.asf";
  none.TimeLength = 0;
  win->ShowFacts(StoreCheckMediaInfo(none));
  // An unknown length is left blank rather than shown as 0:0:0.
  EXPECT_EQ(T(win->LabelTimeLength->text()), "Time Length: ");
  win->StartTime->setTime(QTime(0, 0, 0));
  win->EndTime->setTime(QTime(0, 0, 1));
  win->ButtAddClick();
  TCheckMediaInfo live = e;
  // The copy keeps the length of 90000 ms, so what refuses the range and the split here is the
  // live flag alone.
  live.Name = "http://127.0.0.1/c.asf";
  live.LiveStream = 1;
  win->ShowFacts(StoreCheckMediaInfo(live));
  EXPECT_FALSE(win->SelDownloadFileCountPanel->isVisibleTo(win.get()));
  win->ButtAddClick();
  win->FilesCount->setValue(3);
  EXPECT_EQ(T(win->LabelAverageTimeLength->text()), "Average time length: ");
  win->ButtDownloadToMultiFileClick();
  // In order: the end at 1:31, the count of 1, the range against a length of 0, then the range and
  // the split on the live stream.
  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            "Error: Download range can not bigger then <Time Length>",
                            "<File Count> must be bigger than 1",
                            "Error: Download range can not bigger then <Time Length>",
                            "The URL is Live stream, can not download clip of range",
                            "The URL is Live stream, can not download clip of range"}));
  EXPECT_TRUE(Rows().empty());
  // Entries are told apart by Name, so three addresses make three entries.
  EXPECT_EQ(CheckMediaInfoCount(), 3);
}

TEST_F(MediaCheckerTest, AddDialogOpensTheCheckerOnItsUrl) {
  TAddDownTaskWin add;
  std::vector<std::string> opened;
  // A recording opener takes the place of the real window. It refers to a local list, so it is
  // taken out again before the test ends.
  MediaCheckerOpener = [&](QWidget*, const std::string& url) { opened.push_back(url); };
  EXPECT_TRUE(add.Button1->isEnabled());
  // The first address arrives trimmed at the opener; the other two are refused with a message and
  // never reach it.
  for (const char* url : {" rtsp://127.0.0.1/a.rm ", "rtmp://127.0.0.1/vod/a", "mms://127.0.0.1/a.wmv"}) {
    add.DownURL->setText(url);
    add.Button1Click();
  }
  MediaCheckerOpener = nullptr;
  EXPECT_EQ(opened, (std::vector<std::string>{"rtsp://127.0.0.1/a.rm"}));
  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            "URL error: now support HTTP/FTP/MMS/MMST/MMSU/RTSP/PNM",
                            "In current version, <Streaming Checker> only support RealMedia Streaming."}));
}

}  // namespace
