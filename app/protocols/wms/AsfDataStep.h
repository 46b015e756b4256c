// The step that the data phases of every Windows Media session run for each ASF data packet:
// times read or rebased (AsfPacket.h), the packet padded to the stream's packet size and written
// to the range's part file (recorded stream) or the task's local file (live broadcast), the
// counters and the percent kept, and the connection's range completed when its send times reach
// the range's end.
//
// Ranges of these streams count milliseconds of send time: RangeStart is the first send time of
// the range (StartPos), RangeEnd the last (EndPos), and RangeReceived holds the send time
// reached relative to RangeStart, so RangeStart + RangeReceived is the position (CurPos).
// A connection with PacketRanges set (MMS over TCP) counts packet numbers instead: RangeReceived
// follows RangePackets, and the range is complete once RangeStart + RangePackets passes RangeEnd.
#pragma once

#include <cstddef>
#include <cstdint>

struct TWmsConnection;

enum TAsfStepResult : uint8_t {
  asContinue = 0,  // go on with the next packet of the event
  asEndLoop = 1,   // the range is complete: ConnState 2, RangeState 2, WM_QUIT posted
  asFailed = 2,    // nothing to write to, a packet size the buffer cannot hold, or a short
                   // write (disk full): ConnState 3 and WM_QUIT posted
};

// Runs the step on the d packet bytes at packet (at most the packet size is taken) for range
// index r (0-based) of stream set 1 or 2: they are copied into the connection's packet block,
// padded and rebased there. Call with EngineLock held.
TAsfStepResult HandleAsfDataPacket(TWmsConnection& c, int r, const uint8_t* packet, size_t d, int set = 1);
// The same for a packet the caller gathered at the start of its buffer buf, capacity bytes long:
// a packet size that buffer cannot hold fails the step.
TAsfStepResult HandleAsfDataPacket(TWmsConnection& c, int r, uint8_t* buf, size_t capacity, size_t d, int set = 1);
