// The ASF GUID table, the header reader and the header completeness check, over vectors, real
// ffmpeg-made files and broken headers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/engine/AsfFormat.h"
#include "app/engine/DelvorThread.h"
#include "platform/Messages.h"
#include "tests/core/CoreFixture.h"
#include "tests/support/AsfMedia.h"

using namespace testsupport;

namespace {

// The result points into the string and copies nothing, so the string must stay alive and
// unchanged while the bytes are read.
const uint8_t* U(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// --- IsKnownAsfGuid ---------------------------------------------------------------------------

struct GuidCase {
  // The hex digits in the order in which the bytes stand in a file, not in the usual written form
  // of a GUID.
  const char* text;
  bool known;
};

// In a file the first three fields of a GUID are little-endian: the written 75B22630 is stored as
// 3026B275. The text must have exactly 32 digits in that order. Upper and lower case are equal,
// and blanks are not trimmed.
TEST(AsfGuid, TableCases) {
  const GuidCase cases[] = {
      {"3026b2758e66cf11a6d900aa0062ce6c", true},   // Header Object, file byte order
      {"3026B2758E66CF11A6D900AA0062CE6C", true},   // upper case
      {"3026b2758E66cf11A6d900aa0062CE6c", true},   // mixed case
      {"3626b2758e66cf11a6d900aa0062ce6c", true},   // Data Object
      {"75B22630668E11CFA6D900AA0062CE6C", false},  // Header Object in display order
      {"AD3B206B113FE448ACA8D7613DE2CFA7", true},   // Media Object Index Parameters
      {"E07D903515E4CF11A91700805F5C442B", true},   // Degradable JPEG Media
      {"F19E88FFEEADDA409E7198704BB928CE", true},   // the further GUID
      {"3026b2758e66cf11a6d900aa0062ce6", false},   // 31 digits
      {"3026b2758e66cf11a6d900aa0062ce6c0", false}, // 33 digits
      {"", false},
      {" 3026b2758e66cf11a6d900aa0062ce6", false},  // leading blank
      {"3026b2758e66cf11a6d900aa0062ce6c ", false}, // trailing blank (33 characters)
      {"136B1EDA59835040B398388E965BF00C", false},  // Web Stream Format: not in the table
      {"C0EF19BC4D5BCF11A8FD00805F5C442B", true},   // Video Media
      {"409E69F84D5BCF11A8FD00805F5C442B", true},   // Audio Media
  };
  for (const auto& c : cases) EXPECT_EQ(IsKnownAsfGuid(std::string(c.text)), c.known) << "\"" << c.text << "\"";
}

// The byte form reads 16 raw bytes and must agree with the text form, whose digits come out in
// upper case.
TEST(AsfGuid, BytesAndTextAgree) {
  EXPECT_EQ(AsfGuidText(kAsfHeaderObjectGuid.data()), "3026B2758E66CF11A6D900AA0062CE6C");
  EXPECT_TRUE(IsKnownAsfGuid(kAsfSimpleIndexObjectGuid.data()));
  uint8_t other[16] = {};
  EXPECT_FALSE(IsKnownAsfGuid(other));
}

// --- Header building for broken cases -------------------------------------------------------------

std::string Guid(const std::array<uint8_t, 16>& g) { return std::string(reinterpret_cast<const char*>(g.data()), 16); }

std::string Object(const std::array<uint8_t, 16>& g, const std::string& body) {
  std::string s = Guid(g);
  // The size field counts the whole object: 16 bytes of GUID, 8 of the size itself, then the body.
  // The 80-byte body of the file properties gives 104.
  PutLe64(s, 24 + body.size());
  return s + body;
}

// The file id of sixteen 0x11 bytes reads back as 32 times the digit 1, which the tests below
// compare with.
std::string FileProperties(uint64_t packets, uint32_t packetSize, uint64_t durationMs = 5000, uint64_t preroll = 3100) {
  std::string b(16, '\x11');  // file id
  PutLe64(b, 123456);         // file size
  PutLe64(b, 0);              // creation date
  PutLe64(b, packets);
  // ASF keeps durations in units of 100 ns, so 5000 ms are written as 50000000. The preroll is
  // stored in milliseconds and is not scaled.
  PutLe64(b, durationMs * 10000);
  PutLe64(b, durationMs * 10000);
  PutLe64(b, preroll);
  PutLe32(b, 2);
  // The smallest and the largest packet size are written as the same value, since all packets of
  // such a file have one size.
  PutLe32(b, packetSize);
  PutLe32(b, packetSize);
  PutLe32(b, 100000);
  return Object(kAsfFilePropertiesGuid, b);
}

// The length of the type-specific data stands 40 bytes into the body (16 + 16 + 8). BrokenHeaders
// overwrites it by that offset, so the order of the fields must stay. With its 4 bytes of data the
// object takes 82 bytes.
std::string StreamProperties(const std::array<uint8_t, 16>& type, int number) {
  std::string b = Guid(type);
  b += std::string(16, '\0');  // error correction type
  PutLe64(b, 0);
  PutLe32(b, 4);  // type-specific length
  PutLe32(b, 0);
  PutLe16(b, number);
  PutLe32(b, 0);
  b += "abcd";
  return Object(kAsfStreamPropertiesGuid, b);
}

std::string HeaderWith(const std::vector<std::string>& children, bool withData = true) {
  std::string body;
  // The child count and two fixed bytes follow the 24-byte object head, so the first child starts
  // at offset 30.
  PutLe32(body, static_cast<uint32_t>(children.size()));
  body += "\x01\x02";
  for (const auto& c : children) body += c;
  std::string h = Object(kAsfHeaderObjectGuid, body);
  // Appends only the 50-byte head of a Data Object: 24 bytes of GUID and size, 16 of file id, 8 of
  // packet count and 2 fixed bytes. Its size field speaks of 7 packets of 1000 bytes, whatever the
  // children say, and no packet follows.
  if (withData) {
    std::string d(16, '\x11');
    PutLe64(d, 7);
    d += "\x01\x01";
    std::string data = Guid(kAsfDataObjectGuid);
    PutLe64(data, 50 + 7 * 1000);
    h += data + d;
  }
  return h;
}

std::string GoodHeader() {
  // The Header Object comes to 30 + 104 + 82 + 82 = 298 bytes, and with the head of the Data
  // Object the string has 348.
  return HeaderWith({FileProperties(7, 1000), StreamProperties(kAsfAudioMediaGuid, 1),
                     StreamProperties(kAsfVideoMediaGuid, 2)});
}

TEST(AsfHeader, BuiltHeaderReadsItsFields) {
  const std::string h = GoodHeader();
  const TAsfHeaderInfo i = ReadAsfHeader(U(h), h.size());
  ASSERT_EQ(i.Status, arOk) << i.Error;
  EXPECT_EQ(i.PacketCount, 7u);
  EXPECT_FALSE(i.Broadcast);
  EXPECT_EQ(i.DurationMs(), 5000);
  EXPECT_EQ(i.Preroll, 3100u);
  EXPECT_EQ(i.MinPacketSize, 1000u);
  EXPECT_EQ(i.AudioStreamCount, 1);
  EXPECT_EQ(i.VideoStreamCount, 1);
  ASSERT_EQ(i.Streams.size(), 2u);
  EXPECT_EQ(i.Streams[1].Number, 2);
  // The file properties are the first child, right behind the 30 fixed bytes of the Header Object.
  EXPECT_EQ(i.FilePropertiesOffset, 30u);
  EXPECT_EQ(i.FileIdText, std::string(32, '1'));
  EXPECT_TRUE(i.HasDataObject);
  EXPECT_EQ(i.DataPacketCount, 7u);
  // The header length also covers the 50 bytes that open the Data Object, so it is the offset of
  // the first data packet: 298 + 50 = 348.
  EXPECT_EQ(i.HeaderLength, i.HeaderObjectSize + 50);
  EXPECT_EQ(i.DataObjectOffset, i.HeaderObjectSize);
}

// A packet count of all ones marks a broadcast and is accepted, although it exceeds 32 bits.
// Another count of that size, such as 1 << 32 in BrokenHeaders, is malformed.
TEST(AsfHeader, BroadcastCountIsAllOnes) {
  const std::string h = HeaderWith({FileProperties(~0ull, 1000)});
  const TAsfHeaderInfo i = ReadAsfHeader(U(h), h.size());
  ASSERT_EQ(i.Status, arOk) << i.Error;
  EXPECT_TRUE(i.Broadcast);
  // VLC's broadcasts set the low half only.
  const std::string low = HeaderWith({FileProperties(0xFFFFFFFFull, 1000)});
  const TAsfHeaderInfo j = ReadAsfHeader(U(low), low.size());
  ASSERT_EQ(j.Status, arOk) << j.Error;
  EXPECT_TRUE(j.Broadcast);
}

TEST(AsfHeader, UnknownObjectsAreSkippedBySize) {
  std::string odd(16, '\x5A');
  // The size of 40 covers the 24-byte head and the 16 bytes that follow.
  PutLe64(odd, 40);
  odd += std::string(16, '\x30');  // bytes that hold a known GUID inside an unknown object
  // A reader that searched for GUIDs byte by byte would find file properties here. One that steps
  // from object to object by size passes over them and takes the packet size 500 from the real
  // ones.
  std::memcpy(&odd[24], kAsfFilePropertiesGuid.data(), 16);
  const std::string h = HeaderWith({odd, FileProperties(3, 500)});
  const TAsfHeaderInfo i = ReadAsfHeader(U(h), h.size());
  ASSERT_EQ(i.Status, arOk) << i.Error;
  EXPECT_EQ(i.MinPacketSize, 500u);
}

// Each broken header gives its status, never a crash, a loop or a read past the bytes.
struct BrokenCase {
  // Only shown when a case fails.
  const char* name;
  std::string bytes;
  TAsfReadStatus status;
};

std::string WithChildSize(uint64_t size) {
  std::string child = FileProperties(3, 500);
  // Keeps the GUID and replaces the 8 bytes of size behind it. The child's real bytes stay, and
  // HeaderWith computes the outer size from them, so only the child's own claim is wrong.
  std::string s = child.substr(0, 16);
  PutLe64(s, size);
  child.replace(0, 24, s);
  return HeaderWith({child});
}

std::string WithHeaderSize(uint64_t size) {
  std::string h = GoodHeader();
  std::string s;
  PutLe64(s, size);
  // The size of the Header Object stands at offset 16, behind its GUID.
  h.replace(16, 8, s);
  return h;
}

TEST(AsfHeader, BrokenHeaders) {
  std::string twoProps = HeaderWith({FileProperties(3, 500), FileProperties(3, 500)});
  std::string badStream = StreamProperties(kAsfAudioMediaGuid, 1);
  // Only the low byte of the length changes, from 4 to 127. The data starts 78 bytes into an
  // object of 82, so 127 bytes would run far past its end.
  badStream[24 + 40] = '\x7F';  // type-specific length far past the object
  std::string badDataSize = GoodHeader();
  {
    std::string s;
    PutLe64(s, 10);
    // The Data Object starts where the Header Object ends, and its size is 16 bytes further on.
    // The value 10 is less than the 50 bytes of its fixed head.
    badDataSize.replace(GetLe64(badDataSize, 16) + 16, 8, s);
  }
  // The sizes sit at the limits: 23 is one below an object head, 29 one below the fixed part of
  // the Header Object, and 512000 is the largest packet size accepted. A child size close to 2^64
  // would wrap around when added to an offset and seem to fit. A header size of 100000 is only
  // truncated, as the rest could still arrive, while one of all ones is malformed.
  const BrokenCase cases[] = {
      {"empty", "", arNoHeader},
      {"not a header", std::string(100, 'x'), arNoHeader},
      {"child size 0", WithChildSize(0), arMalformed},
      {"child size 23", WithChildSize(23), arMalformed},
      {"child past its parent", WithChildSize(5000), arMalformed},
      {"child size wraps", WithChildSize(~0ull - 10), arMalformed},
      {"header size 0", WithHeaderSize(0), arMalformed},
      {"header size 29", WithHeaderSize(29), arMalformed},
      {"header size past the bytes", WithHeaderSize(100000), arTruncated},
      {"header size huge", WithHeaderSize(~0ull), arMalformed},
      {"no file properties", HeaderWith({StreamProperties(kAsfAudioMediaGuid, 1)}), arMalformed},
      {"two file properties", twoProps, arMalformed},
      {"packet size 0", HeaderWith({FileProperties(3, 0)}), arMalformed},
      {"packet size 512000", HeaderWith({FileProperties(3, 512000)}), arOk},
      {"packet size 512001", HeaderWith({FileProperties(3, 512001)}), arPacketTooLarge},
      {"packet count beyond 32 bits", HeaderWith({FileProperties(1ull << 32, 500)}), arMalformed},
      {"stream data past the object", HeaderWith({FileProperties(3, 500), badStream}), arMalformed},
      {"data object size below 50", badDataSize, arMalformed},
  };
  for (const auto& c : cases) {
    const TAsfHeaderInfo i = ReadAsfHeader(U(c.bytes), c.bytes.size());
    EXPECT_EQ(i.Status, c.status) << c.name << ": " << i.Error;
  }
}

TEST(AsfHeader, EveryCutIsTruncatedNeverOk) {
  const std::string h = GoodHeader();
  const size_t headerObject = static_cast<size_t>(GetLe64(h, 16));
  for (size_t n = 0; n < headerObject; ++n) {
    const std::string cut = h.substr(0, n);  // own buffer, so a read past it is caught
    const TAsfHeaderInfo i = ReadAsfHeader(U(cut), cut.size());
    // Any status but arOk will do, as the shortest cuts give another one than the longer: with no
    // bytes at all the result is arNoHeader.
    EXPECT_NE(i.Status, arOk) << "cut at " << n;
  }
  // Behind the Header Object the Data Object header is optional.
  const TAsfHeaderInfo i = ReadAsfHeader(U(h), headerObject);
  EXPECT_EQ(i.Status, arOk);
  EXPECT_FALSE(i.HasDataObject);
}

// --- Real files ----------------------------------------------------------------------------------

TEST(AsfHeader, FfmpegFile) {
  std::string err;
  // Asks for 3 seconds in packets of 3200 bytes. An empty result means the file could not be made,
  // and err then tells why.
  const std::string& f = FfmpegAsf(3, 3200, &err);
  ASSERT_FALSE(f.empty()) << err;
  const TAsfHeaderInfo i = ReadAsfHeader(U(f), f.size());
  ASSERT_EQ(i.Status, arOk) << i.Error;
  EXPECT_EQ(i.MinPacketSize, 3200u);
  EXPECT_EQ(i.AudioStreamCount, 1);
  EXPECT_EQ(i.VideoStreamCount, 1);
  ASSERT_TRUE(i.HasDataObject);
  EXPECT_EQ(i.DataPacketCount, i.PacketCount);
  EXPECT_GT(i.PacketCount, 3u);
  // The packets follow the header unit back to back and fill the Data Object.
  EXPECT_EQ(i.DataObjectSize, 50 + i.PacketCount * 3200);
  // Not an equality, because a file may go on behind its last packet.
  EXPECT_LE(i.HeaderLength + i.PacketCount * 3200, f.size());
  EXPECT_EQ(static_cast<uint8_t>(f[i.HeaderLength]), 0x82);  // a data packet starts there
  // The play duration covers the 3 s of content (ffmpeg adds the preroll to it).
  EXPECT_GE(i.DurationMs() - static_cast<int64_t>(i.Preroll), 2800);
  EXPECT_LE(i.DurationMs() - static_cast<int64_t>(i.Preroll), 3300);

  // Every object ffmpeg writes into the header is in the known table.
  size_t at = 30;
  // Walks the children of the Header Object by their sizes. Ending exactly on its last byte shows
  // that the sizes add up with no gap.
  while (at < i.HeaderObjectSize) {
    EXPECT_TRUE(IsKnownAsfGuid(U(f) + at)) << AsfGuidText(U(f) + at);
    at += static_cast<size_t>(GetLe64(f, at + 16));
  }
  EXPECT_EQ(at, i.HeaderObjectSize);
}

// A second packet size shows that the value is read from the file and does not just happen to
// match 3200.
TEST(AsfHeader, FfmpegFileOtherPacketSize) {
  std::string err;
  const std::string& f = FfmpegAsf(2, 1500, &err);
  ASSERT_FALSE(f.empty()) << err;
  const TAsfHeaderInfo i = ReadAsfHeader(U(f), f.size());
  ASSERT_EQ(i.Status, arOk) << i.Error;
  EXPECT_EQ(i.MinPacketSize, 1500u);
  EXPECT_EQ(i.DataObjectSize, 50 + i.PacketCount * 1500);
}

// --- Completeness check ----------------------------------------------------------------------------

std::string HChunk(const std::string& payload, uint8_t flags, uint32_t seq = 0) {
  // In the flags, 0x04 marks the first chunk of a header and 0x08 the last, so 0x0C is a header in
  // a single chunk and 0x00 one in the middle.
  return MmshChunk('H', payload, seq, flags);
}

// Unlike ReadAsfHeader, this check also waits for the head of the Data Object: at 298 bytes the
// Header Object is there in full, but only 348 count as complete.
TEST(AsfHeaderCheck, PlainHeaderAtEveryCut) {
  const std::string h = GoodHeader();
  for (size_t n = 0; n <= h.size(); ++n) {
    const std::string cut = h.substr(0, n);
    EXPECT_EQ(CheckAsfHeaderComplete(U(cut), cut.size()), n == h.size() ? ahComplete : ahIncomplete) << n;
  }
}

TEST(AsfHeaderCheck, OneChunkAndSeveralChunks) {
  const std::string h = GoodHeader();
  const std::string one = HChunk(h, 0x0C);
  for (size_t n = 0; n <= one.size(); ++n) {
    const std::string cut = one.substr(0, n);
    EXPECT_EQ(CheckAsfHeaderComplete(U(cut), cut.size()), n == one.size() ? ahComplete : ahIncomplete) << n;
  }
  // The three chunks carry 40, 100 and 208 bytes, so the first boundary falls inside the file
  // properties. The header must be put together from the payloads, without the chunk heads between
  // them.
  const std::string many = HChunk(h.substr(0, 40), 0x04, 0) + HChunk(h.substr(40, 100), 0x00, 1) +
                           HChunk(h.substr(140), 0x08, 2);
  for (size_t n = 0; n <= many.size(); ++n) {
    const std::string cut = many.substr(0, n);
    EXPECT_EQ(CheckAsfHeaderComplete(U(cut), cut.size()), n == many.size() ? ahComplete : ahIncomplete) << n;
  }
}

TEST(AsfHeaderCheck, BrokenChunksAreMalformed) {
  const std::string h = GoodHeader();
  // A middle chunk whose length is below its own extension header.
  std::string bad = HChunk(h.substr(0, 40), 0x04) + "$H";
  PutLe16(bad, 3);
  // Enough bytes follow that the verdict must come from the bad length and not from missing data.
  bad += std::string(20, '\0');
  EXPECT_EQ(CheckAsfHeaderComplete(U(bad), bad.size()), ahMalformed);
  // More chunks than any header takes.
  std::string endless = HChunk(h.substr(0, 40), 0x04);
  // No chunk carries the flag for the last one, so waiting for it would never end. The limit on
  // the number of chunks turns this into an error.
  for (int k = 0; k < kAsfHeaderChunkSteps + 5; ++k) endless += HChunk("x", 0x00, k + 1);
  EXPECT_EQ(CheckAsfHeaderComplete(U(endless), endless.size()), ahMalformed);
  // A Header Object size below its fixed part.
  std::string tiny = WithHeaderSize(5);
  EXPECT_EQ(CheckAsfHeaderComplete(U(tiny), tiny.size()), ahMalformed);
}

// --- The connection's wrappers -----------------------------------------------------------------------

class AsfWrapperTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    ti = AddPlain("mms://127.0.0.1/clip.asf");
    // One connection in the running state. Connection number 1 belongs to ConnLogs[0], and the
    // tests look there to see whether a bad header ended it.
    Task(ti).ConnLogs.assign(1, SavePellDownLog{});
    Task(ti).ConnLogs[0].ConnState = csRunning;
    th.TaskIndex = ti;
    th.ConnectionNo = 1;
    th.StartMode = 1;
  }
  int ti = 0;
  TDelvorThread th;
};

