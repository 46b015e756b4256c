// Reading replies: status lines, header fields, bodies, the line limit, error statuses and
// failures, against the loopback HTTP fixture.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/Streams.h"
#include "platform/Sync.h"
#include "tests/support/SocksFixture.h"
#include "tests/protocols_http/HttpTestUtil.h"

using httptest::Held;
using httptest::HttpFixture;
using httptest::Loop;
using httptest::Outcome;
using httptest::Raw;
using httptest::Recorder;
using httptest::Reply;
using httptest::ReplyText;
using httptest::RunGet;

namespace {

TEST(Reply, EventsOfAPlainReplyInOrder) {
  HttpFixture srv;
  srv.AddRaw("/a/readme.txt",
             ReplyText("HTTP/1.0 200 OK", {"Content-Type: Text/Plain", "Set-Cookie: id=7; path=/"}, "hello"));
  srv.Start();
  THttpCli c;
  Recorder r;
  r.Bind(c);
  c.URL = Loop(srv.port(), "/a/readme.txt");
  TMemoryStream stream;
  c.RcvdStream = &stream;
  auto o = RunGet(c);
  EXPECT_EQ(o.kind, Outcome::Returned) << o.message;
  EXPECT_EQ(r.events, (std::vector<std::string>{
                          "state NotConnected", "state DnsLookup", "state DnsLookupDone", "state Connected", "connected",
                          "state WaitingHeader", "head begin", "head end", "header begin", "header HTTP/1.0 200 OK",
                          "header Content-Type: Text/Plain", "cookie id=7; path=/", "header Set-Cookie: id=7; path=/",
                          "state WaitingBody", "header end", "doc begin", "data", "doc end", "state Ready", "done 0"}));
  EXPECT_EQ(r.body, "hello");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size())), "hello");
  EXPECT_EQ(c.StatusCode(), 200);
  EXPECT_EQ(c.ReasonPhrase(), "OK");
  EXPECT_EQ(c.ReplyContentType(), "text/plain");
  EXPECT_EQ(c.ReplyContentLength(), -1);
  EXPECT_EQ(c.DocName(), "readme.txt");
  EXPECT_EQ(c.Location(), c.URL);
  EXPECT_EQ(c.RcvdHeader().Count(), 3);
  EXPECT_EQ(c.RcvdHeader()[0], "HTTP/1.0 200 OK");
  EXPECT_FALSE(r.foreignThread);
}

struct StatusCase {
  const char* name;
  std::string reply;
  int status;
  std::string reason;
  std::vector<std::string> replyEvents;  // from the first header line on, states left out
  std::string contentType;
};

