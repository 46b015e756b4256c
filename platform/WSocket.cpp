#include "platform/WSocket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/Messages.h"

namespace {

// Messages of the socket's own window.
constexpr UINT kLookupDone = WM_USER + 1;    // wParam = job id
constexpr UINT kConnectError = WM_USER + 2;  // wParam = connection generation, lParam = error
constexpr UINT kPendingError = WM_USER + 3;  // wParam = connection generation
constexpr UINT kCrossClose = WM_USER + 4;
constexpr UINT kCrossAbort = WM_USER + 5;

std::mutex g_resolverMu;
TNameResolver g_resolver;

std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return s;
}

// "[::1]" names the numeric address ::1.
std::string StripBrackets(const std::string& h) {
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') return h.substr(1, h.size() - 2);
  return h;
}

bool IsIPv4(const std::string& s) {
  in_addr a;
  return inet_pton(AF_INET, s.c_str(), &a) == 1;
}

bool IsIPv6(const std::string& s) {
  in6_addr a;
  return inet_pton(AF_INET6, s.c_str(), &a) == 1;
}

bool IsNumeric(const std::string& s) { return IsIPv4(s) || IsIPv6(s); }

// A decimal port or a service name; -1 when neither (0 only when allowZero).
int ParsePort(const std::string& text, bool allowZero) {
  if (text.empty()) return -1;
  if (std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    if (text.size() > 5) return -1;
    int v = std::stoi(text);
    if (v > 65535 || (v == 0 && !allowZero)) return -1;
    return v;
  }
  servent se;
  servent* found = nullptr;
  char buf[1024];
  if (getservbyname_r(text.c_str(), "tcp", &se, buf, sizeof buf, &found) == 0 && found)
    return ntohs(static_cast<uint16_t>(found->s_port));
  return -1;
}

bool MakeSockaddr(const std::string& addr, int port, sockaddr_storage& sa, socklen_t& len) {
  memset(&sa, 0, sizeof sa);
  auto* v4 = reinterpret_cast<sockaddr_in*>(&sa);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&sa);
  if (inet_pton(AF_INET, addr.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<uint16_t>(port));
    len = sizeof(sockaddr_in);
    return true;
  }
  if (inet_pton(AF_INET6, addr.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<uint16_t>(port));
    len = sizeof(sockaddr_in6);
    return true;
  }
  return false;
}

std::string AddrText(const sockaddr_storage& sa) {
  char buf[INET6_ADDRSTRLEN] = {0};
  if (sa.ss_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(sa).sin_addr, buf, sizeof buf);
  else if (sa.ss_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(sa).sin6_addr, buf, sizeof buf);
  return buf;
}

int PortOf(const sockaddr_storage& sa) {
  if (sa.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(sa).sin_port);
  if (sa.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(sa).sin6_port);
  return 0;
}

int DefaultResolve(const std::string& host, std::vector<std::string>& addrs) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  int r = getaddrinfo(host.c_str(), nullptr, &hints, &res);
  if (r != 0) return WSocketErrorFromGai(r);
  std::vector<std::string> v4, v6;
  for (addrinfo* p = res; p; p = p->ai_next) {
    sockaddr_storage ss{};
    memcpy(&ss, p->ai_addr, std::min<size_t>(p->ai_addrlen, sizeof ss));
    std::string a = AddrText(ss);
    if (a.empty()) continue;
    auto& list = p->ai_family == AF_INET ? v4 : v6;
    if (std::find(list.begin(), list.end(), a) == list.end()) list.push_back(a);
  }
  freeaddrinfo(res);
  addrs = v4;
  addrs.insert(addrs.end(), v6.begin(), v6.end());
  return addrs.empty() ? WSANO_DATA : 0;
}

}  // namespace

int WSocketErrorFromErrno(int err) {
  switch (err) {
    case 0: return 0;
    case EINTR: return WSAEINTR;
    case EBADF: return 10009;
    case EACCES: case EPERM: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return WSAEINVAL;
    case EMFILE: case ENFILE: return 10024;
    case EAGAIN: return WSAEWOULDBLOCK;
    case EINPROGRESS: return WSAEINPROGRESS;
    case EALREADY: return 10037;
    case ENOTSOCK: return 10038;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return 10040;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case ESOCKTNOSUPPORT: return 10044;
    case EOPNOTSUPP: return 10045;
    case EPFNOSUPPORT: return 10046;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETRESET: return 10052;
    // A send on a connection that the peer has torn down.
    case ECONNABORTED: case EPIPE: return WSAECONNABORTED;
    case ECONNRESET: return WSAECONNRESET;
    case ENOBUFS: case ENOMEM: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return 10058;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case ELOOP: return 10062;
    case ENAMETOOLONG: return 10063;
    case EHOSTDOWN: return 10064;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    default: return 10107;  // a system call failed for a reason without a socket number
  }
}

int WSocketErrorFromGai(int r) {
  switch (r) {
    case 0: return 0;
    case EAI_NONAME: return WSAHOST_NOT_FOUND;
#ifdef EAI_NODATA
    case EAI_NODATA: return WSANO_DATA;
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY: return WSANO_DATA;
#endif
    case EAI_AGAIN: return WSATRY_AGAIN;
    case EAI_MEMORY: return 10055;
    case EAI_SYSTEM: return WSocketErrorFromErrno(errno);
    default: return WSANO_RECOVERY;
  }
}

