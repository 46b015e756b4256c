// The MMS-over-HTTP handler's phases fed a server's bytes as one data event brings them: the
// bytes beyond the reply's Content-Length, a header chunk inside a broadcast's data, and a local
// P2P TV player's stream (its header, the times of its packets, the packets counted).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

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
  const std::string next = "next entry's header";
  Feed(MmshChunk('D', Packet(0), 1, 0) + MmshChunk('H', next, 2, 0x0C) + MmshChunk('D', Packet(1), 3, 0));
  EXPECT_EQ(t.ReceivedPacketCount, 2);
  ASSERT_TRUE(c.FlushPackets());
  const std::string got = ReadWholeFile(file);
  ASSERT_EQ(got.size(), 2 * info.MinPacketSize + next.size());
  EXPECT_EQ(got.substr(info.MinPacketSize, next.size()), next);
}

// --- A P2P TV player's stream ----------------------------------------------------------------------

class P2pTvPhasesTest : public WmsHttpPhasesTest {
 protected:
  void SetUp() override {
    WmsHttpPhasesTest::SetUp();
    if (IsSkipped()) return;
    Task(ti).StreamKind = skP2PTV;
    c.SessionState = "50";
  }
  static std::string Reply() { return "HTTP/1.0 200 OK\r\nContent-Type: video/x-ms-asf\r\n\r\n"; }
  static std::string Chunk(const TAsfTestPacket& p) { return MmshChunk('D', p.Bytes, 0, 0); }
  // The recording's data packets, each of the header's packet size.
  std::vector<std::string> RecordedPackets() {
    EXPECT_TRUE(c.FlushPackets());
    const std::string file = ReadWholeFile(Task(ti).LocalFile + ".sv@");
    EXPECT_EQ(file.substr(0, Header().size()), Header()) << "the recording starts with the player's header";
    std::vector<std::string> out;
    for (size_t at = Header().size(); at + info.MinPacketSize <= file.size(); at += info.MinPacketSize)
      out.push_back(file.substr(at, info.MinPacketSize));
    EXPECT_EQ((file.size() - Header().size()) % info.MinPacketSize, 0u) << "packets are padded to the packet size";
    return out;
  }
  // A later attempt, as the session starts one: the reply and the header come again.
  void Reconnect() {
    s.ResetForAttempt();
    c.ResetTimeBases();
    Task(ti).PacketOffsetCount = 0;
  }
  uint32_t Preroll() const { return static_cast<uint32_t>(info.Preroll); }
  std::string Log() const {
    std::string all;
    for (const std::string& l : ConnLogLines(ti, 1)) all += l + "\n";
    return all;
  }
};

// A player that wraps everything in data chunks sends its header in one: it is found there, and
// the packets behind it are recorded.
TEST_F(P2pTvPhasesTest, HeaderInsideADataChunkIsFound) {
  const TAsfTestPacket a = AsfTestPacket(0x48, 5000000, {{8, 900000}});
  const TAsfTestPacket b = AsfTestPacket(0x48, 5000040, {{8, 900040}});
  Feed(Reply() + MmshChunk('D', Header(), 0, 0) + Chunk(a) + Chunk(b));
  EXPECT_TRUE(s.P2pInData) << Log();
  const std::vector<std::string> got = RecordedPackets();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(GetLe32(got[1], a.SendTimeAt), 40u);
  EXPECT_EQ(GetLe32(got[1], a.PresentationAt[0]), Preroll() + 40);
  EXPECT_EQ(got[0].substr(a.Bytes.size()), std::string(info.MinPacketSize - a.Bytes.size(), '\0'));
}