TEST(Reply, StatusAndReasonOfEveryKindOfFirstLine) {
  const std::vector<StatusCase> cases = {
      {"HTTP/1.1", "HTTP/1.1 206 Partial Content\r\n\r\nxy", 206, "Partial Content",
       {"header begin", "header HTTP/1.1 206 Partial Content", "header end", "doc begin", "data", "doc end", "done 0"}, ""},
      {"no reason", "HTTP/1.0 204\r\nX: y\r\n\r\n", 204, "",
       {"header begin", "header HTTP/1.0 204", "header X: y", "header end", "done 0"}, ""},
      {"bare LF line ends", "HTTP/1.1 200 OK\nContent-Type: audio/mpeg\n\nabc", 200, "OK",
       {"header begin", "header HTTP/1.1 200 OK", "header Content-Type: audio/mpeg", "header end", "doc begin", "data",
        "doc end", "done 0"},
       "audio/mpeg"},
      {"ICY", "ICY 200 OK\r\nicy-name: Radio One\r\nicy-metaint: 8192\r\n\r\nMP3DATA", 0, "",
       {"header begin", "header ICY 200 OK", "header icy-name: Radio One", "header icy-metaint: 8192", "header end",
        "doc begin", "data", "doc end", "done 0"},
       ""},
      {"other HTTP version", "HTTP/2.0 200 OK\r\n\r\nz", 0, "",
       {"header begin", "header HTTP/2.0 200 OK", "header end", "doc begin", "data", "doc end", "done 0"}, ""},
      {"header-less page", "<HTML>\r\n<body>hi</body>\r\n", 0, "",
       {"header begin", "header end", "doc begin", "data", "doc end", "done 0"}, "text/html"},
      {"header-less page, lower case, type given before", "Content-Type: Text/X-Page\r\n<html><head>\r\n", 0, "",
       {"header begin", "header Content-Type: Text/X-Page", "header end", "doc begin", "data", "doc end", "done 0"},
       "text/x-page"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    HttpFixture srv;
    srv.AddRaw("/s", tc.reply);
    srv.Start();
    THttpCli c;
    Recorder r;
    r.Bind(c);
    c.URL = Loop(srv.port(), "/s");
    auto o = RunGet(c);
    EXPECT_EQ(o.kind, Outcome::Returned) << o.message;
    EXPECT_EQ(c.StatusCode(), tc.status);
    EXPECT_EQ(c.ReasonPhrase(), tc.reason);
    EXPECT_EQ(r.ReplyEvents(), tc.replyEvents);
    EXPECT_EQ(c.ReplyContentType(), tc.contentType);
  }
}

TEST(Reply, HeaderlessPageStartsWithItsFirstLineAndKeepsTheRest) {
  HttpFixture srv;
  srv.AddRaw("/", "<html>\r\n<body>\r\nhi\r\n</body></html>\r\n");
  srv.Start();
  THttpCli c;
  Recorder r;
  r.Bind(c);
  std::vector<std::string> blocks;
  c.OnDocData = [&](THttpCli*, const char* b, int n) { blocks.emplace_back(b, static_cast<size_t>(n)); };
  c.URL = Loop(srv.port(), "/");
  EXPECT_EQ(RunGet(c).kind, Outcome::Returned);
  ASSERT_FALSE(blocks.empty());
  // The first block is the first line without its line end; no byte after it is lost.
  EXPECT_EQ(blocks[0], "<html>");
  std::string rest;
  for (size_t i = 1; i < blocks.size(); ++i) rest += blocks[i];
  EXPECT_EQ(rest, "<body>\r\nhi\r\n</body></html>\r\n");
  EXPECT_EQ(c.ReplyContentType(), "text/html");
}

TEST(Reply, ABodyOfKnownEndEndsTheRequestWithoutWaitingForTheClose) {
  struct Case {
    const char* name;
    std::string reply;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"zero length", ReplyText("HTTP/1.1 200 OK", {"Content-Length: 0"}), ""},
      {"by its length", ReplyText("HTTP/1.1 200 OK", {"Content-Length: 5"}, "hello"), "hello"},
      {"by its last chunk", ReplyText("HTTP/1.1 200 OK", {"Transfer-Encoding: chunked"}, "5\r\nhello\r\n0\r\n\r\n"),
       "hello"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    // The server keeps the connection open until the test has seen Get return.
    TEvent getReturned(true, false);
    std::atomic<int> released{-1};
    HttpFixture srv;
    srv.Add("/kept", [&](const HttpFixture::Request&) { return Held(tc.reply, getReturned, &released); });
    srv.Start();
    THttpCli c;
    Recorder r;
    r.Bind(c);
    c.URL = Loop(srv.port(), "/kept");
    auto o = RunGet(c);
    getReturned.SetEvent();
    EXPECT_EQ(o.kind, Outcome::Returned);
    EXPECT_TRUE(r.Has("header end"));
    EXPECT_EQ(r.Has("doc begin"), !tc.body.empty());
    EXPECT_EQ(r.Count("doc end"), tc.body.empty() ? 0 : 1);
    EXPECT_EQ(r.body, tc.body);
    EXPECT_EQ(r.Count("done 0"), 1);
    EXPECT_TRUE(c.IsConnected());  // the connection is left to the server
    EXPECT_TRUE(srv.WaitServed(1, 5000));
    EXPECT_EQ(released.load(), 1);  // Get returned while the server still held the connection
    // Abort while ready closes what the reply left open.
    c.Abort();
    EXPECT_EQ(c.CtrlSocket().State(), wsClosed);
  }
}

TEST(Reply, TheBodyEndsAtItsLengthOrAtTheClose) {
  const std::string body(30000, 'b');
  struct Case {
    const char* name;
    std::vector<std::string> headers;
    int64_t length;
    size_t kept;  // bytes of the body that make the document
  };
  const std::vector<Case> cases = {
      {"no length", {"Content-Type: application/octet-stream"}, -1, 30000},
      // The document ends at its length: bytes after it belong to nothing.
      {"shorter length", {"Content-Length: 10"}, 10, 10},
      {"length with blanks", {"Content-Length:   30000  "}, 30000, 30000},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    HttpFixture srv;
    srv.AddRaw("/big.bin", ReplyText("HTTP/1.0 200 OK", tc.headers, body));
    srv.Start();
    THttpCli c;
    Recorder r;
    r.Bind(c);
    c.URL = Loop(srv.port(), "/big.bin");
    EXPECT_EQ(RunGet(c).kind, Outcome::Returned);
    EXPECT_EQ(c.ReplyContentLength(), tc.length);
    EXPECT_EQ(r.body, body.substr(0, tc.kept));
    EXPECT_EQ(r.Count("doc begin"), 1);
    EXPECT_EQ(r.Count("doc end"), 1);
    EXPECT_EQ(r.events.back(), "done 0");
  }
}

TEST(Reply, ReplySplitAtEveryByteBoundaryReadsTheSame) {
  const std::string reply = ReplyText(
      "HTTP/1.1 206 Partial Content",
      {"Content-Type: Audio/MPEG", "Content-Range: bytes 100-199/1000", "Accept-Ranges: bytes", "X-Empty:"},
      "body line one\r\nline\rtwo\n");
  const std::vector<std::string> wantEvents = {
      "header begin", "header HTTP/1.1 206 Partial Content", "header Content-Type: Audio/MPEG",
      "header Content-Range: bytes 100-199/1000", "header Accept-Ranges: bytes", "header X-Empty:", "header end",
      "doc begin", "data", "doc end", "done 0"};
  for (size_t cut = 1; cut < reply.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    HttpFixture srv;
    srv.AddRaw("/part", reply, {cut});
    srv.Start();
    THttpCli c;
    Recorder r;
    r.Bind(c);
    c.URL = Loop(srv.port(), "/part");
    ASSERT_EQ(RunGet(c).kind, Outcome::Returned);
    EXPECT_EQ(c.StatusCode(), 206);
    EXPECT_EQ(c.ReasonPhrase(), "Partial Content");
    EXPECT_EQ(c.ReplyContentType(), "audio/mpeg");
    EXPECT_EQ(c.ContentRangeBegin, "100");
    EXPECT_EQ(c.ContentRangeEnd, "199");
    EXPECT_EQ(c.AcceptRanges(), "bytes");
    EXPECT_EQ(r.ReplyEvents(), wantEvents);
    EXPECT_EQ(r.body, "body line one\r\nline\rtwo\n");
    if (HasFailure()) break;
  }
}

TEST(Reply, DocNameOfAPageTakesTheHtmExtension) {
  struct Case {
    const char* path;
    const char* type;
    const char* docName;
  };
  const std::vector<Case> cases = {
      {"/download/setup.exe", "text/html", "setup.htm"},
      {"/dir/page", "text/html", "page.htm"},
      {"/dir/", "text/html", "document.htm"},
      {"/dir/page?x=a/b", "text/html", "page.htm"},
      {"/download/setup.exe", "application/octet-stream", "setup.exe"},
      {"/a/b.PHP", "text/html", "b.PHP"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.path);
    HttpFixture srv;
    srv.AddRaw(tc.path, ReplyText("HTTP/1.0 200 OK", {std::string("Content-Type: ") + tc.type}, "x"));
    srv.Start();
    THttpCli c;
    c.URL = Loop(srv.port(), tc.path);
    EXPECT_EQ(RunGet(c).kind, Outcome::Returned);
    EXPECT_EQ(c.DocName(), tc.docName);
  }
}

TEST(Reply, ErrorStatusRaisesWithItsCodeAndReadsOnlyTheFirstPacket) {
  struct Case {
    const char* statusLine;
    int code;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"HTTP/1.1 404 Not Found", 404, "Not Found"},
      {"HTTP/1.0 403 Forbidden", 403, "Forbidden"},
      {"HTTP/1.1 500 Internal Server Error", 500, "Internal Server Error"},
      {"HTTP/1.1 400 ", 400, ""},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.statusLine);
    // The rest of the body follows only once the request is done: the client must end it after
    // the packet that came with the header.
    TEvent done(true, false);
    std::atomic<int> released{-1};
    HttpFixture srv;
    srv.Add("/missing", [&](const HttpFixture::Request&) {
      Reply rp = Raw(ReplyText(tc.statusLine, {"Content-Type: text/html"}, "first"));
      auto calls = std::make_shared<int>(0);
      rp.more = [&, calls] {
        if ((*calls)++ > 0) return std::string();
        released = done.WaitFor(5000) == WAIT_OBJECT_0 ? 1 : 0;
        return std::string("second");
      };
      return rp;
    });
    srv.Start();
    THttpCli c;
    Recorder r;
    r.Bind(c);
    r.onEvent = [&](const std::string& e) {
      if (e.rfind("done", 0) == 0) done.SetEvent();
    };
    c.URL = Loop(srv.port(), "/missing");
    auto o = RunGet(c);
    EXPECT_EQ(o.kind, Outcome::HttpError);
    EXPECT_EQ(o.code, tc.code);
    EXPECT_EQ(o.message, tc.reason);
    EXPECT_EQ(c.StatusCode(), tc.code);
    EXPECT_TRUE(r.Has("header end"));
    EXPECT_EQ(r.body, "first");
    EXPECT_EQ(r.Count("done 0"), 1);
    EXPECT_TRUE(srv.WaitServed(1, 5000));
    EXPECT_EQ(released.load(), 1);
  }
}

