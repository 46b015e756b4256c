// HttpDownloadRun: the attempts of one connection and what follows each of them.
#include "app/protocols/http/HttpDownload.h"

#include <algorithm>

#include "app/core/Settings.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/core/TaskView.h"
#include "app/core/WindowMessages.h"
#include "app/engine/DelvorThread.h"
#include "app/engine/FileUtils.h"
#include "app/engine/RangePlanning.h"
#include "app/engine/TaskDriver.h"
#include "app/engine/TextLines.h"
#include "app/engine/UrlKinds.h"
#include "app/engine/UrlSplit.h"
#include "app/protocols/http/HttpPaneHooks.h"
#include "app/protocols/http/HttpProt.h"
#include "app/protocols/http/IcyTracks.h"
#include "platform/Files.h"
#include "platform/Messages.h"
#include "platform/Streams.h"
#include "platform/Strings.h"
#include "platform/WSocket.h"

const char* const kHttpsNotSupportedText = "HTTPS protocol is not supported.";
const char* const kObjectChangedText = "The downloaded object has changed, please download it again";
const char* const kCannotResumeText = "The server can not resume download";
const char* const kRedirectErrorText = "Redirect Error";
const char* const kZeroLengthText = "File length equal to zero, download end.";
const char* const kDetectMp3Text = "Detect mp3 stream, re-download it.";
const char* const kFailedToCreateFileText = "Failed to create file";
const char* const kLoginRequiredText = "The server asks for a login (401 Unauthorized)";
const char* const kLoginFailedText = "Login failed (401 Unauthorized)";

namespace {

const char* const kDefaultAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0; .NET CLR 1.1.4322)";
const char* const kRealMediaAgent = "RMA/1.0 (compatible; RealMedia)";
const char* const kWindowsMediaAgent = "Windows-Media-Player/11.0.5721.5230";

bool OnMusicSite(const std::string& url) {
  if (KnownSites.MusicHost.empty()) return false;
  const std::string lower = LowerCase(url);
  return Pos("http://" + KnownSites.MusicHost, lower) > 0 || Pos("http://www." + KnownSites.MusicHost, lower) > 0;
}

bool OnVideoSite(const std::string& url) {
  return !KnownSites.VideoHost.empty() && Pos(KnownSites.VideoHost, LowerCase(url)) > 0;
}

}  // namespace

THttpLogin HttpRequestLogin(const DownTaskInfo& t, const std::string& address, const THttpLogin& siteLogin) {
  std::string protocol, user, password, host, port, path;
  SplitUrl(address, protocol, user, password, host, port, path);
  if (!user.empty()) return {user, password};
  if (t.UseAuthentication == 1 && !t.AuthName.empty()) {
    std::string tProtocol, tUser, tPassword, tHost, tPort, tPath;
    SplitUrl(Trim(t.URL), tProtocol, tUser, tPassword, tHost, tPort, tPath);
    if (!host.empty() && SameText(host, tHost) && port == tPort) return {t.AuthName, t.AuthPassword};
  }
  return siteLogin;
}

std::string RefererFromUrl(const std::string& url) {
  std::string protocol, user, password, host, port, path;
  SplitUrl(url, protocol, user, password, host, port, path);
  std::string folder;
  if (!path.empty() && path != "/") {
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos) folder = path.substr(0, slash);
  }
  return "http://" + host + folder;
}

bool HttpDownloadRun(TDelvorThread& th) {
  THttpDownload run(th);
  return run.Run();
}

// --- The run's state ---------------------------------------------------------------------------------

THttpDownload::THttpDownload(TDelvorThread& th) : Th(th), TaskIndex(th.TaskIndex), ConnectionNo(th.ConnectionNo) {}

THttpDownload::~THttpDownload() { FreeClient(); }

