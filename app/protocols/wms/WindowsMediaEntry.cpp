#include "app/protocols/wms/WindowsMediaEntry.h"

#include <mutex>

#include "app/core/Settings.h"
#include "app/core/TaskStore.h"
#include "app/engine/DelvorThread.h"
#include "app/engine/TaskDriver.h"
#include "app/engine/UrlKinds.h"
#include "app/protocols/wms/MmshSession.h"
#include "platform/Strings.h"
#include "platform/Sync.h"

namespace {

std::mutex runMu;
TWmsTcpSessionRun tcpRun;

TWmsTcpSessionRun TcpRun() {
  std::lock_guard<std::mutex> g(runMu);
  return tcpRun;
}

void Log(TDelvorThread& th, int level, const std::string& text) {
  AddThreadLogLine(th, th.TaskIndex - 1, th.ConnectionNo - 1, level, text);
}

int32_t ConnState(TDelvorThread& th) {
  SavePellDownLog* r = ConnectionRecord(Task(th.TaskIndex), th.ConnectionNo);
  return r ? r->ConnState.Load() : csStopped;
}

// The wait between tries, announced; false when the connection was stopped during it.
bool WaitBeforeRetry(TDelvorThread& th) {
  Log(th, llProgress, "Failed to connect host, wait " + IntToStr(RetryWaitTime) + " seconds, reconnect");
  if (WaitRetrySeconds(th, RetryWaitTime > 1 ? RetryWaitTime : 0)) return true;
  Log(th, llProgress, "Download canceled");
  return false;
}

// Runs one try of the transport; whether the server refused the transport.
TRefusal RunTry(TDelvorThread& th, int variant) {
  DownTaskInfo& t = Task(th.TaskIndex);
  if (variant == 1) {
    th.ConnKind = ckStreamSocket;
    t.HttpStreaming = 1;
    t.MmshRetryToggle = 0;
    if (th.StartMode == 1 || th.StartMode == 2) {
      TLockGuard g(EngineLock);
      t.MmshPlayRequest = 0;
      t.AsfHeaderLength = 0;
      t.AsfPacketCount = 0;
      t.AsfDataPacketSize = 0;
      t.StreamPacketTotal = 0;
    }
    const TDriverHooks h = DriverHooks();
    TRefusal refused = TRefusal::kNone;
    if (t.StreamKind == skShoutcast && h.HttpDownloadRun) h.HttpDownloadRun(th);
    else refused = MmshSessionRun(th);
    th.ConnKind = ckNone;
    return refused;
  }
  if (variant == 2 || variant == 3) {
    t.HttpStreaming = 0;
    t.WmsRtspMode = variant == 3 ? 1 : 0;
    const TWmsTcpSessionRun run = TcpRun();
    if (!run) {
      Log(th, llError, variant == 2 ? "MMS over TCP is not available in this build" : "RTSP to Windows Media servers is not available in this build");
      if (SavePellDownLog* r = ConnectionRecord(t, th.ConnectionNo)) r->ConnState = csFailed;
      return TRefusal::kNone;
    }
    th.ConnKind = ckStreamSocket;
    const TRefusal refused = run(th);
    th.ConnKind = ckNone;
    return refused;
  }
  return TRefusal::kNone;
}

}  // namespace

void SetMmsSessionRun(TWmsTcpSessionRun run) {
  std::lock_guard<std::mutex> g(runMu);
  tcpRun = std::move(run);
}

void DownloadWindowsMedia(TDelvorThread& th) {
  if (!ValidTaskIndex(th.TaskIndex)) return;
  DownTaskInfo& t = Task(th.TaskIndex);
  // An mmsh:// address names MMS over HTTP: a Windows Media stream fetched over HTTP alone,
  // whatever kind the address was given when the task was added.
  const bool mmsh = StartsText("mmsh://", Trim(TaskTransferAddress(t)));
  if (mmsh && t.StreamKind == skFile) t.StreamKind = skWindowsMedia;
  int attempts = 0;
  // How the server refused each transport in this run: one whose handshake it refused is not
  // tried again; one on whose port nothing listened is tried again after the wait.
  TRefusal refused[4] = {};
  for (;;) {
    int variant;
    if (t.StreamKind == skP2PTV || mmsh) variant = 1;
    else if (th.StartMode == 1) variant = NextProtocolVariant(th.TaskIndex);
    else variant = t.UsedProtocolVariant;
    if (variant >= 1 && variant <= 3 && refused[variant] == TRefusal::kHandshake) {
      // The order came back to a transport the server refused: none of them can work.
      Log(th, llError, "The server refused every protocol of the order, Download stopped");
      if (SavePellDownLog* r = ConnectionRecord(t, th.ConnectionNo)) r->ConnState = csFailed;
      t.ProtocolVariant = 0;
      return;
    }
    if (variant >= 1 && variant <= 3 && refused[variant] == TRefusal::kNoListener) {
      // The order came back to a transport whose port had no listener: a new round after the wait.
      if (!WaitBeforeRetry(th)) return;
      for (TRefusal& r : refused)
        if (r == TRefusal::kNoListener) r = TRefusal::kNone;
    }
    t.ProtocolVariant = static_cast<uint8_t>(variant);
    if (variant == 1) Log(th, llProgress, "Use HTTP protocol to download");
    else if (variant == 2) Log(th, llProgress, "Use MMS protocol to download");
    else if (variant == 3) Log(th, llProgress, "Use RTSP protocol to download");
    if (t.StopRequested != 0) return;
    if (SavePellDownLog* r = ConnectionRecord(t, th.ConnectionNo)) r->ConnState = csRunning;
    TRefusal wasRefused = TRefusal::kNone;
    if (variant >= 1 && variant <= 3) wasRefused = RunTry(th, variant);
    else {
      // Nothing to try: the attempt counts as failed.
      if (SavePellDownLog* r = ConnectionRecord(t, th.ConnectionNo); r && r->ConnState != csStopped) r->ConnState = csFailed;
    }
    // The transport worked: its session has settled the connection's state.
    if (t.UsedProtocolVariant != 0 || t.StreamKind == skP2PTV) return;
    ++attempts;
    const int32_t state = ConnState(th);
    if (attempts >= MaxReConnQuan || state == csStopped || state == csDone) {
      if (state != csStopped) t.ProtocolVariant = 0;
      if (state != csStopped && state != csDone) Log(th, llError, kMaximumErrorsText);
      return;
    }
    if (wasRefused != TRefusal::kNone) {
      // Nothing to wait for: the next transport of the order is tried at once.
      refused[variant] = wasRefused;
      continue;
    }
    if (!WaitBeforeRetry(th)) return;
  }
}

void InstallWindowsMedia() {
  TDriverHooks h = DriverHooks();
  h.DownloadWindowsMedia = DownloadWindowsMedia;
  InstallDriverHooks(h);
}