TEST(Reply, LongestHeaderLineIsTheBufferSize) {
  struct Case {
    size_t lineLength;  // without CR LF
    bool fits;
  };
  // The buffer holds kBufferSize bytes: the line with its CR LF must fit. Lines of a few
  // kilobytes (large cookies) are common.
  constexpr size_t kMost = THttpCli::kBufferSize - 2;
  for (const Case tc : {Case{20000, true}, Case{kMost, true}, Case{kMost + 1, false}, Case{200000, false}}) {
    SCOPED_TRACE(tc.lineLength);
    const std::string line = "X-Big: " + std::string(tc.lineLength - 7, 'v');
    HttpFixture srv;
    srv.AddRaw("/", "HTTP/1.0 200 OK\r\n" + line + "\r\n\r\nbody");
    srv.Start();
    THttpCli c;
    Recorder r;
    r.Bind(c);
    c.URL = Loop(srv.port(), "/");
    auto o = RunGet(c);
    if (tc.fits) {
      EXPECT_EQ(o.kind, Outcome::Returned) << o.message;
      EXPECT_TRUE(r.Has("header " + line));
      EXPECT_EQ(r.body, "body");
    } else {
      EXPECT_EQ(o.kind, Outcome::HttpError);
      EXPECT_EQ(o.message, THttpCli::kLineTooLongText);
      EXPECT_EQ(o.code, 4);
      EXPECT_TRUE(r.Has("header end"));
      EXPECT_FALSE(r.Has("doc begin"));
      EXPECT_EQ(r.Count("done 10053"), 1);
      EXPECT_EQ(c.State(), httpReady);
    }
  }
}

