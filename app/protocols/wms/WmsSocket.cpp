/*
 * Connects a session's socket and turns the socket's events into the result of the step that waits
 * for them. RunMmsSocket binds the events, starts the look-up and blocks in the message loop; the
 * look-up event starts the connect, and the connect event records success or failure and quits the
 * loop. RunMmsSocket then reads ConnState and ReplyOk. The close event stays bound after that, so
 * it also decides how later waits end. The handlers hold the connection by reference, so it must
 * outlive the socket's events.
 */
#include "app/protocols/wms/WmsSocket.h"

#include <algorithm>

#include "app/core/Settings.h"
#include "app/core/TaskStore.h"
#include "app/engine/DelvorThread.h"
#include "app/engine/LocalPorts.h"
#include "app/protocols/wms/WmsConnection.h"
#include "platform/Messages.h"
#include "platform/Sync.h"
#include "platform/WSocket.h"

TWmsProxy WmsProxyOfVariant(int variant) {
  TWmsProxy p;
  switch (variant) {
    case 1: p = {UseProxyInHTTP != 0, HTTPProxyServer, HTTPProxyPort, HTTPProxyUser}; break;
    case 2: p = {UseProxyInMMS != 0, MMSProxyServer, MMSProxyPort, MMSProxyUser}; break;
    case 3: p = {UseProxyInRTSP != 0, RTSPProxyServer, RTSPProxyPort, RTSPProxyUser}; break;
    default: break;
  }
  return p;
}

std::string WmsProxyLogLine(const TWmsProxy& p) {
  std::string s = "Connecting proxy server(" + p.Host + ":" + p.Port + ")";
  if (!p.User.empty()) s += " - (" + p.User + ": ******)";
  return s;
}

namespace {

// The state is set before the loop is told to quit, because the waiting function reads it as soon
// as the loop returns.
void Fail(TWmsConnection& c) {
  c.SetConnState(csFailed);
  c.QuitStep();
}

}  // namespace

bool RunMmsSocket(TWmsConnection& c, TWmsDataHandler dataHandler) {
  TDelvorThread& th = c.Thread;
  c.Socket = std::make_unique<TWSocket>();
  TWSocket& s = *c.Socket;
  s.ComponentOptions = wsoNoReceiveLoop;
  s.MultiThreaded = true;
  s.LocalPort = std::to_string(TakeNextLocalPort());
  // The connection keeps the handler: the socket copies its event for every data event, and a
  // copy that holds the connection alone costs no allocation.
  c.DataHandler = std::move(dataHandler);
  s.OnDataAvailable = [&c](TWSocket*, WORD) {
    if (c.DataHandler) c.DataHandler(c);
  };
  s.OnDnsLookupDone = [&c](TWSocket*, WORD e) { OnWmsDnsLookupDone(c, e); };
  s.OnSessionConnected = [&c](TWSocket*, WORD e) { OnWmsSessionConnected(c, e); };
  s.OnSessionClosed = [&c](TWSocket*, WORD e) { OnWmsSessionClosed(c, e); };
  s.OnChangeState = [](TWSocket*, TSocketState, TSocketState) {};  // OnWmsChangeState: nothing
  th.SocketWindow = s.Handle();
  th.ConnKind = ckStreamSocket;
  c.SessionState.clear();

  const DownTaskInfo& t = c.Task();
  const int variant = t.ProtocolVariant;
  try {
    if (variant >= 1 && variant <= 3) {
      const TWmsProxy proxy = WmsProxyOfVariant(variant);
      // A proxy replaces the server in both the port and the look-up, so the later events run the
      // same way for either.
      if (proxy.Use) {
        s.Port = proxy.Port;
        c.Log(2, WmsProxyLogLine(proxy));
        s.DnsLookup(proxy.Host);
      } else {
        s.Port = th.UrlPort;
        s.DnsLookup(th.UrlHost);
      }
    }
  } catch (const ESocketException& e) {
    // No host name to look up: the attempt fails at once (the look-up would never report).
    c.Log(4, std::string("DNS failure. ") + e.what());
    c.SetConnState(csFailed);
    return false;
  }
  {
    TLockGuard g(EngineLock);
    if (SavePellDownLog* r = c.Conn()) r->LastTick = GetTickCount64();
  }
  s.MessageLoop();
  const int32_t state = c.ConnState();
  if (state == csFailed) return false;
  if (state == csStopped) {
    c.Log(2, "Download canceled");
    return true;
  }
  // ReplyOk is 1 here after OnWmsSessionConnected saw no error; a loop that ended before the
  // connect had a result counts as a failed attempt.
  return c.ReplyOk == 1;
}

