// The QuickTime session: its requests and the dialogue file, the data phase's reader at every
// cut, and a real recording from GStreamer's RTSP server through the program's connection
// threads: ".hdr" holds what the server saw, ".sv@" every frame it sent.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <filesystem>

#include "app/core/Settings.h"
#include "app/engine/SystemLibraries.h"
#include "app/protocols/rtsp/QuickTimeRequests.h"
#include "app/protocols/rtsp/QuickTimeStream.h"
#include "app/protocols/rtsp/RealRequests.h"
#include "app/protocols/rtsp/RdtReceiver.h"
#include "platform/Files.h"
#include "tests/http_download/EngineHarness.h"
#include "tests/support/GstRtspServer.h"
#include "tests/support/HttpFixture.h"
#include "tests/support/QtRecording.h"
#include "tests/support/ScriptServer.h"
#include "tests/support/MediaTools.h"

namespace {

struct THdrBlock {
  std::string Name, Body;
};
// The blocks of a dialogue file, read by their counts; a block that does not fit fails the read.
std::vector<THdrBlock> ReadHdr(const std::string& text, bool& ok) {
  std::vector<THdrBlock> out;
  size_t at = 0;
  ok = true;
  while (at < text.size()) {
    const size_t colon = text.find(':', at), close = text.find("]\r\n", at);
    if (text[at] != '[' || colon == std::string::npos || close == std::string::npos || colon > close) {
      ok = false;
      break;
    }
    const size_t n = std::stoul(text.substr(colon + 1, close - colon - 1));
    if (close + 3 + n > text.size()) {
      ok = false;
      break;
    }
    out.push_back({text.substr(at + 1, colon - at - 1), text.substr(close + 3, n)});
    at = close + 3 + n;
  }
  return out;
}

TEST(QuickTimeRequests, LinesInTheirOrder) {
  const std::string url = "rtsp://h/a.mov";
  EXPECT_EQ(QtRequestText(QtDescribeLines(url, 1, 12)),
            "DESCRIBE rtsp://h/a.mov RTSP/1.0\r\nCSeq: 1\r\nAccept: application/sdp\r\nBandwidth: 10485800\r\n"
            "Accept-Language: en-US\r\nUser-Agent: QuickTime/7.0.3 (qtver=7.0.3;os=Windows NT 5.0Service Pack "
            "4)\r\n\r\n");
  EXPECT_EQ(QtDescribeLines(url, 1, 4)[3], "Bandwidth: 115200");
  // The first SETUP has no session; later ones carry the identifier with or without a timeout.
  const auto first = QtSetupLines(QtTrackUrl(url, "trackID=3"), 2, 1, "");
  EXPECT_EQ(first[0], "SETUP rtsp://h/a.mov/trackID=3 RTSP/1.0");
  EXPECT_EQ(first[2], "Transport: RTP/AVP/TCP;unicast");
  EXPECT_EQ(first.size(), 5u);
  for (const std::string session : {"12345;timeout=60", "12345"}) EXPECT_EQ(QtSetupLines(url + "/x", 3, 2, session)[3], "Session: 12345");
  // PLAY: the whole Session value, the rounded length, or an open range for a live stream.
  const auto play = QtPlayLines(url, 4, "12345;timeout=60", false, 123456);
  EXPECT_EQ(play[2], "Session: 12345;timeout=60");
  EXPECT_EQ(play[3], "Range: npt=0.0-123");
  EXPECT_EQ(play[4], "x-prebuffer: maxtime=2.000000");
  EXPECT_EQ(QtPlayLines(url, 4, "s", true, 123456)[3], "Range: npt=0.0-");
  EXPECT_EQ(QtPlayLines(url, 4, "s", false, 0)[3], "Range: npt=0.0-");
  EXPECT_EQ(QtSetParameterAnswer(url, 7, 0, "s1"),
            "SET_PARAMETER rtsp://h/a.mov RTSP/1.0\r\nCSeq: 7\r\nSetDeliveryBandwidth: Bandwidth=28800;BackOff=0\r\n"
            "Session: s1\r\nPing: Pong\r\n\r\n");
}

TEST(QuickTimeRequests, HdrBlocksCountTheirBodies) {
  EXPECT_EQ(HdrBlock("SETUP", {std::string(19, 'a'), std::string(7, 'b')}).substr(0, 12), "[SETUP:30]\r\n");
  testsupport::TempDir tmp;
  const std::string path = tmp.path() + "x.hdr";
  ASSERT_TRUE(AppendHdrBlock(path, true, "DESCRIBE", {"old"}));
  // A new attempt starts the file anew.
  ASSERT_TRUE(AppendHdrBlock(path, true, "DESCRIBE", {"DESCRIBE u RTSP/1.0", "CSeq: 1"}));
  ASSERT_TRUE(AppendHdrBlock(path, false, "DESCRIBE_R", {"RTSP/1.0 200 OK", "v=0"}));
  bool ok = false;
  const auto blocks = ReadHdr(testsupport::ReadWholeFile(path), ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].Body, "DESCRIBE u RTSP/1.0\r\nCSeq: 1\r\n");
  EXPECT_EQ(blocks[1].Body, "RTSP/1.0 200 OK\r\nv=0\r\n");
  EXPECT_FALSE(AppendHdrBlock(tmp.path() + "no/such/x.hdr", true, "PLAY", {}));
}

