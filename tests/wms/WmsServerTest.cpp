// The loopback Windows Media server checked against independent clients: ffmpeg's own mmsh://,
// mmst:// and rtsp:// clients must read the whole file from it, and its broken modes must break
// what they say.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "app/engine/AsfFormat.h"
#include "platform/Process.h"
#include "tests/support/AsfMedia.h"
#include "tests/support/P2pTvPlayer.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Tshark.h"
#include "tests/support/WmsServer.h"
#include "app/protocols/wms/MmsCommands.h"
#include "app/protocols/wms/WmsRtspRequests.h"
#include "platform/CodePage.h"

using namespace testsupport;

namespace {

struct FfmpegRun {
  bool finished = false;
  int exitCode = -1;
  std::string output;
};

FfmpegRun Ffmpeg(const std::vector<std::string>& args) {
  TProcessOptions o;
  o.Output = TProcessOutput::Capture;
  o.Wait = true;
  o.WaitTimeoutMs = 20000;
  std::vector<std::string> all = {"-nostdin", "-hide_banner", "-v", "error", "-y"};
  all.insert(all.end(), args.begin(), args.end());
  const TProcessResult r = StartProcess("ffmpeg", all, o);
  if (!r.Finished && r.Pid > 0) {
    KillProcess(r.Pid, SIGKILL);
    WaitForProcess(r.Pid, 5000);
  }
  return {r.Finished, r.ExitCode, r.Output};
}

// Sends bytes to the server on 127.0.0.1 and returns all it answers until it closes (empty when
// the connection fails).
std::string Exchange(uint16_t port, const std::string& bytes) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return "";
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string got;
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      send(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size())) {
    char buf[65536];
    for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) got.append(buf, n);
  }
  close(fd);
  return got;
}

class WmsServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string err;
    asf = FfmpegAsf(3, 3200, &err);
    ASSERT_FALSE(asf.empty()) << err;
    WriteWholeFile(tmp / "orig.asf", asf);
    origPackets = FfprobePacketCount(tmp / "orig.asf");
    ASSERT_GT(origPackets, 10);
    // ffmpeg's mmst client does not end at the end of the stream (it retries the read for
    // ever), so over MMS over TCP ffmpeg reads the first 2.8 s: the same cut of the file.
    Ffmpeg({"-i", tmp / "orig.asf", "-t", "2.8", "-c", "copy", "-f", "asf", tmp / "orig_cut.asf"});
    cutPackets = FfprobePacketCount(tmp / "orig_cut.asf");
    ASSERT_GT(cutPackets, 10);
  }
  std::string Url(const char* scheme, const WmsServer& s) {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(s.port()) + "/media/clip.asf";
  }
  TempDir tmp;
  std::string asf;
  int origPackets = 0, cutPackets = 0;
};

TEST_F(WmsServerTest, FfmpegReadsEveryTransport) {
  struct Case {
    const char* scheme;
    std::vector<std::string> inputArgs;
    const char* seen;  // what the server must have seen of the client
  };
  const Case cases[] = {
      {"mmsh", {}, "stream-switch-entry=ffff:1:0 ffff:2:0"},  // the play request selects both streams
      {"mmst", {}, "start playing from packet 0"},  // with -t 2.8 (see SetUp)
      {"rtsp", {"-rtsp_transport", "tcp"}, "PLAY rtsp://"},
  };
  for (const auto& c : cases) {
    WmsServer server(asf, {});
    server.Start();
    const std::string out = tmp / (std::string(c.scheme) + ".asf");
    std::vector<std::string> args = c.inputArgs;
    const std::string url = Url(c.scheme, server);
    const bool mmst = std::string(c.scheme) == "mmst";
    for (const std::string& a : std::vector<std::string>{"-i", url, "-c", "copy", "-f", "asf"}) args.push_back(a);
    if (mmst) args.insert(args.end(), {"-t", "2.8"});
    args.push_back(out);
    const FfmpegRun r = Ffmpeg(args);
    ASSERT_TRUE(r.finished) << c.scheme;
    EXPECT_EQ(r.exitCode, 0) << c.scheme << ": " << r.output;
    EXPECT_EQ(FfprobePacketCount(out), mmst ? cutPackets : origPackets) << c.scheme;
    bool seen = false;
    for (const auto& q : server.Requests()) seen |= q.find(c.seen) != std::string::npos;
    EXPECT_TRUE(seen) << c.scheme;
    if (!mmst) EXPECT_EQ(server.PacketsSent(), static_cast<int>(server.packetCount())) << c.scheme;
    server.Stop();
  }
}

