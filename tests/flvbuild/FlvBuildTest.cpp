// The FLV building library: record files of a server's RTMP side (built from FLV clips made by
// ffmpeg, cut into records as the capture cuts them) become FLV files that ffprobe reads with the
// clip's frames and whose tags equal the clip's tags.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <iostream>
#include <map>
#include <fcntl.h>
#include <thread>

#include "libs/flvbuild/FlvBuilder.h"
#include "libs/flvbuild/ZQFlv.h"
#include "tests/support/MediaTools.h"
#include "tests/support/RtmpChunks.h"
#include "tests/support/TestSupport.h"

using testsupport::FlvTagCopies;
using testsupport::ReadWholeFile;
using testsupport::TFlvTagCopy;
using testsupport::WriteWholeFile;

namespace {

struct TRecordCut {
  size_t Size = 1400;             // data bytes per record
  std::vector<size_t> GapsAt;     // record numbers written with flag 0x20
};

// The stream as records of flag, LE16 length and data.
std::string Records(const std::string& stream, const TRecordCut& cut = {}) {
  std::string out;
  size_t n = 0;
  for (size_t p = 0; p < stream.size(); p += cut.Size, ++n) {
    const std::string d = stream.substr(p, cut.Size);
    const bool gap = std::find(cut.GapsAt.begin(), cut.GapsAt.end(), n) != cut.GapsAt.end();
    out += char(gap ? 0x20 : 0);
    out += char(d.size() & 0xff);
    out += char(d.size() >> 8);
    out += d;
  }
  return out;
}

bool Exists(const std::string& p) { return ::access(p.c_str(), F_OK) == 0; }

// Runs one build through the exports and waits for its end (bounded).
struct TBuild {
  int Item = -1;
  int32_t Made = 0, Disposed = 0, Total = 0;
  std::string NewName;
};
TBuild BuildThroughExports(const std::string& source, const std::string& destination) {
  TBuild b;
  b.Item = ZQFlv_Start(source.c_str(), destination.c_str());
  if (b.Item < 0) return b;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!ZQFlv_IsBuildFinish(b.Item) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(ZQFlv_IsBuildFinish(b.Item), 1);
  b.Made = ZQFlv_MakeBytes(b.Item);
  b.Disposed = ZQFlv_DisposeBytes(b.Item);
  b.Total = ZQFlv_TotalBytes(b.Item);
  char name[260] = {};
  ZQFlv_GetNewFileName(b.Item, name);
  b.NewName = name;
  ZQFlv_InitItem(b.Item);
  return b;
}

class FlvBuildClip : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!testsupport::HaveProgram("ffmpeg") || !testsupport::HaveProgram("ffprobe")) return;
    static testsupport::TempDir media;
    mp3Clip_ = media / "clip.flv";
    aacClip_ = media / "aac.flv";
    if (!testsupport::MakeFlvClip(mp3Clip_, 2, "libmp3lame")) mp3Clip_.clear();
    if (!testsupport::MakeFlvClip(aacClip_, 1, "aac")) aacClip_.clear();
  }
  void SetUp() override {
    if (mp3Clip_.empty()) GTEST_SKIP() << "ffmpeg or ffprobe is missing (scripts/install-deps.sh installs them)";
    ZQFlv_InitDll(0);
    clip = ReadWholeFile(mp3Clip_);
  }
  static std::string mp3Clip_, aacClip_;
  testsupport::TempDir dir;
  std::string clip;
};
std::string FlvBuildClip::mp3Clip_, FlvBuildClip::aacClip_;

