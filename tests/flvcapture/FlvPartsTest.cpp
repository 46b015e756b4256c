// The pure parts of the HTTP-FLV capture library: FLV request and play-status recognition, the
// names of its files, and the reorder array that writes a stream's records.
#include <gtest/gtest.h>

#include "libs/flvcapture/FlvRecognise.h"
#include "libs/flvcapture/SegmentOrder.h"
#include "tests/support/RtmpChunks.h"
#include "tests/support/TestSupport.h"

using namespace zqrec;

namespace {

std::string Request(const std::string& path, const std::string& host) {
  return "GET " + path + " HTTP/1.1\r\nUser-Agent: x\r\nHost: " + host + "\r\nAccept: */*\r\n\r\n";
}
std::string Url(const std::string& payload, const std::string& service = "") {
  return FlvRequestUrl(reinterpret_cast<const uint8_t*>(payload.data()), payload.size(), service);
}

TEST(FlvRequest, RecognisedUrls) {
  struct {
    std::string Payload, Service, Want;
  } cases[] = {
      {Request("/v/a.FLV", "h.example"), "", "http://h.example/v/a.FLV"},
      {Request("/x.flv?start=5", "h"), "", "http://h/x.flv?start=5"},
      {Request("/x.flv&y=1", "h"), "", ""},
      {Request("/fetch?file=x.flv&y=1", "h"), "", "http://h/fetch?file=x.flv&y=1"},
      {Request("/get_video?video_id=7", "www.tube.test"), "tube.test", ""},
      {Request("/get_video?video_id=7", "v3.tube.test"), "tube.test", "http://v3.tube.test/get_video?video_id=7"},
      {Request("/get_video?video_id=7", "v3.tube.test"), "", ""},
      {Request("/a.mp4", "h"), "", ""},
      {"POST /a.flv HTTP/1.1\r\nHost: h\r\n\r\n", "", ""},
      {"GET /a.flv HTTP/1.1\r\nUser-Agent: x\r\n\r\n", "", ""},         // no Host line
      {"GET /a.flv HTTP/1.1\r\nHost: h", "", ""},                        // Host line not ended
      {Request("/" + std::string(2050, 'p') + ".flv", "h"), "", ""},     // path past its buffer
      {Request("/a.flv", std::string(2050, 'h')), "", ""},               // host past its buffer
  };
  for (const auto& c : cases) EXPECT_EQ(Url(c.Payload, c.Service), c.Want) << c.Payload.substr(0, 60);
}

TEST(FlvRequest, PlayStatusesInAnyCaseAndOnlyWhole) {
  const std::string start = testsupport::Amf0String("NetStream.Play.Start");
  const std::string stop = testsupport::Amf0String("netstream.PLAY.stop");
  auto holds = [](const std::string& p, bool s) {
    return HoldsPlayStatus(reinterpret_cast<const uint8_t*>(p.data()), p.size(), s);
  };
  EXPECT_TRUE(holds("xx" + start + "yy", false));
  EXPECT_TRUE(holds(start, false));
  EXPECT_FALSE(holds(start.substr(0, start.size() - 1), false));
  EXPECT_FALSE(holds(start, true));
  EXPECT_TRUE(holds(stop, true));
  EXPECT_FALSE(holds(testsupport::Amf0String("NetStream.Play.Started"), false)) << "the length must be 20";
}

TEST(FlvNames, FetchedFileNames) {
  EXPECT_EQ(FetchBaseName("/videos/clip.FLV?x=1"), "clip");
  EXPECT_EQ(FetchBaseName("/get?id=7"), "flash");
  EXPECT_EQ(FetchBaseName("/a?b.flv"), "a_b");
  EXPECT_EQ(FetchBaseName("/..flv"), "flash") << "a name that would be \".\" is no name";
  EXPECT_EQ(FetchBaseName("/a\x01" "b.flv"), "ab");
  testsupport::TempDir dir;
  EXPECT_EQ(FreeRecordName(dir.path(), "flash"), dir / "flash.@@@");
  testsupport::WriteWholeFile(dir / "flash.@@@", "");
  EXPECT_EQ(FreeRecordName(dir.path(), "flash"), dir / "flash[1].@@@");
  testsupport::WriteWholeFile(dir / "flash[1].flv", "");
  EXPECT_EQ(FreeRecordName(dir.path(), "flash"), dir / "flash[2].@@@");
  EXPECT_EQ(FreeFlvName(dir / "clip.@@@"), dir / "clip.flv");
  testsupport::WriteWholeFile(dir / "clip.flv", "kept");
  EXPECT_EQ(FreeFlvName(dir / "clip.@@@"), dir / "clip[1].flv") << "a finished file never replaces one";
}

// Records written by the array, as (flag, payload).
struct TRecords {
  std::vector<std::pair<int, std::string>> Items;
  TSegmentOrder Order{[this](const std::string& r) {
    Items.push_back({uint8_t(r[0]), r.substr(3)});
    EXPECT_EQ(size_t(uint8_t(r[1]) | (uint8_t(r[2]) << 8)), r.size() - 3);
  }};
};

TEST(SegmentOrder, ContiguousSegmentsOutOfOrderAreWrittenInOrder) {
  TRecords r;
  r.Order.Add(1000, "aaaa");
  r.Order.Add(1008, "cccc");
  r.Order.Add(1004, "bbbb");
  ASSERT_EQ(r.Items.size(), 2u);
  EXPECT_EQ(r.Items[0], std::make_pair(0, std::string("aaaa")));
  EXPECT_EQ(r.Items[1], std::make_pair(0, std::string("bbbb")));
  r.Order.FlushAll();
  ASSERT_EQ(r.Items.size(), 3u);
  EXPECT_EQ(r.Items[2], std::make_pair(0, std::string("cccc")));
}

TEST(SegmentOrder, DuplicatesRetransmissionsAndOverlaps) {
  TRecords r;
  r.Order.Add(100, "ab");
  r.Order.Add(100, "abcd");      // longer duplicate replaces
  r.Order.Add(100, "a");         // shorter one is dropped
  r.Order.Add(104, "efgh");
  r.Order.Add(108, "ijkl");
  r.Order.Add(100, "abcdefgh");  // all written or buffered
  r.Order.Add(106, "ghijklmn");  // overlaps the buffered tail and goes on past it
  r.Order.Add(114, "op");
  r.Order.FlushAll();
  std::string all;
  for (const auto& [flag, p] : r.Items) {
    EXPECT_EQ(flag, 0);
    all += p;
  }
  EXPECT_EQ(all, "abcdefghijklmnop");
}

TEST(SegmentOrder, SequenceWrapKeepsTheOrder) {
  TRecords r;
  const uint32_t s = 0xfffffffa;
  r.Order.Add(s, "012345");       // ends at 0
  r.Order.Add(6, "cdef");         // after the wrap, out of order
  r.Order.Add(0, "ab");           // lower as a number, later in the stream
  r.Order.Add(2, "..");
  r.Order.Add(4, "!!");
  r.Order.FlushAll();
  std::string all;
  for (const auto& [flag, p] : r.Items) {
    EXPECT_EQ(flag, 0);
    all += p;
  }
  EXPECT_EQ(all, "012345ab..!!cdef");
}

TEST(SegmentOrder, SegmentBeforeEveryBufferedOneIsKept) {
  TRecords r;
  r.Order.Add(500, "later");
  r.Order.Add(490, "0123456789");  // arrives second but comes first
  r.Order.Add(505, "+");
  r.Order.FlushAll();
  std::string all;
  for (const auto& [flag, p] : r.Items) all += p;
  EXPECT_EQ(all, "0123456789later+");
  r.Order.Add(480, "old");  // behind what was written
  r.Order.FlushAll();
  EXPECT_EQ(r.Items.size(), 3u);
}

TEST(SegmentOrder, MissingSegmentWithAFullArrayGivesAGapRecord) {
  TRecords r;
  std::string payload(2000, 'x');
  r.Order.Add(0, payload);
  r.Order.Add(2000, payload);  // 0 written
  // 4000 is lost; 100 later segments fill the array.
  bool loss = false;
  for (uint32_t i = 3; i < 103; ++i) loss = r.Order.Add(i * 2000, payload).Loss || loss;
  EXPECT_FALSE(loss);
  ASSERT_GE(r.Items.size(), 3u);
  EXPECT_EQ(r.Items[0].first, 0);
  EXPECT_EQ(r.Items[1].first, 0);   // 2000: forced out
  EXPECT_EQ(r.Items[2].first, 0x20) << "6000 does not follow on from 2000";
  for (size_t i = 3; i < r.Items.size(); ++i) EXPECT_EQ(r.Items[i].first, 0);
}

TEST(SegmentOrder, EarlyFullArrayIsPacketLoss) {
  TRecords r;
  r.Order.Add(0, "ab");
  TSegmentOrder::TResult last;
  for (uint32_t i = 2; i < 102; ++i) last = r.Order.Add(i * 10, "cd");  // gaps everywhere
  EXPECT_TRUE(last.Loss);
}

TEST(SegmentOrder, PlayStopEndsTheStream) {
  TRecords r;
  r.Order.Add(0, "data");
  const std::string stop = "x" + testsupport::Amf0String("NetStream.Play.Stop");
  EXPECT_TRUE(r.Order.Add(4, stop).PlayStop) << "the status is written as soon as it comes first";
  ASSERT_EQ(r.Items.size(), 2u);
  EXPECT_EQ(r.Items[1].second, stop);
}

TEST(SegmentOrder, TunnelledResponsesLoseTheirHeader) {
  std::string out;
  EXPECT_TRUE(RecordPayload("HTTP/1.1 200 OK\r\nContent-Type: application/x-fcs\r\n\r\n\x01rtmp", out));
  EXPECT_EQ(out, "rtmp");
  EXPECT_FALSE(RecordPayload("HTTP/1.1 200 OK\r\nContent-", out));
  EXPECT_TRUE(RecordPayload("plain", out));
  EXPECT_EQ(out, "plain");
}

}  // namespace

