#include "tests/support/SocksFixture.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace testsupport {

void SocksFixture::RequireLogin(std::string user, std::string password) {
  user_ = std::move(user);
  password_ = std::move(password);
  login_ = true;
}

std::vector<SocksFixture::Request> SocksFixture::Requests() const {
  std::lock_guard<std::mutex> lk(mu_);
  return requests_;
}

void SocksFixture::Record(const Request& r) {
  std::lock_guard<std::mutex> lk(mu_);
  requests_.push_back(r);
}

namespace {

// Only loopback targets are reached; names other than "localhost" are never looked up.
std::string LoopbackTarget(const std::string& host) {
  if (host == "localhost") return "127.0.0.1";
  in_addr a4;
  in6_addr a6;
  if (inet_pton(AF_INET, host.c_str(), &a4) == 1 && (ntohl(a4.s_addr) >> 24) == 127) return host;
  if (inet_pton(AF_INET6, host.c_str(), &a6) == 1 && IN6_IS_ADDR_LOOPBACK(&a6)) return host;
  return {};
}

}  // namespace

void SocksFixture::Serve(FixtureConn& c, int) {
  std::string b;
  if (!c.ReadExact(1, b)) return;
  Request r;
  r.version = static_cast<uint8_t>(b[0]);
  std::unique_ptr<FixtureConn> target;
  if (r.version == 4) {
    std::string head;
    if (!c.ReadExact(7, head)) return;
    r.port = static_cast<uint16_t>((static_cast<uint8_t>(head[1]) << 8) | static_cast<uint8_t>(head[2]));
    char ip[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, head.data() + 3, ip, sizeof ip);
    std::string uid;
    if (!c.ReadUntil(std::string(1, '\0'), uid)) return;
    r.user = uid.substr(0, uid.size() - 1);
    r.host = ip;
    // 4A: 0.0.0.x with x > 0 means "the name follows".
    if (head[3] == 0 && head[4] == 0 && head[5] == 0 && head[6] != 0) {
      std::string name;
      if (!c.ReadUntil(std::string(1, '\0'), name)) return;
      r.host = name.substr(0, name.size() - 1);
    }
    std::string addr = head[0] == 1 ? LoopbackTarget(r.host) : std::string();
    if (!addr.empty()) target = Dial(addr, r.port);
    r.granted = target != nullptr;
    Record(r);
    std::string reply("\x00", 1);
    reply += static_cast<char>(r.granted ? 90 : 91);
    reply.append(6, '\0');
    if (target && joinReply_ && target->Fill()) {
      reply += target->buffered;
      target->buffered.clear();
    }
    if (!c.Write(reply) || !target) return;
  } else if (r.version == 5) {
    std::string n, methods;
    if (!c.ReadExact(1, n) || !c.ReadExact(static_cast<uint8_t>(n[0]), methods)) return;
    const char want = login_ ? '\x02' : '\x00';
    if (methods.find(want) == std::string::npos) {
      Record(r);
      c.Write(std::string("\x05\xFF", 2));
      return;
    }
    if (!c.Write(std::string("\x05", 1) + want)) return;
    if (login_) {
      std::string ver, ulen, user, plen, pass;
      if (!c.ReadExact(1, ver) || !c.ReadExact(1, ulen) || !c.ReadExact(static_cast<uint8_t>(ulen[0]), user) ||
          !c.ReadExact(1, plen) || !c.ReadExact(static_cast<uint8_t>(plen[0]), pass))
        return;
      r.user = user;
      r.authenticated = user == user_ && pass == password_;
      if (!c.Write(std::string("\x01", 1) + (r.authenticated ? '\x00' : '\x01')) || !r.authenticated) {
        Record(r);
        return;
      }
    }
    std::string req;
    if (!c.ReadExact(4, req)) return;
    const uint8_t atyp = static_cast<uint8_t>(req[3]);
    std::string a;
    if (atyp == 1) {
      if (!c.ReadExact(4, a)) return;
      char ip[INET_ADDRSTRLEN];
      inet_ntop(AF_INET, a.data(), ip, sizeof ip);
      r.host = ip;
    } else if (atyp == 4) {
      if (!c.ReadExact(16, a)) return;
      char ip[INET6_ADDRSTRLEN];
      inet_ntop(AF_INET6, a.data(), ip, sizeof ip);
      r.host = ip;
    } else if (atyp == 3) {
      std::string len;
      if (!c.ReadExact(1, len) || !c.ReadExact(static_cast<uint8_t>(len[0]), a)) return;
      r.host = a;
    } else {
      return;
    }
    std::string port;
    if (!c.ReadExact(2, port)) return;
    r.port = static_cast<uint16_t>((static_cast<uint8_t>(port[0]) << 8) | static_cast<uint8_t>(port[1]));
    std::string addr = req[1] == 1 ? LoopbackTarget(r.host) : std::string();
    if (!addr.empty()) target = Dial(addr, r.port);
    r.granted = target != nullptr;
    Record(r);
    // Reply: granted (0), not allowed (2) for other targets, refused (5) when the dial failed.
    char rep = r.granted ? 0 : (addr.empty() ? 2 : 5);
    std::string reply("\x05", 1);
    reply += rep;
    reply += std::string("\x00\x01\x7f\x00\x00\x01\x00\x00", 8);
    if (target && joinReply_ && target->Fill()) {
      reply += target->buffered;
      target->buffered.clear();
    }
    if (!c.Write(reply) || !target) return;
  } else {
    return;
  }
  if (!c.buffered.empty() && !target->Write(c.buffered)) return;
  c.buffered.clear();
  Relay(c, *target);
}

// Copies both ways until one side closes, then closes the other.
void SocksFixture::Relay(FixtureConn& a, FixtureConn& b) {
  for (;;) {
    uint64_t now = NowMs();
    if (now >= deadline()) return;
    pollfd p[3] = {{a.fd(), POLLIN, 0}, {b.fd(), POLLIN, 0}, {stopFd(), POLLIN, 0}};
    int n = poll(p, 3, static_cast<int>(deadline() - now));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || p[2].revents) return;
    for (int i = 0; i < 2; ++i) {
      if (!p[i].revents) continue;
      FixtureConn& from = i == 0 ? a : b;
      FixtureConn& to = i == 0 ? b : a;
      char buf[16384];
      ssize_t got = ::recv(from.fd(), buf, sizeof buf, 0);
      if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (got <= 0) {
        to.Close();
        return;
      }
      if (!to.Write(std::string(buf, static_cast<size_t>(got)))) return;
    }
  }
}

}  // namespace testsupport
