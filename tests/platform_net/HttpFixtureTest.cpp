// The HTTP fixture as later tests rely on it, driven by a TWSocket client.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/Messages.h"
#include "platform/WSocket.h"
#include "tests/platform_net/NetTestUtil.h"
#include "tests/support/HttpFixture.h"

using nettest::RunLoop;
using testsupport::HttpFixture;

namespace {

// Sends the request and collects the reply until the server closes, or until maxBytes arrived
// (the client then closes).
std::string Fetch(uint16_t port, const std::string& request, size_t maxBytes = std::string::npos) {
  TWSocket s;
  std::string got;
  s.OnSessionConnected = [&](TWSocket* so, WORD err) {
    // Without a connection nothing would end the loop before its time limit, so an error quits at
    // once and the reply stays empty.
    if (err) PostQuitMessage(0);
    else so->SendStr(request);
  };
  s.OnDataAvailable = [&](TWSocket* so, WORD) {
    char buf[4096];
    int n = so->Receive(buf, sizeof buf);
    if (n > 0) got.append(buf, static_cast<size_t>(n));
    // The default limit is never reached, so such a fetch runs until the server closes. With a
    // limit, the result can exceed it by up to 4095 bytes, since a whole buffer is added before
    // the check.
    if (got.size() >= maxBytes) {
      so->Close();
    }
  };
  // Ends the loop for both outcomes, the server closing and the Close above.
  s.OnSessionClosed = [&](TWSocket*, WORD) { PostQuitMessage(0); };
  s.Addr = "127.0.0.1";
  s.Port = std::to_string(port);
  s.Connect();
  // Running into the 5000 ms limit marks the test as failed, but what has arrived is still
  // returned for the caller's checks.
  EXPECT_TRUE(RunLoop(5000));
  return got;
}

// Each header line in extra must bring its own CRLF; the last "\r\n" here is the empty line that
// ends the head.
std::string Get(uint16_t port, const std::string& path, const std::string& extra = "") {
  return Fetch(port, "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n" + extra + "\r\n");
}

// This and BodyOf split after the empty line and need a reply that has one. Without it, npos + 4
// wraps round to 3 and the cut falls after the third byte.
std::string HeadOf(const std::string& reply) { return reply.substr(0, reply.find("\r\n\r\n") + 4); }
std::string BodyOf(const std::string& reply) { return reply.substr(reply.find("\r\n\r\n") + 4); }

TEST(HttpFixture, FilesAnswerRangesAsHttpServersDo) {
  HttpFixture http;
  http.AddFile("/f.bin", "0123456789");
  // The last argument turns range support off, so a Range header sent for this path is ignored and
  // the whole file comes back with 200.
  http.AddFile("/plain.bin", "0123456789", "application/octet-stream", false);
  http.Start();
  // The file has ten bytes, numbered 0 to 9. A suffix of 3 starts at 10 - 3 = 7, an end of 100 is
  // pulled back to 9, and a start of 10 lies past the last byte and gives 416.
  struct Case {
    const char* path;
    const char* range;
    const char* status;
    const char* contentRange;  // "" when none is expected
    const char* body;
  } cases[] = {
      {"/f.bin", "", "HTTP/1.1 200 OK", "", "0123456789"},
      {"/f.bin", "bytes=2-5", "HTTP/1.1 206 Partial Content", "bytes 2-5/10", "2345"},
      {"/f.bin", "bytes=7-", "HTTP/1.1 206 Partial Content", "bytes 7-9/10", "789"},
      {"/f.bin", "bytes=-3", "HTTP/1.1 206 Partial Content", "bytes 7-9/10", "789"},
      {"/f.bin", "bytes=8-100", "HTTP/1.1 206 Partial Content", "bytes 8-9/10", "89"},
      {"/f.bin", "bytes=10-", "HTTP/1.1 416 Requested Range Not Satisfiable", "bytes */10", ""},
      {"/plain.bin", "bytes=2-5", "HTTP/1.1 200 OK", "", "0123456789"},
  };
  for (const Case& c : cases) {
    const std::string extra = *c.range ? std::string("Range: ") + c.range + "\r\n" : std::string();
    const std::string reply = Get(http.port(), c.path, extra);
    const std::string head = HeadOf(reply);
    EXPECT_EQ(head.substr(0, head.find("\r\n")), c.status) << c.path << " " << c.range;
    if (*c.contentRange)
      EXPECT_NE(head.find(std::string("Content-Range: ") + c.contentRange + "\r\n"), std::string::npos) << head;
    else
      EXPECT_EQ(head.find("Content-Range"), std::string::npos) << head;
    // The length is that of the part sent, not of the file: 4 for bytes=2-5 and 0 for the 416
    // reply.
    EXPECT_NE(head.find("Content-Length: " + std::to_string(strlen(c.body)) + "\r\n"), std::string::npos) << head;
    EXPECT_EQ(BodyOf(reply), c.body) << c.path << " " << c.range;
  }
  // Six of the seven cases ask for this path. Index 1 is the second case, and its header is found
  // although the name was sent as "Range".
  EXPECT_EQ(http.RequestsFor("/f.bin").size(), 6u);
  EXPECT_EQ(http.RequestsFor("/f.bin")[1].Header("range"), "bytes=2-5");
}

TEST(HttpFixture, RedirectsUnknownPathsAndProxyRequests) {
  HttpFixture http;
  http.AddRedirect("/old", "http://127.0.0.1/new", 301);
  http.AddFile("/new", "fresh");
  http.Start();
  const std::string moved = Get(http.port(), "/old");
  EXPECT_EQ(moved.substr(0, moved.find("\r\n")), "HTTP/1.1 301 Moved Permanently");
  // The CRLF on both sides makes sure that this is a complete header line.
  EXPECT_NE(moved.find("\r\nLocation: http://127.0.0.1/new\r\n"), std::string::npos);
  const std::string missing = Get(http.port(), "/nothing?x=1");
  EXPECT_EQ(missing.substr(0, missing.find("\r\n")), "HTTP/1.1 404 Not Found");
  // The absolute form a proxy receives is routed by its path; the query is not part of it.
  EXPECT_EQ(BodyOf(Get(http.port(), "http://far.example:8080/new?v=2")), "fresh");
  auto reqs = http.Requests();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[2].target, "http://far.example:8080/new?v=2");
  // The recorded path has lost the host but keeps the query, although the query plays no part in
  // finding the file.
  EXPECT_EQ(reqs[2].path, "/new?v=2");
  EXPECT_EQ(reqs[2].Header("HOST"), "127.0.0.1");
}

