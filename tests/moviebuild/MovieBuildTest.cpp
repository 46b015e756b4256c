// The movie build from recorded sessions: the dialogue parser's cases, each payload format cut
// into samples from packets made of ffmpeg's streams (the movies are read by ffprobe with their
// frames and decode to the same pictures), the hand-made formats (QuickTime payload, QDM2,
// Sorenson 3) by their sample descriptions and tables, lost packets, broken dumps.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "libs/moviebuild/MovieBuild.h"
#include "platform/Base64.h"
#include "platform/Files.h"
#include "libs/moviebuild/SessionDump.h"
#include "tests/support/QtRecording.h"
#include "tests/support/MediaTools.h"
#include "tests/support/TestSupport.h"

using namespace testsupport;

namespace {

std::string Hex(const std::string& b) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (unsigned char c : b) s += d[c >> 4], s += d[c & 15];
  return s;
}
std::string B64(const std::string& b) { return Base64Encode(b); }
// What ffprobe tells of a stream without decoding it.
std::string ProbeInfo(const std::string& file, const std::string& stream, const std::string& entries) {
  return testsupport::ProgramOutput("ffprobe", {"-v", "error", "-count_packets", "-select_streams", stream, "-show_entries",
                                                entries, "-of", "csv=p=0", file});
}

// A build from the dump's two files; the movie's path when it was written.
struct TBuilt {
  bool Ok = false;
  std::string Movie, Error;
  int Percent = 0;
};
TBuilt Build(const testsupport::TempDir& tmp, const std::string& name, const std::string& hdr, const std::string& data) {
  const std::string base = tmp.path() + name;
  testsupport::WriteWholeFile(base + ".hdr", hdr);
  testsupport::WriteWholeFile(base + ".sv@", data);
  TMovieBuild b(base + ".hdr", base + ".sv@", base);
  TBuilt r;
  r.Ok = b.Run();
  r.Movie = base;
  r.Error = b.Error();
  r.Percent = b.Percent();
  if (getenv("MOVIE_DEBUG_DIR")) {
    for (const char* ext : {"", ".hdr", ".sv@", ".ado", ".vdo"})
      testsupport::WriteWholeFile(std::string(getenv("MOVIE_DEBUG_DIR")) + "/" + name + ext, testsupport::ReadWholeFile(base + ext));
  }
  return r;
}

std::string Join(const std::vector<std::string>& frames) {
  std::string s;
  for (const auto& f : frames) s += f;
  return s;
}

// --- The dialogue ---------------------------------------------------------------------------------

const char kAvSdp[] =
    "v=0\r\nm=audio 0 RTP/AVP 97\r\na=rtpmap:97 mpeg4-generic/44100/2\r\na=fmtp:97 config=1210;mode=AAC-hbr\r\n"
    "a=control:trackID=2\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=cliprect:0,0,240,320\r\n"
    "a=fmtp:96 packetization-mode=1;profile-level-id=42C01E;sprop-parameter-sets=Z0LAHtkBQH7AQAAAAwBAAAAPI8WLkg==,aMuMsg==\r\n"
    "a=control:trackID=1\r\n";

TEST(SessionDump, TracksFindTheirOwnBlocks) {
  TDialogue d;
  std::string why;
  // SETUP blocks in the order video, sound.
  ASSERT_TRUE(ParseDialogue(Dialogue(kAvSdp, {{1, 0, 5, 900}, {2, 2, 7, 44}}, "0.0-3.5"), d, why)) << why;
  EXPECT_EQ(d.BaseUrl, "rtsp://h/m.mov");
  EXPECT_EQ(d.CSeq, 1);
  EXPECT_DOUBLE_EQ(d.Length, 3.5);
  EXPECT_EQ(d.Session, "77;timeout=60");
  EXPECT_EQ(d.Sound.Kind, TPayloadKind::Aac);
  EXPECT_EQ(d.Sound.Control, "trackid=2");
  EXPECT_EQ(d.Sound.RtpChannel, 2);
  EXPECT_EQ(d.Sound.ClockRate, 44100u);
  EXPECT_EQ(d.Sound.Channels, 2u);
  EXPECT_EQ(d.Sound.Config, (std::vector<uint8_t>{0x12, 0x10}));
  EXPECT_EQ(d.Sound.FirstSeq, 7);
  EXPECT_EQ(d.Sound.FirstTimestamp, 44u);
  EXPECT_EQ(d.Video.Kind, TPayloadKind::H264);
  EXPECT_EQ(d.Video.RtpChannel, 0);
  EXPECT_EQ(d.Video.RtcpChannel, 1);
  EXPECT_EQ(d.Video.FirstSeq, 5);
  EXPECT_EQ(d.Video.Width, 320u);
  EXPECT_EQ(d.Video.Height, 240u);
  EXPECT_EQ(d.Video.Profile[0], 0x42);
  EXPECT_EQ(d.Video.Profile[1], 0xC0);
  EXPECT_EQ(d.Video.Profile[2], 0x1E);
  // The Base64 parameter sets are read as they stand, upper-case letters and all.
  EXPECT_EQ(d.Video.Sps, DecodeBase64("Z0LAHtkBQH7AQAAAAwBAAAAPI8WLkg=="));
  EXPECT_EQ(d.Video.Sps[0], 0x67);
  EXPECT_EQ(d.Video.Pps, (std::vector<uint8_t>{0x68, 0xCB, 0x8C, 0xB2}));
}

