// The reply header rules, line by line, on a connection that has not sent anything yet: what each
// header does to the task and the connection, in the order the rules are tried.
#include <gtest/gtest.h>

#include "app/engine/DelvorThread.h"
#include "app/protocols/http/HttpDownload.h"
#include "tests/core/CoreFixture.h"

namespace {

// Each test feeds reply lines straight into HandleHeaderLine, with no server behind it, and reads
// the outcome in three places: the task record, the thread object and the fields of the run.
// Effects build up from line to line within a test, so the order of the calls matters, and a test
// that needs a fresh start puts the fields back by hand.
class ReplyHeaderTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    i = AddPlain("http://example.com/dir/file.bin");
    Task(i).ConnLogs.resize(1);
    // Stands for "no length known": later checks for -1 show that no header has set one.
    Task(i).ContentLength = -1;
    th = std::make_unique<TDelvorThread>();
    th->TaskIndex = i;
    th->ConnectionNo = 1;
    th->StartMode = kStartNew;
    run = std::make_unique<THttpDownload>(*th);
    // The baseline for the state checks: a header that is merely noted leaves csConnecting, one
    // that ends the request moves it to csFailed or csStopped.
    Task(i).ConnLogs[0].ConnState = csConnecting;
  }
  void TearDown() override {
    // The run was built on a reference to *th, so it goes before the thread object.
    run.reset();
    th.reset();
    CoreTest::TearDown();
  }
  int32_t State() const { return Task(i).ConnLogs[0].ConnState; }
  int i = 0;
  std::unique_ptr<TDelvorThread> th;
  std::unique_ptr<THttpDownload> run;
};

TEST_F(ReplyHeaderTest, LengthsOfPlainAndEndlessReplies) {
  run->HandleHeaderLine("HTTP/1.1 200 OK");
  EXPECT_EQ(Task(i).HttpStatus, 200);
  run->HandleHeaderLine("Content-Length: 220000000");
  EXPECT_EQ(Task(i).ContentLength, 220000000);  // a real length on a plain reply
  EXPECT_EQ(th->TotalSize, 220000000);

  // Clears what the plain reply stored; otherwise the checks below could not tell an ignored
  // length from the earlier one.
  Task(i).ContentLength = -1;
  th->TotalSize = 0;
  Task(i).IcyReply = 1;
  run->HandleHeaderLine("Content-Length: 220000000");  // the ICY placeholder
  run->HandleHeaderLine("Content-Length: 2147483647");
  EXPECT_EQ(Task(i).ContentLength, -1);
  EXPECT_EQ(th->TotalSize, 0);

  // IcyReply is still 1 here: zero is not skipped like the two lengths above but raises its own
  // flag, and the connection goes on.
  run->HandleHeaderLine("Content-Length: 0");
  EXPECT_EQ(run->ZeroLengthReply, 1);
  EXPECT_EQ(State(), csConnecting);

  run->HandleHeaderLine("Content-Length: 12abc");  // not a number: the request fails
  EXPECT_EQ(State(), csFailed);
}

TEST_F(ReplyHeaderTest, ResumeTakesTheTotalFromTheContentRange) {
  th->StartMode = kStartResume;
  run->HandleHeaderLine("Content-Length: 900");
  EXPECT_EQ(run->ReplyLength, 900);
  EXPECT_EQ(th->TotalSize, 0);  // the length of a resumed reply is not the file's size
  run->HandleHeaderLine("Content-Range: bytes 100-999/1000");
  EXPECT_EQ(th->TotalSize, 1000);
  run->HandleHeaderLine("Content-Range: bytes */*");  // no size: unchanged
  EXPECT_EQ(th->TotalSize, 1000);
}

TEST_F(ReplyHeaderTest, IcyBitrateOnAPlainReplyAsksAgainAsAStream) {
  // The first icy-br turns the task into a stream and fails the connection so that it is requested
  // anew. With StreamKind already set the same header must not fail it again, or each new request
  // would end the same way.
  run->HandleHeaderLine("icy-br: 128");
  EXPECT_EQ(Task(i).StreamKind, skShoutcast);
  EXPECT_EQ(State(), csFailed);
  Task(i).ConnLogs[0].ConnState = csConnecting;
  run->HandleHeaderLine("icy-br: 128");  // already a stream: only logged
  EXPECT_EQ(State(), csConnecting);
}

