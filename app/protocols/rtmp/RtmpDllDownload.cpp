#include "app/protocols/rtmp/RtmpDllDownload.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <exception>

#include "app/core/InterfaceTexts.h"
#include "app/core/Settings.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/engine/DelvorThread.h"
#include "app/engine/RtmpLibraryEntries.h"
#include "app/engine/TaskDriver.h"
#include "app/engine/UrlSplit.h"
#include "platform/Files.h"
#include "platform/Modules.h"
#include "platform/Strings.h"
#include "platform/Sync.h"

const char* const kRtmpFailedText = "Failed to download rtmp stream";
const char* const kRtmpRetryText = "Download rtmp stream failed";
const char* const kRtmpCancelledText = "User Cancelled";
const char* const kRtmpErrorText = "Error occured";

namespace {

// The libraries need no guard value: the argument is kept for the call's layout.
constexpr uint32_t kGuardValue = 0;

int PortOrDefault(const std::string& text) {
  const int p = StrToIntDef(Trim(text), 0);
  return p > 0 && p <= 65535 ? p : 1935;
}

// Cuts "tag value" off the end of u; true when the tag was there.
bool CutTag(std::string& u, const char* tag, std::string& value) {
  const int p = Pos(tag, u);
  if (p <= 0) return false;
  value = Trim(Copy(u, p + static_cast<int>(std::string_view(tag).size())));
  u = Copy(u, 1, p - 1);
  return true;
}

void Log(TDelvorThread& th, int level, const std::string& text) {
  AddThreadLogLine(th, th.TaskIndex - 1, th.ConnectionNo - 1, level, text);
}

// The library's entry points in the task record (all null for no library); the caller holds
// RtmpEntryLock.
void SetEntries(DownTaskInfo& t, HMODULE lib) {
  t.RtmpLibHandle = lib;
  t.GetRtmpProc = GetProcAddress(lib, "getrtmp");
  t.StopRtmpProc = GetProcAddress(lib, "StopGetRtmpStream");
  t.GetReceivedSizeProc = GetProcAddress(lib, "GetReceivedSize");
  t.GetReceivedTimestampProc = GetProcAddress(lib, "GetReceivedTimestamp");
  t.GetPercentProc = GetProcAddress(lib, "GetPercent");
  t.GetRTMPRecvDataStatusProc = GetProcAddress(lib, "GetRTMPRecvDataStatus");
  t.GetTotalDurationProc = GetProcAddress(lib, "GetTotalDuration");
}

void PublishEntries(DownTaskInfo& t, HMODULE lib) {
  TLockGuard g(RtmpEntryLock);
  SetEntries(t, lib);
}

// Reads the last progress and the library's status text, then clears every entry point, so that
// neither the statistics timer nor a stop can reach the library after it is unloaded.
std::string WithdrawEntries(int taskIndex, DownTaskInfo& t) {
  TLockGuard g(RtmpEntryLock);
  ReadRtmpLibraryProgress(taskIndex, t);
  std::string text;
  if (auto status = reinterpret_cast<TGetRTMPRecvDataStatus>(t.GetRTMPRecvDataStatusProc)) {
    char buf[512] = {};
    status(taskIndex, buf, sizeof buf);
    text = buf;
  }
  SetEntries(t, nullptr);
  return text;
}

// The library copy of this run: the task's own when no other running task holds it, else the
// first free one (a task that was never given one has variant 0, which loads nothing).
int TakeLibraryCopy(DownTaskInfo& t) {
  TLockGuard g(EngineLock);
  int v = t.RtmpLibVariant;
  if (v < 1 || v > kRtmpSlots || RtmpSlotFlags[v - 1] != 0) {
    for (int k = 1; k <= kRtmpSlots; ++k) {
      if (RtmpSlotFlags[k - 1] == 0) {
        v = k;
        break;
      }
    }
  }
  if (v >= 1 && v <= kRtmpSlots) {
    RtmpSlotFlags[v - 1] = 1;
    t.RtmpLibVariant = v;
  }
  return v;
}

void ReleaseLibraryCopy(int v) {
  TLockGuard g(EngineLock);
  if (v >= 1 && v <= kRtmpSlots) RtmpSlotFlags[v - 1] = 0;
}

int32_t ConnStateOf(DownTaskInfo& t, int conn) {
  SavePellDownLog* r = ConnectionRecord(t, conn);
  return r ? r->ConnState.Load() : csStopped;
}

}  // namespace