// Servers name their tracks as they like: each track's SETUP and RTP-Info entry are found by its
// control, whether the session put it behind the base (with a "/") or it is an absolute URL.
TEST(SessionDump, AnyControlFindsItsSetupAndRtpInfo) {
  struct {
    const char* name;
    std::string videoControl, soundControl, videoSetup, soundSetup, rtpInfo;
  } cases[] = {
      {"stream=n behind a base that ends in a slash", "stream=0", "stream=1", "rtsp://h/m.mp4/stream=0",
       "rtsp://h/m.mp4/stream=1", "url=rtsp://h/m.mp4/stream=0;seq=5;rtptime=900,url=rtsp://h/m.mp4/stream=1;seq=7;rtptime=44"},
      {"absolute controls", "rtsp://media.h/v", "rtsp://media.h/a", "rtsp://media.h/v", "rtsp://media.h/a",
       "url=rtsp://media.h/a;seq=7;rtptime=44, url=rtsp://media.h/v;seq=5;rtptime=900"},
      {"a control that begins another, relative RTP-Info", "stream=1", "stream=11", "rtsp://h/m.mp4/stream=1",
       "rtsp://h/m.mp4/stream=11", "url=stream=11;seq=7;rtptime=44,url=stream=1;seq=5;rtptime=900"},
  };
  for (const auto& c : cases) {
    const std::string sdp = "v=0\r\na=control:*\r\nm=audio 0 RTP/AVP 97\r\na=rtpmap:97 mpeg4-generic/44100/2\r\n"
                            "a=fmtp:97 config=1210\r\na=control:" + c.soundControl +
                            "\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H263-1998/90000\r\na=control:" + c.videoControl + "\r\n";
    // The sound is set up second, on the channels 4-5.
    const std::string dump =
        Block("DESCRIBE", "DESCRIBE rtsp://h/m.mp4 RTSP/1.0\r\nCSeq: 1\r\n") +
        Block("DESCRIBE_R", "RTSP/1.0 200 OK\r\nContent-Base: rtsp://h/m.mp4/\r\n" + sdp) +
        Block("SETUP", "SETUP " + c.videoSetup + " RTSP/1.0\r\nCSeq: 2\r\n") +
        Block("SETUP_R", "RTSP/1.0 200 OK\r\nCSeq: 2\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n") +
        Block("SETUP", "SETUP " + c.soundSetup + " RTSP/1.0\r\nCSeq: 3\r\n") +
        Block("SETUP_R", "RTSP/1.0 200 OK\r\nCSeq: 3\r\nTransport: RTP/AVP/TCP;unicast;interleaved=4-5\r\n") +
        Block("PLAY", "PLAY rtsp://h/m.mp4 RTSP/1.0\r\nCSeq: 4\r\nSession: 1\r\nRange: npt=0.0-\r\n") +
        Block("PLAY_R", "RTSP/1.0 200 OK\r\nCSeq: 4\r\nRTP-Info: " + c.rtpInfo + "\r\n");
    TDialogue d;
    std::string why;
    ASSERT_TRUE(ParseDialogue(dump, d, why)) << c.name << ": " << why;
    ASSERT_TRUE(d.Video.Present && d.Sound.Present) << c.name;
    EXPECT_EQ(d.Video.RtpChannel, 0) << c.name;
    EXPECT_EQ(d.Sound.RtpChannel, 4) << c.name;
    EXPECT_EQ(d.Sound.RtcpChannel, 5) << c.name;
    EXPECT_TRUE(d.Video.HaveRtpInfo && d.Sound.HaveRtpInfo) << c.name;
    EXPECT_EQ(d.Video.FirstSeq, 5) << c.name;
    EXPECT_EQ(d.Video.FirstTimestamp, 900u) << c.name;
    EXPECT_EQ(d.Sound.FirstSeq, 7) << c.name;
    EXPECT_EQ(d.Sound.FirstTimestamp, 44u) << c.name;
  }
}