// A live broadcast (no packet count, broadcast marks) is read whole by ffmpeg as well.
TEST_F(WmsServerTest, LiveBroadcast) {
  WmsServer::Options o;
  o.live = true;
  for (const char* scheme : {"mmsh", "rtsp"}) {
    WmsServer server(asf, o);
    server.Start();
    const std::string out = tmp / (std::string("live_") + scheme + ".asf");
    std::vector<std::string> args;
    if (std::string(scheme) == "rtsp") args = {"-rtsp_transport", "tcp"};
    for (const std::string& a : std::vector<std::string>{"-i", Url(scheme, server), "-c", "copy", "-f", "asf", out})
      args.push_back(a);
    const FfmpegRun r = Ffmpeg(args);
    ASSERT_TRUE(r.finished) << scheme;
    EXPECT_EQ(r.exitCode, 0) << scheme << ": " << r.output;
    EXPECT_EQ(FfprobePacketCount(out), origPackets) << scheme;
  }
}

// The MMS-over-TCP dialogue in the order ffmpeg speaks it, and a ping answered with a pong.
TEST_F(WmsServerTest, MmstDialogueAndPing) {
  WmsServer::Options o;
  o.ping = true;
  WmsServer server(asf, o);
  server.Start();
  const FfmpegRun r = Ffmpeg({"-i", Url("mmst", server), "-c", "copy", "-f", "asf", "-t", "2.8", tmp / "p.asf"});
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  const std::vector<int> cmds = server.MmsCommands();
  const std::vector<int> head(cmds.begin(), cmds.begin() + std::min<size_t>(cmds.size(), 6));
  EXPECT_EQ(head, (std::vector<int>{0x01, 0x18, 0x02, 0x05, 0x15, 0x33}));
  EXPECT_NE(std::find(cmds.begin(), cmds.end(), 0x07), cmds.end());
  EXPECT_NE(std::find(cmds.begin(), cmds.end(), 0x1B), cmds.end()) << "no pong to the ping";
}

// A header sent in several "$H" chunks (flags 0x04, 0x00 ..., 0x08): ffmpeg's client takes only
// one, so the framing is checked with the header reader: complete exactly at the last chunk, and
// the chunks' payloads join to the file's header.
TEST_F(WmsServerTest, HeaderInPieces) {
  WmsServer::Options o;
  o.headerChunk = 300;
  WmsServer server(asf, o);
  server.Start();
  const std::string got =
      Exchange(server.port(), "GET /media/clip.asf HTTP/1.0\r\nAccept: */*\r\nUser-Agent: NSPlayer/9.0.0.2980\r\n\r\n");
  const size_t body = got.find("\r\n\r\n");
  ASSERT_NE(body, std::string::npos);
  const std::string chunks = got.substr(body + 4);
  const uint8_t* u = reinterpret_cast<const uint8_t*>(chunks.data());
  std::string joined;
  std::vector<int> flags;
  for (size_t at = 0; at + 12 <= chunks.size();) {
    const size_t len = static_cast<uint8_t>(chunks[at + 2]) | (static_cast<uint8_t>(chunks[at + 3]) << 8);
    flags.push_back(static_cast<uint8_t>(chunks[at + 9]));
    joined += chunks.substr(at + 12, len - 8);
    EXPECT_EQ(CheckAsfHeaderComplete(u, at + 4 + len), at + 4 + len == chunks.size() ? ahComplete : ahIncomplete);
    at += 4 + len;
  }
  EXPECT_EQ(joined, asf.substr(0, server.headerLength()));
  ASSERT_GE(flags.size(), 3u);
  EXPECT_EQ(flags.front(), 0x04);
  EXPECT_EQ(flags[1], 0x00);
  EXPECT_EQ(flags.back(), 0x08);
}

