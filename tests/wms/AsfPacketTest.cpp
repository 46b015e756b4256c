// The ASF data packet step: times read and rebased over vectors and over real ffmpeg-made
// packets; padding, writing, counting and range completion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/engine/AsfFormat.h"
#include "app/engine/DelvorThread.h"
#include "app/protocols/wms/AsfDataStep.h"
#include "app/protocols/wms/AsfPacket.h"
#include "app/protocols/wms/WmsConnection.h"
#include "platform/Messages.h"
#include "platform/Streams.h"
#include "tests/core/CoreFixture.h"
#include "tests/support/AsfMedia.h"

using namespace testsupport;

namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> v) {
  std::vector<uint8_t> b;
  for (int x : v) b.push_back(static_cast<uint8_t>(x));
  return b;
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | b[at + i];
  return v;
}

// A single-payload packet 0x48 (send time at 8, payload header at 14) with replicated-data
// length 8 and the given presentation time (at 25).
std::vector<uint8_t> OnePayload48(uint32_t send, uint32_t pres) {
  std::vector<uint8_t> p(40, 0);
  p[0] = 0x82;
  p[3] = 0x48;
  p[4] = 0x5D;
  Put32(p, 8, send);
  p[14] = 0x81;   // stream 1, key frame
  p[20] = 8;      // replicated-data length
  Put32(p, 21, 1234);  // media object size
  Put32(p, 25, pres);
  return p;
}

// A several-payload packet 0x41 (send time at 7, first payload header at 14): payloads with the
// given replicated-data lengths (8 or 1) and presentation times, each with 3 data bytes.
std::vector<uint8_t> SeveralPayloads41(uint32_t send, const std::vector<std::pair<int, uint32_t>>& payloads) {
  std::vector<uint8_t> p(14, 0);
  p[0] = 0x82;
  p[3] = 0x41;
  p[4] = 0x5D;
  Put32(p, 7, send);
  p[13] = 0x80 | static_cast<uint8_t>(payloads.size());
  for (const auto& [rep, pres] : payloads) {
    const size_t h = p.size();
    p.resize(h + 7 + rep + 2 + 3, 0);
    p[h] = 0x02;
    p[h + 6] = static_cast<uint8_t>(rep);
    if (rep == 8) {
      Put32(p, h + 7, 99);
      Put32(p, h + 11, pres);
    } else {
      Put32(p, h + 2, pres);
      p[h + 7] = 5;  // presentation time delta
    }
    p[h + 7 + rep] = 3;  // payload length
    p[h + 7 + rep + 2] = 0xAA;
  }
  return p;
}

TEST(AsfPacketTimes, RecordedSendTimes) {
  struct Case {
    const char* name;
    std::vector<uint8_t> packet;
    bool has;
    int64_t pos;
  };
  std::vector<uint8_t> p00(20, 0);
  p00[3] = 0x00;
  p00[5] = 0xE8, p00[6] = 0x03;
  std::vector<uint8_t> p08(20, 0);
  p08[3] = 0x08;
  std::vector<uint8_t> neg = OnePayload48(0xFFFFFFF0u, 0);
  std::vector<uint8_t> cut = OnePayload48(10000, 0);
  cut.resize(11);
  const Case cases[] = {
      {"0x48", OnePayload48(10000, 3000), true, 10000},
      {"0x00", p00, true, 1000},
      {"0x08 not in the table", p08, false, 0},
      {"signed 32-bit", neg, true, -16},
      {"cut before the send time", cut, false, 0},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> b = c.packet;
    TAsfTimeBases bases;
    const TAsfPacketTimes t = ProcessAsfPacketTimes(b.data(), b.size(), false, 3100, bases);
    EXPECT_EQ(t.HasSendTime, c.has) << c.name;
    if (c.has) EXPECT_EQ(t.Position, c.pos) << c.name;
    EXPECT_EQ(b, c.packet) << c.name << ": a recorded packet is not changed";
  }
}