TEST(SessionDump, Cases) {
  const std::string video = "v=0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H263-1998/90000\r\na=cliprect:0,0,288,352\r\na=control:trackID=3\r\n";
  auto setupReply = [](const std::string& transport, const std::string& replyCseq = "2") {
    return Block("DESCRIBE", "DESCRIBE rtsp://h/m.mov RTSP/1.0\r\nCSeq: 1\r\n") +
           Block("DESCRIBE_R", "RTSP/1.0 200 OK\r\n" +
                                   std::string("m=video 0 RTP/AVP 96\r\na=rtpmap:96 H263-1998/90000\r\na=control:trackID=3\r\n")) +
           Block("SETUP", "SETUP rtsp://h/m.mov/trackID=3 RTSP/1.0\r\nCSeq: 2\r\n") +
           Block("SETUP_R", "RTSP/1.0 200 OK\r\nCSeq: " + replyCseq + "\r\n" + transport + "\r\n") +
           Block("PLAY", "PLAY rtsp://h/m.mov RTSP/1.0\r\nCSeq: 3\r\nSession: 1\r\nRange: npt=0.0-2\r\n") +
           Block("PLAY_R", "RTSP/1.0 200 OK\r\nRTP-Info: url=rtsp://h/m.mov/trackID=3;seq=9;rtptime=1\r\n");
  };
  struct {
    const char* name;
    std::string dump;
    bool ok;
    int channel;
    uint32_t ssrc;
  } cases[] = {
      {"UDP transport keeps the default channels", setupReply("Transport: RTP/AVP;unicast;client_port=5000-5001"), true, 0, 0},
      {"interleaved and ssrc", setupReply("Transport: RTP/AVP/TCP;interleaved=4-5;ssrc=0A0B0C0D"), true, 4, 0x0A0B0C0D},
      {"short ssrc is learnt from the first packet", setupReply("Transport: RTP/AVP/TCP;interleaved=0-1;ssrc=ABC"), true, 0, 0},
      {"a reply of another CSeq drops the track", setupReply("Transport: RTP/AVP/TCP;interleaved=0-1", "5"), false, 0, 0},
      {"no DESCRIBE", setupReply("Transport: RTP/AVP/TCP").substr(setupReply("Transport: RTP/AVP/TCP").find("[DESCRIBE_R")), false, 0, 0},
      {"no CSeq in DESCRIBE", Block("DESCRIBE", "DESCRIBE rtsp://h/m.mov RTSP/1.0\r\n") + Block("DESCRIBE_R", video), false, 0, 0},
      {"no PLAY", Block("DESCRIBE", "DESCRIBE rtsp://h/m.mov RTSP/1.0\r\nCSeq: 1\r\n") + Block("DESCRIBE_R", video) +
                      Block("SETUP", "SETUP rtsp://h/m.mov/trackID=3 RTSP/1.0\r\nCSeq: 2\r\n"), false, 0, 0},
      {"a block count beyond the file", Block("DESCRIBE", "DESCRIBE rtsp://h/m.mov RTSP/1.0\r\nCSeq: 1\r\n") + "[DESCRIBE_R:99999]\r\nv=0", false, 0, 0},
      // The first SETUP reply is left out of non-live dialogues: the channels follow the SETUP order.
      {"missing first SETUP reply", Block("DESCRIBE", "DESCRIBE rtsp://h/m.mov RTSP/1.0\r\nCSeq: 1\r\n") + Block("DESCRIBE_R", video) +
                                        Block("SETUP", "SETUP rtsp://h/m.mov/trackID=3 RTSP/1.0\r\nCSeq: 2\r\n") +
                                        Block("PLAY", "PLAY rtsp://h/m.mov RTSP/1.0\r\nCSeq: 3\r\nSession: 1\r\nRange: npt=0.0-2\r\n"),
       true, 0, 0},
  };
  for (const auto& c : cases) {
    TDialogue d;
    std::string why;
    EXPECT_EQ(ParseDialogue(c.dump, d, why), c.ok) << c.name << ": " << why;
    if (!c.ok) continue;
    EXPECT_EQ(d.Video.Kind, TPayloadKind::H263) << c.name;
    EXPECT_EQ(d.Video.RtpChannel, c.channel) << c.name;
    EXPECT_EQ(d.Video.Ssrc, c.ssrc) << c.name;
  }
  // The clip rectangle 0,0,240,320 is 320 x 240; h263 fits other sizes to 352 x 288.
  uint32_t w = 0, h = 0;
  H263Size(176, 144, w, h);
  EXPECT_EQ(w, 352u);
  EXPECT_EQ(h, 288u);
  H263Size(704, 288, w, h);
  EXPECT_EQ(w, 352u);
  EXPECT_EQ(h, 144u);
}

TEST(SessionDump, SupportedMedia) {
  std::string upper = "V=0\r\nM=VIDEO 0 RTP/AVP 96\r\nA=RTPMAP:96 H264/90000\r\n";
  EXPECT_TRUE(SdpHasSupportedMedia(upper));
  EXPECT_EQ(upper, "v=0\r\nm=video 0 rtp/avp 96\r\na=rtpmap:96 h264/90000\r\n");
  std::string other = "m=audio 0 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
  EXPECT_FALSE(SdpHasSupportedMedia(other));
  std::string noSlash = "m=audio 0 RTP/AVP 97\r\na=rtpmap:97 x-qt\r\n";
  EXPECT_FALSE(SdpHasSupportedMedia(noSlash));
}

