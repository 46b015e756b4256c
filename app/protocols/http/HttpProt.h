// THttpCli: the HTTP/1.0 client of the main program, with the request headers that streaming
// servers expect beside the usual ones.
//
// A user creates the client in the thread that runs the request, sets the properties, binds the
// events it needs and calls the synchronous Get, which pumps that thread's messages until the
// request is done. Every event runs in the client's thread, inside that pumping. The client
// follows http Locations by itself within one request (at most kMaxRelocations of them), reads a
// body by its Content-Length, or chunk by chunk when the server sends it chunked, else until the
// server closes the connection, and ends every request with exactly one OnRequestDone, fired
// before Get returns.
//
// What a server sends is bounded: a header line holds at most kMaxLineBytes, the whole reply head
// at most kMaxHeadBytes; beyond either the request ends as failed (EHttpException codes 4 and 5).
//
// Threads: everything is for the owner thread, except Abort (any thread: it is carried out in
// the owner thread, which it wakes) and State (readable from anywhere). A client is not freed
// from inside its own events.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/engine/Base64.h"
#include "app/engine/UrlSplit.h"
#include "app/protocols/http/HttpChunked.h"
#include "platform/Exceptions.h"
#include "platform/StringList.h"
#include "platform/Streams.h"
#include "platform/Strings.h"
#include "platform/Types.h"
#include "platform/WSocket.h"

enum THttpCliState {
  httpReady,
  httpNotConnected,
  httpConnected,
  httpDnsLookup,
  httpDnsLookupDone,
  httpWaitingHeader,
  httpWaitingBody,
  httpAborting
};

// httpAbort doubles as "no request type set".
enum THttpRequest { httpAbort, httpGET, httpPOST, httpHEAD };

// Raised by Get: 1 busy, 4 line too long, 5 reply head too large, 6 a malformed chunked body,
// otherwise the HTTP status of a failed request (the client reports its own failures, an abort
// among them, as 404 with a reason text).
enum : WORD { kHttpBusy = 1, kHttpLineTooLong = 4, kHttpHeadTooLarge = 5, kHttpBadChunk = 6 };
class EHttpException : public Exception {
 public:
  EHttpException(const std::string& msg, WORD code) : Exception(msg), ErrorCode(code) {}
  WORD ErrorCode;
};

class THttpCli {
 public:
  using TNotifyEvent = std::function<void(THttpCli* sender)>;
  using TBeforeHeaderSendEvent = std::function<void(THttpCli* sender, const std::string& method, TStringList& headers)>;
  using TOnCommand = std::function<void(THttpCli* sender, std::string& s)>;
  using TCookieRcvdEvent = std::function<void(THttpCli* sender, const std::string& data, bool& accept)>;
  using TDocDataEvent = std::function<void(THttpCli* sender, const char* buffer, int len)>;
  using THttpRequestDone = std::function<void(THttpCli* sender, THttpRequest rqType, WORD error)>;
  using TSessionConnected = std::function<void(THttpCli* sender, WORD error)>;
  using TSocksErrorEvent = std::function<void(THttpCli* sender, int error, const std::string& msg)>;

  // Size of the header buffer: also the longest header line the client accepts, line end
  // included.
  static constexpr int kBufferSize = 64 * 1024;
  // The most bytes of one reply head (status line and header lines, line ends included).
  static constexpr int64_t kMaxHeadBytes = 1 << 20;
  // The most bytes one body read takes, and so the longest block OnDocData gets. Body bytes need
  // no line splitting: large blocks keep the system calls (the socket reads and the file writes
  // of the OnDocData handler) few, which is what bounds a fast download.
  static constexpr int kBodyBlockSize = 256 * 1024;
  static_assert(kBodyBlockSize >= kBufferSize, "a body block may be what the header buffer holds");
  // Locations followed within one request; the next one ends the request as failed with
  // kTooManyRelocationsText.
  static constexpr int kMaxRelocations = 20;
  // Failure texts of the client (ReasonPhrase, and the message of the EHttpException of Get).
  static constexpr const char* kTooManyRelocationsText = "Too many relocations";
  static constexpr const char* kLineTooLongText = "HTTP line too long";
  static constexpr const char* kHeadTooLargeText = "HTTP reply header too large";
  static constexpr const char* kBadChunkText = "Malformed chunked reply";  // + ": " + what
  static constexpr const char* kUnsupportedLocationText = "Redirect to an address of another scheme";  // + ": " + it

