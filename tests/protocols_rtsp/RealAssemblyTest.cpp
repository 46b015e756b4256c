// The RealMedia assembly on parts laid out as the receiver leaves them: a header part with its
// ".ffi" size list and ".strm" index records, and a part of interleaved RDT frames whose first
// packets repeat the end of the first part.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/protocols/rtsp/RealMediaAssembly.h"
#include "app/protocols/rtsp/RealMediaFormat.h"
#include "platform/Files.h"
#include "tests/http_download/EngineHarness.h"
#include "tests/support/RealMediaFile.h"
#include "tests/support/RealRtspServer.h"

using testsupport::RmFile;

namespace {

class RealAssemblyTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    std::string error;
    const std::string& rm = testsupport::FfmpegRealMedia(3, false, &error);
    ASSERT_FALSE(rm.empty()) << error;
    src = testsupport::ReadRealMedia(rm);
    ASSERT_TRUE(src.ok) << src.error;
  }

  // The first `split` packets go into the header part, the packets from `from` on into a part
  // of frames.
  int MakeParts(size_t split, size_t from) {
    TAddTaskParams p;
    p.URL = "rtsp://127.0.0.1:9/media/clip.rm";
    p.CategoryKey = "30";
    p.StreamKind = skRealMedia;
    p.SaveDir = saveDir;
    p.SaveName = "clip.rm";
    const int i = AddTaskIndex(p);
    EXPECT_TRUE(PrepareLocalFile(i));
    DownTaskInfo& t = Task(i);
    for (const auto& s : src.streams) {
      TRtspStreamInfo r;
      r.MaxBitRate = int32_t(s.maxBitRate), r.AvgBitRate = int32_t(s.avgBitRate);
      r.MaxPacketSize = int32_t(s.maxPacketSize), r.AvgPacketSize = int32_t(s.avgPacketSize);
      r.DurationMs = int32_t(s.duration);
      r.StreamName = s.name, r.MimeType = s.mime, r.HeaderData = s.typeSpecific;
      r.IndexInterval = 1;
      t.RtspStreams.push_back(r);
    }
    t.RtspStreamCount = uint8_t(t.RtspStreams.size());
    t.HasAudioStream = t.HasVideoStream = 1;
    t.RmTitle = src.title, t.RmAuthor = src.author;
    t.TimeLength = src.duration;
    std::string part = BuildRealMediaHeader(t.RtspStreams, TRmContent{src.title, src.author, src.copyright});
    std::string ffi, strm[2];
    AppendBE32(ffi, uint32_t(split));
    int64_t counts[2] = {0, 0};
    for (size_t k = 0; k < split; ++k) {
      const auto& q = src.packets[k];
      const int s = q.stream & 1;
      ++counts[s];
      uint8_t rec[kRmIndexRecordSize];
      MakeRmIndexRecord(rec, q.timestamp, uint32_t(part.size()), uint32_t(counts[0] + counts[1]));
      strm[s].append(reinterpret_cast<const char*>(rec), sizeof rec);
      uint8_t h[kRmPacketHeaderSize];
      MakeRmPacketHeader(h, q.payload.size(), uint16_t(s), q.timestamp, true);
      part.append(reinterpret_cast<const char*>(h), sizeof h);
      part += q.payload;
      AppendBE32(ffi, uint32_t(q.payload.size() + kRmPacketHeaderSize));
    }
    std::string frames;
    uint16_t seq[2] = {0, 0};
    for (size_t k = from; k < src.packets.size(); ++k)
      frames += testsupport::RealRtspServer::RdtFrameOf(src.packets[k], seq[src.packets[k].stream & 1]++, k % 4 == 1);
    testsupport::WriteWholeFile(t.LocalFile + ".sv@1", part);
    testsupport::WriteWholeFile(t.LocalFile + ".sv@2", frames);
    testsupport::WriteWholeFile(t.LocalFile + ".ffi", ffi);
    testsupport::WriteWholeFile(t.LocalFile + ".strm0", strm[0]);
    testsupport::WriteWholeFile(t.LocalFile + ".strm1", strm[1]);
    TPartFileInfo a, b;
    a.PartNo = 1, a.PartStart = 0, a.PartPacketCount = int32_t(split);
    b.PartNo = 2, b.PartStart = int32_t(src.packets[from].timestamp), b.PartPacketCount = int32_t(src.packets.size() - from);
    t.PacketSegments = {a, b};
    t.PacketSegmentCount = 2;
    t.Ranges.resize(1);
    t.RangeCount = 1;
    t.Ranges[0].RangeEnd = src.duration - 1;
    t.Ranges[0].RangeState = 2;
    return i;
  }

  void ExpectSource(const std::string& file) {
    const RmFile got = testsupport::ReadRealMedia(ReadFile(file));
    ASSERT_TRUE(got.ok) << got.error;
    ASSERT_EQ(got.packets.size(), src.packets.size());
    for (size_t k = 0; k < got.packets.size(); ++k) {
      ASSERT_EQ(got.packets[k].payload, src.packets[k].payload) << k;
      ASSERT_EQ(got.packets[k].stream, src.packets[k].stream) << k;
    }
    EXPECT_EQ(got.dataPacketCount, src.packets.size());
    EXPECT_EQ(got.indexChunks, 2);
    std::vector<int> counts(2, 0);
    for (const auto& q : src.packets) ++counts[size_t(q.stream & 1)];
    EXPECT_EQ(testsupport::FfprobeStreamPackets(file), counts);
  }

  RmFile src;
};

