/*
 * Divides a download among the connections of a task and keeps the division current while data
 * arrives. The planners hand out, split or append ranges before connections start;
 * CommitRangeBytes then counts each received block and lets a connection run on into the next
 * range, and TakeNextRange finds more work for one that has finished. They share the range tables,
 * connection records and size counters of the task, which are changed under EngineLock. Some of
 * these functions call each other while holding that lock, so it must be re-entrant. Both ends of
 * a range belong to it, and RangeStart equal to RangeEnd + 1 means that nothing is left. Range and
 * connection numbers are 1-based, while the vectors are 0-based.
 */
#include "app/engine/RangePlanning.h"

#include <algorithm>

#include "app/core/Settings.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/core/WindowMessages.h"
#include "app/engine/DelvorThread.h"
#include "app/engine/TaskDriver.h"
#include "platform/Messages.h"
#include "platform/Strings.h"

namespace {

// MinDataBlock is in KB; it is widened before the multiplication so that the product is formed in
// 64 bits.
int64_t MinSplitBytes() { return static_cast<int64_t>(MinDataBlock) * 1024; }

// Both ends count: 0 to 99 is 100 units, and a used-up range (start = end + 1) gives 0.
// RangeReceived is not taken off.
int64_t RangeSize(const TRangeInfo& r) { return r.RangeEnd - r.RangeStart + 1; }

// Connection c of the task now fetches range k. Connections without a record (more connections
// planned than the task has records) are not written: their records do not exist.
void SetRangeNo(DownTaskInfo& t, int c, int k) {
  if (SavePellDownLog* r = ConnectionRecord(t, c)) r->RangeNo = k;
}

void FailConnection(DownTaskInfo& t, int c) {
  if (SavePellDownLog* r = ConnectionRecord(t, c)) r->ConnState = csFailed;
}

// Step 1 of every planner: range c exists and goes to connection c.
void GiveRange(DownTaskInfo& t, std::vector<TRangeInfo>& table, int c) {
  // Fetching begins again at RangeStart, so progress held only in RangeReceived is lost here
  // unless CommitReceivedBytes has moved it into RangeStart before.
  TRangeInfo& r = table[c - 1];
  r.RangeOwner = c;
  r.RangeReceived = 0;
  SetRangeNo(t, c, c);
}

// Splits range k (s units) for connection c: range k keeps its lower s div 2 units and the new
// range, appended to the table, gets the rest (an odd size gives the new range the extra unit).
void SplitForConnection(DownTaskInfo& t, std::vector<TRangeInfo>& table, int32_t& count, int k, int c) {
  // For 0 to 100 (101 units) half is 50: range k keeps 0 to 49 and the new range gets 50 to 100,
  // which is 51 units.
  const int64_t s = RangeSize(table[k - 1]);
  const int64_t half = s / 2;
  const int64_t start = table[k - 1].RangeStart + half;
  const int64_t end = table[k - 1].RangeEnd;
  // The bounds are read before this call because appending may move the vector's storage. For the
  // same reason range k is indexed again below instead of being held by reference.
  const int m = AppendRange(table, count);
  TRangeInfo& n = table[m - 1];
  n.RangeStart = start;
  n.RangeEnd = end;
  n.RangeOwner = c;
  n.RangeReceived = 0;
  SetRangeNo(t, c, m);
  table[k - 1].RangeEnd = start - 1;
}

// The index (1-based) of the largest range whose size in units times unitBytes exceeds
// MinDataBlock KB; the first among equals; 0 when none.
int LargestSplittable(const std::vector<TRangeInfo>& table, int32_t count, int64_t unitBytes) {
  const int n = RangeTableCount(table, count);
  int best = 0;
  int64_t bestSize = 0;
  for (int k = 1; k <= n; ++k) {
    const int64_t s = RangeSize(table[k - 1]);
    // The size must be above the limit, not equal to it. With MinDataBlock 64 and packets of 1500
    // bytes, 43 packets (64500 bytes) stay whole and 44 (66000 bytes) may be split.
    if (s * unitBytes <= MinSplitBytes()) continue;
    if (best == 0 || s > bestSize) {
      best = k;
      bestSize = s;
    }
  }
  return best;
}

// The HTTP and FTP drivers start a connection for every range after the first that has an end
// and an owner: those connections are about to start (ConnState 4, unless already receiving), so
// that a connection ending before they run does not end the task.
void MarkAddedConnections(DownTaskInfo& t, int caller) {
  const int n = RangeTableCount(t.Ranges, t.RangeCount);
  for (int k = 2; k <= n; ++k) {
    const TRangeInfo& r = t.Ranges[k - 1];
    const int c = r.RangeOwner;
    SavePellDownLog* conn = ConnectionRecord(t, c);
    // The calling connection keeps the state it has, and an owner without a record has nothing to
    // mark.
    if (r.RangeEnd <= 0 || c == caller || conn == nullptr) continue;
    if (conn->ConnState != csRunning) conn->ConnState = csConnecting;
  }
}

}  // namespace

