// ParsePacket's branches frame by frame, and the stream table's lookups and limits.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/Files.h"
#include "sniffer/core/SnifferEngine.h"
#include "sniffer/core/SnifferMessages.h"
#include "tests/support/CaptureFrames.h"
#include "tests/support/NoticeWindow.h"
#include "tests/support/RtmpChunks.h"
#include "tests/support/TestSupport.h"

using namespace sniffer;
using testsupport::TFrameSpec;

namespace {

const uint8_t kClient[4] = {10, 0, 0, 2}, kServer[4] = {10, 0, 0, 1};

TFrameSpec FromClient(uint16_t sport, uint16_t dport, uint32_t seq, uint32_t ack) {
  TFrameSpec s;
  std::memcpy(s.Source, kClient, 4);
  std::memcpy(s.Destination, kServer, 4);
  s.SourcePort = sport;
  s.DestinationPort = dport;
  s.Sequence = seq;
  s.Ack = ack;
  return s;
}
TFrameSpec FromServer(uint16_t sport, uint16_t dport, uint32_t seq, uint32_t ack) {
  TFrameSpec s = FromClient(sport, dport, seq, ack);
  std::memcpy(s.Source, kServer, 4);
  std::memcpy(s.Destination, kClient, 4);
  return s;
}

class PacketParser : public ::testing::Test {
 protected:
  void SetUp() override {
    TSnifferSettings s;
    s.SaveFolder = dir.path();
    engine.SetSettings(s);
    engine.DatePrefix = "d";
    ForceDirectories(engine.TempFolder());
  }
  void Feed(const TFrameSpec& frame, const std::string& payload) {
    const std::string f = testsupport::BuildTcpFrame(frame, payload);
    engine.ParsePacket(win.Handle(), reinterpret_cast<const uint8_t*>(f.data()), f.size());
  }
  void SetSwf(bool on) {
    TSnifferSettings s = engine.Settings();
    s.AllowRipswf = on ? 1 : 0;
    engine.SetSettings(s);
  }
  std::string Get(const std::string& path) { return "GET " + path + " HTTP/1.1\r\nHost: h.example\r\n\r\n"; }
  testsupport::TempDir dir;
  testsupport::TNoticeWindow win;
  TSnifferEngine engine;
};

}  // namespace

TEST_F(PacketParser, RequestsMakeRecordsByTheirExtension) {
  struct TCase {
    const char* Path;
    bool Swf;
    const char* Extension;  // "" = no record
  } cases[] = {
      {"/a/clip.mp4?start=10&x=y.flv", false, ".MP4"}, {"/a/CLIP.Flv", false, ".FLV"}, {"/a/s.m4a", false, ".M4A"},
      {"/a/movie.swf", false, ""},  {"/a/movie.swf", true, ".SWF"},  {"/a/page.html", false, ""},
      {"/a/noext", false, ""},
  };
  uint16_t port = 41000;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Path);
    SetSwf(c.Swf);
    const int before = engine.Streams.Count();
    Feed(FromClient(port++, 80, 100, 1), Get(c.Path));
    if (!*c.Extension) {
      EXPECT_EQ(engine.Streams.Count(), before);
      continue;
    }
    ASSERT_EQ(engine.Streams.Count(), before + 1);
    const TStreamRecord& r = engine.Streams.Record(before + 1);
    const std::string name = r.OutputName;
    EXPECT_EQ(name.substr(name.size() - 4), c.Extension);
    EXPECT_EQ(std::string(r.Url), std::string("http://h.example") + c.Path);
    EXPECT_EQ(r.ExpectedAck, 100u + Get(c.Path).size());
    EXPECT_EQ(r.State, kStreamCapturing);
  }
  EXPECT_EQ(win.Of(WM_URL_SEEN).size(), 7u);
}

