#include "app/protocols/wms/MmshSession.h"

#include <algorithm>

#include "app/core/Settings.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/core/TaskView.h"
#include "app/engine/DelvorThread.h"
#include "app/engine/RangePlanning.h"
#include "app/engine/TaskDriver.h"
#include "app/protocols/wms/WmsConnection.h"
#include "app/protocols/wms/WmsHttpHandler.h"
#include "app/protocols/wms/WmsSocket.h"
#include "platform/Files.h"
#include "platform/Streams.h"
#include "platform/Strings.h"
#include "platform/Sync.h"
#include "platform/WSocket.h"

namespace {

constexpr int64_t kProgressMs = 5000;  // less progress than this in an attempt is discarded

std::string Join(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s + "\r\n";
}

std::string RequestLine(const TMmshRequestParams& p) {
  const std::string target = p.ProxiedUrl.empty() ? EncodeUrlSpaces(p.UrlPath) : "http://" + EncodeUrlSpaces(p.ProxiedUrl);
  return "GET " + target + (p.PlayForm ? " HTTP/1.0" : " HTTP/1.1");
}

}  // namespace

std::string BuildMmshRequest(const TMmshRequestParams& p) {
  std::vector<std::string> l;
  l.push_back(RequestLine(p));
  l.push_back("Accept: */*");
  l.push_back("User-Agent: NSPlayer/9.0.0.2980");
  l.push_back("Host: " + p.Host);
  if (!p.Referer.empty()) l.push_back("Referer: " + p.Referer);
  l.push_back("X-Accept-Authentication: NTLM, Digest, Basic");
  l.push_back("Pragma: xClientGUID={8F388341-8799-4998-A806-B791097C9337}");
  if (!p.PlayForm) {
    l.push_back("Pragma: version11-enabled=1");
    l.push_back("Pragma: no-cache,rate=1.000000,stream-time=0");
    l.push_back("Pragma: packet-pair-experiment=1");
    l.push_back("Pragma: pipeline-experiment=1");
    l.push_back("Supported: com.microsoft.wm.srvppair, com.microsoft.wm.sswitch, com.microsoft.wm.predstrm");
  } else {
    l.push_back("Pragma: no-cache,rate=1.000000,stream-time=" + IntToStr(p.StreamTime));
    l.push_back("Pragma: xPlayStrm=1");
    l.push_back("Pragma: stream-switch-count=" + IntToStr(p.StreamCount));
    std::string entries = "Pragma: stream-switch-entry=";
    for (int k = 1; k <= p.StreamCount; ++k) entries += "ffff:" + IntToStr(k) + ":0 ";
    l.push_back(entries);
  }
  l.push_back("Accept-Language: zh-CN, *;q=0.1");
  return Join(l);
}

std::string BuildLocalPlayerRequest(const TMmshRequestParams& p) {
  return Join({RequestLine(p), "Accept: */*", "User-Agent: Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)",
               "Connection: Keep-Alive", "Pragma: no-cache", "Host: " + p.Host, "Accept-Language: zh-CN, *;q=0.1"});
}

bool IsLocalPlayerUrl(const std::string& url) {
  return url.compare(0, 22, "http://127.0.0.1:18988") == 0 || url.compare(0, 21, "http://127.0.0.1:8902") == 0 ||
         url.compare(0, 21, "http://127.0.0.1:8901") == 0;
}

namespace {

// Books what an attempt achieved in one range (EngineLock held).
void BookStreamRange(DownTaskInfo& t, TRangeInfo& range, bool keepOwner, bool packetRanges) {
  delete range.PartStream;
  range.PartStream = nullptr;
  const int part = range.RangeFlag;
  TPartFileInfo* entry = part >= 1 && part <= static_cast<int>(t.PacketSegments.size()) ? &t.PacketSegments[part - 1] : nullptr;
  const int64_t packets = range.RangePackets;
  range.RangeFlag = 0;
  range.RangePackets = 0;
  if (range.RangeState == 2 && range.RangeStart > range.RangeEnd) return;  // booked before
  bool done = false, progress = false;
  if (packetRanges) {
    // Packet numbers: every packet recorded is kept, and the next attempt asks for the packet
    // after them.
    const int64_t next = range.RangeStart + packets;
    done = range.RangeState == 2 || next > range.RangeEnd;
    progress = packets > 0;
    if (progress && entry) entry->PartEnd = static_cast<int32_t>(next - 1);
    if (done) range.RangeState = 2;
    range.RangeStart = done ? range.RangeEnd + 1 : next;
  } else {
    // Only the range's end (its last packet, or the server's end of the stream as the end rule
    // takes it) closes a range: an attempt stopped or cut near the end leaves the rest to ask for.
    const int64_t pos = range.RangeStart + range.RangeReceived;
    done = range.RangeState == 2;
    progress = done || range.RangeReceived > kProgressMs;
    if (progress) {
      if (entry) entry->PartEnd = static_cast<int32_t>(pos);
      // The next attempt asks from the position reached: packets sent at the same time are all
      // asked for again, and the join drops the ones the part holds already.
      range.RangeStart = done ? range.RangeEnd + 1 : pos;
    }
  }
  if (!progress && entry) {
    entry->PartSkip = 1;
    const std::string name = t.LocalFile + ".sv@" + IntToStr(entry->PartNo);
    if (FileExists(name)) DeleteFile(name);
  }
  range.RangeReceived = 0;
  if (!keepOwner || done) range.RangeOwner = 0;
  SavePending = 1;
}

// The whole data packets of a part file that an attempt left unbooked (the program ended before
// it could book them): a torn last packet is cut off; the count, and the send time of the last
// packet. False when the file is missing or holds no whole packet.
bool ReadUnbookedPart(const std::string& name, int64_t header, int64_t packetSize, int64_t& packets, int64_t& lastSendTime) {
  if (!FileExists(name) || packetSize <= 0) return false;
  TFileStream f(name, fmOpenReadWrite | fmShareDenyNone);
  const int64_t size = f.Size();
  packets = size > header ? (size - header) / packetSize : 0;
  if (header + packets * packetSize != size) f.SetSize(header + packets * packetSize);
  if (packets == 0) return false;
  std::vector<uint8_t> last(static_cast<size_t>(packetSize));
  f.Seek(header + (packets - 1) * packetSize, soBeginning);
  f.ReadBuffer(last.data(), packetSize);
  TAsfTimeBases none;
  const TAsfPacketTimes times = ProcessAsfPacketTimes(last.data(), last.size(), false, 0, none);
  lastSendTime = times.HasSendTime ? times.Position : -1;
  return true;
}

}  // namespace