// The stored count and the vector's size may disagree. The smaller one is used, and a negative
// count becomes 0, so that loops up to the result stay inside the vector.
int RangeTableCount(const std::vector<TRangeInfo>& table, int32_t count) {
  return std::clamp<int>(count, 0, static_cast<int>(table.size()));
}

// Entries beyond the count are discarded: with 5 entries and a count of 3 the table shrinks to 4,
// and the fourth is reset because it may hold old values. Returns the new range's 1-based number.
// References into the table do not survive this call.
int AppendRange(std::vector<TRangeInfo>& table, int32_t& count) {
  const int n = RangeTableCount(table, count);
  table.resize(n + 1);
  table[n] = TRangeInfo{};
  count = n + 1;
  return n + 1;
}

// Moves finished bytes out of the range: 100 to 199 with 30 received becomes 130 to 199. The cap
// keeps RangeStart at RangeEnd + 1 at most, so an excessive count of 150 gives 200 and not 250.
void CommitReceivedBytes(TRangeInfo& r) {
  if (r.RangeReceived > 0) r.RangeStart += std::min(r.RangeReceived, r.RangeEnd - r.RangeStart + 1);
  r.RangeReceived = 0;
}

void ResumeByteRangesFromTable(int taskIndex) {
  if (!ValidTaskIndex(taskIndex)) return;
  DownTaskInfo& t = Task(taskIndex);
  {
    TLockGuard g(EngineLock);
    const int n = RangeTableCount(t.Ranges, t.RangeCount);
    for (int k = 0; k < n; ++k) CommitReceivedBytes(t.Ranges[static_cast<size_t>(k)]);
  }
  // Received counts are folded into RangeStart first, so that the rebuild starts from ranges that
  // show only what is still to be fetched.
  RebuildRangeTable(taskIndex);
  TLockGuard g(EngineLock);
  // The rebuild is called outside this function's lock and may change the table, so the ranges are
  // counted anew.
  const int n = RangeTableCount(t.Ranges, t.RangeCount);
  if (n == 0 || t.FileSize <= 0) return;
  int64_t left = 0;
  for (int k = 0; k < n; ++k) left += t.Ranges[static_cast<size_t>(k)].RangeEnd - t.Ranges[static_cast<size_t>(k)].RangeStart + 1;
  // What no range still asks for counts as downloaded: with FileSize 1000 and ranges 200 to 499
  // and 900 to 999, 400 bytes are left and 600 are done. The floor of 0 covers ranges that add up
  // to more than the file.
  t.DownloadedSize = std::max<int64_t>(0, t.FileSize - left);
}

// Complete by state, or when the next byte to fetch lies past the end: 100 to 199 with 100
// received gives 200, which is above 199.
bool ByteRangeComplete(const TRangeInfo& r) { return r.RangeState == 2 || r.RangeStart + r.RangeReceived > r.RangeEnd; }

// At least 1, so that CommitRangeBytes takes a rest of one byte whole and does not halve it into
// an empty part.
int64_t TakeOverBlockBytes() { return std::max<int64_t>(1, static_cast<int64_t>(MinDataBlock) * 1024); }

void WakeTaskConnection(DownTaskInfo& t, int conn) {
  // A number without an entry, such as the 0 of a range without an owner, is ignored.
  if (conn < 1 || conn > static_cast<int>(t.ConnLogs.size())) return;
  DelvorThreads.WithThread(t.ConnLogs[conn - 1].ThreadSlot, [](TDelvorThread& other) { StopConnectionThread(other); });
}