TEST(QuickTimeReplies, SdpLines) {
  struct {
    std::vector<std::string> lines;
    bool live;
    int64_t ms;
    std::vector<std::string> controls;
    bool streamIds;
  } cases[] = {
      {{"a=range:npt=0-123.456", "m=video 0 RTP/AVP 96", "a=control:trackID=1", "m=audio 0 RTP/AVP 97",
        "A=CONTROL:TrackID=2"},
       false, 123456, {"trackID=1", "TrackID=2"}, false},
      {{"a=range:npt=now-", "m=audio 0 RTP/AVP 97", "a=control:streamid=0"}, true, 0, {"streamid=0"}, true},
      // The session-level control is the aggregate: only the media sections' controls are tracks,
      // whatever their names.
      {{"a=control:*", "a=range:npt=now-2", "m=video 0 RTP/AVP 96", "a=control:stream=0", "m=audio 0 RTP/AVP 97",
        "a=control:rtsp://other.host/clip/audio"},
       true, 0, {"stream=0", "rtsp://other.host/clip/audio"}, false},
      {{"a=range:npt=0-abc", "a=control:rtsp://h/aggregate", "m=video 0 RTP/AVP 96", "a=mpeg4-esid:201"}, false, 0, {}, false},
  };
  for (const auto& c : cases) {
    TQtDescription d;
    for (const auto& l : c.lines) ReadQtSdpLine(l, d);
    EXPECT_EQ(d.Live, c.live) << c.lines[0];
    EXPECT_EQ(d.TimeLengthMs, c.ms) << c.lines[0];
    EXPECT_EQ(d.Controls, c.controls) << c.lines[0];
    EXPECT_EQ(d.TrackCount, int(c.controls.size())) << c.lines[0];
    EXPECT_EQ(d.StreamIdControls, c.streamIds) << c.lines[0];
  }
  // The dialogue file ends each line with its own CR LF: a body line keeps no CR.
  EXPECT_EQ(QtBodyLines("v=0\r\nm=x\r\nlast"), (std::vector<std::string>{"v=0", "m=x", "last"}));
  EXPECT_EQ(QtHeadLines("RTSP/1.0 200 OK\r\nCSeq: 2\r\n\r\n"), (std::vector<std::string>{"RTSP/1.0 200 OK", "CSeq: 2"}));
}