DownTaskInfo& THttpDownload::T() { return Task(TaskIndex); }
SavePellDownLog& THttpDownload::Conn() { return T().ConnLogs[static_cast<size_t>(ConnectionNo - 1)]; }
int32_t THttpDownload::ConnState() { return Conn().ConnState; }
void THttpDownload::SetConnState(int32_t s) { Conn().ConnState = s; }
void THttpDownload::FailUnlessStopped() {
  if (ConnState() != csStopped) SetConnState(csFailed);
}
void THttpDownload::AbortRequest() {
  if (HttpClient) HttpClient->Abort();
}
void THttpDownload::Log(int level, const std::string& text) {
  AddThreadLogLine(Th, TaskIndex - 1, ConnectionNo - 1, level, text);
}
void THttpDownload::Repaint() { RepaintThreadTaskNode(TaskIndex); }

void THttpDownload::FreeClient() {
  if (!HttpClient) return;
  Th.HttpClient.Detach();
  HttpClient.reset();
  abortRef_.reset();
}

void THttpDownload::CommitRange(int rangeIndex) {
  TLockGuard g(EngineLock);
  DownTaskInfo& t = T();
  const int n = RangeTableCount(t.Ranges, t.RangeCount);
  if (n == 0) return;
  // The range this connection fetches now: a take-over during the request may have given it
  // another one than the request began with. A range another connection owns by now is that
  // connection's to commit.
  const int k = Conn().RangeNo >= 1 ? Conn().RangeNo - 1 : rangeIndex;
  if (k < 0 || k >= n) return;
  const int32_t owner = t.Ranges[static_cast<size_t>(k)].RangeOwner;
  if (owner != 0 && owner != ConnectionNo) return;
  CommitRangeProgress(Th, k);
}

void THttpDownload::FreeConnStream() {
  TLockGuard g(EngineLock);
  delete Conn().ConnStream;
  Conn().ConnStream = nullptr;
}

// --- The run -------------------------------------------------------------------------------------

bool THttpDownload::Run() {
  if (!ValidTaskIndex(TaskIndex) || ConnectionNo < 1 ||
      ConnectionNo > static_cast<int>(Task(TaskIndex).ConnLogs.size())) {
    return true;
  }
  try {
    DownTaskInfo& t = T();
    if (Th.StartMode == kStartNew) {
      if (FileExists(t.LocalFile)) {
        TLockGuard g(EngineLock);
        MakeUniqueLocalName(TaskIndex);
      }
      Repaint();
    }
    if (Th.StartMode == kStartResume && Th.NextRangePending == 0) ResumeFromTable();
    int rangeIndex = 0;
    for (;;) {
      bool again = false;
      const bool result = Attempt(rangeIndex, again);
      if (!again) {
        FreeClient();
        return result;
      }
    }
  } catch (const std::exception& e) {
    Log(4, std::string("Error: ") + e.what());
  }
  FreeClient();
  return true;
}

void THttpDownload::ResumeFromTable() { ResumeByteRangesFromTable(TaskIndex); }