void OnWmsDnsLookupDone(TWmsConnection& c, int error) {
  if (error != 0) {
    c.Log(4, "DNS failure. Error #" + std::to_string(error));
    Fail(c);
    return;
  }
  TWSocket& s = *c.Socket;
  s.Addr = s.DnsResult();
  s.Proto = "tcp";
  try {
    c.SessionState = "00";
    // Cleared before Connect so that a 1 from an earlier step cannot pass for this connect.
    c.ReplyOk = 0;
    c.Log(2, "Start connecting host(" + c.Thread.UrlHost + ":" + s.Port + ")");
    s.Connect();
  } catch (const std::exception& e) {
    // The connect cannot start (a bad port, the local port taken ...): the attempt fails now
    // rather than leaving the loop waiting for an event that never comes.
    c.Log(4, std::string("Socket Error, ") + e.what());
    Fail(c);
  }
}

void OnWmsSessionConnected(TWmsConnection& c, int error) {
  if (error == 0) {
    // Ends the connect step only; the request senders run the same loop again for each reply.
    c.ReplyOk = 1;
    c.QuitStep();
    return;
  }
  c.Log(4, WSocketErrorText(error));
  // Nothing listens on the transport's port: no repetition makes it answer.
  if (error == WSAECONNREFUSED) c.Refused = TRefusal::kNoListener;
  Fail(c);
}

// The order of the cases matters: a refusal on the first request comes before all others, then
// closes with an error, then HTTP streams, then the rest. Without a connection record there is no
// state to settle.
void OnWmsSessionClosed(TWmsConnection& c, int error) {
  DownTaskInfo& t = c.Task();
  SavePellDownLog* r = c.Conn();
  if (!r) return;
  if (c.FirstRequest && !c.ReplySeen && r->ConnState == csRunning) {
    // Closed on the first request before any reply: the server does not speak this protocol.
    c.Refuse("The server closed the connection without a reply: it does not speak this protocol");
    return;
  }
  if (error != 0) {
    c.Log(4, "Socket closed, Error #" + std::to_string(error));
    if (error != WSAECONNABORTED) return;
    // With FileSize 0 an aborted connection fails in both branches. A known size makes it done for
    // a live task, one with IcyReply set or one with CloseAbortFlag 0.
    if (t.LiveStream == 1 || t.IcyReply != 0 || t.CloseAbortFlag == 0) r->ConnState = t.FileSize > 0 ? csDone : csFailed;
    else r->ConnState = csFailed;
    c.QuitStep();
    return;
  }
  if (t.HttpStreaming == 1) {
    switch (r->ConnState.Load()) {
      case csRunning:
        if (t.HttpCloseCheck == 0) {
          r->ConnState = csFailed;
          t.HttpStreamClosed = 1;
        } else if (t.FileSize > 0 && t.DownloadedSize >= t.FileSize) {
          r->ConnState = csDone;
          c.RangeProgressCounter = 0;
        } else {
          t.HttpStreamClosed = 1;
          r->ConnState = csFailed;
        }
        c.QuitStep();
        break;
      // The result already stands; only the wait has to end.
      case csDone: c.QuitStep(); break;
      case csFailed: t.HttpStreamClosed = 1; break;
      default: break;
    }
    return;
  }
  // Only a running connection is turned to failed, so a close that follows a stop or a finished
  // range leaves that result in place.
  if (r->ConnState == csRunning) {
    r->ConnState = csFailed;
    if (c.Socket && c.Socket->State() != wsClosed) c.QuitStep();
  }
}

// The first value under a key wins: (7, 100) returns -1 and stores 100, and a later (7, 250)
// returns 100 and stores nothing.
int64_t FindOrAddPacketOffset(TWmsConnection& c, int32_t key, int64_t value) {
  DownTaskInfo& t = c.Task();
  TLockGuard g(EngineLock);
  // The count may differ from the vector's length. The smaller of the two bounds the search, and
  // the resize below drops entries beyond it before the new one is added.
  const int n = std::min<int>(t.PacketOffsetCount, static_cast<int>(t.PacketOffsets.size()));
  for (int i = 0; i < n; ++i)
    if (t.PacketOffsets[i].Key == key) return t.PacketOffsets[i].Value;
  t.PacketOffsets.resize(n + 1);
  t.PacketOffsets[n] = {key, value};
  t.PacketOffsetCount = n + 1;
  return -1;
}