// --- Depacketising ----------------------------------------------------------------------------------

TEST(FrameAssembler, GapsDropTheFrameUntilTheNextMarker) {
  TRtpFrameAssembler a;
  a.Start(true, 10);
  auto add = [&](uint16_t seq, bool marker) { return a.Add(reinterpret_cast<const uint8_t*>(RtpFrame(0, seq, 0, 1, marker, "x").data()), 17); };
  EXPECT_FALSE(add(10, false));
  EXPECT_TRUE(add(11, true));
  EXPECT_EQ(a.Packets().size(), 2u);
  a.Packets().clear();
  EXPECT_FALSE(add(12, false));
  EXPECT_FALSE(add(14, false));  // 13 lost: the frame goes, the assembler waits for a marker
  EXPECT_TRUE(a.Packets().empty());
  EXPECT_FALSE(add(15, true));
  EXPECT_FALSE(add(16, false));
  EXPECT_TRUE(add(17, true));
  EXPECT_EQ(a.Packets().size(), 2u);
  a.Packets().clear();
  EXPECT_FALSE(add(17, true));  // a late copy is not taken again
  EXPECT_TRUE(add(18, true));
}

struct TClip {
  std::string Source;  // the file ffmpeg made
  std::string Es;      // its elementary stream
};
TClip MakeClip(const testsupport::TempDir& tmp, const std::string& name, const std::vector<std::string>& codec,
               const std::string& size, const std::string& ext) {
  TClip c;
  const std::string src = tmp.path() + name + "." + ext;
  std::vector<std::string> args = {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=25", "-t", "1"};
  args.insert(args.end(), codec.begin(), codec.end());
  args.insert(args.end(), {"-y", src});
  testsupport::ProgramOutput("ffmpeg", args);
  c.Source = src;
  c.Es = testsupport::ReadWholeFile(src);
  return c;
}

// A one-track video recording of a second: the movie ffprobe reads as probe, with the source's
// pictures.
void ExpectSameVideo(const testsupport::TempDir& tmp, const std::string& name, const std::string& sdp,
                     const std::vector<std::string>& frames, const std::string& source, const std::string& probe) {
  const TBuilt b = Build(tmp, name, Dialogue(sdp, {{1, 0, 100, 0}}, "0.0-1.0"), Join(frames));
  ASSERT_TRUE(b.Ok) << b.Error;
  EXPECT_EQ(ProbeStream(b.Movie, "v", "stream=codec_name,width,height,nb_read_frames"), probe);
  EXPECT_EQ(testsupport::VideoFrameMd5(b.Movie), testsupport::VideoFrameMd5(source));
}

enum class TH264Mode { Single, Fragments, Aggregates };
void H264Packetizations(const char* bframes);

// H.264 in each packetization: a movie with every picture, decoding to the source's pictures.
// With B pictures (non-reference units, NRI 0) the fragments of those units are kept too; the
// table has no composition offsets, so only the pictures are counted then.
TEST(MovieBuild, H264EveryPacketization) {
  for (const char* bframes : {"0", "2"})
    H264Packetizations(bframes);
}

void H264Packetizations(const char* bframes) {
  testsupport::TempDir tmp;
  const TClip clip = MakeClip(tmp, "src", {"-c:v", "libx264", "-g", "10", "-bf", bframes, "-pix_fmt", "yuv420p", "-bsf:v", "h264_mp4toannexb"}, "320x240", "h264");
  const auto units = H264AccessUnits(clip.Es);
  ASSERT_EQ(units.size(), 25u);
  std::string sps, pps;
  for (const auto& n : units[0]) {
    if ((n[0] & 0x1F) == 7) sps = n;
    if ((n[0] & 0x1F) == 8) pps = n;
  }
  ASSERT_FALSE(sps.empty());
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(H264PictureSize(std::vector<uint8_t>(sps.begin(), sps.end()), w, h));
  EXPECT_EQ(w, 320u);
  EXPECT_EQ(h, 240u);
  const std::string sdp = "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=cliprect:0,0,240,320\r\na=fmtp:96 profile-level-id=" +
                          Hex(sps.substr(1, 3)) + ";sprop-parameter-sets=" + B64(sps) + "," + B64(pps) + "\r\na=control:trackID=1\r\n";
  const bool withB = std::string(bframes) != "0";
  for (const TH264Mode mode : {TH264Mode::Single, TH264Mode::Fragments, TH264Mode::Aggregates}) {
    if (withB && mode != TH264Mode::Fragments) continue;
    TPacketizer p;
    uint32_t ts = 1000;
    for (const auto& au : units) {
      std::vector<std::string> payloads;
      if (mode == TH264Mode::Aggregates) {
        std::string stap(1, char(0x18));
        for (const auto& n : au) stap += char(n.size() >> 8), stap += char(n.size() & 0xFF), stap += n;
        payloads.push_back(stap);
      } else {
        for (const auto& n : au) {
          if (mode == TH264Mode::Single || n.size() < 100) {
            payloads.push_back(n);
            continue;
          }
          // FU-A in pieces of 97 bytes, the indicator keeping the unit's NRI (0 for the
          // non-reference B pictures, which are kept).
          const char indicator = char((n[0] & 0xE0) | 28);
          for (size_t at = 1; at < n.size(); at += 97) {
            const bool first = at == 1, last = at + 97 >= n.size();
            std::string fu(1, indicator);
            fu += char((first ? 0x80 : 0) | (last ? 0x40 : 0) | (n[0] & 0x1F));
            payloads.push_back(fu + n.substr(at, 97));
          }
        }
      }
      for (size_t k = 0; k < payloads.size(); ++k) p.Add(ts, k + 1 == payloads.size(), payloads[k]);
      ts += 3600;
    }
    const TBuilt b = Build(tmp, "h264_" + std::to_string(int(mode)) + ".mov", Dialogue(sdp, {{1, 0, 100, 1000}}, "0.0-1.0"), Join(p.Frames));
    ASSERT_TRUE(b.Ok) << b.Error;
    EXPECT_EQ(b.Percent, 100);
    EXPECT_EQ(ProbeStream(b.Movie, "v", "stream=codec_name,width,height,nb_read_frames"), "h264,320,240,25\n") << int(mode);
    if (!withB) EXPECT_EQ(testsupport::VideoFrameMd5(b.Movie), testsupport::VideoFrameMd5(clip.Source)) << int(mode);
    EXPECT_NEAR(std::atof(ProbeStream(b.Movie, "v", "format=duration").c_str()), 1.0, 0.1);
  }
}

// Lost packets: the frames they belonged to are left out and the movie still plays.
TEST(MovieBuild, LostPacketsLeaveAPlayableMovie) {
  testsupport::TempDir tmp;
  const TClip clip = MakeClip(tmp, "src", {"-c:v", "libx264", "-g", "5", "-bf", "0", "-pix_fmt", "yuv420p", "-bsf:v", "h264_mp4toannexb"}, "160x120", "h264");
  const auto units = H264AccessUnits(clip.Es);
  std::string sps, pps;
  for (const auto& n : units[0]) {
    if ((n[0] & 0x1F) == 7) sps = n;
    if ((n[0] & 0x1F) == 8) pps = n;
  }
  const std::string sdp = "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=fmtp:96 profile-level-id=" + Hex(sps.substr(1, 3)) +
                          ";sprop-parameter-sets=" + B64(sps) + "," + B64(pps) + "\r\na=control:trackID=1\r\n";
  TPacketizer p;
  uint32_t ts = 0;
  for (const auto& au : units) {
    for (size_t k = 0; k < au.size(); ++k) p.Add(ts, k + 1 == au.size(), au[k]);
    ts += 3600;
  }
  // Two packets of later pictures are missing, and the file has bytes that are no frame.
  std::vector<std::string> frames = p.Frames;
  ASSERT_GT(frames.size(), 25u);
  frames.erase(frames.begin() + 10);
  frames.erase(frames.begin() + 16);
  frames.insert(frames.begin() + 20, std::string(3000, 'z'));
  const TBuilt b = Build(tmp, "lost.mov", Dialogue(sdp, {{1, 0, 100, 0}}, "0.0-1.0"), Join(frames));
  ASSERT_TRUE(b.Ok) << b.Error;
  const std::string probe = ProbeStream(b.Movie, "v", "stream=codec_name,width,height,nb_read_packets");
  EXPECT_EQ(probe.substr(0, 12), "h264,160,120");
  const int packets = std::atoi(probe.substr(13).c_str());
  EXPECT_GE(packets, 19);
  EXPECT_LE(packets, 23);
  bool decoded = false;
  testsupport::ProgramOutput("ffmpeg", {"-v", "error", "-i", b.Movie, "-f", "null", "-"});
  decoded = !testsupport::VideoFrameMd5(b.Movie).empty();
  EXPECT_TRUE(decoded);
}

// MPEG-4 video: samples begin at the start codes; the decoder config goes into esds whole.
TEST(MovieBuild, Mpeg4Video) {
  testsupport::TempDir tmp;
  const TClip clip = MakeClip(tmp, "src", {"-c:v", "mpeg4", "-g", "10", "-bf", "0", "-f", "m4v"}, "176x144", "m4v");
  const auto vops = SplitAtStartCode(clip.Es, std::string("\0\0\1\xB6", 4));
  ASSERT_EQ(vops.size(), 25u);
  const std::string config = clip.Es.substr(0, clip.Es.find(std::string("\0\0\1\xB6", 4)));
  TPacketizer p;
  uint32_t ts = 0;
  for (size_t k = 0; k < vops.size(); ++k) {
    // The first picture travels with the configuration, like a server sends it.
    const std::string frame = (k == 0 ? config : std::string()) + vops[k];
    for (size_t at = 0; at < frame.size(); at += 500) p.Add(ts, at + 500 >= frame.size(), frame.substr(at, 500));
    ts += 3600;
  }
  const std::string sdp = "m=video 0 RTP/AVP 96\r\na=rtpmap:96 MP4V-ES/90000\r\na=cliprect:0,0,144,176\r\na=fmtp:96 profile-level-id=1;config=" +
                          Hex(config) + "\r\na=control:trackID=1\r\n";
  ExpectSameVideo(tmp, "m4v.mov", sdp, p.Frames, clip.Source, "mpeg4,176,144,25\n");
}

// H.263 (RFC 4629): a picture's first packet has the P bit and leaves out the two zero bytes of
// its start code.
TEST(MovieBuild, H263) {
  testsupport::TempDir tmp;
  const TClip clip = MakeClip(tmp, "src", {"-c:v", "h263", "-g", "10", "-f", "h263"}, "352x288", "h263");
  ASSERT_EQ(H263Pictures(clip.Es).size(), 25u);
  const std::string sdp = "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H263-1998/90000\r\na=cliprect:0,0,288,352\r\na=control:trackID=1\r\n";
  ExpectSameVideo(tmp, "h263.mov", sdp, H263RtpFrames(clip.Es, 700), clip.Source, "h263,352,288,25\n");
}

// AAC with three access units per packet, and a live session (open range) with video: the
// length comes from the recorded timestamps.
TEST(MovieBuild, AacUnitsAndALiveRange) {
  testsupport::TempDir tmp;
  const std::string adtsPath = tmp.path() + "a.aac";
  testsupport::ProgramOutput("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-ac", "2", "-t", "2",
                                        "-c:a", "aac", "-f", "adts", "-y", adtsPath});
  std::string config;
  const auto frames = AdtsFrames(testsupport::ReadWholeFile(adtsPath), config);
  ASSERT_GT(frames.size(), 80u);
  TPacketizer p;
  p.Channel = 2;
  p.Pt = 97;
  uint32_t ts = 5000;
  for (size_t k = 0; k < frames.size(); k += 3) {
    std::string heads, data;
    for (size_t j = k; j < std::min(frames.size(), k + 3); ++j) {
      const uint32_t v = uint32_t(frames[j].size()) << 3;
      heads += char(v >> 8), heads += char(v & 0xFF);
      data += frames[j];
    }
    const uint32_t bits = uint32_t(heads.size()) * 8;
    p.Add(ts, true, std::string(1, char(bits >> 8)) + char(bits & 0xFF) + heads + data);
    ts += 3 * 1024;
  }
  const std::string sdp = "m=audio 0 RTP/AVP 97\r\na=rtpmap:97 mpeg4-generic/44100/2\r\na=fmtp:97 streamtype=5;mode=AAC-hbr;config=" +
                          Hex(config) + ";sizelength=13\r\na=control:trackID=1\r\n";
  const TBuilt b = Build(tmp, "aac.mov", Dialogue(sdp, {{1, 2, 100, 5000}}, "0.0-"), Join(p.Frames));
  ASSERT_TRUE(b.Ok) << b.Error;
  EXPECT_EQ(ProbeStream(b.Movie, "a", "stream=codec_name,sample_rate,channels,nb_read_packets"),
            "aac,44100,2," + std::to_string(frames.size()) + "\n");
  EXPECT_NEAR(std::atof(ProbeStream(b.Movie, "a", "format=duration").c_str()), 2.0, 0.15);
  // The three units of a packet follow one another in the table.
  TMovieBuild again(b.Movie + ".hdr", b.Movie + ".sv@", tmp.path() + "again.mov");
  ASSERT_TRUE(again.Run());
  bool same = testsupport::ReadWholeFile(tmp.path() + "again.mov") == testsupport::ReadWholeFile(b.Movie);
  EXPECT_TRUE(same);
}