// A cut connection gives ffmpeg only the packets before the cut; a stalled one holds it until
// the client gives up; a broken length is not taken for data.
TEST_F(WmsServerTest, CutAndBrokenLength) {
  WmsServer::Options cut;
  cut.cutAfterPackets = 5;
  WmsServer s1(asf, cut);
  s1.Start();
  Ffmpeg({"-i", Url("mmsh", s1), "-c", "copy", "-f", "asf", tmp / "cut.asf"});
  EXPECT_EQ(s1.PacketsSent(), 5);
  const int got = FfprobePacketCount(tmp / "cut.asf");
  EXPECT_LT(got, origPackets);

  // The same cut with a broken length in front of it: no more packets than without.
  WmsServer::Options broken = cut;
  broken.brokenLength = true;
  WmsServer s3(asf, broken);
  s3.Start();
  Ffmpeg({"-i", Url("mmsh", s3), "-c", "copy", "-f", "asf", tmp / "broken.asf"});
  EXPECT_LE(FfprobePacketCount(tmp / "broken.asf"), got);
}

TEST_F(WmsServerTest, StallHoldsTheConnection) {
  WmsServer::Options stall;
  stall.cutAfterPackets = 5;
  stall.stall = true;
  WmsServer s2(asf, stall, 2500);
  s2.Start();
  // ffmpeg's own read time-out ends the wait: the server holds the connection open meanwhile.
  const uint64_t t0 = NowMs();
  Ffmpeg({"-rw_timeout", "1000000", "-i", Url("mmsh", s2), "-c", "copy", "-f", "asf", tmp / "stall.asf"});
  EXPECT_GE(NowMs() - t0, 900u);
  EXPECT_EQ(s2.PacketsSent(), 5);
}

// Seeking: ffmpeg's input seek over MMS over HTTP asks again with a stream time, and the
// server then starts at the first packet sent at that time.
TEST_F(WmsServerTest, SeekStartsLater) {
  WmsServer server(asf, {});
  server.Start();
  const FfmpegRun r = Ffmpeg({"-ss", "2", "-i", Url("mmsh", server), "-c", "copy", "-f", "asf", tmp / "seek.asf"});
  ASSERT_TRUE(r.finished);
  std::string all;
  long latest = -1;
  for (const auto& q : server.Requests()) {
    all += q;
    const size_t st = q.find("stream-time=");
    if (st != std::string::npos && q.find("xPlayStrm=1") != std::string::npos)
      latest = std::strtol(q.c_str() + st + 12, nullptr, 10);
  }
  EXPECT_GE(latest, 1000) << all;
  const int got = FfprobePacketCount(tmp / "seek.asf");
  EXPECT_GT(got, 0);
  EXPECT_LT(got, origPackets);
}

}  // namespace

