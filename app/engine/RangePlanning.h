// Range planning: a task fetched over several connections has its byte space (HTTP, FTP) or its
// packet space (Windows Media stream sets) cut into ranges, each fetched by one connection into
// the task's partial file at the range's position. The planners grow the tables (Ranges with
// RangeCount for the file or stream set 1, Ranges2 with RangeCount2 for stream set 2) and hand the
// ranges to connections; they never remove a range.
//
// Indexes: range numbers and connection numbers are 1-based (range k is element k - 1). The
// thread argument is the calling connection: its TaskIndex and ConnectionNo name the task and
// the connection that plans.
//
// Locking: the planners take EngineLock themselves (it is recursive), so a driver may call them
// with or without holding it; the partial file is sized through CreateSizedLocalFile.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

class TDelvorThread;
struct DownTaskInfo;
struct TRangeInfo;

// Ranges smaller than this are never split, and a range taken over must be larger (bytes or
// packets: RangeEnd - RangeStart must exceed it).
constexpr int64_t kMinRangeToPick = 30000;
// A stream set is fetched over at most this many connections.
constexpr int kMaxStreamConnections = 20;

// Plans Ranges of an HTTP or FTP task over connections 1..connections: range c goes to
// connection c; a connection without a range takes the upper half of the largest range above
// MinDataBlock KB; when there is none and the partial file is smaller than the target, the file is
// extended and the new space becomes a range. Marks the task list for saving. The owners of the
// ranges after the first, which the caller starts next (WM_USER+12 with start mode 3), are marked
// connecting (ConnState 4) unless they are receiving.
void PlanHttpFtpRanges(TDelvorThread& th, int connections);
// The first reply of an HTTP or FTP task plans its ranges and has the main window start the
// others: PlanHttpFtpRanges over the task's connections (one for a zip member or a SHOUTcast
// stream, else ThreadCount), then RequestAddedConnection for the owner of every range after the
// first.
void PlanAndStartHttpFtpRanges(TDelvorThread& th);

// The same over the packet table of the stream set selected by StreamSet (1: Ranges, 2: Ranges2);
// any other StreamSet changes nothing. At most 20 connections get a range: the connection that
// asks for a 21st fails and is told to quit (WM_USER+33).
void PlanStreamRanges(TDelvorThread& th, int connections);

// Hands ranges of Ranges to connections 1..connections: range c to connection c, else a range
// picked by PickRangeToSplit, taken whole when it has no owner or halved when it has one.
void SplitRangesForConnections(TDelvorThread& th, int connections);

// The range of Ranges that a new connection should take: the first open, unowned range with more
// than 30000 left, else the largest open range with more than 30000 left; 0 when none.
int PickRangeToSplit(TDelvorThread& th);

// 1-based index of the first mirror of the task that is neither failed (3) nor unusable (4); 0
// when none or the task index is below 1.
int FirstUsableMirror(TDelvorThread& th, int taskIndex);
// 1-based index of the first mirror whose address equals url without regard to letter case; 0
// when none.
int FindMirrorIndex(TDelvorThread& th, int taskIndex, std::string_view url);

// --- Small range helpers the drivers share -----------------------------------------------------
// The number of usable records of a table (its count, bounded by the records that exist).
int RangeTableCount(const std::vector<TRangeInfo>& table, int32_t count);
// Appends one zeroed record to a table and raises its count; returns the new record's 1-based
// number. Call under EngineLock: the table may move.
int AppendRange(std::vector<TRangeInfo>& table, int32_t& count);
// Bytes of a byte range that were received (written and counted) but not yet committed move its
// start, up to its end. Call under EngineLock.
void CommitReceivedBytes(TRangeInfo& r);
// A byte download that resumes from its saved table: the table may hold finished ranges, owners
// and received counts not yet committed (a program that was ended mid-transfer saved it so; the
// counted bytes were written). They are committed as a stop would have done, then only the open
// ranges stay, free, and the downloaded size is what they leave.
void ResumeByteRangesFromTable(int taskIndex);
// A range of the byte table is complete when its committed and received bytes pass its end, or
// the driver marked it done.
bool ByteRangeComplete(const TRangeInfo& r);
// The same for a packet table (received packets instead of bytes).
bool PacketRangeComplete(const TRangeInfo& r);
// Ranges up to this many bytes are taken whole when a finishing connection runs into them, and
// only larger ones are halved or split: MinDataBlock KB, but at least one byte, so that a halving
// always moves a boundary (with MinDataBlock 0 a one-byte range would be halved into nothing).
int64_t TakeOverBlockBytes();
// Under EngineLock, right after connection conn's state was changed by another connection of the
// task: its thread is woken (a retry wait ends, a request has its client aborted). Nothing for a
// number without a record.
void WakeTaskConnection(DownTaskInfo& t, int conn);
// Under EngineLock: connection conn stops (ConnState 0) and is woken.
void StopTaskConnection(DownTaskInfo& t, int conn);

