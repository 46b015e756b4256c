// The byte layers of MMS over HTTP: the reply header scanner, the stream header in a reply
// body, the chunk reader at every cut point, and the request texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/protocols/wms/MmshFraming.h"
#include "app/protocols/wms/MmshSession.h"
#include "tests/support/AsfMedia.h"

using namespace testsupport;

namespace {

// The pointer borrows the string's buffer, so it is valid only while that string lives. A
// temporary passed here lasts until the end of the full expression that holds the call.
const uint8_t* U(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// --- Reply header ----------------------------------------------------------------------------

TMmshReplyInfo Scan(const std::string& reply, size_t* used = nullptr, bool* stopped = nullptr) {
  // A fresh scanner gets the whole reply in a single Feed, so nothing carries over between calls.
  // The two out parameters may be null, which lets a caller ask for the facts alone.
  TMmshReplyScanner s;
  const size_t n = s.Feed(U(reply), reply.size());
  if (used) *used = n;
  if (stopped) *stopped = s.Stopped();
  return s.Info();
}

TEST(MmshReplyScanner, ReadsTheFactsOfTheHeader) {
  size_t used = 0;
  const std::string head =
      "HTTP/1.0 200 OK\r\nPragma: no-cache,features=\"broadcast,playlist\"\r\nContent-Length: 5000\r\n\r\n";
  // The four bytes after the blank line stand for the start of a body. Feed must report
  // head.size() as used, because the caller goes on reading the body from that offset.
  const TMmshReplyInfo i = Scan(head + "$H..", &used);
  EXPECT_TRUE(i.Complete);
  EXPECT_TRUE(i.StatusOk);
  EXPECT_TRUE(i.Broadcast);
  EXPECT_EQ(i.ContentLength, 5000);
  EXPECT_EQ(used, head.size());
  EXPECT_FALSE(Scan("HTTP/1.0 200 OK\r\nPragma: features=\"seekable,stridx\"\r\n\r\n").Broadcast);
}

// The last column values show what counts as a bad length: text that is no number, and
// 99999999999, which does not fit in 32 bits. The icy row also has leading blanks and lower case,
// and must still be recognised.
TEST(MmshReplyScanner, LinesThatEndTheSession) {
  const struct {
    const char* reply;
    bool ok, acceptRanges, icy, badLength;
  } cases[] = {
      {"HTTP/1.1 302 Moved Temporarily\r\nLocation: http://x/\r\n\r\n", false, false, false, false},
      {"HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\nContent-Length: 10\r\n\r\n", true, true, false, false},
      {"  icy 404 Resource Not Available\r\n\r\n", false, false, true, false},
      {"HTTP/1.1 200 OK\r\nContent-Length: lots\r\n\r\n", true, false, false, true},
      {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n", true, false, false, true},
  };
  for (const auto& c : cases) {
    bool stopped = false;
    const TMmshReplyInfo i = Scan(c.reply, nullptr, &stopped);
    EXPECT_EQ(i.StatusOk, c.ok) << c.reply;
    EXPECT_EQ(i.AcceptRanges, c.acceptRanges) << c.reply;
    EXPECT_EQ(i.Icy404, c.icy) << c.reply;
    EXPECT_EQ(i.BadContentLength, c.badLength) << c.reply;
    // The 302 row expects no stop: a status other than 200 clears StatusOk, but by itself it does
    // not stop the scanner.
    EXPECT_EQ(stopped, c.acceptRanges || c.icy || c.badLength) << c.reply;
  }
  // The content-length test does not trim: a leading blank is another header.
  EXPECT_EQ(Scan("HTTP/1.1 200 OK\r\n Content-Length: 10\r\n\r\n").ContentLength, 0);
}

TEST(MmshReplyScanner, ALineCutByTheReceiveIsReadWhole) {
  const std::string head = "HTTP/1.0 200 OK\r\nContent-Length: 5000\r\nPragma: features=\"broadcast\"\r\n\r\nBODY";
  for (size_t cut = 1; cut < head.size(); ++cut) {
    TMmshReplyScanner s;
    size_t used = s.Feed(U(head), cut);
    // When the cut falls within the last four bytes or just before them, the first Feed already
    // completes the header and its own count stands. For an earlier cut the total is the bytes of
    // the first piece plus what the second Feed took.
    if (!s.Info().Complete) used = cut + s.Feed(U(head) + cut, head.size() - cut);
    ASSERT_TRUE(s.Info().Complete) << cut;
    EXPECT_EQ(s.Info().ContentLength, 5000) << cut;
    EXPECT_TRUE(s.Info().Broadcast) << cut;
    EXPECT_EQ(used, head.size() - 4) << cut;
  }
}

// --- Stream header in a body -----------------------------------------------------------------

// A header unit of `size` bytes: the Header Object GUID, its size, filler, the Data Object's 50.
std::string HeaderUnit(size_t objectSize) {
  // The length 16 is given because the GUID contains zero bytes; built from a plain C string it
  // would end at the first of them.
  std::string h("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
  PutLe64(h, objectSize);
  // The object size counts its own GUID and size field, so the filler brings the whole object up
  // to objectSize. A value below 24 would cut those fields off instead.
  h.resize(objectSize, 'h');
  h += std::string("\x36\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
  // 48 bytes here and the two below make the 50 bytes of the Data Object's start: 16 of GUID, 32
  // of filler, 2 at the end. HeaderUnit(5000) is therefore 5050 bytes long.
  h.resize(objectSize + 48, 'd');
  h += "\x01\x01";
  return h;
}

TEST(MmshBodyHeader, BareAndChunkedForms) {
  const std::string unit = HeaderUnit(5000);
  // Bare, with data behind it.
  std::string body = unit + std::string(950, '\x82');
  TBodyHeader h = FindBodyHeader(U(body), body.size());
  ASSERT_EQ(h.Status, TBodyHeaderStatus::kComplete);
  EXPECT_EQ(h.Header.size(), 5050u);
  EXPECT_EQ(h.Consumed, 5050u);
  EXPECT_FALSE(h.Framed);
  // One byte less than the unit must ask for more data rather than hand out a short header.
  EXPECT_EQ(FindBodyHeader(U(body), 5049).Status, TBodyHeaderStatus::kIncomplete);
  // One chunk (flags 0x0C), three chunks (0x04, 0x00, 0x08), two chunks, a packet-pair probe
  // before it: the assembly is the header unit each time, the chunk heads left out.
  const std::vector<std::vector<std::pair<size_t, uint8_t>>> layouts = {
      {{5050, 0x0C}}, {{2000, 0x04}, {2000, 0x00}, {1050, 0x08}}, {{3000, 0x04}, {2050, 0x08}}};
  for (const auto& layout : layouts) {
    // The probe comes ahead of the header chunks, so its bytes count in Consumed but must not
    // appear in Header.
    std::string chunks = MmshChunk('P', "probe", 0, 0);
    // The lengths of a layout must add up to 5050, for example 2000 + 2000 + 1050; otherwise the
    // chunks would not carry the whole unit.
    size_t at = 0;
    for (const auto& [len, flags] : layout) {
      chunks += MmshChunk('H', unit.substr(at, len), 0, flags);
      at += len;
    }
    // Taken before the data chunk is appended: Consumed has to stop here, so that the data chunk
    // is left for the chunk reader.
    const size_t headerEnd = chunks.size();
    chunks += MmshChunk('D', std::string(100, '\x82'), 0, 0);
    h = FindBodyHeader(U(chunks), chunks.size());
    ASSERT_EQ(h.Status, TBodyHeaderStatus::kComplete) << layout.size();
    EXPECT_TRUE(h.Header == std::vector<uint8_t>(unit.begin(), unit.end())) << layout.size();
    EXPECT_EQ(h.Consumed, headerEnd);
    EXPECT_TRUE(h.Framed);
    EXPECT_EQ(FindBodyHeader(U(chunks), headerEnd - 1).Status, TBodyHeaderStatus::kIncomplete);
  }
}

TEST(MmshBodyHeader, MalformedBodies) {
  // The chunk is whole and flagged as a complete header, so its content alone makes it malformed;
  // waiting for more bytes could not help.
  std::string noGuid = MmshChunk('H', std::string(100, 'x'), 0, 0x0C);
  std::string tiny = HeaderUnit(5000);
  tiny.replace(16, 8, std::string(8, '\0'));  // an object size of 0
  std::string ended = "$E" + std::string("\x08\x00", 2) + std::string(8, '\0');
  for (const std::string& b : {noGuid, tiny, ended, std::string("HTTP/1.0 200 OK")})
    EXPECT_EQ(FindBodyHeader(U(b), b.size()).Status, TBodyHeaderStatus::kMalformed) << b.substr(0, 8);
}

// --- Chunk reader ------------------------------------------------------------------------------

struct Units : TMmshUnitSink {
  std::vector<std::string> got;
  // No unit count equals -1, so by default the sink takes everything.
  int stopAt = -1;
  bool OnUnit(const TMmshUnit& u) override {
    // Each unit is kept as one letter for its kind followed by its payload. The index relies on
    // the enumerators having the values 0, 1 and 2 in the order header, packet, end. A null
    // payload is replaced by an empty string's buffer, since std::string must not be built from a
    // null pointer.
    got.push_back(std::string(1, "HPE"[static_cast<int>(u.Kind)]) + std::string(reinterpret_cast<const char*>(u.Payload ? u.Payload : U("")), u.Length));
    // The unit that brings the count to stopAt is already stored when false is returned, so got
    // includes it.
    return static_cast<int>(got.size()) != stopAt;
  }
};

TEST(MmshChunkReader, EveryCutGivesTheSameUnits) {
  std::string stream;
  std::vector<std::string> want;
  // 40 data chunks: more than any per-event limit, all handled.
  for (int k = 0; k < 40; ++k) {
    const std::string packet = "\x82" + std::string(1, '\0') + std::string(1, '\0') + std::string(20 + k, 'a' + k % 26);
    // Odd rounds use D and even rounds P, yet both must come out as packets: the "P" put into want
    // is the unit's letter, not the chunk's.
    stream += MmshChunk(k % 2 ? 'D' : 'P', packet, k, 0);
    want.push_back("P" + packet);
  }
  // The literal is split because D is a hex digit and would be read as part of the escape. The
  // length 0x0B is 11: 8 extension bytes plus the 3 of "xyz".
  stream += "\xA4" "D" + std::string("\x0B\x00", 2) + std::string(8, '\0') + "xyz";  // 0xA4 0x44 data
  want.push_back("Pxyz");
  stream += MmshChunk('C', "stream change", 0, 0);  // carries no media: skipped
  stream += "$D" + std::string("\x03\x00", 2) + "abc";  // shorter than its extension: no packet
  const size_t endAt = stream.size();
  stream += "$E" + std::string("\x08\x00", 2) + std::string(8, '\0');
  want.push_back("E");
  stream += MmshChunk('D', "after the end", 0, 0);
  for (size_t cut = 1; cut < stream.size(); cut += 7) {
    TMmshChunkReader r;
    Units u;
    const TMmshFeed first = r.Feed(U(stream), cut, u);
    // The cuts are 7 apart, so the first one beyond endAt lies at most 7 bytes into the 12-byte
    // end chunk. The reader must therefore stop before that chunk has arrived whole.
    EXPECT_EQ(first, cut > endAt ? TMmshFeed::kStopped : TMmshFeed::kMore) << cut;
    if (first == TMmshFeed::kMore) r.Feed(U(stream) + cut, stream.size() - cut, u);
    // Comparing the full list also proves that the chunk after the end gave no unit.
    EXPECT_EQ(u.got, want) << cut;
  }
}

TEST(MmshChunkReader, BarePacketsAndBadData) {
  const std::string p1 = "\x82" + std::string(2, '\0') + std::string(27, '1');
  const std::string p2 = "\x82" + std::string(2, '\0') + std::string(27, '2');
  TMmshChunkReader r;
  // It has to match the packets built above: 1 + 2 + 27 = 30 bytes. The 70 bytes fed below then
  // split into two packets and 10 bytes carried over.
  r.SetBarePacketSize(30);
  Units u;
  const std::string data = p1 + p2 + p1.substr(0, 10);
  EXPECT_EQ(r.Feed(U(data), data.size(), u), TMmshFeed::kMore);
  EXPECT_EQ(u.got.size(), 2u);
  EXPECT_EQ(r.Carried(), 10u);
  // The end after a cut packet: the cut rest gives no packet.
  const std::string end = "$E" + std::string("\x08\x00", 2) + std::string(8, '\0');
  Units after;
  TMmshChunkReader r2;
  r2.SetBarePacketSize(30);
  const std::string tail = p1.substr(0, 10);
  r2.Feed(U(tail), tail.size(), after);
  // ... the rest of the packet comes, then the end.
  const std::string rest = p1.substr(10) + end;
  EXPECT_EQ(r2.Feed(U(rest), rest.size(), after), TMmshFeed::kStopped);
  // The two units are the packet joined from 10 and 20 bytes, and the end.
  EXPECT_EQ(after.got.size(), 2u);
  // Bytes that are neither a chunk nor a packet, and bare packets of an unknown size.
  for (const std::string& bad : {std::string("HTTP/1.0 200 OK"), std::string("\x82\x00\x01", 3) + "xxxx"}) {
    TMmshChunkReader b;
    b.SetBarePacketSize(30);
    Units none;
    EXPECT_EQ(b.Feed(U(bad), bad.size(), none), TMmshFeed::kBadData);
    EXPECT_TRUE(none.got.empty());
  }
  // No packet size is set on this reader, so the same p1 that was a good packet above is now bad
  // data.
  TMmshChunkReader unknown;
  Units none;
  EXPECT_EQ(unknown.Feed(U(p1), p1.size(), none), TMmshFeed::kBadData);
}

TEST(MmshChunkReader, ASinkThatStopsDropsTheRest) {
  std::string stream;
  for (int k = 0; k < 5; ++k) stream += MmshChunk('D', std::string(10, 'a' + k), k, 0);
  TMmshChunkReader r;
  Units u;
  u.stopAt = 2;
  EXPECT_EQ(r.Feed(U(stream), stream.size(), u), TMmshFeed::kStopped);
  EXPECT_EQ(u.got.size(), 2u);
  // The three chunks after the stop are discarded, not kept for a later Feed.
  EXPECT_EQ(r.Carried(), 0u);
}

// --- Requests ----------------------------------------------------------------------------------

TEST(MmshRequest, HeaderAndPlayForms) {
  TMmshRequestParams p;
  p.UrlPath = "/my clip~1.asf";
  p.Host = "media.example";
  const std::string head = BuildMmshRequest(p);
  EXPECT_EQ(head.substr(0, head.find("\r\n")), "GET /my%20clip%7E1.asf HTTP/1.1");
  EXPECT_NE(head.find("\r\nPragma: no-cache,rate=1.000000,stream-time=0\r\n"), std::string::npos);
  EXPECT_NE(head.find("\r\nPragma: packet-pair-experiment=1\r\n"), std::string::npos);
  EXPECT_EQ(head.find("Referer"), std::string::npos);
  EXPECT_EQ(head.substr(head.size() - 4), "\r\n\r\n");
  // The same p is changed step by step, so PlayForm, the stream time and the referer stay set in
  // the requests that follow.
  p.PlayForm = true;
  p.StreamTime = 120000;
  p.StreamCount = 2;
  p.Referer = "http://page/";
  const std::string play = BuildMmshRequest(p);
  EXPECT_EQ(play.substr(0, play.find("\r\n")), "GET /my%20clip%7E1.asf HTTP/1.0");
  EXPECT_NE(play.find("\r\nPragma: no-cache,rate=1.000000,stream-time=120000\r\n"), std::string::npos);
  // Two streams give the entries 1 and 2, with a blank after each one, the last included.
  EXPECT_NE(play.find("\r\nPragma: stream-switch-entry=ffff:1:0 ffff:2:0 \r\n"), std::string::npos);
  EXPECT_NE(play.find("\r\nReferer: http://page/\r\n"), std::string::npos);
  p.StreamCount = 0;
  const std::string none = BuildMmshRequest(p);
  // With no streams both lines are still sent, the count first and the entry line empty.
  EXPECT_NE(none.find("\r\nPragma: stream-switch-count=0\r\nPragma: stream-switch-entry=\r\n"), std::string::npos);
  p.ProxiedUrl = "media.example:8080/a b.asf";
  const std::string proxied = BuildMmshRequest(p);
  // The proxied address takes the place of UrlPath in the request line and is escaped too;
  // HTTP/1.0 remains because PlayForm is still on.
  EXPECT_EQ(proxied.substr(0, proxied.find("\r\n")), "GET http://media.example:8080/a%20b.asf HTTP/1.0");
}

TEST(MmshRequest, LocalPlayerAddresses) {
  EXPECT_TRUE(IsLocalPlayerUrl("http://127.0.0.1:18988/channel"));
  EXPECT_TRUE(IsLocalPlayerUrl("http://127.0.0.1:8902/"));
  // Those characters reach to the fourth digit of the port, so 89015 is seen as 8901.
  EXPECT_TRUE(IsLocalPlayerUrl("http://127.0.0.1:89015/x"));  // only the first 21 characters count
  EXPECT_FALSE(IsLocalPlayerUrl("http://127.0.0.1:8903/"));
  // The match is on the text of the address, so another name for the same machine does not count.
  EXPECT_FALSE(IsLocalPlayerUrl("http://localhost:8902/"));
  TMmshRequestParams p;
  p.UrlPath = "/";
  p.Host = "127.0.0.1";
  const std::string r = BuildLocalPlayerRequest(p);
  // The whole text is compared, which fixes the order of the header lines as well as their values.
  EXPECT_EQ(r, "GET / HTTP/1.1\r\nAccept: */*\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\n"
               "Connection: Keep-Alive\r\nPragma: no-cache\r\nHost: 127.0.0.1\r\nAccept-Language: zh-CN, *;q=0.1\r\n\r\n");
}

}  // namespace
