// Downloads against replies as other servers and proxies send them, and as hostile ones do: the
// task takes what a server really means, and a reply it cannot use ends with a clear log line.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/protocols/http/HttpProt.h"
#include "app/ui/main/TaskCommands.h"
#include "platform/Process.h"
#include "tests/http_download/EngineHarness.h"
#include "tests/support/FakeRetryClock.h"
#include "tests/support/HttpFixture.h"
#include "tests/support/IcecastServer.h"
#include "tests/support/UiFakes.h"

namespace {

using testsupport::HttpFixture;

constexpr auto& Pattern = testsupport::PatternBytes;

// A small tmpfs over a folder, in a mount namespace of this test process alone (nothing reaches
// the machine's own mounts): a disk that fills up. Needs root; Why() tells what failed.
class SmallDisk {
 public:
  SmallDisk(const std::string& dir, const char* size) : dir_(dir) {
    if (::unshare(CLONE_NEWNS) != 0) {
      why_ = std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
      return;
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", dir_.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) != 0) {
      why_ = std::string("mount: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  const std::string& Why() const { return why_; }
  bool Grow(const char* size) {
    return ::mount("tmpfs", dir_.c_str(), "tmpfs", MS_REMOUNT, (std::string("size=") + size).c_str()) == 0;
  }

 private:
  std::string dir_;
  std::string why_;
  bool mounted_ = false;
};

class ServerReplyTest : public EngineTest {
 protected:
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(http.port()) + path; }
  static bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }
  HttpFixture http{20000};
};

TEST_F(ServerReplyTest, AHeaderThatNamesContentLengthInItsValueDoesNotFailTheDownload) {
  const std::string body = Pattern(200'000, 21);
  http.Add("/cors.bin", [&](const HttpFixture::Request&) {
    HttpFixture::Reply r;
    r.headers = {{"Access-Control-Expose-Headers", "Content-Length, Content-Range"},
                 {"Content-Type", "application/octet-stream"}};
    r.body = body;
    return r;
  });
  http.Start();
  const int i = AddDownload(Url("/cors.bin"));
  ASSERT_EQ(RunTask(i), tsFinished) << LogOf(i);
  EXPECT_EQ(ReadFile(saveDir + "cors.bin"), body);
  EXPECT_EQ(http.RequestsFor("/cors.bin").size(), 1u);
}

TEST_F(ServerReplyTest, AChunkedReplyIsSavedDecoded) {
  const std::string body = Pattern(300'000, 22);
  std::string framed;
  // Chunks of several sizes, one with an extension, then a trailer.
  for (size_t at = 0, n = 1; at < body.size(); at += n, n = n * 7 + 13) {
    const size_t len = std::min(n, body.size() - at);
    char size[32];
    snprintf(size, sizeof size, "%zx", len);
    framed += std::string(size) + (n == 1 ? ";ext=1" : "") + "\r\n" + body.substr(at, len) + "\r\n";
  }
  framed += "0\r\nX-Checksum: none\r\n\r\n";
  http.Add("/chunked.bin", [&](const HttpFixture::Request&) {
    HttpFixture::Reply r;
    r.headers = {{"Transfer-Encoding", "chunked"}, {"Content-Type", "application/octet-stream"}};
    r.contentLength = false;
    r.body = framed;
    r.splitAt = {100, 101, 5000, 70'001};
    return r;
  });
  http.Start();
  const int i = AddDownload(Url("/chunked.bin"));
  ASSERT_EQ(RunTask(i), tsFinished) << LogOf(i);
  EXPECT_EQ(ReadFile(saveDir + "chunked.bin"), body);
}

TEST_F(ServerReplyTest, ABadOrCutChunkedBodyFailsTheConnection) {
  const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\n0123456789abcdef\r\n";
  http.AddRaw("/badchunk.bin", head + "zz\r\nmore\r\n0\r\n\r\n");
  http.AddRaw("/cutchunk.bin", head + "20\r\nonly part of it");
  http.Start();
  NoLimitRetryQuan = 1;
  MaxReConnQuan = 2;
  testsupport::FakeRetryClock retries;
  for (const char* name : {"badchunk.bin", "cutchunk.bin"}) {
    SCOPED_TRACE(name);
    const int i = AddDownload(Url(std::string("/") + name));
    EXPECT_EQ(RunTask(i), tsError);
    const std::string log = LogOf(i);
    EXPECT_TRUE(Has(log, THttpCli::kBadChunkText)) << log;
    EXPECT_EQ(http.RequestsFor(std::string("/") + name).size(), 2u);  // retried as any failure
    // Neither the framing nor a part of the document is taken for the finished file.
    EXPECT_FALSE(FileExists(saveDir + name));
  }
}

TEST_F(ServerReplyTest, AnEndlessHeadEndsTheRequestAtOnceWithoutRetry) {
  http.Add("/flood", [](const HttpFixture::Request&) {
    HttpFixture::Reply r;
    r.raw = "HTTP/1.1 200 OK\r\n";
    auto sent = std::make_shared<size_t>(0);
    // Header lines without end, bounded by what a test may send.
    r.more = [sent]() {
      if (*sent > 4u * THttpCli::kMaxHeadBytes) return std::string();
      std::string lines;
      for (int k = 0; k < 1000; ++k) lines += "X-Filler-" + std::to_string(*sent + k) + ": abcdefghijklmnopqrstuvwxyz\r\n";
      *sent += lines.size();
      return lines;
    };
    return r;
  });
  http.AddRaw("/longline", "HTTP/1.1 200 OK\r\nX-Long: " + std::string(70'000, 'a') + "\r\n\r\nbody");
  http.Start();
  NoLimitRetryQuan = 1;
  MaxReConnQuan = 5;
  testsupport::FakeRetryClock retries;
  struct Case {
    const char* path;
    const char* text;
  } cases[] = {{"/flood", THttpCli::kHeadTooLargeText}, {"/longline", THttpCli::kLineTooLongText}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const int i = AddDownload(Url(c.path));
    EXPECT_EQ(RunTask(i), tsError);
    const std::string log = LogOf(i);
    EXPECT_TRUE(Has(log, c.text)) << log.substr(0, 2000);
    EXPECT_EQ(http.RequestsFor(c.path).size(), 1u);  // not retried
    // The connection's log stays bounded however many lines the server sent.
    EXPECT_LE(ConnLogLines(i, 1).size(), static_cast<size_t>(kMaxConnLogLines));
  }
}

TEST_F(ServerReplyTest, AHeaderLineLongerThanEightKilobytesIsRead) {
  const std::string body = Pattern(10'000, 23);
  http.Add("/bigcookie.bin", [&](const HttpFixture::Request&) {
    HttpFixture::Reply r;
    r.headers = {{"Set-Cookie", "big=" + std::string(20'000, 'c')}, {"Content-Type", "application/octet-stream"}};
    r.body = body;
    return r;
  });
  http.Start();
  const int i = AddDownload(Url("/bigcookie.bin"));
  ASSERT_EQ(RunTask(i), tsFinished) << LogOf(i).substr(0, 2000);
  EXPECT_EQ(ReadFile(saveDir + "bigcookie.bin"), body);
}

TEST_F(ServerReplyTest, ARedirectToAnotherSchemeIsNotFollowed) {
  http.AddRedirect("/to-file", "file:///etc/passwd");
  http.AddFile("/file:///etc/passwd", "not this");
  http.AddFile("/passwd", "not this");
  http.Start();
  NoLimitRetryQuan = 1;
  MaxReConnQuan = 2;
  testsupport::FakeRetryClock retries;
  const int i = AddDownload(Url("/to-file"));
  EXPECT_NE(RunTask(i), tsFinished);
  const std::string log = LogOf(i);
  EXPECT_TRUE(Has(log, THttpCli::kUnsupportedLocationText)) << log;
  for (const auto& rq : http.Requests()) EXPECT_EQ(rq.path, "/to-file");
  EXPECT_FALSE(FileExists(saveDir + "passwd"));
}

TEST_F(ServerReplyTest, ARedirectLoopEndsWithTooManyRelocations) {
  http.AddRedirect("/loop", "/loop");
  http.Start();
  NoLimitRetryQuan = 1;
  MaxReConnQuan = 1;
  testsupport::FakeRetryClock retries;
  const int i = AddDownload(Url("/loop"));
  EXPECT_EQ(RunTask(i), tsError);
  const std::string log = LogOf(i);
  EXPECT_TRUE(Has(log, THttpCli::kTooManyRelocationsText)) << log;
  EXPECT_FALSE(Has(log, "File length equal to zero, download end.")) << log;
  EXPECT_EQ(http.RequestsFor("/loop").size(), static_cast<size_t>(THttpCli::kMaxRelocations + 1));
}

// With "Download all links in streaming media script files" on, each kind of playlist queues the
// addresses it lists; an entry of a scheme the program does not speak is skipped with a log line
// and never fetched from the playlist's own server.
TEST_F(ServerReplyTest, EveryKindOfPlaylistQueuesItsEntries) {
  http.Start();
  const std::string a = Url("/media/a.mp3"), b = Url("/media/b.mp3");
  http.AddFile("/media/a.mp3", "aaaa");
  http.AddFile("/media/b.mp3", "bbbb");
  struct Case {
    const char* path;
    std::string text;
  } cases[] = {
      {"/list.pls", "[Playlist]\nNumberOfEntries=2\nFile1=" + a + "\nTitle1=A\nFile2=" + b + "\nVersion=2\n"},
      {"/list.m3u", "#EXTM3U\n#EXTINF:123,A\n" + a + "\n#EXTINF:-1,B\n" + b + "\n"},
      {"/plain.m3u", a + "\n" + b + "\n"},
      {"/list.asx", "<ASX VERSION=\"3.0\">\n<ENTRY><REF HREF=\"" + a + "\"/></ENTRY>\n<ENTRY><REF HREF=\"/media/b.mp3\"/></ENTRY>\n"
                    "<ENTRY><REF HREF=\"file:///etc/passwd\"/></ENTRY>\n</ASX>\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    http.AddFile(c.path, c.text, "text/plain");
    TAddTaskParams p;
    p.URL = Url(c.path);
    p.CategoryKey = "30";
    p.SaveDir = saveDir;
    p.AutoDownloadUrls = 1;
    const int before = TaskCount;
    const int i = AddTaskIndex(p);
    ASSERT_EQ(RunTask(i), tsFinished) << LogOf(i);
    std::vector<std::string> queued;
    for (int k = before + 2; k <= TaskCount; ++k) queued.push_back(Task(k).URL);
    EXPECT_EQ(queued, (std::vector<std::string>{a, b})) << LogOf(i);
    if (Has(c.text, "file://")) EXPECT_TRUE(Has(LogOf(i), "file:///etc/passwd")) << LogOf(i);
    // The queued tasks run to their end before the next case.
    EXPECT_TRUE(RunUntil([&] {
      for (int k = before + 2; k <= TaskCount; ++k)
        if (Task(k).State != tsFinished) return false;
      return DelvorThreads.LiveCount() == 0;
    }, 20000));
  }
  for (const auto& rq : http.Requests()) EXPECT_EQ(rq.path.find("file:"), std::string::npos) << rq.path;
}

// A full disk stops the task and says why in the system's words; nothing is retried against it,
// nothing received is lost, and once there is room again a start resumes and finishes the file.
TEST_F(ServerReplyTest, AFullDiskStopsTheTaskWithTheReasonAndResumesLater) {
  ForceDirectories(ExcludeTrailingPathDelimiter(saveDir));
  SmallDisk disk(saveDir, "1m");
  if (!disk.Why().empty()) GTEST_SKIP() << "a small disk needs root: " << disk.Why();
  const std::string body = Pattern(3'000'000, 24);
  http.AddFile("/big.bin", body);
  http.Start();
  NoLimitRetryQuan = 1;
  MaxReConnQuan = 5;
  testsupport::FakeRetryClock retries;
  const int i = AddDownload(Url("/big.bin"), 2);
  EXPECT_EQ(RunTask(i), tsStopped) << LogOf(i);
  std::string logs = LogOf(i) + LogOf(i, 2);
  EXPECT_TRUE(Has(logs, "No space left on device")) << logs;
  EXPECT_LE(http.RequestsFor("/big.bin").size(), 2u);  // one request per connection, no retries
  EXPECT_LT(Task(i).DownloadedSize, 1'100'000);

  ASSERT_TRUE(disk.Grow("8m"));
  ASSERT_TRUE(StartTask(i));
  ASSERT_EQ(RunUntilEnded(i), tsFinished) << LogOf(i);
  EXPECT_EQ(ReadFile(saveDir + "big.bin"), body);
}

// A task left at the general kind with "Split and tag songs" on: a reply that is a radio stream by
// its status line, any icy- header or an audio type without a length is asked again for its
// titles, recorded and split, whatever the order of its headers.
TEST_F(ServerReplyTest, ARadioStreamOfTheGeneralKindIsRecognisedAndSplit) {
  const std::string audio = Pattern(31'500, 25);  // ends inside a track
  const std::vector<std::string> titles = {"Alpha - One", "Beta - Two"};
  // An audio reply without length (as icecast gives a plain request).
  http.AddIcy("/plain", audio, 3000, titles);
  // A SHOUTcast server answers every request with its status line; its bitrate comes late.
  http.Add("/shout", [&](const HttpFixture::Request& rq) {
    HttpFixture::Reply r;
    r.statusLine = "ICY 200 OK";
    r.contentLength = false;
    const bool meta = Trim(rq.Header("Icy-MetaData")) == "1";
    r.headers = {{"icy-name", "Loopback"}, {"Content-Type", "audio/mpeg"}};
    if (meta) r.headers.push_back({"icy-metaint", "3000"});
    r.headers.push_back({"icy-br", "128"});
    r.body = meta ? HttpFixture::IcyInterleave(audio, 3000, titles) : audio;
    return r;
  });
  http.Start();
  testsupport::FakeRetryClock retries;
  for (const char* path : {"/plain", "/shout"}) {
    SCOPED_TRACE(path);
    const int i = AddDownload(Url(path));
    Task(i).SplitTagSongs = 1;
    ASSERT_EQ(RunTask(i), tsFinished) << LogOf(i);
    const auto rq = http.RequestsFor(path);
    ASSERT_EQ(rq.size(), 2u);
    EXPECT_EQ(Trim(rq[1].Header("Icy-MetaData")), "1");
    DownTaskInfo& t = Task(i);
    EXPECT_EQ(t.StreamKind, skShoutcast);
    ASSERT_GE(t.Mp3TrackCount, 2) << LogOf(i);
    EXPECT_EQ(t.Mp3Tracks[0].TrackTitle, "Alpha - One");
    EXPECT_TRUE(FileExists(saveDir + "Alpha - One.mp3")) << LogOf(i);
    EXPECT_TRUE(FileExists(saveDir + "Beta - Two.mp3")) << LogOf(i);
    for (int k = 0; k < t.Mp3TrackCount; ++k) {
      EXPECT_GT(t.Mp3Tracks[static_cast<size_t>(k)].TrackSize, 0) << k << " of " << t.Mp3TrackCount << " " << t.Mp3Tracks[static_cast<size_t>(k)].TrackFileName;
      EXPECT_EQ(t.Mp3Tracks[static_cast<size_t>(k)].TrackState, 2) << k;
    }
    // Nothing was left behind as one unsplit recording.
    for (const char* stray : {"plain", "shout", "plain.sv@", "shout.sv@"}) EXPECT_FALSE(FileExists(saveDir + stray)) << stray;
  }
}

// A split radio recording recorded again ("Download Again") after it ended: the earlier run's
// tracks stay as they were, the new run's tracks are added behind them, and a song that plays in
// both runs gets the next number of its name. Every track's record says the size of its file.
TEST_F(ServerReplyTest, ARadioRecordingRecordedAgainAddsItsTracksBehindTheEarlierOnes) {
  const std::string audio1 = Pattern(10'500, 26), audio2 = Pattern(10'500, 27);
  // The handler runs on the fixture's threads: it holds its own copies.
  auto run = std::make_shared<std::atomic<int>>(1);
  http.Add("/radio", [run, audio1, audio2](const HttpFixture::Request& rq) {
    HttpFixture::Reply r;
    r.contentLength = false;
    r.headers = {{"Content-Type", "audio/mpeg"}};
    const std::string& audio = *run == 1 ? audio1 : audio2;
    if (Trim(rq.Header("Icy-MetaData")) != "1") {
      r.body = audio;
      return r;
    }
    r.statusLine = "ICY 200 OK";
    r.headers.push_back({"icy-metaint", "3000"});
    r.body = HttpFixture::IcyInterleave(audio, 3000,
                                        *run == 1 ? std::vector<std::string>{"Alpha - One", "Beta - Two", "Beta - Two"}
                                                 : std::vector<std::string>{"Beta - Two", "Gamma - Three", "Gamma - Three"});
    return r;
  });
  http.Start();
  testsupport::FakeRetryClock retries;
  testsupport::TRecordingUi ui;
  const int i = AddDownload(Url("/radio"));
  Task(i).SplitTagSongs = 1;
  ASSERT_EQ(RunTask(i), tsFinished) << LogOf(i);
  ASSERT_EQ(Task(i).Mp3TrackCount, 2) << LogOf(i);
  *run = 2;
  ui.QueueAnswer(IDYES);
  RestartTasksCommand({i});
  ASSERT_EQ(RunUntilEnded(i), tsFinished) << LogOf(i);

  // The audio before a run's first title belongs to that run's first track.
  struct Expected {
    const char* title;
    const char* file;
    std::string audio;
  };
  const Expected expected[] = {{"Alpha - One", "Alpha - One.mp3", audio1.substr(0, 6000)},
                               {"Beta - Two", "Beta - Two.mp3", audio1.substr(6000)},
                               {"Beta - Two", "Beta - Two[1].mp3", audio2.substr(0, 6000)},
                               {"Gamma - Three", "Gamma - Three.mp3", audio2.substr(6000)}};
  DownTaskInfo& t = Task(i);
  ASSERT_EQ(t.Mp3TrackCount, 4) << LogOf(i);
  std::set<std::string> files;
  for (int k = 0; k < 4; ++k) {
    const Expected& e = expected[k];
    SCOPED_TRACE(e.file);
    const TMP3StreamingLocalInfo& track = t.Mp3Tracks[static_cast<size_t>(k)];
    EXPECT_EQ(track.TrackTitle, e.title);
    EXPECT_EQ(track.TrackFileName, e.file);
    EXPECT_EQ(track.TrackState, 2);
    EXPECT_EQ(static_cast<size_t>(track.TrackSize), e.audio.size());
    const std::string bytes = ReadFile(saveDir + e.file);
    ASSERT_EQ(bytes.size(), e.audio.size() + 128);
    EXPECT_EQ(bytes.substr(0, e.audio.size()), e.audio);
    EXPECT_EQ(bytes.substr(e.audio.size(), 3), "TAG");
    files.insert(e.file);
  }
  const std::vector<std::string> found = FindFiles(saveDir);
  EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), files);
}

// A split radio recording whose program was killed mid-song (kill -9: no stop, no last save) and
// that a new run of the program starts again: the song that was recording is finished under its
// own title with the audio the killed run wrote, and the new run's audio goes into tracks of its
// own; no partial file is left behind.
TEST_F(ServerReplyTest, ARadioRecordingKilledMidSongFinishesThatSongWhenStartedAgain) {
  const std::string audio1 = Pattern(30'000, 28), audio2 = Pattern(11'500, 29);  // the second ends inside a song
  // The first run: a song, then the stream goes quiet (the program is killed meanwhile).
  http.Add("/radio.mp3", [audio1](const HttpFixture::Request& rq) {
    HttpFixture::Reply r;
    r.statusLine = "ICY 200 OK";
    r.contentLength = false;
    r.headers = {{"Content-Type", "audio/mpeg"}};
    const bool meta = Trim(rq.Header("Icy-MetaData")) == "1";
    if (meta) r.headers.push_back({"icy-metaint", "3000"});
    r.body = meta ? HttpFixture::IcyInterleave(audio1, 3000, {"Alpha - One"}) : audio1;
    r.holdOpen = true;
    return r;
  });
  http.Start();
  const std::string appDir = tmp.path() + "killed-app";
  ASSERT_TRUE(ForceDirectories(appDir));
  std::string file;
  // Saved once all of the song was received (its bytes and its ten titles).
  ASSERT_EQ(testsupport::RunUntilSavedThenKill(HTTP_RESUME_HELPER, {appDir, Url("/radio.mp3"), "1", "-", "200", "split"},
                                               static_cast<int64_t>(HttpFixture::IcyInterleave(audio1, 3000, {"Alpha - One"}).size()),
                                               20000, file),
            "");
  ASSERT_TRUE(FileExists(file + ".sv@")) << file;
  const std::string killedRun = ReadFile(file + ".sv@");
  ASSERT_EQ(killedRun, audio1);

  http.AddIcy("/radio.mp3", audio2, 3000, {"Beta - Two", "Beta - Two", "Gamma - Three"});
  TProcessOptions wait;
  wait.Output = TProcessOutput::Capture;
  wait.Wait = true;
  wait.WaitTimeoutMs = 20000;
  const TProcessResult second = StartProcess(HTTP_RESUME_HELPER, {appDir, Url("/radio.mp3"), "1", "-"}, wait);
  ASSERT_TRUE(second.Finished);
  EXPECT_EQ(second.ExitCode, 0) << second.Output;

  const std::string save = appDir + "/save/";
  struct Expected {
    const char* file;
    std::string audio;
    const char* artist;
    const char* song;
  };
  const Expected expected[] = {{"Alpha - One.mp3", killedRun, "Alpha", "One"},
                               {"Beta - Two.mp3", audio2.substr(0, 9000), "Beta", "Two"},
                               {"Gamma - Three.mp3", audio2.substr(9000), "Gamma", "Three"}};
  std::set<std::string> files;
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.file);
    const std::string bytes = ReadFile(save + e.file);
    ASSERT_EQ(bytes.size(), e.audio.size() + 128);
    EXPECT_TRUE(bytes.compare(0, e.audio.size(), e.audio) == 0);
    EXPECT_EQ(bytes.substr(e.audio.size(), 3), "TAG");
    EXPECT_EQ(bytes.substr(e.audio.size() + 3, 30).c_str(), std::string(e.song));
    EXPECT_EQ(bytes.substr(e.audio.size() + 33, 30).c_str(), std::string(e.artist));
    files.insert(e.file);
  }
  const std::vector<std::string> found = FindFiles(save);
  EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), files);
}

// The same against icecast2 fed by ffmpeg: icecast sends no icy-br, only icy- headers of its own,
// and gives its titles only to a listener that asks for them. The recording is split at the title
// change, each track a tagged file of its own; nothing is left as one plain recording.
TEST_F(ServerReplyTest, AnIcecastStreamOfTheGeneralKindIsSplitAtItsTitles) {
  if (!testsupport::IcecastServer::Available()) GTEST_SKIP() << testsupport::IcecastServer::kMissingText;
  testsupport::IcecastServer ice;
  ice.Start();
  ice.StartSource("/live.mp3", 8);
  ASSERT_TRUE(ice.SetTitle("/live.mp3", "Alpha - One"));
  testsupport::FakeRetryClock retries;
  const int i = AddDownload(ice.Url("/live.mp3"));
  Task(i).SplitTagSongs = 1;
  ASSERT_TRUE(PrepareLocalFile(i));
  ASSERT_TRUE(StartTask(i));
  auto trackBytes = [i](int track) {
    TLockGuard g(EngineLock);
    return Task(i).Mp3TrackCount >= track ? Task(i).Mp3Tracks[static_cast<size_t>(track - 1)].TrackSize : -1;
  };
  ASSERT_TRUE(RunUntil([&] { return trackBytes(1) > 4000; }, 8000)) << LogOf(i);
  ASSERT_TRUE(ice.SetTitle("/live.mp3", "Beta - Two"));
  ASSERT_TRUE(RunUntil([&] { return trackBytes(2) > 4000; }, 8000)) << LogOf(i);
  RequestStopTask(i);
  ASSERT_TRUE(RunUntil([i] { return Task(i).State != tsRunning && DelvorThreads.LiveCount() == 0; }, 10000));
  DownTaskInfo& t = Task(i);
  EXPECT_EQ(t.StreamKind, skShoutcast);
  ASSERT_EQ(t.Mp3TrackCount, 2) << LogOf(i);
  const char* const names[] = {"Alpha - One.mp3", "Beta - Two.mp3"};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(names[k]);
    const TMP3StreamingLocalInfo& track = t.Mp3Tracks[static_cast<size_t>(k)];
    EXPECT_EQ(track.TrackState, 2);
    const std::string bytes = ReadFile(saveDir + names[k]);
    ASSERT_GT(bytes.size(), 128u);
    EXPECT_EQ(bytes.substr(bytes.size() - 128, 3), "TAG");
    EXPECT_EQ(static_cast<size_t>(track.TrackSize), bytes.size() - 128);
    // MP3 frames from the start: no metadata bytes inside the audio.
    EXPECT_EQ(bytes.find("StreamTitle="), std::string::npos);
  }
  for (const auto& name : FindFiles(saveDir)) EXPECT_LT(GetFileSize(saveDir + name), 4 << 20) << name;
}

// A radio recording that the user stops and records again, against icecast2: the tracks of both
// runs are files of their own under their titles, the earlier run's files and records are left as
// they were, and no partial file or unsplit recording stays behind. (icecast sends a new listener
// the last seconds it has buffered, with the titles they had, so the second run may begin with
// songs of the first.)
TEST_F(ServerReplyTest, ARadioRecordingStoppedAndRecordedAgainKeepsEveryTrackUnderItsTitle) {
  if (!testsupport::IcecastServer::Available()) GTEST_SKIP() << testsupport::IcecastServer::kMissingText;
  testsupport::IcecastServer ice;
  ice.Start();
  ice.StartSource("/live.mp3", 12);
  ASSERT_TRUE(ice.SetTitle("/live.mp3", "Alpha - One"));
  testsupport::FakeRetryClock retries;
  testsupport::TRecordingUi ui;
  const int i = AddDownload(ice.Url("/live.mp3"));
  Task(i).SplitTagSongs = 1;
  ASSERT_TRUE(PrepareLocalFile(i, TPrepareMode::Fresh));
  auto lastTrackIs = [i](const std::string& title) {
    TLockGuard g(EngineLock);
    const DownTaskInfo& t = Task(i);
    return t.Mp3TrackCount > 0 && t.Mp3Tracks[static_cast<size_t>(t.Mp3TrackCount - 1)].TrackTitle == title &&
           t.Mp3Tracks[static_cast<size_t>(t.Mp3TrackCount - 1)].TrackSize > 4000;
  };
  auto stop = [&] {
    StopTasksCommand({i});
    return RunUntil([i] { return Task(i).State != tsRunning && DelvorThreads.LiveCount() == 0; }, 10000);
  };
  StartTasksCommand({i});
  ASSERT_TRUE(RunUntil([&] { return lastTrackIs("Alpha - One"); }, 8000)) << LogOf(i);
  ASSERT_TRUE(ice.SetTitle("/live.mp3", "Beta - Two"));
  ASSERT_TRUE(RunUntil([&] { return lastTrackIs("Beta - Two"); }, 8000)) << LogOf(i);
  ASSERT_TRUE(stop()) << LogOf(i);
  const std::vector<TMP3StreamingLocalInfo> firstRun = Task(i).Mp3Tracks;
  ASSERT_EQ(firstRun.size(), 2u) << LogOf(i);
  std::vector<std::string> firstRunFiles;
  for (const auto& track : firstRun) firstRunFiles.push_back(ReadFile(saveDir + track.TrackFileName));

  ui.QueueAnswer(IDYES);
  RestartTasksCommand({i});
  ASSERT_TRUE(ice.SetTitle("/live.mp3", "Gamma - Three"));
  ASSERT_TRUE(RunUntil([&] { return lastTrackIs("Gamma - Three"); }, 8000)) << LogOf(i);
  ASSERT_TRUE(stop()) << LogOf(i);

  DownTaskInfo& t = Task(i);
  ASSERT_GE(t.Mp3TrackCount, 3) << LogOf(i);
  std::set<std::string> names;
  for (int k = 0; k < t.Mp3TrackCount; ++k) {
    const TMP3StreamingLocalInfo& track = t.Mp3Tracks[static_cast<size_t>(k)];
    SCOPED_TRACE(track.TrackFileName);
    EXPECT_TRUE(names.insert(track.TrackFileName).second) << "two tracks in one file";
    EXPECT_EQ(track.TrackState, 2);
    const std::string bytes = ReadFile(saveDir + track.TrackFileName);
    ASSERT_GT(bytes.size(), 128u);
    EXPECT_EQ(static_cast<size_t>(track.TrackSize), bytes.size() - 128);
    // The ID3v1 tag: the song after the title's " - ", the artist before it.
    const size_t dash = track.TrackTitle.find(" - ");
    ASSERT_NE(dash, std::string::npos);
    EXPECT_EQ(bytes.substr(bytes.size() - 128, 3), "TAG");
    EXPECT_EQ(bytes.substr(bytes.size() - 125, 30).c_str(), track.TrackTitle.substr(dash + 3));
    EXPECT_EQ(bytes.substr(bytes.size() - 95, 30).c_str(), track.TrackTitle.substr(0, dash));
    EXPECT_EQ(bytes.find("StreamTitle="), std::string::npos);
    if (k < 2) {
      EXPECT_EQ(track.TrackTitle, firstRun[static_cast<size_t>(k)].TrackTitle);
      EXPECT_EQ(track.TrackFileName, firstRun[static_cast<size_t>(k)].TrackFileName);
      EXPECT_EQ(track.TrackSize, firstRun[static_cast<size_t>(k)].TrackSize);
      EXPECT_EQ(bytes, firstRunFiles[static_cast<size_t>(k)]);
    }
  }
  const std::vector<std::string> found = FindFiles(saveDir);
  EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), names);
}

}  // namespace