TEST(AsfPacketTimes, LiveSendTimeRebasing) {
  TAsfTimeBases bases;
  auto a = OnePayload48(5000, 3000);
  TAsfPacketTimes t = ProcessAsfPacketTimes(a.data(), a.size(), true, 3100, bases);
  EXPECT_EQ(Get32(a, 8), 0u);
  EXPECT_EQ(t.Position, 0);
  EXPECT_EQ(bases.BaseSendTime, 5000u);
  EXPECT_EQ(Get32(a, 25), 3100u);  // 1C 0C 00 00
  EXPECT_EQ(a[25], 0x1C);
  EXPECT_EQ(a[26], 0x0C);
  EXPECT_EQ(t.MaxTime, 3100);

  auto b = OnePayload48(5400, 3500);
  t = ProcessAsfPacketTimes(b.data(), b.size(), true, 3100, bases);
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 8, b.begin() + 12), Bytes({0x90, 0x01, 0x00, 0x00}));
  EXPECT_EQ(t.Position, 400);
  EXPECT_EQ(Get32(b, 25), 3600u);

  // One below the base: written as FF FF FF FF, position -1; the stream length is not raised to
  // 49 days by a packet out of order.
  auto c = OnePayload48(4999, 3000);
  t = ProcessAsfPacketTimes(c.data(), c.size(), true, 3100, bases);
  EXPECT_EQ(Get32(c, 8), 0xFFFFFFFFu);
  EXPECT_EQ(t.Position, -1);
  EXPECT_EQ(t.MaxTime, 3100);

  // A presentation time more than the preroll below the base: FF FF FF FF, no length.
  TAsfTimeBases other;
  auto e = OnePayload48(100, 10000);
  ProcessAsfPacketTimes(e.data(), e.size(), true, 3100, other);
  auto d = OnePayload48(600, 6000);
  t = ProcessAsfPacketTimes(d.data(), d.size(), true, 3100, other);
  EXPECT_EQ(Get32(d, 25), 0xFFFFFFFFu);
  EXPECT_EQ(t.MaxTime, 500);  // only the send time
}

TEST(AsfPacketTimes, LiveSeveralPayloadsAndCompressed) {
  TAsfTimeBases bases;
  // Compressed first payload: its presentation time stands in the offset field, bytes 16-19.
  auto p = SeveralPayloads41(1000, {{1, 7000}, {8, 7040}, {1, 7080}});
  ASSERT_EQ(p[20], 1);
  const TAsfPacketTimes t = ProcessAsfPacketTimes(p.data(), p.size(), true, 2000, bases);
  EXPECT_EQ(Get32(p, 16), 2000u);
  EXPECT_EQ(bases.BasePresTime, 7000u);
  // Second payload: header at 14 + 7 + 1 + 2 + 3 = 27, presentation time at 27 + 11.
  EXPECT_EQ(Get32(p, 38), 2040u);
  // Third: header at 27 + 7 + 8 + 2 + 3 = 47, compressed, time at 49.
  EXPECT_EQ(Get32(p, 49), 2080u);
  EXPECT_EQ(t.MaxTime, 2080);
  // 0x00: one payload, header at 11, rebased like the others.
  std::vector<uint8_t> z(40, 0);
  z[3] = 0;
  Put32(z, 5, 1500);
  z[11 + 6] = 8;
  Put32(z, 11 + 11, 7300);
  const TAsfPacketTimes tz = ProcessAsfPacketTimes(z.data(), z.size(), true, 2000, bases);
  EXPECT_TRUE(tz.HasSendTime);
  EXPECT_EQ(Get32(z, 5), 500u);
  EXPECT_EQ(Get32(z, 22), 2300u);
}

// No cut of a packet makes the step read or write outside it (each cut is its own allocation,
// so AddressSanitizer sees any byte past it), and a payload walk always ends.
TEST(AsfPacketTimes, EveryCutStaysInside) {
  const auto whole = SeveralPayloads41(1000, {{8, 7000}, {8, 7040}, {1, 7080}});
  for (size_t n = 0; n <= whole.size(); ++n) {
    std::unique_ptr<uint8_t[]> b(new uint8_t[n ? n : 1]);
    std::memcpy(b.get(), whole.data(), n);
    TAsfTimeBases bases;
    ProcessAsfPacketTimes(b.get(), n, true, 3100, bases);
    ProcessAsfPacketTimes(b.get(), n, false, 3100, bases);
  }
  // Payload lengths that point far away end the walk.
  auto bad = whole;
  bad[14 + 7 + 8] = 0xFF;
  bad[14 + 7 + 8 + 1] = 0xFF;
  TAsfTimeBases bases;
  EXPECT_TRUE(ProcessAsfPacketTimes(bad.data(), bad.size(), true, 3100, bases).HasSendTime);
}

// --- P2P TV: one presentation-time base per replicated-data length -----------------------------