// --- Hand-made payloads: QuickTime payload, QDM2, Sorenson 3 --------------------------------------

// A QuickTime payload packet: header (Q set when a description goes with it), the description
// with its TLVs, then the media.
std::string QtPacket(bool withDescription, bool sync, const std::string& mediaType, const std::string& sd, const std::string& media,
                     uint32_t tw = 0, uint32_t th = 0) {
  std::string desc;
  if (withDescription) {
    std::string tlvs;
    auto tlv = [&](const char* type, const std::string& v) {
      tlvs += char(v.size() >> 8), tlvs += char(v.size() & 0xFF), tlvs += type, tlvs += v;
    };
    tlv("sd", sd);
    if (tw) tlv("tw", std::string("\0\0", 2) + char(tw >> 8) + char(tw & 0xFF));
    if (th) tlv("th", std::string("\0\0", 2) + char(th >> 8) + char(th & 0xFF));
    const size_t n = 12 + tlvs.size();
    desc = std::string("\0\0", 2) + char(n >> 8) + char(n & 0xFF) + mediaType + std::string(4, '\0') + tlvs;
    desc.resize((desc.size() + 3) & ~size_t(3), '\0');
  }
  std::string head(4, '\0');
  head[0] = char((withDescription ? 1 : 0) | (sync ? 2 : 0));
  return head + desc + media;
}