// A relative control goes behind Content-Base, else Content-Location, else the described URL;
// an absolute one is used as it stands.
TEST(QuickTimeReplies, TrackUrls) {
  const std::string url = "rtsp://h/clip.mp4";
  struct {
    std::vector<std::string> head;
    std::string control, setup;
  } cases[] = {
      {{"RTSP/1.0 200 OK", "Content-Base: rtsp://h/clip.mp4/"}, "stream=0", "rtsp://h/clip.mp4/stream=0"},
      {{"RTSP/1.0 200 OK", "content-base: rtsp://h/clip.mp4"}, "stream=1", "rtsp://h/clip.mp4/stream=1"},
      {{"RTSP/1.0 200 OK", "Content-Location: rtsp://cache/c.mp4/"}, "trackID=2", "rtsp://cache/c.mp4/trackID=2"},
      {{"RTSP/1.0 200 OK", "Content-Location: rtsp://cache/c.mp4", "Content-Base: rtsp://b/c.mp4/"}, "t", "rtsp://b/c.mp4/t"},
      {{"RTSP/1.0 200 OK"}, "trackID=3", "rtsp://h/clip.mp4/trackID=3"},
      {{"RTSP/1.0 200 OK", "Content-Base: rtsp://h/clip.mp4/"}, "RTSP://media.h:8554/v", "RTSP://media.h:8554/v"},
      {{"RTSP/1.0 200 OK", "Content-Base: rtsp://h/clip.mp4/"}, "*", "rtsp://h/clip.mp4/"},
      // A name that only holds "://" further on is relative.
      {{"RTSP/1.0 200 OK"}, "track?u=a://b", "rtsp://h/clip.mp4/track?u=a://b"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(QtTrackUrl(QtControlBase(c.head, url), c.control), c.setup) << c.control;
}

struct TSink : IQtStreamSink {
  std::string frames;
  std::vector<int> requests;
  void QtFrame(const uint8_t* f, size_t n) override { frames.append(reinterpret_cast<const char*>(f), n); }
  void QtServerRequest(int cseq) override { requests.push_back(cseq); }
};

std::string Frame(uint8_t channel, const std::string& body) {
  std::string f = "$";
  f += char(channel);
  f += char(body.size() >> 8);
  f += char(body.size() & 0xFF);
  return f + body;
}

// Every cut of a stream with frames, a server request and a reply between them gives the same
// frames, nothing of the messages, and one answer per request.
TEST(QuickTimeStreamReader, SameFramesAtEveryCut) {
  const std::string a = Frame(0, std::string(300, 'v')), b = Frame(2, "audio"), c = Frame(1, "");
  const std::string request = "SET_PARAMETER rtsp://h/a.mov RTSP/1.0\r\nCSeq: 9\r\nContent-Length: 4\r\n\r\nab\r\n";
  const std::string reply = "RTSP/1.0 200 OK\r\nCSeq: 5\r\n\r\n";
  const std::string stream = a + request + b + reply + c;
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    TQtStreamReader r;
    TSink s;
    ASSERT_EQ(r.Feed(reinterpret_cast<const uint8_t*>(stream.data()), cut, s), TQtFeed::kMore) << cut;
    ASSERT_EQ(r.Feed(reinterpret_cast<const uint8_t*>(stream.data()) + cut, stream.size() - cut, s), TQtFeed::kMore) << cut;
    EXPECT_EQ(s.frames, a + b + c) << cut;
    EXPECT_EQ(s.requests, std::vector<int>{9}) << cut;
    EXPECT_EQ(r.Carried(), 0u) << cut;
  }
}

TEST(QuickTimeStreamReader, BadBytesAndLongMessagesEndTheData) {
  TSink s;
  TQtStreamReader r;
  const std::string junk = Frame(0, "x") + "HELLO there";
  EXPECT_EQ(r.Feed(reinterpret_cast<const uint8_t*>(junk.data()), junk.size(), s), TQtFeed::kBadData);
  EXPECT_EQ(s.frames, Frame(0, "x"));
  TQtStreamReader r2;
  const std::string longHead = "SET_PARAMETER x RTSP/1.0\r\nX: " + std::string(kMaxInBandMessage, 'y');
  EXPECT_EQ(r2.Feed(reinterpret_cast<const uint8_t*>(longHead.data()), longHead.size(), s), TQtFeed::kTooLong);
  const uint8_t bye[] = {0x81, 200, 0, 1, 0, 0, 0, 1, 0x81, 203, 0, 1, 0, 0, 0, 1};
  EXPECT_TRUE(RtcpHasBye(bye, sizeof bye));
  EXPECT_FALSE(RtcpHasBye(bye, 8));
}

// --- A recording from GStreamer's RTSP server ---------------------------------------------------

class QuickTimeDownloadTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    NoLimitRetryQuan = 1;
    MaxReConnQuan = 2;
    RetryWaitTime = 1;
    Canceldiskspacemonitor = 1;
    // The movie building library in the program folder, as the program ships it.
    UnloadSystemLibraries();
    std::filesystem::copy_file(testsupport::BinPath("libJointle.so"), host->AppDir() + "libJointle.so");
    testing::internal::CaptureStderr();
    LoadSystemLibraries();
    testing::internal::GetCapturedStderr();
  }
  void TearDown() override {
    UnloadSystemLibraries();
    EngineTest::TearDown();
  }
  // Runs the task through its recording and its movie build.
  int32_t RecordAndBuild(int i) {
    RunTask(i);
    EXPECT_TRUE(RunUntil([i] { return Task(i).State != tsMerging; }, 20000));
    return Task(i).State;
  }
  int AddQuickTime(const std::string& url) {
    TAddTaskParams p;
    p.URL = url;
    p.CategoryKey = "30";
    p.StreamKind = skQuickTime;
    p.SaveDir = saveDir;
    p.SaveName = "clip.mov";
    return AddTaskIndex(p);
  }
};