std::string WSocketErrorDesc(int code) {
  switch (code) {
    case 0: return "No Error";
    case WSAEINTR: return "Interrupted system call";
    case 10009: return "Bad file number";
    case 10013: return "Permission denied";
    case 10014: return "Bad address";
    case WSAEINVAL: return "Invalid argument";
    case 10024: return "Too many open files";
    case WSAEWOULDBLOCK: return "Operation would block";
    case WSAEINPROGRESS: return "Operation now in progress";
    case 10037: return "Operation already in progress";
    case 10038: return "Socket operation on non-socket";
    case 10039: return "Destination address required";
    case 10040: return "Message too long";
    case 10041: return "Protocol wrong type for socket";
    case 10042: return "Protocol not available";
    case 10043: return "Protocol not supported";
    case 10044: return "Socket type not supported";
    case 10045: return "Operation not supported on socket";
    case 10046: return "Protocol family not supported";
    case WSAEAFNOSUPPORT: return "Address family not supported by protocol family";
    case WSAEADDRINUSE: return "Address already in use";
    case WSAEADDRNOTAVAIL: return "Address not available";
    case 10050: return "Network is down";
    case WSAENETUNREACH: return "Network is unreachable";
    case 10052: return "Network dropped connection on reset";
    case WSAECONNABORTED: return "Connection aborted";
    case WSAECONNRESET: return "Connection reset by peer";
    case 10055: return "No buffer space available";
    case 10056: return "Socket is already connected";
    case WSAENOTCONN: return "Socket is not connected";
    case 10058: return "Cannot send after socket shutdown";
    case WSAETIMEDOUT: return "Connection timed out";
    case WSAECONNREFUSED: return "Connection refused";
    case 10062: return "Too many levels of symbolic links";
    case 10063: return "File name too long";
    case 10064: return "Host is down";
    case WSAEHOSTUNREACH: return "No route to host";
    case 10107: return "System call failure";
    case WSAHOST_NOT_FOUND: return "Host not found";
    case WSATRY_AGAIN: return "Non-authoritative host not found";
    case WSANO_RECOVERY: return "Non-recoverable error";
    case WSANO_DATA: return "Valid name, no data record of requested type";
    case socksProtocolError: return "SOCKS protocol error";
    case socksVersionError: return "SOCKS server version mismatch";
    case socksAuthMethodError: return "SOCKS server accepts no offered authentication method";
    case socksAuthenticationFailed: return "SOCKS authentication failed";
    case socksGeneralFailure: return "General SOCKS server failure";
    case socksConnectionNotAllowed: return "Connection not allowed by SOCKS ruleset";
    case socksNetworkUnreachable: return "SOCKS: network unreachable";
    case socksHostUnreachable: return "SOCKS: host unreachable";
    case socksConnectionRefused: return "SOCKS: connection refused";
    case socksTtlExpired: return "SOCKS: TTL expired";
    case socksUnknownCommand: return "SOCKS: command not supported";
    case socksUnknownAddressType: return "SOCKS: address type not supported";
    case socksRequestRejected: return "SOCKS request rejected or failed";
    case socksIdentdError: return "SOCKS request rejected: identd failure";
    case socksBadTarget: return "SOCKS: the target cannot be named at this SOCKS level";
    default: return "Unknown Error";
  }
}

std::string WSocketErrorText(int code) {
  switch (code) {
    case WSAECONNREFUSED: return "Socket Error #10061, Connection refused by server";
    case WSAEADDRINUSE: return "Socket Error #10048, address in used";
    case WSAETIMEDOUT: return "Socket Error #10060, connect timeout";
    default: return "Socket Error #" + std::to_string(code);
  }
}

void SetNameResolver(TNameResolver resolver) {
  std::lock_guard<std::mutex> lk(g_resolverMu);
  g_resolver = std::move(resolver);
}

// One look-up: the resolver thread fills it and posts kLookupDone unless it was cancelled.
struct TWSocket::LookupJob {
  std::mutex mu;
  bool cancelled = false;
  uint64_t id = 0;
  HWND hwnd = 0;
  int error = 0;
  std::vector<std::string> addrs;
};

TWSocket::TWSocket() : owner_(GetCurrentThreadId()), alive_(std::make_shared<bool>(true)) {
  hwnd_ = AllocateHWnd([this, alive = alive_](HWND, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    if (!*alive) return 0;
    return WndProc(msg, wp, lp);
  });
}

TWSocket::~TWSocket() {
  *alive_ = false;
  if (job_) {
    std::lock_guard<std::mutex> lk(job_->mu);
    job_->cancelled = true;
  }
  if (OnOwnerThread()) {
    DropFd(false);
  } else if (fd_ >= 0) {
    // The watch lives in the owner's queue: let the owner remove it. Handlers that are still
    // queued see the cleared alive flag and do nothing.
    int fd = fd_;
    bool watched = watched_;
    if (!PostCall(owner_, [fd, watched] {
          if (watched) UnwatchFd(fd);
          ::close(fd);
        }))
      ::close(fd);
    fd_ = -1;
  }
  DeallocateHWnd(hwnd_);
}

bool TWSocket::OnOwnerThread() const { return GetCurrentThreadId() == owner_; }

