#include "app/protocols/wms/AsfDataStep.h"

#include <algorithm>

#include "app/core/TaskStore.h"
#include "app/engine/RangePlanning.h"
#include "app/protocols/wms/WmsConnection.h"
#include "app/protocols/wms/WmsHttpHandler.h"
#include "app/protocols/wms/WmsSocket.h"
#include "platform/Streams.h"

namespace {

TAsfStepResult Fail(TWmsConnection& c, const char* why) {
  c.Log(4, why);
  c.SetConnState(csFailed);
  c.QuitStep();
  return asFailed;
}

}  // namespace

TAsfStepResult HandleAsfDataPacket(TWmsConnection& c, int r, uint8_t* buf, size_t capacity, size_t d, int set) {
  const DownTaskInfo& t = c.Task();
  const int64_t packetSize = set == 2 ? t.AsfDataPacketSize2 : t.AsfDataPacketSize;
  if (packetSize > 0 && static_cast<uint64_t>(packetSize) > capacity)
    return Fail(c, "ASF data packet size does not fit the receive buffer");
  return HandleAsfDataPacket(c, r, static_cast<const uint8_t*>(buf), d, set);
}

TAsfStepResult HandleAsfDataPacket(TWmsConnection& c, int r, const uint8_t* packet, size_t d, int set) {
  DownTaskInfo& t = c.Task();
  const bool second = set == 2;
  std::vector<TRangeInfo>& table = second ? t.Ranges2 : t.Ranges;
  const int n = RangeTableCount(table, second ? t.RangeCount2 : t.RangeCount);
  const bool live = t.LiveStream != 0;
  const int64_t packetSize = second ? t.AsfDataPacketSize2 : t.AsfDataPacketSize;
  if (packetSize <= 0) return Fail(c, "ASF data packet size does not fit the receive buffer");
  if (!live && (r < 0 || r >= n)) return Fail(c, "ASF data packet without a range");
  TRangeInfo* range = r >= 0 && r < n ? &table[r] : nullptr;
  TStream* out = live ? static_cast<TStream*>(t.LocalStream) : static_cast<TStream*>(range ? range->PartStream : nullptr);
  if (!out) return Fail(c, "ASF data packet without an open file");

  // The packet goes straight into the block that the data event writes outside the lock, padded
  // to the packet size; a broadcast's times are rebased there.
  const size_t size = static_cast<size_t>(packetSize);
  d = std::min(d, size);
  uint8_t* buf = c.QueuePacket(out, live ? -1 : r, set, packet, d, size);
  if (!buf) return asFailed;

  // A P2P TV player's channel takes one presentation-time base per replicated-data length.
  const bool keyed = live && !second && t.StreamKind == skP2PTV;
  const TAsfPacketTimes times =
      keyed ? RebaseKeyedPacketTimes(buf, d, t.AsfPreroll, c.Bases,
                                     [&c](int32_t key, int64_t value) { return FindOrAddPacketOffset(c, key, value); })
            : ProcessAsfPacketTimes(buf, d, live, second ? t.AsfPreroll2 : t.AsfPreroll, c.Bases);
  const bool byCount = c.PacketRanges != 0;
  if (live && times.HasSendTime && times.Position > c.AttemptMs) c.AttemptMs = times.Position;
  if (live && times.MaxTime >= 0) {
    auto& length = second ? t.TimeLength2 : t.TimeLength;
    if (times.MaxTime > length) {
      length = times.MaxTime;
      (second ? t.StreamPosition2 : t.StreamPosition) = times.MaxTime;
    }
  }
  if (times.HasSendTime && range && !byCount) range->RangeReceived = times.Position - range->RangeStart;

  if (range) {
    ++range->RangePackets;
    if (byCount) range->RangeReceived = range->RangePackets;
  }
  ++(second ? t.ReceivedPacketCount2 : t.ReceivedPacketCount);
  if (!live && range && range->RangeFlag > 0 && range->RangeFlag <= static_cast<int>(t.PacketSegments.size()))
    ++t.PacketSegments[range->RangeFlag - 1].PartPacketCount;

  auto& downloaded = second ? t.DownloadedSize2 : t.DownloadedSize;
  auto& fileSize = second ? t.FileSize2 : t.FileSize;
  if (live) {
    // The recording counts the packets it holds.
    if (keyed) ++t.AsfPacketCount;
    downloaded += packetSize;
    fileSize = downloaded.Load();
    t.Percent = 100;
    if (RecordLimitReached(c.Limit, c.RecordedMs(), t)) {
      c.Log(2, "The recording reached its limit");
      FinishAtEndOfStream(c);
      return asEndLoop;
    }
    return asContinue;
  }
  const int64_t pos = range->RangeStart + range->RangeReceived;
  if (byCount || pos >= range->RangeStart) downloaded += packetSize;
  if (downloaded > fileSize) fileSize = downloaded.Load();
  const int64_t fs = fileSize;
  t.Percent = fs <= 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(100, downloaded * 100 / fs));
  // A range of send times is complete at its first packet sent at its end; a range of packet
  // numbers once its last packet is written.
  if (byCount ? pos > range->RangeEnd : pos >= range->RangeEnd) {
    c.SetConnState(csDone);
    range->RangeState = 2;
    c.QuitStep();
    return asEndLoop;
  }
  return asContinue;
}
