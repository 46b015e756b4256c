// An HTTP server on 127.0.0.1 for tests: one request per connection, answered from a table of
// routes and then closed (the client under test reads bodies to the end of the stream).
//
//   HttpFixture http;
//   http.AddFile("/f.bin", data);                   // 200, or 206 for "Range: bytes=..."
//   http.AddRedirect("/old", "/f.bin");             // 302 with a Location header
//   http.AddIcy("/radio", audio, 1000, {"A", "B"}); // "ICY 200 OK" with metadata for Icy-MetaData: 1
//   http.AddEndless("/live", "video/x-flv");        // a body that never ends
//   http.Start();                                   // then GET http://127.0.0.1:<port>/f.bin
//
// A request in absolute form ("GET http://host:port/path", as sent to a proxy) is routed by its
// path, so the fixture serves as an HTTP proxy as well. Every request is recorded.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/LoopbackServer.h"

namespace testsupport {

class HttpFixture : public LoopbackServer {
 public:
  struct Request {
    std::string method;
    std::string target;  // as sent
    std::string path;    // the target without scheme and authority
    std::string version;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string head;  // the whole request head as received
    int connection = 0;
    // The value of the first header of that name (any case); empty when absent.
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
  };

  struct Reply {
    std::string statusLine = "HTTP/1.1 200 OK";  // "ICY 200 OK" for a streaming server
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool contentLength = true;  // add "Content-Length" of body (never with more)
    // After body: the bytes this returns, call after call, until it returns nothing, the client
    // goes away, or the fixture stops (an endless body).
    std::function<std::string()> more;
    // When set, these bytes go out instead of the status line, headers and body.
    std::string raw;
    // Offsets into the whole reply (head and body) where it is cut into separate writes.
    std::vector<size_t> splitAt;
    // Bytes of the reply to send before the connection ends (-1: all). With reset the end is a
    // reset, otherwise a normal close.
    long long truncateAt = -1;
    bool reset = false;
    bool stall = false;  // send nothing and keep the connection open until the client closes
    // After the body: send nothing more and keep the connection open until the client closes (a
    // stream whose source went quiet).
    bool holdOpen = false;
  };

  using Handler = std::function<Reply(const Request&)>;

  explicit HttpFixture(int timeLimitMs = 10000) : LoopbackServer(timeLimitMs) {}
  ~HttpFixture() override { Stop(); }

  // Routes; a later route for the same path replaces the earlier one. Paths are matched with
  // their query first, then without it. Anything else gets 404.
  void Add(const std::string& path, Handler h);
  // A file with "Accept-Ranges: bytes"; "Range: bytes=F-L", "bytes=F-" and "bytes=-N" give 206
  // with "Content-Range: bytes F-L/T"; a range outside the file gives 416. With ranges false the
  // Range header is ignored (200, the whole file, no Accept-Ranges).
  void AddFile(const std::string& path, std::string body, std::string contentType = "application/octet-stream",
               bool ranges = true);
  void AddRedirect(const std::string& path, std::string location, int status = 302);
  // A SHOUTcast-style stream. A request with "Icy-MetaData: 1" gets "ICY 200 OK", "icy-metaint"
  // and the audio with a metadata block after every metaInt bytes (see IcyInterleave); other
  // requests get the plain audio. Endless streams repeat the audio (and the titles) forever.
  void AddIcy(const std::string& path, std::string audio, int metaInt, std::vector<std::string> titles,
              bool endless = false);
  // A body without length that never ends: the pattern again and again.
  void AddEndless(const std::string& path, std::string contentType, std::string pattern = "0123456789abcdef");
  // Sends these exact bytes (cut at the offsets) and closes.
  void AddRaw(const std::string& path, std::string bytes, std::vector<size_t> splitAt = {});

  std::vector<Request> Requests() const;
  // Requests for one path.
  std::vector<Request> RequestsFor(const std::string& path) const;

  // The head of a reply as the fixture sends it.
  static std::string ReplyHead(const Reply& r);
  // The audio with a metadata block after every metaInt bytes: one length byte (block size / 16)
  // and "StreamTitle='<title>';" padded with zeros to a multiple of 16. Blocks take the titles in
  // turn (again from the first after the last); an empty title gives a zero length byte (no
  // change).
  static std::string IcyInterleave(const std::string& audio, int metaInt, const std::vector<std::string>& titles);

 protected:
  void Serve(FixtureConn& c, int index) override;

 private:
  Handler Find(const std::string& path) const;
  void SendReply(FixtureConn& c, const Reply& r);

  mutable std::mutex mu_;
  std::map<std::string, Handler> routes_;
  std::vector<Request> requests_;
};

// Parses "bytes=F-L", "bytes=F-" or "bytes=-N" against a size: first and last byte. False when
// the header is not of that form or the range lies outside the file.
bool ParseByteRange(const std::string& value, long long size, long long& first, long long& last);

}  // namespace testsupport
