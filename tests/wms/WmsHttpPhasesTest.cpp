// The MMS-over-HTTP handler's phases fed a server's bytes as one data event brings them: the
// bytes beyond the reply's Content-Length, and a header chunk inside a broadcast's data.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/core/TaskStore.h"
#include "app/engine/AsfFormat.h"
#include "app/engine/DelvorThread.h"
#include "app/protocols/wms/WmsConnection.h"
#include "app/protocols/wms/WmsHttpHandler.h"
#include "platform/Files.h"
#include "platform/Streams.h"
#include "tests/core/CoreFixture.h"
#include "tests/support/AsfMedia.h"
#include "tests/support/TestSupport.h"

using namespace testsupport;

namespace {

class WmsHttpPhasesTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    asf = FfmpegAsf(3, 3200);
    if (asf.empty()) GTEST_SKIP() << "ffmpeg could not make the ASF test file";
    info = ReadAsfHeader(reinterpret_cast<const uint8_t*>(asf.data()), asf.size());
    ASSERT_EQ(info.Status, arOk);
    ti = AddPlain("mms://127.0.0.1/clip.asf");
    DownTaskInfo& t = Task(ti);
    t.StreamKind = skWindowsMedia;
    t.ThreadCount = 1;
    ForceDirectories(saveDir);
    t.LocalFile = saveDir + "clip.asf";
    t.ConnLogs.assign(1, SavePellDownLog{});
    t.ConnLogs[0].ConnState = csRunning;
    th.TaskIndex = ti;
    th.ConnectionNo = 1;
    th.StartMode = 1;
    s.ResetForAttempt();
  }
  void TearDown() override {
    if (ti) {
      DownTaskInfo& t = Task(ti);
      for (TRangeInfo& r : t.Ranges) {
        delete r.PartStream;
        r.PartStream = nullptr;
      }
      delete t.LocalStream;
      t.LocalStream = nullptr;
    }
    CoreTest::TearDown();
  }
  std::string Header() const { return asf.substr(0, static_cast<size_t>(info.HeaderLength)); }
  std::string Packet(size_t k) const {
    return asf.substr(static_cast<size_t>(info.HeaderLength + k * info.MinPacketSize), info.MinPacketSize);
  }
  void Feed(const std::string& bytes) { HandleWmsHttpBytes(c, s, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()); }

  std::string asf;
  TAsfHeaderInfo info;
  int ti = 0;
  TDelvorThread th;
  TWmsConnection c{th};
  TMmshState s;
};

// The play reply says how long its header is, and the first data chunks came in the same event:
// they are recorded, not dropped with the bytes past the Content-Length.
TEST_F(WmsHttpPhasesTest, DataPastTheContentLengthIsRecorded) {
  Task(ti).MmshPlayRequest = 1;
  c.SessionState = "50";
  const std::string header = MmshChunk('H', Header(), 0, 0x0C);
  Feed("HTTP/1.0 200 OK\r\nContent-Type: application/x-mms-framed\r\nContent-Length: " + std::to_string(header.size()) +
       "\r\n\r\n" + header + MmshChunk('D', Packet(0), 1, 0) + MmshChunk('D', Packet(1), 2, 0));
  ASSERT_EQ(c.SessionState, "99");
  EXPECT_EQ(Task(ti).ReceivedPacketCount, 2);
  ASSERT_TRUE(c.FlushPackets());
  EXPECT_EQ(ReadWholeFile(Task(ti).LocalFile + ".sv@1"), Header() + Packet(0) + Packet(1));
}

// A broadcast whose server sends a header chunk among its data chunks (its next entry): the
// header's bytes go into the recording in their place between the packets.
TEST_F(WmsHttpPhasesTest, HeaderChunkInABroadcastsDataIsWrittenInItsPlace) {
  DownTaskInfo& t = Task(ti);
  t.LiveStream = 1;
  t.AsfDataPacketSize = static_cast<int32_t>(info.MinPacketSize);
  const std::string file = t.LocalFile + ".sv@";
  t.LocalStream = new TFileStream(file, fmCreate);
  TRangeInfo r;
  r.RangeEnd = INT64_MAX;
  r.RangeOwner = 1;
  t.Ranges.assign(1, r);
  t.RangeCount = 1;
  t.ConnLogs[0].RangeNo = 1;
  c.SessionState = "99";
  s.Packet.assign(info.MinPacketSize, 0);
  const std::string next = "next entry's header";
  Feed(MmshChunk('D', Packet(0), 1, 0) + MmshChunk('H', next, 2, 0x0C) + MmshChunk('D', Packet(1), 3, 0));
  EXPECT_EQ(t.ReceivedPacketCount, 2);
  ASSERT_TRUE(c.FlushPackets());
  const std::string got = ReadWholeFile(file);
  ASSERT_EQ(got.size(), 2 * info.MinPacketSize + next.size());
  EXPECT_EQ(got.substr(info.MinPacketSize, next.size()), next);
}

}  // namespace