bool THttpDownload::Attempt(int& rangeIndex, bool& again) {
  DownTaskInfo& t = T();
  SavePellDownLog& conn = Conn();
  FreeClient();

  // 1.
  SplitTaskUrl(Th, TaskIndex);
  t.IcyReply = 0;
  LocationChanged = 0;

  // 2. The connection's range.
  {
    TLockGuard g(EngineLock);
    // Other connections change this one's state and range under the lock: one that was stopped,
    // or whose range another connection took over while it was between two requests, must not
    // start again (it would claim the range back and write at the other's position). A new run's
    // first request is exempt: the state then is what the last run left.
    if (Attempts > 0 || Th.StartMode == kStartAddedRange) {
      if (ConnState() == csStopped) return true;
      if (Th.StartMode == kStartAddedRange) {
        const int k = conn.RangeNo - 1;
        if (k >= 0 && k < RangeTableCount(t.Ranges, t.RangeCount)) {
          const int32_t owner = t.Ranges[static_cast<size_t>(k)].RangeOwner;
          if (owner != 0 && owner != ConnectionNo) {
            SetConnState(csStopped);
            return true;
          }
          if (ByteRangeComplete(t.Ranges[static_cast<size_t>(k)])) {
            SetConnState(csDone);
            return true;
          }
        }
      }
    }
    SetConnState(csConnecting);
    // A move of the range's start seen now is taken into account by this request (its start is
    // read below); a wake the move left for a client that did not exist is forgotten with it.
    if (conn.RangeMoved != 0) {
      conn.RangeMoved = 0;
      Th.HttpClient.ClearPending();
    }
    ++Attempts;
    conn.ConnAttempts = Attempts;
    if (Th.StartMode == kStartAddedRange) {
      Th.TotalSize = 0;
      Th.NextRangePending = 0;
      rangeIndex = conn.RangeNo - 1;
      if (rangeIndex >= 0 && rangeIndex < RangeTableCount(t.Ranges, t.RangeCount)) {
        // Bytes received and not yet committed were written and counted: they are committed,
        // not fetched (and counted) a second time.
        TRangeInfo& r = t.Ranges[static_cast<size_t>(rangeIndex)];
        CommitReceivedBytes(r);
        r.RangeState = 0;
      }
    } else {
      rangeIndex = Th.NextRangePending != 0 ? conn.RangeNo - 1 : 0;
    }
  }

  // 3.
  conn.LastTick = GetTickCount64();
  HttpClient = std::make_unique<THttpCli>();
  THttpCli& cli = *HttpClient;
  cli.HTTPStream = t.StreamViaHttp;
  cli.SetMultiThreaded(true);
  cli.OnCommand = [this](THttpCli*, std::string& line) { OnHttpCommand(line); };
  cli.OnHeaderData = [this](THttpCli*) { OnHttpHeaderData(); };
  cli.OnHeaderEnd = [this](THttpCli*) { OnHttpHeaderEnd(); };
  cli.OnDocBegin = [this](THttpCli*) { OnHttpDocBegin(); };
  cli.OnDocData = [this](THttpCli*, const char* buffer, int len) {
    OnHttpDocData(reinterpret_cast<const uint8_t*>(buffer), len);
  };
  cli.OnRequestDone = [this](THttpCli*, THttpRequest rq, WORD error) { OnHttpRequestDone(rq, error); };
  cli.OnLocationChange = [this](THttpCli*) { OnHttpLocationChange(); };
  cli.OnCookie = [this](THttpCli*, const std::string& data, bool& accept) { OnHttpCookie(data, accept); };

  // 4. Request headers.
  SetRequestHeaders();
  if (Attempts >= 2 && Th.StartMode == kStartNew && ZeroLengthReply != 0) {
    // A playlist that a server gives only to a media player is asked for once more as one; a
    // second empty answer ends it like any other file.
    if (UpperCase(ExtractFileExt(t.SaveName)) == ".ASX" && !AskedAsPlayer) {
      AskedAsPlayer = true;
      cli.Agent = kWindowsMediaAgent;
    } else {
      Th.NextRangePending = 0;
      SetConnState(csStopped);
      Log(3, kZeroLengthText);
      return true;
    }
  }

  // The flag speaks of the previous reply only.
  ZeroLengthReply = 0;

  // 5. Proxy; no SOCKS setting applies to HTTP.
  if (UseProxyInHTTP != 0) {
    cli.Proxy = HTTPProxyServer;
    cli.ProxyPort = HTTPProxyPort;
    if (!HTTPProxyUser.empty()) {
      cli.ProxyUsername = HTTPProxyUser;
      cli.ProxyPassword = HTTPProxyPass;
    }
  }

  // 6., 7.
  SetAddressAndReferer();
  const THttpLogin login = HttpRequestLogin(t, cli.URL, {Th.UrlUser, Th.UrlPassword});
  cli.Username = login.User;
  cli.Password = login.Password;
  LoginSent = !login.User.empty();
  LoginRefused = false;
  cli.NoCache = true;

  // 8.
  if (!ResumePreallocation()) return false;

  // 9. The range: open-ended; the data handler stops at the range's end.
  {
    TLockGuard g(EngineLock);
    RequestedStart = -1;
    ReplyLength = 0;
    if (Th.StartMode == kStartNew && Th.NextRangePending == 0) {
      cli.ContentRangeBegin = !t.ZipMemberName.empty() ? IntToStr(t.ClipStartMs - 1) : "";
    } else {
      const bool inTable = rangeIndex >= 0 && rangeIndex < RangeTableCount(t.Ranges, t.RangeCount);
      const int64_t start = inTable ? t.Ranges[static_cast<size_t>(rangeIndex)].RangeStart : 0;
      cli.ContentRangeBegin = start > 0 ? IntToStr(start) : "";
      RequestedStart = inTable ? start : -1;
    }
    cli.ContentRangeEnd.clear();
    RequestedFromStart = cli.ContentRangeBegin.empty();
  }
  RedirectTarget.clear();

  // 10. Headers captured from the browser win.
  if (t.UseCapturedHeaders != 0) {
    cli.Accept = t.Accept;
    cli.Agent = t.UserAgent;
    cli.Cookie = t.Cookie;
    cli.AcceptLanguage = t.AcceptLanguage;
    cli.Accept_Encoding = t.AcceptEncoding;
    cli.AcceptCharset = t.AcceptCharset;
    cli.MustConnection = t.Connection;
    cli.Keep_Alive = t.KeepAlive;
    cli.Reference = t.Referer;
  }

  // 11. The request. The client is reachable for a stop from here on: the kind is published
  // before the client and the stop is read after it, so a stop either finds the client or is
  // seen here. A stop of the task that came before (while the first request's state was still
  // being set, which overwrites the connection's) is seen through StopRequested.
  Th.ConnKind = ckHttp;
  abortRef_ = std::make_unique<TAbortableRef<THttpCli>>(cli);
  Th.HttpClient.Attach(abortRef_.get());
  if (ConnState() == csStopped || t.StopRequested != 0) {
    SetConnState(csStopped);
    return true;
  }
  conn.LastTick = GetTickCount64();
  Icy.ResetCarry();
  try {
    cli.Get();
  } catch (const std::exception& e) {
    // 12. A status of 400 or more, or an abort.
    const int32_t s = ConnState();
    if (s != csStopped && s != csDone) SetConnState(csFailed);
    if (t.ResumeSupported == 0 && t.FileSize > 0 && t.ContentLength == -1) SetConnState(csDone);
    ClientRefusedReply(e);
  }
  conn.LastTick = GetTickCount64();
  // The last audio of a stream with titles waits in the demuxer for an interval that never
  // completes: it belongs to the recording.
  if (Icy.CarryCount() > 0 && t.LocalStream) {
    try {
      TIcyTaskSink sink(TaskIndex);
      Icy.Flush(sink);
    } catch (const std::exception& e) {
      Log(4, RecordingErrorText(t.DownloadedSize, e.what()));
    }
  }

  // After the request. A socket that failed (a refused or timed-out connect, a reset) says so
  // in the connection log, in the socket layer's words.
  if (const int socketError = cli.RequestDoneError(); socketError >= WSABASEERR && ConnState() != csStopped)
    Log(4, WSocketErrorText(socketError));
  if (LocationChanged != 0 && RedirectKind != rkStream && RedirectKind != rkPnm) OnHttpLocationChange();
  if (StopRun != 0) {
    FreeClient();
    return true;
  }
  if (RedirectKind >= rkFtp && RedirectKind <= rkPnm) {
    if (RedirectKind == rkFtp) ConnProtocol = 1;
    SetConnState(csStopped);
    PostMessage(MainWindowHandle, WM_START_CONNECTION, TaskIndex, 10 + Th.StartMode);
    return true;
  }
  if (t.StreamKind == skShoutcast && ConnState() == csDone && t.CurrentURL.empty()) ShoutcastPlaylistReply();

  const int32_t state = ConnState();
  const int status = HttpClient ? HttpClient->StatusCode() : 0;
  if (state == csStopped || (state == csDone && t.ResumeSupported != 1)) FinishSplitRecording();
  if (state == csStopped) {
    if (t.ResumeSupported == 1) {
      CommitRange(rangeIndex);
      FreeConnStream();
    }
    return true;
  }
  if (LoginRefused) {
    // Asking again with the same login (or none) gets the same answer: the connection fails
    // at once and says why.
    Log(4, LoginSent ? kLoginFailedText : kLoginRequiredText);
    SetConnState(csFailed);
    FreeClient();
    if (t.ResumeSupported == 1) {
      CommitRange(rangeIndex);
      FreeConnStream();
    }
    return true;
  }
  if (state == csDone) {
    if (t.ResumeSupported != 1) return true;
    FreeClient();
    bool more = false;
    {
      TLockGuard g(EngineLock);
      const int k = Conn().RangeNo - 1;
      more = Th.NextRangePending != 0 && k >= 0 && k < RangeTableCount(t.Ranges, t.RangeCount) &&
             t.Ranges[static_cast<size_t>(k)].RangeStart <= t.Ranges[static_cast<size_t>(k)].RangeEnd;
    }
    if (!more) return true;
    Attempts = 0;
    RedirectKind = rkNone;
    Th.StartMode = kStartAddedRange;
    again = true;
    return true;
  }
  // Another connection moved the start of this connection's range: the request was given up for
  // that, not for a fault, so it is made again at once from the new start, without a wait.
  if (t.ResumeSupported == 1 && StopRun == 0) {
    bool moved = false;
    {
      TLockGuard g(EngineLock);
      moved = Conn().RangeMoved != 0 && ConnState() != csStopped;
    }
    if (moved) {
      FreeClient();
      CommitRange(rangeIndex);
      FreeConnStream();
      Th.StartMode = kStartAddedRange;
      again = true;
      return true;
    }
  }
  // Failed, dropped while receiving, reset, or no reply body at all (still connecting): wait and
  // count. A reply without a body is retried like a failure, so that a server that never sends
  // one is not asked again at once, over and over.
  (void)status;
  if (state == csConnecting && ZeroLengthReply != 0 && Th.StartMode == kStartNew) {
    // An empty reply: the next attempt ends the connection (or asks an .asx once more as a
    // player) without touching the network, so it need not wait.
    again = true;
    return true;
  }
  again = Retry(rangeIndex);
  return true;
}

