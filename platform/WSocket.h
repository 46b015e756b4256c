// An event-driven TCP socket whose events all run in the thread that created it.
//
// The socket is non-blocking and watched by its owner thread's message queue: name look-ups,
// connects, arriving data and closes are delivered as events while that thread pumps its
// messages (MessageLoop, ProcessMessages, or any loop of the platform). Errors carry Winsock
// numbers (10061 refused, 10060 timed out, 10053 aborted, 11001 host not found ...), because the
// download engine's handlers and log texts are written against those numbers.
//
// Threads: every member is for the owner thread, except Abort and Close, which may be called from
// any thread (they are carried out in the owner thread, which they wake), and Handle, whose
// window may receive WM_QUIT from anywhere to end a MessageLoop of the owner.
//
// Events and their order:
// - DnsLookup ends with one OnDnsLookupDone (0 and DnsResult set, or a Winsock error); a
//   cancelled look-up ends with OnDnsLookupDone(WSAEINTR) fired inside CancelDnsLookup.
// - Connect ends with one OnSessionConnected: 0 when the session is up (after the SOCKS
//   negotiation, which reports OnSocksConnected or OnSocksError first), else the error; a failed
//   connect leaves the socket closed without an OnSessionClosed.
// - OnDataAvailable is level-triggered: it fires again while received bytes remain unread.
// - OnSessionClosed fires once per session (a Close or Abort inside it adds no second one): when
//   the peer closed or the connection failed, the state is still wsConnected during the event
//   (the socket closes right after it, after every received byte was offered to
//   OnDataAvailable); when Close or Abort ended the session, the state is already wsClosed.
// - A handler may free the socket, close it or start the next request. An exception it raises
//   passes out of the message loop that dispatched the event; the socket keeps its state, except
//   that after a close event the socket is closed all the same.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/Types.h"
#include "platform/detail/SocksReply.h"

// Winsock error numbers used by the system; every one is at least WSABASEERR.
constexpr int WSABASEERR = 10000;
constexpr int WSAEINTR = 10004;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAEHOSTUNREACH = 10065;
constexpr int WSAHOST_NOT_FOUND = 11001;
constexpr int WSATRY_AGAIN = 11002;
constexpr int WSANO_RECOVERY = 11003;
constexpr int WSANO_DATA = 11004;

// Errors of the SOCKS negotiation (reported by OnSocksError and then OnSessionConnected).
constexpr int socksProtocolError = 20001;         // the proxy's reply breaks the protocol
constexpr int socksVersionError = 20002;          // the proxy speaks another SOCKS version
constexpr int socksAuthMethodError = 20003;       // no offered authentication method accepted
constexpr int socksAuthenticationFailed = 20004;  // user code or password refused
constexpr int socksGeneralFailure = 20005;
constexpr int socksConnectionNotAllowed = 20006;
constexpr int socksNetworkUnreachable = 20007;
constexpr int socksHostUnreachable = 20008;
constexpr int socksConnectionRefused = 20009;
constexpr int socksTtlExpired = 20010;
constexpr int socksUnknownCommand = 20011;
constexpr int socksUnknownAddressType = 20012;
constexpr int socksRequestRejected = 20013;  // SOCKS 4: rejected or failed
constexpr int socksIdentdError = 20014;      // SOCKS 4: identd unreachable or mismatch
constexpr int socksBadTarget = 20015;        // the target cannot be named in this SOCKS level

// The Winsock number for an errno value, and for a getaddrinfo result.
int WSocketErrorFromErrno(int err);
int WSocketErrorFromGai(int gaiResult);
// The socket layer's text for an error number ("Connection refused", "Host not found" ...).
std::string WSocketErrorDesc(int code);
// The log text of a failed connect: "Socket Error #10061, Connection refused by server",
// "Socket Error #10048, address in used", "Socket Error #10060, connect timeout", otherwise
// "Socket Error #" + the number.
std::string WSocketErrorText(int code);

// Name look-ups go through one resolver: host name in, numeric addresses out (IPv4 first), or a
// Winsock error. Tests replace it to simulate failing or slow look-ups without a name server;
// an empty function restores getaddrinfo.
using TNameResolver = std::function<int(const std::string& host, std::vector<std::string>& addrs)>;
void SetNameResolver(TNameResolver resolver);

