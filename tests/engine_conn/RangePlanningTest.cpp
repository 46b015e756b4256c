// Range planning over byte tables (HTTP, FTP) and packet tables (Windows Media stream sets).
#include <gtest/gtest.h>

#include <vector>

#include "app/core/WindowMessages.h"
#include "app/engine/DelvorThread.h"
#include "app/engine/RangePlanning.h"
#include "app/engine/TaskDriver.h"
#include "tests/core/CoreFixture.h"

namespace {

// Compact form of a table row as the tests write it. Both ends are inclusive, so {0, 999999, 0}
// covers 1000000 units; owner is a 1-based connection number and 0 means that no connection owns
// the range.
struct R {
  int64_t start, end;
  int owner;
};

// Compares only the bounds and the owner. Other fields of the range, such as RangeReceived and
// RangeState, can differ without failing a table check.
bool operator==(const TRangeInfo& a, const R& b) {
  return a.RangeStart == b.start && a.RangeEnd == b.end && a.RangeOwner == b.owner;
}

// Fixture that builds a task's range table by hand and points th at it, so the planning functions
// can be called directly and the resulting table compared row by row.
class RangePlanningTest : public CoreTest {
 protected:
  // A task of conns connections whose table holds the given ranges.
  int MakeTask(std::vector<R> ranges, int conns) {
    const int i = AddPlain("http://example.com/file.bin");
    DownTaskInfo& t = Task(i);
    // One default record per connection. The number of records is independent of the connection
    // count later passed to the planner, which lets tests ask for more connections than there are
    // records.
    t.ConnLogs.assign(conns, SavePellDownLog{});
    for (const R& r : ranges) {
      TRangeInfo x;
      x.RangeStart = r.start;
      x.RangeEnd = r.end;
      x.RangeOwner = r.owner;
      t.Ranges.push_back(x);
    }
    // RangeCount is kept apart from the vector's size and has to match it here, because the
    // planning works with the count.
    t.RangeCount = static_cast<int32_t>(ranges.size());
    // The planning functions take their task and calling connection from th. Each MakeTask call
    // redirects th to the new task, so a test that makes two tasks plans the second one from then
    // on.
    th.TaskIndex = i;
    th.ConnectionNo = 1;
    // Cleared last, after the setup, so a later value of 1 can only come from the planning under
    // test.
    SavePending = 0;
    return i;
  }
  // Collects the range each connection record points to, in connection order. The numbers are
  // 1-based and 0 stands for no range.
  std::vector<int> RangeNos(int i) {
    std::vector<int> v;
    for (auto& c : Task(i).ConnLogs) v.push_back(c.RangeNo);
    return v;
  }
  void ExpectTable(int i, const std::vector<R>& want) {
    const DownTaskInfo& t = Task(i);
    // The count is asserted first because the loop indexes the task's table by the expected size.
    // A failed assertion leaves only this helper; the calling test goes on.
    ASSERT_EQ(t.RangeCount, static_cast<int>(want.size()));
    for (size_t k = 0; k < want.size(); ++k)
      EXPECT_TRUE(t.Ranges[k] == want[k]) << "range " << k + 1 << ": [" << t.Ranges[k].RangeStart << ", "
                                         << t.Ranges[k].RangeEnd << "] owner " << t.Ranges[k].RangeOwner;
  }