TEST(MovieBuild, QuickTimePayloadSoundAndVideo) {
  testsupport::TempDir tmp;
  // A µ-law sound description (version 0, 36 bytes) and a raw RGB video description.
  std::string ulaw("\0\0\0\x24ulaw\0\0\0\0\0\0\0\x01\0\0\0\0\0\0\0\0\0\x01\0\x08\0\0\0\0\x1f\x40\0\0", 36);
  std::string raw("\0\0\0\x56raw \0\0\0\0\0\0\0\x01", 16);
  raw += std::string("\0\0\0\0appl\0\0\0\0\0\0\0\0", 16) + std::string("\0\x20\0\x10\0\x48\0\0\0\x48\0\0\0\0\0\0\0\x01", 18) +
         std::string(32, '\0') + std::string("\0\x18\xff\xff", 4);
  ASSERT_EQ(raw.size(), 86u);
  TPacketizer s, v;
  s.Channel = 2;
  s.Pt = 97;
  for (int k = 0; k < 10; ++k) s.Add(uint32_t(k * 800), true, QtPacket(k == 0, false, "soun", ulaw, std::string(800, char(0xFF))));
  const std::string picture(32 * 16 * 3, '\x40');
  for (int k = 0; k < 5; ++k) {
    v.Add(uint32_t(k * 120), false, QtPacket(k == 0, k == 0, "vide", raw, picture.substr(0, 700), 32, 16));
    v.Add(uint32_t(k * 120), true, QtPacket(false, k == 0, "vide", raw, picture.substr(700)));
  }
  const std::string sdp =
      "m=audio 0 RTP/AVP 97\r\na=rtpmap:97 X-QT/8000/1\r\na=control:trackID=2\r\n"
      "m=video 0 RTP/AVP 96\r\na=rtpmap:96 X-QT/600\r\na=control:trackID=1\r\n";
  std::string data;
  for (int k = 0; k < 10; ++k) {
    data += s.Frames[size_t(k)];
    data += v.Frames[size_t(k)];
  }
  const TBuilt b = Build(tmp, "xqt.mov", Dialogue(sdp, {{1, 0, 100, 0}, {2, 2, 100, 0}}, "0.0-1.0"), data);
  ASSERT_TRUE(b.Ok) << b.Error;
  EXPECT_EQ(ProbeStream(b.Movie, "a", "stream=codec_name,sample_rate,channels,nb_read_packets").substr(0, 17), "pcm_mulaw,8000,1,");
  EXPECT_EQ(ProbeStream(b.Movie, "v", "stream=codec_name,width,height,nb_read_frames"), "rawvideo,32,16,5\n");
  // 8000 µ-law bytes on one channel are 8000 samples: a second.
  EXPECT_NEAR(std::atof(ProbeStream(b.Movie, "a", "stream=duration").c_str()), 1.0, 0.01);
}