bool TWSocket::Fire(const TSessionEvent& ev, WORD err) {
  if (!ev) return true;
  auto alive = alive_;
  TSessionEvent call = ev;  // the handler may replace the event while it runs
  call(this, err);
  return *alive;
}

void TWSocket::SetState(TSocketState s) {
  if (s == state_) return;
  TSocketState old = state_;
  state_ = s;
  if (OnChangeState) {
    TChangeStateEvent call = OnChangeState;
    call(this, old, s);
  }
}

LRESULT TWSocket::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case kLookupDone:
      LookupDone(static_cast<uint64_t>(wp));
      return 0;
    case kConnectError:
      if (static_cast<uint64_t>(wp) == connGen_ && state_ == wsConnecting) ConnectFailed(static_cast<int>(lp));
      return 0;
    case kPendingError:
      if (static_cast<uint64_t>(wp) == connGen_ && pendingCloseError_ != 0 && state_ == wsConnected && !paused_)
        RemoteClosed(pendingCloseError_);
      return 0;
    case kCrossClose:
      Close();
      return 0;
    case kCrossAbort:
      Abort();
      return 0;
    default:
      return 0;
  }
}

// --- Name look-up -------------------------------------------------------------------------------

void TWSocket::DnsLookup(const std::string& hostName) {
  std::string host = StripBrackets(hostName);
  if (host.empty()) throw ESocketException("DNS lookup: no host name given", WSAHOST_NOT_FOUND);
  if (job_) throw ESocketException("DNS lookup: a look-up is already running", WSAEINPROGRESS);
  StartLookup(host, Purpose::User);
}

bool TWSocket::DnsLookupRunning() const { return job_ && jobPurpose_ == Purpose::User; }

void TWSocket::StartLookup(const std::string& host, Purpose purpose) {
  auto job = std::make_shared<LookupJob>();
  job->id = nextJobId_++;
  job->hwnd = hwnd_;
  job_ = job;
  jobPurpose_ = purpose;
  if (IsNumeric(host)) {
    job->addrs.push_back(host);
    PostMessage(hwnd_, kLookupDone, static_cast<WPARAM>(job->id), 0);
    return;
  }
  TNameResolver resolver;
  {
    std::lock_guard<std::mutex> lk(g_resolverMu);
    resolver = g_resolver;
  }
  try {
    std::thread([job, host, resolver] {
      std::vector<std::string> addrs;
      int err = resolver ? resolver(host, addrs) : DefaultResolve(host, addrs);
      if (err == 0 && addrs.empty()) err = WSANO_DATA;
      std::lock_guard<std::mutex> lk(job->mu);
      job->error = err;
      job->addrs = std::move(addrs);
      if (!job->cancelled) PostMessage(job->hwnd, kLookupDone, static_cast<WPARAM>(job->id), 0);
    }).detach();
  } catch (const std::exception&) {
    job_.reset();
    throw ESocketException("DNS lookup: cannot start the resolver", 10055);
  }
}

void TWSocket::CancelDnsLookup() {
  if (!DnsLookupRunning()) return;
  {
    std::lock_guard<std::mutex> lk(job_->mu);
    job_->cancelled = true;
  }
  job_.reset();
  Fire(OnDnsLookupDone, WSAEINTR);
}

void TWSocket::LookupDone(uint64_t jobId) {
  if (!job_ || job_->id != jobId) return;
  auto job = job_;
  job_.reset();
  int err;
  std::vector<std::string> addrs;
  {
    std::lock_guard<std::mutex> lk(job->mu);
    err = job->error;
    addrs = job->addrs;
  }
  switch (jobPurpose_) {
    case Purpose::User:
      if (err == 0) {
        dnsResults_ = addrs;
        dnsResult_ = addrs.front();
      }
      Fire(OnDnsLookupDone, static_cast<WORD>(err));
      break;
    case Purpose::ConnectTarget:
      if (state_ != wsConnecting) return;
      if (err != 0) {
        ConnectFailed(err);
      } else {
        int port = ParsePort(viaSocks_ ? SocksPort : targetPort_, false);
        ConnectTo(addrs.front(), std::to_string(port));
      }
      break;
    case Purpose::Socks4Dest: {
      if (state_ != wsSocksConnected) return;
      if (err != 0) {
        SocksFail(err);
        return;
      }
      auto v4 = std::find_if(addrs.begin(), addrs.end(), IsIPv4);
      if (v4 == addrs.end()) {
        SocksFail(socksBadTarget);
        return;
      }
      socksDestAddr_ = *v4;
      SocksSendRequest();
      break;
    }
  }
}

// --- Connect ------------------------------------------------------------------------------------