// Raised for requests that cannot start (bad address or port, wrong state, no host name).
class ESocketException : public Exception {
 public:
  ESocketException(const std::string& msg, int code) : Exception(msg), ErrorCode(code) {}
  int ErrorCode;
};

enum TSocketState {
  wsInvalidState,
  wsOpened,
  wsBound,
  wsConnecting,
  wsSocksConnected,  // connected to the SOCKS proxy, negotiating
  wsConnected,
  wsAccepting,
  wsListening,
  wsClosed
};

// ComponentOptions bits. wsoNoReceiveLoop: one OnDataAvailable per pass of the message loop;
// without it the event is repeated within one pass while the handler keeps reading and bytes
// remain.
constexpr unsigned wsoNoReceiveLoop = 1;

enum TSocksAuthentication { socksNoAuthentication, socksAuthenticateUsercode };
// wsLingerNoSet leaves the system's default (a graceful close that still delivers sent data).
enum TSocketLingerOnOff { wsLingerOff, wsLingerOn, wsLingerNoSet };

class TWSocket {
 public:
  using TSessionEvent = std::function<void(TWSocket* sender, WORD error)>;
  using TNotify = std::function<void(TWSocket* sender)>;
  using TSocksErrorEvent = std::function<void(TWSocket* sender, int error, const std::string& msg)>;
  using TChangeStateEvent = std::function<void(TWSocket* sender, TSocketState oldState, TSocketState newState)>;

  // The socket belongs to the calling thread.
  TWSocket();
  // Closes without firing events. Call on the owner thread.
  ~TWSocket();
  TWSocket(const TWSocket&) = delete;
  TWSocket& operator=(const TWSocket&) = delete;

  // --- Settings (read at Connect / Listen) ----------------------------------------------------
  std::string Addr;  // numeric address or host name of the peer (host names are looked up)
  std::string Port;  // decimal port or service name
  std::string Proto = "tcp";
  std::string LocalAddr = "0.0.0.0";
  std::string LocalPort = "0";
  // Accepted for the callers' sake: events always run in the owner thread.
  bool MultiThreaded = false;
  unsigned ComponentOptions = 0;
  TSocketLingerOnOff LingerOnOff = wsLingerNoSet;
  int LingerTimeout = 0;
  // SOCKS: an empty SocksServer connects directly. SocksLevel "4", "4A" or "5". With level 4
  // the client looks the target up itself; 4A and 5 pass host names to the proxy.
  std::string SocksServer;
  std::string SocksPort = "1080";
  std::string SocksLevel = "5";
  std::string SocksUsercode;
  std::string SocksPassword;
  TSocksAuthentication SocksAuthentication = socksNoAuthentication;

  // --- Events ---------------------------------------------------------------------------------
  TSessionEvent OnDnsLookupDone;
  TSessionEvent OnSessionConnected;
  TSessionEvent OnSessionClosed;
  TSessionEvent OnDataAvailable;
  TSessionEvent OnSessionAvailable;  // a listening socket has a connection to Accept
  TNotify OnError;                   // a send or receive failed (LastError holds the number)
  TSessionEvent OnSocksConnected;
  TSocksErrorEvent OnSocksError;
  TChangeStateEvent OnChangeState;

  // --- Requests -------------------------------------------------------------------------------
  // Starts an asynchronous look-up; raises ESocketException for an empty name or while another
  // look-up runs.
  void DnsLookup(const std::string& hostName);
  // Cancels a running look-up (OnDnsLookupDone(WSAEINTR) fires at once); nothing otherwise.
  void CancelDnsLookup();
  bool DnsLookupRunning() const;
  const std::string& DnsResult() const { return dnsResult_; }
  const std::vector<std::string>& DnsResultList() const { return dnsResults_; }

  // Connects to Addr:Port (through the SOCKS proxy when one is set). Raises ESocketException when
  // the request cannot start; failures after that arrive as OnSessionConnected(error).
  void Connect();
  // Listens on LocalAddr:LocalPort (port "0" picks a free one, see GetXPort).
  void Listen();
  // Takes a waiting connection of a listening socket: a non-blocking descriptor, -1 when none.
  int Accept();
  // Adopts a connected descriptor (from Accept): the socket becomes wsConnected.
  void Dup(int fd);

