#include "app/protocols/http/HttpProt.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "platform/Messages.h"

namespace {

// Messages of the client's own window, all posted by the client to itself. wParam carries the
// number of the request they belong to, so that a late one never touches the next request.
constexpr UINT kRequestDone = WM_USER + 1;  // fire OnRequestDone
constexpr UINT kReady = WM_USER + 2;        // SetState(httpReady)
constexpr UINT kNextLookup = WM_USER + 3;   // look up the host of a followed Location
constexpr UINT kCrossAbort = WM_USER + 4;   // Abort asked for by another thread

template <class Ev, class... Args>
void Fire(const Ev& ev, Args&&... args) {
  if (!ev) return;
  Ev call = ev;  // the handler may replace the event while it runs
  call(std::forward<Args>(args)...);
}

bool BeginsWithSlash(const std::string& s) { return !s.empty() && s[0] == '/'; }

// Hands the data of a chunked body on to the client's body reader.
class TChunkToBody : public IHttpChunkSink {
 public:
  explicit TChunkToBody(std::function<void(const char*, int)> out) : out_(std::move(out)) {}
  void ChunkData(const char* data, size_t len) override {
    while (len > 0) {
      const int n = static_cast<int>(std::min<size_t>(len, THttpCli::kBodyBlockSize));
      out_(data, n);
      data += n;
      len -= static_cast<size_t>(n);
    }
  }

 private:
  std::function<void(const char*, int)> out_;
};

// A head line goes out as one line: a CR or LF inside a value (a Location, a cookie, a captured
// header) would let outside text add lines of its own to the request.
std::string OneLine(const std::string& line) {
  if (line.find_first_of("\r\n") == std::string::npos) return line;
  std::string out;
  out.reserve(line.size());
  for (char c : line)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

}  // namespace

// --- Utilities ------------------------------------------------------------------------------------

std::string PathBase(std::string_view path) {
  std::string_view s = path.substr(0, path.find('?'));
  size_t cut = s.find_last_of("/:");
  if (cut == std::string_view::npos) return {};
  return std::string(s.substr(0, cut + 1));
}

std::string DocNameFromPath(std::string_view path) {
  std::string_view s = path.substr(0, path.find('?'));
  if (s.empty() || s.back() == '/') return "document.htm";
  size_t slash = s.rfind('/');
  std::string_view name = slash == std::string_view::npos ? s : s.substr(slash + 1);
  return std::string(name.substr(0, 255));
}

std::string ChangeExtension(std::string_view name, std::string_view ext) {
  size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) return std::string(name.substr(0, dot + 1)) + std::string(ext);
  return std::string(name) + "." + std::string(ext);
}

std::string HttpDateText(TDateTime d) {
  static const char kDays[] = "MonTueWedThuFriSatSun";
  static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  // Serial 0 (30 December 1899) was a Saturday; the day of a date before it is the whole part
  // too (-1.5 is noon of 29 December).
  const int64_t serial = static_cast<int64_t>(std::trunc(d));
  const int64_t day = (((serial - 2) % 7) + 7) % 7;
  int year, month, dom, hour, minute, second, msec;
  DecodeDate(d, year, month, dom);
  DecodeTime(d, hour, minute, second, msec);
  return std::string(kDays + day * 3, 3) + ", " +
         Format("%2.2d %s %4.4d %2.2d:%2.2d:%2.2d", dom, std::string(kMonths + (month - 1) * 3, 3).c_str(), year,
                hour, minute, second);
}

// --- Life -----------------------------------------------------------------------------------------

THttpCli::THttpCli()
    : owner_(GetCurrentThreadId()), alive_(std::make_shared<bool>(true)), rcvBuf_(std::make_unique<char[]>(kBufferSize)) {
  socket_ = std::make_unique<TWSocket>();
  socket_->OnDnsLookupDone = [this](TWSocket*, WORD err) { Guarded([&] { SocketLookupDone(err); }); };
  socket_->OnSessionConnected = [this](TWSocket*, WORD err) { Guarded([&] { SocketConnected(err); }); };
  socket_->OnSessionClosed = [this](TWSocket*, WORD err) { Guarded([&] { SessionClosedEvent(err); }); };
  socket_->OnDataAvailable = [this](TWSocket*, WORD) { Guarded([&] { SocketDataAvailable(); }); };
  socket_->OnError = [this](TWSocket*) { Guarded([&] { Fire(OnSocketError, this); }); };
  socket_->OnSocksConnected = [this](TWSocket*, WORD err) { Guarded([&] { Fire(OnSocksConnected, this, err); }); };
  socket_->OnSocksError = [this](TWSocket*, int err, const std::string& msg) {
    Guarded([&] { Fire(OnSocksError, this, err, msg); });
  };
  hwnd_ = AllocateHWnd([this, alive = alive_](HWND, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    if (!*alive) return 0;
    return ClientWndProc(msg, wp, lp);
  });
}

