// Redirects followed within HTTP, the start of a reply body (accepting or refusing it, naming and
// sizing the partial file, planning the ranges and asking for the other connections), the end of
// a request, and the request-line log.
#include "app/core/Settings.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/core/TaskView.h"
#include "app/core/WindowMessages.h"
#include "app/engine/DelvorThread.h"
#include "app/engine/FileUtils.h"
#include "app/engine/PageParsers.h"
#include "app/engine/RangePlanning.h"
#include "app/engine/TaskDriver.h"
#include "app/engine/UrlKinds.h"
#include "app/engine/UrlSplit.h"
#include "app/protocols/http/HttpDownload.h"
#include "app/protocols/http/HttpProt.h"
#include "app/protocols/http/IcyTracks.h"
#include "platform/Files.h"
#include "platform/Messages.h"
#include "platform/Streams.h"
#include "platform/Strings.h"
#include "platform/WSocket.h"

namespace {

// The size of a partial file is set in steps of this many bytes, so that the watchdog sees the
// connection alive while a large file is sized.
constexpr int64_t kAllocationStep = 524288000;

const char* const kQuietStreamLines[] = {
    "SupportsMaximumASMBandwidth", "Connection: Keep-Alive", "Icy-MetaData", "GRID:", "Bandwidth:", "ClientID",
    "RegionData",
};

}  // namespace

// --- Request lines -------------------------------------------------------------------------------

void THttpDownload::OnHttpCommand(std::string& line) {
  const std::string text = Trim(line);
  if (text.empty()) return;
  if (T().StreamViaHttp == 1) {
    for (const char* quiet : kQuietStreamLines)
      if (Pos(quiet, text) > 0) return;
  }
  Log(0, text);
}

// --- Redirects -------------------------------------------------------------------------------------

void THttpDownload::OnHttpLocationChange() {
  DownTaskInfo& t = T();
  const std::string L = HttpClient ? HttpClient->Location() : RedirectTarget;
  if (L == t.URL) {
    // Back to where it started: start again from the first address.
    {
      TLockGuard g(EngineLock);
      t.CurrentURL.clear();
    }
    SetConnState(csFailed);
    AbortRequest();
    return;
  }
  if (L == t.CurrentURL) return;
  if (StartsText("FTP://", Trim(t.CurrentURL)) || RedirectKind == rkStream || RedirectKind == rkPnm) return;

  t.ContentLength = -1;
  const std::string target = Trim(L);
  const int scheme = UrlSchemeCode(target);
  if (scheme != 1 && scheme != 2 && scheme != 4) {
    FailUnlessStopped();
    Log(4, "Redirect Error: " + target);
    AbortRequest();
    return;
  }
  if (Th.StartMode == kStartNew) {
    LocationChanged = 0;
    Th.TotalSize = 0;
    std::string protocol, user, password, host, port, path;
    SplitUrl(target, protocol, user, password, host, port, path);
    // The client keeps a login only while the redirect stays on the same host, so the address
    // carries one only then, and only a login the user wrote into the task's own address: a
    // site-manager login is found again for the new address and is never written into one.
    std::string url = protocol + "://";
    if (HttpClient && !HttpClient->Username.empty()) {
      std::string uProtocol, uUser, uPassword, uHost, uPort, uPath;
      SplitUrl(Trim(t.URL), uProtocol, uUser, uPassword, uHost, uPort, uPath);
      if (uUser == HttpClient->Username && uPassword == HttpClient->Password)
        url += HttpClient->Username + ":" + HttpClient->Password + "@";
    }
    url += host;
    const std::string clientPort = HttpClient ? HttpClient->Port : port;
    if (!clientPort.empty() && clientPort != "80") url += ":" + clientPort;
    url += path;
    {
      TLockGuard g(EngineLock);
      t.CurrentURL = url;
      t.ActualProtocolKind = ProtocolOfUrl(t.CurrentURL);
    }
    if (target.empty() || target.back() != '/') RenameAfterRedirect();
    if (StartsText("FTP://", target)) {
      LocationChanged = 1;
      RedirectKind = rkFtp;
      AbortRequest();
    }
  }
}

void THttpDownload::RenameAfterRedirect() {
  DownTaskInfo& t = T();
  if (t.CategoryText == "16" && t.SourceTaskId > 0) {
    const int feed = TaskIndexById(t.SourceTaskId);
    if (feed > 0 && (Task(feed).RenameByTitle != 0 || Task(feed).AddReleaseDate != 0)) return;
  }
  if (!t.FixedFileName.empty() || !t.PageTitle.empty()) return;
  std::string name = CleanFileName(MakeFileNameFromUrl(t.CurrentURL));
  if (name.empty()) return;
  const TDateTime now = Now();
  if (CBoxAddTimeToLocalFileName != 0) name = FormatDateTime("hh-nn-ss", now) + "-" + name;
  if (CBoxAddDateToLocalFileName != 0) name = FormatDateTime("yyyy-mm-dd", now) + "-" + name;
  NameTaskFile(name);
}

