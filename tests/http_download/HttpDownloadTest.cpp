// Downloads through the whole engine against the loopback HTTP fixture: ranged downloads over
// several connections, servers that refuse ranges or drop connections, redirects, hand-overs and
// SHOUTcast streams split into tracks.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>

#include "app/core/EventLog.h"
#include "app/core/Mp3Tags.h"
#include "app/engine/Base64.h"
#include "app/protocols/http/HttpDownload.h"
#include "platform/Sync.h"
#include "tests/http_download/EngineHarness.h"
#include "tests/support/FakeRetryClock.h"
#include "tests/support/HttpFixture.h"
#include "tests/support/PortFixtures.h"

namespace {

using testsupport::HttpFixture;

constexpr auto& Pattern = testsupport::PatternBytes;

class HttpDownloadTest : public EngineTest {
 protected:
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(http.port()) + path; }
  // A route that always answers with this status line and a short body.
  void AddStatus(const std::string& path, const std::string& statusLine) {
    http.Add(path, [statusLine](const HttpFixture::Request&) {
      HttpFixture::Reply r;
      r.statusLine = statusLine;
      r.body = "no";
      return r;
    });
  }
  HttpFixture http{20000};
};

TEST_F(HttpDownloadTest, OneConnectionDownloadsTheFile) {
  const std::string body = Pattern(3'000'000, 1);
  http.AddFile("/file.bin", body);
  http.Start();
  const int i = AddDownload(Url("/file.bin"));
  ASSERT_EQ(RunTask(i), tsFinished) << LogOf(i);
  EXPECT_EQ(ReadFile(saveDir + "file.bin"), body);
  EXPECT_FALSE(FileExists(saveDir + "file.bin.sv@"));
  EXPECT_EQ(Task(i).DownloadedSize, 3'000'000);
  EXPECT_EQ(Task(i).Percent, 100);
}