TEST_F(AsfWrapperTest, ParseSetsTheChosenSet) {
  const std::string h = GoodHeader();
  // The last argument chooses which of the task's two sets of header fields is filled. With 2, the
  // first set and the file id must stay as they were.
  ASSERT_EQ(ParseAsfHeader(th, U(h), static_cast<int32_t>(h.size()), 2), arOk);
  const DownTaskInfo& t = Task(ti);
  EXPECT_EQ(t.AsfPacketCount2, 7);
  EXPECT_EQ(t.AsfDataPacketSize2, 1000);
  EXPECT_EQ(t.AsfPreroll2, 3100);
  EXPECT_EQ(t.TimeLength2, 5000);
  EXPECT_EQ(t.AsfAudioStreamCount2, 1);
  EXPECT_EQ(t.AsfVideoStreamCount2, 1);
  EXPECT_EQ(t.AsfHeaderLength2, static_cast<int32_t>(h.size()));
  EXPECT_EQ(t.AsfPacketCount, 0);  // set 1 untouched
  EXPECT_EQ(t.AsfFileId, "");
  EXPECT_EQ(th.AsfHeaderSeen, 1);
  EXPECT_EQ(t.ConnLogs[0].ConnState, csRunning);
}

TEST_F(AsfWrapperTest, BroadcastAndAddedRange) {
  th.StartMode = 3;
  // A value the header cannot produce: it has one audio stream, so a 9 that survives proves the
  // count was not written.
  Task(ti).AsfAudioStreamCount = 9;
  const std::string h = HeaderWith({FileProperties(~0ull, 800), StreamProperties(kAsfAudioMediaGuid, 1)});
  ASSERT_EQ(ParseAsfHeader(th, U(h), static_cast<int32_t>(h.size()), 1), arOk);
  // The all-ones count is not stored as a number. The task gets 0 packets and is marked as a live
  // stream instead.
  EXPECT_EQ(Task(ti).AsfPacketCount, 0);
  EXPECT_EQ(Task(ti).LiveStream, 1);
  EXPECT_EQ(Task(ti).AsfAudioStreamCount, 9);  // start mode 3 keeps the counts
  EXPECT_EQ(Task(ti).AsfHeaderLength, static_cast<int32_t>(h.size()));
  EXPECT_EQ(Task(ti).AsfFileId, std::string(32, '1'));
}