void StopTaskConnection(DownTaskInfo& t, int conn) {
  if (conn < 1 || conn > static_cast<int>(t.ConnLogs.size())) return;
  // The state is set before the thread is woken, so that it is already in place when the thread
  // looks at it.
  t.ConnLogs[conn - 1].ConnState = csStopped;
  WakeTaskConnection(t, conn);
}

// The packet counterpart of ByteRangeComplete: RangeStart and RangeEnd are packet numbers here,
// and progress is in RangePackets.
bool PacketRangeComplete(const TRangeInfo& r) { return r.RangeState == 2 || r.RangeStart + r.RangePackets > r.RangeEnd; }

void PlanHttpFtpRanges(TDelvorThread& th, int connections) {
  const int i = th.TaskIndex;
  if (!ValidTaskIndex(i)) return;
  DownTaskInfo& t = Task(i);
  TLockGuard g(EngineLock);
  // Each connection gets the range of its own number if there is one, else the upper half of the
  // largest range worth splitting, else a new range made by growing the partial file.
  for (int c = 1; c <= connections; ++c) {
    if (RangeTableCount(t.Ranges, t.RangeCount) >= c) {
      GiveRange(t, t.Ranges, c);
      continue;
    }
    const int k = LargestSplittable(t.Ranges, t.RangeCount, 1);
    if (k > 0) {
      SplitForConnection(t, t.Ranges, t.RangeCount, k, c);
      continue;
    }
    // Nothing left to split: the partial file may still lack the space of the target.
    const int64_t allocated = t.AllocatedSize;
    // With a ZipMemberName the span from ClipStartMs to ClipEndMs, both included, is the size to
    // reach; otherwise it is FileSize.
    if (!t.ZipMemberName.empty()) {
      if (t.ClipEndMs - t.ClipStartMs + 1 <= allocated) break;
    } else if (allocated >= t.FileSize) {
      break;
    }
    const int64_t target = TaskTargetSize(th);
    // The file is grown before the range is added, so that a failure leaves no range pointing
    // behind the file's end. The early return also skips the marking of connections.
    if (!CreateSizedLocalFile(th, 1, t.LocalFile + ".sv@", allocated + target)) {
      FailConnection(t, th.ConnectionNo);
      return;
    }
    const int m = AppendRange(t.Ranges, t.RangeCount);
    TRangeInfo& r = t.Ranges[m - 1];
    // With 1000 bytes allocated and a target of 500 the new range is 1000 to 1499, and
    // AllocatedSize becomes 1500.
    r.RangeStart = allocated;
    r.RangeEnd = allocated + target - 1;
    r.RangeOwner = c;
    SetRangeNo(t, c, m);
    t.AllocatedSize = allocated + target;
    // One call grows the file at most once; connections numbered above c get nothing in this call.
    break;
  }
  MarkAddedConnections(t, th.ConnectionNo);
  SavePending = 1;
}

void PlanAndStartHttpFtpRanges(TDelvorThread& th) {
  const int i = th.TaskIndex;
  if (!ValidTaskIndex(i)) return;
  DownTaskInfo& t = Task(i);
  // A zip member and a SHOUTcast stream are planned for a single connection.
  const int connections = (!t.ZipMemberName.empty() || t.StreamKind == skShoutcast) ? 1 : t.ThreadCount;
  std::vector<int> owners;
  {
    TLockGuard g(EngineLock);
    PlanHttpFtpRanges(th, connections);
    const int count = RangeTableCount(t.Ranges, t.RangeCount);
    // The index is 0-based here, so the loop begins with the second range.
    for (int k = 1; k < count; ++k) {
      const TRangeInfo& r = t.Ranges[static_cast<size_t>(k)];
      if (r.RangeEnd > 0 && r.RangeOwner > 0) owners.push_back(r.RangeOwner);
    }
  }
  // The owners were collected under the lock, and the requests go out after this function has
  // released it.
  for (int owner : owners) RequestAddedConnection(th, owner);
}

