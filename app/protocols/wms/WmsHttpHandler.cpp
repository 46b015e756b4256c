#include "app/protocols/wms/WmsHttpHandler.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "app/core/TaskStore.h"
#include "app/core/TaskView.h"
#include "app/engine/AsfFormat.h"
#include "app/engine/DelvorThread.h"
#include "app/engine/RangePlanning.h"
#include "app/engine/TaskDriver.h"
#include "app/protocols/wms/AsfDataStep.h"
#include "app/protocols/wms/MmshSession.h"
#include "app/protocols/wms/WmsConnection.h"
#include "platform/Files.h"
#include "platform/Streams.h"
#include "platform/Strings.h"
#include "platform/Sync.h"
#include "platform/WSocket.h"

namespace {

constexpr size_t kReceiveSize = 512000;

void Touch(TWmsConnection& c) { c.Touch(); }

void EndStep(TWmsConnection& c, int32_t state, const std::string& why = std::string()) { c.EndStep(state, why); }

int RangeIndex(TWmsConnection& c) { return c.RangeIndex(); }

// --- The data phase ---------------------------------------------------------------------------------

class TPacketWriter : public TMmshUnitSink {
 public:
  TPacketWriter(TWmsConnection& c, int r) : c_(c), r_(r) {}
  bool OnUnit(const TMmshUnit& u) override {
    switch (u.Kind) {
      case TMmshUnitKind::kHeader: {
        // A header inside the data (a broadcast's next entry): a broadcast's file takes it in
        // its place among the packets; a recorded range's part holds packets only.
        DownTaskInfo& t = c_.Task();
        if (t.LiveStream != 0 && t.LocalStream)
          return c_.QueuePacket(static_cast<TStream*>(t.LocalStream), -1, 1, u.Payload, u.Length, u.Length) != nullptr;
        return true;
      }
      case TMmshUnitKind::kEnd:
        FinishAtEndOfStream(c_);
        return false;
      case TMmshUnitKind::kPacket: {
        const bool packet = u.Length >= 3 && u.Payload[0] == 0x82 && u.Payload[1] == 0 && u.Payload[2] == 0;
        if (!packet && c_.Task().StreamKind == skP2PTV) {
          // A player's chunk holds one data packet; anything else would be written as one.
          c_.EndStep(csFailed, "The player sent a chunk that holds no ASF data packet");
          return false;
        }
        return HandleAsfDataPacket(c_, r_, u.Payload, u.Length) == asContinue;
      }
    }
    return true;
  }