// The frames of a recording: per channel the RTP packets and the ones with the marker bit.
struct TChannelCount {
  int packets = 0, markers = 0;
};
std::map<int, TChannelCount> CountFrames(const std::string& data, bool& whole) {
  std::map<int, TChannelCount> m;
  size_t at = 0;
  whole = true;
  while (at + 4 <= data.size()) {
    if (data[at] != '$') {
      whole = false;
      break;
    }
    const size_t n = (size_t(uint8_t(data[at + 2])) << 8) | uint8_t(data[at + 3]);
    if (at + 4 + n > data.size()) break;
    const int ch = uint8_t(data[at + 1]);
    if (ch % 2 == 0 && n >= 12) {
      ++m[ch].packets;
      if (uint8_t(data[at + 5]) & 0x80) ++m[ch].markers;
    }
    at += 4 + n;
  }
  if (at != data.size()) whole = false;
  return m;
}

// What ffprobe reads of a movie: "codec,width,height,frames" for video, "codec,packets" for sound,
// and the duration.
std::string Probe(const std::string& file, const std::string& stream, const std::string& entries) {
  return testsupport::ProgramOutput("ffprobe", {"-v", "error", "-count_frames", "-count_packets", "-select_streams", stream,
                                                "-show_entries", entries, "-of", "csv=p=0", file});
}
void ExpectMovie(const std::string& file, const std::string& vcodec, int w, int h, const std::string& vframes,
                 const std::string& acodec, const std::string& aframes, double seconds) {
  ASSERT_TRUE(FileExists(file)) << file;
  EXPECT_EQ(Probe(file, "v", "stream=codec_name,width,height,nb_read_frames"),
            vcodec + "," + std::to_string(w) + "," + std::to_string(h) + "," + vframes + "\n");
  if (!acodec.empty()) EXPECT_EQ(Probe(file, "a", "stream=codec_name,nb_read_packets"), acodec + "," + aframes + "\n");
  const double d = std::atof(Probe(file, "v", "format=duration").c_str());
  EXPECT_NEAR(d, seconds, 0.2) << file;
}
TEST_F(QuickTimeDownloadTest, RecordsGStreamersPresentationWithItsDialogue) {
  testsupport::GstRtspServer g;
  if (!g.Available()) GTEST_SKIP() << g.MissingText();
  const std::string mp4 = tmp.path() + "source.mp4";
  testsupport::ProgramOutput("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-f",
                                        "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-ac", "2", "-t", "1",
                                        "-c:v", "libx264", "-g", "25", "-bf", "0", "-pix_fmt", "yuv420p", "-c:a", "aac",
                                        "-y", mp4});
  g.Start(mp4, "rtph264pay", "rtpmp4gpay");
  // What an independent client (ffprobe over RTSP/TCP) reads from the same server.
  const std::string probe = testsupport::ProgramOutput(
      "ffprobe", {"-v", "error", "-rtsp_transport", "tcp", "-count_packets", "-show_entries",
                  "stream=codec_type,nb_read_packets", "-of", "csv=p=0", g.Url()});
  std::map<std::string, std::string> source;
  for (const std::string kind : {"video", "audio"}) {
    const size_t at = probe.find(kind + ",");
    ASSERT_NE(at, std::string::npos) << probe;
    source[kind] = probe.substr(at + kind.size() + 1, probe.find('\n', at) - at - kind.size() - 1);
  }
  const int i = AddQuickTime(g.Url());
  EXPECT_EQ(RecordAndBuild(i), tsFinished);
  const std::string log = LogOf(i);
  ASSERT_NE(log.find("Download complete"), std::string::npos) << log;
  // GStreamer gives the range as "now-": the session records it as a live stream.
  EXPECT_NE(log.find("This is Live Broadcast"), std::string::npos);

  bool ok = false;
  const std::string hdr = testsupport::ReadWholeFile(Task(i).LocalFile + ".hdr");
  const auto blocks = ReadHdr(hdr, ok);
  ASSERT_TRUE(ok);
  std::vector<std::string> names;
  for (const auto& b : blocks) names.push_back(b.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"DESCRIBE", "DESCRIBE_R", "SETUP", "SETUP_R", "SETUP", "SETUP_R", "PLAY",
                                             "PLAY_R"}));
  // The request blocks are what the server received, request by request.
  auto seen = g.Requests();
  // ffprobe's own dialogue came first.
  const size_t ours = seen.size() - 4;
  ASSERT_GE(seen.size(), 4u);
  seen.erase(seen.begin(), seen.begin() + ours);
  const std::string url = g.Url();
  const std::string session = seen[2].substr(seen[2].find("session=") + 8);
  ASSERT_FALSE(session.empty());
  EXPECT_EQ(seen[0], "DESCRIBE " + url + " cseq=1 session=");
  // The server's own controls behind its Content-Base ("<url>/").
  EXPECT_EQ(seen[1], "SETUP " + url + "/stream=0 cseq=2 session=");
  EXPECT_EQ(seen[2], "SETUP " + url + "/stream=1 cseq=3 session=" + session);
  EXPECT_EQ(seen[3].substr(0, seen[3].find(" cseq")), "PLAY " + url);
  EXPECT_EQ(blocks[0].Body.substr(0, blocks[0].Body.find("\r\n")), "DESCRIBE " + url + " RTSP/1.0");
  EXPECT_NE(blocks[0].Body.find("\r\nCSeq: 1\r\n"), std::string::npos);
  EXPECT_NE(blocks[1].Body.find("m=video 0 RTP/AVP 96"), std::string::npos);
  EXPECT_NE(blocks[1].Body.find("\r\na=control:stream=1\r\n"), std::string::npos);
  EXPECT_EQ(hdr.find("\r\r\n"), std::string::npos) << "every line of the dialogue ends in one CR LF";
  EXPECT_EQ(blocks[4].Body.substr(0, blocks[4].Body.find("\r\n")), "SETUP " + url + "/stream=1 RTSP/1.0");
  EXPECT_NE(blocks[4].Body.find("\r\nSession: " + session + "\r\n"), std::string::npos);
  EXPECT_NE(blocks[5].Body.find("interleaved=2-3"), std::string::npos);
  EXPECT_NE(blocks[6].Body.find("\r\nRange: npt=0.0-\r\n"), std::string::npos);
  EXPECT_NE(LowerCase(blocks[7].Body).find("rtp-info:"), std::string::npos);

  // ".sv@": whole frames, a video packet with the marker bit per picture, an AAC packet per frame.
  bool whole = false;
  auto counts = CountFrames(testsupport::ReadWholeFile(Task(i).LocalFile + ".sv@"), whole);
  EXPECT_TRUE(whole);
  EXPECT_EQ(std::to_string(counts[0].markers), source.at("video"));
  EXPECT_EQ(std::to_string(counts[2].packets), source.at("audio"));

  // The movie: both streams with every frame, the picture size, the length, the same pictures.
  const std::string movie = Task(i).LocalFile;
  ExpectMovie(movie, "h264", 320, 240, source.at("video"), "aac", source.at("audio"), 1.0);
  EXPECT_EQ(testsupport::VideoFrameMd5(movie), testsupport::VideoFrameMd5(mp4));
}