namespace {

// Our own MMS commands drive the server's dialogue; the replies have the lengths and fields the
// client reads, and a stream change brings the header and the data again.
TEST_F(WmsServerTest, MmsDialogueWithOurCommandsAndStreamChange) {
  WmsServer::Options o;
  o.streamChange = true;
  WmsServer server(asf, o);
  server.Start();
  std::string out = BuildMmsPacket(0, MmsConnectBody(false, "")) + BuildMmsPacket(0, MmsFunnelInfoBody()) +
                    BuildMmsPacket(2, MmsConnectFunnelBody("", "5001")) +
                    BuildMmsPacket(3, MmsOpenFileBody("/media/clip.asf", 0)) + BuildMmsPacket(4, MmsReadBlockBody(false)) +
                    BuildMmsPacket(5, MmsStreamSwitchBody(2)) + BuildMmsPacket(6, MmsStartPlayingBody(false, true, 0));
  const std::string got = Exchange(server.port(), out);
  // Walk the units: command packets (signature at 4) and data packets (length at 6).
  std::vector<std::string> units;
  for (size_t at = 0; at + 8 <= got.size();) {
    const bool command = got.compare(at + 4, 4, "\xCE\xFA\x0B\xB0") == 0;
    const size_t len = command ? 16 + GetLe32(got, at + 8) : (static_cast<uint8_t>(got[at + 6]) | (static_cast<uint8_t>(got[at + 7]) << 8));
    ASSERT_GE(len, 8u);
    ASSERT_LE(at + len, got.size());
    units.push_back(got.substr(at, len));
    at += len;
  }
  auto isCommand = [](const std::string& u, int cmd) {
    return u.size() >= 40 && u.compare(4, 4, "\xCE\xFA\x0B\xB0") == 0 && static_cast<uint8_t>(u[36]) == cmd &&
           static_cast<uint8_t>(u[38]) == 0x04;
  };
  ASSERT_GT(units.size(), 10u);
  EXPECT_TRUE(isCommand(units[0], 0x01));
  EXPECT_EQ(units[0].substr(122, 8), Utf8ToUtf16LEBytes("NTLM"));
  EXPECT_TRUE(isCommand(units[1], 0x15));
  EXPECT_TRUE(isCommand(units[2], 0x02));
  EXPECT_TRUE(isCommand(units[3], 0x06));
  EXPECT_EQ(static_cast<uint8_t>(units[3][63]), 0x00);  // not a broadcast
  EXPECT_TRUE(isCommand(units[4], 0x11));
  EXPECT_EQ(units[4].size(), 56u);
  EXPECT_EQ(units[5].substr(8), asf.substr(0, server.headerLength()));  // the header in one packet
  EXPECT_EQ(static_cast<uint8_t>(units[5][5]), 0x0C);
  EXPECT_TRUE(isCommand(units[6], 0x21));
  EXPECT_EQ(units[6].size(), 48u);
  EXPECT_TRUE(isCommand(units[7], 0x05));
  EXPECT_EQ(units[7].size(), 72u);
  const size_t n = server.packetCount();
  ASSERT_EQ(units.size(), 8 + n + 3 + n + 1);
  for (size_t k = 0; k < n; ++k) {
    EXPECT_EQ(GetLe32(units[8 + k], 0), k);
    EXPECT_EQ(units[8 + k].substr(8), asf.substr(server.headerLength() + k * server.packetSize(), server.packetSize()));
  }
  EXPECT_TRUE(isCommand(units[8 + n], 0x1E));
  EXPECT_EQ(units[8 + n].size(), 48u);
  EXPECT_EQ(GetLe32(units[8 + n], 40), 1u);  // the playlist goes on
  EXPECT_TRUE(isCommand(units[9 + n], 0x20));
  EXPECT_EQ(units[10 + n].substr(8), asf.substr(0, server.headerLength()));
  EXPECT_TRUE(isCommand(units.back(), 0x1E));
  EXPECT_EQ(GetLe32(units.back(), 40), 0u);
}

}  // namespace