TEST(HttpFixture, IcyStreamsCarryMetadataOnlyWhenAskedFor) {
  HttpFixture http;
  std::string audio;
  for (int i = 0; i < 250; ++i) audio += static_cast<char>('A' + i % 26);
  // The 250 bytes have only two places for metadata, after byte 100 and after byte 200. The first
  // title and the empty one fill them, so "Third" must not appear.
  http.AddIcy("/radio", audio, 100, {"First", "", "Third"});
  http.Start();
  const std::string reply = Get(http.port(), "/radio", "Icy-MetaData: 1\r\n");
  const std::string head = HeadOf(reply);
  EXPECT_EQ(head.substr(0, head.find("\r\n")), "ICY 200 OK");
  EXPECT_NE(head.find("\r\nicy-metaint: 100\r\n"), std::string::npos);
  EXPECT_EQ(head.find("Content-Length"), std::string::npos);
  // 100 audio bytes, a block of 2 x 16 with the first title, 100 bytes, a zero length byte, 50.
  std::string first = "StreamTitle='First';";
  // A block's length byte counts units of 16. The text is 20 bytes long, so it is padded with
  // zeros to 32 and announced as 2.
  first.resize(32, '\0');
  const std::string expected =
      audio.substr(0, 100) + std::string(1, '\x02') + first + audio.substr(100, 100) + std::string(1, '\0') + audio.substr(200);
  EXPECT_EQ(BodyOf(reply), expected);
  // The helper that builds such a stream has to agree with the bytes the server really sent.
  EXPECT_EQ(HttpFixture::IcyInterleave(audio, 100, {"First", "", "Third"}), expected);
  // Without Icy-MetaData the stream is the audio alone, under an HTTP status line.
  const std::string plain = Get(http.port(), "/radio");
  EXPECT_EQ(plain.substr(0, plain.find("\r\n")), "HTTP/1.1 200 OK");
  EXPECT_EQ(BodyOf(plain), audio);
}