  TDelvorThread th;
};

// --- PlanHttpFtpRanges --------------------------------------------------------------------------

struct PlanCase {
  const char* name;
  // In KB of 1024 bytes: 200 puts the split limit at 204800 bytes.
  int minDataBlock;
  // The last range listed has to reach the end of the file, since the test derives FileSize from
  // its end plus one.
  std::vector<R> before;
  int connections;
  std::vector<R> after;
  std::vector<int> rangeNos;  // RangeNo of each connection record afterwards
};

// GoogleTest finds this overload through the namespace of PlanCase and prints the case name in
// failure messages instead of the raw bytes of the struct.
void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

// The base fixture already brings in the GoogleTest base class, so only the parameter interface is
// mixed in.
class PlanHttpFtpCases : public RangePlanningTest, public ::testing::WithParamInterface<PlanCase> {};

TEST_P(PlanHttpFtpCases, CutsTheTable) {
  const PlanCase& c = GetParam();
  MinDataBlock = c.minDataBlock;
  // The length of rangeNos decides how many connection records exist, so a case lists an entry for
  // every record, with 0 for one that ends up without a range.
  const int i = MakeTask(c.before, static_cast<int>(c.rangeNos.size()));
  // The file is allocated: the planning only splits what is there.
  Task(i).FileSize = c.before.empty() ? 0 : c.before.back().end + 1;
  Task(i).AllocatedSize = Task(i).FileSize.Load();
  PlanHttpFtpRanges(th, c.connections);
  ExpectTable(i, c.after);
  EXPECT_EQ(RangeNos(i), c.rangeNos);
  EXPECT_EQ(SavePending, 1);
}

// New ranges are appended, so the tables run in split order and not by offset. With a limit of 150
// KB (153600 bytes), 409600 bytes split into two parts of 204800 and then four of 102400; those
// are below the limit, so the fifth record keeps 0. The case names become test names and must be
// unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, PlanHttpFtpCases,
    ::testing::Values(
        // The example of the design: the third connection halves the larger first part.
        PlanCase{"ThreeConnections", 200, {{0, 999999, 0}}, 3,
                 {{0, 249999, 1}, {500000, 999999, 2}, {250000, 499999, 3}}, {1, 2, 3}},
        // An odd size: the lower part keeps half, the new range one byte more.
        PlanCase{"OddSize", 200, {{0, 300000, 0}}, 2, {{0, 149999, 1}, {150000, 300000, 2}}, {1, 2}},
        PlanCase{"OddSizeWithOffset", 100, {{1000, 301000, 0}}, 2, {{1000, 150999, 1}, {151000, 301000, 2}}, {1, 2}},
        // A range of exactly MinDataBlock KB is not split; one byte more is.
        PlanCase{"ExactlyMinDataBlock", 200, {{0, 204799, 0}}, 2, {{0, 204799, 1}}, {1, 0}},
        PlanCase{"OneByteAboveMinDataBlock", 200, {{0, 204800, 0}}, 2, {{0, 102399, 1}, {102400, 204800, 2}}, {1, 2}},
        // Splitting stops where the parts reach MinDataBlock: the fourth connection gets nothing.
        PlanCase{"MinDataBlockLimitsConnections", 150, {{0, 409599, 0}}, 5,
                 {{0, 102399, 1}, {204800, 307199, 2}, {102400, 204799, 3}, {307200, 409599, 4}}, {1, 2, 3, 4, 0}},
        // Equal sizes: the first of them is halved.
        PlanCase{"FirstOfEqualSizes", 200, {{0, 599999, 1}, {600000, 1199999, 2}}, 3,
                 {{0, 299999, 1}, {600000, 1199999, 2}, {300000, 599999, 3}}, {1, 2, 3}},
        // Existing ranges go to their connections, whatever their owner was.
        PlanCase{"ResumedTableKeepsRanges", 200, {{0, 99, 3}, {500, 999, 0}}, 2, {{0, 99, 1}, {500, 999, 2}}, {1, 2}}),
    [](const ::testing::TestParamInfo<PlanCase>& info) { return std::string(info.param.name); });

// Three connections are planned over four records. Record 3 gets a range but is not running, so
// its old csDone must turn into csConnecting; the two running records keep their state.
TEST_F(RangePlanningTest, ConnectionsLeftToStartAreMarkedConnecting) {
  const int i = MakeTask({{0, 999999, 0}}, 4);
  DownTaskInfo& t = Task(i);
  t.FileSize = 1000000;
  t.AllocatedSize = 1000000;
  t.ConnLogs[0].ConnState = csRunning;  // the caller
  t.ConnLogs[1].ConnState = csRunning;  // already receiving
  t.ConnLogs[2].ConnState = csDone;     // left from an earlier range
  PlanHttpFtpRanges(th, 3);
  EXPECT_EQ(t.ConnLogs[0].ConnState, csRunning);
  EXPECT_EQ(t.ConnLogs[1].ConnState, csRunning);
  EXPECT_EQ(t.ConnLogs[2].ConnState, csConnecting);
  EXPECT_EQ(t.ConnLogs[3].ConnState, csStopped);  // no range: nothing starts it
}