TEST(Reply, LongBodyLinesHaveNoLimit) {
  const std::string body(50000, 'q');
  HttpFixture srv;
  srv.AddRaw("/", ReplyText("HTTP/1.0 200 OK", {}, body));
  srv.Start();
  THttpCli c;
  Recorder r;
  r.Bind(c);
  c.URL = Loop(srv.port(), "/");
  EXPECT_EQ(RunGet(c).kind, Outcome::Returned);
  EXPECT_EQ(r.body, body);
}

TEST(Reply, BodyLargerThanABlockArrivesWholeInBoundedBlocks) {
  // Pseudo-random bytes, so that a block lost, doubled or out of place at the header's end or
  // between blocks shows.
  std::string body(3 * THttpCli::kBodyBlockSize + 5, '\0');
  uint32_t x = 12345;
  for (char& ch : body) {
    x = x * 1103515245u + 12345u;
    ch = static_cast<char>(x >> 24);
  }
  HttpFixture srv;
  srv.AddRaw("/", ReplyText("HTTP/1.0 200 OK", {"Content-Length: " + std::to_string(body.size())}, body));
  srv.Start();
  THttpCli c;
  Recorder r;
  r.Bind(c);
  int longest = 0;
  auto record = c.OnDocData;
  c.OnDocData = [&](THttpCli* s, const char* buf, int len) {
    longest = std::max(longest, len);
    record(s, buf, len);
  };
  c.URL = Loop(srv.port(), "/");
  EXPECT_EQ(RunGet(c).kind, Outcome::Returned);
  EXPECT_TRUE(r.body == body) << r.body.size();
  EXPECT_LE(longest, THttpCli::kBodyBlockSize);
}

