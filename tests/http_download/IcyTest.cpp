// ICY metadata stripping wherever the blocks are cut, the title parser, and the track split on a
// task: file names, the same-song rule, tags, and SplitTagSongs off.
#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "app/core/Mp3Tags.h"
#include "app/engine/TaskHooks.h"
#include "app/protocols/http/IcyStream.h"
#include "app/protocols/http/IcyTracks.h"
#include "platform/Streams.h"
#include "tests/core/CoreFixture.h"

namespace {

// A stream of audio runs with metadata blocks: part k is audio of metaInt bytes (the last may be
// shorter) followed by the metadata (empty = length byte 0).
struct IcyStreamBuilder {
  explicit IcyStreamBuilder(int32_t m) : metaInt(m) {}
  int32_t metaInt;
  std::string wire;    // what the server sends
  std::string audio;   // what must come out
  std::vector<std::string> titles;  // titles of the non-empty metadata blocks

  void Add(const std::string& meta, uint8_t seed) {
    for (int32_t k = 0; k < metaInt; ++k) {
      const char c = static_cast<char>(seed + k * 7);
      wire += c;
      audio += c;
    }
    if (meta.empty()) {
      wire += '\0';
      return;
    }
    const size_t n = (meta.size() + 15) / 16;
    wire += static_cast<char>(n);
    std::string block = meta;
    block.resize(n * 16, '\0');
    wire += block;
  }
  void AddTitle(const std::string& title, uint8_t seed) {
    Add("StreamTitle='" + title + "';StreamUrl='';", seed);
    titles.push_back(title);
  }
};

struct Collect : IIcySink {
  std::string audio;
  std::vector<std::string> titles;
  void IcyAudio(const uint8_t* d, size_t n) override { audio.append(reinterpret_cast<const char*>(d), n); }
  void IcyTitle(const std::string& t) override { titles.push_back(t); }
};

void FeedCut(TIcyDemuxer& d, const std::string& wire, const std::vector<size_t>& cuts, int32_t m, Collect& out) {
  size_t at = 0;
  for (size_t c : cuts) {
    d.Feed(reinterpret_cast<const uint8_t*>(wire.data() + at), c - at, m, out);
    at = c;
  }
  d.Feed(reinterpret_cast<const uint8_t*>(wire.data() + at), wire.size() - at, m, out);
}

IcyStreamBuilder SmallStream(int32_t m) {
  IcyStreamBuilder b(m);
  b.AddTitle("First - One", 1);
  b.Add("", 2);                          // length byte 0: title unchanged
  b.AddTitle(std::string(300, 'x'), 3);  // a long metadata block (20 x 16 bytes)
  b.AddTitle("Second\r - Two", 4);
  b.Add("", 5);
  return b;
}

TEST(IcyDemuxer, EveryCutGivesTheSameAudioAndTitles) {
  for (int32_t m : {1, 16, 97}) {
    const IcyStreamBuilder b = SmallStream(m);
    const std::vector<std::string> want = {"First - One", std::string(300, 'x'), "Second - Two"};
    for (size_t cut = 1; cut < b.wire.size(); ++cut) {
      TIcyDemuxer d;
      Collect out;
      FeedCut(d, b.wire, {cut}, m, out);
      ASSERT_EQ(out.audio, b.audio) << "interval " << m << ", cut at " << cut;
      ASSERT_EQ(out.titles, want) << "interval " << m << ", cut at " << cut;
    }
  }
}

// A stream that ends inside an interval: its last audio is handed on at the end; a metadata
// block cut off by the end is not audio.
TEST(IcyDemuxer, TheEndHandsOnTheLastAudioAndDropsACutMetadataBlock) {
  const IcyStreamBuilder b = SmallStream(16);
  const std::string tail = "last audio";  // fewer bytes than one interval
  for (size_t cut = 1; cut < tail.size(); ++cut) {
    TIcyDemuxer d;
    Collect out;
    const std::string wire = b.wire + tail;
    FeedCut(d, wire, {wire.size() - cut}, 16, out);
    d.Flush(out);
    EXPECT_EQ(out.audio, b.audio + tail) << cut;
    EXPECT_EQ(d.CarryCount(), 0u);
  }
  IcyStreamBuilder cutMeta(16);
  cutMeta.AddTitle("Whole - Title", 7);
  TIcyDemuxer d;
  Collect out;
  const std::string wire = cutMeta.wire.substr(0, cutMeta.wire.size() - 5);  // inside the title
  FeedCut(d, wire, {}, 16, out);
  d.Flush(out);
  EXPECT_EQ(out.audio, cutMeta.audio);
  EXPECT_TRUE(out.titles.empty());
}

TEST(IcyDemuxer, RandomBlocksAndByteByByte) {
  IcyStreamBuilder b(8192);
  for (int k = 0; k < 40; ++k) b.AddTitle("Artist " + std::to_string(k) + " - Song", static_cast<uint8_t>(k));
  std::mt19937 rng(5);
  std::vector<size_t> cuts;
  for (size_t at = 0;;) {
    at += 1 + rng() % 9000;
    if (at >= b.wire.size()) break;
    cuts.push_back(at);
  }
  TIcyDemuxer d;
  Collect out;
  FeedCut(d, b.wire, cuts, b.metaInt, out);
  EXPECT_EQ(out.audio, b.audio);
  EXPECT_EQ(out.titles, b.titles);

  IcyStreamBuilder small = SmallStream(20);
  std::vector<size_t> each;
  for (size_t k = 1; k < small.wire.size(); ++k) each.push_back(k);
  TIcyDemuxer d2;
  Collect out2;
  FeedCut(d2, small.wire, each, small.metaInt, out2);
  EXPECT_EQ(out2.audio, small.audio);
  EXPECT_EQ(out2.titles.size(), 3u);
}

TEST(IcyDemuxer, IntervalLargerThanTheFirstBufferGrowsIt) {
  IcyStreamBuilder b(600000);
  b.AddTitle("Big - One", 1);
  b.AddTitle("Big - Two", 2);
  TIcyDemuxer d;
  Collect out;
  std::vector<size_t> cuts;
  for (size_t at = 8192; at < b.wire.size(); at += 8192) cuts.push_back(at);
  FeedCut(d, b.wire, cuts, b.metaInt, out);
  EXPECT_EQ(out.audio, b.audio);
  EXPECT_EQ(out.titles, b.titles);
  EXPECT_GT(d.BufferSize(), TIcyDemuxer::kWorkBufferSize);
}

TEST(IcyDemuxer, UntrustedIntervalsAreNotParsed) {
  // The largest interval that is trusted is still parsed, in blocks of any cut.
  IcyStreamBuilder big(kMaxIcyMetaInt);
  big.AddTitle("Largest - Interval", 1);
  big.Add("", 2);
  TIcyDemuxer d;
  Collect out;
  std::vector<size_t> cuts;
  for (size_t at = 65536; at < big.wire.size(); at += 65536) cuts.push_back(at);
  FeedCut(d, big.wire, cuts, kMaxIcyMetaInt, out);
  EXPECT_TRUE(out.audio == big.audio);  // (not printed: a megabyte)
  EXPECT_EQ(out.titles, big.titles);
  // Zero, negative and larger intervals are not parsed: nothing is handed on and no buffer
  // grows to hold a carry of their size.
  for (int32_t m : {0, -5, kMaxIcyMetaInt + 1, INT32_MAX}) {
    TIcyDemuxer fresh;
    Collect none;
    const std::string bytes(100, 'a');
    fresh.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), m, none);
    EXPECT_TRUE(none.audio.empty()) << m;
    EXPECT_TRUE(none.titles.empty()) << m;
    EXPECT_LE(fresh.BufferSize(), TIcyDemuxer::kWorkBufferSize) << m;
  }
}