void BookMmshAttempt(DownTaskInfo& t, int conn, bool keepOwner, bool packetRanges, int set) {
  TLockGuard g(EngineLock);
  SavePellDownLog* rec = ConnectionRecord(t, conn);
  if (!rec) return;
  const int r = rec->RangeNo - 1;
  if (t.LiveStream != 0) {
    // The broadcast's file stays as recorded; a later attempt goes on at its end.
    delete t.LocalStream;
    t.LocalStream = nullptr;
    return;
  }
  std::vector<TRangeInfo>& table = set == 2 ? t.Ranges2 : t.Ranges;
  if (r < 0 || r >= RangeTableCount(table, set == 2 ? t.RangeCount2 : t.RangeCount)) return;
  BookStreamRange(t, table[static_cast<size_t>(r)], keepOwner, packetRanges);
}

void BookUnbookedStreamParts(DownTaskInfo& t, bool packetRanges) {
  TLockGuard g(EngineLock);
  if (t.LiveStream != 0) return;
  const int n = RangeTableCount(t.Ranges, t.RangeCount);
  for (int k = 0; k < n; ++k) {
    TRangeInfo& range = t.Ranges[static_cast<size_t>(k)];
    const int part = range.RangeFlag;
    if (part < 1 || part > static_cast<int>(t.PacketSegments.size()) || range.PartStream) continue;
    TPartFileInfo& entry = t.PacketSegments[static_cast<size_t>(part - 1)];
    const std::string name = t.LocalFile + ".sv@" + IntToStr(entry.PartNo);
    // The part of a range that started at the stream's start begins with the header.
    const int64_t header = entry.PartStart == 0 ? t.AsfHeaderLength.Load() : 0;
    int64_t packets = 0, last = -1;
    try {
      if (!ReadUnbookedPart(name, header, t.AsfDataPacketSize, packets, last)) packets = 0;
    } catch (const EStreamError&) {
      packets = 0;
    }
    range.RangePackets = static_cast<int32_t>(packets);
    entry.PartPacketCount = static_cast<int32_t>(packets);
    range.RangeReceived = packets > 0 && last >= range.RangeStart ? last - range.RangeStart : 0;
    BookStreamRange(t, range, false, packetRanges);
  }
}

namespace {

class TMmshSession {
 public:
  explicit TMmshSession(TDelvorThread& th) : th_(th), c_(th) {}
  TRefusal Run();

 private:
  DownTaskInfo& T() { return Task(th_.TaskIndex); }
  void LogWait(const std::string& reason, const char* lastWord) {
    c_.Log(llError, reason + " " + IntToStr(RetryWaitTime) + " seconds, " + lastWord);
  }
  bool SendRequest();
  void ResetAttempt();
  // Books the attempt when it reached the data phase; a connection that ends for good
  // (keepOwner false) leaves its range to the others.
  void Release(bool keepOwner) {
    c_.FlushPackets();
    if (c_.SessionState == "99" || s_.P2pInData) BookMmshAttempt(T(), th_.ConnectionNo, keepOwner);
    if (keepOwner) return;
    c_.ReleaseRangeOwnership();
  }