 private:
  TWmsConnection& c_;
  int r_;
};

void DataPhase(TWmsConnection& c, TMmshState& s, const uint8_t* data, size_t n) {
  Touch(c);
  const int r = RangeIndex(c);
  if (r < 0) return;  // a connection without a range writes nothing
  TPacketWriter w(c, r);
  TMmshFeed f;
  {
    TLockGuard g(EngineLock);
    f = s.Reader.Feed(data, n, w);
  }
  if (f == TMmshFeed::kBadData) EndStep(c, csFailed, "The server sent data that is neither an MMS chunk nor an ASF packet");
}

// --- Local files of the play reply --------------------------------------------------------------

// The recorded stream's part file of range r, with the header in front when the range starts
// at the stream's start; false when it cannot be made.
bool OpenPartFile(TWmsConnection& c, const std::vector<uint8_t>& header, int r) {
  DownTaskInfo& t = c.Task();
  std::string name;
  bool withHeader = false;
  {
    TLockGuard g(EngineLock);
    TRangeInfo& range = t.Ranges[static_cast<size_t>(r)];
    TPartFileInfo part;
    part.PartNo = ++t.PacketSegmentTotal;
    part.PartStart = static_cast<int32_t>(range.RangeStart);
    part.PartEnd = static_cast<int32_t>(range.RangeEnd);
    const int n = std::clamp<int>(t.PacketSegmentCount, 0, static_cast<int>(t.PacketSegments.size()));
    t.PacketSegments.resize(static_cast<size_t>(n));
    t.PacketSegments.push_back(part);
    t.PacketSegmentCount = n + 1;
    range.RangeFlag = n + 1;
    name = t.LocalFile + ".sv@" + IntToStr(part.PartNo);
    withHeader = range.RangeStart == 0;
  }
  auto* f = new TFileStream(name, fmCreate);
  if (withHeader) f->WriteBuffer(header.data(), static_cast<int64_t>(header.size()));
  TLockGuard g(EngineLock);
  TRangeInfo& range = t.Ranges[static_cast<size_t>(r)];
  delete range.PartStream;
  range.PartStream = f;
  return true;
}

// The broadcast's one file: a new recording starts it with the header; a later attempt of the
// same recording goes on at its end, so that a reconnect loses nothing already recorded.
void OpenBroadcastFile(TWmsConnection& c, const std::vector<uint8_t>& header, bool fresh) {
  c.FlushPackets();
  DownTaskInfo& t = c.Task();
  const std::string name = t.LocalFile + ".sv@";
  const bool goOn = !fresh && GetFileSize(name) > static_cast<int64_t>(header.size());
  TFileStream* f;
  if (goOn) {
    f = new TFileStream(name, fmOpenReadWrite | fmShareDenyNone);
    f->Seek(0, soEnd);
  } else {
    f = new TFileStream(name, fmCreate);
    f->WriteBuffer(header.data(), static_cast<int64_t>(header.size()));
  }
  TLockGuard g(EngineLock);
  delete t.LocalStream;
  t.LocalStream = f;
}

}  // namespace

bool PlanWmsPlayRanges(TWmsConnection& c, const TWmsPlayRanges& how) {
  TDelvorThread& th = c.Thread;
  DownTaskInfo& t = c.Task();
  const bool live = t.LiveStream != 0;
  const bool split = how.Split;
  std::vector<int> others;
  {
    TLockGuard g(EngineLock);
    if (th.StartMode == 1) {
      t.RangeCount = 0;
      const int k = AppendRange(t.Ranges, t.RangeCount);
      TRangeInfo& r = t.Ranges[static_cast<size_t>(k - 1)];
      r.RangeStart = 0;
      r.RangeEnd = live ? INT64_MAX : how.Packets ? static_cast<int64_t>(t.AsfPacketCount) - 1 : t.TimeLength - 1;
      if (SavePellDownLog* rec = c.Conn()) rec->RangeNo = k;
      if (!live && split) {
        // Packet numbers are halved by the stream planner (ranges above MinDataBlock KB of
        // packets), send times by the connection split (ranges above 30 s).
        if (how.Packets) PlanStreamRanges(th, std::max(1, t.ThreadCount));
        else SplitRangesForConnections(th, std::max(1, t.ThreadCount));
        const int n = RangeTableCount(t.Ranges, t.RangeCount);
        for (int j = 2; j <= n; ++j) {
          const TRangeInfo& q = t.Ranges[static_cast<size_t>(j - 1)];
          if (q.RangeEnd > 0 && q.RangeEnd >= q.RangeStart && q.RangeOwner > 0 && q.RangeOwner != th.ConnectionNo)
            others.push_back(q.RangeOwner);
        }
      } else {
        t.Ranges[0].RangeOwner = th.ConnectionNo;
      }
    } else if (th.StartMode == 2 && !live) {
      // What a run that ended without booking (killed) left in its parts counts first.
      BookUnbookedStreamParts(t, how.Packets);
      if (split) others = HandOutOpenStreamRanges(th, std::max(1, t.ThreadCount));
    }
    th.StartMode = 3;
  }
  if (how.DeferredStarts) *how.DeferredStarts = others;
  else
    for (int o : others) RequestAddedConnection(th, o);
  const int r = RangeIndex(c);
  TLockGuard g(EngineLock);
  if (r < 0 || r >= RangeTableCount(t.Ranges, t.RangeCount)) return live;
  const TRangeInfo& mine = t.Ranges[static_cast<size_t>(r)];
  return live || (mine.RangeState != 2 && mine.RangeStart <= mine.RangeEnd);
}