TEST(Reply, MalformedNumbersFailTheRequestAndTheClientServesTheNextOne) {
  const std::vector<std::string> bad = {
      "HTTP/1.1 2x0 OK\r\n\r\nbody",
      "HTTP/1.0 -302 Found\r\nLocation: /elsewhere\r\n\r\n",
      "HTTP/1.0 $C8 OK\r\n\r\nbody",
      "HTTP/1.1 200 OK\r\nContent-Length: 12ab\r\n\r\nbody",
  };
  for (const auto& reply : bad) {
    SCOPED_TRACE(reply);
    HttpFixture srv;
    srv.Add("/", [&](const HttpFixture::Request& rq) {
      return Raw(rq.connection == 0 ? reply : ReplyText("HTTP/1.0 200 OK", {}, "fine"));
    });
    srv.Start();
    THttpCli c;
    Recorder r;
    r.Bind(c);
    c.URL = Loop(srv.port(), "/");
    auto o = RunGet(c);
    EXPECT_EQ(o.kind, Outcome::ConvertError);
    EXPECT_FALSE(r.Has("doc begin"));
    EXPECT_EQ(r.Count("done 10053"), 1);
    EXPECT_EQ(c.State(), httpReady);
    r.events.clear();
    EXPECT_EQ(RunGet(c).kind, Outcome::Returned);
    EXPECT_EQ(r.body, "fine");
    EXPECT_EQ(r.events.back(), "done 0");
  }
}

TEST(Reply, GetInsideAHandlerIsBusyAndTheRequestGoesOn) {
  HttpFixture srv;
  srv.AddRaw("/", ReplyText("HTTP/1.0 200 OK", {"X: 1"}, "data"));
  srv.Start();
  THttpCli c;
  Recorder r;
  r.Bind(c);
  c.URL = Loop(srv.port(), "/");
  Outcome inner;
  c.OnHeaderData = [&](THttpCli* s) {
    if (inner.code < 0) inner = RunGet(*s);
  };
  EXPECT_EQ(RunGet(c).kind, Outcome::Returned);
  EXPECT_EQ(inner.kind, Outcome::HttpError);
  EXPECT_EQ(inner.message, "HTTP component is busy");
  EXPECT_EQ(inner.code, 1);
  EXPECT_EQ(r.body, "data");
  EXPECT_EQ(srv.Requests().size(), 1u);
}

TEST(Reply, ExceptionOfAHandlerEndsTheRequestAndComesOutOfGet) {
  TEvent testEnd(true, false);
  HttpFixture srv;
  srv.Add("/", [&](const HttpFixture::Request&) { return Held(ReplyText("HTTP/1.0 200 OK", {}, "part"), testEnd); });
  srv.Start();
  THttpCli c;
  Recorder r;
  r.Bind(c);
  c.OnDocData = [](THttpCli*, const char*, int) { throw EWriteError("disk full"); };
  c.URL = Loop(srv.port(), "/");
  auto o = RunGet(c);
  testEnd.SetEvent();
  EXPECT_EQ(o.kind, Outcome::OtherError);
  EXPECT_EQ(o.message, "disk full");
  EXPECT_EQ(c.State(), httpReady);
  EXPECT_EQ(r.Count("doc end"), 1);
  EXPECT_EQ(r.Count("done 10053"), 1);
}