  TDelvorThread& th_;
  TWmsConnection c_;
  TMmshState s_;
};

void TMmshSession::ResetAttempt() {
  DownTaskInfo& t = T();
  {
    TLockGuard g(EngineLock);
    t.PacketOffsetCount = 0;
  }
  c_.ResetTimeBases();
  c_.AbandonSession = 0;
  c_.ResetReplies();
  th_.AsfHeaderSeen = 0;
  s_.ResetForAttempt();
  c_.SetConnState(csRunning);
  if (SavePellDownLog* r = c_.Conn()) r->LastTick = GetTickCount64();
}

bool TMmshSession::SendRequest() {
  DownTaskInfo& t = T();
  TMmshRequestParams p;
  p.UrlPath = th_.UrlPath.empty() ? "/" : th_.UrlPath;
  p.Host = th_.UrlHost;
  if (UseProxyInHTTP != 0) {
    const std::string url = TaskTransferAddress(t);
    const size_t at = url.find("://");
    p.ProxiedUrl = at == std::string::npos ? url : url.substr(at + 3);
  }
  p.Referer = t.Referer;
  p.PlayForm = t.MmshPlayRequest == 1;
  p.StreamCount = t.AsfAudioStreamCount + t.AsfVideoStreamCount;
  {
    TLockGuard g(EngineLock);
    const SavePellDownLog* r = c_.Conn();
    const int k = r ? r->RangeNo.Load() : 0;
    if (p.PlayForm && t.LiveStream == 0 && k >= 1 && k <= RangeTableCount(t.Ranges, t.RangeCount))
      // One millisecond before the range: a range is complete at its first packet sent at its
      // end, so the packets sent in that same millisecond (the fragments of one frame) come
      // again here; the part join drops the ones sent twice.
      p.StreamTime = std::max<int64_t>(t.Ranges[static_cast<size_t>(k - 1)].RangeStart - 1, 0);
  }
  const bool local = IsLocalPlayerUrl(TaskTransferAddress(t)) || t.StreamKind == skP2PTV;
  const std::string text = local ? BuildLocalPlayerRequest(p) : BuildMmshRequest(p);
  c_.Log(llCommand, RequestLine(p));
  if (!p.PlayForm) c_.ExpectFirstReply();
  {
    TLockGuard g(EngineLock);
    c_.SessionState = "50";
    if (!c_.Socket || c_.Socket->SendStr(text) != static_cast<int>(text.size())) {
      c_.Log(llError, "Failed to connect network");
      c_.SetConnState(csFailed);
    }
    if (SavePellDownLog* r = c_.Conn()) r->LastTick = GetTickCount64();
  }
  if (c_.Socket && c_.ConnState() != csFailed) c_.Socket->MessageLoop();
  if (SavePellDownLog* r = c_.Conn()) r->LastTick = GetTickCount64();
  return c_.ConnState() != csFailed;
}

TRefusal TMmshSession::Run() {
  DownTaskInfo& t = T();
  if (th_.StartMode == 1) {
    TakeWindowsMediaName(th_.TaskIndex);
    RefreshTaskInList(th_.TaskIndex);
  }
  const TWmsDataHandler handler = [this](TWmsConnection& c) { OnWmsHttpDataAvailable(c, s_); };
  int tries = 0;
  for (;;) {
    SplitTaskUrl(th_, th_.TaskIndex);
    ResetAttempt();
    c_.Socket.reset();
    const bool connected = RunMmsSocket(c_, handler);
    if (c_.ConnState() == csStopped) break;
    if (!connected) {
      ++tries;
      if (c_.RetriesExhausted(tries)) {
        c_.LogGiveUp();
        c_.SetConnState(csFailed);
        break;
      }
      if (c_.Socket) c_.Socket->Close();
      LogWait("Failed to connect host, wait", "reconnect");
      if (!WaitRetrySeconds(th_, RetryWaitTime)) {
        c_.Log(llProgress, "Download canceled");
        break;
      }
      t.MmshRetryToggle = t.MmshRetryToggle ^ 1;
      continue;
    }
    if (t.MmshPlayRequest == 1 && th_.StartMode == 2 && t.LiveStream == 0 && !PlanWmsPlayRanges(c_, TWmsPlayRanges{true})) {
      // A resumed connection whose ranges are all complete.
      if (c_.Socket) c_.Socket->Close();
      c_.SetConnState(csDone);
      if (!c_.SettleAttempt(csDone, tries)) break;
      continue;
    }
    const int32_t packetsBefore = t.ReceivedPacketCount;
    t.HttpStreamClosed = 0;
    SendRequest();
    if (c_.Socket) c_.Socket->Close();
    int32_t state = c_.ConnState();
    // A broadcast whose server closed the connection after sending data has ended: what was
    // recorded is the recording (a server's end of a broadcast is no failure).
    if (state == csFailed && t.LiveStream != 0 && (c_.SessionState == "99" || s_.P2pInData) && t.HttpStreamClosed != 0 &&
        t.ReceivedPacketCount > packetsBefore && !c_.AbandonSession) {
      c_.Log(llProgress, "The server ended the broadcast");
      c_.SetConnState(csDone);
      state = csDone;
    }
    Release(true);
    if (s_.HeaderReplyDone && state != csStopped) continue;  // the play request follows at once
    if (!c_.SettleAttempt(state, tries)) break;
  }
  Release(false);
  c_.Socket.reset();
  ContinueLiveBroadcast(c_);
  return c_.RefusedTransport();
}

}  // namespace

TRefusal MmshSessionRun(TDelvorThread& th) {
  TMmshSession s(th);
  return s.Run();
}