bool ReadWmsStreamHeader(TWmsConnection& c, std::vector<uint8_t>& header) {
  TDelvorThread& th = c.Thread;
  DownTaskInfo& t = c.Task();
  if (ParseAsfHeader(th, header.data(), static_cast<int32_t>(header.size()), 1) != arOk) {
    EndStep(c, csFailed, "The stream's ASF header cannot be read");
    return false;
  }
  // A local file holds the header object and the data object's header, no more and no less: the
  // join and a resume find the first packet at AsfHeaderLength, so bytes a server sends behind
  // them would shift every packet.
  const size_t declared = static_cast<size_t>(std::max<int32_t>(t.AsfHeaderLength.Load(), 0));
  if (header.size() < declared) {
    EndStep(c, csFailed, "The stream's ASF header has no data object");
    return false;
  }
  header.resize(declared);
  const bool live = t.LiveStream != 0;
  if (th.StartMode == 1) {
    TLockGuard g(EngineLock);
    if (live) t.AsfPacketCount = 0;
    t.FileSize = live ? static_cast<int64_t>(header.size())
                      : static_cast<int64_t>(t.AsfPacketCount) * t.AsfDataPacketSize + static_cast<int64_t>(header.size());
    t.AllocatedSize = t.FileSize.Load();
  }
  RefreshTaskInList(th.TaskIndex);
  Touch(c);
  return true;
}

bool SetUpWmsPlayFiles(TWmsConnection& c, const std::vector<uint8_t>& header, const TWmsPlayRanges& how) {
  // The files of an earlier step are closed below: what was gathered for them goes first.
  c.FlushPackets();
  TDelvorThread& th = c.Thread;
  DownTaskInfo& t = c.Task();
  const bool live = t.LiveStream != 0;
  const bool fresh = th.StartMode == 1;
  if (!PlanWmsPlayRanges(c, how)) {
    // A resumed connection whose ranges are all complete.
    EndStep(c, csDone);
    return false;
  }
  try {
    const std::string folder = ExtractFileDir(t.LocalFile);
    if (!folder.empty()) ForceDirectories(folder);
    if (live) OpenBroadcastFile(c, header, fresh);
    else OpenPartFile(c, header, RangeIndex(c));
  } catch (const std::exception& e) {
    // Nothing can be written: the attempt fails (the driver's retry rules decide what follows).
    EndStep(c, csFailed, std::string("Failed to create local file: ") + e.what());
    return false;
  }
  th.AsfHeaderSeen = 1;
  return true;
}

