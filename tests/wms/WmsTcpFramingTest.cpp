// The byte layers of MMS over TCP and of RTSP to Windows Media servers: the command/data packet
// reader, the header collector, RTSP message heads and bodies, the interleaved data phase and the
// SDP, each fed at every cut point.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/protocols/wms/MmsCommands.h"
#include "app/protocols/wms/WmsTcpFraming.h"
#include "platform/Base64.h"
#include "tests/support/AsfMedia.h"

using namespace testsupport;

namespace {

// A view, not a copy: the pointer is good only while the string lives, so a temporary may be
// passed only to a call within the same full expression.
const uint8_t* U(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// The body is command (2 bytes), 0x0004 (2 bytes), result (4 bytes) and filler, all numbers
// little-endian; BuildMmsPacket puts the head in front. Tests take the unit's length from the
// built string's size, so they need no figure for the head.
std::string Command(uint16_t command, uint32_t result, size_t extra = 8) {
  std::string body;
  PutLe16(body, command);
  PutLe16(body, 0x0004);
  PutLe32(body, result);
  body.append(extra, 'x');
  return BuildMmsPacket(0, body);
}

// An 8-byte head, then the payload. The length in bytes 6 and 7 counts the head as well: a payload
// of "x" gives 9, an empty one 8, the smallest valid value. It has 16 bits, so a payload must stay
// within 65,527 bytes.
std::string DataPacket(uint32_t location, uint8_t incarnation, const std::string& payload) {
  std::string p;
  PutLe32(p, location);
  p.push_back(static_cast<char>(incarnation));
  p.push_back('\0');
  PutLe16(p, static_cast<uint32_t>(payload.size() + 8));
  return p + payload;
}

// Writes each unit down as one string, so that whole runs can be compared with a single ==. A
// command reads "C5/0/length", a data packet "D1/2:payload".
struct MmsSink : TMmsUnitSink {
  std::vector<std::string> units;
  int stopAt = -1;
  bool OnUnit(const TMmsUnit& u) override {
    if (u.Kind == TMmsUnitKind::kCommand)
      units.push_back("C" + std::to_string(u.Command) + "/" + std::to_string(u.Result) + "/" + std::to_string(u.Length));
    else
      units.push_back("D" + std::to_string(u.Location) + "/" + std::to_string(u.Incarnation) + ":" +
                      std::string(reinterpret_cast<const char*>(u.Payload), u.PayloadLength));
    // False asks the reader to stop after the unit just noted: with stopAt 1 that is the first
    // one. The default of -1 equals no count, so such a sink takes everything.
    return static_cast<int>(units.size()) != stopAt;
  }
};

// The stream fed in two pieces cut at `cut`.
std::vector<std::string> ReadMms(const std::string& s, size_t cut, TMmshFeed& last, size_t* carried = nullptr) {
  TMmsTcpReader r;
  MmsSink sink;
  last = r.Feed(U(s), cut, sink);
  // The second piece is fed only if the first left the reader wanting more; otherwise `last` keeps
  // the stop or the error of the first. A cut at the end feeds zero bytes here, which must change
  // nothing.
  if (last == TMmshFeed::kMore) last = r.Feed(U(s) + cut, s.size() - cut, sink);
  if (carried) *carried = r.Carried();
  return sink.units;
}

TEST(MmsTcpReader, CommandsAndDataPacketsAtEveryCut) {
  const std::string s = Command(0x05, 0, 28) + DataPacket(0, 2, "header piece") + DataPacket(1, 2, std::string(300, 'p')) +
                        Command(0x1B, 0) + DataPacket(7, 1, "");
  TMmshFeed whole;
  // The uncut run supplies the expected list for all the cuts below. It is itself checked by its
  // count and by three of its units, or a reader that is wrong in the same way at each cut would
  // pass.
  const std::vector<std::string> expect = ReadMms(s, s.size(), whole);
  ASSERT_EQ(whole, TMmshFeed::kMore);
  ASSERT_EQ(expect.size(), 5u);
  EXPECT_EQ(expect[0], "C5/0/" + std::to_string(Command(0x05, 0, 28).size()));
  EXPECT_EQ(expect[1], "D0/2:header piece");
  EXPECT_EQ(expect[4], "D7/1:");
  for (size_t cut = 0; cut <= s.size(); ++cut) {
    TMmshFeed last;
    // Starts at 1 so that the 0 expected below must come from the reader: after the last whole
    // unit nothing may be left over.
    size_t carried = 1;
    EXPECT_EQ(ReadMms(s, cut, last, &carried), expect) << cut;
    EXPECT_EQ(last, TMmshFeed::kMore);
    EXPECT_EQ(carried, 0u);
  }
}

TEST(MmsTcpReader, AStopDropsTheRestAndBadLengthsFail) {
  const std::string s = Command(0x1E, 0) + DataPacket(0, 1, "after");
  TMmsTcpReader r;
  MmsSink sink;
  sink.stopAt = 1;
  // The unit that brings the stop is still delivered. The data packet behind it is neither
  // delivered nor carried over, so a later feed would not begin with it.
  EXPECT_EQ(r.Feed(U(s), s.size(), sink), TMmshFeed::kStopped);
  EXPECT_EQ(sink.units.size(), 1u);
  EXPECT_EQ(r.Carried(), 0u);

  std::string shortCmd = Command(0x01, 0);
  // The command's length field is bytes 8 to 11, lowest byte first, so this makes it 19.
  shortCmd[8] = 19, shortCmd[9] = shortCmd[10] = shortCmd[11] = 0;  // below the fixed part
  std::string hugeCmd = Command(0x01, 0);
  hugeCmd[11] = '\x7F';  // a length far past any command (and negative as a signed number)
  std::string hugeNeg = Command(0x01, 0);
  // All bits set is -1 as a signed number and over four thousand million as an unsigned one; the
  // reader must refuse it and not wait for the bytes.
  hugeNeg[8] = hugeNeg[9] = hugeNeg[10] = hugeNeg[11] = '\xFF';
  std::string shortData = DataPacket(0, 1, "x");
  // One less than the data head's own 8 bytes: taking the head off would leave a payload length
  // below zero.
  shortData[6] = 7, shortData[7] = 0;
  for (const std::string& bad : {shortCmd, hugeCmd, hugeNeg, shortData}) {
    TMmshFeed last;
    ReadMms(bad, bad.size(), last);
    EXPECT_EQ(last, TMmshFeed::kBadData);
  }
  // A long data length only waits for its bytes (it is 16-bit: it cannot run far).
  std::string longData = DataPacket(0, 1, "x");
  // Announces 65,535 bytes where 9 are there. No unit comes out, and all 9 are carried until the
  // rest arrives.
  longData[6] = '\xFF', longData[7] = '\xFF';
  TMmshFeed last;
  size_t carried = 0;
  EXPECT_TRUE(ReadMms(longData, longData.size(), last, &carried).empty());
  EXPECT_EQ(last, TMmshFeed::kMore);
  EXPECT_EQ(carried, longData.size());
}

TEST(MmsReplies, AuthenticationPackageAndBroadcastMark) {
  std::string r(140, '\0');
  // Writes the text as UTF-16LE: the letters go into every second byte, and the zeros already in
  // `r` serve as the high bytes and as the terminator. The buffer must therefore be zeroed first.
  auto put = [&](size_t at, const char* t) {
    for (size_t i = 0; t[i]; ++i) r[at + 2 * i] = t[i];
  };
  EXPECT_EQ(MmsConnectReplyAuthKind(U(r), r.size(), 0), 0);
  put(118, "BASIC");
  EXPECT_EQ(MmsConnectReplyAuthKind(U(r), r.size(), 0), 1);
  std::string n(140, '\0');
  // Back to all zeros before the next name. The two places overlap: "NTLM" at 122 written over
  // "BASIC" at 118 would leave "BANTLM". `put` holds `r` by reference, so it writes into the new
  // contents.
  r.swap(n);
  put(122, "NTLM");
  EXPECT_EQ(MmsConnectReplyAuthKind(U(r), r.size(), 0), 2);
  // "NTLM" fills bytes 122 to 129, so a reply of 125 bytes ends inside it. The third argument,
  // here 7, is what the caller gets back when the name cannot be read.
  EXPECT_EQ(MmsConnectReplyAuthKind(U(r), 125, 7), 7);  // cut short: unchanged

  std::string open(100, '\0');
  // Byte 63 decides: 2 marks a broadcast, 3 does not. A reply of 63 bytes ends just before it and
  // counts as no broadcast.
  open[63] = 2;
  EXPECT_TRUE(MmsOpenFileReplyIsBroadcast(U(open), open.size()));
  open[63] = 3;
  EXPECT_FALSE(MmsOpenFileReplyIsBroadcast(U(open), open.size()));
  EXPECT_FALSE(MmsOpenFileReplyIsBroadcast(U(open), 63));
}

TEST(MmsHeaderCollector, CollectsTheHeaderOfAnFfmpegFile) {
  std::string err;
  const std::string& asf = FfmpegAsf(1, 3200, &err);
  ASSERT_FALSE(asf.empty()) << err;
  // The ASF header object holds its size at offset 16, behind its 16-byte GUID. The 50 bytes added
  // are the fixed start of the data object that follows, so the cut lies exactly where the first
  // packet begins.
  const std::string header = asf.substr(0, GetLe32(asf, 16) + 50);
  for (size_t piece : {header.size(), size_t{1000}, size_t{77}}) {
    TMmsHeaderCollector c;
    // A packet before the header's start is passed over.
    EXPECT_EQ(c.Add(U(std::string(40, 'z')), 40), TBodyHeaderStatus::kIncomplete);
    TBodyHeaderStatus st = TBodyHeaderStatus::kIncomplete;
    for (size_t at = 0; at < header.size(); at += piece) {
      // Checked before each piece, so a collector that reports the header complete before its last
      // byte fails here and not only at the end.
      ASSERT_EQ(st, TBodyHeaderStatus::kIncomplete);
      st = c.Add(U(header) + at, std::min(piece, header.size() - at));
    }
    EXPECT_EQ(st, TBodyHeaderStatus::kComplete) << piece;
    EXPECT_EQ(std::string(c.Header().begin(), c.Header().end()), header);
  }
  // More than announced, or a size no header has.
  TMmsHeaderCollector over;
  // One byte past the announced end, in the same call that would have completed the header, is
  // enough to make it malformed.
  const std::string more = header + "x";
  EXPECT_EQ(over.Add(U(more), more.size()), TBodyHeaderStatus::kMalformed);
  std::string tiny = header.substr(0, 40);
  // Sets the low half of the object's size to 3, less than the GUID and size field alone take up.
  tiny[16] = 3, tiny[17] = tiny[18] = tiny[19] = 0;
  TMmsHeaderCollector t;
  EXPECT_EQ(t.Add(U(tiny), tiny.size()), TBodyHeaderStatus::kMalformed);
}

// --- RTSP ------------------------------------------------------------------------------------------------

TEST(RtspMessage, HeadAndBodyCarriedUntilComplete) {
  const std::string body = "v=0\r\ns=clip\r\n";
  const std::string reply = "RTSP/1.0 200 OK\r\nCSeq: 2\r\nX-Playlist-Gen-Id: 12\r\nSession: 2290938237;timeout=30\r\n"
                            "Cache-Control: x-wms-stream-type=\"broadcast\"\r\nContent-Location: rtsp://elsewhere/x\r\n"
                            "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  for (size_t cut = 0; cut < reply.size(); ++cut) {
    TRtspMessage m;
    // Starts at 9 to show that an incomplete read sets it to 0: nothing is consumed, and the
    // caller keeps its bytes and offers them again with more behind them.
    size_t used = 9;
    EXPECT_EQ(ReadRtspMessage(U(reply), cut, m, used), TRtspRead::kIncomplete) << cut;
    EXPECT_EQ(used, 0u);
  }
  TRtspMessage m;
  size_t used = 0;
  // The literal ends at its zero, so only "$" is appended; the second extra byte is the string's
  // own terminator, which may be read. Both stand for the start of an interleaved frame and must
  // stay unconsumed. The temporary is gone after this line, so the message must own its texts.
  ASSERT_EQ(ReadRtspMessage(U(reply + "$\x00"), reply.size() + 2, m, used), TRtspRead::kComplete);
  EXPECT_EQ(used, reply.size());
  EXPECT_EQ(m.Status, 200);
  EXPECT_FALSE(m.Request);
  EXPECT_EQ(m.Body, body);
  EXPECT_EQ(m.SessionId, "2290938237");
  EXPECT_EQ(m.SessionTimeout, 30);
  EXPECT_EQ(m.PlaylistGenId, "12");
  EXPECT_TRUE(m.Broadcast);
  EXPECT_EQ(m.Location, "");  // Content-Location is not a redirection
}

// Two rules in the table are easy to miss. A Location is taken over with status 302 but left empty
// with 200, and a status that is no number, as in "2x0", still makes a complete message, with
// status 0.
TEST(RtspMessage, StatusLocationAndBadHeads) {
  const struct {
    const char* text;
    TRtspRead read;
    int status;
    const char* location;
    bool request;
  } cases[] = {
      {"RTSP/1.0 302 Moved\r\nLocation:  rtsp://other/clip \r\n\r\n", TRtspRead::kComplete, 302, "rtsp://other/clip", false},
      {"RTSP/1.0 200 OK\r\nLocation: rtsp://other/clip\r\n\r\n", TRtspRead::kComplete, 200, "", false},
      {"RTSP/1.0 404 Not Found\r\nCSeq: 3\r\n\r\n", TRtspRead::kComplete, 404, "", false},
      {"RTSP/1.0 2x0 OK\r\n\r\n", TRtspRead::kComplete, 0, "", false},
      {"SET_PARAMETER rtsp://h/clip RTSP/1.0\r\nX-Notice: 2101 \"End-of-Stream Reached\"\r\nContent-Length: 0\r\n\r\n",
       TRtspRead::kComplete, 0, "", true},
      {"RTSP/1.0 200 OK\r\nContent-Length: -5\r\n\r\n", TRtspRead::kMalformed, 0, "", false},
      {"RTSP/1.0 200 OK\r\nContent-Length: 99999999999999\r\n\r\n", TRtspRead::kMalformed, 0, "", false},
      {"HTTP/1.0 200 OK\r\n\r\n", TRtspRead::kMalformed, 0, "", false},
      {"\x82\x00\x00garbage\r\n\r\n", TRtspRead::kMalformed, 0, "", false},
  };
  for (const auto& c : cases) {
    const std::string t = c.text;
    TRtspMessage m;
    size_t used = 0;
    EXPECT_EQ(ReadRtspMessage(U(t), t.size(), m, used), c.read) << t;
    // A refused head promises nothing about the fields, so the remaining columns of those rows are
    // not compared.
    if (c.read != TRtspRead::kComplete) continue;
    EXPECT_EQ(m.Status, c.status) << t;
    EXPECT_EQ(m.Location, c.location) << t;
    EXPECT_EQ(m.Request, c.request) << t;
  }
  TRtspMessage m;
  size_t used = 0;
  // Picks the SET_PARAMETER row by its position: a row put in ahead of it moves this index.
  const std::string eos = cases[4].text;
  ReadRtspMessage(U(eos), eos.size(), m, used);
  EXPECT_TRUE(m.EndOfStream);
  EXPECT_EQ(m.Method, "SET_PARAMETER");
  // A head that never ends is refused once it passes the limit.
  const std::string endless = "RTSP/1.0 200 OK\r\nX: " + std::string(kMaxRtspHead, 'a');
  EXPECT_EQ(ReadRtspMessage(U(endless), endless.size(), m, used), TRtspRead::kMalformed);
}

// Notes frames and messages in one list, so that their order is checked too. A frame is "F" and
// its bytes; a message is "M", method, status, "E" at the end of the stream, then the body. A
// reply has no method, hence "M200".
struct RtspSink : TRtspDataSink {
  std::vector<std::string> got;
  bool OnFrame(const uint8_t* rtp, size_t n) override {
    got.push_back("F" + std::string(reinterpret_cast<const char*>(rtp), n));
    return true;
  }
  bool OnMessage(const TRtspMessage& m) override {
    got.push_back("M" + m.Method + std::to_string(m.Status) + (m.EndOfStream ? "E" : "") + m.Body);
    // The end-of-stream notice is what stops the reader; other messages let it go on.
    return !m.EndOfStream;
  }
};

// The length is big-endian and, unlike that of an MMS data packet, leaves out the 4-byte head: 600
// bytes are written as 0x02 0x58.
std::string Frame(uint8_t channel, const std::string& rtp) {
  std::string f = "$";
  f.push_back(static_cast<char>(channel));
  f.push_back(static_cast<char>(rtp.size() >> 8));
  f.push_back(static_cast<char>(rtp.size() & 0xFF));
  return f + rtp;
}

TEST(RtspInterleavedReader, RtcpAndInBandBodiesSkippedAtEveryCut) {
  // Frames on channels 1 and 3 must leave no trace, even the empty one. The body "$abcd" begins
  // like a frame, so it has to be taken by its Content-Length; read as a frame, it would swallow
  // the bytes of "packet two". The last frame comes after the end of the stream and must not be
  // delivered.
  const std::string s = Frame(0, "packet one") + Frame(1, std::string(600, 'r')) +
                        "SET_PARAMETER rtsp://h/c RTSP/1.0\r\nCSeq: 4\r\nContent-Length: 5\r\n\r\n$abcd" +
                        Frame(0, "packet two") + "RTSP/1.0 200 OK\r\nCSeq: 5\r\n\r\n" + Frame(3, "") +
                        Frame(0, std::string(300, 'q')) +
                        "SET_PARAMETER rtsp://h/c RTSP/1.0\r\nX-Notice: 2101 \"End-of-Stream Reached\"\r\n\r\n" +
                        Frame(0, "dropped");
  const std::vector<std::string> expect = {"Fpacket one", "MSET_PARAMETER0$abcd", "Fpacket two", "M200",
                                           "F" + std::string(300, 'q'), "MSET_PARAMETER0E"};
  for (size_t cut = 0; cut <= s.size(); ++cut) {
    TRtspInterleavedReader r;
    RtspSink sink;
    TMmshFeed last = r.Feed(U(s), cut, sink);
    // If the cut falls behind the end-of-stream notice, the first feed has already stopped and the
    // second piece is never offered.
    if (last == TMmshFeed::kMore) last = r.Feed(U(s) + cut, s.size() - cut, sink);
    EXPECT_EQ(sink.got, expect) << cut;
    EXPECT_EQ(last, TMmshFeed::kStopped) << cut;
  }
  TRtspInterleavedReader r;
  RtspSink sink;
  const std::string junk = Frame(0, "ok") + "\x82\x00\x00 not a frame";
  // The good frame in front is delivered before the feed fails, so a sink may have received data
  // although the result is an error.
  EXPECT_EQ(r.Feed(U(junk), junk.size(), sink), TMmshFeed::kBadData);
  EXPECT_EQ(sink.got.size(), 1u);
}

TEST(RtpAsfPacket, TimestampAndPacketStart) {
  // Pieces with zero bytes are built with an explicit length, as a plain literal would end at its
  // first zero. The third piece has none and needs no length.
  std::string rtp("\x80\xE0\x00\x01", 4);
  rtp += std::string("\x00\x00\x27\x10", 4);  // 10,000 ms
  rtp += "\x54\xF3\x38\x38";
  rtp += std::string("\x40\x00\x0C\x84", 4);
  rtp += std::string("\x82\x00\x00\x5D", 4);
  uint32_t ts = 0;
  size_t at = 0;
  ASSERT_TRUE(RtpAsfPacket(U(rtp), rtp.size(), ts, at));
  EXPECT_EQ(ts, 10000u);
  // 12 bytes of RTP head and 4 bytes of payload head come before the packet, whose first byte is
  // the 0x82.
  EXPECT_EQ(at, 16u);
  // With 16 bytes the heads are whole but no packet byte follows, and 8 bytes do not even hold the
  // RTP head. Both are refused.
  EXPECT_FALSE(RtpAsfPacket(U(rtp), 16, ts, at));
  EXPECT_FALSE(RtpAsfPacket(U(rtp), 8, ts, at));
}

TEST(WmsSdp, TheStreamsHeaderAndRange) {
  std::string err;
  const std::string& asf = FfmpegAsf(1, 3200, &err);
  ASSERT_FALSE(asf.empty()) << err;
  const std::string header = asf.substr(0, GetLe32(asf, 16) + 50);
  const std::string sdp = "v=0\r\nb=AS:160\r\na=control:rtsp://127.0.0.1/clip.wmv/\r\na=range:npt=3.000-183.9259\r\n"
                          "a=pgmpu:data:application/vnd.ms.wms-hdr.asfv1;base64," + Base64Encode(header) + "\r\n"
                          "m=audio 0 RTP/AVP 96\r\nb=AS:64\r\na=control:audio\r\n"
                          "m=video 0 RTP/AVP 96\r\nb=AS:300\r\nb=X-AV:290\r\na=control:video\r\n"
                          "m=audio 0 RTP/AVP 96\r\nb=AS:64\r\na=control:audio2\r\n"
                          "m=video 0 RTP/AVP 96\r\nB=AS:100\r\nb=X-AV:90\r\na=control:video2\r\n";
  const TWmsSdp s = ParseWmsSdp(sdp);
  EXPECT_FALSE(s.Broadcast);
  EXPECT_TRUE(s.HasRangeEnd);
  // 183.9259 s is cut to whole milliseconds, not rounded up to 183,926.
  EXPECT_EQ(s.RangeEndMs, 183925);
  // Loses its trailing slash, and keeps the session's value although each stream brings a control
  // line of its own.
  EXPECT_EQ(s.ControlUrl, "rtsp://127.0.0.1/clip.wmv");
  EXPECT_EQ(std::string(s.AsfHeader.begin(), s.AsfHeader.end()), header);
  ASSERT_EQ(s.Streams.size(), 4u);
  EXPECT_EQ(s.Streams[0].Media, "audio");
  EXPECT_EQ(s.Streams[0].AsBandwidth, 64);
  // The stream has both AS:300 and X-AV:290; the two are kept apart and neither overwrites the
  // other.
  EXPECT_EQ(s.Streams[1].XavBandwidth, 290);
  // Its line is written "B=AS:100": the type letter is accepted in upper case.
  EXPECT_EQ(s.Streams[3].AsBandwidth, 100);
  EXPECT_EQ(s.Streams[3].Control, "video2");
  int audio, video;
  // Gives back indexes into Streams. True picks the video with the higher bandwidth (300, index
  // 1), false the one with the lower (100, index 3).
  ChooseWmsSdpStreams(s, true, audio, video);
  EXPECT_EQ(audio, 0);  // the first of two equal ones
  EXPECT_EQ(video, 1);
  ChooseWmsSdpStreams(s, false, audio, video);
  EXPECT_EQ(video, 3);

  const TWmsSdp live = ParseWmsSdp("a=range:npt=0.000000-\r\na=type:broadcast\r\nb=AS:5\r\n");
  EXPECT_TRUE(live.Broadcast);
  EXPECT_FALSE(live.HasRangeEnd);
  // A bandwidth line with no media line before it belongs to the session and must not create a
  // stream.
  EXPECT_TRUE(live.Streams.empty());
}

}  // namespace