TEST_F(HttpDownloadTest, FourConnectionsShareTheFile) {
  const std::string body = Pattern(5'000'000, 2);
  const long long size = static_cast<long long>(body.size());
  // The reply from the start of the file holds back all but its first block until the other
  // connections have asked for their ranges, so a busy machine cannot let the first connection
  // fetch the whole file before they start.
  TEvent othersAsked(true, false);
  std::atomic<int> laterStarts{0};
  http.Add("/multi.bin", [&](const HttpFixture::Request& rq) {
    HttpFixture::Reply r;
    r.headers = {{"Accept-Ranges", "bytes"}, {"Content-Type", "application/octet-stream"}};
    long long first = 0, last = size - 1;
    const std::string range = rq.Header("Range");
    if (!range.empty() && !testsupport::ParseByteRange(range, size, first, last)) {
      r.statusLine = "HTTP/1.1 416 Requested Range Not Satisfiable";
      return r;
    }
    if (!range.empty()) {
      r.statusLine = "HTTP/1.1 206 Partial Content";
      r.headers.push_back({"Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                                                std::to_string(size)});
    }
    const std::string part = body.substr(static_cast<size_t>(first), static_cast<size_t>(last - first + 1));
    if (first > 0) {
      if (++laterStarts >= 3) othersAsked.SetEvent();
      r.body = part;
      return r;
    }
    const size_t head = std::min<size_t>(65536, part.size());
    r.contentLength = false;
    r.headers.push_back({"Content-Length", std::to_string(part.size())});
    r.body = part.substr(0, head);
    auto rest = std::make_shared<std::string>(part.substr(head));
    r.more = [&othersAsked, rest]() {
      if (rest->empty()) return std::string();
      othersAsked.WaitFor(5000);
      return std::exchange(*rest, std::string());
    };
    return r;
  });
  http.Start();
  const int i = AddDownload(Url("/multi.bin"), 4);
  ASSERT_EQ(RunTask(i), tsFinished) << LogOf(i);
  EXPECT_EQ(ReadFile(saveDir + "multi.bin"), body);
  // The first reply planned four ranges: every other connection asked for its own start.
  int ranged = 0;
  for (const auto& r : http.RequestsFor("/multi.bin"))
    if (!r.Header("Range").empty()) ++ranged;
  EXPECT_GE(ranged, 3);
}

// The start of the second connection comes only after the first connection has fetched the whole
// file (a busy main thread): the late connection ends without touching the finished task, so the
// run ends once (one "Download Finished" entry), its file stays whole, and its running slot is
// given back once: the task waiting in the queue behind it starts once it has ended, and alone.
TEST_F(HttpDownloadTest, AConnectionStartedAfterTheWholeFileCameLeavesTheFinishedTaskAlone) {
  const std::string body = Pattern(3'000'000, 31);
  const std::string next = Pattern(200'000, 32);
  http.AddFile("/late.bin", body);
  http.AddFile("/next.bin", next);
  http.Start();
  MaxDownTaskQuan = 1;
  const int before = EventLogCount();
  const int i = AddDownload(Url("/late.bin"), 2);
  const int k = AddDownload(Url("/next.bin"));
  QueueTask(k, tsQueued);
  size_t held = 0;
  ASSERT_EQ(RunFirstConnectionAlone(i, held), tsFinished) << LogOf(i);
  ASSERT_EQ(held, 1u);
  // The held start is handled now: its connection thread runs against the finished task, while
  // the queued task takes the slot the finished one gave back.
  ProcessMessages();
  ASSERT_TRUE(RunUntil([k] { return Task(k).State == tsFinished && DelvorThreads.LiveCount() == 0; }, 10000))
      << RunStateOf(i) << RunStateOf(k);
  ASSERT_TRUE(Drain(5000)) << RunStateOf(i);
  ProcessMessages();
  EXPECT_EQ(ReadFile(saveDir + "next.bin"), next);
  const auto requests = http.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, "/late.bin");
  EXPECT_EQ(requests[1].path, "/next.bin");
  EXPECT_EQ(Task(i).State, tsFinished) << LogOf(i) << LogOf(i, 2);
  EXPECT_EQ(ReadFile(saveDir + "late.bin"), body);
  EXPECT_FALSE(FileExists(saveDir + "late.bin.sv@"));
  EXPECT_EQ(Task(i).DownloadedSize, 3'000'000);
  EXPECT_EQ(Task(i).ActiveConnCount, 0);
  EXPECT_EQ(http.RequestsFor("/late.bin").size(), 1u);
  int ends = 0;
  for (const auto& e : EventLogEntries())
    if (e.TaskIndex == i) ++ends;
  EXPECT_EQ(ends, 1) << "entries before the run: " << before << ", now: " << EventLogCount();
  EXPECT_TRUE(RunningList.Empty());
  EXPECT_EQ(RunningTaskCount.load(), 0);
}

TEST_F(HttpDownloadTest, ServerThatRefusesRangesStillGivesTheWholeFile) {
  const std::string body = Pattern(2'000'000, 3);
  http.AddFile("/noranges.bin", body, "application/octet-stream", false);
  http.Start();
  const int i = AddDownload(Url("/noranges.bin"), 4);
  ASSERT_EQ(RunTask(i), tsFinished) << LogOf(i);
  EXPECT_EQ(ReadFile(saveDir + "noranges.bin"), body);
}

TEST_F(HttpDownloadTest, RedirectChainIsFollowedAndNamesTheFile) {
  const std::string body = Pattern(100'000, 4);
  http.AddFile("/real/target.dat", body);
  http.AddRedirect("/a", "/b");
  http.Start();
  http.AddRedirect("/b", Url("/real/target.dat"));
  const int i = AddDownload(Url("/a"));
  ASSERT_EQ(RunTask(i), tsFinished) << LogOf(i);
  EXPECT_EQ(Task(i).CurrentURL, Url("/real/target.dat"));
  EXPECT_EQ(Task(i).SaveName, "target.dat");
  EXPECT_EQ(ReadFile(saveDir + "target.dat"), body);
}

TEST_F(HttpDownloadTest, RedirectWithASiteLoginKeepsThePasswordOutOfTheAddress) {
  const std::string body = Pattern(50'000, 9);
  http.AddFile("/moved/file.dat", body);
  http.AddRedirect("/old", "/moved/file.dat");
  http.Start();
  TVKSiteInfo site;
  site.Host = Url("");
  site.LoginEnabled = 1;
  site.UserName = "sam";
  site.Password = "s3cret";
  Sites.Append(site);
  const int i = AddDownload(Url("/old"));
  ASSERT_EQ(RunTask(i), tsFinished) << LogOf(i);
  EXPECT_EQ(ReadFile(saveDir + "file.dat"), body);
  // The address that is shown and saved carries no login; the site's login is still sent.
  EXPECT_EQ(Task(i).CurrentURL.find("s3cret"), std::string::npos) << Task(i).CurrentURL;
  const auto moved = http.RequestsFor("/moved/file.dat");
  ASSERT_FALSE(moved.empty());
  EXPECT_EQ(moved.back().Header("Authorization"), "Basic " + Base64Encode("sam:s3cret"));
}

// A server that wants a login: the task's own login (the add dialog's "Login Server") is sent
// as HTTP Basic when the address carries none; without one, the 401 ends the task with a line
// that says so instead of a misleading one.
TEST_F(HttpDownloadTest, TheTasksLoginAnswersAServerThatAsksForOne) {
  const std::string body = Pattern(40'000, 11);
  const std::string wanted = "Basic " + Base64Encode("alice:pa55");
  http.Add("/private.bin", [&](const HttpFixture::Request& rq) {
    HttpFixture::Reply r;
    if (rq.Header("Authorization") != wanted) {
      r.statusLine = "HTTP/1.1 401 Unauthorized";
      r.headers = {{"WWW-Authenticate", "Basic realm=\"files\""}};
      r.body = "login first";
      return r;
    }
    r.body = body;
    return r;
  });
  http.Start();
  NoLimitRetryQuan = 1;
  MaxReConnQuan = 3;

  const int withLogin = AddDownload(Url("/private.bin"));
  Task(withLogin).UseAuthentication = 1;
  Task(withLogin).AuthName = "alice";
  Task(withLogin).AuthPassword = "pa55";
  ASSERT_EQ(RunTask(withLogin), tsFinished) << LogOf(withLogin);
  EXPECT_EQ(ReadFile(saveDir + "private.bin"), body);
  EXPECT_EQ(LogOf(withLogin).find("pa55"), std::string::npos);

  struct Case {
    const char* name;
    int use;
    const char* user;
    const char* password;
    const char* logText;
  } cases[] = {
      {"no login", 0, "", "", "The server asks for a login (401 Unauthorized)"},
      {"login switched off", 0, "alice", "pa55", "The server asks for a login (401 Unauthorized)"},
      {"wrong password", 1, "alice", "wrong", "Login failed (401 Unauthorized)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t asked = http.RequestsFor("/private.bin").size();
    const int i = AddDownload(Url("/private.bin"), 1, std::string("p-") + c.name + ".bin");
    Task(i).UseAuthentication = c.use;
    Task(i).AuthName = c.user;
    Task(i).AuthPassword = c.password;
    EXPECT_EQ(RunTask(i), tsError);
    const std::string log = LogOf(i);
    EXPECT_NE(log.find(c.logText), std::string::npos) << log;
    EXPECT_EQ(log.find("File length equal to zero"), std::string::npos) << log;
    // Asking again with the same login cannot help: one request.
    EXPECT_EQ(http.RequestsFor("/private.bin").size(), asked + 1);
  }
}

// Which login a request sends: the address's own, else the task's for the task's own host only,
// else the site manager's.
TEST(HttpRequestLogin, TheTasksLoginStaysOnItsOwnHost) {
  DownTaskInfo t;
  t.URL = "http://files.example/dir/a.bin";
  t.UseAuthentication = 1;
  t.AuthName = "alice";
  t.AuthPassword = "pa55";
  const THttpLogin site{"sam", "s3cret"};
  struct Case {
    const char* address;
    int use;
    const char* user;
  } cases[] = {
      {"http://files.example/dir/a.bin", 1, "alice"},
      {"http://FILES.example/other/b.bin", 1, "alice"},  // the same host after a redirect
      {"http://bob:x@files.example/dir/a.bin", 1, "bob"},  // the address's own login first
      {"http://mirror.example/a.bin", 1, "sam"},          // another host: never the task's
      {"http://files.example:8080/a.bin", 1, "sam"},       // another port is another server
      {"http://files.example/dir/a.bin", 0, "sam"},        // the task's login switched off
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    t.UseAuthentication = c.use;
    EXPECT_EQ(HttpRequestLogin(t, c.address, site).User, c.user);
  }
  t.UseAuthentication = 1;
  EXPECT_EQ(HttpRequestLogin(t, t.URL, site).Password, "pa55");
  EXPECT_EQ(HttpRequestLogin(t, "http://elsewhere.example/", {}).User, "");
}

TEST_F(HttpDownloadTest, RefusedConnectionLogsTheSocketError) {
  testsupport::RefusedPort closed;
  testsupport::FakeRetryClock clock;
  NoLimitRetryQuan = 1;
  MaxReConnQuan = 2;
  const int i = AddDownload("http://127.0.0.1:" + std::to_string(closed.port()) + "/f.bin");
  EXPECT_EQ(RunTask(i), tsError);
  const std::string log = LogOf(i);
  EXPECT_NE(log.find("Socket Error #10061, Connection refused by server"), std::string::npos) << log;
}

TEST_F(HttpDownloadTest, RedirectToHttpsStopsWithItsText) {
  http.AddRedirect("/secure", "https://127.0.0.1:1/x");
  http.Start();
  const int i = AddDownload(Url("/secure"));
  EXPECT_NE(RunTask(i), tsFinished);
  EXPECT_NE(LogOf(i).find("HTTPS protocol is not supported."), std::string::npos) << LogOf(i);
  EXPECT_EQ(http.RequestsFor("/secure").size(), 1u);
}

TEST_F(HttpDownloadTest, RedirectToAStreamProtocolHandsTheTaskOver) {
  http.AddRedirect("/to-mms", "mms://127.0.0.1/live");
  http.Start();
  const int i = AddDownload(Url("/to-mms"));
  ASSERT_TRUE(StartTask(i));
  // The run asks the main window for a fresh connection 1 with the same start mode.
  // The connection writes the address under the engine lock, and so it is read; the main thread
  // only tries the lock (a connection may hold it while it waits for the main thread).
  std::string url;
  int32_t kind = -1;
  ASSERT_TRUE(RunUntil([&] {
    if (!EngineLock.TryEnter()) return false;
    url = Task(i).CurrentURL;
    kind = Task(i).ActualProtocolKind;
    EngineLock.Leave();
    return url == "mms://127.0.0.1/live";
  }, 10000));
  EXPECT_EQ(kind, pkMms);
}

TEST_F(HttpDownloadTest, ConnectionClosedMidRangeIsRetriedAndTheFileIsRight) {
  const std::string body = Pattern(1'500'000, 5);
  int served = 0;
  std::mutex mu;
  http.Add("/flaky.bin", [&](const HttpFixture::Request& rq) {
    HttpFixture::Reply r;
    long long first = 0, last = static_cast<long long>(body.size()) - 1;
    const std::string range = rq.Header("Range");
    if (!range.empty() && testsupport::ParseByteRange(range, static_cast<long long>(body.size()), first, last)) {
      r.statusLine = "HTTP/1.1 206 Partial Content";
      r.headers.push_back({"Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                                                 std::to_string(body.size())});
    }
    r.headers.push_back({"Accept-Ranges", "bytes"});
    r.body = body.substr(static_cast<size_t>(first), static_cast<size_t>(last - first + 1));
    std::lock_guard<std::mutex> g(mu);
    // The first two replies break off after a part of their body.
    if (served++ < 2) {
      r.truncateAt = 200 + 300'000;
      r.reset = served == 2;
    }
    return r;
  });
  http.Start();
  // The waits before the retries pass at once; the test is about what the retries ask for.
  testsupport::FakeRetryClock retries;
  const int i = AddDownload(Url("/flaky.bin"));
  ASSERT_EQ(RunTask(i), tsFinished) << LogOf(i);
  EXPECT_EQ(ReadFile(saveDir + "flaky.bin"), body);
  // The retries asked for the rest only.
  const auto reqs = http.RequestsFor("/flaky.bin");
  ASSERT_GE(reqs.size(), 3u);
  EXPECT_EQ(reqs[0].Header("Range"), "");
  EXPECT_NE(reqs[1].Header("Range"), "");
}

TEST_F(HttpDownloadTest, IcyStreamIsSplitIntoTaggedTracks) {
  const std::string audio = Pattern(60'000, 6);
  http.AddIcy("/radio", audio, 4000, {"Band One - First", "Band Two - Second", "Band Three - Third"});
  http.Start();
  const int i = AddDownload(Url("/radio"));
  Task(i).StreamKind = skShoutcast;
  Task(i).SplitTagSongs = 1;
  ASSERT_EQ(RunTask(i), tsFinished) << LogOf(i);
  DownTaskInfo& t = Task(i);
  ASSERT_GE(t.Mp3TrackCount, 3);
  EXPECT_EQ(t.Mp3Tracks[0].TrackTitle, "Band One - First");
  EXPECT_EQ(t.Mp3Tracks[1].TrackTitle, "Band Two - Second");
  EXPECT_TRUE(FileExists(saveDir + "Band One - First.mp3")) << LogOf(i);
  TMp3TagTexts tag;
  ASSERT_TRUE(ReadMp3Tag(i, 1, tag));
  EXPECT_EQ(tag.Artist, "Band One");
  EXPECT_EQ(tag.Title, "First");
  ASSERT_TRUE(ReadMp3Tag(i, 2, tag));
  EXPECT_EQ(tag.Artist, "Band Two");
  // The audio of all tracks together is the stream without its metadata. Every track, the last
  // one too, is finished and tagged, and its size is the audio in its file.
  std::string joined;
  for (int k = 1; k <= t.Mp3TrackCount; ++k) {
    SCOPED_TRACE(k);
    std::string bytes = ReadFile(Mp3TrackFile(i, k));
    EXPECT_EQ(t.Mp3Tracks[static_cast<size_t>(k - 1)].TrackState, 2);
    // The last title of this stream comes after its last audio: that track holds nothing, and
    // an empty file gets no tag.
    if (bytes.empty()) {
      EXPECT_EQ(k, t.Mp3TrackCount);
      EXPECT_EQ(t.Mp3Tracks[static_cast<size_t>(k - 1)].TrackSize, 0);
      continue;
    }
    ASSERT_GE(bytes.size(), 128u) << LogOf(i);
    EXPECT_EQ(bytes.substr(bytes.size() - 128, 3), "TAG");
    bytes.resize(bytes.size() - 128);
    EXPECT_EQ(static_cast<size_t>(t.Mp3Tracks[static_cast<size_t>(k - 1)].TrackSize), bytes.size());
    joined += bytes;
  }
  EXPECT_TRUE(joined == audio) << "tracks hold " << joined.size() << " bytes of audio, the stream " << audio.size();
}

TEST_F(HttpDownloadTest, ZeroLengthReplyEndsAndAnAsxIsAskedAgainAsAPlayer) {
  http.AddFile("/empty.bin", "");
  http.AddFile("/list.asx", "");
  http.Start();
  const int plain = AddDownload(Url("/empty.bin"));
  EXPECT_NE(RunTask(plain), tsRunning);
  EXPECT_EQ(http.RequestsFor("/empty.bin").size(), 1u);

  const int asx = AddDownload(Url("/list.asx"));
  EXPECT_NE(RunTask(asx), tsRunning);
  const auto reqs = http.RequestsFor("/list.asx");
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[1].Header("User-Agent"), "Windows-Media-Player/11.0.5721.5230");
  EXPECT_NE(LogOf(asx).find("File length equal to zero, download end."), std::string::npos);
}

TEST_F(HttpDownloadTest, FailuresAreRetriedUpToTheLimit) {
  AddStatus("/broken", "HTTP/1.1 500 Internal Server Error");
  http.Start();
  NoLimitRetryQuan = 1;
  MaxReConnQuan = 3;
  testsupport::FakeRetryClock retries;
  const int i = AddDownload(Url("/broken"));
  EXPECT_EQ(RunTask(i), tsError);
  EXPECT_EQ(http.RequestsFor("/broken").size(), 3u);
  // Each of the two retries waited its second first.
  EXPECT_GE(retries.Waited(), 2000u);
}

TEST_F(HttpDownloadTest, AStopWhileWaitingToRetryEndsTheWaitAtOnce) {
  AddStatus("/down", "HTTP/1.1 503 Service Unavailable");
  http.Start();
  RetryWaitTime = 60;
  NoLimitRetryQuan = 0;
  const int i = AddDownload(Url("/down"));
  ASSERT_TRUE(PrepareLocalFile(i));
  ASSERT_TRUE(StartTask(i));
  ASSERT_TRUE(RunUntil([&] { return http.RequestsFor("/down").size() == 1 && Task(i).ConnLogs[0].ConnState == csFailed; },
                       10000));
  RequestStopTask(i);
  // Within the bound, far below the 60-second wait: the stop ended it.
  ASSERT_TRUE(RunUntil([i] { return Task(i).State != tsRunning && DelvorThreads.LiveCount() == 0; }, 10000));
  EXPECT_EQ(Task(i).State, tsStopped);
  EXPECT_EQ(http.RequestsFor("/down").size(), 1u);
}

TEST_F(HttpDownloadTest, StoppingAnEndlessRecordingKeepsWhatItRecorded) {
  http.AddEndless("/live", "video/x-flv", "0123456789abcdef");
  http.Start();
  const int i = AddDownload(Url("/live"), 4);
  ASSERT_TRUE(PrepareLocalFile(i));
  ASSERT_TRUE(StartTask(i));
  ASSERT_TRUE(RunUntil([i] { return Task(i).DownloadedSize >= 200000; }, 10000)) << LogOf(i);
  RequestStopTask(i);
  ASSERT_TRUE(RunUntil([i] { return Task(i).State != tsRunning && DelvorThreads.LiveCount() == 0; }, 10000));
  // A reply without a length has no ranges: one connection records it, and a stop ends the
  // recording as finished under its name.
  EXPECT_EQ(Task(i).State, tsFinished) << LogOf(i);
  const int64_t size = GetFileSize(saveDir + "live");
  EXPECT_GE(size, 200000);
  EXPECT_EQ(size, Task(i).FileSize.Load());
  TFileStream f(saveDir + "live", fmOpenRead);
  char head[33] = {};
  ASSERT_EQ(f.Read(head, 32), 32);
  EXPECT_STREQ(head, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(http.RequestsFor("/live").size(), 1u);
}

TEST_F(HttpDownloadTest, ShoutcastPlaylistTurnsIntoMirrorsAndTheFirstIsRecorded) {
  const std::string audio = Pattern(20'000, 7);
  http.AddIcy("/stream", audio, 5000, {"Only - Song"});
  http.Start();
  http.AddFile("/listen.pls", "[playlist]\nNumberOfEntries=2\nFile1=" + Url("/stream") + "\nFile2=" + Url("/stream") +
                                  "\nFile3=" + Url("/other") + "\n",
               "audio/x-scpls");
  const int i = AddDownload(Url("/listen.pls"));
  Task(i).StreamKind = skShoutcast;
  ASSERT_EQ(RunTask(i), tsFinished) << LogOf(i);
  DownTaskInfo& t = Task(i);
  // The second line repeats the first: the reading stops there.
  ASSERT_EQ(t.MirrorCount, 1);
  EXPECT_EQ(t.Mirrors[0].MirrorUrl, Url("/stream"));
  EXPECT_EQ(t.CurrentURL, Url("/stream"));
  EXPECT_EQ(http.RequestsFor("/stream").size(), 1u);
  EXPECT_EQ(http.RequestsFor("/other").size(), 0u);
  // The stream without its metadata is the file.
  EXPECT_TRUE(ReadFile(t.LocalFile) == audio) << t.LocalFile;
}

}  // namespace