TEST_F(PacketParser, ReplyContentTypesAreCaseSensitiveAndMayCarryParameters) {
  struct TCase {
    const char* Type;
    bool Record;
  } cases[] = {{"Content-Type: video/mp4; codecs=avc1", true}, {"content-type: video/mp4", false},
               {"Content-Type: video/x-flv", true},            {"Content-Type: text/html", false},
               {"Content-Type: audio/x-mpeg", true}};
  uint16_t port = 42000;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Type);
    const int before = engine.Streams.Count();
    Feed(FromServer(80, port++, 5000, 77), "HTTP/1.1 200 OK\r\n" + std::string(c.Type) + "\r\n\r\nbody");
    EXPECT_EQ(engine.Streams.Count(), before + (c.Record ? 1 : 0));
  }
  // A reply of another type whose body starts an FLV's metadata is an FLV without a URL.
  const char kFlvStart[] = "FLV\x01\x05\0\0\0\x09\0\0\0\0\x12\0\0\0\0\0\0\0\0\0\0\x02\0\x0aonMetaData";
  Feed(FromServer(80, 42100, 9000, 5), "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n" +
                                           std::string(kFlvStart, sizeof kFlvStart - 1));
  ASSERT_EQ(engine.Streams.Count(), 4);
  const TStreamRecord& r = engine.Streams.Record(4);
  EXPECT_STREQ(r.Url, "");
  EXPECT_STREQ(r.OutputName, "d-4.FLV");
  EXPECT_EQ(r.ExpectedAck, 5u);
}

TEST_F(PacketParser, LookupsUseTheAcknowledgementOnlyForHttpAndTheLowerIndexWins) {
  Feed(FromClient(43000, 80, 100, 1), Get("/a.flv"));
  const uint32_t ack = 100 + uint32_t(Get("/a.flv").size());
  // A second download on the same ports with another acknowledgement is another record.
  Feed(FromClient(43000, 80, 900, 1), Get("/b.flv"));
  ASSERT_EQ(engine.Streams.Count(), 2);
  EXPECT_EQ(engine.Streams.FindStream(kServer, kClient, 80, 43000, ack), 1);
  EXPECT_EQ(engine.Streams.FindStream(kServer, kClient, 80, 43000, ack + 1), 0);
  // An RTMP record matches any acknowledgement, and the lower index wins over a later match.
  Feed(FromClient(43001, 1935, 10, 20),
       testsupport::RtmpMessageChunks(3, 20, 0, 0, testsupport::Amf0String("connect") + std::string(20, '\0')));
  ASSERT_EQ(engine.Streams.Count(), 3);
  EXPECT_EQ(engine.Streams.Record(3).Rtmp, 1);
  EXPECT_EQ(engine.Streams.FindStream(kServer, kClient, 1935, 43001, 12345), 3);
  // Data on a port of no branch (here 8080) still reaches the stream's record.
  Feed(FromClient(43002, 8080, 100, 1), Get("/c.mp3"));
  Feed(FromServer(8080, 43002, 1, 100 + uint32_t(Get("/c.mp3").size())), std::string(3000, 'x'));
  EXPECT_EQ(engine.Streams.Record(4).StoredBytes, 3000);
  EXPECT_EQ(engine.Streams.Record(4).PacketCount, 1);
  EXPECT_EQ(engine.Streams.Record(4).Listed, 1);
  EXPECT_EQ(win.Of(WM_STREAM_FOUND).size(), 1u);
  // A packet with a wrong acknowledgement stores nothing.
  Feed(FromServer(8080, 43002, 3001, 999), std::string(3000, 'y'));
  EXPECT_EQ(engine.Streams.Record(4).StoredBytes, 3000);
}