// --- The blocking socket against a loopback peer ------------------------------------------------

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "libs/flvcapture/BlockingSocket.h"

namespace {

// A listener on 127.0.0.1 that answers one connection with reply (then closes), or keeps it
// open and silent when reply is empty.
struct TOneReplyPeer {
  explicit TOneReplyPeer(std::string reply) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 1);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    peer = std::thread([this, reply] {
      const int c = ::accept(fd, nullptr, nullptr);
      if (c < 0) return;
      char req[2000];
      [[maybe_unused]] ssize_t r = ::recv(c, req, sizeof req, 0);
      if (!reply.empty()) {
        [[maybe_unused]] ssize_t w = ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
      } else {
        [[maybe_unused]] ssize_t w = ::recv(c, req, sizeof req, 0);  // until the client goes
      }
      ::close(c);
    });
  }
  ~TOneReplyPeer() {
    ::shutdown(fd, SHUT_RDWR);
    peer.join();
    ::close(fd);
  }
  int fd;
  uint16_t port;
  std::thread peer;
};

TEST(BlockingSocket, HeaderLinesThenTheBodyUntilThePeerCloses) {
  const std::string longLine(1500, 'L');
  TOneReplyPeer peer("HTTP/1.1 200 OK\r\nX-Long: " + longLine + "\r\n\r\nBODY");
  THttpBlockingSocket s;
  s.Create(SOCK_STREAM);
  s.Connect(TBlockingSocket::GetHostByName("127.0.0.1", peer.port));
  s.Write("GET / HTTP/1.1\r\n\r\n", 18, 5);
  char line[100];
  EXPECT_EQ(s.ReadHttpHeaderLine(line, sizeof line, 5), 17);
  EXPECT_STREQ(line, "HTTP/1.1 200 OK\r\n");
  // A line longer than the caller's buffer comes in parts of size - 1 bytes.
  std::string header;
  for (int i = 0; i < 100 && header.find('\n') == std::string::npos; ++i) {
    const int n = s.ReadHttpHeaderLine(line, sizeof line, 5);
    ASSERT_GT(n, 0);
    EXPECT_LE(n, 99);
    header += line;
  }
  EXPECT_EQ(header, "X-Long: " + longLine + "\r\n");
  s.ReadHttpHeaderLine(line, sizeof line, 5);
  EXPECT_STREQ(line, "\r\n");
  char body[100];
  EXPECT_EQ(s.ReadHttpResponse(body, sizeof body, 5), 4);
  EXPECT_EQ(std::string(body, 4), "BODY");
  EXPECT_EQ(s.ReadHttpResponse(body, sizeof body, 5), 0) << "the peer closed";
}

TEST(BlockingSocket, FailuresNameTheirOperation) {
  try {
    TBlockingSocket::GetHostByName("", 80);  // no name: refused without asking any resolver
    ADD_FAILURE() << "no exception";
  } catch (const TBlockingSocketException& e) {
    EXPECT_EQ(e.Operation(), "GetHostByName");
    EXPECT_STREQ(e.what(), "GetHostByName error #11001");
    EXPECT_EQ(e.Text(5), "GetH");
  }
  TOneReplyPeer silent("");
  THttpBlockingSocket s;
  s.Create(SOCK_STREAM);
  s.Connect(TBlockingSocket::GetHostByName("127.0.0.1", silent.port));
  s.Write("x", 1, 5);
  char line[100];
  try {
    s.ReadHttpHeaderLine(line, sizeof line, 1);
    ADD_FAILURE() << "no exception";
  } catch (const TBlockingSocketException& e) {
    EXPECT_STREQ(e.what(), "Receive timeout error");
  }
  s.Close();
}

}  // namespace