// Every replicated-data length has its own presentation-time base in the attempt, kept in the
// task's table: each starts at the preroll.
TEST_F(P2pTvPhasesTest, TimesAreRebasedPerReplicatedLength) {
  const TAsfTestPacket a = AsfTestPacket(0x41, 5000000, {{8, 900000}, {10, 1500000}});
  const TAsfTestPacket b = AsfTestPacket(0x41, 5000040, {{8, 900040}, {10, 1500100}});
  Feed(Reply() + Header() + Chunk(a) + Chunk(b));
  const std::vector<std::string> got = RecordedPackets();
  ASSERT_EQ(got.size(), 2u) << Log();
  EXPECT_EQ(GetLe32(got[0], a.PresentationAt[0]), Preroll());
  EXPECT_EQ(GetLe32(got[0], a.PresentationAt[1]), Preroll());
  EXPECT_EQ(GetLe32(got[1], b.PresentationAt[0]), Preroll() + 40);
  EXPECT_EQ(GetLe32(got[1], b.PresentationAt[1]), Preroll() + 100);
  const DownTaskInfo& t = Task(ti);
  ASSERT_EQ(t.PacketOffsetCount, 2);
  EXPECT_EQ(t.PacketOffsets[0].Key, 8);
  EXPECT_EQ(t.PacketOffsets[0].Value, 900000);
  EXPECT_EQ(t.PacketOffsets[1].Key, 10);
  EXPECT_EQ(t.PacketOffsets[1].Value, 1500000);
}

// Packets of one payload with a 1-byte padding length (0x08), bare as a player relays them, are
// rebased like the others.
TEST_F(P2pTvPhasesTest, PacketsOfLengthType08AreRebased) {
  TAsfTestPacket a = AsfTestPacket(0x08, 5000000, {{8, 900000}});
  TAsfTestPacket b = AsfTestPacket(0x08, 5000100, {{8, 900400}});
  a.Bytes.resize(info.MinPacketSize, '\0');
  b.Bytes.resize(info.MinPacketSize, '\0');
  Feed(Reply() + Header() + a.Bytes + b.Bytes);
  const std::vector<std::string> got = RecordedPackets();
  ASSERT_EQ(got.size(), 2u) << Log();
  EXPECT_EQ(GetLe32(got[0], 6), 0u);
  EXPECT_EQ(GetLe32(got[1], 6), 100u);
  EXPECT_EQ(GetLe32(got[0], 23), Preroll());
  EXPECT_EQ(GetLe32(got[1], 23), Preroll() + 400);
}

// The task counts the packets its recording holds, over a reconnect too (the player's header
// announces its own count); what the recording's times reached is not lost with the header read
// again.
TEST_F(P2pTvPhasesTest, PacketCountAndLengthAreTheRecordings) {
  ASSERT_GT(info.PacketCount, 3u);
  const uint32_t later = 900000 + 60000;  // a minute into the channel, beyond the header's duration
  Feed(Reply() + Header() + Chunk(AsfTestPacket(0x48, 5000000, {{8, 900000}})) +
       Chunk(AsfTestPacket(0x48, 5060000, {{8, later}})));
  const DownTaskInfo& t = Task(ti);
  EXPECT_EQ(t.AsfPacketCount, 2);
  EXPECT_EQ(t.TimeLength, Preroll() + 60000);
  Reconnect();
  Feed(Reply() + Header() + Chunk(AsfTestPacket(0x48, 7000000, {{8, 1000}})));
  EXPECT_EQ(t.AsfPacketCount, 3);
  EXPECT_EQ(t.ReceivedPacketCount, 3);
  EXPECT_EQ(t.TimeLength, Preroll() + 60000);
  EXPECT_EQ(t.StreamPosition, Preroll() + 60000);
  EXPECT_EQ(RecordedPackets().size(), 3u);
}

// A chunk that holds no data packet (a header sent again, say) is not written as one: the attempt
// ends, and the packets before it stay recorded.
TEST_F(P2pTvPhasesTest, ChunkWithoutADataPacketEndsTheAttempt) {
  Feed(Reply() + Header() + Chunk(AsfTestPacket(0x48, 5000000, {{8, 900000}})) + MmshChunk('D', Header(), 1, 0) +
       Chunk(AsfTestPacket(0x48, 5000040, {{8, 900040}})));
  EXPECT_EQ(Task(ti).ConnLogs[0].ConnState, csFailed);
  EXPECT_NE(Log().find("holds no ASF data packet"), std::string::npos) << Log();
  EXPECT_EQ(Task(ti).ReceivedPacketCount, 1);
  EXPECT_EQ(RecordedPackets().size(), 1u);
}

}  // namespace