  // The client belongs to the calling thread.
  THttpCli();
  // Frees the socket and the window; the client may be freed in any state. RcvdStream stays the
  // user's. Call on the owner thread.
  ~THttpCli();
  THttpCli(const THttpCli&) = delete;
  THttpCli& operator=(const THttpCli&) = delete;

  // --- Properties ---------------------------------------------------------------------------
  std::string URL;
  // Written by the client when a request starts: the port it connects to.
  std::string Port;
  std::string LocalAddr = "0.0.0.0";
  std::string Proxy;  // HTTP proxy host, optionally "host:port"; empty = direct
  std::string ProxyPort = "80";
  std::string Sender;
  std::string Agent = "Mozilla/3.0 (compatible)";
  std::string Accept = "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";
  std::string AcceptLanguage;
  std::string AcceptCharset;
  std::string MustConnection;  // empty sends "Connection: Keep-Alive"
  std::string Reference;
  // Basic authentication of the server; also taken from the user part of URL or of a Location.
  std::string Username;
  std::string Password;
  std::string ProxyUsername;
  std::string ProxyPassword;
  bool NoCache = false;
  TDateTime ModifiedSince = 0;  // GMT; non-zero sends If-Modified-Since
  std::string Cookie;
  // First and last byte of a "Range: bytes=" request; cleared when the head is built, set again
  // from a Content-Range reply header.
  std::string ContentRangeBegin;
  std::string ContentRangeEnd;
  int Bandwidth = 0;
  std::string ClientID;
  std::string GUID;
  std::string RegionData;
  std::string SupportsMaximumASMBandwidth;
  std::string Language;
  std::string Icy_MetaData;
  std::string Keep_Alive;
  std::string PlayerCookie;
  std::string Accept_Encoding;
  std::string xClientGUID;
  std::string Pragmarate;
  // Set by the HTTP download to mark a stream fetched over HTTP; the client itself does not
  // read it.
  int HTTPStream = 0;
  // When assigned, every body block is written to it as it arrives (a failed write fails the
  // request). The user owns and frees it.
  TStream* RcvdStream = nullptr;
  // The body ends after Content-Length bytes. A user that knows the length of the reply to be a
  // placeholder (an endless stream announced with a huge length) clears it while the header is
  // read; the body then runs to the close. Set again for every request.
  bool BodyByLength = true;

  bool MultiThreaded() const { return multiThreaded_; }
  void SetMultiThreaded(bool v);

  // SOCKS settings, passed straight through to the control socket.
  std::string SocksServer() const { return socket_->SocksServer; }
  void SetSocksServer(const std::string& v) { socket_->SocksServer = v; }
  std::string SocksPort() const { return socket_->SocksPort; }
  void SetSocksPort(const std::string& v) { socket_->SocksPort = v; }
  std::string SocksLevel() const { return socket_->SocksLevel; }
  void SetSocksLevel(const std::string& v) { socket_->SocksLevel = v; }
  std::string SocksUsercode() const { return socket_->SocksUsercode; }
  void SetSocksUsercode(const std::string& v) { socket_->SocksUsercode = v; }
  std::string SocksPassword() const { return socket_->SocksPassword; }
  void SetSocksPassword(const std::string& v) { socket_->SocksPassword = v; }
  TSocksAuthentication SocksAuthentication() const { return socket_->SocksAuthentication; }
  void SetSocksAuthentication(TSocksAuthentication v) { socket_->SocksAuthentication = v; }

