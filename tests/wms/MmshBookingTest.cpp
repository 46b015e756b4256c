// What an MMS-over-HTTP attempt leaves in its range: progress of more than 5000 ms is kept and the
// next attempt asks from the position reached; less is discarded with its part file; a range
// that stopped short of the stream's end, however near, is not done: the rest is still to come.
#include <gtest/gtest.h>

#include "app/core/TaskStore.h"
#include "app/protocols/wms/MmshSession.h"
#include "platform/Files.h"
#include "tests/core/CoreFixture.h"
#include "tests/support/TestSupport.h"

namespace {

class MmshBookingTest : public CoreTest {
 protected:
  // A task with one connection fetching range [start, end] of a stream of length ms, having
  // reached start + received, into part file 1.
  DownTaskInfo& AddRangeTask(int64_t start, int64_t end, int64_t received, int64_t length) {
    ti = AddPlain("mms://127.0.0.1/clip.asf");
    DownTaskInfo& t = Task(ti);
    t.StreamKind = skWindowsMedia;
    t.LocalFile = tmp / "clip.asf";
    t.TimeLength = length;
    t.ConnLogs.assign(1, SavePellDownLog{});
    t.ConnLogs[0].ConnState = csFailed;
    t.ConnLogs[0].RangeNo = 1;
    TRangeInfo r;
    r.RangeStart = start;
    r.RangeEnd = end;
    r.RangeReceived = received;
    r.RangeOwner = 1;
    r.RangeFlag = 1;
    t.Ranges = {r};
    t.RangeCount = 1;
    TPartFileInfo part;
    part.PartNo = 1;
    part.PartStart = static_cast<int32_t>(start);
    t.PacketSegments = {part};
    t.PacketSegmentCount = 1;
    testsupport::WriteWholeFile(t.LocalFile + ".sv@1", "packets");
    return t;
  }
  int ti = 0;
};

TEST_F(MmshBookingTest, ProgressRules) {
  const struct {
    int64_t start, end, received, length;
    bool kept, done;
    int64_t nextStart;
  } cases[] = {
      {0, 59999, 5001, 120000, true, false, 5001},        // more than 5000 ms: kept
      {0, 59999, 5000, 120000, false, false, 0},          // exactly 5000 ms: discarded
      {60000, 119999, 57000, 120000, true, false, 117000}, // 2999 ms short of the stream's end: goes on there
  };
  for (const auto& c : cases) {
    DownTaskInfo& t = AddRangeTask(c.start, c.end, c.received, c.length);
    BookMmshAttempt(t, 1, true);
    const TRangeInfo& r = t.Ranges[0];
    EXPECT_EQ(t.PacketSegments[0].PartSkip == 0, c.kept) << c.received;
    EXPECT_EQ(FileExists(t.LocalFile + ".sv@1"), c.kept) << c.received;
    EXPECT_EQ(r.RangeState == 2, c.done) << c.received;
    EXPECT_EQ(r.RangeStart, c.nextStart) << c.received;
    EXPECT_EQ(r.RangeReceived, 0);
    EXPECT_EQ(r.RangeFlag, 0);  // the next attempt opens a part of its own
    EXPECT_EQ(r.RangeOwner, c.done ? 0 : 1) << c.received;
    if (c.done) EXPECT_EQ(t.ConnLogs[0].ConnState, csDone);
  }
}

TEST_F(MmshBookingTest, NearTheEndIsNotTheEnd) {
  // Stopped 5000 ms and 1 ms before the stream's last position: the next attempt asks from there
  // (a range closed early would have its missing packets filled with blank ones at the join).
  for (const int64_t received : {int64_t{54999}, int64_t{59998}}) {
    DownTaskInfo& t = AddRangeTask(60000, 119999, received, 120000);
    BookMmshAttempt(t, 1, true);
    EXPECT_EQ(t.Ranges[0].RangeState, 0) << received;
    EXPECT_EQ(t.Ranges[0].RangeStart, 60000 + received) << received;
    EXPECT_EQ(t.Ranges[0].RangeOwner, 1) << received;
    EXPECT_NE(t.ConnLogs[0].ConnState, csDone) << received;
  }
  // A range that does not end at the stream's end is not done by nearness either.
  DownTaskInfo& v = AddRangeTask(0, 59999, 58000, 120000);
  BookMmshAttempt(v, 1, true);
  EXPECT_EQ(v.Ranges[0].RangeState, 0);
}

}  // namespace