TEST_F(PacketParser, SegmentIndexEntriesHoldTheirLengthsAsTextAndTheFramesTotalLength) {
  Feed(FromClient(44000, 80, 100, 1), Get("/a.mp3"));
  const uint32_t ack = 100 + uint32_t(Get("/a.mp3").size());
  // The first frame carries TCP timestamps (a 32-byte TCP header), the second an IPv4 option
  // and no TCP options: the index keeps each frame's own IPv4 total length.
  TFrameSpec first = FromServer(80, 44000, 0x01020304, ack);
  TFrameSpec second = FromServer(80, 44000, 0x01020304 + 1460, ack);
  second.TcpTimestamps = false;
  second.IpOptionBytes = 4;
  const std::string f1 = testsupport::BuildTcpFrame(first, std::string(1460, 'a'));
  const std::string f2 = testsupport::BuildTcpFrame(second, std::string(6, 'b'));
  for (const std::string& f : {f1, f2}) engine.ParsePacket(win.Handle(), reinterpret_cast<const uint8_t*>(f.data()), f.size());
  engine.StopStream(1);
  const std::string data = testsupport::ReadWholeFile(engine.TempFolder() + engine.Streams.Record(1).DataFileName);
  const std::string index = testsupport::ReadWholeFile(engine.TempFolder() + engine.Streams.Record(1).IndexFileName);
  EXPECT_EQ(data, std::string("BRD\0\0", 5) + std::string(1460, 'a') + "bbbbbb");
  ASSERT_EQ(index.size(), 36u);
  EXPECT_EQ(index.substr(0, 4), "\x01\x02\x03\x04");
  EXPECT_EQ(index.substr(4, 8), std::string("5\0\0\0\0\0\0\0", 8));
  EXPECT_EQ(index.substr(12, 4), "1460");
  EXPECT_EQ(index.substr(16, 2), std::string("\x05\xe8", 2));  // 20 + 32 + 1460
  EXPECT_EQ(index.substr(18 + 4, 8), std::string("5B9\0\0\0\0\0", 8));
  EXPECT_EQ(index.substr(18 + 12, 4), std::string("6\0\0\0", 4));
  EXPECT_EQ(index.substr(18 + 16, 2), std::string("\x00\x32", 2));  // 24 + 20 + 6
  EXPECT_EQ(index.substr(16, 2), f1.substr(14 + 2, 2));
  EXPECT_EQ(index.substr(18 + 16, 2), f2.substr(14 + 2, 2));
}

TEST_F(PacketParser, TheServersStopStatusStopsTheStreamOnce) {
  Feed(FromClient(45000, 1935, 10, 20),
       testsupport::RtmpMessageChunks(3, 20, 0, 0, testsupport::Amf0String("connect") + std::string(20, '\0')));
  Feed(FromServer(1935, 45000, 20, 10), std::string(3000, 'x'));
  ASSERT_EQ(engine.Streams.Record(1).State, kStreamCapturing);
  // onStatus in a format-1 chunk of stream 5: level "status", code "NetStream.Play.Stop".
  const std::string body = testsupport::Amf0String("onStatus") + std::string(9, '\0') + "\x05\x03" +
                           std::string("\0\x05", 2) + "level" + testsupport::Amf0String("status") +
                           std::string("\0\x04", 2) + "code" + testsupport::Amf0String("NetStream.Play.Stop") +
                           std::string("\0\0\x09", 3);
  const std::string stop = std::string("\x45\0\0\0", 4) + char(0) + char(0) + char(body.size()) + "\x14" + body;
  ASSERT_EQ(stop.substr(70, 4), "Stop");
  Feed(FromServer(1935, 45000, 3020, 10), stop);
  EXPECT_EQ(engine.Streams.Record(1).State, kStreamStopped);
  EXPECT_EQ(engine.Streams.Record(1).FilesOpen, 0);
  Feed(FromServer(1935, 45000, 3020 + uint32_t(stop.size()), 10), stop);
  EXPECT_EQ(win.Of(WM_STREAM_STOPPED).size(), 1u);
}

TEST_F(PacketParser, CopiesStayInsideTheCapturedFrame) {
  // A play whose name length reaches past the frame names nothing; a frame cut by the capture
  // is read only as far as it was captured.
  std::string play = testsupport::RtmpMessageChunks(8, 20, 0, 1, testsupport::Amf0String("play") + std::string(9, '\0') +
                                                                      "\x05\x02\xff\xf0" + "name");
  Feed(FromClient(46000, 1935, 1, 1), play);
  const std::string f = testsupport::BuildTcpFrame(FromClient(46001, 80, 1, 1), Get("/a/" + std::string(900, 'v') + ".flv"));
  for (size_t cut = 55; cut < f.size(); cut += 97) {
    const std::string part = f.substr(0, cut);
    engine.ParsePacket(0, reinterpret_cast<const uint8_t*>(part.data()), part.size());
  }
  EXPECT_EQ(engine.Streams.Count(), 0);
}