TEST(Qdm2Blocks, SubPacketsInterleavedWithHeaderAndChecksum) {
  // Two payloads of one timestamp; sub-packets (block, type, length, data).
  const std::vector<std::vector<uint8_t>> payloads = {
      {0, 0x81, 2, 'a', 'b', 1, 0x82, 1, 'c'},
      {0, 0x83, 1, 'd', 1, 0x92, 0, 2, 'e', 'f'},
  };
  const auto blocks = Qdm2Blocks(payloads, 16);
  ASSERT_EQ(blocks.size(), 2u);
  auto sum = [](std::string b) {
    b[2] = b[3] = 0;
    uint32_t s = 0;
    for (unsigned char c : b) s += c;
    return s & 0xFFFF;
  };
  for (const auto& b : blocks) {
    ASSERT_EQ(b.size(), 16u);
    EXPECT_EQ(b.substr(0, 2), std::string("\x02\x0e", 2));
    EXPECT_EQ((uint32_t(uint8_t(b[2])) << 8 | uint8_t(b[3])), sum(b));
  }
  // Block 0 starts with payload (1 - 0) mod 2 = 1, block 1 with payload 0.
  EXPECT_EQ(blocks[0].substr(4, 7), std::string("\x83\x01" "d" "\x81\x02" "ab", 7));
  EXPECT_EQ(blocks[1].substr(4, 8), std::string("\x82\x01" "c" "\x92\x00\x02" "ef", 8));
  // A block of more than 257 bytes has the long header.
  EXPECT_EQ(Qdm2Blocks(payloads, 300)[0].substr(0, 3), std::string("\x82\x01\x29", 3));
}

