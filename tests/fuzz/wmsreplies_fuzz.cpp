// The reply state machines of the three Windows Media transports, fed a server's bytes without a
// socket: the MMS-over-TCP command and data replies, the RTSP replies and data phase, and the
// MMS-over-HTTP reply header, stream header and data phases and a local P2P TV player's stream,
// each from the step the first byte picks. The rest is the server's turns, parted by "NEXT": each turn comes in blocks the second
// byte sizes, and a turn whose reply was accepted moves the dialogue to the next request, as the
// senders do. Whatever the server sends, nothing is read outside the bytes, the task's ranges
// stay in their table, every part file holds what its range counts, and a P2P TV recording counts
// the packets it holds.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/TaskStore.h"
#include "app/engine/DelvorThread.h"
#include "app/engine/RangePlanning.h"
#include "app/protocols/wms/MmstSession.h"
#include "app/protocols/wms/WmsConnection.h"
#include "app/protocols/wms/WmsHttpHandler.h"
#include "platform/Files.h"
#include "platform/Streams.h"
#include "tests/fuzz/support/FuzzWorld.h"

namespace {

// The steps a reply can come to: transport (1 HTTP, 2 MMS over TCP, 3 RTSP), session state, and
// for HTTP whether the stream's header is known (the play request's reply) or the task is a P2P
// TV channel.
struct TStep {
  int Transport;
  const char* State;
  bool PlayReply;
  bool P2p = false;
};
constexpr TStep kSteps[] = {
    {1, "50", false}, {1, "50", true}, {2, "01", false}, {2, "15", false}, {2, "07", false},
    {2, "99", false}, {3, "20", false}, {3, "22", false}, {3, "23", false}, {3, "30", false},
    {1, "50", false, true},
};

// The request that follows an accepted reply (nullptr: none, the reply opened the data phase).
const char* NextState(int transport, const std::string& state) {
  static const char* const kRtsp[][2] = {{"20", "21"}, {"21", "22"}, {"22", "23"}};
  static const char* const kTcp[][2] = {{"01", "18"}, {"18", "02"}, {"02", "05"}, {"05", "15"}, {"1A", "15"}, {"15", "33"}, {"33", "07"}};
  if (transport == 3)
    for (const auto& k : kRtsp)
      if (state == k[0]) return k[1];
  if (transport == 2)
    for (const auto& k : kTcp)
      if (state == k[0]) return k[1];
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static fuzz::TScratchFolder folder("wmsreplies");
  const TStep& step = kSteps[data[0] % (sizeof kSteps / sizeof kSteps[0])];
  const size_t block = 1 + data[1] * 13;
  data += 2, size -= 2;
  folder.Empty();
  const int i = fuzz::FreshTaskStore(folder, "mms://127.0.0.1/clip.asf");
  ForceDirectories(folder.Path() + "save/");
  DownTaskInfo& t = Task(i);
  t.StreamKind = step.P2p ? skP2PTV : skWindowsMedia;
  t.ThreadCount = 1;
  t.LocalFile = folder.Path() + "save/clip.asf";
  t.ProtocolVariant = static_cast<uint8_t>(step.Transport);
  t.WmsRtspMode = step.Transport == 3 ? 1 : 0;
  t.MmshPlayRequest = step.PlayReply ? 1 : 0;
  t.ConnLogs.assign(1, SavePellDownLog{});
  t.ConnLogs[0].ConnState = csRunning;

  TDelvorThread th;
  th.TaskIndex = i;
  th.ConnectionNo = 1;
  th.StartMode = 1;
  {
    TWmsConnection c(th);
    c.SessionState = step.State;
    c.PacketRanges = step.Transport == 2 ? 1 : 0;
    TMmstState tcp;
    tcp.ResetForAttempt();
    TMmshState http;
    http.ResetForAttempt();
    const std::string_view all = fuzz::Text(data, size);
    for (size_t turn = 0; turn <= all.size() && c.ConnState() == csRunning;) {
      const size_t end = std::min(all.find("NEXT", turn), all.size());
      const uint8_t* p = data + turn;
      const size_t len = end - turn;
      for (size_t at = 0; at < len && c.ConnState() == csRunning; at += block) {
        const size_t n = len - at < block ? len - at : block;
        if (step.Transport == 1) HandleWmsHttpBytes(c, http, p + at, n);
        else if (step.Transport == 2) HandleWmsTcpBytes(c, tcp, p + at, n);
        else HandleWmsRtspBytes(c, tcp, p + at, n);
      }
      if (c.ReplyOk == 1) {
        if (const char* next = NextState(step.Transport, c.SessionState)) c.SessionState = next;
        c.ReplyOk = 0;
      }
      if (step.Transport == 1 && http.HeaderReplyDone) {
        // The play request follows the header's reply.
        http.ResetForAttempt();
        c.SessionState = "50";
      }
      turn = end + 4;
    }
    c.FlushPackets();
    const int32_t packetSize = t.AsfDataPacketSize;
    fuzz::Check(t.RangeCount >= 0 && t.RangeCount <= static_cast<int32_t>(t.Ranges.size()));
    for (TRangeInfo& r : t.Ranges) {
      if (r.PartStream && packetSize > 0) {
        // The part holds its range's packets, behind the header when the range starts the stream.
        const int part = r.RangeFlag;
        fuzz::Check(part >= 1 && part <= static_cast<int>(t.PacketSegments.size()));
        const int64_t header = t.PacketSegments[static_cast<size_t>(part - 1)].PartStart == 0 ? t.AsfHeaderLength.Load() : 0;
        fuzz::Check(r.PartStream->Size() == header + static_cast<int64_t>(r.RangePackets) * packetSize);
      }
      delete r.PartStream;
      r.PartStream = nullptr;
    }
    for (TRangeInfo& r : t.Ranges2) {
      delete r.PartStream;
      r.PartStream = nullptr;
    }
    if (step.P2p) {
      fuzz::Check(t.AsfPacketCount == t.ReceivedPacketCount);
      if (t.LocalStream && packetSize > 0)
        fuzz::Check(t.LocalStream->Size() >= t.AsfHeaderLength + static_cast<int64_t>(t.ReceivedPacketCount) * packetSize);
    }
    delete t.LocalStream;
    t.LocalStream = nullptr;
  }
  return 0;
}
