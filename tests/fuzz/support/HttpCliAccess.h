// Puts an HTTP client where a reply begins and feeds it a server's bytes without a socket: the
// fuzz targets of the reply reader and of the handlers behind it.
#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>

#include "app/protocols/http/HttpProt.h"

struct THttpCliTestAccess {
  // Starts a request and puts the client where a reply begins: connected, head sent.
  static void BeginReply(THttpCli& c) {
    c.Guarded([&] { c.StartRequest(httpGET); });
    c.Guarded([&] { c.BeginReply(); });
  }
  static void SetSource(THttpCli& c, std::function<int(char*, int)> receive) { c.receive_ = std::move(receive); }
  static void DataEvent(THttpCli& c) {
    c.Guarded([&] { c.SocketDataAvailable(); });
  }
  static void CloseEvent(THttpCli& c) {
    c.Guarded([&] { c.SessionClosedEvent(0); });
  }
  static int Buffered(const THttpCli& c) { return c.rcvCount_; }
};

namespace fuzz {

// Hands reply to the client as its socket would, piece bytes at a time (0: as much as it asks
// for), repeating the data event while bytes wait and the request still reads; then the
// connection closes. check runs after every data event.
inline void FeedReply(THttpCli& c, std::string_view reply, size_t piece, const std::function<void()>& check = {}) {
  size_t pos = 0;
  THttpCliTestAccess::SetSource(c, [&](char* buf, int len) -> int {
    if (pos >= reply.size()) return -1;
    size_t n = std::min(static_cast<size_t>(len), reply.size() - pos);
    if (piece > 0) n = std::min(n, piece);
    memcpy(buf, reply.data() + pos, n);
    pos += n;
    return static_cast<int>(n);
  });
  while (pos < reply.size()) {
    const size_t before = pos;
    THttpCliTestAccess::DataEvent(c);
    if (check) check();
    if (pos == before) break;  // the request ended: nobody reads any more
  }
  THttpCliTestAccess::CloseEvent(c);
}

}  // namespace fuzz
