// The pure parts of the recording library: frames, texts, the URL filter, stream order,
// de-chunking and the rebuilds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "libs/flv/FlvTags.h"
#include "libs/rtmprecord/CaptureFrame.h"
#include "libs/rtmprecord/FlvRebuild.h"
#include "libs/rtmprecord/RecordTexts.h"
#include "libs/rtmprecord/RecordingFiles.h"
#include "libs/rtmprecord/RtmpDechunk.h"
#include "libs/rtmprecord/StreamJoin.h"
#include "libs/rtmprecord/UrlFilter.h"
#include "platform/Files.h"
#include "tests/support/CaptureFrames.h"
#include "tests/support/RtmpChunks.h"
#include "tests/support/TestSupport.h"

using namespace ravelin;
using testsupport::BuildTcpFrame;
using testsupport::TFrameSpec;

namespace {
const uint8_t* U(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
}  // namespace

TEST(CaptureFrame, ReadsRealHeaderLengthsAndBoundsThePayload) {
  struct Case {
    bool timestamps;
    size_t ipOptions, fill;
  } cases[] = {{false, 0, 0}, {true, 0, 0}, {true, 8, 0}, {false, 0, 6}};
  for (const Case& c : cases) {
    TFrameSpec s;
    s.TcpTimestamps = c.timestamps;
    s.IpOptionBytes = c.ipOptions;
    s.EthernetFill = c.fill;
    s.Sequence = 0xfffffff0;
    s.Ack = 0x01020304;
    const std::string f = BuildTcpFrame(s, "GET /a");
    TFrame fr;
    ASSERT_TRUE(ParseFrame(U(f), f.size(), fr));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(fr.Payload), fr.PayloadLength), "GET /a")
        << c.timestamps << c.ipOptions << c.fill;
    EXPECT_EQ(fr.Sequence, 0xfffffff0u);
    EXPECT_EQ(fr.Ack, 0x01020304u);
    EXPECT_EQ(fr.SourcePort, 40000);
    EXPECT_EQ(fr.DestinationPort, 80);
  }
  // Cut by the snapshot: only the captured bytes count.
  const std::string f = BuildTcpFrame(TFrameSpec{}, std::string(100, 'x'));
  TFrame fr;
  ASSERT_TRUE(ParseFrame(U(f), f.size() - 40, fr));
  EXPECT_EQ(fr.PayloadLength, 60u);
  // Headers cut short, or not TCP over IPv4.
  EXPECT_FALSE(ParseFrame(U(f), 14 + 20 + 10, fr));
  std::string udp = f;
  udp[14 + 9] = 17;
  EXPECT_FALSE(ParseFrame(U(udp), udp.size(), fr));
  std::string bad = f;
  bad[14 + 20 + 12] = 0x10;  // TCP data offset 4 bytes
  EXPECT_FALSE(ParseFrame(U(bad), bad.size(), fr));
}

TEST(RecordTexts, FileNamesAndExtensionsFromUrls) {
  struct Case {
    const char* url;
    const char* name;
  } names[] = {
      {"http://h/v/clip.flv", "clip.flv"},
      {"http://h/a%20b.mp3;jsessionid=1", "a b.mp3"},
      {"http://h/get?x=1&file=a.flv", "get x=1"},
      {"http://h/dir/", "Media"},
      {"http://h/%2f..%2f..", "Media"},  // decodes to "/../..": the last part ".." is no name
      {"  http://h/x.mp4  ", "x.mp4"},
  };
  for (const Case& c : names) EXPECT_EQ(FileNameFromUrl(c.url), c.name) << c.url;
  EXPECT_EQ(FileNameFromUrl("http://h/" + std::string(150, 'a') + ".flv").size(), 100u);

  EXPECT_EQ(UrlExtension("http://h/clip.FLV?x=/a.b"), ".FLV");
  EXPECT_EQ(UrlExtension("http://h/clip"), "");
  EXPECT_EQ(UrlExtension("/a.b/c"), "");
  EXPECT_EQ(HexTextToInt("1A2b"), 0x1A20);  // lower case counts as 0
  EXPECT_EQ(HexTextToInt("FFFFFFFF"), -1);
  const uint8_t a[4] = {192, 168, 0, 7};
  EXPECT_EQ(AddressText(a), "192.168.0.7");
  // The capture library's form gives the adapter's own name; its own descriptions stay whole.
  EXPECT_EQ(AdapterOwnDescription("Network adapter 'eth0 Intel Pro' on local host"), "eth0 Intel Pro");
  EXPECT_EQ(AdapterOwnDescription("Linux netfilter log (NFLOG) interface"), "Linux netfilter log (NFLOG) interface");
  EXPECT_EQ(AdapterOwnDescription("Loopback device "), "Loopback device");
  EXPECT_EQ(AdapterOwnDescription("' on local host"), "' on local host");
  EXPECT_EQ(AdapterOwnDescription(""), "");
  char field[5];
  CopyField(field, sizeof field, "abcdefgh");
  EXPECT_STREQ(field, "abcd");
}