TEST_F(AsfWrapperTest, BadHeaderFailsTheConnection) {
  // 600000 bytes are above the limit of 512000. The connection fails, and neither the packet size
  // nor the mark for a header seen is written.
  const std::string h = HeaderWith({FileProperties(3, 600000)});
  EXPECT_EQ(ParseAsfHeader(th, U(h), static_cast<int32_t>(h.size()), 1), arPacketTooLarge);
  EXPECT_EQ(Task(ti).ConnLogs[0].ConnState, csFailed);
  EXPECT_EQ(Task(ti).AsfDataPacketSize, 0);
  EXPECT_EQ(th.AsfHeaderSeen, 0);
}

TEST_F(AsfWrapperTest, MalformedChunksEndTheStep) {
  std::vector<UINT> got;
  const HWND sock = AllocateHWnd([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
  // The check ends the step by posting to this window's thread, so the connection needs a real
  // window. Its handler has nothing to do.
  th.SocketWindow = sock;
  std::string endless = HChunk(GoodHeader().substr(0, 40), 0x04);
  for (int k = 0; k < kAsfHeaderChunkSteps + 5; ++k) endless += HChunk("x", 0x00, k + 1);
  EXPECT_FALSE(HasCompleteAsfHeader(th, U(endless), static_cast<int32_t>(endless.size())));
  EXPECT_EQ(Task(ti).ConnLogs[0].ConnState, csFailed);
  // The WM_QUIT went to the socket's thread (ours): the next loop run ends at once.
  EXPECT_EQ(MessageLoop(), 0);
  DeallocateHWnd(sock);
  const std::string h = GoodHeader();
  // After the failure, the same connection object still recognises a complete header.
  EXPECT_TRUE(HasCompleteAsfHeader(th, U(h), static_cast<int32_t>(h.size())));
}

}  // namespace

namespace {
// A stream whose properties stand inside an extended stream properties object (header extension).
TEST(AsfHeader, StreamInsideHeaderExtension) {
  const std::string h = ReadWholeFile(SourcePath("tests/fuzz/corpus/asfheader/extended_streams"));
  const TAsfHeaderInfo i = ReadAsfHeader(U(h), h.size());
  ASSERT_EQ(i.Status, arOk) << i.Error;
  EXPECT_EQ(i.AudioStreamCount, 1);
  EXPECT_EQ(i.VideoStreamCount, 1);
  ASSERT_EQ(i.Streams.size(), 2u);
  // Number is the stream number written in the file and not the place in the list: the first entry
  // has number 3.
  EXPECT_EQ(i.Streams[0].Number, 3);
  EXPECT_EQ(i.Streams[0].Kind, askVideo);
}
}  // namespace
