// The pure parts of the Real RTSP client: the description, the reply walk, the RDT receiver, the
// request texts and the RealMedia header layout.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RealChallenge.h"
#include "app/engine/Base64.h"
#include "app/protocols/rtsp/RdtReceiver.h"
#include "app/protocols/rtsp/RealMediaFormat.h"
#include "app/protocols/rtsp/RealReplies.h"
#include "app/protocols/rtsp/RealRequests.h"
#include "app/protocols/rtsp/RealSdp.h"
#include "platform/Strings.h"
#include "tests/support/TestSupport.h"

namespace {

std::string BE16(uint32_t v) { std::string s; AppendBE16(s, v); return s; }
std::string BE32(uint32_t v) { std::string s; AppendBE32(s, v); return s; }

const char kSdp[] =
    "v=0\r\n"
    "a=StreamCount:integer;2\r\n"
    "a=Title:buffer;\"VGhlIFRpdGxl\"\r\n"
    "a=LiveStream:integer;0\r\n"
    "m=audio 0 RTP/AVP 101\r\n"
    "a=control:streamid=0\r\n"
    "a=length:npt=12.5\r\n"
    "a=rtpmap:101 x-pn-realaudio/1000\r\n"
    "a=MaxBitRate:integer;64000\r\n"
    "a=AvgBitRate:integer;32000\r\n"
    "a=AvgPacketSize:integer;500\r\n"
    "a=StreamName:string;\"Audio Stream\"\r\n"
    "a=mimetype:string;\"audio/x-pn-realaudio\"\r\n"
    "a=OpaqueData:buffer;\"LnJh/QAF\"\r\n"
    "m=video 0 RTP/AVP 101\r\n"
    "a=control:streamid=1\r\n"
    "a=length:npt=13.25\r\n"
    "a=rtpmap:101 x-pn-realvideo/1000\r\n"
    "a=AvgBitRate:integer;200000\r\n"
    "a=StreamName:string;\"Video Stream\"\r\n"
    "a=mimetype:string;\"video/x-pn-realvideo\"\r\n";

TEST(RealSdp, StreamTableFromTwoSections) {
  for (const bool lf : {false, true}) {
    std::string body = kSdp;
    if (lf) body = StringReplace(body, "\r\n", "\n", rfReplaceAll);
    TRealSdp sdp;
    ParseRealSdp(body, 1, 0, sdp);
    ASSERT_EQ(sdp.Streams.size(), 2u);
    EXPECT_TRUE(sdp.StreamCountGiven);
    EXPECT_EQ(sdp.Title, "The Title");
    EXPECT_EQ(sdp.LiveStream, 0);
    EXPECT_TRUE(sdp.HasAudio && sdp.HasVideo && !sdp.HasData);
    EXPECT_EQ(sdp.LengthMs, 13250);
    EXPECT_EQ(sdp.Streams[0].DurationMs, 12500);
    EXPECT_EQ(sdp.Streams[0].MaxBitRate, 64000);
    EXPECT_EQ(sdp.Streams[0].AvgPacketSize, 500);
    EXPECT_EQ(sdp.Streams[0].StreamName, "Audio Stream");
    EXPECT_EQ(sdp.Streams[0].MimeType, "audio/x-pn-realaudio");
    EXPECT_EQ(sdp.Streams[0].HeaderData, Base64Decode("LnJh/QAF"));
    EXPECT_EQ(sdp.Streams[1].AvgBitRate, 200000);
    EXPECT_EQ(sdp.Streams[1].MimeType, "video/x-pn-realvideo");
    EXPECT_EQ(sdp.Streams[1].IndexInterval, 1);
  }
}

TEST(RealSdp, StreamIdLinesAppendWithoutCountAndStayInsideTheTable) {
  TRealSdp sdp;
  ParseRealSdp("a=control:streamid=0\na=AvgBitRate:integer;8\na=control:streamid=7\na=AvgBitRate:integer;9\n", 1, 0, sdp);
  ASSERT_EQ(sdp.Streams.size(), 2u);
  EXPECT_EQ(sdp.Streams[0].AvgBitRate, 8);
  EXPECT_EQ(sdp.Streams[1].AvgBitRate, 0);  // streamid 7 names no element
  TRealSdp bad;
  ParseRealSdp("a=StreamCount:integer;x\n", 1, 0, bad);
  EXPECT_EQ(bad.Streams.size(), 2u);
}

std::string Mlti(const std::vector<uint16_t>& ruleMap, const std::vector<std::string>& headers) {
  std::string d = "MLTI" + BE16(uint32_t(ruleMap.size()));
  for (uint16_t r : ruleMap) d += BE16(r);
  d += BE16(uint32_t(headers.size()));
  for (const auto& h : headers) d += BE32(uint32_t(h.size())) + h;
  return d;
}

TEST(RealSdp, MltiTakesTheHeaderOfTheLastRule) {
  std::string h;
  ASSERT_TRUE(RealTypeSpecificHeader(Mlti({0, 0, 1, 1}, {"first-header", "second"}), h));
  EXPECT_EQ(h, "second");
  ASSERT_TRUE(RealTypeSpecificHeader(Mlti({0, 0}, {"first-header", "second"}), h));
  EXPECT_EQ(h, "first-header");
  // Offsets from the data that run past its end are refused, not read.
  for (const std::string& bad : {Mlti({0, 5}, {"a"}), Mlti({0}, {"abc"}).substr(0, 14), std::string("MLTI\xff\xff", 6),
                                 "MLTI" + BE16(1) + BE16(0) + BE16(1) + BE32(0x7fffffff) + "x"}) {
    EXPECT_FALSE(RealTypeSpecificHeader(bad, h)) << bad.size();
  }
  // Through the description: the stream keeps the chosen sub-header; a buffer over 2048 bytes is not stored.
  TRealSdp sdp;
  ParseRealSdp("a=control:streamid=0\na=OpaqueData:buffer;\"" + Base64Encode(Mlti({0, 1}, {"aa", "bbb"})) +
                   "\"\na=control:streamid=1\na=OpaqueData:buffer;\"" + Base64Encode(std::string(3000, 'x')) + "\"\n",
               1, 0, sdp);
  ASSERT_EQ(sdp.Streams.size(), 2u);
  EXPECT_EQ(sdp.Streams[0].HeaderData, "bbb");
  EXPECT_EQ(sdp.Streams[0].IsMulti, 1);
  EXPECT_EQ(sdp.Streams[1].HeaderData, "");
}

TEST(RealSdp, ExpectedSize) {
  std::vector<TRtspStreamInfo> s(2);
  s[0].AvgBitRate = 8000, s[0].DurationMs = 10000;    // 10,000 bytes
  s[1].AvgBitRate = 16000, s[1].DurationMs = 5000;    // 10,000 bytes
  EXPECT_EQ(RealExpectedSize(s, false, false, 0, 0, 0), 20000);
  EXPECT_EQ(RealExpectedSize(s, false, false, 0, 0, 50), 10000);
  EXPECT_EQ(RealExpectedSize(s, true, false, 0, 0, 0), 0);
  EXPECT_EQ(RealExpectedSize(s, false, true, 999, 2999, 0), 2001 + 4002);
}

TEST(RealReplies, ServerGenerationAndContentBase) {
  const std::string pad = "Server: RealServer Version ";  // 27 characters
  struct {
    std::string line;
    int gen;
  } servers[] = {{pad + "8.0.2", 8}, {pad + "9.0", 9}, {pad + "1", 8}, {"Server: Helix Server 11", 9},
                 {"Server: short", 8}, {pad + "x", 8}, {pad + "7", 8}};
  for (const auto& c : servers) EXPECT_EQ(RealServerGeneration(c.line), c.gen) << c.line;
  struct {
    std::string base;
    int kind;
  } bases[] = {{"rtsp://h/a/b.rm", 0},       {"rtsp://h/a/b.smil?x=1/y/", 1}, {"rtsp://h/a.rp", 8},
               {"rtsp://h/a.MOV", 2},        {"rtsp://h/a.mp4/", 3},          {"rtsp://h/a.mp3", 4},
               {"rtsp://h/x.swf", 5},        {"rtsp://h/x.gif", 6},           {"rtsp://h/clip.rmvb", 0},
               {"rtsp://h/other.bin", 0}};
  for (const auto& c : bases) EXPECT_EQ(RealMediaKindOfContentBase(c.base), c.kind) << c.base;
}

TEST(RealReplies, WalkFindsTheValuesOfEachState) {
  const std::string options =
      "RTSP/1.0 200 OK\r\nCSeq: 1\r\nServer: Helix Server Version 11.0\r\nSession: 1234-1;timeout=80\r\n"
      "RealChallenge1: 0123456789abcdef0123456789abcdefEXTRA\r\n\r\n";
  TRealReply r = WalkRealReply(options, "01");
  EXPECT_TRUE(r.HeadComplete && r.StatusOk && !r.Failed);
  EXPECT_EQ(r.HeadLength, options.size());
  EXPECT_EQ(r.OptionsSession, "1234-1;timeout=80");
  EXPECT_EQ(r.Challenge1, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(r.TimestampMode, 9);
  EXPECT_EQ(r.CSeq, 1);

  const std::string describe =
      "RTSP/1.0 200 OK\r\nCSeq: 2\r\nETag: abc-1\r\nContent-Base: rtsp://h/clip.rm/\r\nSet-Cookie: id=7; path=/\r\n"
      "Content-Length: 12\r\n\r\nv=0\r\nbody...";
  r = WalkRealReply(describe, "02");
  EXPECT_EQ(r.ETag, "abc-1");
  EXPECT_EQ(r.MediaKind, 0);
  EXPECT_EQ(r.Cookie, "id=7");
  EXPECT_EQ(r.ContentLength, 12);
  EXPECT_EQ(describe.substr(r.HeadLength), "v=0\r\nbody...");
  EXPECT_EQ(WalkRealReply(describe, "03").ETag, "");  // ETag only counts for DESCRIBE

  // 401 asks for authorization and is not a failure; other 4xx and 5xx are.
  r = WalkRealReply("RTSP/1.0 401 Unauthorized\r\nWWW-Authenticate: RN5 realm=\"x\", nonce=\"0011223344556677\"\r\n\r\n", "02");
  EXPECT_TRUE(r.AuthRequested && !r.Failed && !r.StatusOk);
  EXPECT_EQ(r.AuthScheme, 2);
  EXPECT_EQ(r.AuthNonce, "0011223344556677");
  EXPECT_EQ(r.AuthChallenge, "realm=\"x\", nonce=\"0011223344556677\"");
  EXPECT_EQ(WalkRealReply("RTSP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\n\r\n", "02").AuthScheme, 1);
  for (const char* status : {"RTSP/1.0 454 Session Not Found", "RTSP/1.0 503 Busy", "RTSP/1.1 404 Not Found"})
    EXPECT_TRUE(WalkRealReply(std::string(status) + "\r\n\r\n", "03").Failed) << status;
  EXPECT_TRUE(WalkRealReply("RTSP/1.0 200 OK\r\nServer: QTSS/5.5\r\n\r\n", "01").QuickTimeServer);
  // A SET_PARAMETER of the server during SETUP.
  EXPECT_TRUE(WalkRealReply("SET_PARAMETER rtsp://h/ RTSP/1.0\r\nCSeq: 9\r\n\r\n", "03").InBandRequest);
  // No blank line yet: incomplete, whatever the cut.
  for (size_t cut = 0; cut < options.size(); ++cut)
    EXPECT_FALSE(WalkRealReply(options.substr(0, cut), "01").HeadComplete) << cut;
}

// --- RDT -------------------------------------------------------------------------------------------
std::string RdtFrame(uint8_t flag, uint16_t seq, uint32_t ts, const std::string& payload, bool key = true,
                     const std::string& front = "") {
  std::string rdt = front;
  rdt += char(flag);
  rdt += BE16(seq);
  rdt += char(key ? 0 : 1);
  rdt += BE32(ts);
  rdt += BE16(0);
  rdt += payload;
  return "$" + std::string(1, '\0') + BE16(uint32_t(rdt.size())) + rdt;
}
const std::string kEnd("$\x00\x00\x0b\x82\xff\x00\x00\x00\x00\x00\x00\x00\x00\x00", 15);

struct Sink : IRdtSink {
  std::vector<std::string> packets;  // stream:ts:payload
  std::vector<int> requests;
  void RdtPacket(const TRdtPacket& p) override {
    packets.push_back(std::to_string(p.Stream) + ":" + std::to_string(p.Timestamp) + ":" + (p.KeyFrame ? "k" : "-") + ":" +
                      std::string(reinterpret_cast<const char*>(p.Payload), p.PayloadLength));
  }
  void RdtServerRequest(int cseq) override { requests.push_back(cseq); }
};

TRdtSetup TwoStreams() {
  TRdtSetup s;
  s.StreamCount = 2;
  s.Set0 = s.Set1 = true;
  return s;
}

TEST(RdtReceiver, FramesSplitAtEveryByteGiveTheSamePackets) {
  const std::string stream = RdtFrame(0x40, 0, 10, "audio-0") + RdtFrame(0x42, 0, 20, "video-0", false) +
                             "SET_PARAMETER rtsp://h/ RTSP/1.0\r\nCSeq: 5\r\nPing: x\r\n\r\n" +
                             RdtFrame(0x40, 1, 30, "audio-1", true, std::string("\x00\xff\x03", 3)) +
                             "RTSP/1.0 200 OK\r\nCSeq: 4\r\n\r\n" + RdtFrame(0x42, 1, 40, std::string(300, 'v')) + kEnd;
  Sink whole;
  TRdtReceiver r0;
  r0.Setup(TwoStreams());
  ASSERT_EQ(r0.Feed(reinterpret_cast<const uint8_t*>(stream.data()), stream.size(), whole), TRdtResult::kStreamEnd);
  ASSERT_EQ(whole.packets.size(), 4u);
  EXPECT_EQ(whole.packets[0], "0:10:k:audio-0");
  EXPECT_EQ(whole.packets[1], "1:20:-:video-0");
  EXPECT_EQ(whole.packets[2], "0:30:k:audio-1");  // found behind the status bytes in front
  EXPECT_EQ(whole.requests, std::vector<int>{5});
  for (size_t cut = 1; cut < stream.size(); ++cut) {
    Sink s;
    TRdtReceiver r;
    r.Setup(TwoStreams());
    const auto* b = reinterpret_cast<const uint8_t*>(stream.data());
    ASSERT_EQ(r.Feed(b, cut, s), TRdtResult::kMore) << cut;
    ASSERT_EQ(r.Feed(b + cut, stream.size() - cut, s), TRdtResult::kStreamEnd) << cut;
    EXPECT_EQ(s.packets, whole.packets) << cut;
    EXPECT_EQ(s.requests, whole.requests) << cut;
  }
}

TEST(RdtReceiver, HeaderSearchWindowWrapAndGaps) {
  TRdtReceiver r;
  TRdtSetup one;
  one.StreamCount = 1;
  one.Set0 = true;
  r.Setup(one);
  Sink s;
  // A header behind 16 bytes of status data (frame offset 20) is found; one behind 17 (offset 21) is not.
  std::string f = RdtFrame(0x40, 0, 1, "a", true, std::string(16, '\xff')) + RdtFrame(0x40, 1, 2, "b", true, std::string(17, '\xff'));
  EXPECT_EQ(r.Feed(reinterpret_cast<const uint8_t*>(f.data()), f.size(), s), TRdtResult::kMore);
  EXPECT_EQ(s.packets.size(), 1u);
  EXPECT_EQ(r.FramesSkipped(), 1);
  // 0xFEFF is followed by 0.
  TRdtReceiver w;
  w.Setup(one);
  std::string run;
  for (uint32_t seq = 0; seq <= 0xFEFF; ++seq) run += RdtFrame(0x40, uint16_t(seq), seq, "");
  run += RdtFrame(0x40, 0, 1, "after-wrap");
  Sink ws;
  EXPECT_EQ(w.Feed(reinterpret_cast<const uint8_t*>(run.data()), run.size(), ws), TRdtResult::kMore);
  EXPECT_EQ(ws.packets.size(), 0xFF01u);
  EXPECT_EQ(ws.packets.back(), "0:1:k:after-wrap");
  EXPECT_EQ(w.Expected(0), 1);
  // Short frames (no room for a header) are skipped, not read past their end.
  TRdtReceiver t;
  t.Setup(one);
  Sink ts;
  const std::string tiny = std::string("$\x00\x00\x03\x40\x00\x00", 7);
  EXPECT_EQ(t.Feed(reinterpret_cast<const uint8_t*>(tiny.data()), tiny.size(), ts), TRdtResult::kMore);
  EXPECT_TRUE(ts.packets.empty());
}

TEST(RdtReceiver, EndsOnBadTextAndLongMessages) {
  struct {
    std::string bytes;
    TRdtResult result;
  } cases[] = {
      {"HELLO there\r\n\r\n", TRdtResult::kBadText},
      {"GARBAGE", TRdtResult::kBadText},
      {"SET_PARAMETER * RTSP/1.0\r\n" + std::string(kMaxInBandMessage, 'x'), TRdtResult::kTooLong},
      {"SET_PARA", TRdtResult::kMore},  // may still become a request
      {RdtFrame(0x40, 0, 1, "a").substr(0, 9), TRdtResult::kMore},
      {kEnd, TRdtResult::kStreamEnd},
  };
  for (const auto& c : cases) {
    TRdtReceiver r;
    r.Setup(TwoStreams());
    Sink s;
    EXPECT_EQ(r.Feed(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), s), c.result) << c.bytes.substr(0, 20);
  }
}

// --- Requests --------------------------------------------------------------------------------------
int Count(const std::string& s, const std::string& what) {
  int n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

TEST(RealRequests, TextsAndTheirHeaderOrder) {
  EXPECT_EQ(RealBandwidth(0), 28800);
  EXPECT_EQ(RealBandwidth(9), 1544000);
  EXPECT_EQ(RealBandwidth(10), 10485800);
  EXPECT_EQ(RealBandwidth(-1), 10485800);
  TRealRequestContext c;
  c.Url = "rtsp://127.0.0.1:554/a.rm";
  c.CSeq = 2;
  c.UseAuthentication = true;
  c.AuthName = "user";
  c.AuthPassword = "pw";
  const std::string first = BuildRealDescribe(c);
  EXPECT_EQ(first.find("DESCRIBE rtsp://127.0.0.1:554/a.rm RTSP/1.0\r\nCSeq: 2\r\nUser-Agent: "), 0u);
  EXPECT_EQ(Count(first, "Authorization: Basic dXNlcjpwdw=="), 1);
  EXPECT_LT(first.find("Authorization"), first.find("Accept: application/sdp"));
  for (int scheme : {1, 2}) {
    c.AuthRequested = true;
    c.AuthScheme = scheme;
    c.AuthNonce = "0011223344556677";
    c.Rn5Response = "resp";
    const std::string again = BuildRealDescribe(c);
    EXPECT_EQ(Count(again, "Authorization:"), 1) << scheme;
    if (scheme == 2)
      EXPECT_NE(again.find("Authorization: RN5 username=\"user\", GUID=\"" + std::string(kRealRn5Guid) +
                           "\",realm=\"ftp.ContentRealm\",nonce=\"0011223344556677\",response=\"resp\"\r\n"),
                std::string::npos);
    EXPECT_GT(again.find("Authorization:"), again.find("ClientID:"));
    EXPECT_EQ(again.substr(again.size() - 4), "\r\n\r\n");
  }
  // SETUP 0 carries the challenge response and its sd; the session tag is cut for .mp3 only.
  c.ChallengeResponse = "0123456789abcdefghijklmnopqrstuv";
  c.SessionId = "etag-1;timeout=80";
  const std::string setup = BuildRealSetup(c, 0);
  EXPECT_NE(setup.find("RealChallenge2: 0123456789abcdefghijklmnopqrstuv, sd=048cgkos\r\n"), std::string::npos);
  EXPECT_NE(setup.find("If-Match: etag-1;timeout=80\r\n"), std::string::npos);
  EXPECT_NE(BuildRealSetup(c, 1).find("SETUP rtsp://127.0.0.1:554/a.rm/streamid=1 RTSP/1.0"), std::string::npos);
  c.MediaKind = 4;
  EXPECT_NE(BuildRealSetup(c, 0).find("If-Match: etag-1\r\n"), std::string::npos);
  EXPECT_NE(BuildRealPlay(c).find("Session: etag-1\r\n"), std::string::npos);
  c.MediaKind = 0;
  EXPECT_NE(BuildRealPlay(c).find("Session: etag-1;timeout=80\r\nRange: npt=0-\r\n"), std::string::npos);
  c.StartMs = 2500;
  EXPECT_NE(BuildRealPlay(c).find("Range: npt=2.500-\r\n"), std::string::npos);
  // Without Marrin the response is empty and the request still goes out.
  c.ChallengeResponse.clear();
  EXPECT_NE(BuildRealSetup(c, 0).find("RealChallenge2: , sd=\r\n"), std::string::npos);
}

TEST(RealRequests, SubscribeLines) {
  std::vector<TRtspStreamInfo> s(3);
  EXPECT_EQ(RealSubscribe(s, 0), "stream=0;rule=0,stream=0;rule=1,stream=1;rule=0,stream=1;rule=1,stream=2;rule=0");
  EXPECT_EQ(RealSubscribe(std::vector<TRtspStreamInfo>(1), 0), "stream=0;rule=0,stream=0;rule=1");
  EXPECT_EQ(RealSubscribe(s, 4), "stream=0;rule=0");
  s.resize(2);
  s[1].RuleCount = 2;
  EXPECT_EQ(RealSubscribe(s, 0), "stream=0;rule=0,stream=0;rule=1,stream=1;rule=2,stream=1;rule=3");
}

TEST(RealMediaFormat, HeaderChunksAndSizes) {
  std::vector<TRtspStreamInfo> s(2);
  s[0].StreamName = "Audio";
  s[0].MimeType = "audio/x-pn-realaudio";
  s[0].HeaderData = "HDR";
  s[1].StreamName = std::string(300, 'n');  // cut to 255
  TRmContent c{"t", "au", "cop"};
  const std::string h = BuildRealMediaHeader(s, c);
  const auto chunks = WalkRmChunks(h, h.size());
  ASSERT_EQ(chunks.size(), 6u);
  const char* ids[] = {".RMF", "CONT", "PROP", "MDPR", "MDPR", "DATA"};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(chunks[i].Id, ids[i]);
  EXPECT_EQ(chunks[1].Size, 18u + 6u);
  EXPECT_EQ(chunks[3].Size, 46u + 5 + 20 + 3);
  EXPECT_EQ(chunks[4].Size, 46u + 255);
  EXPECT_EQ(h.size(), 18 + 24 + 50 + chunks[3].Size + chunks[4].Size + 18);
  // A cut header yields the chunks that are whole.
  EXPECT_EQ(WalkRmChunks(h.substr(0, 60), h.size()).size(), 2u);
  EXPECT_TRUE(WalkRmChunks("XRMF" + h.substr(4), h.size()).empty());
}

TEST(RealChallengeLibraries, ExportsAnswerAsTheServerChecks) {
  void* m = dlopen(testsupport::BinPath("libMarrin.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  void* m2 = dlopen(testsupport::BinPath("libMarrin2.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(m, nullptr);
  ASSERT_NE(m2, nullptr);
  auto md5 = reinterpret_cast<const char* (*)(const char*)>(dlsym(m, "MD5SumFromChal"));
  auto resp = reinterpret_cast<const char* (*)(const char*, const char*, const char*)>(dlsym(m2, "GetResponse"));
  ASSERT_NE(md5, nullptr);
  ASSERT_NE(resp, nullptr);
  EXPECT_EQ(std::string(md5("abc")), RealChallengeResponse("abc"));
  EXPECT_EQ(std::string(md5("abc")).size(), 32u);
  EXPECT_NE(std::string(md5("abc")), std::string(md5("abd")));
  EXPECT_EQ(std::string(resp("nonce", "u", "p")), RealRn5Response("nonce", "u", "p"));
  EXPECT_NE(RealRn5Response("nonce", "u", "p"), RealRn5Response("nonce", "u", "q"));
  dlclose(m);
  dlclose(m2);
}

}  // namespace