// The per-key bases of one attempt.
struct TKeyedBases {
  std::map<int32_t, int64_t> first;
  TAsfKeyedBase Lookup() {
    return [this](int32_t key, int64_t value) -> int64_t {
      const auto [it, added] = first.emplace(key, value);
      return added ? -1 : it->second;
    };
  }
};

TEST(AsfKeyedTimes, RebasedPerKey) {
  struct Packet {
    uint8_t type;
    uint32_t send;
    std::vector<std::pair<int, uint32_t>> payloads;
    uint32_t wantSend;
    std::vector<uint32_t> wantPres;  // per payload that holds a time
  };
  struct Case {
    const char* name;
    std::vector<Packet> packets;
  };
  const Case cases[] = {
      {"one key keeps its distance to its first time",
       {{0x48, 5000000, {{8, 900000}}, 0, {3000}}, {0x48, 5000120, {{8, 900040}}, 120, {3040}}}},
      {"every key has its own base",
       {{0x41, 7000, {{8, 900000}, {10, 1500000}}, 0, {3000, 3000}},
        {0x41, 7040, {{8, 900040}, {10, 1500100}}, 40, {3040, 3100}}}},
      {"a later payload takes its key's base",
       {{0x09, 100, {{8, 20000}}, 0, {3000}}, {0x09, 140, {{8, 20040}, {10, 30000}}, 40, {3040, 3000}}}},
      {"length type 0x08", {{0x08, 7000, {{8, 50000}}, 0, {3000}}, {0x08, 7100, {{8, 50400}}, 100, {3400}}}},
      {"0x11, 0x01, 0x40 and 0x50",
       {{0x11, 10, {{8, 1000}}, 0, {3000}},
        {0x01, 20, {{8, 1010}}, 10, {3010}},
        {0x40, 30, {{8, 1020}}, 20, {3020}},
        {0x50, 40, {{8, 1030}}, 30, {3030}}}},
      {"a compressed payload's time is in its offset field, under key 1",
       {{0x01, 500, {{1, 70000}, {8, 70040}}, 0, {3000, 3000}}, {0x01, 540, {{1, 70080}}, 40, {3080}}}},
      {"further below the first time than the preroll",
       {{0x50, 0, {{8, 10000}}, 0, {3000}}, {0x50, 10, {{8, 6000}}, 10, {0xFFFFFFFFu}}}},
      {"a full packet of one payload", {{0x00, 900, {{8, 4000}}, 0, {3000}}, {0x00, 950, {{8, 4050}}, 50, {3050}}}},
  };
  for (const Case& c : cases) {
    TAsfTimeBases bases;
    TKeyedBases keys;
    for (size_t k = 0; k < c.packets.size(); ++k) {
      const Packet& in = c.packets[k];
      const TAsfTestPacket built = AsfTestPacket(in.type, in.send, in.payloads);
      std::vector<uint8_t> b(built.Bytes.begin(), built.Bytes.end());
      const TAsfPacketTimes t = RebaseKeyedPacketTimes(b.data(), b.size(), 3000, bases, keys.Lookup());
      EXPECT_TRUE(t.HasSendTime) << c.name << ", packet " << k;
      EXPECT_EQ(Get32(b, built.SendTimeAt), in.wantSend) << c.name << ", packet " << k;
      ASSERT_EQ(built.PresentationAt.size(), in.wantPres.size()) << c.name;
      int64_t most = static_cast<int32_t>(in.wantSend);
      for (size_t j = 0; j < in.wantPres.size(); ++j) {
        EXPECT_EQ(Get32(b, built.PresentationAt[j]), in.wantPres[j]) << c.name << ", packet " << k << ", payload " << j;
        if (in.wantPres[j] != 0xFFFFFFFFu) most = std::max<int64_t>(most, in.wantPres[j]);
      }
      EXPECT_EQ(t.MaxTime, most) << c.name << ", packet " << k;
    }
  }
}