namespace {

// Packets back from their RTP form: an ffmpeg file's packets (already in the file's form) come
// back as they are where the field widths allow, always exactly the packet size; a packet whose
// data do not fit is refused.
TEST(AsfPacketFromRtpForm, FileFormPacketsComeBackWhole) {
  std::string err;
  const std::string& asf = FfmpegAsf(1, 3200, &err);
  ASSERT_FALSE(asf.empty()) << err;
  const size_t header = GetLe32(asf, 16) + 50;
  int same = 0, packets = 0;
  std::vector<uint8_t> out;
  // The size is tested before the byte is read, so the walk cannot run past the file. It ends at
  // the first place that does not begin with 0x82, that is, behind the last packet.
  for (size_t at = header; at + 3200 <= asf.size() && U(asf)[at] == 0x82; at += 3200, ++packets) {
    ASSERT_TRUE(AsfPacketFromRtpForm(U(asf) + at, 3200, 3200, out)) << packets;
    ASSERT_EQ(out.size(), 3200u);
    const uint8_t flags = U(asf)[at + 3];
    // The bytes must match only for these values of the flags; for other packets the size alone is
    // checked, as their fields may come back in another width.
    if (flags == 0x01 || flags == 0x09 || flags == 0x00 || flags == 0x48) {
      EXPECT_TRUE(std::equal(out.begin(), out.end(), U(asf) + at)) << packets;
      ++same;
    }
  }
  EXPECT_GT(packets, 3);
  // Without this the comparison above could be skipped for all packets and the test would still
  // pass.
  EXPECT_GT(same, 0);
  // The RTP form of a full packet: a 2-byte length in front makes it 3202 bytes long.
  std::string rtp = asf.substr(header, 3200);
  if (static_cast<uint8_t>(rtp[3]) == 0x01) {
    std::string len;
    PutLe16(len, 3202);
    // Setting 0x40 in the flags (0x01 becomes 0x41) announces a 2-byte packet length, which goes
    // in behind byte 4. Its value counts itself: 3200 + 2 = 3202. The conversion has to take the
    // field out and clear the bit to get back to the file's 3200 bytes.
    const std::string form = rtp.substr(0, 3) + std::string(1, '\x41') + rtp.substr(4, 1) + len + rtp.substr(5);
    ASSERT_TRUE(AsfPacketFromRtpForm(U(form), form.size(), 3200, out));
    EXPECT_TRUE(std::equal(out.begin(), out.end(), U(rtp)));
  }
  // The same packet is refused for a packet size of 3000, since its data do not fit, and when only
  // its first 4 bytes are given.
  EXPECT_FALSE(AsfPacketFromRtpForm(U(rtp), rtp.size(), 3000, out));
  EXPECT_FALSE(AsfPacketFromRtpForm(U(rtp), 4, 3200, out));
}

}  // namespace