void PlanStreamRanges(TDelvorThread& th, int connections) {
  const int i = th.TaskIndex;
  if (!ValidTaskIndex(i)) return;
  DownTaskInfo& t = Task(i);
  if (t.StreamSet != 1 && t.StreamSet != 2) return;
  const bool first = t.StreamSet == 1;
  // References select the first or second set, so the shared helpers change the table and count
  // that belong to StreamSet.
  std::vector<TRangeInfo>& table = first ? t.Ranges : t.Ranges2;
  int32_t& count = first ? t.RangeCount : t.RangeCount2;
  TSharedField<int64_t>& allocatedField = first ? t.AllocatedSize : t.AllocatedSize2;
  const int64_t packetSize = first ? t.AsfDataPacketSize : t.AsfDataPacketSize2;
  const int64_t packetCount = first ? t.AsfPacketCount : t.AsfPacketCount2;
  const std::string file = (first || t.LocalFile2.empty() ? t.LocalFile : t.LocalFile2) + ".sv@";
  TLockGuard g(EngineLock);
  for (int c = 1; c <= connections; ++c) {
    // Going over the limit fails the calling connection and asks the main window to end it. Ranges
    // handed out earlier in the loop stay.
    if (c > kMaxStreamConnections) {
      FailConnection(t, th.ConnectionNo);
      if (MainWindowHandle != 0)
        PostMessage(MainWindowHandle, WM_QUIT_CONNECTION_THREAD, static_cast<WPARAM>(i), th.ConnectionNo);
      break;
    }
    if (RangeTableCount(table, count) >= c) {
      GiveRange(t, table, c);
      continue;
    }
    // Sizes in this table are in packets, so the packet size converts them to bytes for the
    // comparison with the minimum. A packet size of 0 lets no range qualify.
    const int k = LargestSplittable(table, count, packetSize);
    if (k > 0) {
      SplitForConnection(t, table, count, k, c);
      continue;
    }
    const int64_t allocated = allocatedField;
    // Without a packet size (no header parsed yet) no packet range can be measured.
    if (packetSize <= 0 || packetCount * packetSize <= allocated) continue;
    const int64_t target = TaskTargetSize(th);
    if (!CreateSizedLocalFile(th, 1, file, allocated + target)) {
      FailConnection(t, th.ConnectionNo);
      return;
    }
    const int m = AppendRange(table, count);
    TRangeInfo& r = table[m - 1];
    // Bytes become packet numbers, with fractions cut off. With 30000 bytes allocated, a target of
    // 15000 and packets of 1500 bytes, the range is packets 20 to 29.
    r.RangeStart = static_cast<int64_t>(static_cast<double>(allocated) / static_cast<double>(packetSize));
    r.RangeEnd = static_cast<int64_t>(static_cast<double>(allocated + target) / static_cast<double>(packetSize)) - 1;
    r.RangeOwner = c;
    SetRangeNo(t, c, m);
    // The loop goes on after growing the file, unlike the byte planner, so the next connection may
    // split the range just added.
    allocatedField = allocated + target;
  }
  SavePending = 1;
}

int PickRangeToSplit(TDelvorThread& th) {
  const int i = th.TaskIndex;
  if (!ValidTaskIndex(i)) return 0;
  DownTaskInfo& t = Task(i);
  TLockGuard g(EngineLock);
  const int n = RangeTableCount(t.Ranges, t.RangeCount);
  for (int k = 1; k <= n; ++k) {
    const TRangeInfo& r = t.Ranges[k - 1];
    // A free range wins over an owned one whatever their sizes, and the first in table order is
    // taken. The difference is one less than the number of units, so a range needs at least
    // kMinRangeToPick + 2 of them.
    if (r.RangeState == 0 && r.RangeOwner == 0 && r.RangeEnd - r.RangeStart > kMinRangeToPick) return k;
  }
  int best = 0;
  int64_t bestSize = 0;
  // Free ranges of sufficient length were returned above, so what qualifies here belongs to a
  // connection. The largest is chosen, the first among equals.
  for (int k = 1; k <= n; ++k) {
    const TRangeInfo& r = t.Ranges[k - 1];
    if (r.RangeState != 0 || r.RangeEnd - r.RangeStart <= kMinRangeToPick) continue;
    if (best == 0 || RangeSize(r) > bestSize) {
      best = k;
      bestSize = RangeSize(r);
    }
  }
  return best;
}