namespace {

// The whole stream header is here: it is read, and the header request's step ends, or the play
// request's local file is set up and the data phase begins with the bytes behind the header.
void HeaderComplete(TWmsConnection& c, TMmshState& s, const uint8_t* rest, size_t restLength, bool framed) {
  DownTaskInfo& t = c.Task();
  if (!ReadWmsStreamHeader(c, s.Header)) return;
  if (t.MmshPlayRequest == 0) {
    // The reply to the header request: a parsed header is all it was for.
    if (t.CheckMode == 2) {
      EndStep(c, csStopped);
      return;
    }
    t.MmshPlayRequest = 1;
    s.HeaderReplyDone = true;
    c.QuitStep();
    return;
  }
  if (!SetUpWmsPlayFiles(c, s.Header, TWmsPlayRanges{true})) return;
  c.SessionState = "99";
  s.Reader.Reset();
  // Data after a bare header comes as bare packets; after a chunked one, in chunks (both are
  // read either way).
  (void)framed;
  s.Reader.SetBarePacketSize(static_cast<size_t>(std::max<int32_t>(t.AsfDataPacketSize, 0)));
  if (restLength > 0) DataPhase(c, s, rest, restLength);
}

// State "30": body bytes until the stream header is whole.
void HeaderPhase(TWmsConnection& c, TMmshState& s, const uint8_t* data, size_t n) {
  if (c.ConnState() != csRunning) return;
  // Bytes beyond the reply's Content-Length are not the body: they go to the phase that the
  // header opens.
  const uint8_t* beyond = data + n;
  size_t beyondLength = 0;
  if (s.BodyLimit > 0) {
    const size_t body = std::min<size_t>(n, static_cast<size_t>(std::max<int64_t>(s.BodyLimit - static_cast<int64_t>(s.Body.size()), 0)));
    beyond = data + body;
    beyondLength = n - body;
    n = body;
  }
  if (s.Body.size() + n > kMaxMmshHeaderBytes + 65540) {
    EndStep(c, csFailed, "The stream header is larger than any stream needs");
    return;
  }
  s.Body.insert(s.Body.end(), data, data + n);
  TBodyHeader h = FindBodyHeader(s.Body.data(), s.Body.size());
  if (h.Status == TBodyHeaderStatus::kMalformed) {
    EndStep(c, csFailed, "The server's stream header is malformed");
    return;
  }
  if (h.Status == TBodyHeaderStatus::kIncomplete) {
    if (s.BodyLimit > 0 && static_cast<int64_t>(s.Body.size()) >= s.BodyLimit)
      EndStep(c, csFailed, "The reply ended before the stream header was complete");
    return;
  }
  s.Header = std::move(h.Header);
  std::vector<uint8_t> body;
  body.swap(s.Body);
  HeaderComplete(c, s, body.data() + h.Consumed, body.size() - h.Consumed, h.Framed);
  if (beyondLength > 0 && c.SessionState == "99" && c.ConnState() == csRunning) DataPhase(c, s, beyond, beyondLength);
}

// State "50": the reply header.
void ReplyPhase(TWmsConnection& c, TMmshState& s, const uint8_t* data, size_t n) {
  if (c.ConnState() == csStopped) return;
  DownTaskInfo& t = c.Task();
  const size_t used = s.Reply.Feed(data, n);
  const TMmshReplyInfo& info = s.Reply.Info();
  // Refusals of the header request: the server does not serve this stream over MMS over HTTP.
  const bool first = t.MmshPlayRequest == 0;
  if (info.AcceptRanges) {
    // An ordinary web server that serves the stream as a file: this transport cannot fetch it.
    c.AbandonSession = 1;
    c.Refuse("The server is a web server that serves the stream as a file");
    return;
  }
  if (info.Icy404) {
    t.StreamKind = skShoutcast;
    EndStep(c, csStopped, "The server is a SHOUTcast server: the task goes on as an MP3 stream");
    return;
  }
  if (info.BadContentLength) {
    EndStep(c, csFailed, "The reply's Content-Length cannot be read");
    return;
  }
  if (first && info.ForeignFirstLine) {
    c.Refuse("The reply is no HTTP reply: the server does not speak this protocol");
    return;
  }
  if (s.Reply.Stopped()) {
    if (first) c.Refuse("The reply is no HTTP header: the server does not speak this protocol");
    else EndStep(c, csFailed, "The reply header has a line without an end");
    return;
  }
  if (!info.Complete) return;
  if (!info.StatusLine || !info.StatusOk) {
    if (first) c.Refuse("The server refused the stream");
    else EndStep(c, csFailed, "The server refused the stream");
    return;
  }
  if (info.Broadcast) {
    c.IsBroadcast = 1;
    t.LiveStream = 1;
  }
  if (c.Thread.StartMode == 1) t.UsedProtocolVariant = t.ProtocolVariant;
  s.BodyLimit = info.ContentLength;
  s.Body.clear();
  c.SessionState = "30";
  if (used < n) HeaderPhase(c, s, data + used, n - used);
}

// --- P2P TV ---------------------------------------------------------------------------------------
// A local player relays a channel on a loopback HTTP port: an optional HTTP reply header, the
// ASF header, then data packets (bare or in chunks). The stream is recorded as a broadcast into
// LocalFile + ".sv@": the header once per task, the packets of every attempt appended behind it
// (a reconnect skips the reply and the header again), times rebased so that each attempt starts
// at send time 0.
void P2pTvBranch(TWmsConnection& c, TMmshState& s, const uint8_t* data, size_t n) {
  if (c.ConnState() != csRunning) return;
  if (s.P2pInData) {
    DataPhase(c, s, data, n);
    return;
  }
  if (s.Body.size() + n > kMaxMmshHeaderBytes + 65540) {
    EndStep(c, csFailed, "The player's stream header is larger than any stream needs");
    return;
  }
  s.Body.insert(s.Body.end(), data, data + n);
  size_t from = 0;
  const std::vector<uint8_t>& b = s.Body;
  if (b.size() < 7) return;
  if (LowerCase(std::string(b.begin(), b.begin() + 7)) == "http/1.") {
    static const uint8_t kEnd[] = {'\r', '\n', '\r', '\n'};
    const auto e = std::search(b.begin(), b.end(), kEnd, kEnd + 4);
    if (e == b.end()) return;  // the reply header goes on in the next event
    from = static_cast<size_t>(e - b.begin()) + 4;
  }
  if (b.size() - from >= 4 && memcmp(b.data() + from, ".RMF", 4) == 0) {
    // A RealMedia stream cannot be recorded as Windows Media.
    c.AbandonSession = 1;
    EndStep(c, csFailed, "The player relays a RealMedia stream, which this task cannot record");
    return;
  }
  if (b.size() - from >= 3 && b[from] == 0x82 && b[from + 1] == 0 && b[from + 2] == 0 && !s.P2pHeaderDone) {
    EndStep(c, csFailed, "The player sent data packets before the stream header");
    return;
  }
  // A player that wraps its stream in data chunks sends the header in one too: the header
  // object stands behind the chunk's 12 bytes, and the data follows the header unit.
  if (b.size() - from >= 2 && b[from] == '$' && b[from + 1] == 'D') {
    if (b.size() - from < 12 + 16) return;
    if (memcmp(b.data() + from + 12, kAsfHeaderObjectGuid.data(), 16) == 0) from += 12;
  }
  TBodyHeader h = FindBodyHeader(b.data() + from, b.size() - from);
  if (h.Status == TBodyHeaderStatus::kMalformed) {
    EndStep(c, csFailed, "The player's stream header is malformed");
    return;
  }
  if (h.Status == TBodyHeaderStatus::kIncomplete) return;
  DownTaskInfo& t = c.Task();
  const bool first = !s.P2pHeaderDone;
  s.Header = std::move(h.Header);
  // The header is read again on every attempt: what the recording reached stays.
  const int64_t timeBefore = t.TimeLength;
  if (ParseAsfHeader(c.Thread, s.Header.data(), static_cast<int32_t>(s.Header.size()), 1) != arOk) {
    EndStep(c, csFailed, "The player's ASF header cannot be read");
    return;
  }
  {
    TLockGuard g(EngineLock);
    t.LiveStream = 1;
    // The recording counts the packets it holds (a relayed header's own count is not theirs).
    t.AsfPacketCount = t.ReceivedPacketCount.Load();
    if (c.Thread.StartMode != 1 && timeBefore > t.TimeLength) {
      t.TimeLength = timeBefore;
      t.StreamPosition = timeBefore;
    }
  }
  try {
    const std::string folder = ExtractFileDir(t.LocalFile);
    if (!folder.empty()) ForceDirectories(folder);
    // A new recording starts the file with the header; a resumed one and every later attempt
    // go on at its end.
    OpenBroadcastFile(c, s.Header, c.Thread.StartMode == 1);
    c.Thread.StartMode = 3;
  } catch (const std::exception& e) {
    EndStep(c, csFailed, std::string("Failed to create local file: ") + e.what());
    return;
  }
  {
    TLockGuard g(EngineLock);
    if (RangeTableCount(t.Ranges, t.RangeCount) == 0) {
      const int k = AppendRange(t.Ranges, t.RangeCount);
      t.Ranges[static_cast<size_t>(k - 1)].RangeEnd = INT64_MAX;
      t.Ranges[static_cast<size_t>(k - 1)].RangeOwner = c.Thread.ConnectionNo;
    }
    if (SavePellDownLog* r = c.Conn()) r->RangeNo = 1;
    if (first) t.FileSize = static_cast<int64_t>(s.Header.size());
  }
  if (first) t.UsedProtocolVariant = 1;
  s.P2pHeaderDone = true;
  s.P2pInData = true;
  c.Thread.AsfHeaderSeen = 1;
  s.Reader.Reset();
  s.Reader.SetBarePacketSize(static_cast<size_t>(std::max<int32_t>(t.AsfDataPacketSize, 0)));
  std::vector<uint8_t> body;
  body.swap(s.Body);
  const size_t at = from + h.Consumed;
  if (at < body.size()) DataPhase(c, s, body.data() + at, body.size() - at);
}

}  // namespace