// With AllocatedSize still 0 the planner takes its allocation path: it creates the partial file,
// adds one range over 0 to 999999 and gives it to the caller, even though three connections were
// asked for.
TEST_F(RangePlanningTest, EmptyTableSizesThePartialFileAndMakesOneRange) {
  const int i = MakeTask({}, 3);
  DownTaskInfo& t = Task(i);
  t.LocalFile = saveDir + "sub/file.bin";
  t.FileSize = 1000000;
  PlanHttpFtpRanges(th, 3);
  // Planning stops after the range that covers the file: no further connection is planned.
  ExpectTable(i, {{0, 999999, 1}});
  EXPECT_EQ(RangeNos(i), (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(GetFileSize(t.LocalFile + ".sv@"), 1000000);
  EXPECT_EQ(t.AllocatedSize, 1000000);
  EXPECT_EQ(SavePending, 1);
}

// The range length comes from the member's bounds and not from FileSize: 600 - 101 + 1 = 500
// bytes, giving the range 0 to 499 and a partial file of 500 bytes.
TEST_F(RangePlanningTest, ZipMemberGetsARangeOfTheMemberSize) {
  const int i = MakeTask({}, 1);
  DownTaskInfo& t = Task(i);
  t.LocalFile = saveDir + "member.txt";
  t.ZipMemberName = "member.txt";
  t.ClipStartMs = 101;  // 1-based first and last byte of the member in the archive
  t.ClipEndMs = 600;
  t.FileSize = 100000;
  PlanHttpFtpRanges(th, 1);
  ExpectTable(i, {{0, 499, 1}});
  EXPECT_EQ(GetFileSize(t.LocalFile + ".sv@"), 500);
  // Once allocated, planning again adds nothing.
  PlanHttpFtpRanges(th, 1);
  EXPECT_EQ(t.RangeCount, 1);
}

// The partial file already holds 8 bytes and must grow to 16 without being truncated, or data
// received earlier would be lost.
TEST_F(RangePlanningTest, ExtendingKeepsWhatThePartialFileHolds) {
  const int i = MakeTask({}, 1);
  DownTaskInfo& t = Task(i);
  t.LocalFile = saveDir + "keep.bin";
  WriteFile(t.LocalFile + ".sv@", "ABCDEFGH");
  t.FileSize = 16;
  PlanHttpFtpRanges(th, 1);
  EXPECT_EQ(GetFileSize(t.LocalFile + ".sv@"), 16);
  EXPECT_EQ(ReadFile(t.LocalFile + ".sv@").substr(0, 8), "ABCDEFGH");
}

// The caller is connection 2 here, which shows that the failure and its log line go to the record
// named by th.ConnectionNo. The table, AllocatedSize and SavePending must stay untouched, so
// nothing claims space that was not obtained.
TEST_F(RangePlanningTest, NoDiskSpaceFailsTheCallingConnection) {
  const int i = MakeTask({}, 2);
  DownTaskInfo& t = Task(i);
  t.LocalFile = saveDir + "huge.bin";
  t.FileSize = int64_t(1) << 60;  // more than any test volume holds
  th.ConnectionNo = 2;
  PlanHttpFtpRanges(th, 1);
  EXPECT_EQ(t.RangeCount, 0);
  EXPECT_EQ(t.ConnLogs[1].ConnState, csFailed);
  EXPECT_EQ(t.AllocatedSize, 0);
  EXPECT_EQ(SavePending, 0);
  EXPECT_FALSE(FileExists(t.LocalFile + ".sv@"));
  const auto lines = ConnLogLines(i, 2);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("Disk space is not enough and failed to create local file. Download canceled."),
            std::string::npos);
}

// --- PlanStreamRanges -----------------------------------------------------------------------------

class StreamPlanningTest : public RangePlanningTest {
 protected:
  // Fills the fields of one stream set. MakeTask gets an empty table so that the ranges land only
  // in the chosen set. Ranges count packets while the file and allocated sizes count bytes; an
  // empty range list leaves the allocated size at 0, which selects the allocation path.
  int MakeStreamTask(int set, std::vector<R> ranges, int packetSize, int packets, int conns) {
    const int i = MakeTask({}, conns);
    DownTaskInfo& t = Task(i);
    t.StreamKind = skWindowsMedia;
    t.StreamSet = set;
    std::vector<TRangeInfo>& table = set == 2 ? t.Ranges2 : t.Ranges;
    for (const R& r : ranges) {
      TRangeInfo x;
      x.RangeStart = r.start;
      x.RangeEnd = r.end;
      x.RangeOwner = r.owner;
      table.push_back(x);
    }
    (set == 2 ? t.RangeCount2 : t.RangeCount) = static_cast<int32_t>(ranges.size());
    (set == 2 ? t.AsfDataPacketSize2 : t.AsfDataPacketSize) = packetSize;
    (set == 2 ? t.AsfPacketCount2 : t.AsfPacketCount) = packets;
    (set == 2 ? t.FileSize2 : t.FileSize) = int64_t(packetSize) * packets;
    (set == 2 ? t.AllocatedSize2 : t.AllocatedSize) = ranges.empty() ? 0 : int64_t(packetSize) * packets;
    t.LocalFile = saveDir + "stream.asf";
    return i;
  }
};

// The limit is 200 * 1024 = 204800 bytes. 205 packets make 205000 bytes and are split, the lower
// part keeping 205 / 2 = 102 packets; 204 packets make 204000 bytes and stay whole.
TEST_F(StreamPlanningTest, SplitsByPacketCountMeasuredInBytes) {
  MinDataBlock = 200;
  // 205 packets of 1000 bytes exceed 200 KB and are split; 204 packets are not.
  int i = MakeStreamTask(1, {{0, 204, 0}}, 1000, 205, 2);
  PlanStreamRanges(th, 2);
  ExpectTable(i, {{0, 101, 1}, {102, 204, 2}});
  i = MakeStreamTask(1, {{0, 203, 0}}, 1000, 204, 2);
  PlanStreamRanges(th, 2);
  ExpectTable(i, {{0, 203, 1}});
}

// 100 packets are halved into 50 and 50 in Ranges2, while the first set's count stays 0.
TEST_F(StreamPlanningTest, SecondStreamSetUsesItsOwnTable) {
  MinDataBlock = 1;
  const int i = MakeStreamTask(2, {{0, 99, 0}}, 4096, 100, 2);
  PlanStreamRanges(th, 2);
  const DownTaskInfo& t = Task(i);
  EXPECT_EQ(t.RangeCount, 0);
  ASSERT_EQ(t.RangeCount2, 2);
  EXPECT_TRUE(t.Ranges2[0] == (R{0, 49, 1}));
  EXPECT_TRUE(t.Ranges2[1] == (R{50, 99, 2}));
}

// StreamSet 3 selects neither table, so the planner must leave without cutting a range or asking
// for a save.
TEST_F(StreamPlanningTest, NoStreamSetChangesNothing) {
  const int i = MakeStreamTask(1, {{0, 9999, 0}}, 1000, 10000, 2);
  Task(i).StreamSet = 3;
  SavePending = 0;
  PlanStreamRanges(th, 2);
  ExpectTable(i, {{0, 9999, 0}});
  EXPECT_EQ(SavePending, 0);
}

// The two units side by side: the range ends at packet 499, while the allocation is 500 * 1000 =
// 500000 bytes.
TEST_F(StreamPlanningTest, UnallocatedSetGetsItsPacketsAsOneRange) {
  const int i = MakeStreamTask(1, {}, 1000, 500, 1);
  PlanStreamRanges(th, 1);
  ExpectTable(i, {{0, 499, 1}});
  EXPECT_EQ(Task(i).AllocatedSize, 500000);
  EXPECT_EQ(GetFileSize(Task(i).LocalFile + ".sv@"), 500000);
  EXPECT_EQ(SavePending, 1);
}

// Asking for 21 connections still plans the ranges up to the limit, but the calling connection, 3,
// is marked failed and gets one quit message carrying the task in wParam and the connection in
// lParam.
TEST_F(StreamPlanningTest, TwentyConnectionsAtMostAndTheCallerIsToldToQuit) {
  MinDataBlock = 1;
  const int i = MakeStreamTask(1, {{0, 99999, 0}}, 1000, 100000, 8);
  th.ConnectionNo = 3;
  PlanStreamRanges(th, 21);
  const DownTaskInfo& t = Task(i);
  EXPECT_EQ(t.RangeCount, kMaxStreamConnections);
  EXPECT_EQ(t.ConnLogs[2].ConnState, csFailed);
  int quits = 0;
  for (const auto& p : Posted()) {
    if (p.msg != WM_QUIT_CONNECTION_THREAD) continue;
    ++quits;
    EXPECT_EQ(static_cast<int>(p.wParam), i);
    EXPECT_EQ(p.lParam, 3);
  }
  EXPECT_EQ(quits, 1);
  // The connections without a record (9..20) own ranges; the records that exist name theirs.
  for (int c = 1; c <= 8; ++c) EXPECT_EQ(t.Ranges[t.ConnLogs[c - 1].RangeNo - 1].RangeOwner, c);
}

// The upper boundary: exactly 20 connections get 20 ranges, and no quit message is posted.
TEST_F(StreamPlanningTest, TwentyConnectionsAreAllowed) {
  MinDataBlock = 1;
  MakeStreamTask(1, {{0, 99999, 0}}, 1000, 100000, 1);
  PlanStreamRanges(th, 20);
  EXPECT_EQ(Task(th.TaskIndex).RangeCount, 20);
  EXPECT_EQ(CountPosted(WM_QUIT_CONNECTION_THREAD), 0);
}

// --- PickRangeToSplit and SplitRangesForConnections ------------------------------------------------

TEST_F(RangePlanningTest, PickNeedsMoreThan30000Left) {
  // What is left is measured as end minus start. 0 to 30000 gives exactly 30000 and is refused,
  // although it spans 30001 bytes; 100 to 30101 gives 30001 and is picked.
  MakeTask({{0, 30000, 0}}, 1);
  EXPECT_EQ(PickRangeToSplit(th), 0);
  MakeTask({{0, 30000, 0}, {100, 30101, 0}}, 1);
  EXPECT_EQ(PickRangeToSplit(th), 2);
}

TEST_F(RangePlanningTest, PickPrefersTheFirstFreeRangeThenTheLargestBusyOne) {
  // The ranges overlap because only their lengths and owners matter here. Range 2 wins as the
  // first free one, although range 3 is free and longer. Once all are owned the longest, range 1,
  // wins; when that is done, range 3 with 80000 beats range 2 with 40000.
  const int i = MakeTask({{0, 999999, 1}, {0, 40000, 0}, {0, 80000, 0}}, 1);
  EXPECT_EQ(PickRangeToSplit(th), 2);
  Task(i).Ranges[1].RangeOwner = 2;
  Task(i).Ranges[2].RangeOwner = 3;
  EXPECT_EQ(PickRangeToSplit(th), 1);
  // A done range is never picked.
  Task(i).Ranges[0].RangeState = 2;
  EXPECT_EQ(PickRangeToSplit(th), 3);
}

TEST_F(RangePlanningTest, SplitForConnectionsHalvesTheBusyRangeForTheNewConnection) {
  const int i = MakeTask({{0, 99999, 1}}, 2);
  DownTaskInfo& t = Task(i);
  t.PacketSegments = {TPartFileInfo{0, 1, 0, 99999, 0}};
  t.PacketSegmentCount = 1;
  SplitRangesForConnections(th, 2);
  ExpectTable(i, {{0, 49999, 1}, {50000, 99999, 2}});
  EXPECT_EQ(RangeNos(i), (std::vector<int>{1, 2}));
  // The part file that begins where range 1 begins now ends with it.
  EXPECT_EQ(t.PacketSegments[0].PartEnd, 49999);
  EXPECT_EQ(SavePending, 1);
}

// Ranges 3 and 4 are still cut and given owners 3 and 4, but no record exists to name them, so the
// record list must neither grow nor be written past its end.
TEST_F(RangePlanningTest, SplitForMoreConnectionsThanRecordsWritesOnlyTheRecords) {
  const int i = MakeTask({{0, 999999, 1}}, 2);
  SplitRangesForConnections(th, 4);
  const DownTaskInfo& t = Task(i);
  ASSERT_EQ(t.RangeCount, 4);
  ASSERT_EQ(t.ConnLogs.size(), 2u);
  EXPECT_EQ(RangeNos(i), (std::vector<int>{1, 2}));
  for (int k = 0; k < 4; ++k) EXPECT_EQ(t.Ranges[k].RangeOwner, k + 1);
}

// The range has exactly 30000 left, which PickRangeToSplit refuses, so connections 2 and 3 stay
// without a range.
TEST_F(RangePlanningTest, SplitForConnectionsStopsWhenNothingIsLeftToPick) {
  const int i = MakeTask({{0, 30000, 1}}, 3);
  SplitRangesForConnections(th, 3);
  ExpectTable(i, {{0, 30000, 1}});
  EXPECT_EQ(RangeNos(i), (std::vector<int>{1, 0, 0}));
}

// --- Mirrors --------------------------------------------------------------------------------------

TEST_F(RangePlanningTest, MirrorLookups) {
  // States 3 and 4 are passed over, so the first usable mirror is the third, counted from 1. A
  // result of 0 means none, which is also the answer for task 0.
  const int i = MakeTask({}, 1);
  DownTaskInfo& t = Task(i);
  for (auto [state, url] : std::vector<std::pair<int, std::string>>{
           {3, "http://a.example/f"}, {4, "http://b.example/f"}, {0, "http://C.Example/F"}}) {
    TMirrorInfo m;
    m.MirrorState = state;
    m.MirrorUrl = url;
    t.Mirrors.push_back(m);
  }
  t.MirrorCount = 3;
  EXPECT_EQ(FirstUsableMirror(th, i), 3);
  EXPECT_EQ(FirstUsableMirror(th, 0), 0);
  // The comparison ignores case in the whole address, path included, but a trailing slash makes it
  // a different address.
  EXPECT_EQ(FindMirrorIndex(th, i, "http://c.example/f"), 3);
  EXPECT_EQ(FindMirrorIndex(th, i, "http://c.example/f/"), 0);
  t.Mirrors[2].MirrorState = 3;
  EXPECT_EQ(FirstUsableMirror(th, i), 0);
}

}  // namespace