TRtmpAddress ParseRtmpTaskUrl(const std::string& url) {
  TRtmpAddress a;
  std::string u = url;
  bool tagged = CutTag(u, "<objectEncoding>", a.ObjectEncoding);
  tagged = CutTag(u, "<pageUrl>", a.PageUrl) || tagged;
  tagged = CutTag(u, "<swfUrl>", a.SwfUrl) || tagged;
  const int p = Pos("<playpath>", u);
  if (p > 0) {
    tagged = true;
    a.ServerUrl = Trim(Copy(u, 1, p - 1));
    a.Playpath = Trim(Copy(u, p + 10));
  } else {
    a.ServerUrl = Trim(u);
  }
  if (!tagged) {
    std::string protocol, user, password, port, path;
    SplitUrl(a.ServerUrl, protocol, user, password, a.Host, port, path);
    a.Port = PortOrDefault(port);
    return a;
  }
  std::string rest = a.ServerUrl;
  for (const char* scheme : {"rtmp://", "rtmpt://", "rtmpe://"}) {
    if (StartsText(scheme, rest)) {
      rest = Copy(rest, static_cast<int>(std::string_view(scheme).size()) + 1);
      break;
    }
  }
  const int slash = Pos("/", rest);
  const std::string hostPort = slash > 0 ? Copy(rest, 1, slash - 1) : rest;
  a.Application = slash > 0 ? Copy(rest, slash + 1) : std::string();
  const int colon = Pos(":", hostPort);
  a.Host = colon > 0 ? Copy(hostPort, 1, colon - 1) : hostPort;
  a.Port = colon > 0 ? PortOrDefault(Copy(hostPort, colon + 1)) : 1935;
  return a;
}

std::string ResolveHostAddress(const std::string& host) {
  if (host.empty()) return {};
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) return {};
  std::string out;
  for (addrinfo* p = res; p; p = p->ai_next) {
    if (p->ai_family != AF_INET) continue;
    const auto* sin = reinterpret_cast<const sockaddr_in*>(p->ai_addr);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&sin->sin_addr.s_addr);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    out = buf;
    break;
  }
  freeaddrinfo(res);
  return out;
}

std::string RtmpLibraryFile(int variant) {
  static const char* const files[] = {"Keplin.dll",  "Vostrel.dll", "Keplina.dll", "Keplinb.dll",
                                      "Keplinc.dll", "Keplind.dll", "Kepline.dll", "Keplinf.dll"};
  if (variant < 1 || variant > 8) return {};
  return files[variant - 1];
}

bool RtmpResultSucceeded(int result, const DownTaskInfo& t) {
  switch (result) {
    case rtmpEnded:
      return t.Percent >= 95;
    case rtmpBroken:
      return (t.LiveStream == 1 && t.TimeLength > 0) || (t.StreamPosition > 0 && t.TimeLength == 0);
    case rtmpCancelled:
      return true;
    default:
      // 1, and any result the library does not define, is a failure.
      return false;
  }
}