TEST(UrlFilter, DecisionsByExtensionContentTypeAndTaskCount) {
  TUrlFilter f;
  EXPECT_FALSE(f.NeedsRecording("http://h/a.flv", "video/x-flv", 0)) << "tables are empty before a start";
  f.BuildTables();
  struct Case {
    const char* url;
    const char* type;
    bool record;
  } cases[] = {
      {"http://h/clip.FLV?a=/b.c", "text/html", true},
      {"http://h/page.php", "video/x-flv", false},
      {"http://h/stream", "video/x-flv", true},
      {"http://h/stream", "Video/X-FLV", false},
      {"http://h/stream", "video/x-flv; charset=x", false},
      {"http://h/blob.bin", "application/octet-stream", true},
      {"http://h/blob.bin", "text/html", false},
      {"http://h/song.mp3", "", true},
      {"http://h/x", "application/smil;charset=utf-8", true},
      {"http://h/x", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(f.NeedsRecording(c.url, c.type, 0), c.record) << c.url << " " << c.type;
  EXPECT_FALSE(f.NeedsRecording("http://h/a.flv", "", 1000));
  EXPECT_TRUE(f.IsExcludedExtension(".ocx"));
  EXPECT_FALSE(f.IsMediaExtension(" "));
  EXPECT_TRUE(f.IsMediaExtension(".mp3"));
  EXPECT_FALSE(f.IsMediaExtension(" .mp3"));
}

TEST(UrlFilter, SiteListLinesAndMatching) {
  testsupport::TempDir dir;
  TUrlFilter f;
  std::string text;
  for (int i = 0; i < 250; ++i) text += "site" + std::to_string(i) + (i % 2 ? "\r\n" : "\n");
  testsupport::WriteWholeFile(dir.path() + "many", text);
  f.LoadSiteList(dir.path() + "many");
  EXPECT_EQ(f.Sites()[199], "site199");
  EXPECT_EQ(f.Sites()[1], "site1");
  testsupport::WriteWholeFile(dir.path() + "few", "VIDEO.Example\n" + std::string(150, 'z') + "\nTrail \n");
  f.LoadSiteList(dir.path() + "few");
  EXPECT_EQ(f.Sites()[3], "") << "later entries are emptied";
  EXPECT_EQ(f.Sites()[1].size(), 99u);
  f.LoadSiteList(dir.path() + "missing");
  EXPECT_EQ(f.Sites()[0], "VIDEO.Example") << "a missing file keeps the list";

  EXPECT_TRUE(f.MatchSiteList("cdn.video.example.org", ""));
  EXPECT_TRUE(f.MatchSiteList("other", "http://www.video.example/page"));
  EXPECT_FALSE(f.MatchSiteList("", "http://www.video.example/page")) << "no host, no match";
  EXPECT_TRUE(f.MatchSiteList(std::string(99, 'z') + ".host", ""));
  EXPECT_FALSE(f.MatchSiteList("trail.host", ""));
  EXPECT_TRUE(f.MatchSiteList("trail host", ""));
}

TEST(StreamJoin, OrderAcrossTheSequenceWrapAndOverlaps) {
  // Arrival order: the stream starts just below 2^32 and crosses it.
  std::string idx;
  const uint32_t seqs[] = {0xfffffc00, 0x00000400, 0xfffffc00, 0x00000000, 0x00000800};
  for (int i = 0; i < 5; ++i) idx += IndexEntryBytes(seqs[i], uint32_t(5 + i * 1024), 1024, 1076);
  std::vector<TIndexEntry> e = ParseIndex(U(idx), idx.size() + 7);  // a partial tail is ignored
  ASSERT_EQ(e.size(), 5u);
  EXPECT_EQ(e[1].Offset, 5u + 1024);
  EXPECT_EQ(e[1].Length, 1024u);
  EXPECT_EQ(e[1].PacketLength, 1076u);
  SortBySequence(e);
  const uint32_t want[] = {0xfffffc00, 0xfffffc00, 0, 0x400, 0x800};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(e[i].Sequence, want[i]) << i;

  TStreamJoiner j;
  uint32_t skip;
  EXPECT_EQ(j.Place(100, 10, skip), TStreamJoiner::Extend);
  EXPECT_EQ(j.Place(100, 10, skip), TStreamJoiner::Duplicate);
  EXPECT_EQ(j.Place(105, 10, skip), TStreamJoiner::Extend);
  EXPECT_EQ(skip, 5u);
  EXPECT_EQ(j.Place(200, 10, skip), TStreamJoiner::Gap);
  EXPECT_EQ(j.Next(), 210u);
  EXPECT_EQ(IndexEntryBytes(1, 0xABC, 9999, 0x1234).substr(4, 14), std::string("ABC\0\0\0\0\0" "9999\x12\x34", 14));
}

TEST(StreamJoin, IndexEntriesSpellPositionsInHexAndLengthsInDecimalPaddedWithNul) {
  const struct {
    uint32_t offset, length;
    const char* text;  // bytes 4-15 of the entry
  } cases[] = {
      {0, 0, "0\0\0\0\0\0\0\0" "0\0\0\0"},
      {0xF, 9, "F\0\0\0\0\0\0\0" "9\0\0\0"},
      {0x10, 10, "10\0\0\0\0\0\0" "10\0\0"},
      {0x5, 6, "5\0\0\0\0\0\0\0" "6\0\0\0"},
      {0xABCDEF, 999, "ABCDEF\0\0" "999\0"},
      {0x1000000, 1000, "1000000\0" "1000"},
      {0x89ABCDEF, 1460, "89ABCDEF" "1460"},
      {0xFFFFFFFF, 9999, "FFFFFFFF" "9999"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    const std::string e = IndexEntryBytes(0x01020304, c.offset, c.length, 1500);
    ASSERT_EQ(e.size(), kIndexEntrySize);
    EXPECT_EQ(e.substr(0, 4), "\x01\x02\x03\x04");
    EXPECT_EQ(e.substr(4, 12), std::string(c.text, 12));
    EXPECT_EQ(e.substr(16), "\x05\xDC");
    const std::vector<TIndexEntry> back = ParseIndex(reinterpret_cast<const uint8_t*>(e.data()), e.size());
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].Offset, c.offset);
    EXPECT_EQ(back[0].Length, c.length);
  }
}

TEST(RtmpDechunk, MessagesAtEveryCut) {
  using testsupport::RtmpMessageChunks;
  std::string body(300, 'v');
  for (size_t i = 0; i < body.size(); ++i) body[i] = char(i);
  std::string s = RtmpMessageChunks(2, 1, 0, 0, std::string("\0\0\x10\0", 4));  // chunk size 4096
  s += RtmpMessageChunks(6, 9, 40, 1, body, 4096);
  s += RtmpMessageChunks(4, 8, 0x1000000, 1, "aud", 4096);  // extended timestamp
  // A format-2 chunk: same stream, a new message with a delta of 20 and the old length/type.
  s += std::string("\x86\x00\x00\x14", 4) + body;
  for (size_t cut = 0; cut <= s.size(); cut += 7) {
    std::vector<std::tuple<int, uint32_t, std::string>> got;
    TRtmpDechunker d([&](const TRtmpMessage& m) {
      got.emplace_back(m.Type, m.Timestamp, std::string(reinterpret_cast<const char*>(m.Body), m.Length));
    });
    ASSERT_TRUE(d.Feed(U(s), cut));
    ASSERT_TRUE(d.Feed(U(s) + cut, s.size() - cut));
    ASSERT_EQ(got.size(), 4u) << cut;
    EXPECT_EQ(d.ChunkSize(), 4096u);
    EXPECT_EQ(got[1], std::make_tuple(9, 40u, body));
    EXPECT_EQ(got[2], std::make_tuple(8, 0x1000000u, std::string("aud")));
    EXPECT_EQ(got[3], std::make_tuple(9, 60u, body));
  }
  TRtmpDechunker bad(nullptr);
  EXPECT_FALSE(bad.Feed(U(std::string("\xC5xxxx")), 5)) << "a continuation on a stream never started";
}

TEST(FlvRebuild, RtmpStreamBecomesFlvWithOrWithoutSetChunkSize) {
  using testsupport::Amf0String;
  using testsupport::RtmpMessageChunks;
  const std::string meta = Amf0String("onMetaData") + std::string("\x08\0\0\0\0\0\0\x09", 8);
  std::string video(1000, '\x17');
  auto media = [&](uint32_t chunk) {
    std::string s = RtmpMessageChunks(5, 18, 0, 1, Amf0String("@setDataFrame") + meta, chunk);
    for (uint32_t t = 0; t < 10; ++t) s += RtmpMessageChunks(6, 9, t * 40, 1, video, chunk);
    return s;
  };
  // With a Set Chunk Size after some handshake noise.
  std::string withSize = std::string(3073, '\x03') + RtmpMessageChunks(2, 1, 0, 0, std::string("\0\0\x10\0", 4)) + media(4096);
  std::string flv;
  TFlvResult r = RtmpBytesToFlv(withSize, flv);
  EXPECT_EQ(r.Tags, 11);
  flv::TScan scan = flv::ScanBytes(U(flv), flv.size());
  EXPECT_TRUE(scan.Valid);
  EXPECT_EQ(scan.Tags, 11);
  EXPECT_EQ(scan.GoodLength, int64_t(flv.size()));
  EXPECT_EQ(scan.LastVideoTs, 360u);
  EXPECT_EQ(flv.find("@setDataFrame"), std::string::npos);

  // Recording that began after the Set Chunk Size: found through "onMetaData" and the retries.
  for (uint32_t chunk : {128u, 4096u, 1024u, 512u}) {
    r = RtmpBytesToFlv(std::string(50, 'x') + media(chunk), flv);
    EXPECT_EQ(r.Tags, 11) << chunk;
  }
}

TEST(FlvRebuild, TcpJoinTakesFramesWithHeaderOptionsAndSkipsAcknowledgementFill) {
  testsupport::TempDir dir;
  const std::string data = dir.path() + "d.svd", index = data + ".idx", out = dir.path() + "d.tmp";
  TRecordingFiles files;
  ASSERT_TRUE(files.Open(data, index, true));
  ASSERT_TRUE(files.WriteHeader(1));
  // Frames as Linux sends them: TCP timestamps, one with an IPv4 option too. Each piece is
  // indexed with its frame's IPv4 total length.
  const std::string pieces[] = {"first-", "second-", "third"};
  uint32_t seq = 5000;
  for (int i = 0; i < 3; ++i) {
    TFrameSpec shape;
    shape.Sequence = seq;
    shape.IpOptionBytes = i == 1 ? 8 : 0;
    const std::string frame = BuildTcpFrame(shape, pieces[i]);
    TFrame f;
    ASSERT_TRUE(ParseFrame(U(frame), frame.size(), f));
    ASSERT_TRUE(files.Append(f.Sequence, f.Payload, f.PayloadLength, f.IpTotalLength));
    seq += uint32_t(pieces[i].size());
    // An older recording stored the fill bytes of a pure acknowledgement as a piece of 6 bytes
    // in a packet of 40: not stream data.
    if (i == 0) ASSERT_TRUE(files.Append(seq, U(std::string(6, '\0')), 6, 40));
  }
  files.Close();
  const std::string indexBytes = testsupport::ReadWholeFile(index);
  auto e = ParseIndex(U(indexBytes), indexBytes.size());
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].PacketLength, 20u + 32 + 6);
  EXPECT_EQ(e[2].PacketLength, 28u + 32 + 7);
  SortBySequence(e);
  const TJoinResult r = JoinTcpStream(data, e, out);
  EXPECT_TRUE(r.Ok);
  EXPECT_FALSE(r.Gap);
  EXPECT_EQ(testsupport::ReadWholeFile(out), "first-second-third");
}