namespace {

// The server's units of MMS over TCP, in order: command packets (signature at 4, length at 8)
// and data packets (length at 6); empty when a length runs past the bytes.
std::vector<std::string> MmsUnits(const std::string& got) {
  std::vector<std::string> units;
  for (size_t at = 0; at + 8 <= got.size();) {
    const bool command = got.compare(at + 4, 4, "\xCE\xFA\x0B\xB0") == 0;
    const size_t len = command ? 16 + GetLe32(got, at + 8) : (static_cast<uint8_t>(got[at + 6]) | (static_cast<uint8_t>(got[at + 7]) << 8));
    if (len < 8 || at + len > got.size()) return {};
    units.push_back(got.substr(at, len));
    at += len;
  }
  return units;
}

// tshark's MMS dissector reads the server's side of a whole session: the replies by their
// numbers, the server's version and login package in the connect reply, the funnel's name, the
// packet size and the length of the open-file reply, the header and data packets by their numbers
// and lengths, the ping, the end of the stream and the change into the next one; nothing of it is
// malformed.
TEST_F(WmsServerTest, TsharkReadsTheMmsDialogue) {
  if (!TsharkAvailable()) GTEST_SKIP() << "tshark is not installed (scripts/install-deps.sh installs it)";
  WmsServer::Options o;
  o.ping = true;
  o.streamChange = true;
  WmsServer server(asf, o);
  server.Start();
  const std::vector<std::string> commands = {
      BuildMmsPacket(0, MmsConnectBody(false, "")), BuildMmsPacket(0, MmsFunnelInfoBody()),
      BuildMmsPacket(2, MmsConnectFunnelBody("", "5001")), BuildMmsPacket(3, MmsOpenFileBody("/media/clip.asf", 0)),
      BuildMmsPacket(4, MmsReadBlockBody(false)), BuildMmsPacket(5, MmsStreamSwitchBody(2)),
      BuildMmsPacket(6, MmsStartPlayingBody(false, true, 0)), MmsPongPacket()};
  std::string out;
  for (const auto& c : commands) out += c;
  const std::vector<std::string> units = MmsUnits(Exchange(server.port(), out));
  const size_t n = server.packetCount();
  ASSERT_EQ(units.size(), 9 + n + 3 + n + 1);
  std::vector<TsharkMessage> dialogue;
  for (const auto& c : commands) dialogue.push_back({false, c});
  for (const auto& u : units) dialogue.push_back({true, u});
  std::string err;
  const auto rows = TsharkDialogueFields(dialogue, 40000, 1755,
                                         {"msmms.command.to-client-id", "msmms.command.server-version",
                                          "msmms.command.password-encryption-type", "msmms.command.strange-string",
                                          "msmms.data.media-packet-length", "msmms.data.prerecorded-media-length",
                                          "msmms.data.sequence", "msmms.data.packet-length", "_ws.expert"},
                                         &err);
  ASSERT_EQ(rows.size(), dialogue.size()) << err;
  const auto row = [&](size_t unit) { return rows[commands.size() + unit]; };
  for (const auto& r : rows) EXPECT_EQ(r[8], "") << "tshark finds a unit malformed";
  const std::vector<std::string> replies = {"0x0001", "0x0015", "0x0002", "0x0006", "0x0011"};
  for (size_t k = 0; k < replies.size(); ++k) EXPECT_EQ(row(k)[0], replies[k]) << k;
  EXPECT_EQ(row(0)[1], "9.01.01.3814");
  EXPECT_EQ(row(0)[2], "NTLM");
  EXPECT_EQ(row(2)[3], "Funnel Of The Gods");
  EXPECT_EQ(row(3)[4], std::to_string(server.packetSize()));
  EXPECT_EQ(row(3)[5], "3");  // seconds
  // The header in one header packet, then the selection and start replies and the ping.
  EXPECT_EQ(row(5)[6], "0");
  EXPECT_EQ(row(5)[7], std::to_string(server.headerLength() + 8));
  EXPECT_EQ(row(6)[0], "0x0021");
  EXPECT_EQ(row(7)[0], "0x0005");
  EXPECT_EQ(row(8)[0], "0x001b");
  for (size_t k = 0; k < n; ++k) {
    EXPECT_EQ(row(9 + k)[6], std::to_string(k));
    EXPECT_EQ(row(9 + k)[7], std::to_string(server.packetSize() + 8));
  }
  EXPECT_EQ(row(9 + n)[0], "0x001e");
  EXPECT_EQ(row(10 + n)[0], "0x0020");
  EXPECT_EQ(row(11 + n)[7], std::to_string(server.headerLength() + 8));  // the next stream's header
  EXPECT_EQ(rows.back()[0], "0x001e");
}

}  // namespace