TEST(MovieBuild, Qdm2AndSorensonEntries) {
  testsupport::TempDir tmp;
  // QDM2: the configuration packet (FF 04 03 00, then the QDCA body: samples per packet at 24,
  // bytes per frame at 32), then payloads of sub-packets.
  // QDCA: version 1, 2 channels, 22050 Hz, 32000 bit/s, 512 samples a group, FFT size 256, 64
  // bytes a frame.
  std::string qdca(36, '\0');
  qdca[11] = 1, qdca[15] = 2, qdca[18] = char(0x56), qdca[19] = char(0x22), qdca[22] = char(0x7D);
  qdca[26] = char(0x02), qdca[30] = char(0x01), qdca[35] = char(0x40);
  qdca[0] = 0x03;  // the packet's FF 04 03 00: QDCA's size field is forced to 36
  std::string config = std::string("\xff\x04", 2) + qdca;
  config.resize(40, '\0');
  TPacketizer a;
  a.Channel = 2;
  a.Pt = 97;
  a.Add(0, true, config + std::string("\x00\x81\x02xy", 5));
  for (int k = 1; k < 6; ++k) a.Add(uint32_t(k * 1024), true, std::string("\x00\x81\x03xyz\x01\x82\x01w", 9));
  // Sorenson 3: the configuration packet (0x70), whole frames and a frame in three pieces.
  TPacketizer v;
  v.Add(0, true, std::string("\x70\x00\xdd\x00", 4));
  v.Add(100, true, std::string("\x30\x00" "frame1", 8));
  v.Add(200, true, std::string("\x20\x00" "fr", 4));
  v.Add(200, true, std::string("\x00\x00" "am", 4));
  v.Add(200, true, std::string("\x10\x00" "e2", 4));
  v.Add(300, true, std::string("\x10\x00" "lost", 6));  // an end without an open frame
  v.Add(400, true, std::string("\x20\x00" "open", 6));  // open at the end: the last sample
  const std::string sdp =
      "m=audio 0 RTP/AVP 97\r\na=rtpmap:97 X-QDM/22050/2\r\na=control:trackID=2\r\n"
      "m=video 0 RTP/AVP 96\r\na=rtpmap:96 X-SV3V-ES/90000\r\na=control:trackID=1\r\n";
  const TBuilt b = Build(tmp, "qdm2.mov", Dialogue(sdp, {{1, 0, 100, 0}, {2, 2, 100, 0}}, "0.0-1.0"), Join(a.Frames) + Join(v.Frames));
  ASSERT_TRUE(b.Ok) << b.Error;
  const std::string movie = testsupport::ReadWholeFile(b.Movie);
  // The sample descriptions: QDM2 (124 bytes with its wave atom) and SVQ3 (106 + 2).
  const size_t q = movie.find("QDM2");
  ASSERT_NE(q, std::string::npos);
  EXPECT_EQ(uint8_t(movie[q - 1]), 124);
  EXPECT_NE(movie.find("QDCA", q), std::string::npos);
  const size_t s = movie.find("SVQ3");
  ASSERT_NE(s, std::string::npos);
  EXPECT_EQ(uint8_t(movie[s - 1]), 108);
  EXPECT_EQ(movie.substr(movie.find("SMI ") + 4, 8), std::string("SEQH\0\0\0\x02", 8));
  EXPECT_EQ(ProbeInfo(b.Movie, "a", "stream=codec_name,sample_rate,channels"), "qdm2,22050,2\n");
  EXPECT_EQ(ProbeInfo(b.Movie, "v", "stream=codec_name,width,height"), "svq3,320,240\n");
  // Three Sorenson samples: frame1, frame2 whole, the open one.
  EXPECT_NE(movie.find("frame1frame2open"), std::string::npos);
  EXPECT_EQ(ProbeInfo(b.Movie, "v", "stream=nb_read_packets"), "3\n");
}

// Broken dumps end the build without a movie; nothing is read outside the files.
TEST(MovieBuild, BrokenDumpsEndWithoutAMovie) {
  testsupport::TempDir tmp;
  const std::string good = Dialogue(kAvSdp, {{1, 0, 5, 900}, {2, 2, 7, 44}}, "0.0-3.5");
  const std::string cases[] = {"", "garbage", good.substr(0, good.size() / 3), "[DESCRIBE:4000000000]\r\n",
                               std::string(good).replace(good.find("m=video"), 7, "m=vidxo").replace(good.find("m=audio"), 7, "m=audxo")};
  int k = 0;
  for (const auto& hdr : cases) {
    const TBuilt b = Build(tmp, "broken" + std::to_string(k++) + ".mov", hdr, RtpFrame(0, 1, 0, 1, true, "x"));
    EXPECT_FALSE(b.Ok) << k;
    EXPECT_LT(b.Percent, 100) << k;
    EXPECT_FALSE(FileExists(b.Movie)) << k;
  }
  // A good dialogue with a data file of no usable packet: no track is left, nothing is written.
  const TBuilt none = Build(tmp, "empty.mov", good, std::string(5000, '$'));
  EXPECT_TRUE(none.Ok) << none.Error;
  EXPECT_FALSE(FileExists(none.Movie));
}

}  // namespace