TEST(FlvRebuild, HttpBodyInOrderChunkedAndPrefixed) {
  testsupport::TempDir dir;
  const std::string data = dir.path() + "d", out = dir.path() + "o";
  // Builds a data file and index from segments given in arrival order.
  auto record = [&](const std::vector<std::pair<uint32_t, std::string>>& segs) {
    std::string d = "BRD\0\0", idx;
    d.resize(5);
    for (auto& [seq, bytes] : segs) {
      idx += IndexEntryBytes(seq, uint32_t(d.size()), uint32_t(bytes.size()), uint16_t(bytes.size() + 52));
      d += bytes;
    }
    testsupport::WriteWholeFile(data, d);
    auto e = ParseIndex(U(idx), idx.size());
    SortBySequence(e);
    return e;
  };
  // Out of order, with a retransmission of an early segment.
  auto e = record({{100, "ID3abc"}, {109, "ghi"}, {106, "def"}, {100, "ID3abc"}, {107, "efg"}});
  TJoinResult r = RebuildHttpBody(data, e, out);
  EXPECT_TRUE(r.Ok);
  EXPECT_FALSE(r.Gap);
  EXPECT_EQ(testsupport::ReadWholeFile(out), "ID3abcdefghi");
  // Chunked with the chunk lines cut across segments.
  e = record({{0, "2000\r\n"}, {6, std::string(8192, 'a') + "\r"}, {8199, "\n3\r"}, {8202, "\nFLV\r\n0\r\n\r\n"}});
  r = RebuildHttpBody(data, e, out);
  EXPECT_EQ(testsupport::ReadWholeFile(out), std::string(8192, 'a') + "FLV");
  // A lost segment is flagged; six bytes before "FLV" go.
  e = record({{0, "abcdefFLV"}, {9, "123"}, {20, "456"}});
  r = RebuildHttpBody(data, e, out);
  EXPECT_TRUE(r.Gap);
  EXPECT_EQ(testsupport::ReadWholeFile(out), "FLV123456");
  EXPECT_EQ(r.Written, 9);
  // The prefix and the FLV signature spread over several segments; a body of only ten bytes.
  e = record({{0, "ab"}, {2, "cdefF"}, {7, "L"}, {8, "V1"}, {10, "23"}});
  r = RebuildHttpBody(data, e, out);
  EXPECT_FALSE(r.Gap);
  EXPECT_EQ(testsupport::ReadWholeFile(out), "FLV123");
  EXPECT_EQ(r.Written, 6);
  e = record({{0, "abcdefFLV1"}});
  r = RebuildHttpBody(data, e, out);
  EXPECT_EQ(testsupport::ReadWholeFile(out), "FLV1");
  // Nine bytes are not enough to cut, and a body without the signature keeps its first bytes.
  e = record({{0, "abcdefFLV"}});
  r = RebuildHttpBody(data, e, out);
  EXPECT_EQ(testsupport::ReadWholeFile(out), "abcdefFLV");
  e = record({{0, "abcdefXLV123"}});
  r = RebuildHttpBody(data, e, out);
  EXPECT_EQ(testsupport::ReadWholeFile(out), "abcdefXLV123");
  EXPECT_EQ(r.Written, 12);
}