TEST_F(ReplyHeaderTest, IcyStatusAndStationHeaders) {
  run->HandleHeaderLine("ICY 200 OK");
  EXPECT_EQ(Task(i).StreamKind, skShoutcast);
  EXPECT_EQ(Task(i).IcyReply, 1);
  EXPECT_EQ(Task(i).ResumeSupported, 0);
  // The values are trimmed: this one loses its trailing space, and the next has no space after the
  // colon.
  run->HandleHeaderLine("icy-name: Loopback FM ");
  run->HandleHeaderLine("icy-genre:Jazz");
  run->HandleHeaderLine("icy-url: http://radio.example/");
  run->HandleHeaderLine("icy-metaint: 16000");
  EXPECT_EQ(Task(i).IcyName, "Loopback FM");
  EXPECT_EQ(Task(i).IcyGenre, "Jazz");
  EXPECT_EQ(Task(i).IcyUrl, "http://radio.example/");
  EXPECT_EQ(Task(i).IcyMetaInt, 16000);
  // An interval the parser does not trust records the stream without titles.
  run->HandleHeaderLine("icy-metaint: 99999999");
  EXPECT_EQ(Task(i).IcyMetaInt, 0);
  run->HandleHeaderLine("icy-metaint: x");
  EXPECT_EQ(Task(i).IcyMetaInt, 0);
}

TEST_F(ReplyHeaderTest, LocationsByScheme) {
  // Expected outcome per address: http and relative ones set LocationChanged, streaming schemes
  // set RedirectKind instead, in any letter case, and https stops the connection.
  struct Case {
    const char* line;
    uint8_t kind;
    uint8_t changed;
    int32_t state;
  } cases[] = {
      {"Location: http://other.example/x.bin", rkNone, 1, csConnecting},
      {"Location: /relative.bin", rkNone, 1, csConnecting},
      {"Location: mms://media.example/live", rkStream, 0, csConnecting},
      {"Location: RTSP://media.example/live", rkStream, 0, csConnecting},
      {"Location: pnm://media.example/live", rkPnm, 0, csConnecting},
      {"Location: https://secure.example/x", rkNone, 0, csStopped},
  };
  for (const auto& c : cases) {
    // RedirectKind and LocationChanged belong to the run, so each case gets a new one; the state
    // and CurrentURL belong to the task and are reset by hand.
    run = std::make_unique<THttpDownload>(*th);
    Task(i).ConnLogs[0].ConnState = csConnecting;
    Task(i).CurrentURL.clear();
    run->HandleHeaderLine(c.line);
    EXPECT_EQ(run->RedirectKind, c.kind) << c.line;
    EXPECT_EQ(run->LocationChanged, c.changed) << c.line;
    EXPECT_EQ(State(), c.state) << c.line;
    // substr(9) cuts off "Location:", so the stored address must match the sent one exactly, with
    // RTSP still in capitals.
    if (c.kind != rkNone) EXPECT_EQ(Task(i).CurrentURL, Trim(std::string(c.line).substr(9))) << c.line;
  }
  // The task is the same for all cases, so its log holds the lines of each; they are joined and
  // searched as a whole.
  const std::string log = [&] {
    std::string all;
    for (const auto& l : ConnLogLines(i, 1)) all += l + "\n";
    return all;
  }();
  EXPECT_NE(log.find("HTTPS protocol is not supported."), std::string::npos);
}

TEST_F(ReplyHeaderTest, AnyLocationDuringAResumeFailsForGood) {
  th->StartMode = kStartResume;
  // Even an address on the same host is refused here: the state fails and StopRun is set as well,
  // while LocationChanged stays 0.
  run->HandleHeaderLine("Location: http://example.com/elsewhere.bin");
  EXPECT_EQ(State(), csFailed);
  EXPECT_EQ(run->StopRun, 1);
  EXPECT_EQ(run->LocationChanged, 0);
}