void SplitRangesForConnections(TDelvorThread& th, int connections) {
  const int i = th.TaskIndex;
  if (!ValidTaskIndex(i)) return;
  DownTaskInfo& t = Task(i);
  TLockGuard g(EngineLock);
  for (int c = 1; c <= connections; ++c) {
    if (RangeTableCount(t.Ranges, t.RangeCount) >= c) {
      GiveRange(t, t.Ranges, c);
      continue;
    }
    const int k = PickRangeToSplit(th);
    if (k == 0) break;
    // A free range is handed over whole; only an owned one is split.
    if (t.Ranges[k - 1].RangeOwner == 0) {
      t.Ranges[k - 1].RangeOwner = c;
      t.Ranges[k - 1].RangeReceived = 0;
      SetRangeNo(t, c, k);
      continue;
    }
    // The owned range is halved; connection c (not the connection numbered like the new range)
    // fetches the new upper half.
    SplitForConnection(t, t.Ranges, t.RangeCount, k, c);
    // Looked up after the split, because appending the new range may have moved the table.
    const TRangeInfo& kept = t.Ranges[k - 1];
    const int segments = std::clamp<int>(t.PacketSegmentCount, 0, static_cast<int>(t.PacketSegments.size()));
    for (int p = 0; p < segments; ++p) {
      // The segment that starts with the shortened range must end with it too. When 0 to 99 was
      // split, the segment with PartStart 0 gets PartEnd 49.
      if (t.PacketSegments[p].PartStart == kept.RangeStart) {
        t.PacketSegments[p].PartEnd = static_cast<int32_t>(kept.RangeEnd);
        break;
      }
    }
  }
  SavePending = 1;
}

int FirstUsableMirror(TDelvorThread&, int taskIndex) {
  if (taskIndex < 1 || !ValidTaskIndex(taskIndex)) return 0;
  const DownTaskInfo& t = Task(taskIndex);
  TLockGuard g(EngineLock);
  const int n = std::clamp<int>(t.MirrorCount, 0, static_cast<int>(t.Mirrors.size()));
  for (int k = 1; k <= n; ++k) {
    const int32_t s = t.Mirrors[k - 1].MirrorState;
    // Mirrors in state 3 or 4 are passed over; among the others table order decides. The result is
    // 1-based, with 0 for none.
    if (s != 3 && s != 4) return k;
  }
  return 0;
}

int FindMirrorIndex(TDelvorThread&, int taskIndex, std::string_view url) {
  if (taskIndex < 1 || !ValidTaskIndex(taskIndex)) return 0;
  const DownTaskInfo& t = Task(taskIndex);
  TLockGuard g(EngineLock);
  const int n = std::clamp<int>(t.MirrorCount, 0, static_cast<int>(t.Mirrors.size()));
  for (int k = 1; k <= n; ++k)
    if (SameText(t.Mirrors[k - 1].MirrorUrl, url)) return k;
  return 0;
}

// --- Range take-over -----------------------------------------------------------------------------

namespace {

int64_t TakeOverTarget(const DownTaskInfo& t) {
  return !t.ZipMemberName.empty() ? t.ClipEndMs - t.ClipStartMs + 1 : t.FileSize.Load();
}

void UpdatePercent(DownTaskInfo& t) {
  const int64_t total = TakeOverTarget(t);
  if (total <= 0) {
    t.Percent = 0;
    return;
  }
  // Computed in floating point and then cut, not rounded: 999 of 1000 bytes show as 99, so 100
  // appears only when the total is reached.
  const double p = static_cast<double>(t.DownloadedSize.Load()) / static_cast<double>(total) * 100.0;
  t.Percent = static_cast<int32_t>(std::min(100.0, p));
}

bool OpenRange(const TRangeInfo& r) { return r.RangeStart <= r.RangeEnd && r.RangeState != 2; }

// The record of connection c when it is another connection of the task than me.
SavePellDownLog* OtherConnection(DownTaskInfo& t, int c, int me) {
  return c == me ? nullptr : ConnectionRecord(t, c);
}

// The range (0-based) right after end that nobody has received anything of, and that the rules
// let this connection continue into; -1 when none.
int AdjoiningRange(DownTaskInfo& t, int mine, int64_t end, int me, const TRangeTakeOverRules& rules) {
  const int n = RangeTableCount(t.Ranges, t.RangeCount);
  for (int k = 0; k < n; ++k) {
    const TRangeInfo& q = t.Ranges[static_cast<size_t>(k)];
    // The neighbour must begin exactly one past end, still be open and have no received bytes;
    // otherwise its owner's data and this connection's would overlap.
    if (k == mine || !OpenRange(q) || q.RangeReceived != 0 || q.RangeStart != end + 1) continue;
    const SavePellDownLog* owner = OtherConnection(t, q.RangeOwner, me);
    if (!rules.ContinueIntoReceivingOwner && owner && owner->ConnState == csRunning) continue;
    return k;
  }
  return -1;
}

}  // namespace