THttpCli::~THttpCli() {
  *alive_ = false;
  socket_.reset();  // closes without events
  DeallocateHWnd(hwnd_);
}

void THttpCli::SetMultiThreaded(bool v) {
  multiThreaded_ = v;
  socket_->MultiThreaded = v;
}

LRESULT THttpCli::ClientWndProc(UINT msg, WPARAM wp, LPARAM) {
  switch (msg) {
    case kRequestDone:
      if (wp == serial_ && donePending_) {
        donePending_ = false;
        Guarded([&] { Fire(OnRequestDone, this, requestType_, requestDoneError_); });
      }
      return 0;
    case kReady:
      if (wp == serial_) Guarded([&] { SetState(httpReady); });
      return 0;
    case kNextLookup:
      // An aborted request never follows a Location.
      if (wp == serial_ && State() != httpReady && State() != httpAborting) Guarded([&] { StartLookup(); });
      return 0;
    case kCrossAbort:
      AbortNow();
      return 0;
    default:
      return 0;
  }
}

void THttpCli::PostToSelf(UINT msg) { PostMessage(hwnd_, msg, static_cast<WPARAM>(serial_), 0); }

void THttpCli::Guarded(const std::function<void()>& fn) {
  auto alive = alive_;
  try {
    fn();
  } catch (...) {
    if (!*alive) return;
    if (!failure_) failure_ = std::current_exception();
    const THttpCliState s = State();
    if (s != httpReady && s != httpAborting) EndRequestNow(false);
  }
}

bool THttpCli::Ended(uint64_t serial) const {
  const THttpCliState s = State();
  return serial != serial_ || s == httpReady || s == httpAborting;
}

void THttpCli::SetState(THttpCliState s) {
  if (s == State()) return;
  state_ = s;
  // Posted before the event runs, so that OnRequestDone follows whatever the handler does.
  if (s == httpReady) {
    donePending_ = true;
    PostToSelf(kRequestDone);
  }
  Fire(OnStateChange, this);
}

// --- Requests -------------------------------------------------------------------------------------

void THttpCli::Get() { RunRequest(httpGET); }

void THttpCli::RunRequest(THttpRequest rq) {
  if (State() != httpReady) throw EHttpException("HTTP component is busy", kHttpBusy);
  failure_ = nullptr;
  Guarded([&] { StartRequest(rq); });
  // A WM_QUIT met while waiting belongs to the thread's own loop: it is handed back afterwards.
  bool quitSeen = false;
  for (;;) {
    // With MultiThreaded or without, the socket's events and the thread's other messages come
    // through the one queue of the thread, and the wait sleeps on it.
    if (ProcessMessages()) quitSeen = true;
    if (State() == httpReady && !donePending_) break;
    MsgWaitForEvent(nullptr, INFINITE);
    std::this_thread::yield();
  }
  if (quitSeen) PostQuitMessage(0);
  if (failure_) {
    std::exception_ptr f = failure_;
    failure_ = nullptr;
    std::rethrow_exception(f);
  }
  if (statusCode_ >= 400) throw EHttpException(reasonPhrase_, static_cast<WORD>(statusCode_));
}

void THttpCli::ClearReply() {
  rcvdHeader_.Clear();
  requestDoneError_ = 0;
  docName_.clear();
  statusCode_ = 0;
  headerLines_ = 0;
  bodyBlocks_ = 0;
  replyContentLength_ = -1;
  replyContentType_.clear();
  location_ = URL;
  ResetReplyFraming();
}

void THttpCli::ResetReplyFraming() {
  headBytes_ = 0;
  bodyLeft_ = -1;
  chunked_ = false;
  chunks_ = THttpChunkDecoder();
  locationRefused_ = false;
  refusedLocation_.clear();
}