TEST_F(FlvBuildClip, PlayedStreamBecomesTheClipTagForTagUnderItsPlayedName) {
  struct TCase {
    const char* Name;
    uint32_t ChunkSize;
    size_t Record;
    size_t TailBefore;  // bytes of an earlier chunk's end that the capture begins with
  } cases[] = {{"chunks of 128", 128, 1400, 0},
               {"chunk size set to 1000, large records", 1000, 16000, 0},
               {"capture begins inside a chunk", 128, 1000, 37}};
  const std::vector<TFlvTagCopy> want = FlvTagCopies(clip);
  ASSERT_GT(want.size(), 50u);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string stream = clip.substr(clip.size() / 2, c.TailBefore) +
                               testsupport::ServerStreamFromFlv(clip, "live/cam1", c.ChunkSize);
    const std::string source = dir / "flash.@@@";
    WriteWholeFile(source, Records(stream, {c.Record, {}}));
    const TBuild b = BuildThroughExports(source, dir / "flash.flv");
    ASSERT_GE(b.Item, 0);
    EXPECT_EQ(b.NewName, dir / "cam1.flv");
    ASSERT_TRUE(Exists(dir / "cam1.flv"));
    EXPECT_FALSE(Exists(dir / "flash.flv"));
    EXPECT_FALSE(Exists(source)) << "the source is deleted after a build";
    const std::string made = ReadWholeFile(dir / "cam1.flv");
    EXPECT_EQ(b.Made, int32_t(made.size()));
    EXPECT_EQ(b.Disposed, b.Total);
    ASSERT_GT(made.size(), 13u);
    EXPECT_EQ(made[4], 5) << "audio and video seen";
    const std::vector<TFlvTagCopy> got = FlvTagCopies(made);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(int(got[i].Type), int(want[i].Type)) << "tag " << i;
      EXPECT_EQ(got[i].Time, want[i].Time) << "tag " << i;
      EXPECT_TRUE(got[i].Data == want[i].Data) << "tag " << i;
    }
    EXPECT_EQ(testsupport::FrameCounts(dir / "cam1.flv"), testsupport::FrameCounts(mp3Clip_));
    const std::string meta = testsupport::ProgramOutput(
        "ffprobe", {"-v", "error", "-show_entries", "format_tags=encoder", "-of", "csv=p=0", dir / "cam1.flv"});
    EXPECT_NE(meta.find("Lavf"), std::string::npos) << "onMetaData is read: " << meta;
    ::unlink((dir / "cam1.flv").c_str());
  }
}

TEST_F(FlvBuildClip, ExistingFilesOfThePlayedNameAreKept) {
  WriteWholeFile(dir / "cam1.flv", "first");
  WriteWholeFile(dir / "cam1[1].flv", "second");
  const std::string records = Records(testsupport::ServerStreamFromFlv(clip, "app/cam1"));
  WriteWholeFile(dir / "a.@@@", records);
  const TBuild b = BuildThroughExports(dir / "a.@@@", dir / "out.flv");
  EXPECT_EQ(b.NewName, dir / "cam1[2].flv");
  EXPECT_EQ(ReadWholeFile(dir / "cam1.flv"), "first");
  EXPECT_EQ(ReadWholeFile(dir / "cam1[1].flv"), "second");
  EXPECT_EQ(FlvTagCopies(ReadWholeFile(dir / "cam1[2].flv")).size(), FlvTagCopies(clip).size());
}

TEST_F(FlvBuildClip, GapResynchronisesAtTheNextAudioOrVideoMessage) {
  const std::string stream = testsupport::ServerStreamFromFlv(clip, "live/cam1");
  // Records 10 to 14 are lost: record 15 follows a gap.
  std::string records;
  const size_t size = 1000;
  for (size_t p = 0, n = 0; p < stream.size(); p += size, ++n) {
    if (n >= 10 && n < 15) continue;
    const std::string d = stream.substr(p, size);
    records += char(n == 15 ? 0x20 : 0);
    records += char(d.size() & 0xff);
    records += char(d.size() >> 8);
    records += d;
  }
  WriteWholeFile(dir / "g.@@@", records);
  const TBuild b = BuildThroughExports(dir / "g.@@@", dir / "g.flv");
  const std::string made = ReadWholeFile(b.NewName.empty() ? dir / "g.flv" : b.NewName);
  const auto want = FlvTagCopies(clip);
  const auto got = FlvTagCopies(made);
  // Every tag of the clip but those of the lost 5000 bytes (and those cut by the gap).
  EXPECT_GT(got.size() + 30, want.size());
  EXPECT_LT(got.size(), want.size());
    size_t same = 0;
  for (const auto& g : got)
    for (const auto& w : want)
      if (g.Type == w.Type && g.Data == w.Data) {
        ++same;
        break;
      }
  EXPECT_GE(same + 2, got.size()) << "tags after the gap are whole clip tags";
  const std::string errors =
      testsupport::ProgramOutput("ffmpeg", {"-v", "error", "-i", b.NewName, "-f", "null", "-"});
  EXPECT_TRUE(errors.find("Invalid") == std::string::npos) << errors;
}