TEST_F(PacketParser, SerialsWrapAndTheTableHoldsAThousandStreams) {
  engine.RecordSerial = 2147483639;
  Feed(FromClient(47000, 80, 1, 1), Get("/a.flv"));
  EXPECT_STREQ(engine.Streams.Record(1).OutputName, "d-1.FLV");
  for (uint32_t i = 1; i < 1005; ++i) Feed(FromClient(uint16_t(47000 + i), 80, 1, 1), Get("/a.flv"));
  EXPECT_EQ(engine.Streams.Count(), TStreamTable::kCapacity);
  EXPECT_EQ(engine.Streams.FindStream(kServer, kClient, 80, 47000 + 1003, 1 + uint32_t(Get("/a.flv").size())), 0);
}

TEST_F(PacketParser, RtspAndMmsRequestsAreSeenButRecordNothing) {
  Feed(FromClient(48000, 554, 1, 1), "DESCRIBE rtsp://h.example/clip.rm RTSP/1.0\r\nCSeq: 1\r\n\r\n");
  std::string mms(56, '\0');
  mms.replace(12, 3, "MMS");
  mms[36] = 5;
  mms[38] = 3;
  for (char ch : std::string("clip.wmv")) mms += std::string{ch, '\0'};
  mms += std::string(2, '\0');
  Feed(FromClient(48001, 1755, 1, 1), mms);
  EXPECT_EQ(win.Of(WM_URL_SEEN).size(), 2u);
  EXPECT_EQ(engine.Streams.Count(), 0);
}

TEST_F(PacketParser, ThePortScanFindsCommandsAndThePlayStatusAtAnyPlaceOfThePayload) {
  using testsupport::Amf0String;
  // Bytes that start none of the commands but look like their first byte.
  auto filler = [](size_t n) {
    std::string s;
    for (size_t i = 0; s.size() < n; ++i) s += "\x03\x08Pxl\x02"[i % 6];
    return s;
  };
  // A connect behind other bytes (a tunnel's or handshake's) makes a record and a connection
  // named by the scan; the play behind other bytes names the connection's stream.
  uint16_t port = 41000;
  for (size_t at : {1, 2, 15, 16, 17, 31, 32, 33, 100, 1000}) {
    SCOPED_TRACE(at);
    const int records = engine.Streams.Count(), connections = engine.Streams.ConnectionCount();
    const std::string connect = testsupport::RtmpMessageChunks(
        3, 20, 0, 0, Amf0String("connect") + std::string(9, '\0') + "\x03" + std::string("\0\x05", 2) + "tcUrl" +
                         Amf0String("rtmp://h.example/vod") + std::string("\0\0\x09", 3));
    Feed(FromClient(port, 80, 1000, 2000), filler(at) + connect);
    ASSERT_EQ(engine.Streams.Count(), records + 1);
    EXPECT_EQ(engine.Streams.Record(records + 1).Rtmp, 1);
    ASSERT_EQ(engine.Streams.ConnectionCount(), connections + 1);
    TRtmpConnection& c = engine.Streams.Connection(connections + 1);
    EXPECT_STREQ(c.Prefix, "RTMP");
    EXPECT_EQ(c.PlaySeen, 0);
    const std::string play = testsupport::RtmpMessageChunks(
        8, 20, 0, 1, Amf0String("play") + std::string(9, '\0') + "\x05" + Amf0String("clip"));
    Feed(FromClient(port, 80, 1000 + uint32_t(at + connect.size()), 2000), filler(at) + play);
    EXPECT_EQ(c.PlaySeen, 1);
    ++port;
  }
  // The play status from the server makes a record wherever it starts, up to 21 bytes before
  // the payload's end.
  const struct {
    size_t before, after;
    bool found;
  } cases[] = {{0, 11, true}, {5, 11, true}, {5, 10, false}, {5, 0, false}, {40, 20, true}, {40, 30, true},
               {33, 600, true}, {1200, 11, true}, {1200, 10, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.before << " before, " << c.after << " after");
    const int records = engine.Streams.Count();
    Feed(FromServer(1935, port, 5000, 6000), filler(c.before) + "Play.Start" + filler(c.after));
    EXPECT_EQ(engine.Streams.Count(), records + (c.found ? 1 : 0));
    if (c.found) EXPECT_STREQ(engine.Streams.Record(records + 1).Url, "rtmp");
    ++port;
  }
}