namespace {

// The server's side of an RTSP session, in order: messages (a head to CR LF CR LF and its
// Content-Length body) and interleaved frames ("$", channel, 16-bit length); empty when a unit
// runs past the bytes.
std::vector<std::string> RtspUnits(const std::string& got) {
  std::vector<std::string> units;
  for (size_t at = 0; at < got.size();) {
    size_t len = 0;
    if (got[at] == '$') {
      if (at + 4 > got.size()) return {};
      len = 4 + ((static_cast<uint8_t>(got[at + 2]) << 8) | static_cast<uint8_t>(got[at + 3]));
    } else {
      const size_t end = got.find("\r\n\r\n", at);
      if (end == std::string::npos) return {};
      const std::string head = got.substr(at, end + 4 - at);
      const size_t cl = head.find("Content-Length: ");
      len = head.size() + (cl == std::string::npos ? 0 : std::strtoul(head.c_str() + cl + 16, nullptr, 10));
    }
    if (at + len > got.size()) return {};
    units.push_back(got.substr(at, len));
    at += len;
  }
  return units;
}

// tshark's RTSP, SDP and RTP dissectors read the server's side of a session: the replies with
// their session and transport, the SDP with one media section per stream, every interleaved
// frame as an RTP packet of the dynamic type on channel 0 with its sequence number, and the
// end-of-stream request; nothing of it is malformed.
TEST_F(WmsServerTest, TsharkReadsTheRtspDialogue) {
  if (!TsharkAvailable()) GTEST_SKIP() << "tshark is not installed (scripts/install-deps.sh installs it)";
  WmsServer server(asf, {});
  server.Start();
  const std::string url = "rtsp://127.0.0.1:" + std::to_string(server.port()) + "/media/clip.asf";
  const std::vector<std::string> requests = {
      BuildWmsRtspDescribe(url, 1).Text(), BuildWmsRtspSetup(url + "/audio", 2, "", "").Text(),
      BuildWmsRtspSetup(url + "/video", 3, "2290938237", "12").Text(),
      BuildWmsRtspPlay(url, 4, "2290938237", "12", -1, 8).Text()};
  // The answer to the server's end-of-stream request, which it waits for before it closes.
  const std::string answer = "RTSP/1.0 200 OK\r\nCSeq: 1\r\nSession: 2290938237\r\n\r\n";
  std::string out;
  for (const auto& r : requests) out += r;
  const std::vector<std::string> units = RtspUnits(Exchange(server.port(), out + answer));
  const size_t n = server.packetCount();
  ASSERT_EQ(units.size(), requests.size() + n + 1);
  std::vector<TsharkMessage> dialogue;
  for (size_t k = 0; k < requests.size(); ++k) {
    dialogue.push_back({false, requests[k]});
    dialogue.push_back({true, units[k]});
  }
  for (size_t k = requests.size(); k < units.size(); ++k) dialogue.push_back({true, units[k]});
  dialogue.push_back({false, answer});
  std::string err;
  const auto rows = TsharkDialogueFields(dialogue, 40000, 554,
                                         {"rtsp.status", "rtsp.method", "rtsp.session", "rtsp.transport", "sdp.media",
                                          "rtsp.channel", "rtp.p_type", "rtp.seq", "_ws.expert"},
                                         &err);
  ASSERT_EQ(rows.size(), dialogue.size()) << err;
  for (const auto& r : rows) EXPECT_EQ(r[8], "") << "tshark finds a message malformed";
  const char* methods[] = {"DESCRIBE", "SETUP", "SETUP", "PLAY"};
  for (size_t k = 0; k < requests.size(); ++k) {
    EXPECT_EQ(rows[2 * k][1], methods[k]);
    EXPECT_EQ(rows[2 * k + 1][0], "200") << methods[k];
  }
  const std::string media = rows[1][4];
  EXPECT_NE(media.find("audio 0 RTP/AVP 96"), std::string::npos) << media;
  EXPECT_NE(media.find("video 0 RTP/AVP 96"), std::string::npos) << media;
  for (size_t k : {size_t{3}, size_t{5}}) {
    EXPECT_EQ(rows[k][2], "2290938237;timeout=60");
    EXPECT_NE(rows[k][3].find("RTP/AVP/TCP;unicast;interleaved=0-1"), std::string::npos) << rows[k][3];
  }
  EXPECT_EQ(rows[7][2], "2290938237");
  for (size_t k = 0; k < n; ++k) {
    const auto& r = rows[8 + k];
    EXPECT_EQ(r[5], "0x00") << k;
    EXPECT_EQ(r[6], "96") << k;
    EXPECT_EQ(r[7], std::to_string(k + 1)) << k;
  }
  EXPECT_EQ(rows[8 + n][1], "SET_PARAMETER");
  EXPECT_EQ(rows[8 + n][2], "2290938237");
}

// The P2P TV player fixture relays a channel that ffmpeg's own HTTP client and ASF reader take
// whole: every relayed packet, those rewritten in the single-payload form included, as the
// file of the relayed packets holds them.
TEST_F(WmsServerTest, FfprobeReadsTheP2pTvPlayersChannel) {
  std::string err;
  const std::string& channel = FfmpegAsfOffset(100, &err);
  ASSERT_FALSE(channel.empty()) << err;
  P2pTvPlayer player(channel, {});
  ASSERT_GT(player.singlePayloadPackets(), 0u);
  player.Start();
  WriteWholeFile(tmp / "relayed.asf", player.RelayedFile());
  const int want = FfprobePacketCount(tmp / "relayed.asf");
  EXPECT_GE(want, FfprobePacketCount(tmp / "orig.asf") * 2 / 3);
  EXPECT_EQ(FfprobePacketCount("http://127.0.0.1:" + std::to_string(player.port()) + "/"), want);
  ASSERT_EQ(player.Requests().size(), 1u);
  EXPECT_EQ(player.Requests()[0].compare(0, 5, "GET /"), 0);
}

}  // namespace
