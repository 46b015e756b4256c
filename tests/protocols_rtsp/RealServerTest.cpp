// The loopback Real server checked against an independent client: ffmpeg's own RTSP client
// speaks the Real dialogue (it sends the Real OPTIONS, answers RealChallenge1 with its own
// algorithm, reads the Real SDP with its OpaqueData and MLTI buffers, subscribes with
// SET_PARAMETER and reads RDT packets from the interleaved frames).
#include <gtest/gtest.h>

#include "platform/Process.h"
#include "tests/support/RealMediaFile.h"
#include "tests/support/RealRtspServer.h"
#include "tests/support/TestSupport.h"

using namespace testsupport;

namespace {

TProcessResult RunFfprobe(const std::vector<std::string>& args) {
  TProcessOptions o;
  o.Output = TProcessOutput::Capture;
  o.Wait = true;
  o.WaitTimeoutMs = 20000;
  return StartProcess("ffprobe", args, o);
}

TEST(RealRtspServerTest, TheSourceFileIsReadLikeFfprobeReadsIt) {
  std::string error;
  const std::string& rm = FfmpegRealMedia(3, false, &error);
  ASSERT_FALSE(rm.empty()) << error;
  const RmFile f = ReadRealMedia(rm);
  ASSERT_TRUE(f.ok) << f.error;
  ASSERT_EQ(f.streams.size(), 2u);
  EXPECT_TRUE(f.streams[0].audio());
  EXPECT_FALSE(f.streams[1].audio());
  TempDir d;
  WriteWholeFile(d / "src.rm", rm);
  const std::vector<int> counts = FfprobeStreamPackets(d / "src.rm");
  ASSERT_EQ(counts.size(), 2u);
  int perStream[2] = {0, 0};
  for (const auto& p : f.packets) ++perStream[p.stream & 1];
  EXPECT_EQ(counts[0], perStream[0]);
  EXPECT_EQ(counts[1], perStream[1]);
}

// ffprobe's RTSP client goes through the whole Real dialogue with the fixture and reads its
// interleaved RDT data. It answers RealChallenge1 with the real Helix algorithm, which our
// Marrin stand-in does not reproduce, so the challenge check is off here. (ffprobe 5.1 does not
// take the codec parameters from the OpaqueData of this SDP, so it cannot judge the payloads;
// those are judged by ffprobe and ffmpeg reading the files our client writes.)
TEST(RealRtspServerTest, FfprobeSpeaksTheRealDialogueWithIt) {
  std::string error;
  const std::string& rm = FfmpegRealMedia(3, false, &error);
  ASSERT_FALSE(rm.empty()) << error;
  RealRtspServer::Options o;
  o.checkChallenge = false;
  RealRtspServer s(rm, o);
  s.Start();
  const TProcessResult r = RunFfprobe({"-v", "error", "-rtsp_transport", "tcp", "-count_packets", "-show_entries",
                                       "stream=codec_type,nb_read_packets", "-of", "csv=p=0", s.Url()});
  ASSERT_TRUE(r.Finished);
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  // Both streams of the description, audio first.
  EXPECT_EQ(r.Output.find("audio,"), 0u) << r.Output;
  EXPECT_NE(r.Output.find("\nvideo,"), std::string::npos) << r.Output;
  std::vector<std::string> methods;
  for (const auto& q : s.Requests()) methods.push_back(q.substr(0, q.find(' ')) + (q.find("RealChallenge2:") != std::string::npos ? "+challenge" : ""));
  const std::vector<std::string> want = {"OPTIONS", "OPTIONS", "DESCRIBE", "SETUP+challenge", "SETUP", "SET_PARAMETER", "PLAY"};
  EXPECT_EQ(methods, want);
  // Its If-Match, Session and Subscribe lines satisfied the fixture, and data went out.
  EXPECT_TRUE(s.Complaints().empty()) << s.Complaints().front();
  EXPECT_EQ(s.PlayCount(), 1);
  EXPECT_GT(s.PacketsSent(), 0);
}

}  // namespace