std::string RecordingErrorText(int64_t recorded, const std::string& why) {
  return "Error Occured, Recorded Data Size: " + IntToStr(recorded) + " (" + why + ")";
}

// The end of a recording split into tracks: the track still open becomes a finished, tagged file.
void THttpDownload::FinishSplitRecording() {
  if (!(T().StreamKind == skShoutcast && T().IcyReply != 0)) return;
  try {
    FinishRecordedTrack(TaskIndex);
  } catch (const std::exception& e) {
    Log(4, std::string("The last track could not be finished: ") + e.what());
  }
}

// A reply the client itself refused says why in the connection log. One that breaks the client's
// bounds would only come again: it ends the run.
void THttpDownload::ClientRefusedReply(const std::exception& e) {
  const auto* he = dynamic_cast<const EHttpException*>(&e);
  if (!he) return;
  const std::string why = e.what();
  const bool overBounds = he->ErrorCode == kHttpLineTooLong || he->ErrorCode == kHttpHeadTooLarge;
  const bool refused = overBounds || he->ErrorCode == kHttpBadChunk ||
                       (he->ErrorCode == 404 && (why == THttpCli::kTooManyRelocationsText ||
                                                 StartsText(THttpCli::kUnsupportedLocationText, why)));
  if (!refused) return;
  Log(4, why);
  if (overBounds) StopRun = 1;
  // A chunked body that broke off is not the whole document, though no length was announced.
  if (he->ErrorCode == kHttpBadChunk && ConnState() == csDone) SetConnState(csFailed);
}