// The place in the file for the connection's next block, or -1 when it has no record or no open
// range. It holds only until the next commit or take-over, since both may move the range.
int64_t RangeWritePosition(DownTaskInfo& t, int conn) {
  TLockGuard g(EngineLock);
  const SavePellDownLog* c = ConnectionRecord(t, conn);
  if (!c) return -1;
  const int i = c->RangeNo - 1;
  if (i < 0 || i >= RangeTableCount(t.Ranges, t.RangeCount)) return -1;
  const TRangeInfo& r = t.Ranges[static_cast<size_t>(i)];
  if (r.RangeStart > r.RangeEnd) return -1;
  return r.RangeStart + r.RangeReceived;
}

// Counts a block that has been written at the connection's position. kNotMine means that nothing
// was counted, because the connection is no longer running or its range is used up. Otherwise the
// block stayed inside the range, finished it, or carried the connection on into a following range.
TRangeCommit CommitRangeBytes(TDelvorThread& th, int64_t bytes, const TRangeTakeOverRules& rules) {
  if (!ValidTaskIndex(th.TaskIndex) || bytes <= 0) return TRangeCommit::kNotMine;
  DownTaskInfo& t = Task(th.TaskIndex);
  const int me = th.ConnectionNo;
  TLockGuard g(EngineLock);
  SavePellDownLog* conn = ConnectionRecord(t, me);
  if (!conn || conn->ConnState != csRunning) return TRangeCommit::kNotMine;
  const int i = conn->RangeNo - 1;
  if (i < 0 || i >= RangeTableCount(t.Ranges, t.RangeCount)) return TRangeCommit::kNotMine;
  TRangeInfo* r = &t.Ranges[static_cast<size_t>(i)];
  if (r->RangeStart > r->RangeEnd) return TRangeCommit::kNotMine;

  const int64_t length = r->RangeEnd - r->RangeStart + 1;
  if (r->RangeReceived + bytes < length) {
    t.DownloadedSize += bytes;
    r->RangeReceived += bytes;
    UpdatePercent(t);
    return TRangeCommit::kInside;
  }
  // Complete with this block: what lies beyond its end belongs to the ranges after it.
  int64_t over = r->RangeReceived + bytes - length;
  // Only the part up to the range's end is counted here. With 0 to 99, 90 received and a block of
  // 30, that is 10 bytes, and the other 20 are counted only if a following range can take them.
  t.DownloadedSize += length - r->RangeReceived;
  r->RangeStart = r->RangeEnd + 1;
  r->RangeReceived = 0;

  int j = AdjoiningRange(t, i, r->RangeEnd, me, rules);
  // A range the excess covers whole is finished here: this range absorbs it, and its owner has
  // nothing left to fetch.
  while (j >= 0) {
    TRangeInfo& q = t.Ranges[static_cast<size_t>(j)];
    const int64_t size = q.RangeEnd - q.RangeStart + 1;
    // An excess equal to the size covers the range whole. With no excess left the loop ends here,
    // since an open range has at least one unit.
    if (over < size) break;
    t.DownloadedSize += size;
    over -= size;
    r->RangeEnd = q.RangeEnd;
    // The start moves along with the end, so that this range stays used up while it grows over its
    // neighbours.
    r->RangeStart = q.RangeEnd + 1;
    q.RangeStart = q.RangeEnd + 1;
    if (OtherConnection(t, q.RangeOwner, me)) StopTaskConnection(t, q.RangeOwner);
    SavePending = 1;
    j = AdjoiningRange(t, i, r->RangeEnd, me, rules);
  }
  if (j < 0) {
    UpdatePercent(t);
    // Nothing adjoins, so the range is finished and loses its owner. Any excess left over is not
    // added to DownloadedSize.
    r->RangeState = 2;
    r->RangeOwner = 0;
    return TRangeCommit::kRangeDone;
  }

  // Going on into range j: the excess already written is its first bytes.
  TRangeInfo& q = t.Ranges[static_cast<size_t>(j)];
  q.RangeStart += over;
  t.DownloadedSize += over;
  UpdatePercent(t);
  const int64_t rest = q.RangeEnd - q.RangeStart + 1;
  const int ownerNo = q.RangeOwner;
  SavePellDownLog* owner = OtherConnection(t, ownerNo, me);
  // The connection keeps its own table entry and only the bounds change, so its RangeNo stays
  // right.
  r->RangeStart = q.RangeStart;
  r->RangeReceived = 0;
  r->RangeState = 0;
  r->RangeOwner = me;
  // A stopped owner fetches nothing any more: its range is taken whole, whatever its size.
  if (rest <= TakeOverBlockBytes() || (owner && owner->ConnState == csStopped)) {
    // Taken whole, the neighbour is left empty. If 20 excess bytes reach into 100 to 299 and the
    // rest is small enough, this range becomes 120 to 299 and the neighbour starts at 300.
    r->RangeEnd = q.RangeEnd;
    q.RangeStart = q.RangeEnd + 1;
    if (owner) StopTaskConnection(t, ownerNo);
  } else {
    // This connection's data already runs on from q.RangeStart, so it keeps the lower half and the
    // owner gets the upper one. A rest of 200000 from 120 gives 120 to 100119, and the owner's
    // range starts at 100120.
    r->RangeEnd = q.RangeStart + rest / 2 - 1;
    q.RangeStart = r->RangeEnd + 1;
    // The start of the owner's range has moved under it, so the rules' callback is told which
    // connection is affected.
    if (owner && rules.OwnerRangeMoved) rules.OwnerRangeMoved(t, ownerNo);
  }
  SavePending = 1;
  return TRangeCommit::kContinued;
}