TEST(AsfKeyedTimes, WhatHoldsNoTimeIsLeftAsItIs) {
  TAsfTimeBases bases;
  TKeyedBases keys;
  // Replicated data of 0 bytes ends the packet's rebasing: the payload behind it keeps its time.
  TAsfTestPacket p = AsfTestPacket(0x09, 100, {{8, 20000}, {0, 0}, {8, 20080}});
  std::vector<uint8_t> b(p.Bytes.begin(), p.Bytes.end());
  RebaseKeyedPacketTimes(b.data(), b.size(), 3000, bases, keys.Lookup());
  EXPECT_EQ(Get32(b, p.PresentationAt[0]), 3000u);
  EXPECT_EQ(Get32(b, p.PresentationAt[2]), 20080u);
  EXPECT_EQ(keys.first.size(), 1u);
  // Replicated data too short for a time (4 bytes): the walk goes past it to the next payload.
  p = AsfTestPacket(0x01, 110, {{4, 0}, {8, 20040}});
  b.assign(p.Bytes.begin(), p.Bytes.end());
  std::vector<uint8_t> before = b;
  RebaseKeyedPacketTimes(b.data(), b.size(), 3000, bases, keys.Lookup());
  EXPECT_EQ(Get32(b, p.PresentationAt[1]), 3040u);
  EXPECT_TRUE(std::equal(b.begin() + 12, b.begin() + static_cast<std::ptrdiff_t>(p.PresentationAt[1]), before.begin() + 12));
  // A value outside the table: nothing is read or written.
  p = AsfTestPacket(0x48, 120, {{8, 20000}});
  p.Bytes[3] = 0x02;
  b.assign(p.Bytes.begin(), p.Bytes.end());
  EXPECT_FALSE(RebaseKeyedPacketTimes(b.data(), b.size(), 3000, bases, keys.Lookup()).HasSendTime);
  EXPECT_EQ(std::string(b.begin(), b.end()), p.Bytes);
}

// No cut of a packet makes the rebasing read or write outside it, and the walk always ends.
TEST(AsfKeyedTimes, EveryCutStaysInside) {
  for (const TAsfTestPacket& whole :
       {AsfTestPacket(0x41, 1000, {{8, 7000}, {10, 7040}, {1, 7080}}), AsfTestPacket(0x08, 1000, {{8, 7000}})}) {
    for (size_t n = 0; n <= whole.Bytes.size(); ++n) {
      std::unique_ptr<uint8_t[]> b(new uint8_t[n ? n : 1]);
      std::memcpy(b.get(), whole.Bytes.data(), n);
      TAsfTimeBases bases;
      TKeyedBases keys;
      RebaseKeyedPacketTimes(b.get(), n, 3100, bases, keys.Lookup());
    }
  }
  TAsfTestPacket bad = AsfTestPacket(0x41, 1000, {{8, 7000}, {8, 7040}});
  bad.Bytes[14 + 7 + 8] = '\xFF';
  bad.Bytes[14 + 7 + 8 + 1] = '\xFF';
  std::vector<uint8_t> b(bad.Bytes.begin(), bad.Bytes.end());
  TAsfTimeBases bases;
  TKeyedBases keys;
  EXPECT_TRUE(RebaseKeyedPacketTimes(b.data(), b.size(), 3100, bases, keys.Lookup()).HasSendTime);
  EXPECT_EQ(keys.first.size(), 1u);
}

// Real packets: an ffmpeg file whose time stamps start 5 s late, rebased as a live broadcast,
// gives the packets of the same file made without the offset, byte for byte.
TEST(AsfPacketTimes, RebasedFfmpegPacketsMatchAnUnshiftedFile) {
  std::string err;
  const std::string& late = FfmpegAsfOffset(5, &err);
  ASSERT_FALSE(late.empty()) << err;
  const std::string& plain = FfmpegAsf(3, 3200, &err);
  ASSERT_FALSE(plain.empty()) << err;
  const TAsfHeaderInfo hl = ReadAsfHeader(reinterpret_cast<const uint8_t*>(late.data()), late.size());
  const TAsfHeaderInfo hp = ReadAsfHeader(reinterpret_cast<const uint8_t*>(plain.data()), plain.size());
  ASSERT_EQ(hl.Status, arOk);
  ASSERT_EQ(hp.Status, arOk);
  ASSERT_EQ(hl.PacketCount, hp.PacketCount);
  const size_t size = hl.MinPacketSize;
  TAsfTimeBases bases;
  int64_t last = -1;
  for (uint64_t k = 0; k < hl.PacketCount; ++k) {
    std::vector<uint8_t> a(late.begin() + hl.HeaderLength + k * size, late.begin() + hl.HeaderLength + (k + 1) * size);
    const std::vector<uint8_t> want(plain.begin() + hp.HeaderLength + k * size,
                                    plain.begin() + hp.HeaderLength + (k + 1) * size);
    const TAsfPacketTimes t = ProcessAsfPacketTimes(a.data(), a.size(), true, static_cast<int32_t>(hl.Preroll), bases);
    ASSERT_TRUE(t.HasSendTime) << "packet " << k;
    EXPECT_EQ(a, want) << "packet " << k;
    // The recorded reading of the unshifted file gives the same positions.
    std::vector<uint8_t> w = want;
    TAsfTimeBases none;
    EXPECT_EQ(ProcessAsfPacketTimes(w.data(), w.size(), false, 0, none).Position, t.Position);
    EXPECT_GE(t.Position, last - 100);  // send times run forward (audio may lead by a little)
    last = t.Position;
  }
}