void THttpDownload::NameTaskFile(const std::string& name) {
  DownTaskInfo& t = T();
  {
    TLockGuard g(EngineLock);
    t.SaveName = name;
    t.LocalFile = TaskLocalPath(t);
    // Another live task with the same path: the next free name.
    for (int n = 0; n < 1000 && FindTaskWithSamePath(TaskIndex - 1) > 0; ++n) {
      if (!MakeUniqueLocalName(TaskIndex)) break;
    }
  }
  Repaint();
}

// --- Document start --------------------------------------------------------------------------------

bool THttpDownload::EnsureFolder() {
  const std::string folder = ExtractFilePath(T().LocalFile);
  if (DirectoryExists(folder) || ForceDirectories(ExcludeTrailingPathDelimiter(folder))) return true;
  SetConnState(csFailed);
  Log(4, "Failed to create folder: " + folder);
  AbortRequest();
  return false;
}

bool THttpDownload::SettleName() {
  DownTaskInfo& t = T();
  TLockGuard g(EngineLock);
  if (!t.SaveName.empty()) {
    if (FileExists(t.LocalFile) || FileExists(t.LocalFile + ".sv@")) {
      MakeUniqueLocalName(TaskIndex);
      Repaint();
    }
    return true;
  }
  std::string name = CleanFileName(HttpClient->DocName());
  if (name.empty()) name = DefaultFileName();
  t.SaveName = name;
  t.LocalFile = TaskLocalPath(t);
  if (FileExists(t.LocalFile) || FileExists(t.LocalFile + ".sv@")) MakeUniqueLocalName(TaskIndex);
  Repaint();
  return true;
}

bool THttpDownload::Preallocate() {
  DownTaskInfo& t = T();
  if (t.StreamKind == skRealMedia) t.UsedProtocolVariant = t.ProtocolVariant;
  Th.Allocating = 1;
  TWSocket* sock = &HttpClient->CtrlSocket();
  if (sock) sock->Pause();
  const int64_t total = !t.ZipMemberName.empty() ? t.ClipEndMs - t.ClipStartMs + 1 : t.FileSize.Load();
  bool sized = false;
  {
    TLockGuard g(EngineLock);
    const std::string part = t.LocalFile + ".sv@";
    try {
      {
        TFileStream first(part, fmCreate);
        first.SetSize(1);
      }
      delete t.LocalStream;
      t.LocalStream = nullptr;
      t.LocalStream = new TFileStream(part, fmOpenReadWrite | fmShareDenyNone);
      if (total <= kAllocationStep) {
        t.LocalStream->SetSize(total);
      } else {
        for (int64_t at = kAllocationStep; at < total; at += kAllocationStep) {
          Conn().LastTick = GetTickCount64();
          t.LocalStream->SetSize(at);
        }
        t.LocalStream->SetSize(total);
      }
      t.AllocatedSize = total;
      sized = true;
    } catch (const EStreamError& e) {
      SetConnState(csStopped);
      Log(4, std::string(kFailedToCreateFileText) + ": " + e.what());
    }
  }
  if (sock) sock->Resume();
  Th.Allocating = 0;
  if (!sized || ConnState() == csStopped) {
    AbortRequest();
    return false;
  }
  TLockGuard g(EngineLock);
  const int k = AppendRange(t.Ranges, t.RangeCount);
  TRangeInfo& r = t.Ranges[static_cast<size_t>(k - 1)];
  if (!t.ZipMemberName.empty()) {
    r.RangeStart = t.ClipStartMs - 1;
    r.RangeEnd = t.ClipEndMs - 1;
  } else {
    r.RangeStart = 0;
    r.RangeEnd = t.FileSize - 1;
  }
  r.RangeReceived = 0;
  r.RangeOwner = 0;
  return true;
}

void THttpDownload::PlanRanges() {
  RangesPlanned = 1;
  PlanAndStartHttpFtpRanges(Th);
}