void TWSocket::Connect() {
  if (state_ != wsClosed || fd_ >= 0) throw ESocketException("Connect: the socket is already in use", WSAEINVAL);
  if (job_) throw ESocketException("Connect: a name look-up is running", WSAEINPROGRESS);
  if (Lower(Proto) != "tcp") throw ESocketException("Connect: unsupported protocol '" + Proto + "'", 10043);
  std::string target = StripBrackets(Addr);
  if (target.empty()) throw ESocketException("Connect: no address given", 10039);
  int port = ParsePort(Port, false);
  if (port < 0) throw ESocketException("Connect: invalid port '" + Port + "'", WSAEINVAL);
  viaSocks_ = !SocksServer.empty();
  if (viaSocks_) {
    socksLevel_ = Upper(SocksLevel);
    if (socksLevel_ != "4" && socksLevel_ != "4A" && socksLevel_ != "5")
      throw ESocketException("Connect: invalid SOCKS level '" + SocksLevel + "'", WSAEINVAL);
    if (ParsePort(SocksPort, false) < 0)
      throw ESocketException("Connect: invalid SOCKS port '" + SocksPort + "'", WSAEINVAL);
  }
  targetHost_ = target;
  targetPort_ = std::to_string(port);
  lastError_ = 0;
  ++connGen_;
  closeReported_ = false;
  SetState(wsConnecting);
  std::string hop = viaSocks_ ? StripBrackets(SocksServer) : targetHost_;
  if (IsNumeric(hop))
    ConnectTo(hop, viaSocks_ ? std::to_string(ParsePort(SocksPort, false)) : targetPort_);
  else
    StartLookup(hop, Purpose::ConnectTarget);
}

void TWSocket::ConnectTo(const std::string& addr, const std::string& portText) {
  sockaddr_storage sa;
  socklen_t len;
  if (!MakeSockaddr(addr, std::stoi(portText), sa, len)) {
    DeferConnectError(WSAEINVAL);
    return;
  }
  int fd = ::socket(sa.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    DeferConnectError(WSocketErrorFromErrno(errno));
    return;
  }
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  const bool anyAddr = LocalAddr.empty() || LocalAddr == "0.0.0.0" || LocalAddr == "::";
  const int localPort = ParsePort(LocalPort.empty() ? "0" : LocalPort, true);
  if (localPort < 0) {
    ::close(fd);
    DeferConnectError(WSAEINVAL);
    return;
  }
  if (!anyAddr || localPort > 0) {
    sockaddr_storage la;
    socklen_t llen;
    std::string local = anyAddr ? (sa.ss_family == AF_INET ? "0.0.0.0" : "::") : StripBrackets(LocalAddr);
    if (!MakeSockaddr(local, localPort, la, llen) || la.ss_family != sa.ss_family) {
      ::close(fd);
      DeferConnectError(WSAEAFNOSUPPORT);
      return;
    }
    if (localPort > 0) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&la), llen) != 0) {
      int e = errno;
      ::close(fd);
      DeferConnectError(WSocketErrorFromErrno(e));
      return;
    }
  }
  fd_ = fd;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), len) != 0 && errno != EINPROGRESS) {
    int e = errno;
    DropFd(false);
    DeferConnectError(WSocketErrorFromErrno(e));
    return;
  }
  UpdateWatch();
}

// Connect failures are reported from the loop, as the system reports them for a connect in
// progress, so that the caller of Connect never sees its handler run inside the call.
void TWSocket::DeferConnectError(int err) {
  PostMessage(hwnd_, kConnectError, static_cast<WPARAM>(connGen_), static_cast<LPARAM>(err));
}

void TWSocket::ConnectFailed(int err) {
  if (job_ && jobPurpose_ != Purpose::User) {
    std::lock_guard<std::mutex> lk(job_->mu);
    job_->cancelled = true;
    job_.reset();
  }
  DropFd(false);
  socksPhase_ = SocksPhase::None;
  lastError_ = err;
  auto alive = alive_;
  SetState(wsClosed);
  if (!*alive) return;
  Fire(OnSessionConnected, static_cast<WORD>(err));
}

void TWSocket::ConnectCompleted() {
  int err = 0;
  socklen_t l = sizeof err;
  getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &l);
  if (err != 0) {
    ConnectFailed(WSocketErrorFromErrno(err));
    return;
  }
  auto alive = alive_;
  const uint64_t gen = connGen_;
  if (viaSocks_) {
    SetState(wsSocksConnected);
    if (!*alive || gen != connGen_) return;
    StartSocks();
    return;
  }
  SetState(wsConnected);
  if (!*alive || gen != connGen_) return;
  UpdateWatch();
  Fire(OnSessionConnected, 0);
}

// --- SOCKS ----------------------------------------------------------------------------------------