TEST_F(FlvBuildClip, DamagedHeaderLosesOnlyTheMessagesUpToTheNextRecord) {
  // The clip's messages as a server sends them, with 12 bytes of damage (a header of message
  // type 48) between two messages in the middle.
  const auto want = FlvTagCopies(clip);
  std::string s = testsupport::RtmpMessageChunks(5, 20, 0, 1, testsupport::PlayStartStatus("live/cam1"));
  std::map<uint8_t, uint32_t> last;
  for (size_t i = 0; i < want.size(); ++i) {
    if (i == want.size() / 2) s += std::string("\x06\x00\x00\x00\x00\x00\x20\x30\x01\x00\x00\x00", 12);
    const TFlvTagCopy& t = want[i];
    const uint8_t csid = t.Type == 8 ? 6 : t.Type == 9 ? 7 : 4;
    s += last.count(csid) ? testsupport::RtmpMessageChunksDelta(csid, t.Type, t.Time - last[csid], t.Data)
                          : testsupport::RtmpMessageChunks(csid, t.Type, t.Time, 1, t.Data);
    last[csid] = t.Time;
  }
  WriteWholeFile(dir / "d.@@@", Records(s, {1000, {}}));
  const TBuild b = BuildThroughExports(dir / "d.@@@", dir / "d.flv");
  ASSERT_EQ(b.NewName, dir / "cam1.flv");
  const auto got = FlvTagCopies(ReadWholeFile(b.NewName));
  // What is written are whole clip tags in the clip's order: the damage is skipped at the next
  // audio or video header, and at most the messages between the damage and that header are lost.
  size_t w = 0, whole = 0;
  for (const auto& g : got) {
    while (w < want.size() && !(want[w].Type == g.Type && want[w].Data == g.Data)) ++w;
    if (w < want.size()) ++whole, ++w;
  }
  EXPECT_EQ(whole, got.size());
  EXPECT_GT(got.size() + 3, want.size());
  EXPECT_FALSE(testsupport::FrameCounts(b.NewName).empty());
}

TEST_F(FlvBuildClip, AacSoundCountsAsDamage) {
  if (aacClip_.empty()) GTEST_SKIP() << "no AAC clip";
  WriteWholeFile(dir / "s.@@@", Records(testsupport::ServerStreamFromFlv(ReadWholeFile(aacClip_), "live/x")));
  const TBuild b = BuildThroughExports(dir / "s.@@@", dir / "s.flv");
  const std::string made = ReadWholeFile(b.NewName.empty() ? dir / "s.flv" : b.NewName);
  ASSERT_GE(made.size(), 13u);
  EXPECT_EQ(made[4] & 4, 0) << "no sound was taken";
  for (const TFlvTagCopy& t : FlvTagCopies(made)) EXPECT_NE(int(t.Type), 8);
}

TEST(FlvBuilder, NoChunkStreamStartLeavesTheHeaderAndTheSource) {
  testsupport::TempDir dir;
  ZQFlv_InitDll(0);
  // Sound of format 10 only: every message is damage, so no start is found.
  std::string s;
  for (int i = 0; i < 40; ++i) s += testsupport::RtmpMessageChunks(6, 8, uint32_t(i * 23), 1, "\xaf\x01" + std::string(100, char(i)));
  WriteWholeFile(dir / "n.@@@", Records(s));
  const TBuild b = BuildThroughExports(dir / "n.@@@", dir / "n.flv");
  EXPECT_TRUE(ReadWholeFile(dir / "n.flv") == std::string("FLV\x01\x05\x00\x00\x00\x09\x00\x00\x00\x00", 13));
  EXPECT_EQ(b.Made, 0);
  EXPECT_EQ(b.Disposed, 0);
  EXPECT_TRUE(b.NewName.empty());
  EXPECT_TRUE(Exists(dir / "n.@@@")) << "the source stays when nothing was built";
}