TEST_F(RealAssemblyTest, RepeatedPacketsAreDroppedAndTheSideFilesDeleted) {
  const int i = MakeParts(100, 90);
  std::string error;
  ASSERT_TRUE(AssembleRealMedia(i, nullptr, error)) << error;
  const std::string file = Task(i).LocalFile;
  ExpectSource(file);
  for (const char* side : {".sv@1", ".sv@2", ".ffi", ".strm0", ".strm1"}) EXPECT_FALSE(FileExists(file + side)) << side;
  // An index record per packet, at the offset of its packet header.
  const std::string bytes = ReadFile(file);
  const size_t indx = bytes.find("INDX");
  ASSERT_NE(indx, std::string::npos);
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint32_t records = GetBE32(b + indx + 10);
  EXPECT_GT(records, 0u);
  for (uint32_t r = 0; r < records; ++r) {
    const uint32_t at = GetBE32(b + indx + 20 + 14 * r + 6);
    ASSERT_LT(at + 12, bytes.size());
    EXPECT_EQ(GetBE16(b + at + 4), 0u) << r;  // stream 0's packets
  }
}

TEST_F(RealAssemblyTest, TheTargetNameTakenGivesAnotherName) {
  const int i = MakeParts(60, 60);
  const std::string wanted = Task(i).LocalFile;
  testsupport::WriteWholeFile(wanted, "someone else's file");
  std::string error;
  ASSERT_TRUE(AssembleRealMedia(i, nullptr, error)) << error;
  EXPECT_NE(Task(i).LocalFile, wanted);
  EXPECT_EQ(ReadFile(wanted), "someone else's file");
  ExpectSource(Task(i).LocalFile);
  for (const char* side : {".sv@1", ".sv@2", ".ffi", ".strm0", ".strm1"}) EXPECT_FALSE(FileExists(wanted + side)) << side;
}

// Every failure ends the join with the reason and leaves every part as it was.
TEST_F(RealAssemblyTest, FailuresKeepThePartsAsTheyWere) {
  struct {
    const char* what;
    std::function<void(DownTaskInfo&)> damage;
  } cases[] = {
      {"missing later part", [](DownTaskInfo& t) { DeleteFile(t.LocalFile + ".sv@2"); }},
      {"missing first part", [](DownTaskInfo& t) { DeleteFile(t.LocalFile + ".sv@1"); }},
      {"missing .ffi", [](DownTaskInfo& t) { DeleteFile(t.LocalFile + ".ffi"); }},
      {"damaged .ffi", [](DownTaskInfo& t) {
         const std::string f = ReadFile(t.LocalFile + ".ffi");
         testsupport::WriteWholeFile(t.LocalFile + ".ffi", f.substr(0, f.size() - 3));
       }},
      {"unreadable .ffi", [](DownTaskInfo& t) {
         DeleteFile(t.LocalFile + ".ffi");
         std::filesystem::create_directory(t.LocalFile + ".ffi");
       }},
      {".ffi longer than the part", [](DownTaskInfo& t) {
         std::string f = ReadFile(t.LocalFile + ".ffi");
         f[3] = char(f[3] + 1);
         AppendBE32(f, 500);
         testsupport::WriteWholeFile(t.LocalFile + ".ffi", f);
       }},
      {"range not received", [](DownTaskInfo& t) { t.Ranges[0].RangeState = 0; }},
  };
  for (const auto& c : cases) {
    const int i = MakeParts(100, 90);
    DownTaskInfo& t = Task(i);
    c.damage(t);
    const std::string first = ReadFile(t.LocalFile + ".sv@1"), second = ReadFile(t.LocalFile + ".sv@2");
    std::string error;
    EXPECT_FALSE(AssembleRealMedia(i, nullptr, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_FALSE(FileExists(t.LocalFile)) << c.what;
    EXPECT_EQ(ReadFile(t.LocalFile + ".sv@1"), first) << c.what;
    EXPECT_EQ(ReadFile(t.LocalFile + ".sv@2"), second) << c.what;
    std::error_code ec;
    std::filesystem::remove(t.LocalFile + ".ffi", ec);
    EXPECT_TRUE(FileExists(t.LocalFile + ".strm0")) << c.what;
    DeleteTask(i, true);
  }
}

}  // namespace
