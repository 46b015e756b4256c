#include "app/protocols/rtsp/RealSession.h"

#include <algorithm>
#include <vector>

#include "app/core/Settings.h"
#include "app/core/TaskStore.h"
#include "app/core/WindowMessages.h"
#include "app/engine/DelvorThread.h"
#include "app/engine/LocalPorts.h"
#include "app/engine/RangePlanning.h"
#include "app/engine/TaskDriver.h"
#include "app/protocols/rtsp/RealReplies.h"
#include "app/protocols/rtsp/RealRequests.h"
#include "platform/Messages.h"
#include "platform/Streams.h"
#include "platform/Strings.h"
#include "platform/Sync.h"
#include "platform/WSocket.h"

TRealConnection::TRealConnection(TDelvorThread& th) : Thread(th) {}
TRealConnection::~TRealConnection() { delete Part.File; }

DownTaskInfo& TRealConnection::Task() const { return ::Task(Thread.TaskIndex); }

SavePellDownLog* TRealConnection::Conn() const { return ConnectionRecord(Task(), Thread.ConnectionNo); }

TRangeInfo* TRealConnection::Range() const {
  DownTaskInfo& t = Task();
  const SavePellDownLog* r = Conn();
  if (!r) return nullptr;
  const int k = r->RangeNo;
  if (k < 1 || k > RangeTableCount(t.Ranges, t.RangeCount)) return nullptr;
  return &t.Ranges[size_t(k - 1)];
}

void TRealConnection::SetConnState(int32_t state) const {
  if (SavePellDownLog* r = Conn()) r->ConnState = state;
}

int32_t TRealConnection::ConnState() const {
  const SavePellDownLog* r = Conn();
  return r ? r->ConnState.Load() : csStopped;
}

void TRealConnection::QuitStep() {
  if (!Socket || QuitPosted) return;
  QuitPosted = true;
  PostMessage(Socket->Handle(), WM_QUIT, 0, 0);
}

void TRealConnection::RunLoop() {
  if (Socket) Socket->MessageLoop();
  QuitPosted = false;
}

void TRealConnection::Log(int level, const std::string& text) const {
  AddThreadLogLine(Thread, Thread.TaskIndex - 1, Thread.ConnectionNo - 1, level, text);
}

namespace {

void Fail(TRealConnection& c) {
  if (c.ConnState() != csStopped) c.SetConnState(csFailed);
  c.QuitStep();
}

std::string ProxyLine() {
  std::string s = "Connecting proxy server(" + RTSPProxyServer + ":" + RTSPProxyPort + ")";
  if (!RTSPProxyUser.empty()) s += " - (" + RTSPProxyUser + ": ******)";
  return s;
}

void OnLookupDone(TRealConnection& c, int error) {
  if (error != 0) {
    c.Log(llError, "DNS failure. Error #" + std::to_string(error));
    Fail(c);
    return;
  }
  TWSocket& s = *c.Socket;
  s.Addr = s.DnsResult();
  s.Proto = "tcp";
  c.State = "00";
  c.ReplyDone = 0;
  c.Log(llCommand, "Start connecting host(" + c.Thread.UrlHost + ":" + s.Port + ")");
  try {
    s.Connect();
  } catch (const std::exception& e) {
    c.Log(llError, std::string("Socket Error, ") + e.what());
    Fail(c);
  }
}

void OnConnected(TRealConnection& c, int error) {
  if (error != 0) {
    c.Log(llError, WSocketErrorText(error));
    Fail(c);
    return;
  }
  c.Log(llCommand, "Succeed in connecting server(" + c.Thread.UrlHost + ":" + c.Socket->Port + ")");
  c.Socket->SetLingerOption();
  c.ReplyDone = 1;
  c.QuitStep();
}

void OnClosed(TRealConnection& c) {
  if (c.ClosedRoad) {
    c.ClosedRoad(c);
    return;
  }
  if (c.ConnState() == csRunning) {
    c.Log(llError, "Error: Disconnect");
    c.SetConnState(csFailed);
  }
  c.QuitStep();
}

// The reply road: one reply of the server, whole, then its step ends.
void ReplyStep(TRealConnection& c) {
  const TRealReply r = WalkRealReply(c.Carry, c.State);
  if (!r.HeadComplete) {
    if (c.Carry.size() > kMaxRealReplyHead) {
      c.Log(llError, "The server's reply is too long");
      Fail(c);
    }
    return;
  }
  const size_t body = r.ContentLength > 0 ? size_t(r.ContentLength) : 0;
  if (r.HeadLength + body > kMaxRealReply) {
    c.Log(llError, "The server's reply is too long");
    Fail(c);
    return;
  }
  if (c.Carry.size() < r.HeadLength + body) return;  // the body is still coming
  const std::string head = c.Carry.substr(0, r.HeadLength);
  const std::string bodyText = c.Carry.substr(r.HeadLength, body);
  const std::string rest = c.Carry.substr(r.HeadLength + body);
  c.Carry.clear();
  c.Log(llReply, head.substr(0, head.find("\r\n")));

  DownTaskInfo& t = c.Task();
  {
    TLockGuard g(EngineLock);
    if (!r.Cookie.empty()) t.Cookie = r.Cookie;
    if (!r.Location.empty()) t.CurrentURL = r.Location;
  }
  if (!r.Challenge1.empty()) c.Challenge1 = r.Challenge1;
  if (!r.OptionsSession.empty()) c.OptionsSession = r.OptionsSession;
  if (!r.ETag.empty()) c.SessionId = r.ETag;
  if (r.TimestampMode > 0) c.TimestampMode = r.TimestampMode;
  if (r.Alert) {
    c.Alert = true;
    // A clip of a presentation that the server alerts about: the main window makes a task of
    // the presentation's own address instead, once.
    TLockGuard g(EngineLock);
    if (c.State == "02" && t.ParentId > 0 && t.RecreateRequested == 0) {
      t.RecreateRequested = 1;
      PostMessage(MainWindowHandle, WM_RECREATE_TASK, static_cast<WPARAM>(c.Thread.TaskIndex), 0);
    }
  }
  if (r.AuthScheme) c.AuthScheme = r.AuthScheme;
  if (!r.AuthNonce.empty()) c.AuthNonce = r.AuthNonce;
  if (!r.AuthChallenge.empty()) c.AuthChallenge = r.AuthChallenge;
  if (r.AuthRequested) c.AuthRequested = true;
  if (r.MediaKind >= 0) {
    c.MediaKind = r.MediaKind;
    if (r.MediaKind == 1) t.FileSize = 0;
  }
  if (r.InBandRequest) {
    c.InBandRequest = true;
    c.InBandCSeq = r.CSeq;
  }
  if (r.QuickTimeServer) {
    c.Log(llError, "The server is a QuickTime server");
    c.SetConnState(csStopped);
    c.QuitStep();
    return;
  }
  if (r.Failed) {
    c.StatusLine = head.substr(0, head.find("\r\n"));
    c.Log(llError, c.StatusLine);
    Fail(c);
    return;
  }
  if (c.MediaKind == 2 || c.MediaKind == 3 || c.MediaKind == 5 || c.MediaKind == 6) {
    c.Log(llError, "The address names no RealMedia file");
    c.SetConnState(csStopped);
    c.QuitStep();
    return;
  }
  if (c.State == "02") {
    if (!r.StatusOk) {
      c.ReplyDone = c.AuthRequested ? 1 : 0;
    } else if (ApplyRealDescription(c, bodyText)) {
      c.ReplyDone = 1;
    }
  } else if (c.State == "05") {
    if (r.StatusOk && !c.Alert) {
      c.ReplyDone = 1;
      c.State = "99";
      // The data that came with the reply is the start of the stream.
      c.PlayData = rest;
    }
  } else {
    c.ReplyDone = r.StatusOk ? 1 : 0;
    if (!rest.empty()) c.Carry = rest;
  }
  c.QuitStep();
}

}  // namespace