void THttpCli::StartRequest(THttpRequest rq) {
  // A connection that the previous reply left to the server is closed without events.
  if (socket_->State() != wsClosed) {
    auto keep = socket_->OnSessionClosed;
    socket_->OnSessionClosed = nullptr;
    socket_->Close();
    socket_->OnSessionClosed = keep;
  }
  ++serial_;
  const uint64_t serial = serial_;
  sessionOpen_ = false;
  closeRoute_ = CloseRoute::Session;
  reader_ = Reader::None;
  headerInProgress_ = false;
  locationSeen_ = false;
  relocations_ = 0;
  rcvCount_ = 0;
  rcvStart_ = 0;
  requestType_ = rq;
  BodyByLength = true;
  ClearReply();
  SetState(httpNotConnected);
  if (serial != serial_ || State() != httpNotConnected) return;

  std::string scheme, user, password, host, port, path;
  SplitHttpUrl(URL, scheme, user, password, host, port, path);
  targetHost_ = host;
  targetPort_ = port;
  targetScheme_ = scheme.empty() ? std::string("http") : LowerCase(scheme);
  docName_ = path;
  if (!user.empty()) Username = user;
  if (!password.empty()) Password = password;
  viaProxy_ = !Proxy.empty();
  if (!viaProxy_) {
    path_ = path;
    hostName_ = host;
    Port = port.empty() ? "80" : port;
  } else {
    path_ = (scheme.empty() ? std::string("http") : scheme) + "://" + host + (port.empty() ? "" : ":" + port) + path;
    std::string ps, pu, pp, phost, pport, ppath;
    SplitHttpUrl(Proxy, ps, pu, pp, phost, pport, ppath);
    hostName_ = phost;
    Port = pport.empty() ? ProxyPort : pport;
    proxyConnectPort_ = Port;
  }
  if (path_.empty()) path_ = "/";
  docName_ = DocNameFromPath(docName_);
  StartLookup();
}

void THttpCli::StartLookup() {
  const uint64_t serial = serial_;
  SetState(httpDnsLookup);
  if (Ended(serial)) return;
  socket_->LocalAddr = LocalAddr;
  try {
    socket_->DnsLookup(hostName_);
  } catch (const ESocketException& e) {
    statusCode_ = 404;
    reasonPhrase_ = e.Message();
    connected_ = false;
    SetState(httpReady);
  }
}

void THttpCli::SocketLookupDone(WORD error) {
  if (State() != httpDnsLookup) return;  // aborting: the cancelled look-up reports nothing
  const uint64_t serial = serial_;
  if (error != 0) {
    requestDoneError_ = error;
    statusCode_ = 404;
    reasonPhrase_ = "can't resolve hostname to IP address";
    SocketClosed(error);
    return;
  }
  SetState(httpDnsLookupDone);
  if (Ended(serial)) return;
  socket_->Addr = socket_->DnsResult();
  socket_->LocalAddr = LocalAddr;
  socket_->Port = Port;
  socket_->Proto = "tcp";
  try {
    socket_->Connect();
    sessionOpen_ = true;
  } catch (const ESocketException& e) {
    const int err = socket_->LastError() != 0 ? socket_->LastError() : e.ErrorCode;
    requestDoneError_ = static_cast<WORD>(err);
    statusCode_ = 404;
    reasonPhrase_ = "can't connect: " + WSocketErrorDesc(err) + " (Error #" + IntToStr(err) + ")";
    socket_->Close();
    SocketClosed(static_cast<WORD>(err));
  }
}

void THttpCli::SocketConnected(WORD error) {
  if (State() != httpDnsLookupDone) return;
  const uint64_t serial = serial_;
  if (error != 0) {
    // A failed connect leaves the socket closed without a close event.
    sessionOpen_ = false;
    requestDoneError_ = error;
    statusCode_ = 404;
    reasonPhrase_ = WSocketErrorDesc(error) + " (Error #" + IntToStr(error) + ")";
    SocketClosed(error);
    return;
  }
  connected_ = true;
  SetState(httpConnected);
  if (Ended(serial)) return;
  Fire(OnSessionConnected, this);
  if (Ended(serial)) return;
  BeginReply();
  if (Ended(serial)) return;
  SendRequestHead("GET", "1.0");
}

void THttpCli::BeginReply() {
  reader_ = Reader::Header;
  rcvCount_ = 0;
  rcvStart_ = 0;
  SetState(httpWaitingHeader);
}

// --- Request head ---------------------------------------------------------------------------------