// An on-demand presentation from a scripted server of the Darwin kind: the SDP comes in a second
// delivery, the first frames come with the PLAY reply, a SET_PARAMETER request of the server
// stands between the frames, and frames are cut across deliveries. The recording holds exactly
// the frames, the request is answered with its CSeq, and the movie has every picture.
TEST_F(QuickTimeDownloadTest, OnDemandWithAServerRequestInTheStream) {
  const std::string h263 = tmp.path() + "source.h263";
  testsupport::ProgramOutput("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=352x288:rate=25", "-t", "1", "-c:v",
                                        "h263", "-g", "10", "-f", "h263", "-y", h263});
  ASSERT_EQ(testsupport::H263Pictures(testsupport::ReadWholeFile(h263)).size(), 25u);
  const auto rtp = testsupport::H263RtpFrames(testsupport::ReadWholeFile(h263), 900);
  std::string first, second;
  for (size_t k = 0; k < rtp.size(); ++k) (k < rtp.size() / 2 ? first : second) += rtp[k];
  const std::string sdp =
      "v=0\r\ns=clip\r\na=range:npt=0-1.0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H263-1998/90000\r\n"
      "a=cliprect:0,0,288,352\r\na=control:trackID=3\r\n";
  const std::string describe = "RTSP/1.0 200 OK\r\nCSeq: 1\r\nServer: QTSS/5.5\r\nContent-Type: application/sdp\r\nContent-Length: " +
                               std::to_string(sdp.size()) + "\r\n\r\n" + sdp;
  const std::string play = "RTSP/1.0 200 OK\r\nCSeq: 3\r\nSession: 4711;timeout=60\r\nRTP-Info: url=rtsp://x/m.mov/trackID=3;seq=100;rtptime=0\r\n\r\n";
  const std::string request = "SET_PARAMETER rtsp://x/m.mov RTSP/1.0\r\nCSeq: 9\r\nSession: 4711\r\n\r\n";
  const std::string agent = std::string("User-Agent: ") + kQtUserAgent + "\r\n";
  testsupport::ScriptServer s(15000);
  s.Expect("DESCRIBE ").Expect(agent + "\r\n").SendSplit(describe, {describe.size() - sdp.size() + 20});
  s.Expect("SETUP ").Expect("Accept-Language: en-US\r\n\r\n");
  s.Send("RTSP/1.0 200 OK\r\nCSeq: 2\r\nSession: 4711;timeout=60\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n");
  s.Expect("PLAY ").Expect("x-prebuffer: maxtime=2.000000\r\n" + agent + "\r\n");
  const std::string stream = play + first + request + second;
  s.SendSplit(stream, {play.size() + 7, play.size() + first.size() + 5, play.size() + first.size() + request.size() + 3});
  s.Expect("Ping: Pong\r\n\r\n").Close();
  s.Start();
  const std::string url = "rtsp://127.0.0.1:" + std::to_string(s.port()) + "/m.mov";
  const int i = AddQuickTime(url);
  EXPECT_EQ(RecordAndBuild(i), tsFinished) << LogOf(i);
  EXPECT_FALSE(s.ExpectFailed());
  const std::string got = s.Received(0);
  EXPECT_NE(got.find("PLAY " + url + " RTSP/1.0\r\nCSeq: 3\r\nSession: 4711;timeout=60\r\nRange: npt=0.0-1\r\n"), std::string::npos) << got;
  EXPECT_NE(got.find("SET_PARAMETER " + url + " RTSP/1.0\r\nCSeq: 9\r\nSetDeliveryBandwidth: Bandwidth=" +
                     std::to_string(RealBandwidth(StreamBandWidth)) + ";BackOff=0\r\nSession: 4711;timeout=60\r\nPing: Pong\r\n\r\n"),
            std::string::npos) << got;
  // Only the frames went into the recording.
  EXPECT_TRUE(testsupport::ReadWholeFile(Task(i).LocalFile + ".sv@") == first + second);
  // An on-demand session leaves the first SETUP reply out of the dialogue.
  bool ok = false;
  std::vector<std::string> names;
  for (const auto& b : ReadHdr(testsupport::ReadWholeFile(Task(i).LocalFile + ".hdr"), ok)) names.push_back(b.Name);
  EXPECT_TRUE(ok);
  EXPECT_EQ(names, (std::vector<std::string>{"DESCRIBE", "DESCRIBE_R", "SETUP", "PLAY", "PLAY_R"}));
  ExpectMovie(Task(i).LocalFile, "h263", 352, 288, "25", "", "", 1.0);
  EXPECT_EQ(testsupport::VideoFrameMd5(Task(i).LocalFile), testsupport::VideoFrameMd5(h263));
  EXPECT_EQ(Task(i).Percent, 100);
}