// Builds from hand-made messages, straight through the builder.
std::string BuildBytes(const std::string& stream, std::string* newName = nullptr) {
  testsupport::TempDir d;
  WriteWholeFile(d / "src", Records(stream));
  std::FILE* src = std::fopen((d / "src").c_str(), "rb");
  std::FILE* out = std::fopen((d / "out").c_str(), "w+b");
  std::atomic<int32_t> disposed{0}, total{0}, made{0};
  char name[260] = {};
  zqflv::TFlvBuilder b(src, out, d / "out", {&disposed, &total, &made, name});
  b.Run();
  std::fclose(src);
  std::fclose(out);
  if (newName) *newName = name;
  return ReadWholeFile(d / "out");
}

std::string Video(uint8_t first, size_t n = 20) { return std::string(1, char(first)) + std::string(n - 1, 'v'); }
std::string Audio(size_t n = 30) { return std::string(1, char(0x2f)) + std::string(n - 1, 'a'); }

TEST(FlvBuilder, ClocksNeverFallBehindEachOtherAndCarryTheirHighByte) {
  using testsupport::RtmpMessageChunks;
  using testsupport::RtmpMessageChunksDelta;
  std::string s = RtmpMessageChunks(5, 20, 0, 1, testsupport::PlayStartStatus("cam"));
  s += RtmpMessageChunks(6, 8, 16777200, 1, Audio());          // audio at 16777200
  s += RtmpMessageChunks(7, 9, 0, 1, Video(0x12));             // video at 0: raised to the audio clock
  s += RtmpMessageChunksDelta(7, 9, 40, Video(0x22));          // 16777240: the high byte is 1
  s += RtmpMessageChunksDelta(6, 8, 10, Audio());              // 16777210: raised to 16777240
  s += RtmpMessageChunks(7, 9, 0, 1, Video(0x52));             // frame type 5: written as script data
  const auto tags = FlvTagCopies(BuildBytes(s));
  ASSERT_EQ(tags.size(), 5u);
  EXPECT_EQ(tags[0].Time, 16777200u);
  EXPECT_EQ(tags[1].Time, 16777200u);
  EXPECT_EQ(tags[2].Time, 16777240u);
  EXPECT_EQ(tags[3].Time, 16777240u);
  EXPECT_EQ(int(tags[3].Type), 8);
  EXPECT_EQ(int(tags[4].Type), 18);
  EXPECT_EQ(tags[4].Data, Video(0x52));
}

TEST(FlvBuilder, DataWithoutOnMetaDataAndEmptyMessagesWriteNoTag) {
  using testsupport::RtmpMessageChunks;
  std::string s = RtmpMessageChunks(5, 20, 0, 1, testsupport::PlayStartStatus("a/b"));
  s += RtmpMessageChunks(4, 18, 0, 1, testsupport::Amf0String("|RtmpSampleAccess") + std::string(200, 'x'));
  s += RtmpMessageChunks(6, 8, 0, 1, "");
  s += RtmpMessageChunks(6, 8, 0, 1, Audio());
  s += RtmpMessageChunks(4, 18, 0, 1, testsupport::Amf0String("onMetaData") + std::string(300, 'm'));
  std::string name;
  const std::string made = BuildBytes(s, &name);
  const auto tags = FlvTagCopies(made);
  ASSERT_EQ(tags.size(), 2u);
  EXPECT_EQ(int(tags[0].Type), 8);
  EXPECT_EQ(int(tags[1].Type), 18);
  EXPECT_EQ(tags[1].Data.size(), 313u);
  EXPECT_EQ(made[4], 4) << "audio only";
  EXPECT_EQ(name.substr(name.rfind('/') + 1), "b.flv");
}