void TMmshState::ResetForAttempt() {
  Reply.Reset();
  Body.clear();
  Header.clear();
  Reader.Reset();
  HeaderReplyDone = false;
  P2pInData = false;
  BodyLimit = 0;
  if (Recv.size() != kReceiveSize) Recv.assign(kReceiveSize, 0);
}

void FinishAtEndOfStream(TWmsConnection& c) {
  DownTaskInfo& t = c.Task();
  TLockGuard g(EngineLock);
  const int r = RangeIndex(c);
  const bool second = c.StreamSetNo == 2;
  std::vector<TRangeInfo>& table = second ? t.Ranges2 : t.Ranges;
  if (t.LiveStream != 0) {
    auto& count = second ? t.AsfPacketCount2 : t.AsfPacketCount;
    auto& size = second ? t.FileSize2 : t.FileSize;
    count = second ? t.ReceivedPacketCount2.Load() : t.ReceivedPacketCount.Load();
    size = static_cast<int64_t>(second ? t.AsfDataPacketSize2 : t.AsfDataPacketSize) * count +
           (second ? t.AsfHeaderLength2 : t.AsfHeaderLength);
    (second ? t.AllocatedSize2 : t.AllocatedSize) = size.Load();
  } else if (r >= 0 && r < RangeTableCount(table, second ? t.RangeCount2 : t.RangeCount)) {
    // The server has nothing after this: the range is complete wherever its send times reached.
    table[static_cast<size_t>(r)].RangeState = 2;
  }
  c.SetConnState(csDone);
  c.QuitStep();
}

void OnWmsHttpDataAvailable(TWmsConnection& c, TMmshState& s) {
  const TFlushFullBlock flush{c};
  if (!c.Socket) return;
  if (s.Recv.size() != kReceiveSize) s.Recv.assign(kReceiveSize, 0);
  const int n = c.Socket->Receive(s.Recv.data(), static_cast<int>(s.Recv.size()));
  if (n <= 0) return;
  c.NoteReply();
  HandleWmsHttpBytes(c, s, s.Recv.data(), static_cast<size_t>(n));
}

void HandleWmsHttpBytes(TWmsConnection& c, TMmshState& s, const uint8_t* data, size_t len) {
  DownTaskInfo& t = c.Task();
  try {
    if (c.SessionState == "50") {
      if (t.StreamKind == skP2PTV) P2pTvBranch(c, s, data, len);
      else ReplyPhase(c, s, data, len);
    } else if (c.SessionState == "30") {
      HeaderPhase(c, s, data, len);
    } else if (c.SessionState == "99") {
      DataPhase(c, s, data, len);
    }
  } catch (const std::exception& e) {
    EndStep(c, csFailed, std::string("Error: ") + e.what());
  }
}