TEST(IcyDemuxer, ResetCarryDropsAPendingLengthByte) {
  // A block that ends inside a metadata block leaves the length byte pending; a new reply starts
  // with audio again.
  IcyStreamBuilder b(10);
  b.AddTitle("Cut - Here", 1);
  TIcyDemuxer d;
  Collect out;
  d.Feed(reinterpret_cast<const uint8_t*>(b.wire.data()), 14, 10, out);
  ASSERT_TRUE(d.LengthBytePending());
  d.ResetCarry();
  IcyStreamBuilder fresh(10);
  fresh.AddTitle("New - Reply", 9);
  out = Collect{};
  d.Feed(reinterpret_cast<const uint8_t*>(fresh.wire.data()), fresh.wire.size(), 10, out);
  EXPECT_EQ(out.audio, fresh.audio);
  EXPECT_EQ(out.titles, fresh.titles);
}

TEST(IcyText, TitlesNamesAndSizes) {
  struct Case {
    std::string meta, title;
  } cases[] = {
      {"StreamTitle='Artist - Song';", "Artist - Song"},
      {"StreamTitle='A\r\nB';StreamUrl='http://x/';", "A\nB"},
      {"StreamTitle='';", ""},
      {"StreamTitle='no end", ""},       // no ";": the span ends at the first byte
      {"StreamUrl='u';StreamTitle='t';", "u"},  // the first "=" and ";" decide
      {"ab;", "a"},                      // no "=": the span starts at the first byte
  };
  for (const auto& c : cases) {
    std::string block = c.meta;
    block.resize((block.size() + 15) / 16 * 16, '\0');
    EXPECT_EQ(IcyTitleFromMeta(reinterpret_cast<const uint8_t*>(block.data()), block.size()), c.title) << c.meta;
  }
  EXPECT_EQ(IcyTrackExtension("audio/aacp"), ".aac");
  EXPECT_EQ(IcyTrackExtension("application/ogg"), ".ogg");
  EXPECT_EQ(IcyTrackExtension("audio/mpeg"), ".mp3");
  EXPECT_EQ(IcyTrackFileName("AC/DC - What?", ".mp3"), "AC-DC - What-.mp3");
  EXPECT_EQ(IcyTrackFileName("a:b*c\"d<e>f|g\\h", ".ogg"), "a-b-c-d-e-f-g-h.ogg");
  EXPECT_EQ(IcyTrackFileName("..", ""), "track");
  std::string artist, song;
  SplitIcyTitle(" Band - Song - Live ", artist, song);
  EXPECT_EQ(artist, "Band");
  EXPECT_EQ(song, "Song - Live");
  SplitIcyTitle("Only a title", artist, song);
  EXPECT_EQ(artist, "");
  EXPECT_EQ(song, "Only a title");
  EXPECT_EQ(TrackSizeText(0), "");
  EXPECT_EQ(TrackSizeText(1023), "1023 byte");
  EXPECT_EQ(TrackSizeText(1536), "1.50K");
  EXPECT_EQ(TrackSizeText(3 * 1048576), "3.00M");
  EXPECT_EQ(TrackSizeText(int64_t(5) * 1073741824), "5.00G");
}

