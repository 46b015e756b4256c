// Abort in every phase of a request, asked for by another thread while a worker thread runs Get,
// as the stop command and the connection watchdog do.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/protocols_http/HttpTestUtil.h"

using httptest::Held;
using httptest::HttpFixture;
using httptest::Outcome;
using httptest::Recorder;
using httptest::ReplyText;
using httptest::RunGet;
using httptest::WorkerClient;

namespace {

// Aborts a Get at a chosen point and checks what the caller and the event handlers learn of it:
// error 404 and a closing "done 3". In the main test a worker thread runs the request, and a gate
// in the resolver, a listener that stalls or a reply held back keeps it in the wanted phase while
// the test thread aborts. The other tests abort from inside a handler or before any request, or
// post a quit message during Get. Held replies are let go only after the client has ended, so the
// abort alone can have ended it.
struct PhaseCase {
  const char* name;
  std::string trigger;          // the event after which the test thread aborts
  THttpCliState stateAtAbort;   // the client's state then
  std::vector<std::string> mustHave;
  std::vector<std::string> mustNotHave;
};

TEST(Abort, FromAnotherThreadInEveryPhase) {
  // The last two columns show how far the request came. Once data has arrived the abort still
  // closes the document with "doc end"; in the header phase the header is closed but no document
  // begins.
  const std::vector<PhaseCase> cases = {
      {"look-up", "state DnsLookup", httpDnsLookup, {}, {"state DnsLookupDone", "connected", "header begin"}},
      {"connect", "state DnsLookupDone", httpDnsLookupDone, {}, {"connected", "header begin"}},
      {"header", "header HTTP/1.0 200 OK", httpWaitingHeader, {"header end"}, {"doc begin", "doc end"}},
      {"body", "data", httpWaitingBody, {"header end", "doc begin", "doc end"}, {}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    httptest::GateResolver gate;
    httptest::ResolverOverride names(gate.Resolver());
    testsupport::StalledListener stalled;
    TEvent testEnd(true, false);
    HttpFixture srv;
    // For the header case the reply stops after X-A without the blank line, so the client goes on
    // waiting for the rest of the header. For the body case the header is complete and the held
    // connection keeps the body open.
    srv.Add("/", [&](const HttpFixture::Request&) {
      return Held(tc.stateAtAbort == httpWaitingHeader ? std::string("HTTP/1.0 200 OK\r\nX-A: 1\r\n")
                                                        : ReplyText("HTTP/1.0 200 OK", {}, "part"),
                  testEnd);
    });
    srv.Start();
    std::string url;
    // The name slow.test has to pass the gated resolver, so the port given with it is never
    // connected to.
    if (tc.stateAtAbort == httpDnsLookup)
      url = "http://slow.test:" + std::to_string(srv.port()) + "/";
    else if (tc.stateAtAbort == httpDnsLookupDone)
      url = httptest::Loop(stalled.port(), "/");
    else
      url = httptest::Loop(srv.port(), "/");

    WorkerClient w([&](THttpCli& c) { c.URL = url; }, tc.trigger);
    // Abort must not come before the trigger: it would meet the client in an earlier phase, or
    // still ready, where it has no effect.
    ASSERT_TRUE(w.WaitTrigger(5000));
    EXPECT_TRUE(w.Abort());
    // Joined before the gate and the reply are released; the other way round the request could go
    // on by itself and hide an Abort that does not wake the worker.
    w.Join();
    gate.Open();
    testEnd.SetEvent();

    EXPECT_EQ(w.stateAtTrigger, tc.stateAtAbort);
    EXPECT_EQ(w.outcome.kind, Outcome::HttpError);
    // This 404 is the client's own: the held replies say 200, and in the first two cases no reply
    // arrives at all.
    EXPECT_EQ(w.outcome.code, 404);
    EXPECT_EQ(w.outcome.message, "Connection aborted on request");
    EXPECT_EQ(w.statusCode, 404);
    EXPECT_EQ(w.reason, "Connection aborted on request");
    EXPECT_EQ(w.doneError, 3);
    EXPECT_EQ(w.finalState, httpReady);
    EXPECT_FALSE(w.connected);
    EXPECT_FALSE(w.rec.foreignThread);  // every event ran on the worker
    EXPECT_EQ(w.rec.Count("done 3"), 1);
    EXPECT_EQ(w.rec.events.back(), "done 3");
    auto aborting = std::find(w.rec.events.begin(), w.rec.events.end(), "state Aborting");
    ASSERT_NE(aborting, w.rec.events.end());
    // The search starts at "state Aborting", so a "state Ready" from before the abort does not
    // count.
    EXPECT_NE(std::find(aborting, w.rec.events.end(), "state Ready"), w.rec.events.end());
    for (const auto& e : tc.mustHave) EXPECT_EQ(w.rec.Count(e), 1) << e;
    for (const auto& e : tc.mustNotHave) EXPECT_FALSE(w.rec.Has(e)) << e;
  }
}

TEST(Abort, FromAHandlerOfTheClientDuringTheBody) {
  TEvent testEnd(true, false);
  HttpFixture srv;
  srv.Add("/", [&](const HttpFixture::Request&) {
    return Held(ReplyText("HTTP/1.0 200 OK", {}, "first block"), testEnd);
  });
  srv.Start();
  THttpCli c;
  Recorder r;
  r.Bind(c);
  // Set after Bind so that this handler is the one in place; it therefore has to keep the body and
  // the "data" note itself.
  c.OnDocData = [&](THttpCli* s, const char* b, int n) {
    r.body.append(b, static_cast<size_t>(n));
    r.Note("data");
    s->Abort();
  };
  c.URL = httptest::Loop(srv.port(), "/");
  auto o = RunGet(c);
  testEnd.SetEvent();
  EXPECT_EQ(o.kind, Outcome::HttpError);
  EXPECT_EQ(o.code, 404);
  EXPECT_EQ(r.body, "first block");
  // The block in hand when Abort is called stays delivered, and "doc end" still follows it.
  EXPECT_EQ(r.ReplyEvents(), (std::vector<std::string>{"header begin", "header HTTP/1.0 200 OK", "header end",
                                                        "doc begin", "data", "doc end", "done 3"}));
}

TEST(Abort, FromOnDocBeginDeliversNoData) {
  TEvent testEnd(true, false);
  HttpFixture srv;
  srv.Add("/", [&](const HttpFixture::Request&) {
    return Held(ReplyText("HTTP/1.0 200 OK", {}, "unwanted"), testEnd);
  });
  srv.Start();
  THttpCli c;
  Recorder r;
  r.Bind(c);
  c.OnDocBegin = [&](THttpCli* s) {
    r.Note("doc begin");
    s->Abort();
  };
  c.URL = httptest::Loop(srv.port(), "/");
  EXPECT_EQ(RunGet(c).code, 404);
  testEnd.SetEvent();
  EXPECT_EQ(r.body, "");
  // Unlike an abort during the data, one from OnDocBegin leaves the document without its end
  // event.
  EXPECT_FALSE(r.Has("doc end"));
  EXPECT_EQ(r.Count("done 3"), 1);
}

TEST(Abort, WhileReadyDoesNothingToTheNextRequest) {
  HttpFixture srv;
  srv.AddRaw("/", ReplyText("HTTP/1.0 200 OK", {}, "x"));
  srv.Start();
  THttpCli c;
  Recorder r;
  r.Bind(c);
  // No request is running, so the abort must not be remembered: the Get that follows ends with
  // "done 0".
  c.Abort();
  c.URL = httptest::Loop(srv.port(), "/");
  EXPECT_EQ(RunGet(c).kind, Outcome::Returned);
  EXPECT_EQ(r.body, "x");
  EXPECT_EQ(r.Count("done 0"), 1);
}

TEST(Abort, QuitMessageMetDuringGetIsHandedBack) {
  HttpFixture srv;
  srv.AddRaw("/", ReplyText("HTTP/1.0 200 OK", {}, "x"));
  srv.Start();
  THttpCli c;
  c.SetMultiThreaded(true);
  // The quit message is posted to the thread that is inside Get. Get has to finish its request all
  // the same and leave the message for the caller's own loop.
  c.OnHeaderBegin = [](THttpCli*) { PostQuitMessage(0); };
  c.URL = httptest::Loop(srv.port(), "/");
  EXPECT_EQ(RunGet(c).kind, Outcome::Returned);
  bool quit = false;
  MSG m;
  // Other messages may lie in front of WM_QUIT, so they are dispatched until it turns up or the
  // queue is empty.
  while (!quit && PeekMessage(m, true)) {
    if (m.message == WM_QUIT)
      quit = true;
    else
      DispatchMessage(m);
  }
  EXPECT_TRUE(quit);
}

}  // namespace