TEST(Reply, ConnectionFailuresAreReportedAs404) {
  testsupport::RefusedPort refused;
  httptest::ResolverOverride names(httptest::TestDomainResolver());
  struct Case {
    std::string url;
    std::string reason;
    int doneError;
  };
  const std::vector<Case> cases = {
      {Loop(refused.port(), "/"), "Connection refused (Error #10061)", WSAECONNREFUSED},
      {"http://no-such-host.invalid/", "can't resolve hostname to IP address", WSAHOST_NOT_FOUND},
      {"http://127.0.0.1:99999/", "can't connect: Invalid argument (Error #10022)", WSAEINVAL},
      {"/only/a/path", "DNS lookup: no host name given", 0},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.url);
    THttpCli c;
    Recorder r;
    r.Bind(c);
    c.URL = tc.url;
    auto o = RunGet(c);
    EXPECT_EQ(o.kind, Outcome::HttpError);
    EXPECT_EQ(o.code, 404);
    EXPECT_EQ(o.message, tc.reason);
    EXPECT_EQ(c.StatusCode(), 404);
    EXPECT_EQ(c.ReasonPhrase(), tc.reason);
    EXPECT_EQ(c.RequestDoneError(), tc.doneError);
    EXPECT_EQ(r.Count("done " + std::to_string(tc.doneError)), 1);
    EXPECT_FALSE(c.IsConnected());
  }
}

TEST(Reply, ResetDuringTheBodyEndsWithTheSocketError) {
  TEvent bodySeen(true, false);
  HttpFixture srv;
  srv.Add("/", [&](const HttpFixture::Request&) {
    Reply rp = Held(ReplyText("HTTP/1.0 200 OK", {}, "some"), bodySeen);
    rp.reset = true;
    return rp;
  });
  srv.Start();
  THttpCli c;
  Recorder r;
  r.Bind(c);
  r.onEvent = [&](const std::string& e) {
    if (e == "data") bodySeen.SetEvent();
  };
  c.URL = Loop(srv.port(), "/");
  auto o = RunGet(c);
  EXPECT_EQ(o.kind, Outcome::Returned);
  EXPECT_EQ(c.StatusCode(), 200);
  EXPECT_EQ(c.RequestDoneError(), WSAECONNRESET);
  EXPECT_EQ(r.body, "some");
  EXPECT_EQ(r.Count("doc end"), 1);
  EXPECT_EQ(r.events.back(), "done " + std::to_string(WSAECONNRESET));
}

TEST(Reply, SocksProxyCarriesTheRequest) {
  for (const char* level : {"4", "4A", "5"}) {
    SCOPED_TRACE(level);
    HttpFixture srv;
    srv.AddRaw("/s", ReplyText("HTTP/1.0 200 OK", {}, "via socks"));
    srv.Start();
    testsupport::SocksFixture socks;
    socks.Start();
    THttpCli c;
    Recorder r;
    r.Bind(c);
    int socksConnected = 0;
    c.OnSocksConnected = [&](THttpCli* s, WORD err) {
      EXPECT_EQ(s, &c);
      EXPECT_EQ(err, 0);
      ++socksConnected;
    };
    c.SetSocksServer("127.0.0.1");
    c.SetSocksPort(std::to_string(socks.port()));
    c.SetSocksLevel(level);
    EXPECT_EQ(c.CtrlSocket().SocksLevel, level);
    c.URL = Loop(srv.port(), "/s");
    EXPECT_EQ(RunGet(c).kind, Outcome::Returned);
    EXPECT_EQ(r.body, "via socks");
    EXPECT_EQ(socksConnected, 1);
    auto rq = socks.Requests();
    ASSERT_EQ(rq.size(), 1u);
    EXPECT_EQ(rq[0].port, srv.port());
    EXPECT_TRUE(rq[0].granted);
  }
}

}  // namespace