TEST(FlvBuilder, PlayedNamesFromTheNetworkCannotNameAnotherFolder) {
  using testsupport::RtmpMessageChunks;
  struct {
    std::string Played;
    std::string Want;  // the file name, "" when the output keeps its own
  } cases[] = {{"live/..", "_.flv"}, {"live/a\x01" "b", "ab.flv"}, {"live/", ""}, {std::string(300, 'n'), ""}};
  for (const auto& c : cases) {
    std::string s = RtmpMessageChunks(5, 20, 0, 1, testsupport::PlayStartStatus(c.Played), 1024);
    s = RtmpMessageChunks(2, 1, 0, 0, std::string("\x00\x00\x04\x00", 4)) + s + RtmpMessageChunks(6, 8, 0, 1, Audio(), 1024);
    std::string name;
    BuildBytes(s, &name);
    const std::string file = name.empty() ? "" : name.substr(name.rfind('/') + 1);
    EXPECT_EQ(file, c.Want) << c.Played;
  }
}

TEST(ZQFlvExports, RefusedTextsAndIndexesOutsideTheTable) {
  ZQFlv_InitDll(0);
  EXPECT_EQ(ZQFlv_Start("", "/tmp/x.flv"), -2);
  EXPECT_EQ(ZQFlv_Start("/tmp/x.@@@", ""), -2);
  EXPECT_EQ(ZQFlv_Start(nullptr, "/tmp/x.flv"), -2);
  EXPECT_EQ(ZQFlv_Start(("/tmp/" + std::string(300, 'p')).c_str(), "/tmp/x.flv"), -2);
  for (int bad : {-1, 9, 1000}) {
    EXPECT_EQ(ZQFlv_IsBuildFinish(bad), 0);
    EXPECT_EQ(ZQFlv_GetID(bad), 0);
    EXPECT_EQ(ZQFlv_MakeBytes(bad), 0);
    EXPECT_EQ(ZQFlv_InitItem(bad), 0);
    char buf[260] = "kept";
    ZQFlv_GetNewFileName(bad, buf);
    EXPECT_STREQ(buf, "kept");
  }
}

TEST(ZQFlvExports, TenthBuildFindsNoFreeItemWhileNineRun) {
  ZQFlv_InitDll(0);
  testsupport::TempDir dir;
  // A source that is a pipe keeps its build waiting until the test writes to it.
  const std::string fifo = dir / "pipe.@@@";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  int items[9];
  int lastId = 0;
  for (int i = 0; i < 9; ++i) {
    items[i] = ZQFlv_Start(fifo.c_str(), (dir / ("o" + std::to_string(i) + ".flv")).c_str());
    ASSERT_GE(items[i], 0);
    EXPECT_GT(ZQFlv_GetID(items[i]), lastId) << "every build takes a new id";
    lastId = ZQFlv_GetID(items[i]);
  }
  EXPECT_EQ(ZQFlv_Start(fifo.c_str(), (dir / "tenth.flv").c_str()), -1);
  // Each writer that opens and closes the pipe lets one waiting build read an empty source.
  int finished = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (finished < 9 && std::chrono::steady_clock::now() < end) {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    finished = 0;
    for (int i : items) finished += ZQFlv_IsBuildFinish(i);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(finished, 9);
  char buf[260] = "untouched";
  ZQFlv_GetNewFileName(items[0], buf);
  EXPECT_STREQ(buf, "untouched") << "no name was set";
  EXPECT_EQ(ZQFlv_MakeBytes(items[0]), 0);
  for (int i : items) ZQFlv_InitItem(i);
  EXPECT_GE(ZQFlv_Start(fifo.c_str(), (dir / "again.flv").c_str()), 0);
  const int fd = ::open(fifo.c_str(), O_WRONLY);
  if (fd >= 0) ::close(fd);
}

}  // namespace
