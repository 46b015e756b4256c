// libJointle.so loaded by name as the main program loads it: the exports' refusals, one build at
// a time, the percent before, during and after a build, and IsSupportMedia.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/Files.h"
#include "platform/Messages.h"
#include "tests/support/QtRecording.h"
#include "tests/support/TestSupport.h"

namespace {

using TJointle = int32_t (*)(const char*, const char*, const char*, int32_t);
using TPercent = int32_t (*)();
using TSupport = int32_t (*)(char*);
constexpr int32_t kGuard = 0x5A17;  // the main program's kJointleGuard

class JointleExports : public ::testing::Test {
 protected:
  void SetUp() override {
    lib = dlopen(testsupport::BinPath("libJointle.so").c_str(), RTLD_NOW);
    ASSERT_NE(lib, nullptr) << dlerror();
    jointle = reinterpret_cast<TJointle>(dlsym(lib, "Jointle"));
    percent = reinterpret_cast<TPercent>(dlsym(lib, "GetCompletePercent"));
    support = reinterpret_cast<TSupport>(dlsym(lib, "IsSupportMedia"));
    ASSERT_TRUE(jointle && percent && support);
  }
  void TearDown() override {
    if (lib) dlclose(lib);
  }
  // Polls the percent (the main program reads it every 50 ms) until it answers what is wanted.
  bool PollUntil(int32_t wanted, int32_t& last) {
    const uint64_t end = GetTickCount64() + 10000;
    while (GetTickCount64() < end) {
      last = percent();
      if (last == wanted) return true;
      usleep(2000);
    }
    return false;
  }
  // A recorded H.263 session of a few hundred packets.
  void WriteDump(const std::string& base) {
    const std::string sdp = "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H263-1998/90000\r\na=cliprect:0,0,288,352\r\na=control:trackID=1\r\n";
    testsupport::TPacketizer p;
    for (int k = 0; k < 300; ++k) p.Add(uint32_t(k * 3600), true, std::string("\x04\x00", 2) + std::string(900, char(k)));
    std::string data;
    for (const auto& f : p.Frames) data += f;
    testsupport::WriteWholeFile(base + ".hdr", testsupport::Dialogue(sdp, {{1, 0, 100, 0}}, "0.0-12"));
    testsupport::WriteWholeFile(base + ".sv@", data);
  }
  void* lib = nullptr;
  TJointle jointle = nullptr;
  TPercent percent = nullptr;
  TSupport support = nullptr;
  testsupport::TempDir tmp;
};

TEST_F(JointleExports, RefusalsAndOneBuildAtATime) {
  EXPECT_EQ(percent(), -1);
  const std::string a = tmp.path() + "a.mov", b = tmp.path() + "b.mov";
  WriteDump(a);
  WriteDump(b);
  const std::string hdr = a + ".hdr", sv = a + ".sv@";
  EXPECT_EQ(jointle(hdr.c_str(), sv.c_str(), a.c_str(), kGuard + 1), 0);
  EXPECT_EQ(jointle(nullptr, sv.c_str(), a.c_str(), kGuard), 0);
  EXPECT_EQ(jointle(hdr.c_str(), sv.c_str(), "", kGuard), 0);
  const std::string longPath = tmp.path() + std::string(300, 'x');
  EXPECT_EQ(jointle(hdr.c_str(), sv.c_str(), longPath.c_str(), kGuard), 0);
  // A missing data file: nothing starts and the output stays as it was.
  testsupport::WriteWholeFile(a, "old");
  EXPECT_EQ(jointle(hdr.c_str(), (sv + "x").c_str(), a.c_str(), kGuard), 0);
  EXPECT_EQ(testsupport::ReadWholeFile(a), "old");
  EXPECT_EQ(percent(), -1);

  // The existing output goes; a second build while this one runs is refused.
  ASSERT_EQ(jointle(hdr.c_str(), sv.c_str(), a.c_str(), kGuard), 1);
  EXPECT_EQ(jointle((b + ".hdr").c_str(), (b + ".sv@").c_str(), b.c_str(), kGuard), 0);
  int32_t last = 0;
  ASSERT_TRUE(PollUntil(100, last)) << last;
  ASSERT_TRUE(PollUntil(-1, last)) << last;
  EXPECT_NE(testsupport::ReadWholeFile(a).find("moov"), std::string::npos);
  EXPECT_FALSE(FileExists(a + ".vdo"));
  // Then the next one runs.
  ASSERT_EQ(jointle((b + ".hdr").c_str(), (b + ".sv@").c_str(), b.c_str(), kGuard), 1);
  ASSERT_TRUE(PollUntil(100, last)) << last;
  ASSERT_TRUE(PollUntil(-1, last)) << last;
  EXPECT_TRUE(FileExists(b));
}

TEST_F(JointleExports, ABrokenDumpNeverReaches100) {
  const std::string a = tmp.path() + "a.mov";
  testsupport::WriteWholeFile(a + ".hdr", "[DESCRIBE:12]\r\nnot a dump");
  testsupport::WriteWholeFile(a + ".sv@", std::string(100, '$'));
  ASSERT_EQ(jointle((a + ".hdr").c_str(), (a + ".sv@").c_str(), a.c_str(), kGuard), 1);
  int32_t last = 0;
  ASSERT_TRUE(PollUntil(-1, last));
  EXPECT_FALSE(FileExists(a));
}

TEST_F(JointleExports, IsSupportMedia) {
  char upper[] = "M=VIDEO 0 RTP/AVP 96\r\nA=RTPMAP:96 H264/90000\r\n";
  EXPECT_EQ(support(upper), 1);
  EXPECT_STREQ(upper, "m=video 0 rtp/avp 96\r\na=rtpmap:96 h264/90000\r\n");
  char other[] = "m=audio 0 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
  EXPECT_EQ(support(other), 0);
  EXPECT_EQ(support(nullptr), 0);
}

}  // namespace