TNextRange TakeNextRange(TDelvorThread& th) {
  if (!ValidTaskIndex(th.TaskIndex)) return TNextRange::kNone;
  return TakeNextRange(th, TNextRangeRules{TakeOverBlockBytes(), Task(th.TaskIndex).ResumeSupported != 0});
}

TNextRange TakeNextRange(TDelvorThread& th, const TNextRangeRules& rules) {
  if (!ValidTaskIndex(th.TaskIndex)) return TNextRange::kNone;
  DownTaskInfo& t = Task(th.TaskIndex);
  const int me = th.ConnectionNo;
  TLockGuard g(EngineLock);
  SavePellDownLog* conn = ConnectionRecord(t, me);
  if (!conn) return TNextRange::kNone;
  const int n = RangeTableCount(t.Ranges, t.RangeCount);
  const int i = conn->RangeNo - 1;
  if (i < 0 || i >= n) return TNextRange::kNone;
  TRangeInfo& mine = t.Ranges[static_cast<size_t>(i)];
  // Marks the range done without checking its bounds, even for a stopped connection, so this must
  // be called only once the connection has finished with it.
  mine.RangeState = 2;
  // Stopped meanwhile (by the user): no other range is taken.
  if (conn->ConnState == csStopped) return TNextRange::kNone;
  // A server that does not resume would send another range from the start of the file.
  const bool canResume = rules.CanStartInside;
  // Writes the new bounds into the connection's own entry, so RangeNo needs no change and the
  // table does not grow. NextRangePending tells the thread that another range waits although its
  // state is csDone.
  auto take = [&](int64_t start, int64_t end, int32_t state) {
    mine.RangeStart = start;
    mine.RangeEnd = end;
    mine.RangeReceived = 0;
    mine.RangeState = state;
    mine.RangeOwner = me;
    th.NextRangePending = 1;
    conn->ConnState = csDone;
    SavePending = 1;
  };
  for (int k = 0; canResume && k < n; ++k) {
    TRangeInfo& q = t.Ranges[static_cast<size_t>(k)];
    if (k == i || !OpenRange(q) || q.RangeOwner != 0) continue;
    take(q.RangeStart, q.RangeEnd, 1);
    // The donor is emptied after its bounds were copied; otherwise the same bytes would stand in
    // two open ranges.
    q.RangeStart = q.RangeEnd + 1;
    return TNextRange::kFreeRange;
  }
  int best = -1;
  // A rest must exceed this value. The floor of 1 means that at least two bytes are left, so that
  // both halves get something.
  int64_t most = std::max<int64_t>(rules.MinRest, 1);
  for (int k = 0; canResume && k < n; ++k) {
    const TRangeInfo& q = t.Ranges[static_cast<size_t>(k)];
    if (k == i || !OpenRange(q) || q.RangeOwner <= 0) continue;
    const int64_t left = q.RangeEnd - q.RangeStart + 1 - q.RangeReceived;
    if (left > most) {
      most = left;
      best = k;
    }
  }
  if (best >= 0) {
    // The upper half of the largest rest; its owner goes on with the lower half.
    TRangeInfo& q = t.Ranges[static_cast<size_t>(best)];
    // For 0 to 999 with 200 received, 800 are left and the split is at 600: this connection takes
    // 600 to 999 and the owner goes on up to 599.
    const int64_t start = q.RangeStart + q.RangeReceived + most / 2;
    take(start, q.RangeEnd, 0);
    q.RangeEnd = start - 1;
    return TNextRange::kSplitRange;
  }
  th.NextRangePending = 0;
  conn->ConnState = csDone;
  return TNextRange::kNone;
}