bool RunRealSocket(TRealConnection& c) {
  TDelvorThread& th = c.Thread;
  c.Socket = std::make_unique<TWSocket>();
  TWSocket& s = *c.Socket;
  s.ComponentOptions = wsoNoReceiveLoop;
  s.MultiThreaded = true;
  s.LocalPort = std::to_string(TakeNextLocalPort());
  s.OnDataAvailable = [&c](TWSocket*, WORD) { OnRealDataAvailable(c); };
  s.OnDnsLookupDone = [&c](TWSocket*, WORD e) { OnLookupDone(c, e); };
  s.OnSessionConnected = [&c](TWSocket*, WORD e) { OnConnected(c, e); };
  s.OnSessionClosed = [&c](TWSocket*, WORD) { OnClosed(c); };
  th.SocketWindow = s.Handle();
  th.ConnKind = ckStreamSocket;
  c.State.clear();
  c.ReplyDone = 0;
  try {
    if (UseProxyInRTSP != 0) {
      s.Port = RTSPProxyPort;
      c.Log(llCommand, ProxyLine());
      s.DnsLookup(RTSPProxyServer);
    } else {
      s.Port = th.UrlPort;
      s.DnsLookup(th.UrlHost);
    }
  } catch (const ESocketException& e) {
    c.Log(llError, std::string("DNS failure. ") + e.what());
    c.SetConnState(csFailed);
    return false;
  }
  c.RunLoop();
  return c.ConnState() == csRunning && c.ReplyDone == 1;
}

bool SendRealRequest(TRealConnection& c, const std::string& text, const std::string& state) {
  if (c.ConnState() != csRunning || !c.Socket || c.Socket->State() != wsConnected) return false;
  c.State = state;
  c.ReplyDone = 0;
  c.Log(llCommand, text.substr(0, text.find("\r\n")));
  c.Socket->SendStr(text);
  // A reply that arrived behind the previous one is read first.
  if (!c.Carry.empty()) {
    if (c.ReplyRoad) c.ReplyRoad(c);
    else ReplyStep(c);
  }
  c.RunLoop();
  {
    TLockGuard g(EngineLock);
    if (SavePellDownLog* r = c.Conn()) r->LastTick = GetTickCount64();
  }
  return c.ConnState() == csRunning && c.ReplyDone == 1;
}

void SendRealText(TRealConnection& c, const std::string& text) {
  if (c.Socket && c.Socket->State() == wsConnected) c.Socket->SendStr(text);
}

void OnRealDataAvailable(TRealConnection& c) {
  if (!c.Socket) return;
  static thread_local std::vector<uint8_t> buf(512000);
  const int n = c.Socket->Receive(buf.data(), int(buf.size()));
  if (c.ReplyRoad) {
    if (n > 0) c.Carry.append(reinterpret_cast<const char*>(buf.data()), size_t(n));
    if (!c.Carry.empty() && c.ConnState() == csRunning) c.ReplyRoad(c);
    return;
  }
  if (c.State == "99") {
    if (n <= 0) return;
    // Bytes behind the PLAY reply wait until the data phase took the ones that came with it.
    if (!c.DataPhase) c.PlayData.append(reinterpret_cast<const char*>(buf.data()), size_t(n));
    else RealDataStep(c, buf.data(), size_t(n));
    return;
  }
  if (n > 0) c.Carry.append(reinterpret_cast<const char*>(buf.data()), size_t(n));
  if (c.Carry.empty() || c.ConnState() != csRunning) return;
  ReplyStep(c);
}
