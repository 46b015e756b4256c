/*
 * Answers HTTP requests from a table of handlers keyed by path. Serve reads one request head,
 * records it, finds the handler and passes its Reply to SendReply, which writes it with whatever
 * cuts, stalls or resets it asks for; a connection carries one request. The Add methods only build
 * handlers, from plain files to endless ICY streams. mu_ guards the routes and the recorded
 * requests, and handlers run without it.
 */
#include "tests/support/HttpFixture.h"

#include <algorithm>
#include <cctype>
#include <memory>

namespace testsupport {

namespace {

std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// The limit of 18 digits lets callers use std::stoll without overflow.
bool AllDigits(const std::string& s) {
  return !s.empty() && s.size() <= 18 &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Cuts the stream of a running ICY reply into audio and metadata blocks; its state carries over
// from one piece of audio to the next.
class IcyWriter {
 public:
  IcyWriter(int metaInt, std::vector<std::string> titles) : metaInt_(metaInt), titles_(std::move(titles)) {}

  // Copies audio up to the next metadata point, adds a block there and goes on. With an interval
  // of 8, a first piece of 20 bytes gives 8, block, 8, block, 4; the next piece then has 4 bytes
  // to go before its block. An interval of 0 or less passes the audio through.
  std::string Feed(const std::string& audio) {
    if (metaInt_ <= 0) return audio;
    std::string out;
    size_t pos = 0;
    while (pos < audio.size()) {
      const size_t take = std::min(audio.size() - pos, static_cast<size_t>(metaInt_) - sinceMeta_);
      out.append(audio, pos, take);
      pos += take;
      sinceMeta_ += take;
      if (sinceMeta_ == static_cast<size_t>(metaInt_)) {
        sinceMeta_ = 0;
        out += NextBlock();
      }
    }
    return out;
  }

 private:
  // A block is a length byte, counted in units of 16, and the text padded with NULs. The title
  // "Song" makes 19 characters, so 2 units: the byte 2 and 32 bytes of text. Titles repeat in a
  // circle, and an empty one gives a single zero byte, meaning no metadata.
  std::string NextBlock() {
    std::string title = titles_.empty() ? std::string() : titles_[next_++ % titles_.size()];
    if (title.empty()) return std::string(1, '\0');
    std::string text = "StreamTitle='" + title + "';";
    // The length must fit one byte, so text beyond 255 * 16 = 4080 bytes is cut.
    const size_t blocks = std::min<size_t>((text.size() + 15) / 16, 255);
    text.resize(blocks * 16, '\0');
    return std::string(1, static_cast<char>(blocks)) + text;
  }

  int metaInt_;
  std::vector<std::string> titles_;
  size_t sinceMeta_ = 0;
  size_t next_ = 0;
};

}  // namespace

// Names compare without regard to case, and the first match wins. A missing header and an empty
// one both give an empty string; HasHeader tells them apart.
std::string HttpFixture::Request::Header(const std::string& name) const {
  const std::string want = Lower(name);
  for (const auto& [k, v] : headers)
    if (Lower(k) == want) return v;
  return {};
}

bool HttpFixture::Request::HasHeader(const std::string& name) const {
  const std::string want = Lower(name);
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return Lower(h.first) == want; });
}

// Parses a single range into inclusive positions. For a size of 1000, "bytes=500-" gives 500 to
// 999, "bytes=900-2000" gives 900 to 999 and "bytes=-200" gives 800 to 999. Lists of ranges, bad
// numbers and ranges that start past the end return false, and first and last are then not to be
// used.
bool ParseByteRange(const std::string& value, long long size, long long& first, long long& last) {
  std::string v = Trim(value);
  if (Lower(v.substr(0, 6)) != "bytes=") return false;
  v = Trim(v.substr(6));
  const size_t dash = v.find('-');
  if (dash == std::string::npos || v.find(',') != std::string::npos) return false;
  const std::string a = Trim(v.substr(0, dash)), b = Trim(v.substr(dash + 1));
  if (a.empty()) {
    if (!AllDigits(b) || size == 0) return false;
    const long long n = std::stoll(b);
    if (n == 0) return false;
    // A suffix longer than the file means the whole file.
    first = std::max(0LL, size - n);
    last = size - 1;
    return true;
  }
  if (!AllDigits(a) || (!b.empty() && !AllDigits(b))) return false;
  first = std::stoll(a);
  last = b.empty() ? size - 1 : std::min(std::stoll(b), size - 1);
  return first < size && first <= last;
}