// A QuickTime movie on a web server is fetched over HTTP.
TEST_F(QuickTimeDownloadTest, WebAddressIsAnHttpDownload) {
  testsupport::HttpFixture http(20000);
  const std::string body = testsupport::PatternBytes(300000, 7);
  http.AddFile("/clip.mov", body, "video/quicktime");
  http.Start();
  const int i = AddQuickTime("http://127.0.0.1:" + std::to_string(http.port()) + "/clip.mov");
  EXPECT_EQ(RecordAndBuild(i), tsFinished) << LogOf(i);
  EXPECT_NE(LogOf(i).find("Use HTTP protocol to download"), std::string::npos);
  EXPECT_TRUE(testsupport::ReadWholeFile(Task(i).LocalFile) == body);
}

// A refused DESCRIBE is retried after the wait; the dialogue file holds the last attempt only.
// A server that is not there is a failed connect step.
TEST_F(QuickTimeDownloadTest, RefusedAndUnreachableServersAreRetriedThenGivenUp) {
  testsupport::ScriptServer s(15000);
  s.Expect("\r\n\r\n").Send("RTSP/1.0 404 Not Found\r\nCSeq: 1\r\n\r\n").Close();
  s.Start();
  const int i = AddQuickTime("rtsp://127.0.0.1:" + std::to_string(s.port()) + "/m.mov");
  EXPECT_EQ(RecordAndBuild(i), tsError);
  const std::string log = LogOf(i);
  EXPECT_NE(log.find("Options command failed, wait 1 seconds, reconnect"), std::string::npos) << log;
  EXPECT_NE(log.find("Failed to connect host, Encountered maximum errors, Download stopped"), std::string::npos);
  // Two attempts (MaxReConnQuan): one wait between them, none announced behind the last.
  auto waits = [](const std::string& text) {
    int n = 0;
    for (size_t at = text.find("seconds, reconnect"); at != std::string::npos; at = text.find("seconds, reconnect", at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(waits(log), 1) << log;
  EXPECT_FALSE(s.Received(1).empty());
  bool ok = false;
  const auto blocks = ReadHdr(testsupport::ReadWholeFile(Task(i).LocalFile + ".hdr"), ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].Name, "DESCRIBE");

  const int j = AddQuickTime("rtsp://127.0.0.1:" + std::to_string(testsupport::PickLoopbackPort()) + "/n.mov");
  EXPECT_EQ(RecordAndBuild(j), tsError);
  EXPECT_NE(LogOf(j).find("Failed to connect host, wait 1 seconds, reconnect"), std::string::npos) << LogOf(j);
  EXPECT_EQ(waits(LogOf(j)), 1) << LogOf(j);
}

// A live presentation ("now-", no length) goes on until the user stops it; then what was
// recorded becomes the movie, every picture of it.
TEST_F(QuickTimeDownloadTest, StoppedLiveRecordingBecomesAMovie) {
  const std::string h263 = tmp.path() + "source.h263";
  testsupport::ProgramOutput("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=352x288:rate=25", "-t", "1", "-c:v",
                                        "h263", "-g", "10", "-f", "h263", "-y", h263});
  ASSERT_EQ(testsupport::H263Pictures(testsupport::ReadWholeFile(h263)).size(), 25u);
  const auto rtp = testsupport::H263RtpFrames(testsupport::ReadWholeFile(h263), 900);
  std::string frames;
  for (const auto& f : rtp) frames += f;
  const std::string sdp = "v=0\r\na=range:npt=now-\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H263-1998/90000\r\n"
                          "a=cliprect:0,0,288,352\r\na=control:trackID=1\r\n";
  testsupport::ScriptServer s(15000);
  s.Expect("DESCRIBE ").Expect("\r\n\r\n");
  s.Send("RTSP/1.0 200 OK\r\nCSeq: 1\r\nContent-Length: " + std::to_string(sdp.size()) + "\r\n\r\n" + sdp);
  s.Expect("SETUP ").Expect("\r\n\r\n");
  s.Send("RTSP/1.0 200 OK\r\nCSeq: 2\r\nSession: 5;timeout=60\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n");
  s.Expect("PLAY ").Expect("\r\n\r\n");
  s.Send("RTSP/1.0 200 OK\r\nCSeq: 3\r\nSession: 5\r\nRTP-Info: url=rtsp://x/trackID=1;seq=100;rtptime=0\r\n\r\n" + frames);
  s.Stall();
  s.Start();
  const int i = AddQuickTime("rtsp://127.0.0.1:" + std::to_string(s.port()) + "/live.mov");
  ASSERT_TRUE(PrepareLocalFile(i));
  ASSERT_TRUE(StartTask(i));
  const int64_t all = int64_t(frames.size());
  ASSERT_TRUE(RunUntil([i, all] { return Task(i).DownloadedSize >= all; }, 10000)) << LogOf(i);
  RequestStopTask(i);
  ASSERT_TRUE(RunUntil([i] { return Task(i).State != tsRunning && Task(i).State != tsMerging && DelvorThreads.LiveCount() == 0; }, 20000));
  EXPECT_EQ(Task(i).State, tsFinished) << LogOf(i);
  EXPECT_NE(s.Received(0).find("Range: npt=0.0-\r\n"), std::string::npos);
  ExpectMovie(Task(i).LocalFile, "h263", 352, 288, "25", "", "", 1.0);
}

}  // namespace