void THttpCli::SendRequestHead(const std::string& method, const std::string& version) {
  const uint64_t serial = serial_;
  headBuf_.clear();
  Fire(OnRequestHeaderBegin, this);
  if (Ended(serial)) return;

  TStringList lines;
  lines.Add(method + " " + path_ + " HTTP/" + version);
  const auto when = [&lines](const std::string& name, const std::string& value) {
    if (!value.empty()) lines.Add(name + value);
  };
  when("From: ", Sender);
  when("Accept: ", Accept);
  when("Referer: ", Reference);
  when("Accept-Language: ", AcceptLanguage);
  when("Accept-Charset: ", AcceptCharset);
  when("User-Agent: ", Agent);
  when("Language: ", Language);
  when("Icy-MetaData: ", Icy_MetaData);
  when("Keep-Alive: ", Keep_Alive);
  when("PlayerCookie: ", PlayerCookie);
  if (Bandwidth > 0) lines.Add("Bandwidth: " + IntToStr(Bandwidth));
  when("ClientID: ", ClientID);
  when("GUID: ", GUID);
  when("RegionData: ", RegionData);
  when("SupportsMaximumASMBandwidth: ", SupportsMaximumASMBandwidth);
  lines.Add("Connection: " + (MustConnection.empty() ? std::string("Keep-Alive") : MustConnection));
  when("Accept-Encoding: ", Accept_Encoding);
  when("Pragma: xClientGUID=", xClientGUID);
  when("Pragma: no-cache,rate=", Pragmarate);
  lines.Add("Host: " + HostHeaderValue());
  if (NoCache) lines.Add("Pragma: no-cache");
  if (ModifiedSince != 0) lines.Add("If-Modified-Since: " + HttpDateText(ModifiedSince) + " GMT");
  if (!Username.empty()) lines.Add("Authorization: Basic " + Base64Text(Username + ":" + Password));
  if (!Proxy.empty() && !ProxyUsername.empty())
    lines.Add("Proxy-Authorization: Basic " + Base64Text(ProxyUsername + ":" + ProxyPassword));
  when("Cookie: ", Cookie);
  if (!ContentRangeBegin.empty() || !ContentRangeEnd.empty()) {
    lines.Add("Range: bytes=" + ContentRangeBegin + "-" + ContentRangeEnd);
    ContentRangeBegin.clear();
    ContentRangeEnd.clear();
  }
  acceptRanges_.clear();

  Fire(OnBeforeHeaderSend, this, method, lines);
  if (Ended(serial)) return;
  for (int i = 0; i < lines.Count(); ++i) {
    AppendRequestLine(lines[i]);
    if (Ended(serial)) return;
  }
  Fire(OnRequestHeaderEnd, this);
  if (Ended(serial)) return;
  AppendRequestLine(std::string());
  if (Ended(serial)) return;
  // One write; a failed send is reported by the socket's close event.
  socket_->Send(headBuf_.data(), static_cast<int>(headBuf_.size()));
  headBuf_.clear();
}

std::string THttpCli::HostHeaderValue() const {
  // RFC 9110 7.2: the port goes with the host unless it is the scheme's own.
  const char* own = targetScheme_ == "ftp" ? "21" : targetScheme_ == "https" ? "443" : "80";
  if (targetPort_.empty() || targetPort_ == own) return targetHost_;
  return targetHost_ + ":" + targetPort_;
}

void THttpCli::AppendRequestLine(std::string line) {
  Fire(OnCommand, this, line);
  if (!line.empty()) headBuf_ += OneLine(line);
  headBuf_ += "\r\n";
}

// --- Reply ----------------------------------------------------------------------------------------

void THttpCli::SocketDataAvailable() {
  if (reader_ == Reader::None || requestType_ == httpAbort) {
    DrainUnexpected();
    return;
  }
  if (reader_ == Reader::Body && rcvCount_ == 0) {
    ReceiveBody();
    return;
  }
  char* const buf = rcvBuf_.get();
  // The lines already taken leave room at the front: the rest moves there once per read.
  if (rcvStart_ > 0) {
    memmove(buf, buf + rcvStart_, static_cast<size_t>(rcvCount_));
    rcvStart_ = 0;
  }
  if (rcvCount_ >= kBufferSize) throw EHttpException(kLineTooLongText, kHttpLineTooLong);
  const int room = kBufferSize - rcvCount_;
  const int n = receive_ ? receive_(buf + rcvCount_, room) : socket_->Receive(buf + rcvCount_, room);
  if (n <= 0) return;
  rcvCount_ += n;
  HandleLines();
}

