// Following Location headers within one request: chains, loops, proxies, aborts and the
// credentials of the first host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/protocols_http/HttpTestUtil.h"

using httptest::HttpFixture;
using httptest::Loop;
using httptest::Outcome;
using httptest::Raw;
using httptest::Recorder;
using httptest::ReplyText;
using httptest::RunGet;

namespace {

std::string Redirect(const std::string& location, const std::string& body = std::string()) {
  return ReplyText("HTTP/1.0 302 Found", {"Location: " + location}, body);
}

std::vector<std::string> Targets(const HttpFixture& srv) {
  std::vector<std::string> out;
  for (const auto& rq : srv.Requests()) out.push_back(rq.target);
  return out;
}

std::vector<std::string> Locations(const Recorder& r) {
  std::vector<std::string> out;
  for (const auto& e : r.events)
    if (e.rfind("location ", 0) == 0) out.push_back(e.substr(9));
  return out;
}

TEST(Relocation, ChainOfRelativePathAndAbsoluteLocations) {
  HttpFixture srv;
  srv.AddRaw("/dir/x.html", Redirect("y.html"));
  srv.AddRaw("/dir/y.html", ReplyText("HTTP/1.0 301 Moved Permanently", {"Location: /c/d"}));
  srv.AddRaw("/f/final.txt", ReplyText("HTTP/1.0 200 OK", {}, "final body"));
  srv.Start();
  const uint16_t port = srv.port();
  srv.AddRaw("/c/d", Redirect("http://127.0.0.1:" + std::to_string(port) + "/f/final.txt", "not for the client"));
  THttpCli c;
  Recorder r;
  r.Bind(c);
  c.URL = Loop(port, "/dir/x.html");
  auto o = RunGet(c);
  EXPECT_EQ(o.kind, Outcome::Returned) << o.message;
  EXPECT_EQ(Targets(srv), (std::vector<std::string>{"/dir/x.html", "/dir/y.html", "/c/d", "/f/final.txt"}));
  EXPECT_EQ(Locations(r), (std::vector<std::string>{"http://127.0.0.1/dir/y.html", "http://127.0.0.1/c/d",
                                                     "http://127.0.0.1/f/final.txt"}));
  EXPECT_EQ(r.Count("header end"), 4);
  EXPECT_EQ(r.Count("doc begin"), 1);
  EXPECT_EQ(r.Count("done 0"), 1);
  EXPECT_EQ(r.body, "final body");
  EXPECT_EQ(c.StatusCode(), 200);
  EXPECT_EQ(c.Path(), "/f/final.txt");
  EXPECT_EQ(c.DocName(), "final.txt");
  EXPECT_EQ(c.HostName(), "127.0.0.1");
  EXPECT_EQ(c.Port, std::to_string(port));
  EXPECT_EQ(c.Location(), "http://127.0.0.1/f/final.txt");
  // Only the last reply's header is kept; a followed Location starts over at the look-up.
  EXPECT_EQ(c.RcvdHeader().Count(), 1);
  auto loc = std::find(r.events.begin(), r.events.end(), "location http://127.0.0.1/dir/y.html");
  ASSERT_NE(loc, r.events.end());
  EXPECT_EQ(*(loc + 1), "state DnsLookup");
}

TEST(Relocation, LoopEndsAfterTwentyLocations) {
  HttpFixture srv;
  srv.AddRaw("/again", Redirect("/again"));
  srv.Start();
  THttpCli c;
  Recorder r;
  r.Bind(c);
  c.URL = Loop(srv.port(), "/again");
  auto o = RunGet(c);
  EXPECT_EQ(o.kind, Outcome::HttpError);
  EXPECT_EQ(o.code, 404);
  EXPECT_EQ(o.message, "Too many relocations");
  EXPECT_EQ(srv.Requests().size(), static_cast<size_t>(THttpCli::kMaxRelocations + 1));
  EXPECT_EQ(Locations(r).size(), static_cast<size_t>(THttpCli::kMaxRelocations));
  EXPECT_EQ(r.Count("done 0"), 1);
  EXPECT_EQ(c.State(), httpReady);
}

TEST(Relocation, AbortFromOnLocationChangeMakesNoFurtherConnection) {
  for (int abortAt : {1, 5}) {
    SCOPED_TRACE(abortAt);
    HttpFixture srv;
    srv.AddRaw("/first", Redirect("/next"));
    srv.AddRaw("/next", Redirect("/next"));
    srv.Start();
    THttpCli c;
    Recorder r;
    r.Bind(c);
    int seen = 0;
    c.OnLocationChange = [&](THttpCli* s) {
      if (++seen == abortAt) s->Abort();
    };
    c.URL = Loop(srv.port(), "/first");
    auto o = RunGet(c);
    EXPECT_EQ(o.kind, Outcome::HttpError);
    EXPECT_EQ(o.code, 404);
    EXPECT_EQ(o.message, "Connection aborted on request");
    EXPECT_EQ(srv.Requests().size(), static_cast<size_t>(abortAt));
    EXPECT_EQ(r.Count("done 3"), 1);
    EXPECT_EQ(c.RequestDoneError(), 3);
  }
}

TEST(Relocation, CredentialsStayWithTheirHost) {
  httptest::ResolverOverride names(httptest::TestDomainResolver());
  struct Case {
    const char* name;
    std::string location;  // "PORT" stands for the fixture's port
    std::string secondAuthorization;
    std::string finalLocation;
    std::string finalHost;
  };
  const std::vector<Case> cases = {
      {"other host", "http://second.test:PORT/next", "", "http://second.test/next", "second.test:PORT"},
      {"same host, other letter case", "http://FIRST.test:PORT/again", "Authorization: Basic dXNlcjpzZWNyZXQ=",
       "http://FIRST.test/again", "FIRST.test:PORT"},
      {"path on the same host", "/same", "Authorization: Basic dXNlcjpzZWNyZXQ=", "http://first.test/same",
       "first.test:PORT"},
      {"other host with its own login", "http://u2:p2@second.test:PORT/x", "Authorization: Basic dTI6cDI=",
       "http://second.test/x", "second.test:PORT"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    HttpFixture srv;
    srv.Start();
    const std::string port = std::to_string(srv.port());
    std::string location = tc.location;
    if (size_t p = location.find("PORT"); p != std::string::npos) location.replace(p, 4, port);
    std::string finalHost = tc.finalHost;
    if (size_t p = finalHost.find("PORT"); p != std::string::npos) finalHost.replace(p, 4, port);
    srv.Add("/start", [location](const HttpFixture::Request&) { return Raw(Redirect(location)); });
    for (const char* path : {"/next", "/again", "/same", "/x"}) srv.AddRaw(path, ReplyText("HTTP/1.0 200 OK", {}, "ok"));
    THttpCli c;
    Recorder r;
    r.Bind(c);
    c.URL = "http://user:secret@first.test:" + port + "/start";
    auto o = RunGet(c);
    EXPECT_EQ(o.kind, Outcome::Returned) << o.message;
    auto rq = srv.Requests();
    ASSERT_EQ(rq.size(), 2u);
    EXPECT_NE(rq[0].head.find("Authorization: Basic dXNlcjpzZWNyZXQ=\r\n"), std::string::npos);
    EXPECT_EQ(rq[1].Header("Host"), finalHost);
    const size_t auth = rq[1].head.find("Authorization:");
    if (tc.secondAuthorization.empty()) {
      EXPECT_EQ(auth, std::string::npos) << rq[1].head;
      EXPECT_EQ(c.Username, "");
      EXPECT_EQ(c.Password, "");
    } else {
      EXPECT_NE(rq[1].head.find(tc.secondAuthorization + "\r\n"), std::string::npos) << rq[1].head;
    }
    // What the client shows as its address never carries a login.
    for (const auto& l : Locations(r)) {
      EXPECT_EQ(l.find('@'), std::string::npos) << l;
      EXPECT_EQ(l.find("secret"), std::string::npos) << l;
    }
    EXPECT_EQ(c.Location(), tc.finalLocation);
    const std::string bareHost = finalHost.substr(0, finalHost.find(':'));
    EXPECT_EQ(c.TargetHost(), bareHost);
    EXPECT_EQ(c.HostName(), bareHost);
    EXPECT_EQ(c.Port, port);
  }
}

TEST(Relocation, ThroughAProxyTheTargetStaysAbsoluteAndTheProxyPortStays) {
  // A proxy routes by the path of the absolute address it is asked for.
  HttpFixture srv;
  srv.AddRaw("/a/x.html", Redirect("/b"));
  srv.AddRaw("/b", Redirect("http://other.test/c/d"));
  srv.AddRaw("/c/d", Redirect("e.html"));
  srv.AddRaw("/c/e.html", ReplyText("HTTP/1.0 200 OK", {}, "proxied"));
  srv.Start();
  THttpCli c;
  Recorder r;
  r.Bind(c);
  c.URL = "http://www.example.test:8080/a/x.html";
  // The proxy text names its port; ProxyPort keeps its default.
  c.Proxy = "127.0.0.1:" + std::to_string(srv.port());
  auto o = RunGet(c);
  EXPECT_EQ(o.kind, Outcome::Returned) << o.message;
  EXPECT_EQ(Targets(srv), (std::vector<std::string>{"http://www.example.test:8080/a/x.html",
                                                    "http://www.example.test:8080/b", "http://other.test/c/d",
                                                    "http://other.test/c/e.html"}));
  auto rq = srv.Requests();
  ASSERT_EQ(rq.size(), 4u);
  EXPECT_EQ(rq[1].Header("Host"), "www.example.test:8080");
  EXPECT_EQ(rq[2].Header("Host"), "other.test");
  EXPECT_EQ(Locations(r), (std::vector<std::string>{"http://www.example.test:8080/b", "http://other.test/c/d",
                                                     "http://other.test/c/e.html"}));
  EXPECT_EQ(r.body, "proxied");
  EXPECT_EQ(c.DocName(), "e.html");
  EXPECT_EQ(c.HostName(), "127.0.0.1");
  EXPECT_EQ(c.Port, std::to_string(srv.port()));
}

TEST(Relocation, ThroughAProxyARelativeLocationNeverBecomesPartOfTheHost) {
  // The address has no path: the relative Location goes after the host and its port, and its
  // "user@host" look never names the host asked for.
  for (const std::string url : {"http://www.example.test:8080", "http://www.example.test:8080/"}) {
    HttpFixture srv;
    srv.AddRaw("", Redirect("p@evil.test/e.html"));
    srv.AddRaw("/", Redirect("p@evil.test/e.html"));
    srv.AddRaw("/p@evil.test/e.html", ReplyText("HTTP/1.0 200 OK", {}, "same host"));
    srv.Start();
    THttpCli c;
    Recorder r;
    r.Bind(c);
    c.URL = url;
    c.Proxy = "127.0.0.1:" + std::to_string(srv.port());
    auto o = RunGet(c);
    EXPECT_EQ(o.kind, Outcome::Returned) << o.message;
    ASSERT_EQ(Targets(srv).size(), 2u) << url;
    EXPECT_EQ(Targets(srv)[1], "http://www.example.test:8080/p@evil.test/e.html") << url;
    EXPECT_EQ(Locations(r), (std::vector<std::string>{"http://www.example.test:8080/p@evil.test/e.html"})) << url;
    EXPECT_EQ(r.body, "same host") << url;
    EXPECT_EQ(srv.Requests().back().Header("Host"), "www.example.test:8080") << url;
  }
}

TEST(Relocation, ReplyWithLocationClosedInsideTheHeaderIsFollowed) {
  HttpFixture srv;
  srv.AddRaw("/old", "HTTP/1.0 302 Found\r\nLocation: /moved\r\n");  // closed before the blank line
  srv.AddRaw("/moved", ReplyText("HTTP/1.0 200 OK", {}, "here"));
  srv.Start();
  THttpCli c;
  Recorder r;
  r.Bind(c);
  c.URL = Loop(srv.port(), "/old");
  EXPECT_EQ(RunGet(c).kind, Outcome::Returned);
  EXPECT_EQ(Targets(srv), (std::vector<std::string>{"/old", "/moved"}));
  EXPECT_EQ(r.body, "here");
  EXPECT_EQ(r.Count("header end"), 2);
}

}  // namespace