void THttpDownload::OnHttpDocBegin() {
  if (ProgramExiting) return;
  DownTaskInfo& t = T();
  if (t.HttpStreaming == 1 || LocationChanged != 0) {
    AbortRequest();
    return;
  }
  try {
    if (HttpClient->StatusCode() >= 400) {
      FailUnlessStopped();
      AbortRequest();
      return;
    }
    const int mode = Th.StartMode;
    if (mode == kStartNew && Th.NextRangePending == 0) {
      if (Th.TotalSize == 0) {
        t.ResumeSupported = 0;
        t.FileSize = 0;
        if (ConnState() != csStopped) SetConnState(csRunning);
        SettleName();
        EnsureFolder();
        return;  // the data handler creates the file at the first block
      }
      t.FileSize = Th.TotalSize;
      Repaint();
      if (!EnsureFolder()) return;
      SettleName();
      if (!Preallocate()) return;
      PlanRanges();
    } else if (mode == kStartResume) {
      if (Th.TotalSize != 0 && Th.TotalSize != t.FileSize) {
        Log(4, kObjectChangedText);
        FailUnlessStopped();
        StopRun = 1;
        AbortRequest();
        return;
      }
      // A whole file is the wrong answer only to a request that asked for a range: a range that
      // starts at the first byte is asked for without one.
      if (ReplyLength == t.FileSize && !RequestedFromStart) {
        Log(4, kCannotResumeText);
        if (t.CategoryText == "18") t.ResumeSupported = 0;
        FailUnlessStopped();
        StopRun = 1;
        AbortRequest();
        return;
      }
      if (Th.NextRangePending == 0) {
        {
          TLockGuard g(EngineLock);
          delete t.LocalStream;
          t.LocalStream = nullptr;
          t.LocalStream = new TFileStream(t.LocalFile + ".sv@", fmOpenReadWrite | fmShareDenyNone);
        }
        PlanRanges();
      }
    }
    // From here on under the lock, where other connections change this connection's state and
    // range: once receiving, the data handler writes at the range's start, which must still be
    // the start this request asked for.
    TLockGuard g(EngineLock);
    if (mode == kStartAddedRange && ConnState() != csConnecting) {
      // The user or another connection changed this connection's state while the head of the
      // reply came in (its lines were then no longer read): nothing starts, and the reply is not
      // judged. A whole file sent for a range stops the connection, unless its range was moved
      // (it then asks again from the new start).
      if (t.FileSize == ReplyLength && Conn().RangeMoved == 0) SetConnState(csStopped);
      AbortRequest();
      return;
    }
    if (mode == kStartResume || mode == kStartAddedRange) {
      if (!AcceptResumedReply()) return;
    }
    if ((mode == kStartResume || mode == kStartAddedRange) && RequestedStart >= 0 && !RangeStillStartsAt(RequestedStart)) {
      if (ConnState() != csStopped) {
        SetConnState(csFailed);
        Conn().RangeMoved = 1;
      }
      AbortRequest();
      return;
    }
    Th.NextRangePending = 0;
    Conn().LastTick = GetTickCount64();
    if (ConnState() == csConnecting) SetConnState(csRunning);
  } catch (const std::exception& e) {
    // The partial file could not be created or opened: the body of this reply is not taken.
    Log(4, std::string("Error: ") + e.what());
  }
}

bool THttpDownload::RangeStillStartsAt(int64_t start) {
  DownTaskInfo& t = T();
  TLockGuard g(EngineLock);
  const int i = Conn().RangeNo - 1;
  if (i < 0 || i >= RangeTableCount(t.Ranges, t.RangeCount)) return false;
  const TRangeInfo& r = t.Ranges[static_cast<size_t>(i)];
  return r.RangeStart + r.RangeReceived == start;
}

bool THttpDownload::AcceptResumedReply() {
  DownTaskInfo& t = T();
  // The reply answers the start this request asked for. The range's start may have moved since
  // (another connection took the part this one had not begun); that is not the server's doing,
  // and is dealt with when the reply is accepted.
  int64_t start = RequestedStart;
  if (start < 0) {
    TLockGuard g(EngineLock);
    const int i = Conn().RangeNo - 1;
    if (i >= 0 && i < RangeTableCount(t.Ranges, t.RangeCount)) start = t.Ranges[static_cast<size_t>(i)].RangeStart;
  }
  if (start >= 0 && t.FileSize - start == ReplyLength) {
    if (FileExists(t.LocalFile + ".sv@")) return true;
    FailUnlessStopped();
    AbortRequest();
    return false;
  }
  Log(4, kCannotResumeText);
  if (t.CategoryText == "18") t.ResumeSupported = 0;
  FailUnlessStopped();
  StopRun = 1;
  AbortRequest();
  return false;
}

// --- Request end -------------------------------------------------------------------------------------

void THttpDownload::OnHttpRequestDone(int requestType, int error) {
  if (requestType != httpGET) return;
  const int32_t state = ConnState();
  if (state == csStopped || state == csDone || state == csFailed) return;
  DownTaskInfo& t = T();
  auto markMirrorFailed = [&] {
    TLockGuard g(EngineLock);
    const int m = FindMirrorIndex(Th, TaskIndex, t.CurrentURL);
    if (m > 0) t.Mirrors[static_cast<size_t>(m - 1)].MirrorState = 3;
  };
  if (t.ResumeSupported == 0 && t.ContentLength == -1) {
    if (t.StreamKind == skShoutcast && !t.CurrentURL.empty()) {
      if (t.FileSize > 0) {
        SetConnState(csDone);
      } else {
        SetConnState(csFailed);
        markMirrorFailed();
      }
    } else {
      SetConnState(t.FileSize > 0 ? csDone : csStopped);
    }
    HttpClient->Abort();
    return;
  }
  const int status = HttpClient->StatusCode();
  if (status >= 1 && status <= 399) {
    if (RedirectKind == rkStream || RedirectKind == rkPnm) {
      SetConnState(csDone);
      HttpClient->Abort();
    }
    return;
  }
  if (t.StreamViaHttp == 1) return;
  SetConnState(csFailed);
  if (t.StreamKind == skShoutcast) markMirrorFailed();
  if (RedirectKind == rkFtp) PostMessage(MainWindowHandle, WM_STOP_TASK, TaskIndex, ConnectionNo);
}