namespace platform_detail {

namespace {

// The size of a whole SOCKS 5 connect reply from its first 5 bytes (0: an unknown address type).
size_t Socks5ReplyLength(std::string_view head) {
  switch (static_cast<uint8_t>(head[3])) {
    case 1: return 4 + 4 + 2;
    case 3: return 5 + static_cast<uint8_t>(head[4]) + 2u;
    case 4: return 4 + 16 + 2;
    default: return 0;
  }
}

}  // namespace

size_t SocksReplySize(TSocksPhase phase) {
  switch (phase) {
    case TSocksPhase::Greeting:
    case TSocksPhase::Auth: return 2;
    case TSocksPhase::Reply4: return 8;
    case TSocksPhase::ReplyHead: return 5;
    default: return 0;
  }
}

TSocksVerdict JudgeSocksReply(TSocksPhase phase, std::string_view reply, bool usercodeOffered) {
  const auto fail = [](int code) { return TSocksVerdict{TSocksVerdict::Fail, code, 0}; };
  const auto next = [](TSocksVerdict::Next n) { return TSocksVerdict{n, 0, 0}; };
  const size_t size = phase == TSocksPhase::ReplyAddr ? (reply.size() >= 5 ? Socks5ReplyLength(reply) : 0)
                                                      : SocksReplySize(phase);
  if (size == 0 || reply.size() != size) return fail(socksProtocolError);
  const auto b = [&](size_t i) { return static_cast<uint8_t>(reply[i]); };
  switch (phase) {
    case TSocksPhase::Greeting:
      if (b(0) != 5) return fail(socksVersionError);
      if (b(1) == 0x00) return next(TSocksVerdict::SendRequest);
      if (b(1) == 0x02 && usercodeOffered) return next(TSocksVerdict::SendAuth);
      return fail(socksAuthMethodError);
    case TSocksPhase::Auth:
      if (b(0) != 1) return fail(socksProtocolError);
      if (b(1) != 0) return fail(socksAuthenticationFailed);
      return next(TSocksVerdict::SendRequest);
    case TSocksPhase::Reply4:
      if (b(0) != 0 && b(0) != 4) return fail(socksProtocolError);
      switch (b(1)) {
        case 90: return next(TSocksVerdict::Done);
        case 91: return fail(socksRequestRejected);
        case 92:
        case 93: return fail(socksIdentdError);
        default: return fail(socksProtocolError);
      }
    case TSocksPhase::ReplyHead: {
      if (b(0) != 5) return fail(socksVersionError);
      static const int kReplyErrors[] = {0,
                                         socksGeneralFailure,
                                         socksConnectionNotAllowed,
                                         socksNetworkUnreachable,
                                         socksHostUnreachable,
                                         socksConnectionRefused,
                                         socksTtlExpired,
                                         socksUnknownCommand,
                                         socksUnknownAddressType};
      if (b(1) != 0) return fail(b(1) <= 8 ? kReplyErrors[b(1)] : socksGeneralFailure);
      const size_t whole = Socks5ReplyLength(reply);
      if (whole == 0) return fail(socksProtocolError);
      return TSocksVerdict{TSocksVerdict::ReadAddress, 0, whole};
    }
    case TSocksPhase::ReplyAddr: return next(TSocksVerdict::Done);
    default: return fail(socksProtocolError);
  }
}

}  // namespace platform_detail


void TWSocket::StartSocks() {
  socksIn_.clear();
  if (socksLevel_ == "5") {
    std::string hello = SocksAuthentication == socksAuthenticateUsercode ? std::string("\x05\x02\x00\x02", 4)
                                                                          : std::string("\x05\x01\x00", 3);
    sendBuf_ += hello;
    socksPhase_ = SocksPhase::Greeting;
    socksNeed_ = platform_detail::SocksReplySize(socksPhase_);
    if (int err = FlushSend()) return SocksFail(err);
    UpdateWatch();
    return;
  }
  // SOCKS 4 needs the target's IPv4 address; 4A lets the proxy look names up.
  if (IsIPv4(targetHost_) || (socksLevel_ == "4A" && !IsIPv6(targetHost_))) {
    socksDestAddr_ = targetHost_;
    SocksSendRequest();
  } else if (IsIPv6(targetHost_)) {
    SocksFail(socksBadTarget);
  } else {
    socksPhase_ = SocksPhase::Request;
    UpdateWatch();
    StartLookup(targetHost_, Purpose::Socks4Dest);
  }
}

void TWSocket::SocksSendRequest() {
  const uint16_t port = static_cast<uint16_t>(std::stoi(targetPort_));
  std::string req;
  if (socksLevel_ == "5") {
    req = std::string("\x05\x01\x00", 3);
    in_addr a4;
    in6_addr a6;
    if (inet_pton(AF_INET, targetHost_.c_str(), &a4) == 1) {
      req += '\x01';
      req.append(reinterpret_cast<const char*>(&a4), 4);
    } else if (inet_pton(AF_INET6, targetHost_.c_str(), &a6) == 1) {
      req += '\x04';
      req.append(reinterpret_cast<const char*>(&a6), 16);
    } else {
      if (targetHost_.size() > 255) {
        SocksFail(socksBadTarget);
        return;
      }
      req += '\x03';
      req += static_cast<char>(targetHost_.size());
      req += targetHost_;
    }
    req += static_cast<char>(port >> 8);
    req += static_cast<char>(port & 0xFF);
    socksPhase_ = SocksPhase::ReplyHead;
    socksNeed_ = platform_detail::SocksReplySize(socksPhase_);
  } else {
    req = std::string("\x04\x01", 2);
    req += static_cast<char>(port >> 8);
    req += static_cast<char>(port & 0xFF);
    in_addr a4;
    const bool named = inet_pton(AF_INET, socksDestAddr_.c_str(), &a4) != 1;
    if (named) {
      req.append("\x00\x00\x00\x01", 4);  // 4A: "look the name below up"
    } else {
      req.append(reinterpret_cast<const char*>(&a4), 4);
    }
    req += SocksUsercode;
    req += '\0';
    if (named) {
      req += socksDestAddr_;
      req += '\0';
    }
    socksPhase_ = SocksPhase::Reply4;
    socksNeed_ = platform_detail::SocksReplySize(socksPhase_);
  }
  socksIn_.clear();
  sendBuf_ += req;
  int err = FlushSend();
  if (err != 0) {
    SocksFail(err);
    return;
  }
  UpdateWatch();
}

