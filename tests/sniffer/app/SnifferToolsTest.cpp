// The sniffer's tools: FLV repair and the import of a data file left by an earlier run.
#include <gtest/gtest.h>

#include <cstring>

#include "libs/rtmprecord/StreamJoin.h"
#include "platform/Files.h"
#include "sniffer/app/SnifferTools.h"
#include "sniffer/core/SnifferEngine.h"
#include "sniffer/core/SnifferMessages.h"
#include "tests/support/NoticeWindow.h"
#include "tests/support/TestSupport.h"

using namespace sniffer;

namespace {

// The braces build the string from single chars, so zero bytes survive: 60000 becomes 00 EA 60.
// Bits above the 24th are dropped.
std::string Be24(uint32_t v) { return {char(v >> 16), char(v >> 8), char(v)}; }
std::string Be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// PreviousSize is the number stored in front of this tag, so it describes the tag before it.
struct TTag {
  int Type;
  uint32_t Size, Time, PreviousSize;
};
// Each step covers 15 bytes, a 4-byte previous-tag size and an 11-byte tag header, plus the body.
// The walk ends at a tag whose body is cut short, and the size after the last tag is not returned,
// so it needs its own check. Input shorter than 24 bytes gives an empty list.
std::vector<TTag> Tags(const std::string& f) {
  std::vector<TTag> tags;
  for (size_t p = 9; p + 15 <= f.size();) {
    const auto* h = reinterpret_cast<const uint8_t*>(f.data() + p);
    const uint32_t prev = (uint32_t(h[0]) << 24) | (uint32_t(h[1]) << 16) | (uint32_t(h[2]) << 8) | h[3];
    const uint32_t size = (uint32_t(h[5]) << 16) | (uint32_t(h[6]) << 8) | h[7];
    // FLV stores the low 24 bits of the time first and the top byte after them.
    const uint32_t time = (uint32_t(h[11]) << 24) | (uint32_t(h[8]) << 16) | (uint32_t(h[9]) << 8) | h[10];
    if (p + 15 + size > f.size()) break;
    tags.push_back({h[4] & 0x1f, size, time, prev});
    p += 15 + size;
  }
  return tags;
}

}  // namespace

TEST(SnifferTools, RepairKeepsEveryTagWithRightSizesAndCountedTimes) {
  testsupport::TempDir dir;
  // Wrong previous-tag sizes and times, a script tag, and a video tag above 49999 bytes.
  std::string flv = std::string("FLV\x01\x05\0\0\0\x09", 9);
  const int types[] = {18, 9, 8, 9, 8, 8};
  const uint32_t sizes[] = {30, 60000, 200, 3000, 0, 100};
  // Every tag gets the same wrong previous size, 777, and the same time, 0x090909, so a value
  // merely copied through shows up in the checks below.
  for (int i = 0; i < 6; ++i)
    flv += Be32(777) + char(types[i]) + Be24(sizes[i]) + std::string("\x09\x09\x09\0", 4) + std::string(3, '\0') +
           testsupport::PatternBytes(sizes[i], uint32_t(i));
  flv += Be32(777);
  testsupport::WriteWholeFile(dir / "in.flv", flv);
  const TRepairResult r = RepairFlvFile(dir / "in.flv");
  ASSERT_TRUE(r.Ok) << r.Message;
  EXPECT_EQ(r.Message, dir / "in.flv" + " file has been fixed.");
  EXPECT_EQ(r.Output, dir / "in.flv.fixed.flv");
  const std::string out = testsupport::ReadWholeFile(r.Output);
  const auto tags = Tags(out);
  ASSERT_EQ(tags.size(), 6u);
  // For the types above, the expected audio and video times run 0, 10, 22, 32, 44: a video tag
  // moves the clock by 10, an audio tag by 12, even an empty one. The script tag leaves it alone.
  uint32_t previous = 0, clock = 0;
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(tags[size_t(i)].Type, types[i]);
    EXPECT_EQ(tags[size_t(i)].Size, sizes[i]);
    EXPECT_EQ(tags[size_t(i)].PreviousSize, previous);
    if (types[i] == 8 || types[i] == 9) {
      EXPECT_EQ(tags[size_t(i)].Time, clock);
      clock += types[i] == 8 ? 12 : 10;
    } else {
      EXPECT_EQ(tags[size_t(i)].Time, 0x090909u) << "other tags keep their time";
    }
    // The 11 is the tag header: the 30-byte script tag counts as 41, the empty audio tag as 11.
    previous = 11 + sizes[i];
  }
  EXPECT_EQ(out.substr(out.size() - 4), Be32(previous));
  // A second repair does not replace the first one's file.
  EXPECT_EQ(RepairFlvFile(dir / "in.flv").Output, dir / "in.flv.fixed(1).flv");
  EXPECT_EQ(RepairFlvFile(dir / "missing.flv").Message,
            "Failed to open file, the file is already opened by other program");
}

TEST(SnifferTools, AnImportedDataFileIsRebuiltUnderTheDaysName) {
  testsupport::TempDir dir;
  testsupport::TNoticeWindow win;
  TSnifferEngine engine;
  TSnifferSettings s;
  s.SaveFolder = dir / "save/";
  engine.SetSettings(s);
  engine.DatePrefix = "2026-12-31";
  ForceDirectories(engine.TempFolder());
  // A data file of an HTTP body in two pieces, the second stored first.
  const std::string body = "FLV\x01\x05" + testsupport::PatternBytes(3000, 1);
  // The explicit length keeps the two zero bytes of the 5-byte head. The body has 3005 bytes, so
  // its tail of 1505 lies at offset 5 and its first 1500 bytes at offset 1510, as the index
  // entries say.
  const std::string data = std::string("BRD\0\0", 5) + body.substr(1500) + body.substr(0, 1500);
  testsupport::WriteWholeFile(dir / "old.svd", data);
  testsupport::WriteWholeFile(dir / "old.svd.idx", ravelin::IndexEntryBytes(1500, 5, uint32_t(body.size() - 1500), 0) +
                                                      ravelin::IndexEntryBytes(0, uint32_t(5 + body.size() - 1500), 1500, 0));
  // This file already holds the day's name, which makes the rebuild take the "(1)" name.
  testsupport::WriteWholeFile(dir / "save/2026-12-31.flv", "kept");
  std::string why;
  const int index = ImportDataFile(engine, win.Handle(), dir / "old.svd", why);
  ASSERT_EQ(index, 1) << why;
  EXPECT_EQ(engine.Streams.Record(1).State, kStreamStopped);
  ASSERT_EQ(win.Of(WM_STREAM_FOUND).size(), 1u);
  EXPECT_EQ(win.Of(WM_IMPORT_REBUILD).size(), 1u);
  engine.RebuildRunning = 1;
  // Called directly, the rebuild has finished when the checks below read its result.
  engine.RebuildThread(win.Handle(), TRebuildKind::Standard);
  EXPECT_EQ(engine.Streams.Record(1).State, kStreamRebuilt);
  EXPECT_EQ(testsupport::ReadWholeFile(dir / "save/2026-12-31(1).flv"), body);
  EXPECT_EQ(testsupport::ReadWholeFile(dir / "save/2026-12-31.flv"), "kept");
  // Anything else is refused with the program's text.
  testsupport::WriteWholeFile(dir / "other.svd", "not a data file");
  EXPECT_EQ(ImportDataFile(engine, win.Handle(), dir / "other.svd", why), 0);
  EXPECT_EQ(why, dir / "other.svd" + " is not Strevant Data file");
}