// --- Track split on a task ---------------------------------------------------------------------

class IcyTrackTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    InstallUrlTaskHooks();
    i = AddPlain("http://radio.example/stream");
    DownTaskInfo& t = Task(i);
    t.StreamKind = skShoutcast;
    t.SaveDir = saveDir;
    t.SaveName = "radio.mp3";
    t.LocalFile = saveDir + "radio.mp3";
    t.ContentType = "audio/mpeg";
    t.SplitTagSongs = 1;
    ForceDirectories(ExcludeTrailingPathDelimiter(saveDir));
    t.LocalStream = new TFileStream(t.LocalFile + ".sv@", fmCreate);
  }
  void TearDown() override {
    delete Task(i).LocalStream;
    Task(i).LocalStream = nullptr;
    CoreTest::TearDown();
  }
  void Play(const IcyStreamBuilder& b) {
    TIcyDemuxer d;
    TIcyTaskSink sink(i);
    for (size_t at = 0; at < b.wire.size(); at += 1000) {
      const size_t n = std::min<size_t>(1000, b.wire.size() - at);
      d.Feed(reinterpret_cast<const uint8_t*>(b.wire.data() + at), n, b.metaInt, sink);
    }
  }
  std::string Audio(const IcyStreamBuilder& b, int from, int to) const {
    return b.audio.substr(static_cast<size_t>(from) * b.metaInt, static_cast<size_t>(to - from) * b.metaInt);
  }
  int i = 0;
};