void TWSocket::SocksInput() {
  if (socksPhase_ == SocksPhase::None || socksPhase_ == SocksPhase::Request) {
    // Nothing is expected now (the target look-up runs); a close still ends the negotiation.
    char c;
    ssize_t n = ::recv(fd_, &c, 1, MSG_PEEK);
    if (n == 0) SocksFail(socksProtocolError);
    else if (n < 0 && errno != EAGAIN && errno != EINTR) SocksFail(WSocketErrorFromErrno(errno));
    else if (n > 0) SocksFail(socksProtocolError);
    return;
  }
  const uint64_t gen = connGen_;
  auto alive = alive_;
  // Only the proxy's own bytes are taken here: once the negotiation is done, what follows (a
  // server that speaks first) stays for the data events.
  while (*alive && gen == connGen_ && socksPhase_ != SocksPhase::None && socksPhase_ != SocksPhase::Request &&
         socksIn_.size() < socksNeed_) {
    char buf[300];
    size_t want = std::min(sizeof buf, socksNeed_ - socksIn_.size());
    ssize_t n = ::recv(fd_, buf, want, 0);
    if (n == 0) {
      SocksFail(socksProtocolError);
      return;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      SocksFail(WSocketErrorFromErrno(errno));
      return;
    }
    socksIn_.append(buf, static_cast<size_t>(n));
    if (socksIn_.size() == socksNeed_) SocksStep();
  }
}

void TWSocket::SocksStep() {
  const platform_detail::TSocksVerdict v =
      platform_detail::JudgeSocksReply(socksPhase_, socksIn_, SocksAuthentication == socksAuthenticateUsercode);
  switch (v.next) {
    case platform_detail::TSocksVerdict::Fail: return SocksFail(v.error);
    case platform_detail::TSocksVerdict::SendRequest: return SocksSendRequest();
    case platform_detail::TSocksVerdict::SendAuth: {
      if (SocksUsercode.size() > 255 || SocksPassword.size() > 255) return SocksFail(socksAuthenticationFailed);
      std::string auth;
      auth += '\x01';
      auth += static_cast<char>(SocksUsercode.size());
      auth += SocksUsercode;
      auth += static_cast<char>(SocksPassword.size());
      auth += SocksPassword;
      socksPhase_ = SocksPhase::Auth;
      socksNeed_ = platform_detail::SocksReplySize(socksPhase_);
      socksIn_.clear();
      sendBuf_ += auth;
      if (int err = FlushSend()) return SocksFail(err);
      UpdateWatch();
      return;
    }
    case platform_detail::TSocksVerdict::ReadAddress:
      socksPhase_ = SocksPhase::ReplyAddr;
      socksNeed_ = v.need;
      return;
    case platform_detail::TSocksVerdict::Done: return SocksDone();
  }
}

void TWSocket::SocksFail(int code) {
  auto alive = alive_;
  const uint64_t gen = connGen_;
  socksPhase_ = SocksPhase::None;
  if (OnSocksError) {
    TSocksErrorEvent call = OnSocksError;
    call(this, code, WSocketErrorDesc(code));
    if (!*alive || gen != connGen_) return;
  }
  ConnectFailed(code);
}

void TWSocket::SocksDone() {
  socksPhase_ = SocksPhase::None;
  socksIn_.clear();
  auto alive = alive_;
  const uint64_t gen = connGen_;
  SetState(wsConnected);
  if (!*alive || gen != connGen_) return;
  if (!Fire(OnSocksConnected, 0) || gen != connGen_) return;
  UpdateWatch();
  Fire(OnSessionConnected, 0);
}

// --- Data ---------------------------------------------------------------------------------------

void TWSocket::UpdateWatch() {
  if (fd_ < 0) return;
  uint32_t ev = 0;
  const bool sending = sendPos_ < sendBuf_.size();
  switch (state_) {
    case wsConnecting: ev = EPOLLOUT; break;
    case wsSocksConnected: ev = EPOLLIN | (sending ? EPOLLOUT : 0); break;
    case wsConnected:
      if (hupWhilePaused_ && paused_) return;
      // A peer's close is told apart from data by its own bit, so that readable data needs
      // no byte count before the data event.
      ev = (paused_ ? 0 : EPOLLIN | EPOLLRDHUP) | (sending ? EPOLLOUT : 0);
      break;
    case wsListening: ev = EPOLLIN; break;
    default: return;
  }
  if (!watched_) {
    auto alive = alive_;
    watched_ = WatchFd(fd_, ev, [this, alive](uint32_t events) {
      if (*alive) OnFd(events);
    });
  } else {
    ModifyFdWatch(fd_, ev);
  }
}

void TWSocket::OnFd(uint32_t events) {
  if (fd_ < 0) return;
  auto alive = alive_;
  const uint64_t gen = connGen_;
  switch (state_) {
    case wsConnecting:
      if (events & (EPOLLOUT | EPOLLERR | EPOLLHUP)) ConnectCompleted();
      return;
    case wsSocksConnected:
      if (events & EPOLLOUT) {
        if (int err = FlushSend()) return SocksFail(err);
        UpdateWatch();
      }
      if (events & (EPOLLIN | EPOLLERR | EPOLLHUP)) SocksInput();
      return;
    case wsConnected:
      if (events & EPOLLOUT) {
        if (int err = FlushSend()) {
          lastError_ = err;
          pendingCloseError_ = err;
          if (OnError) {
            TNotify call = OnError;
            call(this);
            if (!*alive || gen != connGen_) return;
          }
        }
        UpdateWatch();
      }
      if (events & (EPOLLIN | EPOLLERR | EPOLLHUP) || pendingCloseError_ != 0) HandleReadable(events);
      return;
    case wsListening:
      if (events & EPOLLIN) Fire(OnSessionAvailable, 0);
      return;
    default:
      return;
  }
}