// Body bytes once the header buffer is empty: read straight into the body buffer, up to
// kBodyBlockSize at a time.
void THttpCli::ReceiveBody() {
  if (!bodyBuf_) bodyBuf_ = std::make_unique<char[]>(kBodyBlockSize);
  char* buf = bodyBuf_.get();
  const int n = receive_ ? receive_(buf, kBodyBlockSize) : socket_->Receive(buf, kBodyBlockSize);
  if (n <= 0) return;
  lastResponse_.assign(buf, static_cast<size_t>(n));
  ReadBodyData(lastResponse_.data(), n);
}

// Bytes that belong to no reply (after a reply without body, or while no request runs) are read
// and dropped, so that they neither stay unread nor reach the next request.
void THttpCli::DrainUnexpected() {
  char scratch[4096];
  for (;;) {
    const int n = receive_ ? receive_(scratch, sizeof scratch) : socket_->Receive(scratch, sizeof scratch);
    if (n <= 0) return;
  }
}

void THttpCli::HandleLines() {
  const uint64_t serial = serial_;
  if (reader_ == Reader::Body) {
    lastResponse_.assign(Pending(), static_cast<size_t>(rcvCount_));
    rcvCount_ = 0;
    rcvStart_ = 0;
    ReadBodyData(lastResponse_.data(), static_cast<int>(lastResponse_.size()));
    return;
  }
  while (rcvCount_ > 0 && reader_ == Reader::Header) {
    const char* const at = Pending();
    const char* lf = static_cast<const char*>(memchr(at, '\n', static_cast<size_t>(rcvCount_)));
    if (!lf) return;
    const int lineLen = static_cast<int>(lf - at);
    CountHeadBytes(lineLen + 1);
    int textLen = lineLen;
    if (textLen > 0 && at[textLen - 1] == '\r') --textLen;
    std::string line(at, static_cast<size_t>(textLen));
    // The line leaves the buffer by moving its start, not its bytes.
    rcvCount_ -= lineLen + 1;
    rcvStart_ = rcvCount_ > 0 ? rcvStart_ + lineLen + 1 : 0;
    lastResponse_ = line;
    ReadHeaderLine(line);
    if (Ended(serial)) return;
  }
}

void THttpCli::CountHeadBytes(int64_t n) {
  headBytes_ += n;
  if (headBytes_ > kMaxHeadBytes) throw EHttpException(kHeadTooLargeText, kHttpHeadTooLarge);
}