TEST_F(IcyTrackTest, TitlesSplitTheStreamIntoTaggedTracks) {
  WriteFile(saveDir + "Two - Song B.mp3", "already here");  // a name in use gets a number
  IcyStreamBuilder b(2000);
  b.AddTitle("One - Song A", 1);   // audio 0 belongs to track 1
  b.Add("", 2);                    // audio 1 still track 1
  b.AddTitle("ONE - song a", 3);   // the same song in other letters: no new track
  b.AddTitle("Two - Song B", 4);   // audio 3 starts track 2
  b.AddTitle("AC/DC - Three?", 5); // audio 4 starts track 3
  Play(b);
  DownTaskInfo& t = Task(i);
  ASSERT_EQ(t.Mp3TrackCount, 3);
  EXPECT_EQ(t.IcyMetaText, "AC/DC - Three?");

  const std::string first = saveDir + "One - Song A.mp3";
  const std::string bytes1 = ReadFile(first);
  ASSERT_EQ(bytes1.size(), 4u * 2000 + 128);
  EXPECT_EQ(bytes1.substr(0, 8000), Audio(b, 0, 4));
  TMp3TagTexts tag;
  ASSERT_TRUE(ReadMp3Tag(i, 1, tag));
  EXPECT_EQ(tag.Artist, "One");
  EXPECT_EQ(tag.Title, "Song A");
  EXPECT_EQ(tag.Comment, kIcyTrackComment);
  EXPECT_EQ(t.Mp3Tracks[0].TrackState, 2);
  EXPECT_EQ(t.Mp3Tracks[0].TrackFileName, "One - Song A.mp3");

  EXPECT_EQ(ReadFile(saveDir + "Two - Song B.mp3"), "already here");
  EXPECT_EQ(t.Mp3Tracks[1].TrackFileName, "Two - Song B[1].mp3");
  EXPECT_EQ(ReadFile(saveDir + "Two - Song B[1].mp3").substr(0, 2000), Audio(b, 4, 5));
  ASSERT_TRUE(ReadMp3Tag(i, 2, tag));
  EXPECT_EQ(tag.Artist, "Two");

  // The track being recorded is the partial file of its cleaned title.
  EXPECT_EQ(t.Mp3Tracks[2].TrackState, 1);
  EXPECT_EQ(t.LocalFile, saveDir + "AC-DC - Three-.mp3");
  ASSERT_NE(t.LocalStream, nullptr);
  EXPECT_EQ(t.LocalStream->FileName(), t.LocalFile + ".sv@");
}

TEST_F(IcyTrackTest, WithSplittingOffTheStreamStaysOneFile) {
  Task(i).SplitTagSongs = 0;
  IcyStreamBuilder b(500);
  b.AddTitle("A - 1", 1);
  b.AddTitle("B - 2", 2);
  b.Add("", 3);
  Play(b);
  DownTaskInfo& t = Task(i);
  EXPECT_EQ(t.Mp3TrackCount, 0);
  EXPECT_EQ(t.IcyMetaText, "B - 2");
  delete t.LocalStream;
  t.LocalStream = nullptr;
  EXPECT_EQ(ReadFile(saveDir + "radio.mp3.sv@"), b.audio);
}

TEST_F(IcyTrackTest, AWriteWithoutAFileRaises) {
  delete Task(i).LocalStream;
  Task(i).LocalStream = nullptr;
  IcyStreamBuilder b(100);
  b.AddTitle("A - 1", 1);
  TIcyDemuxer d;
  TIcyTaskSink sink(i);
  EXPECT_THROW(d.Feed(reinterpret_cast<const uint8_t*>(b.wire.data()), b.wire.size(), 100, sink), EStreamError);
}

}  // namespace
