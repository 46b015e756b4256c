// The HTTP client's reply reader gets whatever a server sends. The bytes are fed to a client that
// waits for a reply, in pieces as a socket hands them over, and then the connection closes.
// Whatever the bytes: no crash, the buffer bound holds, the events keep their order, and the
// address the client shows never carries the login it was given, nor does it go to another host.
//
// Input: byte 0 picks the piece size (0 = everything at once), byte 1 bit 0 asks for a proxy,
// the rest is the reply. Nothing touches the network: the client's messages (the next look-up of
// a followed Location among them) are never handled while it lives.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "app/protocols/http/HttpProt.h"
#include "platform/Messages.h"
#include "platform/Streams.h"
#include "tests/fuzz/support/HttpCliAccess.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

constexpr const char* kUser = "zq7user";
constexpr const char* kPassword = "zq7pass";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t piece = data[0];
  const bool proxy = data[1] & 1;
  const std::string_view reply(reinterpret_cast<const char*>(data) + 2, size - 2);
  // A host name never reaches a resolver: the addresses are numeric.
  SetNameResolver([](const std::string&, std::vector<std::string>&) { return WSAHOST_NOT_FOUND; });
  {
    THttpCli c;
    c.URL = "http://127.0.0.1:8080/dir/page.exe";
    if (proxy) c.Proxy = "127.0.0.2:3128";
    c.Username = kUser;
    c.Password = kPassword;
    TMemoryStream stream;
    c.RcvdStream = &stream;

    int headerBegin = 0, headerEnd = 0, docBegin = 0, docEnd = 0;
    size_t bodyBytes = 0;
    c.OnHeaderBegin = [&](THttpCli*) { ++headerBegin; };
    c.OnHeaderData = [&](THttpCli* s) {
      Check(headerBegin == 1 && headerEnd == 0);
      Check(s->LastResponse().size() < static_cast<size_t>(THttpCli::kBufferSize));
    };
    c.OnHeaderEnd = [&](THttpCli*) { ++headerEnd; };
    c.OnDocBegin = [&](THttpCli*) {
      Check(headerEnd == 1);
      ++docBegin;
    };
    c.OnDocData = [&](THttpCli*, const char*, int len) {
      // What came with the header is at most the header buffer, a later read at most one body
      // block.
      Check(docBegin == 1 && len > 0 && len <= THttpCli::kBodyBlockSize);
      bodyBytes += static_cast<size_t>(len);
    };
    c.OnDocEnd = [&](THttpCli*) { ++docEnd; };

    THttpCliTestAccess::BeginReply(c);
    fuzz::FeedReply(c, reply, piece, [&] { Check(THttpCliTestAccess::Buffered(c) <= THttpCli::kBufferSize); });

    Check(headerBegin <= 1 && headerEnd <= 1 && docBegin <= 1 && docEnd <= docBegin);
    Check(bodyBytes <= reply.size());
    Check(static_cast<size_t>(stream.Size()) == bodyBytes);
    Check(c.StatusCode() >= 0 && c.StatusCode() <= 999);
    const std::string& loc = c.Location();
    Check(loc.find(kPassword) == std::string::npos || reply.find(kPassword) != std::string::npos);
    if (loc != c.URL) {
      const size_t auth = loc.find("://");
      if (auth != std::string::npos) {
        const size_t end = loc.find_first_of("/?#", auth + 3);
        Check(loc.substr(auth + 3, end == std::string::npos ? std::string::npos : end - auth - 3).find('@') ==
              std::string::npos);
      }
    }
    // The login goes to another host only when the Location names one of its own.
    if (!SameText(c.TargetHost(), "127.0.0.1")) Check(c.Username != kUser || reply.find(kUser) != std::string::npos);
  }
  // The client's windows are gone: what it had posted is dropped here.
  ProcessMessages();
  SetNameResolver(nullptr);
  return 0;
}