TEST(HttpFixture, EndlessBodiesRunUntilTheClientLeaves) {
  HttpFixture http;
  http.AddEndless("/live", "video/x-flv", "FLV!");
  http.AddIcy("/radio", std::string(30, 'a'), 20, {"T"}, true);
  http.Start();
  const std::string req = "GET /live HTTP/1.0\r\n\r\n";
  // The body has no end of its own; the limit of 200000 bytes makes the client close.
  const std::string reply = Fetch(http.port(), req, 200000);
  ASSERT_GE(reply.size(), 200000u);
  EXPECT_EQ(reply.find("Content-Length"), std::string::npos);
  const std::string body = BodyOf(reply);
  EXPECT_EQ(body.substr(0, 12), "FLV!FLV!FLV!");
  // Takes the string as a set of characters, so a body cut in the middle of "FLV!" passes as well.
  EXPECT_EQ(body.find_first_not_of("FLV!"), std::string::npos);
  // The metadata of an endless stream keeps its rhythm across the repeats of the audio.
  const std::string icy = BodyOf(Fetch(http.port(), "GET /radio HTTP/1.0\r\nIcy-MetaData: 1\r\n\r\n", 2000));
  // Exactly 16 bytes, hence a length byte of 1 and no padding. One period is 20 + 1 + 16 = 37
  // bytes. The audio repeats every 30 bytes and the metadata comes every 20, so the two drift
  // apart, and a count restarted with the audio would show.
  std::string t = "StreamTitle='T';";
  const std::string period = std::string(20, 'a') + '\x01' + t;
  ASSERT_GE(icy.size(), period.size() * 20);
  for (size_t i = 0; i < 20; ++i) EXPECT_EQ(icy.substr(i * period.size(), period.size()), period) << i;
  // The server side ends once the client has gone.
  EXPECT_TRUE(http.WaitServed(2, 3000));
}

TEST(HttpFixture, RawRepliesAreSentAsGivenAndTruncatedRepliesEndEarly) {
  HttpFixture http;
  const std::string raw = "HTTP/1.0 200 OK\r\nX-A: 1\r\n\r\nbody";
  http.AddRaw("/raw", raw, {1, 5, 17, 28});
  http.Add("/cut", [](const HttpFixture::Request&) {
    HttpFixture::Reply r;
    r.body = "0123456789";
    // The limit counts from the start of the reply, so the head's size plus 4 lets "0123" through
    // while the head still announces 10 bytes.
    r.truncateAt = static_cast<long long>(HttpFixture::ReplyHead(r).size()) + 4;
    return r;
  });
  http.Start();
  // Compares the head too: a raw reply must go out with nothing added, not even a Content-Length.
  EXPECT_EQ(Get(http.port(), "/raw"), raw);
  const std::string cut = Get(http.port(), "/cut");
  EXPECT_NE(cut.find("Content-Length: 10\r\n"), std::string::npos);
  EXPECT_EQ(BodyOf(cut), "0123");
}

TEST(HttpFixture, ByteRangeParserRejectsWhatServersReject) {
  // With a size of 5, a suffix of 10 is cut down to the whole file, 0 to 4. Refused are a start at
  // the size, an end before the start, more than one range, another unit, an empty suffix and
  // anything that is not a number.
  struct Case {
    const char* value;
    long long size;
    bool ok;
    long long first, last;
  } cases[] = {
      {"bytes=0-0", 5, true, 0, 0},   {"bytes=-10", 5, true, 0, 4},  {"bytes=1-", 5, true, 1, 4},
      {"bytes=5-", 5, false, 0, 0},   {"bytes=3-2", 5, false, 0, 0}, {"bytes=1-2,3-4", 5, false, 0, 0},
      {"items=1-2", 5, false, 0, 0},  {"bytes=-0", 5, false, 0, 0},  {"bytes=a-b", 5, false, 0, 0},
  };
  for (const Case& c : cases) {
    long long f = -1, l = -1;
    EXPECT_EQ(testsupport::ParseByteRange(c.value, c.size, f, l), c.ok) << c.value;
    // The two positions are compared only for accepted values; what they hold after a refusal is
    // left open.
    if (c.ok) {
      EXPECT_EQ(f, c.first) << c.value;
      EXPECT_EQ(l, c.last) << c.value;
    }
  }
}

}  // namespace