TEST(RecordingFiles, AWriteThatFailsIsReportedWhereverTheBytesAreWritten) {
  // A full disk (/dev/full refuses every write) under each way the recording and its rebuilds
  // write: the failure must come back to the caller, also when a writer thread wrote the block.
  if (!FileExists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  testsupport::TempDir dir;
  const std::string piece = testsupport::PatternBytes(1400, 9);
  // More than a few blocks of 256 KiB, so that blocks go out before the files are closed.
  constexpr int kPieces = 1000;
  TBlockWriter writer;
  const struct {
    const char* name;
    bool buffered;
    TBlockWriter* writer;
  } modes[] = {{"unbuffered", false, nullptr}, {"buffered", true, nullptr}, {"written by a writer thread", true, &writer}};
  for (const auto& m : modes) {
    SCOPED_TRACE(m.name);
    TRecordingFiles files;
    ASSERT_TRUE(files.Open("/dev/full", dir.path() + "full.idx", true, m.buffered, m.writer));
    files.WriteHeader(1);
    int refused = 0;
    for (int i = 0; i < kPieces; ++i)
      refused += !files.Append(uint32_t(i * piece.size()), U(piece), piece.size(), uint16_t(piece.size() + 52));
    const bool closed = files.Close();
    EXPECT_FALSE(closed);
    // Once a write is known to have failed, no append says it succeeded.
    if (!m.buffered) EXPECT_EQ(refused, kPieces);
    if (m.buffered && !m.writer) EXPECT_GT(refused, kPieces - 200);
  }

  // The rebuilds of a good recording into a full disk.
  const std::string data = dir.path() + "good.svd", index = data + ".idx";
  std::string stream = testsupport::RtmpMessageChunks(2, 1, 0, 0, std::string("\0\0\x10\0", 4));
  for (uint32_t ts = 0; stream.size() < 2'000'000; ts += 40)
    stream += testsupport::RtmpMessageChunks(6, 9, ts, 1, testsupport::PatternBytes(30000, ts), 4096);
  {
    TRecordingFiles files;
    ASSERT_TRUE(files.Open(data, index, true, true, &writer));
    ASSERT_TRUE(files.WriteHeader(1));
    for (size_t at = 0; at < stream.size(); at += 1448) {
      const std::string part = stream.substr(at, 1448);
      ASSERT_TRUE(files.Append(uint32_t(at), U(part), part.size(), uint16_t(part.size() + 52)));
    }
    ASSERT_TRUE(files.Close());
  }
  const auto entries = ReadSortedIndex(index);
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(testsupport::ReadWholeFile(data), std::string("BRD\x01\0", 5) + stream);
  EXPECT_FALSE(RebuildHttpBody(data, entries, "/dev/full").Ok);
  EXPECT_FALSE(JoinTcpStream(data, entries, "/dev/full").Ok);
  // The FLV is written beside its name first: that file is the full disk here.
  const std::string blocked = dir.path() + "blocked.flv";
  ASSERT_EQ(::symlink("/dev/full", (blocked + ".part").c_str()), 0);
  EXPECT_FALSE(RtmpRecordingToFlv(data, entries, blocked).Ok);
  EXPECT_FALSE(FileExists(blocked));
  // The same rebuild into a file makes the FLV of the stream.
  ASSERT_TRUE(RtmpRecordingToFlv(data, entries, dir.path() + "good.flv").Ok);
  std::string flv;
  RtmpBytesToFlv(stream, flv);
  EXPECT_TRUE(testsupport::ReadWholeFile(dir.path() + "good.flv") == flv);
}