// Gives the open ranges of an earlier run to connections and returns those the caller has to
// start. The calling connection is served but not listed. No connection may be fetching at this
// time, since owners and received counts are reset.
std::vector<int> HandOutOpenStreamRanges(TDelvorThread& th, int connections) {
  std::vector<int> started;
  if (!ValidTaskIndex(th.TaskIndex)) return started;
  DownTaskInfo& t = Task(th.TaskIndex);
  const int me = th.ConnectionNo;
  TLockGuard g(EngineLock);
  SavePellDownLog* conn = ConnectionRecord(t, me);
  if (!conn) return started;
  const int n = RangeTableCount(t.Ranges, t.RangeCount);
  // What an earlier run left: nobody fetches anything now.
  for (int k = 0; k < n; ++k) t.Ranges[static_cast<size_t>(k)].RangeOwner = 0;
  std::vector<int> open;
  for (int k = 0; k < n; ++k)
    if (OpenRange(t.Ranges[static_cast<size_t>(k)])) open.push_back(k);
  auto give = [&](int k, int c) {
    t.Ranges[static_cast<size_t>(k)].RangeOwner = c;
    t.Ranges[static_cast<size_t>(k)].RangeReceived = 0;
    SetRangeNo(t, c, k + 1);
  };
  const int own = conn->RangeNo - 1;
  size_t next = 0;
  // The caller's own range is preferred while it is open; otherwise it takes the first open one.
  if (own >= 0 && own < n && OpenRange(t.Ranges[static_cast<size_t>(own)])) {
    give(own, me);
    // Removed from the list so that the loop below cannot give it to a second connection.
    open.erase(std::find(open.begin(), open.end(), own));
  } else if (!open.empty()) {
    give(open[next++], me);
  } else {
    // Range number 0 stands for no range; RangeWritePosition and CommitRangeBytes turn such a
    // connection away.
    conn->RangeNo = 0;
  }
  for (int c = 1; c <= connections && next < open.size(); ++c) {
    // A connection without a record is skipped before a range is taken from the list, so that
    // range goes to the next connection that has one.
    if (c == me || !ConnectionRecord(t, c)) continue;
    give(open[next++], c);
    started.push_back(c);
  }
  SavePending = 1;
  return started;
}