void THttpCli::ReadHeaderLine(const std::string& line) {
  const uint64_t serial = serial_;
  if (headerLines_ == 0) {
    headerInProgress_ = true;
    Fire(OnHeaderBegin, this);
    if (Ended(serial)) return;
  }
  ++headerLines_;

  if (UpperCase(Copy(line, 1, 6)) == "<HTML>") {
    // No header at all: the page starts here.
    if (replyContentType_.empty()) replyContentType_ = "text/html";
    headerInProgress_ = false;
    SetState(httpWaitingBody);
    if (Ended(serial)) return;
    reader_ = Reader::Body;
    Fire(OnHeaderEnd, this);
    if (Ended(serial)) return;
    ReadBodyData(line.data(), static_cast<int>(line.size()));
    if (Ended(serial) || rcvCount_ == 0) return;
    // The rest of the buffer is page text too, line ends and all.
    lastResponse_.assign(Pending(), static_cast<size_t>(rcvCount_));
    rcvCount_ = 0;
    rcvStart_ = 0;
    ReadBodyData(lastResponse_.data(), static_cast<int>(lastResponse_.size()));
    return;
  }
  if (line.empty()) {
    HeaderEnd();
    return;
  }

  rcvdHeader_.Add(line);
  if (line.compare(0, 8, "HTTP/1.0") == 0 || line.compare(0, 8, "HTTP/1.1") == 0) {
    // The status is three decimal digits; a sign or a hexadecimal form is a malformed reply.
    const std::string code = Copy(line, 10, 3);
    if (code.size() != 3 || !std::all_of(code.begin(), code.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
      throw EConvertError("'" + code + "' is not a valid integer value");
    statusCode_ = StrToInt(code);
    reasonPhrase_ = Copy(line, 14);
  } else if (const size_t colon = line.find(':'); colon != std::string::npos) {
    const std::string field = LowerCase(line.substr(0, colon));
    size_t v = colon + 1;
    while (v < line.size() && (line[v] == ' ' || line[v] == '\t')) ++v;
    const std::string value = line.substr(v);
    if (field == "location") {
      locationSeen_ = true;
      FollowLocation(value);
    } else if (field == "content-length") {
      replyContentLength_ = StrToInt64(Trim(value));
    } else if (field == "content-range") {
      // bytes F-L/T
      if (StartsText("bytes", value)) {
        const size_t dash = value.find('-', 6);
        const size_t slash = dash == std::string::npos ? std::string::npos : value.find('/', dash + 1);
        if (value.size() > 6 && dash != std::string::npos && slash != std::string::npos) {
          ContentRangeBegin = value.substr(6, dash - 6);
          ContentRangeEnd = value.substr(dash + 1, slash - dash - 1);
        }
      }
    } else if (field == "transfer-encoding") {
      // RFC 9112 6.1: chunked, when sent, is the last coding; it frames the body, whatever
      // Content-Length says.
      chunked_ = Pos("chunked", LowerCase(value)) > 0;
    } else if (field == "accept-ranges") {
      acceptRanges_ = value;
    } else if (field == "content-type") {
      replyContentType_ = LowerCase(value);
    } else if (field == "set-cookie") {
      bool accept = true;
      Fire(OnCookie, this, value, accept);
      if (Ended(serial)) return;
    }
  }
  Fire(OnHeaderData, this);
}

void THttpCli::HeaderEnd() {
  const uint64_t serial = serial_;
  headerInProgress_ = false;
  if (locationSeen_) {
    // No body events for a redirecting reply: its connection is closed and the next one opened.
    reader_ = Reader::None;
    Fire(OnHeaderEnd, this);
    if (Ended(serial)) return;
    rcvCount_ = 0;
    rcvStart_ = 0;
    headerLines_ = 0;
    bodyBlocks_ = 0;
    closeRoute_ = CloseRoute::Relocation;
    if (sessionOpen_)
      socket_->Close();
    else
      RelocationClosed(0);
    return;
  }
  if (replyContentLength_ == 0) {
    reader_ = Reader::None;
    Fire(OnHeaderEnd, this);
    if (Ended(serial)) return;
    PostToSelf(kReady);
    return;
  }
  if (replyContentType_ == "text/html") {
    const std::string ext = LowerCase(ExtractFileExt(docName_));
    if (ext == ".exe" || ext.empty()) docName_ = ChangeExtension(docName_, "htm");
  }
  SetState(httpWaitingBody);
  if (Ended(serial)) return;
  reader_ = Reader::Body;
  Fire(OnHeaderEnd, this);
  if (Ended(serial)) return;
  // How the body ends: by its chunks, by its length (a user may have said that the length is a
  // placeholder), or at the close.
  bodyLeft_ = !chunked_ && BodyByLength && replyContentLength_ > 0 ? replyContentLength_ : -1;
  if (rcvCount_ > 0) {
    lastResponse_.assign(Pending(), static_cast<size_t>(rcvCount_));
    rcvCount_ = 0;
    rcvStart_ = 0;
    ReadBodyData(lastResponse_.data(), static_cast<int>(lastResponse_.size()));
    if (Ended(serial)) return;
  }
  // The body of an error reply is not read beyond what came with the header.
  if (statusCode_ >= 400 && sessionOpen_) socket_->Close();
}

void THttpCli::ReadBodyData(const char* data, int len) {
  const uint64_t serial = serial_;
  if (chunked_) {
    // Only the chunks' data reaches the document; a malformed frame ends the request.
    TChunkToBody sink([this, serial](const char* d, int n) {
      if (!Ended(serial)) DeliverBody(d, n);
    });
    // The framed block is kept apart: LastResponse becomes each piece of chunk data in turn.
    if (data == lastResponse_.data() && static_cast<size_t>(len) == lastResponse_.size())
      chunkRaw_.swap(lastResponse_);
    else
      chunkRaw_.assign(data, static_cast<size_t>(len));
    const THttpChunkDecoder::Result r = chunks_.Feed(chunkRaw_.data(), chunkRaw_.size(), sink);
    if (Ended(serial)) return;
    if (r == THttpChunkDecoder::Result::Error)
      throw EHttpException(std::string(kBadChunkText) + ": " + chunks_.ErrorText(), kHttpBadChunk);
    if (r == THttpChunkDecoder::Result::Done) EndBody();
    return;
  }
  if (bodyLeft_ >= 0) {
    // Bytes after the announced length belong to no document.
    const int n = static_cast<int>(std::min<int64_t>(len, bodyLeft_));
    bodyLeft_ -= n;
    if (n > 0) DeliverBody(data, n);
    if (bodyLeft_ == 0 && !Ended(serial)) EndBody();
    return;
  }
  DeliverBody(data, len);
}

void THttpCli::DeliverBody(const char* data, int len) {
  const uint64_t serial = serial_;
  // LastResponse is the block handed over (a part of what was received when the body ends
  // inside it, or a chunk's data).
  if (data != lastResponse_.data() || static_cast<size_t>(len) != lastResponse_.size()) {
    if (data == lastResponse_.data() && static_cast<size_t>(len) < lastResponse_.size())
      lastResponse_.resize(static_cast<size_t>(len));
    else
      lastResponse_.assign(data, static_cast<size_t>(len));
    data = lastResponse_.data();
  }
  if (bodyBlocks_ == 0) {
    Fire(OnDocBegin, this);
    if (Ended(serial)) return;
  }
  ++bodyBlocks_;
  if (RcvdStream) RcvdStream->WriteBuffer(data, len);
  Fire(OnDocData, this, data, len);
}

// The whole body has come (by its length or its last chunk): the request ends without waiting
// for the server to close; the connection is left to it, and bytes it still sends are dropped.
void THttpCli::EndBody() {
  const uint64_t serial = serial_;
  reader_ = Reader::None;
  bodyLeft_ = -1;
  if (bodyBlocks_ > 0) {
    Fire(OnDocEnd, this);
    if (Ended(serial)) return;
  }
  SetState(httpReady);
}

void THttpCli::DropCredentialsOnHostChange(const std::string& newHost, const std::string& user,
                                           const std::string& password) {
  if (!user.empty() && !password.empty()) {
    Username = user;
    Password = password;
  } else if (!SameText(newHost, targetHost_)) {
    // The server's credentials are not handed to another host.
    Username.clear();
    Password.clear();
  }
}

void THttpCli::FollowLocation(const std::string& v) {
  // Only http and ftp addresses are targets (ftp only through a proxy, or for a user that takes
  // the request over when the Location changes); an address of any other scheme (file:,
  // https:, javascript: ...) is never taken for a relative path of this server.
  const std::string vScheme = UrlSchemeName(v);
  if (!vScheme.empty() && vScheme != "http" && vScheme != "ftp") {
    locationRefused_ = true;
    refusedLocation_ = v;
    return;
  }
  locationRefused_ = false;
  const bool absolute = StartsText("http://", v) || StartsText("ftp://", v);
  std::string scheme, user, password, host, port, path;
  if (!viaProxy_) {
    if (BeginsWithSlash(v)) {
      path_ = v;
      location_ = "http://" + hostName_ + path_;
    } else if (absolute) {
      SplitHttpUrl(v, scheme, user, password, host, port, path);
      path_ = path.empty() ? "/" : path;
      if (!host.empty()) {
        DropCredentialsOnHostChange(host, user, password);
        hostName_ = host;
        targetHost_ = host;
        targetPort_ = port;
        Port = port.empty() ? "80" : port;
      }
      targetScheme_ = LowerCase(scheme);
      location_ = scheme + "://" + hostName_ + path_;
    } else {
      path_ = PathBase(path_) + v;
      size_t from = 0;
      while (from < path_.size() && path_[from] == '/') ++from;
      location_ = "http://" + hostName_ + "/" + path_.substr(from);
    }
    return;
  }
  if (BeginsWithSlash(v)) {
    SplitHttpUrl(path_, scheme, user, password, host, port, path);
    path_ = (scheme.empty() ? std::string("http") : scheme) + "://" + host + (port.empty() ? "" : ":" + port) + v;
  } else if (absolute) {
    SplitHttpUrl(v, scheme, user, password, host, port, path);
    if (!host.empty()) DropCredentialsOnHostChange(host, user, password);
    const std::string target = host.empty() ? targetHost_ : host;
    path_ = scheme + "://" + target + (port.empty() ? "" : ":" + port) + (path.empty() ? "/" : path);
    if (!host.empty()) targetPort_ = port;
    targetHost_ = target;
    targetScheme_ = LowerCase(scheme);
  } else {
    // Through a proxy the request path is the whole address: a relative Location replaces the
    // end of its path only, so whatever it holds never becomes part of the host.
    SplitHttpUrl(path_, scheme, user, password, host, port, path);
    const std::string base = PathBase(path);
    path_ = (scheme.empty() ? std::string("http") : scheme) + "://" + host + (port.empty() ? "" : ":" + port) +
            (BeginsWithSlash(base) ? base : "/" + base) + v;
  }
  location_ = path_;
}

// --- Closing --------------------------------------------------------------------------------------

void THttpCli::SessionClosedEvent(WORD error) {
  const CloseRoute route = closeRoute_;
  sessionOpen_ = false;
  if (route == CloseRoute::Relocation)
    RelocationClosed(error);
  else
    SocketClosed(error);
}

void THttpCli::SocketClosed(WORD error) {
  sessionOpen_ = false;
  if (State() == httpReady) {
    // The close of a connection that a finished reply left to the server.
    connected_ = false;
    return;
  }
  const uint64_t serial = serial_;
  if (error != 0) requestDoneError_ = error;
  connected_ = false;
  const bool inChunkedBody = reader_ == Reader::Body && chunked_;
  reader_ = Reader::None;
  // A chunked body ends with its last chunk: a close before it cut the document short.
  if (inChunkedBody && !Ended(serial))
    throw EHttpException(std::string(kBadChunkText) + ": the connection closed inside the body", kHttpBadChunk);
  if (headerInProgress_) {
    headerInProgress_ = false;
    Fire(OnHeaderEnd, this);
    if (locationSeen_ && !Ended(serial)) {
      RelocationClosed(error);
      return;
    }
  } else if (bodyBlocks_ > 0) {
    Fire(OnDocEnd, this);
  }
  if (serial == serial_) PostToSelf(kReady);
}

void THttpCli::RelocationClosed(WORD) {
  const uint64_t serial = serial_;
  sessionOpen_ = false;
  closeRoute_ = CloseRoute::Session;
  std::string scheme, user, password, host, port, path;
  SplitHttpUrl(location_, scheme, user, password, host, port, path);
  docName_ = DocNameFromPath(path.substr(0, path.find('#')));
  connected_ = false;
  locationSeen_ = false;
  reader_ = Reader::None;
  const auto fail = [this](const std::string& why) {
    statusCode_ = 404;
    reasonPhrase_ = why;
    PostToSelf(kReady);
  };
  if (locationRefused_) {
    fail(std::string(kUnsupportedLocationText) + ": " + refusedLocation_);
    return;
  }
  if (relocations_ >= kMaxRelocations) {
    fail(kTooManyRelocationsText);
    return;
  }
  ++relocations_;
  Fire(OnLocationChange, this);
  if (Ended(serial)) return;  // the handler aborted: no further connection
  // This client speaks HTTP only; a proxy fetches ftp addresses for it.
  if (!viaProxy_ && targetScheme_ != "http") {
    fail(std::string(kUnsupportedLocationText) + ": " + location_);
    return;
  }
  rcvdHeader_.Clear();
  headerLines_ = 0;
  bodyBlocks_ = 0;
  replyContentLength_ = -1;
  replyContentType_.clear();
  statusCode_ = 0;
  ResetReplyFraming();
  if (viaProxy_) Port = proxyConnectPort_;
  PostToSelf(kNextLookup);
}

// --- Abort ----------------------------------------------------------------------------------------

void THttpCli::Abort() {
  if (GetCurrentThreadId() != owner_) {
    PostMessage(hwnd_, kCrossAbort, 0, 0);
    return;
  }
  AbortNow();
}

void THttpCli::AbortNow() { EndRequestNow(true); }

// Ends the running request on the spot: by the user's Abort, or because a handler or the reply
// reader raised. Never raises itself; what a handler raises meanwhile is kept for Get.
void THttpCli::EndRequestNow(bool userAbort) {
  const auto keep = [this](auto&& fn) {
    try {
      fn();
    } catch (...) {
      if (!failure_) failure_ = std::current_exception();
    }
  };
  const THttpCliState s = State();
  if (s == httpReady) {
    if (userAbort && socket_->State() != wsClosed) keep([&] { socket_->Close(); });
    return;
  }
  if (s == httpAborting) return;
  const bool inLookup = s == httpDnsLookup && socket_->DnsLookupRunning();
  keep([&] { SetState(httpAborting); });
  if (inLookup) keep([&] { socket_->CancelDnsLookup(); });
  if (userAbort) {
    statusCode_ = 404;
    reasonPhrase_ = "Connection aborted on request";
    requestDoneError_ = 3;
  } else if (requestDoneError_ == 0) {
    requestDoneError_ = WSAECONNABORTED;
  }
  if (inLookup) {
    keep([&] { SocketClosed(0); });
  } else if (sessionOpen_) {
    closeRoute_ = CloseRoute::Session;
    keep([&] { socket_->Close(); });
  }
  sessionOpen_ = false;
  keep([&] { SetState(httpReady); });
}