  // Copies up to len received bytes; returns the count, 0 at the end of the stream, or -1 when
  // nothing is waiting (LastError WSAEWOULDBLOCK) or on failure.
  int Receive(void* buffer, int len);
  std::string ReceiveStr();
  // Sends len bytes; what the system does not take at once is kept and sent in order as the
  // connection drains. Returns len, or -1 when not connected or on failure (LastError).
  int Send(const void* data, int len);
  int SendStr(const std::string& s);
  // Bytes handed to Send that the system has not taken yet.
  size_t BufferedByteCount() const { return sendBuf_.size() - sendPos_; }

  // Ends the session gracefully (any thread): bytes the system has taken still reach the peer;
  // what Send still holds (BufferedByteCount) is handed to the system once more, and what it
  // does not take then is dropped. A running look-up is not cancelled.
  void Close();
  // Ends the session at once: cancels a look-up, drops unsent bytes, resets the connection
  // (any thread).
  void Abort();
  // Stops and restarts data events (the connection stays up).
  void Pause();
  void Resume();
  bool Paused() const { return paused_; }
  // Applies LingerOnOff / LingerTimeout to the open connection.
  void SetLingerOption();

  // Dispatches the thread's waiting messages; true when it met (and took) a WM_QUIT.
  bool ProcessMessages();
  // Runs the thread's message loop until a WM_QUIT arrives (posted to Handle or to the thread).
  void MessageLoop();

  TSocketState State() const { return state_; }
  int LastError() const { return lastError_; }
  // The socket's window, owned by its thread.
  HWND Handle() const { return hwnd_; }
  ThreadId OwnerThread() const { return owner_; }
  std::string GetPeerAddr() const;
  std::string GetPeerPort() const;
  std::string GetXAddr() const;  // local address of the connection
  std::string GetXPort() const;  // local port of the connection or listener

 private:
  struct LookupJob;
  enum class Purpose { User, ConnectTarget, Socks4Dest };
  using SocksPhase = platform_detail::TSocksPhase;

  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp);
  void StartLookup(const std::string& host, Purpose purpose);
  void LookupDone(uint64_t jobId);
  void ConnectTo(const std::string& numericAddr, const std::string& port);
  void DeferConnectError(int err);
  void ConnectFailed(int err);
  void OnFd(uint32_t events);
  void ConnectCompleted();
  void StartSocks();
  void SocksInput();
  void SocksStep();
  void SocksSendRequest();
  void SocksFail(int code);
  void SocksDone();
  void HandleReadable(uint32_t events);
  int FlushSend();  // 0, or the error that ended the connection
  void UpdateWatch();
  void RemoteClosed(int err);
  void CloseNow(bool abortive, bool fireEvent);
  void DropFd(bool abortive);
  void SetState(TSocketState s);
  bool OnOwnerThread() const;
  bool Fire(const TSessionEvent& ev, WORD err);

  ThreadId owner_ = 0;
  HWND hwnd_ = 0;
  std::shared_ptr<bool> alive_;
  TSocketState state_ = wsClosed;
  int fd_ = -1;
  bool watched_ = false;
  bool paused_ = false;
  bool hupWhilePaused_ = false;
  bool closeReported_ = false;  // OnSessionClosed has fired for the current session
  int lastError_ = 0;
  int pendingCloseError_ = 0;
  int readsInEvent_ = 0;
  uint64_t connGen_ = 0;  // changes at every Connect/close so that late notices are dropped
  std::string sendBuf_;
  size_t sendPos_ = 0;

  std::shared_ptr<LookupJob> job_;
  Purpose jobPurpose_ = Purpose::User;
  uint64_t nextJobId_ = 1;
  std::string dnsResult_;
  std::vector<std::string> dnsResults_;

  // Connect in progress.
  std::string targetHost_, targetPort_;  // where the session goes (the peer behind a proxy)
  bool viaSocks_ = false;
  std::string socksLevel_;
  std::string socksDestAddr_;  // numeric target for SOCKS 4
  SocksPhase socksPhase_ = SocksPhase::None;
  std::string socksIn_;
  size_t socksNeed_ = 0;
};
