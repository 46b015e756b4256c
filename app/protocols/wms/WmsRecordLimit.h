// The record limits of a live Windows Media recording: a broadcast may be recorded up to a time
// length or a data size, over one task or, when the broadcast ends early, over the tasks that
// continue it. The limit ends the recording once it is reached; a broadcast that ended before
// it is recorded on by a continuation task.
#pragma once

#include <cstdint>

struct DownTaskInfo;
struct TWmsConnection;

// What a task may still record: its own limit less what the earlier tasks of its broadcast
// recorded. A task of a broadcast takes the broadcast's limit (time before size); one of no
// broadcast its own values.
struct TRecordLimit {
  enum TKind : uint8_t { kNone, kTime, kSize };
  TKind Kind = kNone;
  int64_t Left = 0;  // ms for kTime, bytes for kSize
};

// EngineLock held.
TRecordLimit RecordLimitOf(const DownTaskInfo& t);
// Whether a live task's recorded time (ms, as its connection counts it) or bytes reached the
// limit (EngineLock held).
bool RecordLimitReached(const TRecordLimit& limit, int64_t recordedMs, const DownTaskInfo& t);

// After the data phase of a live recording that finished by itself: when its broadcast's limit
// is on and not yet met, the recorded time or size is added to the broadcast's total, the memo
// says so, and a task "Continue \"name\"" is queued at the front to record on.
void ContinueLiveBroadcast(TWmsConnection& c);