void THttpDownload::SetRequestHeaders() {
  DownTaskInfo& t = T();
  THttpCli& cli = *HttpClient;
  cli.Accept = "*/*";
  {
    TLockGuard g(EngineLock);
    if (t.StreamKind == skFlash) t.Cookie.clear();
  }
  if (!t.Cookie.empty()) {
    cli.Cookie = t.Cookie;
  } else {
    std::string cookie;
    GetBrowserCookie(t.URL, cookie);
    cli.Cookie = cookie;
  }
  cli.Port = Th.UrlPort;
  if (t.StreamViaHttp == 1) {
    cli.Icy_MetaData = "1";
    cli.Bandwidth = 786432;
    cli.ClientID = "WinNT_5.0_6.0.11.853_RealPlayer_RN10PD_en-US_686";
    cli.GUID = "00000000-0000-0000-0000-000000000000";
    cli.RegionData = "0";
    cli.SupportsMaximumASMBandwidth = "1";
    cli.AcceptLanguage = "en-US, en, *";
    cli.Accept_Encoding = "gzip";
  }
  if (t.StreamKind == skShoutcast) {
    cli.Agent = "WinampMPEG/5.0";
    cli.Icy_MetaData = "1";
  } else if (!t.UserAgent.empty()) {
    cli.Agent = t.UserAgent;
    if (Pos("nsplayer", LowerCase(t.UserAgent)) > 0) {
      cli.Pragmarate = "1.000000,stream-time=0,stream-offset=0:0,request-context=1,max-duration=0";
      cli.xClientGUID = "{3300AD50-2C39-46c0-AE0A-881BA7497004}";
    }
  } else {
    cli.Agent = kDefaultAgent;
  }
  if (t.StreamViaHttp == 1) cli.Agent = kRealMediaAgent;
}