// --- The data step ---------------------------------------------------------------------------------

class AsfDataStepTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    ti = AddPlain("mms://127.0.0.1/clip.asf");
    DownTaskInfo& t = Task(ti);
    t.ConnLogs.assign(1, SavePellDownLog{});
    t.ConnLogs[0].ConnState = csRunning;
    t.AsfDataPacketSize = 1600;
    t.AsfPreroll = 3100;
    t.FileSize = 16000;
    TRangeInfo r;
    r.RangeStart = 1000;
    r.RangeEnd = 9000;
    r.RangeOwner = 1;
    t.Ranges.push_back(r);
    t.RangeCount = 1;
    t.ConnLogs[0].RangeNo = 1;
    th.TaskIndex = ti;
    th.ConnectionNo = 1;
    sock = AllocateHWnd([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    th.SocketWindow = sock;
    part = tmp / "clip.asf.sv@1";
    t.Ranges[0].PartStream = new TFileStream(part, fmCreate);
  }
  void TearDown() override {
    DownTaskInfo& t = Task(ti);
    delete t.Ranges[0].PartStream;
    t.Ranges[0].PartStream = nullptr;
    delete t.LocalStream;
    t.LocalStream = nullptr;
    DeallocateHWnd(sock);
    CoreTest::TearDown();
  }
  TAsfStepResult Step(std::vector<uint8_t> packet) {
    buf.assign(512001, 0xEE);
    std::memcpy(buf.data(), packet.data(), packet.size());
    return HandleAsfDataPacket(conn, 0, buf.data(), buf.size(), packet.size());
  }
  bool QuitQueued() {
    MSG m;
    bool quit = false;
    while (PeekMessage(m)) quit |= m.message == WM_QUIT;
    return quit;
  }
  int ti = 0;
  TDelvorThread th;
  TWmsConnection conn{th};
  HWND sock = 0;
  std::string part;
  std::vector<uint8_t> buf;
};

TEST_F(AsfDataStepTest, PadsCountsAndCompletesTheRange) {
  DownTaskInfo& t = Task(ti);
  std::vector<uint8_t> p = OnePayload48(500, 3000);  // before the range's start
  p.resize(1000, 0x44);
  EXPECT_EQ(Step(p), asContinue);
  EXPECT_EQ(t.Ranges[0].RangePackets, 1);
  EXPECT_EQ(t.ReceivedPacketCount, 1);
  EXPECT_EQ(t.DownloadedSize, 0);  // written but not counted as progress
  EXPECT_EQ(Step(OnePayload48(5000, 3000)), asContinue);
  EXPECT_EQ(t.DownloadedSize, 1600);
  EXPECT_EQ(t.Percent, 10);
  EXPECT_EQ(t.Ranges[0].RangeStart + t.Ranges[0].RangeReceived, 5000);
  EXPECT_FALSE(QuitQueued());
  // A packet longer than the packet size is cut to it.
  std::vector<uint8_t> longer = OnePayload48(9000, 3000);
  longer.resize(2000, 0x55);
  EXPECT_EQ(Step(longer), asEndLoop);
  EXPECT_EQ(t.Ranges[0].RangeState, 2);
  EXPECT_EQ(t.ConnLogs[0].ConnState, csDone);
  EXPECT_TRUE(QuitQueued());
  // The packets are gathered, then written as one block.
  EXPECT_EQ(ReadWholeFile(part).size(), 0u);
  EXPECT_TRUE(conn.FlushPackets());
  t.Ranges[0].PartStream->Seek(0, soBeginning);
  const std::string file = ReadWholeFile(part);
  ASSERT_EQ(file.size(), 3u * 1600);
  EXPECT_EQ(file.substr(0, 1000), std::string(reinterpret_cast<const char*>(p.data()), 1000));
  EXPECT_EQ(file.substr(1000, 600), std::string(600, '\0'));
  EXPECT_EQ(file.substr(3200 + 40, 1560), std::string(1560, '\x55'));
}

