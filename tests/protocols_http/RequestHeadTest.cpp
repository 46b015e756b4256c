// The request head as the server receives it, byte for byte, for the main combinations of the
// client's properties.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/protocols_http/HttpTestUtil.h"

using httptest::HttpFixture;
using httptest::Loop;
using httptest::Raw;
using httptest::Recorder;
using httptest::ReplyText;
using httptest::RunGet;

namespace {

const char* const kDefaultAccept = "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";

std::string Head(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out + "\r\n";
}

// Answers every path the cases ask for with an empty reply.
void ServeEmpty(HttpFixture& srv, const std::vector<std::string>& paths) {
  for (const auto& p : paths) srv.AddRaw(p, ReplyText("HTTP/1.0 200 OK", {"Content-Length: 0"}));
}

struct HeadCase {
  const char* name;
  const char* path;  // request path on the fixture (ignored with a proxy)
  std::function<void(THttpCli&, uint16_t port)> setup;
  std::vector<std::string> golden;
};

TEST(RequestHead, GoldenHeadsForPropertyCombinations) {
  const std::vector<HeadCase> cases = {
      {"only the URL", "/dir/file", nullptr,
       {"GET /dir/file HTTP/1.0", kDefaultAccept, "User-Agent: Mozilla/3.0 (compatible)", "Connection: Keep-Alive",
        "Host: 127.0.0.1:PORT"}},
      {"empty path, empty Accept and Agent", "", [](THttpCli& c, uint16_t) {
         c.Accept.clear();
         c.Agent.clear();
       },
       {"GET / HTTP/1.0", "Connection: Keep-Alive", "Host: 127.0.0.1:PORT"}},
      {"every line", "/media/clip.rm?x=1",
       [](THttpCli& c, uint16_t) {
         c.Sender = "me@example.test";
         c.Accept = "*/*";
         c.Reference = "http://pages.test/list.html";
         c.AcceptLanguage = "en-US, en, *";
         c.AcceptCharset = "utf-8";
         c.Agent = "RMA/1.0 (compatible; RealMedia)";
         c.Language = "en-US";
         c.Icy_MetaData = "1";
         c.Keep_Alive = "300";
         c.PlayerCookie = "pc=1";
         c.Bandwidth = 786432;
         c.ClientID = "WinNT_5.0_6.0.11.853_RealPlayer_RN10PD_en-US_686";
         c.GUID = "00000000-0000-0000-0000-000000000000";
         c.RegionData = "0";
         c.SupportsMaximumASMBandwidth = "1";
         c.MustConnection = "close";
         c.Accept_Encoding = "gzip";
         c.xClientGUID = "{3300AD50-2C39-46c0-AE0A-881BA7497004}";
         c.Pragmarate = "1.000000,stream-time=0";
         c.NoCache = true;
         c.ModifiedSince = EncodeDate(1994, 11, 6) + EncodeTime(8, 49, 37, 0);
         c.Username = "user";
         c.Password = "secret";
         c.ProxyUsername = "ignored";  // no proxy: no Proxy-Authorization
         c.Cookie = "a=1; b=2";
         c.ContentRangeBegin = "1000";
         c.ContentRangeEnd = "1999";
       },
       {"GET /media/clip.rm?x=1 HTTP/1.0", "From: me@example.test", "Accept: */*",
        "Referer: http://pages.test/list.html", "Accept-Language: en-US, en, *", "Accept-Charset: utf-8",
        "User-Agent: RMA/1.0 (compatible; RealMedia)", "Language: en-US", "Icy-MetaData: 1", "Keep-Alive: 300",
        "PlayerCookie: pc=1", "Bandwidth: 786432", "ClientID: WinNT_5.0_6.0.11.853_RealPlayer_RN10PD_en-US_686",
        "GUID: 00000000-0000-0000-0000-000000000000", "RegionData: 0", "SupportsMaximumASMBandwidth: 1",
        "Connection: close", "Accept-Encoding: gzip", "Pragma: xClientGUID={3300AD50-2C39-46c0-AE0A-881BA7497004}",
        "Pragma: no-cache,rate=1.000000,stream-time=0", "Host: 127.0.0.1:PORT", "Pragma: no-cache",
        "If-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT", "Authorization: Basic dXNlcjpzZWNyZXQ=",
        "Cookie: a=1; b=2", "Range: bytes=1000-1999"}},
      {"open-ended range", "/f.bin", [](THttpCli& c, uint16_t) { c.ContentRangeBegin = "1000"; },
       {"GET /f.bin HTTP/1.0", kDefaultAccept, "User-Agent: Mozilla/3.0 (compatible)", "Connection: Keep-Alive",
        "Host: 127.0.0.1:PORT", "Range: bytes=1000-"}},
      {"credentials in the URL", "/private",
       [](THttpCli& c, uint16_t port) { c.URL = "http://user:secret@127.0.0.1:" + std::to_string(port) + "/private"; },
       {"GET /private HTTP/1.0", kDefaultAccept, "User-Agent: Mozilla/3.0 (compatible)", "Connection: Keep-Alive",
        "Host: 127.0.0.1:PORT", "Authorization: Basic dXNlcjpzZWNyZXQ="}},
      {"user without password", "/", [](THttpCli& c, uint16_t) { c.Username = "alice"; },
       {"GET / HTTP/1.0", kDefaultAccept, "User-Agent: Mozilla/3.0 (compatible)", "Connection: Keep-Alive",
        "Host: 127.0.0.1:PORT", "Authorization: Basic YWxpY2U6"}},
      {"proxy with its own port and a login", "",
       [](THttpCli& c, uint16_t port) {
         c.URL = "http://www.example.test:8080/a/b.mp3?x=1";
         c.Proxy = "127.0.0.1:" + std::to_string(port);
         c.ProxyUsername = "proxyman";
         c.ProxyPassword = "pw";
       },
       {"GET http://www.example.test:8080/a/b.mp3?x=1 HTTP/1.0", kDefaultAccept,
        "User-Agent: Mozilla/3.0 (compatible)", "Connection: Keep-Alive", "Host: www.example.test:8080",
        "Proxy-Authorization: Basic cHJveHltYW46cHc="}},
      {"proxy port from ProxyPort, URL without scheme", "",
       [](THttpCli& c, uint16_t port) {
         c.URL = "radio.example.test/live";
         c.Proxy = "127.0.0.1";
         c.ProxyPort = std::to_string(port);
       },
       {"GET http://radio.example.test/live HTTP/1.0", kDefaultAccept, "User-Agent: Mozilla/3.0 (compatible)",
        "Connection: Keep-Alive", "Host: radio.example.test"}},
      {"the scheme's own port is not named", "",
       [](THttpCli& c, uint16_t port) {
         c.URL = "http://radio.example.test:80/live";
         c.Proxy = "127.0.0.1:" + std::to_string(port);
       },
       {"GET http://radio.example.test:80/live HTTP/1.0", kDefaultAccept, "User-Agent: Mozilla/3.0 (compatible)",
        "Connection: Keep-Alive", "Host: radio.example.test"}},
      {"line breaks inside values stay inside their line", "/",
       [](THttpCli& c, uint16_t) {
         c.Cookie = "a=1\r\nX-Injected: 1";
         c.Reference = "http://r.test/\nx";
       },
       {"GET / HTTP/1.0", kDefaultAccept, "Referer: http://r.test/x", "User-Agent: Mozilla/3.0 (compatible)",
        "Connection: Keep-Alive", "Host: 127.0.0.1:PORT", "Cookie: a=1X-Injected: 1"}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    HttpFixture srv;
    ServeEmpty(srv, {"/", "/dir/file", "/media/clip.rm", "/f.bin", "/private", "/a/b.mp3", "/live"});
    srv.Start();
    THttpCli c;
    c.URL = Loop(srv.port(), tc.path);
    if (tc.setup) tc.setup(c, srv.port());
    auto o = RunGet(c);
    EXPECT_EQ(o.kind, httptest::Outcome::Returned) << o.message;
    auto rq = srv.Requests();
    ASSERT_EQ(rq.size(), 1u);
    // A port other than the scheme's own goes into Host (RFC 9110 7.2).
    std::vector<std::string> golden = tc.golden;
    for (auto& line : golden)
      if (size_t p = line.find(":PORT"); p != std::string::npos) line.replace(p + 1, 4, std::to_string(srv.port()));
    EXPECT_EQ(rq[0].head, Head(golden));
    // The range is used once.
    EXPECT_EQ(c.ContentRangeBegin, "");
    EXPECT_EQ(c.ContentRangeEnd, "");
  }
}

TEST(RequestHead, HandlersSeeEditAndExtendTheLinesInOrder) {
  HttpFixture srv;
  ServeEmpty(srv, {"/x"});
  srv.Start();
  THttpCli c;
  c.URL = Loop(srv.port(), "/x");
  std::vector<std::string> order;
  c.OnRequestHeaderBegin = [&](THttpCli*) { order.push_back("begin"); };
  c.OnBeforeHeaderSend = [&](THttpCli*, const std::string& method, TStringList& lines) {
    order.push_back("before " + method + " " + std::to_string(lines.Count()));
    lines.Add("X-Extra: 1");
  };
  c.OnCommand = [&](THttpCli*, std::string& s) {
    order.push_back("cmd " + s);
    if (s.rfind("User-Agent:", 0) == 0) s.clear();  // an emptied line is sent empty
  };
  c.OnRequestHeaderEnd = [&](THttpCli*) { order.push_back("end"); };
  auto o = RunGet(c);
  EXPECT_EQ(o.kind, httptest::Outcome::Returned);
  EXPECT_EQ(order, (std::vector<std::string>{"begin", "before GET 5", "cmd GET /x HTTP/1.0", std::string("cmd ") + kDefaultAccept,
                                              "cmd User-Agent: Mozilla/3.0 (compatible)", "cmd Connection: Keep-Alive",
                                              "cmd Host: 127.0.0.1:" + std::to_string(srv.port()), "cmd X-Extra: 1",
                                              "end", "cmd "}));
  auto rq = srv.Requests();
  ASSERT_EQ(rq.size(), 1u);
  // The head ends at the emptied line for the server; the rest follows it on the connection.
  EXPECT_EQ(rq[0].head, "GET /x HTTP/1.0\r\n" + std::string(kDefaultAccept) + "\r\n\r\n");
}

TEST(RequestHead, ReplyContentRangeSetsTheRangePropertiesAgain) {
  HttpFixture srv;
  srv.AddRaw("/f", ReplyText("HTTP/1.1 206 Partial Content",
                             {"Content-Range: bytes 100-199/1000", "Accept-Ranges: bytes", "Content-Length: 0"}));
  srv.Start();
  THttpCli c;
  c.URL = Loop(srv.port(), "/f");
  c.ContentRangeBegin = "100";
  EXPECT_EQ(RunGet(c).kind, httptest::Outcome::Returned);
  EXPECT_EQ(c.ContentRangeBegin, "100");
  EXPECT_EQ(c.ContentRangeEnd, "199");
  EXPECT_EQ(c.AcceptRanges(), "bytes");
  // The next head sends the range from the reply and clears what the reply had set.
  EXPECT_EQ(RunGet(c).kind, httptest::Outcome::Returned);
  auto rq = srv.Requests();
  ASSERT_EQ(rq.size(), 2u);
  EXPECT_NE(rq[0].head.find("Range: bytes=100-\r\n"), std::string::npos);
  EXPECT_NE(rq[1].head.find("Range: bytes=100-199\r\n"), std::string::npos);
}

}  // namespace