  // --- Events (each fires only when assigned) --------------------------------------------------
  TNotifyEvent OnStateChange;
  TNotifyEvent OnSessionConnected;
  TNotifyEvent OnRequestHeaderBegin;
  TBeforeHeaderSendEvent OnBeforeHeaderSend;
  TOnCommand OnCommand;
  TNotifyEvent OnRequestHeaderEnd;
  TNotifyEvent OnHeaderBegin;
  TCookieRcvdEvent OnCookie;
  TNotifyEvent OnHeaderData;
  TNotifyEvent OnHeaderEnd;
  TNotifyEvent OnLocationChange;
  TNotifyEvent OnDocBegin;
  TDocDataEvent OnDocData;
  TNotifyEvent OnDocEnd;
  THttpRequestDone OnRequestDone;
  TSessionConnected OnSocksConnected;
  TSocksErrorEvent OnSocksError;
  TNotifyEvent OnSocketError;

  // --- Requests -------------------------------------------------------------------------------
  // Runs a GET of URL and returns when it is done (OnRequestDone has fired). Raises
  // EHttpException "HTTP component is busy" (1) while a request runs, EHttpException (reason,
  // status) when the final status is 400 or more, and the exception that ended a failed request
  // ("HTTP line too long" (4), a malformed number, or one raised by an event handler).
  void Get();
  // Ends the running request at once: status 404, "Connection aborted on request",
  // RequestDoneError 3. While ready it closes a connection left open. Any thread.
  void Abort();

  // --- State ----------------------------------------------------------------------------------
  THttpCliState State() const { return state_.load(); }
  THttpRequest RequestType() const { return requestType_; }
  int StatusCode() const { return statusCode_; }
  const std::string& ReasonPhrase() const { return reasonPhrase_; }
  // The header line being handed over (OnHeaderData) or the body block (OnDocData).
  const std::string& LastResponse() const { return lastResponse_; }
  // Where the client goes next; equal to URL when a request starts. Never holds credentials.
  const std::string& Location() const { return location_; }
  const std::string& DocName() const { return docName_; }
  int64_t ReplyContentLength() const { return replyContentLength_; }
  const std::string& ReplyContentType() const { return replyContentType_; }
  const std::string& AcceptRanges() const { return acceptRanges_; }
  const TStringList& RcvdHeader() const { return rcvdHeader_; }
  bool IsConnected() const { return connected_; }
  // The error OnRequestDone gets: 0, 3 after Abort, the socket layer's number when the connection
  // failed, or 10053 (connection aborted) when the client ended a request that failed on a reply
  // it cannot read or on an exception of a handler.
  WORD RequestDoneError() const { return requestDoneError_; }
  // The host the socket connects to (target or proxy), the host sent in "Host: " (with ":" and
  // the port when the address names one other than its scheme's own), and the request target of
  // the request line.
  const std::string& HostName() const { return hostName_; }
  const std::string& TargetHost() const { return targetHost_; }
  std::string HostHeaderValue() const;
  const std::string& Path() const { return path_; }
  // The control socket, for pausing data events while a handler does long work.
  TWSocket& CtrlSocket() { return *socket_; }

 private:
  friend struct THttpCliTestAccess;
  enum class Reader { None, Header, Body };
  enum class CloseRoute { Session, Relocation };