bool RtmpDllDownloadRun(TDelvorThread& th) {
  const int i = th.TaskIndex;
  if (!ValidTaskIndex(i)) return false;
  DownTaskInfo& t = Task(i);
  const TRtmpAddress a = ParseRtmpTaskUrl(TaskTransferAddress(t));
  const std::string folder = ExtractFilePath(t.LocalFile);
  if (!folder.empty() && !DirectoryExists(folder)) ForceDirectories(folder);
  if (SavePellDownLog* r = ConnectionRecord(t, th.ConnectionNo)) {
    r->ConnState = csRunning;
    r->LastTick = GetTickCount64();
  }
  // A fresh recording never writes over a file that has the task's name already (the default
  // name of every RTMP task is the same): it takes a free name, as a finished download does.
  if (t.FileSize <= 0) {
    TLockGuard g(EngineLock);
    if (FileExists(t.LocalFile)) MakeUniqueLocalName(i);
  }
  const int variant = TakeLibraryCopy(t);
  bool success = false;
  int attempts = 0;
  for (;;) {
    success = false;
    const std::string address = ResolveHostAddress(a.Host);
    const std::string file = RtmpLibraryFile(variant);
    HMODULE lib = file.empty() ? nullptr : LoadLibrary(file);
    if (lib) PublishEntries(t, lib);
    auto getrtmp = lib ? reinterpret_cast<TGetRtmp>(t.GetRtmpProc) : nullptr;
    auto stop = lib ? reinterpret_cast<TStopGetRtmpStream>(t.StopRtmpProc) : nullptr;
    bool called = false;
    if (!getrtmp || !stop || address.empty()) {
      Log(th, llError, kRtmpFailedText);
    } else if (ConnStateOf(t, th.ConnectionNo) != csStopped) {
      try {
        stop(MainWindowHandle, i, 0);
        // A stop that came before the reset is not lost: the library is not started.
        if (ConnStateOf(t, th.ConnectionNo) != csStopped) {
          const int32_t result =
              getrtmp(kGuardValue, MainWindowHandle, i, t.FileSize > 0 ? 1 : 0, t.LiveStream == 1 ? 1 : 0,
                      address.c_str(), a.Port, a.ServerUrl.c_str(), a.Playpath.c_str(), a.Application.c_str(),
                      a.PageUrl.c_str(), a.SwfUrl.c_str(), a.ObjectEncoding.c_str(), t.LocalFile.c_str(),
                      static_cast<int32_t>(t.StreamPosition.Load()), 0);
          called = true;
          {
            TLockGuard g(RtmpEntryLock);
            ReadRtmpLibraryProgress(i, t);
          }
          success = RtmpResultSucceeded(result, t);
          if (result == rtmpCancelled) Log(th, llProgress, kRtmpCancelledText);
        }
      } catch (const std::exception&) {
        Log(th, llError, kRtmpErrorText);
        success = false;
      }
    }
    if (lib) {
      // A failed attempt shows the library's last status: the server's reason for a refusal.
      const std::string status = WithdrawEntries(i, t);
      FreeLibrary(lib);
      if (called && !success && !status.empty()) Log(th, llError, status);
    }
    // What the file holds is resumed by the next attempt.
    t.FileSize = t.DownloadedSize.Load();
    if (ConnStateOf(t, th.ConnectionNo) == csStopped || success) break;
    // Every further attempt waits (at least a second) and counts against the retry limit.
    ++attempts;
    if (NoLimitRetryQuan == 1 && attempts > MaxReConnQuan) break;
    const int64_t wait = std::max<int64_t>(RetryWaitTime, 1);
    Log(th, llProgress,
        std::string(kRtmpRetryText) + " " + IntToStr(wait) + " " + TxtSeconds + ", " + TxtReconnect);
    if (!WaitRetrySeconds(th, wait)) break;
  }
  ReleaseLibraryCopy(variant);
  if (SavePellDownLog* r = ConnectionRecord(t, th.ConnectionNo)) {
    if (r->ConnState != csStopped) r->ConnState = success ? csDone : csFailed;
  }
  return success;
}

void InstallRtmpDllDownload() {
  TDriverHooks h = DriverHooks();
  h.RtmpDllDownloadRun = [](TDelvorThread& th) { RtmpDllDownloadRun(th); };
  InstallDriverHooks(h);
}