void THttpDownload::SetAddressAndReferer() {
  DownTaskInfo& t = T();
  THttpCli& cli = *HttpClient;
  std::string address, referer;
  const std::string trimmedReferer = Trim(t.Referer);
  bool lastCases = true;
  if ((t.StreamKind == skFlash && !t.MediaUrl.empty()) ||
      (t.StreamKind == skFile && OnMusicSite(t.URL) && !t.MediaUrl.empty())) {
    address = !t.CurrentURL.empty() ? t.CurrentURL : t.MediaUrl;
    referer = !trimmedReferer.empty() ? trimmedReferer : RefererFromUrl(address);
    lastCases = false;
  } else if (!t.CurrentURL.empty()) {
    address = t.CurrentURL;
    referer = !trimmedReferer.empty() ? trimmedReferer : RefererFromUrl(t.CurrentURL);
  } else if (!t.CategoryText.empty() && t.CategoryText[0] == '!' && !t.LiveUrlOfDay.empty()) {
    address = t.LiveUrlOfDay;
    referer = !trimmedReferer.empty() ? trimmedReferer : RefererFromUrl(t.LiveUrlOfDay);
  } else {
    address = t.URL;
    referer = t.Referer;
  }
  if (lastCases && OnVideoSite(t.URL)) referer.clear();
  cli.URL = EncodeUrlSpaces(address);
  cli.Reference = referer;
}

bool THttpDownload::ResumePreallocation() {
  DownTaskInfo& t = T();
  if (Th.StartMode != kStartResume || Th.NextRangePending != 0) return true;
  {
    TLockGuard g(EngineLock);
    if (RangeTableCount(t.Ranges, t.RangeCount) != 0 || t.FileSize == t.AllocatedSize) return true;
  }
  const int64_t old = t.AllocatedSize;
  if (!CreateSizedLocalFile(Th, 1, t.LocalFile + ".sv@", t.FileSize)) {
    SetConnState(csFailed);
    return false;
  }
  TLockGuard g(EngineLock);
  const int k = AppendRange(t.Ranges, t.RangeCount);
  TRangeInfo& r = t.Ranges[static_cast<size_t>(k - 1)];
  r.RangeStart = old;
  r.RangeEnd = t.FileSize - 1;
  t.AllocatedSize = t.FileSize.Load();
  return true;
}