  LRESULT ClientWndProc(UINT msg, WPARAM wp, LPARAM lp);
  void RunRequest(THttpRequest rq);
  void StartRequest(THttpRequest rq);
  void ClearReply();
  void StartLookup();
  void SocketLookupDone(WORD error);
  void SocketConnected(WORD error);
  void BeginReply();
  void SendRequestHead(const std::string& method, const std::string& version);
  void AppendRequestLine(std::string line);
  void SocketDataAvailable();
  void ReceiveBody();
  void DrainUnexpected();
  void HandleLines();
  void ReadHeaderLine(const std::string& line);
  void HeaderEnd();
  void ReadBodyData(const char* data, int len);
  void DeliverBody(const char* data, int len);
  void EndBody();
  void CountHeadBytes(int64_t n);
  void ResetReplyFraming();
  void FollowLocation(const std::string& v);
  void SessionClosedEvent(WORD error);
  void SocketClosed(WORD error);
  void RelocationClosed(WORD error);
  void SetState(THttpCliState s);
  void PostToSelf(UINT msg);
  void AbortNow();
  void EndRequestNow(bool userAbort);
  // Runs fn; an exception out of it is kept for Get and ends the running request as failed.
  void Guarded(const std::function<void()>& fn);
  bool Ended(uint64_t serial) const;
  void DropCredentialsOnHostChange(const std::string& newHost, const std::string& user, const std::string& password);

  std::unique_ptr<TWSocket> socket_;
  HWND hwnd_ = 0;
  ThreadId owner_ = 0;
  std::shared_ptr<bool> alive_;
  bool multiThreaded_ = false;

  std::atomic<THttpCliState> state_{httpReady};
  THttpRequest requestType_ = httpAbort;
  int statusCode_ = 0;
  std::string reasonPhrase_;
  std::string lastResponse_;
  std::string location_;
  std::string docName_;
  int64_t replyContentLength_ = -1;
  std::string replyContentType_;
  std::string acceptRanges_;
  TStringList rcvdHeader_;
  bool connected_ = false;
  WORD requestDoneError_ = 0;

  std::string hostName_;
  std::string targetHost_;
  std::string targetPort_;    // the port of the requested address as written; empty: the scheme's own
  std::string targetScheme_;  // "http" unless the address says otherwise
  std::string path_;
  bool viaProxy_ = false;
  std::string proxyConnectPort_;  // the proxy's port as worked out when the request started

  uint64_t serial_ = 0;  // counts requests; posted messages carry it
  bool donePending_ = false;
  bool sessionOpen_ = false;  // a connect was started and its close has not been handled
  Reader reader_ = Reader::None;
  CloseRoute closeRoute_ = CloseRoute::Session;
  bool headerInProgress_ = false;
  bool locationSeen_ = false;
  int headerLines_ = 0;
  int bodyBlocks_ = 0;
  int relocations_ = 0;
  int64_t headBytes_ = 0;     // bytes of the reply head so far
  int64_t bodyLeft_ = -1;     // body bytes still to come by Content-Length; -1: to the close
  bool chunked_ = false;      // the body comes in chunks
  bool locationRefused_ = false;  // a Location of a scheme the client does not follow
  std::string refusedLocation_;
  THttpChunkDecoder chunks_;
  std::string chunkRaw_;  // the framed block being decoded
  std::exception_ptr failure_;

  std::string headBuf_;  // the request head, collected and sent in one write
  std::unique_ptr<char[]> rcvBuf_;  // kBufferSize bytes
  int rcvStart_ = 0;  // where the rcvCount_ bytes not yet handled begin
  int rcvCount_ = 0;
  const char* Pending() const { return rcvBuf_.get() + rcvStart_; }
  // Where body bytes are read to, kBodyBlockSize bytes once the first body is read.
  std::unique_ptr<char[]> bodyBuf_;
  // Where received bytes come from; the socket unless a test feeds them.
  std::function<int(char* buf, int len)> receive_;
};

// The rest of the request path up to its last "/" or ":" (the text after the first "?" dropped);
// empty when it has neither.
std::string PathBase(std::string_view path);
// The document file name of a request path: the text after the last "/" (the query dropped), at
// most 255 characters; "document.htm" for an empty path or one ending in "/".
std::string DocNameFromPath(std::string_view path);
// Name with the text after its last "." replaced by ext, or "." + ext appended.
std::string ChangeExtension(std::string_view name, std::string_view ext);
inline std::string Base64Text(std::string_view s) { return Base64Encode(s); }
// "Sun, 06 Nov 1994 08:49:37" for D (used as it is: the caller gives GMT).
std::string HttpDateText(TDateTime d);
