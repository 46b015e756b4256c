/*
 * Downloads one address into a file and keeps the counts by which the result is judged. Run
 * publishes its stack-local HTTP client in client_ while the request runs, so that Stop and Expire
 * can abort it from other threads. lock_ guards that pointer and done_, which settles whether an
 * expiry came in time.
 */
#include "app/media/MediaFetch.h"

#include <memory>

#include "app/core/Settings.h"
#include "app/protocols/http/HttpProt.h"
#include "platform/Streams.h"
#include "platform/Strings.h"

int64_t ContentLengthOfHeaderLine(const std::string& line) {
  const std::string t = Trim(line);
  if (UpperCase(t).find("CONTENT-LENGTH") == std::string::npos) return 0;
  const size_t colon = t.find(':');
  if (colon == std::string::npos) return 0;
  const int64_t n = StrToInt64Def(Trim(t.substr(colon + 1)), 0);
  return n > 0 ? n : 0;
}

bool FetchComplete(int64_t contentLength, int64_t received) {
  return received > 0 && (contentLength <= 0 || contentLength <= received);
}

bool TMediaFetch::Run() {
  ContentLength = 0;
  Received = 0;
  Status = 0;
  std::unique_ptr<TFileStream> out;
  try {
    out = std::make_unique<TFileStream>(File, fmCreate);
  } catch (const Exception&) {
    std::lock_guard<std::mutex> g(lock_);
    done_ = true;
    return false;
  }
  THttpCli cli;
  cli.SetMultiThreaded(true);
  cli.URL = URL;
  cli.Icy_MetaData = "1";
  cli.ContentRangeBegin = "0";
  // The stream is declared before the client, so it outlives the client that holds this pointer.
  cli.RcvdStream = out.get();
  if (UseProxy && UseProxyInHTTP != 0 && !HTTPProxyServer.empty() && !HTTPProxyPort.empty()) {
    cli.Proxy = HTTPProxyServer;
    cli.ProxyPort = HTTPProxyPort;
    cli.ProxyUsername = HTTPProxyUser;
    cli.ProxyPassword = HTTPProxyPass;
  }
  cli.OnHeaderData = [this](THttpCli* c) {
    const int64_t n = ContentLengthOfHeaderLine(c->LastResponse());
    if (n > 0) ContentLength = n;
  };
  // Taken when the header ends: the abort at a complete body reports a status of its own.
  cli.OnHeaderEnd = [this](THttpCli* c) { Status = c->StatusCode(); };
  cli.OnDocData = [this](THttpCli* c, const char*, int len) {
    Received += len;
    if (OnData) OnData();
    // A server may keep the connection open after the body, so a known length ends the request
    // here: 1000 of 1000 bytes aborts it.
    if (ContentLength > 0 && Received >= ContentLength) c->Abort();
  };
  {
    std::lock_guard<std::mutex> g(lock_);
    // Checked under the same lock that publishes client_, so a stop falls either before this test
    // or on a client it can abort.
    if (stopped_ || expired_) {
      done_ = true;
      return true;
    }
    client_ = &cli;
  }
  try {
    cli.Get();
  } catch (...) {
    // Judged by the byte counts alone.
  }
  std::lock_guard<std::mutex> g(lock_);
  // Cleared before the local client is destroyed, or a late Stop would reach a dead object.
  client_ = nullptr;
  done_ = true;
  return true;
}

void TMediaFetch::Stop() {
  std::lock_guard<std::mutex> g(lock_);
  stopped_ = true;
  if (client_) client_->Abort();
}

bool TMediaFetch::Expire() {
  std::lock_guard<std::mutex> g(lock_);
  if (done_) return false;
  expired_ = true;
  if (client_) client_->Abort();
  return true;
}