void TWSocket::HandleReadable(uint32_t events) {
  if (paused_) {
    // epoll reports hang-ups whatever the interest; stop watching until Resume.
    if (events & (EPOLLERR | EPOLLHUP)) {
      if (watched_) UnwatchFd(fd_);
      watched_ = false;
      hupWhilePaused_ = true;
    }
    return;
  }
  if (pendingCloseError_ != 0) {
    RemoteClosed(pendingCloseError_);
    return;
  }
  auto alive = alive_;
  const uint64_t gen = connGen_;
  // Readable without a close or an error: bytes wait. Otherwise the byte count tells whether
  // any are left before the close.
  int avail = 0;
  if ((events & EPOLLIN) && !(events & (EPOLLRDHUP | EPOLLERR | EPOLLHUP))) avail = 1;
  else ioctl(fd_, FIONREAD, &avail);
  if (avail > 0) {
    const int rounds = (ComponentOptions & wsoNoReceiveLoop) ? 1 : 64;
    for (int i = 0; i < rounds; ++i) {
      readsInEvent_ = 0;
      if (!Fire(OnDataAvailable, 0) || gen != connGen_ || paused_) return;
      if (pendingCloseError_ != 0 || readsInEvent_ == 0 || i + 1 == rounds) return;
      avail = 0;
      ioctl(fd_, FIONREAD, &avail);
      if (avail <= 0) return;
    }
    return;
  }
  char c;
  ssize_t n = ::recv(fd_, &c, 1, MSG_PEEK);
  if (n == 0) {
    RemoteClosed(0);
  } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
    RemoteClosed(WSocketErrorFromErrno(errno));
  } else if (n < 0 && (events & (EPOLLERR | EPOLLHUP))) {
    int err = 0;
    socklen_t l = sizeof err;
    getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &l);
    RemoteClosed(WSocketErrorFromErrno(err));
  }
}

void TWSocket::RemoteClosed(int err) {
  lastError_ = err;
  auto alive = alive_;
  const uint64_t gen = connGen_;
  // A Close or Abort inside the handler ends the session without a second event.
  closeReported_ = true;
  try {
    Fire(OnSessionClosed, static_cast<WORD>(err));
  } catch (...) {
    if (*alive && gen == connGen_) CloseNow(false, false);  // the session is over either way
    throw;
  }
  if (!*alive || gen != connGen_) return;
  CloseNow(false, false);
}

int TWSocket::FlushSend() {
  while (sendPos_ < sendBuf_.size()) {
    ssize_t n = ::send(fd_, sendBuf_.data() + sendPos_, sendBuf_.size() - sendPos_, MSG_NOSIGNAL);
    if (n > 0) {
      sendPos_ += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    int err = WSocketErrorFromErrno(n < 0 ? errno : EPIPE);
    sendBuf_.clear();
    sendPos_ = 0;
    return err;
  }
  if (sendPos_ == sendBuf_.size()) {
    sendBuf_.clear();
    sendPos_ = 0;
  } else if (sendPos_ > 65536) {
    sendBuf_.erase(0, sendPos_);
    sendPos_ = 0;
  }
  return 0;
}

int TWSocket::Receive(void* buffer, int len) {
  if (fd_ < 0 || state_ != wsConnected) {
    lastError_ = WSAENOTCONN;
    return -1;
  }
  if (len <= 0) return 0;
  for (;;) {
    ssize_t n = ::recv(fd_, buffer, static_cast<size_t>(len), 0);
    if (n > 0) {
      ++readsInEvent_;
      return static_cast<int>(n);
    }
    if (n == 0) return 0;  // the close event follows
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      lastError_ = WSAEWOULDBLOCK;
      return -1;
    }
    lastError_ = WSocketErrorFromErrno(errno);
    if (pendingCloseError_ == 0) {
      pendingCloseError_ = lastError_;
      PostMessage(hwnd_, kPendingError, static_cast<WPARAM>(connGen_), 0);
    }
    return -1;
  }
}