TEST_F(ReplyHeaderTest, ContentDispositionNamesTheFile) {
  // The quotes and the size parameter after them must not end up in the name.
  run->HandleHeaderLine("Content-Disposition: attachment; filename=\"My Report.pdf\"; size=3");
  EXPECT_EQ(Task(i).SaveName, "My Report.pdf");
  EXPECT_EQ(ExtractFileName(Task(i).LocalFile), "My Report.pdf");
  // A server-given name never leaves the folder.
  run->HandleHeaderLine("Content-Disposition: attachment; filename=\"../../etc/passwd\"");
  // Checks where the resulting path lies, not which name was chosen.
  EXPECT_TRUE(IsPathInside(Task(i).SaveDir, Task(i).LocalFile)) << Task(i).LocalFile;
  // Nor does it become a hidden file, nor keep bytes that are no text.
  run->HandleHeaderLine("Content-Disposition: attachment; filename=\"../../evil.mp3\"");
  EXPECT_EQ(Task(i).SaveName, "evil.mp3");
  // The escape \xFE ends at the "s", which is no hex digit. The bytes FF and FE never occur in
  // UTF-8, and dropping them leaves "song.mp3".
  run->HandleHeaderLine("Content-Disposition: attachment; filename=\xFF\xFEsong.mp3");
  EXPECT_EQ(Task(i).SaveName, "song.mp3");
}

TEST_F(ReplyHeaderTest, CookieAndPodcastContentType) {
  // Only the pair before the first semicolon is kept; path and HttpOnly are dropped.
  run->HandleHeaderLine("Set-Cookie: session=abc123; path=/; HttpOnly");
  EXPECT_EQ(Task(i).Cookie, "session=abc123");

  // With this category and no source task, the content type decides: the feed type passes, while
  // an HTML page stops the connection.
  Task(i).CategoryText = "16";
  Task(i).SourceTaskId = 0;
  run->HandleHeaderLine("Content-Type: application/rss+xml");
  EXPECT_EQ(State(), csConnecting);
  run->HandleHeaderLine("Content-Type: text/html");
  EXPECT_EQ(State(), csStopped);
}

TEST_F(ReplyHeaderTest, FailingStatusLineRunsOnAndSettlesAtTheEnd) {
  // A value other than 0, so that the copy made on the 206 can be told from the untouched field
  // after the 404.
  Task(i).ProtocolVariant = 3;
  run->HandleHeaderLine("HTTP/1.0 404 Not Found");
  EXPECT_EQ(Task(i).HttpStatus, 404);
  EXPECT_EQ(Task(i).UsedProtocolVariant, 0);  // only a good status takes the variant
  run->HandleHeaderLine("HTTP/1.1 206 Partial Content");
  EXPECT_EQ(Task(i).UsedProtocolVariant, 3);
  EXPECT_EQ(State(), csConnecting);
}

// Headers are known by their names: a value that mentions another header's name (as CORS
// headers list them) changes nothing, and the name is matched in any letter case.
TEST_F(ReplyHeaderTest, HeadersCountByTheirNamesOnly) {
  // Each line would leave a trace if matched loosely: "X-Content-Length: 12abc" would fail the
  // connection as a bad number, and "Content-Lengthy: 5" would set a length of 5.
  const char* const mentions[] = {
      "Access-Control-Expose-Headers: Content-Length, Content-Range, Set-Cookie",
      "X-Debug: content-disposition=attachment; filename=evil.exe",
      "X-Note: icy-br: 128",
      "Vary: Location: elsewhere",
      "X-Content-Length: 12abc",
      "Content-Lengthy: 5",
  };
  for (const char* line : mentions) {
    run->HandleHeaderLine(line);
    EXPECT_EQ(State(), csConnecting) << line;
  }
  // These are still the values from SetUp, with the name taken from the task's address.
  EXPECT_EQ(Task(i).ContentLength, -1);
  EXPECT_EQ(Task(i).StreamKind, skFile);
  EXPECT_EQ(Task(i).Cookie, "");
  EXPECT_EQ(Task(i).SaveName, "file.bin");
  EXPECT_EQ(run->LocationChanged, 0);

  // Capitals, a space before the colon and two after it are all accepted.
  run->HandleHeaderLine("CONTENT-LENGTH :  4096");
  EXPECT_EQ(Task(i).ContentLength, 4096);
  run->HandleHeaderLine("content-disposition: inline; filename=named.bin");
  EXPECT_EQ(Task(i).SaveName, "named.bin");
}

TEST(RefererFromUrl, FolderOfTheAddress) {
  EXPECT_EQ(RefererFromUrl("http://host.example/a/b/file.bin"), "http://host.example/a/b");
  EXPECT_EQ(RefererFromUrl("http://host.example/file.bin"), "http://host.example");
  EXPECT_EQ(RefererFromUrl("http://host.example/"), "http://host.example");
  EXPECT_EQ(RefererFromUrl("http://host.example"), "http://host.example");
}

}  // namespace