// --- Range take-over: how a connection goes on when its own range is done ----------------------
//
// Every protocol driver that fetches byte ranges of one task's partial file over several
// connections (HTTP and FTP now; a Real, RTMP or other stream driver that fetches byte ranges
// does the same) uses these two calls and never changes other ranges or other connections'
// records itself. The packet tables of Windows Media stream sets are handed out by
// PlanStreamRanges and SplitRangesForConnections above; those drivers count packets themselves,
// and the ones whose ranges count milliseconds of send time (MMS over HTTP, RTSP) go on with
// TakeNextRange under their own rules (TNextRangeRules) when their range is done.
//
// The steps:
//   1. It writes a block at RangeWritePosition (or its client does, as FTP's RETR does), then
//      reports the bytes with CommitRangeBytes. Bytes inside the range are counted; when the
//      range is complete, bytes past its end (a transport that runs on past the range end) go
//      into the adjoining range: a range they cover whole is finished (its owner stops), and the
//      connection goes on into the next adjoining range that nobody has received anything of:
//      it takes that range whole when little is left (or its owner stopped), else its first
//      half, and the rules' OwnerRangeMoved tells the owner that its range now starts later.
//      The calling connection's range record (its RangeNo) stays its own: the record is moved
//      to the bytes it fetches next.
//   2. When CommitRangeBytes answers kRangeDone, the driver ends its request and calls
//      TakeNextRange: the connection gets the first unowned open range whole, else the upper
//      half of the largest rest of another connection's range; it then fetches its range anew
//      from RangeWritePosition (NextRangePending is set), or, when nothing was left, it is done.
//
// Counting: RangeStart is the first byte not yet committed and RangeReceived the bytes written
// since; a complete range has RangeStart > RangeEnd. DownloadedSize and Percent follow the bytes
// counted. Both calls take EngineLock themselves (it is recursive).

// What a protocol's transport allows when another connection's range is taken over.
struct TRangeTakeOverRules {
  // The owner of an adjoining range may be receiving it while this connection continues into
  // it: true when the protocol drops that owner's bytes under EngineLock and makes it ask again
  // (HTTP checks its state before every write and the start of every reply); false when the
  // owner's client writes by itself (FTP), so such a range is left to its owner.
  bool ContinueIntoReceivingOwner = false;
  // Under EngineLock: the owner of the adjoining range (another connection, with a record)
  // keeps the upper part of its range, which now starts later; it must not fetch from the old
  // start. Nothing is called when no function is set.
  void (*OwnerRangeMoved)(DownTaskInfo& t, int ownerConn) = nullptr;
};

// What CommitRangeBytes made of a block.
enum class TRangeCommit {
  kNotMine,    // the connection has no open range (or is not receiving): nothing counted
  kInside,     // counted; the range goes on
  kContinued,  // the range is complete and the connection went on into an adjoining range:
               // its transfer goes on, its range record now holds the bytes that follow
  kRangeDone,  // the range is complete (RangeState 2, no owner) and nothing adjoins: the
               // driver ends its request and calls TakeNextRange
};

// The byte position at which the next block of connection conn is written: RangeStart +
// RangeReceived of its range; -1 when it has no open range.
int64_t RangeWritePosition(DownTaskInfo& t, int conn);
// Counts bytes that connection conn (receiving, ConnState 1) wrote at RangeWritePosition.
TRangeCommit CommitRangeBytes(TDelvorThread& th, int64_t bytes, const TRangeTakeOverRules& rules);

// What TakeNextRange gave the connection.
enum class TNextRange { kNone, kFreeRange, kSplitRange };
// The connection whose range is done takes another one: the first open range without an owner,
// whole (RangeState 1), else the upper half of the largest rest (RangeEnd - RangeStart + 1 -
// RangeReceived) of an owned range when that rest exceeds TakeOverBlockBytes (RangeState 0).
// On a take: NextRangePending := 1, ConnState := 2 and the task list is marked for saving;
// with nothing: RangeState 2, NextRangePending := 0 and ConnState := 2. A connection that was
// stopped meanwhile, or a task whose server does not resume (ResumeSupported 0), takes nothing.
TNextRange TakeNextRange(TDelvorThread& th);

// The same with the transport's own terms, for tables whose units are not bytes (Windows Media
// ranges over HTTP and RTSP count milliseconds of send time): a rest is halved only when it
// exceeds minRest units, and nothing is taken when the server cannot start a transfer inside
// the stream (canStartInside false).
struct TNextRangeRules {
  int64_t MinRest = 1;
  bool CanStartInside = true;
};
TNextRange TakeNextRange(TDelvorThread& th, const TNextRangeRules& rules);

// A resumed stream download: the calling connection keeps its own range when it is still open,
// else takes the first open range nobody owns; connections 2..connections (other than the
// caller) take the further open, unowned ranges in table order. Returns the connections that
// got a range, for the caller to start. A caller left without a range has RangeNo 0.
std::vector<int> HandOutOpenStreamRanges(TDelvorThread& th, int connections);