TEST_F(AsfDataStepTest, LiveGoesToTheLocalFileAtFullPercent) {
  DownTaskInfo& t = Task(ti);
  t.LiveStream = 1;
  t.LocalStream = new TFileStream(tmp / "live.asf.sv@", fmCreate);
  EXPECT_EQ(Step(OnePayload48(70000, 72000)), asContinue);
  EXPECT_EQ(Step(OnePayload48(70500, 72400)), asContinue);
  EXPECT_TRUE(conn.FlushPackets());
  EXPECT_EQ(t.Percent, 100);
  EXPECT_EQ(t.FileSize, 3200);
  EXPECT_EQ(t.TimeLength, 3500);  // 72400 - 72000 + 3100
  EXPECT_EQ(t.StreamPosition, 3500);
  EXPECT_EQ(t.Ranges[0].RangeState, 0);  // a broadcast never completes a range here
  const std::string file = ReadWholeFile(tmp / "live.asf.sv@");
  ASSERT_EQ(file.size(), 3200u);
  EXPECT_EQ(GetLe32(file, 1600 + 8), 500u);
}

TEST_F(AsfDataStepTest, ShortWriteAndBadSizesFail) {
  DownTaskInfo& t = Task(ti);
  delete t.Ranges[0].PartStream;
  t.Ranges[0].PartStream = new TFileStream("/dev/full", fmOpenWrite);
  // The packet is gathered; the block's write fails and the range is as before it.
  EXPECT_EQ(Step(OnePayload48(5000, 3000)), asContinue);
  EXPECT_EQ(t.Ranges[0].RangePackets, 1);
  EXPECT_FALSE(conn.FlushPackets());
  EXPECT_EQ(t.ConnLogs[0].ConnState, csFailed);
  EXPECT_EQ(t.Ranges[0].RangePackets, 0);
  EXPECT_EQ(t.Ranges[0].RangeReceived, 0);
  EXPECT_TRUE(QuitQueued());
  // A packet size the buffer cannot hold.
  t.ConnLogs[0].ConnState = csRunning;
  t.AsfDataPacketSize = 600000;
  EXPECT_EQ(Step(OnePayload48(5000, 3000)), asFailed);
  EXPECT_EQ(t.ConnLogs[0].ConnState, csFailed);
}

// Every packet of a real file goes through the step once: the part file behind the header is
// the file's own data, which ffprobe reads with all its packets.
TEST_F(AsfDataStepTest, RealFileThroughTheStep) {
  std::string err;
  const std::string& f = FfmpegAsf(3, 3200, &err);
  ASSERT_FALSE(f.empty()) << err;
  const TAsfHeaderInfo h = ReadAsfHeader(reinterpret_cast<const uint8_t*>(f.data()), f.size());
  ASSERT_EQ(h.Status, arOk);
  DownTaskInfo& t = Task(ti);
  t.AsfDataPacketSize = static_cast<int32_t>(h.MinPacketSize);
  t.Ranges[0].RangeStart = 0;
  t.Ranges[0].RangeEnd = 1000000;
  t.FileSize = static_cast<int64_t>(h.PacketCount * h.MinPacketSize);
  t.Ranges[0].PartStream->Write(f.data(), static_cast<int64_t>(h.HeaderLength));
  for (uint64_t k = 0; k < h.PacketCount; ++k) {
    std::vector<uint8_t> p(f.begin() + h.HeaderLength + k * 3200, f.begin() + h.HeaderLength + (k + 1) * 3200);
    ASSERT_EQ(Step(p), asContinue) << k;
  }
  EXPECT_EQ(t.ReceivedPacketCount, static_cast<int32_t>(h.PacketCount));
  EXPECT_EQ(t.Ranges[0].RangePackets, static_cast<int32_t>(h.PacketCount));
  EXPECT_EQ(t.Percent, 100);
  EXPECT_TRUE(conn.FlushPackets());
  const std::string out = ReadWholeFile(part);
  EXPECT_EQ(out, f.substr(0, out.size()));
  const std::string orig = tmp / "orig.asf";
  WriteWholeFile(orig, f);
  EXPECT_EQ(FfprobePacketCount(part), FfprobePacketCount(orig));
  EXPECT_GT(FfprobePacketCount(part), 0);
}

}  // namespace