std::vector<std::string> ShoutcastPlaylistUrls(TTextLines& lines) {
  std::vector<std::string> found;
  std::string line;
  while (lines.Next(line)) {
    const int at = Pos("http://", LowerCase(line));
    if (at == 0) continue;
    const std::string url = Trim(LowerCase(Copy(line, at)));
    bool repeated = false;
    for (const auto& f : found) repeated = repeated || f == url;
    if (repeated) break;
    found.push_back(url);
  }
  return found;
}

bool THttpDownload::ShoutcastPlaylistReply() {
  DownTaskInfo& t = T();
  {
    TLockGuard g(EngineLock);
    delete t.LocalStream;
    t.LocalStream = nullptr;
  }
  const std::string part = t.LocalFile + ".sv@";
  // Only a text reply is a playlist. A stream that sent audio and then ended keeps what it
  // recorded: it is the download's result, not a list of addresses (nor is the empty file of a
  // track that had just begun).
  if (GetFileSize(part) <= 0 || !IsTextFile(part)) return false;
  std::vector<std::string> found;
  {
    TTextLines lines = TTextLines::FromFile(part);
    if (lines.Ok()) found = ShoutcastPlaylistUrls(lines);
  }
  {
    TLockGuard g(EngineLock);
    t.Mirrors.clear();
    t.MirrorCount = 0;
    for (const auto& url : found) {
      TMirrorInfo m;
      m.MirrorState = 0;
      m.MirrorUrl = url;
      t.Mirrors.push_back(m);
    }
    t.MirrorCount = static_cast<int32_t>(t.Mirrors.size());
    if (found.empty()) ClearTaskProgress(t, kProgressRanges);
    SavePending = 1;
  }
  NotifyMirrorsCleared(TaskIndex);
  for (const auto& url : found) NotifyMirrorAdded(TaskIndex, url);
  SetConnState(found.empty() ? csStopped : csFailed);
  DeleteFile(part);
  return !found.empty();
}

bool THttpDownload::Retry(int rangeIndex) {
  DownTaskInfo& t = T();
  if (t.StreamKind == skShoutcast && t.MirrorCount > 0 && t.CurrentURL.empty() && t.ResumeSupported == 0)
    t.ResumeSupported = 1;
  if (t.ResumeSupported == 1) {
    FreeClient();
    CommitRange(rangeIndex);
    FreeConnStream();
  }
  if (StopRun != 0) return false;

  // The wait, cut short by a stop or by a connection that took this one's range. A wake left from
  // earlier is dropped first; the state is read after that, so a stop in between is never lost.
  FreeClient();
  Th.ConnKind = ckNone;
  Th.WaitEvent.ResetEvent();
  if (!WaitRetrySeconds(Th, std::max(1, RetryWaitTime))) return false;

  if (RangesPlanned != 0) Th.StartMode = kStartAddedRange;
  if (t.StreamKind == skRealMedia && t.UsedProtocolVariant == 0) return Th.NextRangePending != 0;
  if (t.StreamKind == skShoutcast) {
    bool switched = false;
    if (t.CurrentURL.empty() && t.MirrorCount > 0) {
      TLockGuard g(EngineLock);
      t.CurrentURL = t.Mirrors[0].MirrorUrl;
      switched = true;
    } else if (t.FileSize == 0 && t.MirrorCount > 0) {
      const int m = FirstUsableMirror(Th, TaskIndex);
      if (m == 0) {
        SetConnState(csStopped);
        return false;
      }
      TLockGuard g(EngineLock);
      t.CurrentURL = t.Mirrors[static_cast<size_t>(m - 1)].MirrorUrl;
      SetConnState(csFailed);
      switched = true;
    }
    if (switched) {
      TLockGuard g(EngineLock);
      Th.StartMode = kStartNew;
      Th.TotalSize = 0;
      Th.NextRangePending = 0;
      ClearTaskProgress(t, kProgressRanges | kProgressReply);
    }
  }
  if (NoLimitRetryQuan == 1 && Attempts >= MaxReConnQuan) return Th.NextRangePending != 0;
  return true;
}

void InstallHttpDownload() {
  TDriverHooks h = DriverHooks();
  h.HttpDownloadRun = HttpDownloadRun;
  InstallDriverHooks(h);
}