std::string TWSocket::ReceiveStr() {
  std::string out;
  char buf[8192];
  for (;;) {
    int n = Receive(buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

int TWSocket::Send(const void* data, int len) {
  if (fd_ < 0 || state_ != wsConnected) {
    lastError_ = WSAENOTCONN;
    return -1;
  }
  if (pendingCloseError_ != 0) {
    lastError_ = pendingCloseError_;
    return -1;
  }
  if (len <= 0) return 0;
  sendBuf_.append(static_cast<const char*>(data), static_cast<size_t>(len));
  if (int err = FlushSend()) {
    lastError_ = err;
    pendingCloseError_ = err;
    PostMessage(hwnd_, kPendingError, static_cast<WPARAM>(connGen_), 0);
    return -1;
  }
  UpdateWatch();
  return len;
}

int TWSocket::SendStr(const std::string& s) { return Send(s.data(), static_cast<int>(s.size())); }

// --- Close, abort, pause ----------------------------------------------------------------------

void TWSocket::DropFd(bool abortive) {
  if (fd_ >= 0) {
    if (watched_) UnwatchFd(fd_);
    if (abortive) {
      linger lg{1, 0};
      setsockopt(fd_, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    }
    ::close(fd_);
  }
  fd_ = -1;
  watched_ = false;
  ++connGen_;
  sendBuf_.clear();
  sendPos_ = 0;
  pendingCloseError_ = 0;
  hupWhilePaused_ = false;
}

void TWSocket::CloseNow(bool abortive, bool fireEvent) {
  const TSocketState old = state_;
  const bool hadSession = old == wsConnecting || old == wsSocksConnected || old == wsConnected;
  if (job_ && jobPurpose_ != Purpose::User) {
    std::lock_guard<std::mutex> lk(job_->mu);
    job_->cancelled = true;
    job_.reset();
  }
  if (!abortive && old == wsConnected && fd_ >= 0) FlushSend();  // last chance for queued bytes
  DropFd(abortive);
  socksPhase_ = SocksPhase::None;
  auto alive = alive_;
  SetState(wsClosed);
  if (!*alive) return;
  if (fireEvent && hadSession && !closeReported_) {
    closeReported_ = true;
    Fire(OnSessionClosed, 0);
  }
}

void TWSocket::Close() {
  if (!OnOwnerThread()) {
    PostMessage(hwnd_, kCrossClose, 0, 0);
    return;
  }
  CloseNow(false, true);
}

void TWSocket::Abort() {
  if (!OnOwnerThread()) {
    PostMessage(hwnd_, kCrossAbort, 0, 0);
    return;
  }
  auto alive = alive_;
  CancelDnsLookup();
  if (!*alive) return;
  CloseNow(true, true);
}

void TWSocket::Pause() {
  if (paused_) return;
  paused_ = true;
  if (state_ == wsConnected) UpdateWatch();
}

void TWSocket::Resume() {
  if (!paused_) return;
  paused_ = false;
  if (state_ != wsConnected || fd_ < 0) return;
  if (hupWhilePaused_) {
    hupWhilePaused_ = false;
    watched_ = false;
  }
  UpdateWatch();
  if (pendingCloseError_ != 0) PostMessage(hwnd_, kPendingError, static_cast<WPARAM>(connGen_), 0);
}

void TWSocket::SetLingerOption() {
  if (fd_ < 0 || LingerOnOff == wsLingerNoSet) return;
  linger lg{LingerOnOff == wsLingerOn ? 1 : 0, LingerTimeout};
  setsockopt(fd_, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
}

// --- Listening ----------------------------------------------------------------------------------

void TWSocket::Listen() {
  if (state_ != wsClosed || fd_ >= 0) throw ESocketException("Listen: the socket is already in use", WSAEINVAL);
  std::string local = StripBrackets(LocalAddr.empty() ? "0.0.0.0" : LocalAddr);
  int port = ParsePort(LocalPort.empty() ? "0" : LocalPort, true);
  sockaddr_storage la;
  socklen_t llen;
  if (port < 0 || !MakeSockaddr(local, port, la, llen))
    throw ESocketException("Listen: invalid local address or port", WSAEINVAL);
  int fd = ::socket(la.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) throw ESocketException("Listen: cannot create the socket", WSocketErrorFromErrno(errno));
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&la), llen) != 0 || ::listen(fd, 5) != 0) {
    int code = WSocketErrorFromErrno(errno);
    ::close(fd);
    lastError_ = code;
    throw ESocketException("Listen: " + WSocketErrorDesc(code) + " (Error #" + std::to_string(code) + ")", code);
  }
  fd_ = fd;
  ++connGen_;
  SetState(wsListening);
  UpdateWatch();
}

int TWSocket::Accept() {
  if (fd_ < 0 || state_ != wsListening) return -1;
  int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) lastError_ = WSocketErrorFromErrno(errno);
  return fd;
}

void TWSocket::Dup(int fd) {
  if (state_ != wsClosed || fd_ >= 0) throw ESocketException("Dup: the socket is already in use", WSAEINVAL);
  fd_ = fd;
  ++connGen_;
  closeReported_ = false;
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  SetState(wsConnected);
  UpdateWatch();
}

// --- Loop and addresses -------------------------------------------------------------------------

bool TWSocket::ProcessMessages() { return ::ProcessMessages(); }

void TWSocket::MessageLoop() { ::MessageLoop(); }

namespace {

// The address of either end of a descriptor (getpeername or getsockname); false when it has none.
bool EndOf(int fd, bool peer, sockaddr_storage& sa) {
  socklen_t l = sizeof sa;
  sa = {};
  if (fd < 0) return false;
  return (peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&sa), &l)
               : getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &l)) == 0;
}

}  // namespace

std::string TWSocket::GetPeerAddr() const {
  sockaddr_storage sa;
  return EndOf(fd_, true, sa) ? AddrText(sa) : std::string();
}

std::string TWSocket::GetPeerPort() const {
  sockaddr_storage sa;
  return EndOf(fd_, true, sa) ? std::to_string(PortOf(sa)) : std::string();
}

std::string TWSocket::GetXAddr() const {
  sockaddr_storage sa;
  return EndOf(fd_, false, sa) ? AddrText(sa) : std::string();
}

std::string TWSocket::GetXPort() const {
  sockaddr_storage sa;
  return EndOf(fd_, false, sa) ? std::to_string(PortOf(sa)) : std::string();
}