void HttpFixture::Add(const std::string& path, Handler h) {
  std::lock_guard<std::mutex> lk(mu_);
  routes_[path] = std::move(h);
}

void HttpFixture::AddFile(const std::string& path, std::string body, std::string contentType, bool ranges) {
  // Shared, because handlers are copied on each lookup and the body would be copied along with
  // them.
  auto data = std::make_shared<std::string>(std::move(body));
  Add(path, [data, contentType, ranges](const Request& rq) {
    Reply r;
    r.headers.push_back({"Content-Type", contentType});
    const std::string range = rq.Header("Range");
    if (!ranges || range.empty()) {
      if (ranges) r.headers.push_back({"Accept-Ranges", "bytes"});
      r.body = *data;
      return r;
    }
    long long first = 0, last = 0;
    const long long size = static_cast<long long>(data->size());
    // A range that can't be parsed gets the same 416 as one outside the file.
    if (!ParseByteRange(range, size, first, last)) {
      r.statusLine = "HTTP/1.1 416 Requested Range Not Satisfiable";
      r.headers.push_back({"Content-Range", "bytes */" + std::to_string(size)});
      return r;
    }
    r.statusLine = "HTTP/1.1 206 Partial Content";
    r.headers.push_back({"Accept-Ranges", "bytes"});
    r.headers.push_back(
        {"Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size)});
    r.body = data->substr(static_cast<size_t>(first), static_cast<size_t>(last - first + 1));
    return r;
  });
}

void HttpFixture::AddRedirect(const std::string& path, std::string location, int status) {
  Add(path, [location, status](const Request&) {
    Reply r;
    // Any status but 301 gets the reason "Found".
    r.statusLine = "HTTP/1.1 " + std::to_string(status) + (status == 301 ? " Moved Permanently" : " Found");
    r.headers.push_back({"Location", location});
    r.headers.push_back({"Content-Type", "text/html"});
    r.body = "<html><body>Moved</body></html>";
    return r;
  });
}

void HttpFixture::AddIcy(const std::string& path, std::string audio, int metaInt, std::vector<std::string> titles,
                         bool endless) {
  auto a = std::make_shared<std::string>(std::move(audio));
  Add(path, [a, metaInt, titles, endless](const Request& rq) {
    Reply r;
    // Metadata is mixed in only if the client asked for it with the value 1; others get plain
    // audio under the default status line.
    const bool meta = Trim(rq.Header("Icy-MetaData")) == "1" && metaInt > 0;
    // No length is announced, so the client must read until the connection ends.
    r.contentLength = false;
    if (meta) {
      r.statusLine = "ICY 200 OK";
      r.headers.push_back({"icy-name", "Loopback Radio"});
      r.headers.push_back({"icy-metaint", std::to_string(metaInt)});
    }
    r.headers.push_back({"Content-Type", "audio/mpeg"});
    if (!endless) {
      r.body = meta ? IcyInterleave(*a, metaInt, titles) : *a;
      return r;
    }
    // The stream's state runs on from one repetition of the audio to the next.
    auto writer = std::make_shared<IcyWriter>(meta ? metaInt : 0, titles);
    r.more = [writer, a, meta] { return meta ? writer->Feed(*a) : *a; };
    return r;
  });
}

void HttpFixture::AddEndless(const std::string& path, std::string contentType, std::string pattern) {
  Add(path, [contentType, pattern](const Request&) {
    Reply r;
    r.headers.push_back({"Content-Type", contentType});
    r.contentLength = false;
    // Holds whole repeats of the pattern, so it runs on unbroken where blocks join: 10 bytes grow
    // to 16390.
    std::string block;
    while (block.size() < 16384) block += pattern;
    r.more = [block] { return block; };
    return r;
  });
}

void HttpFixture::AddRaw(const std::string& path, std::string bytes, std::vector<size_t> splitAt) {
  Add(path, [bytes, splitAt](const Request&) {
    Reply r;
    r.raw = bytes;
    r.splitAt = splitAt;
    return r;
  });
}

std::vector<HttpFixture::Request> HttpFixture::Requests() const {
  std::lock_guard<std::mutex> lk(mu_);
  return requests_;
}

std::vector<HttpFixture::Request> HttpFixture::RequestsFor(const std::string& path) const {
  std::vector<Request> out;
  for (auto& r : Requests())
    if (r.path == path) out.push_back(r);
  return out;
}

std::string HttpFixture::ReplyHead(const Reply& r) {
  std::string head = r.statusLine + "\r\n";
  for (const auto& [k, v] : r.headers) head += k + ": " + v + "\r\n";
  // A streamed reply never announces a length, whatever contentLength says.
  if (r.contentLength && !r.more) head += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
  head += "\r\n";
  return head;
}

std::string HttpFixture::IcyInterleave(const std::string& audio, int metaInt, const std::vector<std::string>& titles) {
  IcyWriter w(metaInt, titles);
  return w.Feed(audio);
}

// The path with its query is tried first, then without it, so "/a?x=1" can have its own handler or
// fall back to "/a". A copy is returned so that the handler runs outside the lock. An empty
// handler means no route.
HttpFixture::Handler HttpFixture::Find(const std::string& path) const {
  std::lock_guard<std::mutex> lk(mu_);
  auto it = routes_.find(path);
  if (it == routes_.end()) it = routes_.find(path.substr(0, path.find('?')));
  return it == routes_.end() ? Handler() : it->second;
}

// The options apply in a fixed order: stall sends nothing at all, raw replaces head and body, and
// a truncated reply ends there without reaching more or holdOpen. holdOpen in turn comes before
// reset, which is then not used.
void HttpFixture::SendReply(FixtureConn& c, const Reply& r) {
  if (r.stall) {
    c.WaitPeerClose();
    return;
  }
  std::string bytes = r.raw.empty() ? ReplyHead(r) + r.body : r.raw;
  // Counts from the first byte of the head, not of the body. Content-Length was already written
  // for the full body, so the client sees a reply that ends too early.
  if (r.truncateAt >= 0 && static_cast<size_t>(r.truncateAt) < bytes.size()) {
    bytes.resize(static_cast<size_t>(r.truncateAt));
    if (!(r.splitAt.empty() ? c.Write(bytes) : c.WriteSplit(bytes, r.splitAt))) return;
    if (r.reset) c.Reset();
    return;
  }
  if (!(r.splitAt.empty() ? c.Write(bytes) : c.WriteSplit(bytes, r.splitAt))) return;
  if (r.more) {
    // Until the client goes away, the fixture stops or its time is up.
    for (;;) {
      if (stopping()) return;
      const std::string next = r.more();
      // An empty piece ends the stream, and holdOpen or reset still apply after it.
      if (next.empty()) break;
      if (!c.Write(next)) return;
    }
  }
  if (r.holdOpen) {
    c.WaitPeerClose();
    return;
  }
  if (r.reset) c.Reset();
}

void HttpFixture::Serve(FixtureConn& c, int index) {
  std::string head;
  if (!c.ReadUntil("\r\n\r\n", head)) return;
  Request rq;
  rq.head = head;
  rq.connection = index;
  size_t lineEnd = head.find("\r\n");
  const std::string requestLine = head.substr(0, lineEnd);
  size_t sp1 = requestLine.find(' ');
  size_t sp2 = requestLine.rfind(' ');
  // The request line needs two separate spaces; with just one, both searches find the same
  // position. Such a request gets 400 and isn't recorded.
  if (sp1 == std::string::npos || sp2 == sp1) {
    c.Write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
    return;
  }
  rq.method = requestLine.substr(0, sp1);
  rq.target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
  rq.version = requestLine.substr(sp2 + 1);
  rq.path = rq.target;
  const size_t scheme = rq.path.find("://");
  if (scheme != std::string::npos && scheme < rq.path.find('/')) {
    const size_t slash = rq.path.find('/', scheme + 3);
    rq.path = slash == std::string::npos ? "/" : rq.path.substr(slash);
  }
  size_t pos = lineEnd + 2;
  while (pos < head.size()) {
    size_t e = head.find("\r\n", pos);
    if (e == std::string::npos || e == pos) break;
    const std::string line = head.substr(pos, e - pos);
    pos = e + 2;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    rq.headers.push_back({line.substr(0, colon), Trim(line.substr(colon + 1))});
  }
  {
    // Recorded before the handler runs, so a test can see the request even if its reply stalls.
    std::lock_guard<std::mutex> lk(mu_);
    requests_.push_back(rq);
  }
  Handler h = Find(rq.path);
  Reply r;
  if (h) {
    r = h(rq);
  } else {
    r.statusLine = "HTTP/1.1 404 Not Found";
    r.headers.push_back({"Content-Type", "text/html"});
    r.body = "<html><body>Not Found</body></html>";
  }
  SendReply(c, r);
}

}  // namespace testsupport
