// MMS command packets byte for byte, and read back by tshark's MMS dissector.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/protocols/wms/MmsCommands.h"
#include "platform/CodePage.h"
#include "tests/support/AsfMedia.h"
#include "tests/support/Tshark.h"

using namespace testsupport;

namespace {

std::string Hex(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s.push_back(static_cast<char>(b));
  return s;
}

TEST(MmsCommands, HeaderOfTheConnectCommand) {
  const std::string body = MmsConnectBody(false, "");
  ASSERT_EQ(body.size(), 144u);
  const std::string p = BuildMmsPacket(0, body);
  ASSERT_EQ(p.size(), 180u);
  EXPECT_EQ(p.substr(0, 8), Hex({0x01, 0x00, 0x00, 0x00, 0xCE, 0xFA, 0x0B, 0xB0}));
  EXPECT_EQ(GetLe32(p, 8), 164u);
  EXPECT_EQ(p.substr(12, 4), "MMS ");
  EXPECT_EQ(GetLe32(p, 16), 20u);
  EXPECT_EQ(GetLe32(p, 20), 0u);
  EXPECT_EQ(GetLe64(p, 24), 0u);
  EXPECT_EQ(GetLe32(p, 32), 18u);
  EXPECT_EQ(p.substr(36, 16), Hex({0x01, 0x00, 0x03, 0x00, 0xF0, 0xF0, 0xF0, 0xF0, 0x0B, 0x00, 0x04, 0x00, 0x1C,
                                   0x00, 0x03, 0x00}));
  EXPECT_EQ(p.substr(52, 122), Utf8ToUtf16LEBytes(kMmsPlayerId));
  EXPECT_EQ(p.substr(174), std::string(6, '\0'));
  // Through a proxy the host follows the identity.
  const std::string viaProxy = MmsConnectBody(true, "media.example");
  EXPECT_EQ(viaProxy.substr(138, 16), Hex({0x3B, 0, 0x20, 0, 0x48, 0, 0x6F, 0, 0x73, 0, 0x74, 0, 0x3A, 0, 0x20, 0}));
  EXPECT_EQ(viaProxy.substr(154, 26), Utf8ToUtf16LEBytes("media.example"));
}

TEST(MmsCommands, FixedPackets) {
  EXPECT_EQ(MmsPongPacket(), Hex({0x01, 0, 0, 0, 0xCE, 0xFA, 0x0B, 0xB0, 32, 0, 0, 0, 'M', 'M', 'S', ' ', 4, 0, 0, 0,
                                  6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0x1B, 0, 3, 0, 1, 0, 0, 0, 0xFF,
                                  0xFF, 1, 0}));
  const std::string funnel = BuildMmsPacket(0, MmsFunnelInfoBody());
  ASSERT_EQ(funnel.size(), 48u);
  EXPECT_EQ(GetLe32(funnel, 8), 0x20u);
  EXPECT_EQ(GetLe32(funnel, 16), 4u);
  EXPECT_EQ(GetLe32(funnel, 32), 2u);
  EXPECT_EQ(funnel.substr(36), Hex({0x18, 0, 3, 0, 0xF0, 0xF0, 0xF0, 0, 0x0B, 0, 4, 0}));
  const std::string end = MmsEndMessagePacket();
  ASSERT_EQ(end.size(), 48u);
  EXPECT_EQ(GetLe32(end, 20), 9u);
  EXPECT_EQ(end.substr(36), Hex({0x1E, 0, 4, 0, 0, 0, 0, 0, 4, 0, 0, 0}));
}

TEST(MmsCommands, TransportOpenFileAndReadBlock) {
  const std::string none = MmsConnectFunnelBody("", "5002");
  EXPECT_EQ(none.substr(24, none.size() - 32), Utf8ToUtf16LEBytes("\\\\\\TCP\\5002"));
  const std::string some = MmsConnectFunnelBody("10.1.2.3", "5002");
  EXPECT_EQ(some.substr(0, 24), Hex({0x02, 0, 3, 0, 0xF0, 0xF0, 0xF0, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0,
                                     0xA0, 0, 2, 0, 0, 0}));
  EXPECT_EQ(some.substr(24, some.size() - 32), Utf8ToUtf16LEBytes("\\\\10.1.2.3\\TCP\\5002"));
  EXPECT_EQ(some.substr(some.size() - 8), std::string(8, '\0'));
  EXPECT_EQ(ChooseFunnelAddress({"192.168.1.4", "10.0.0.2"}), "10.0.0.2");
  EXPECT_EQ(ChooseFunnelAddress({"192.168.1.4", "192.168.7.1"}), "192.168.1.4");
  EXPECT_EQ(ChooseFunnelAddress({}), "");

  const std::string open = MmsOpenFileBody("/clips/a.wmv", 0);
  EXPECT_EQ(open.substr(0, 20), Hex({5, 0, 3, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(open.substr(20), Utf8ToUtf16LEBytes("clips/a.wmv") + std::string(2, '\0'));
  EXPECT_EQ(MmsOpenFileBody("/a", 2).substr(20), Utf8ToUtf16LEBytes("a") + std::string(2, '\0') + Hex({0x32, 0, 0x36, 0, 0x35, 0}));

  const std::string rb = MmsReadBlockBody(false);
  ASSERT_EQ(rb.size(), 52u);
  EXPECT_EQ(rb, Hex({0x15, 0, 3, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x35, 0,
                     0x39, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0xAC, 0x40, 2, 0, 0, 0, 0, 0, 0, 0}));
  const std::string rba = MmsReadBlockBody(true);
  EXPECT_EQ(GetLe32(rba, 4), 2u);
  EXPECT_EQ(GetLe32(rba, 16), 0x8000u);
  EXPECT_EQ(GetLe32(rba, 24), 0u);
}

TEST(MmsCommands, SecurityResponses) {
  uint8_t step = 0;
  const std::string basic = MmsSecurityResponseBody(1, step, "ann", "secret");
  EXPECT_EQ(basic.substr(0, 12), Hex({0x1A, 0, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(GetLe32(basic, 12), 16u);
  EXPECT_EQ(basic.substr(16, 16), "YW5uOnNlY3JldA==");
  EXPECT_EQ(basic.substr(32), Utf8ToUtf16LEBytes(".wmv"));
  EXPECT_EQ(step, 0);
  // The security response carries 6.339 as its time.
  EXPECT_EQ(BuildMmsPacket(4, basic, true).substr(24, 8), Hex({0x42, 0x60, 0xE5, 0xD0, 0x22, 0x5B, 0x19, 0x40}));

  const std::string first = MmsSecurityResponseBody(2, step, "", "");
  const std::string second = MmsSecurityResponseBody(2, step, "", "");
  const std::string third = MmsSecurityResponseBody(2, step, "", "");
  EXPECT_EQ(step, 3);
  ASSERT_EQ(first.size(), 12u + 64u);
  EXPECT_EQ(first, second);
  EXPECT_EQ(third.size(), 12u);
  EXPECT_EQ(GetLe32(first, 12), 0x38u);
  EXPECT_EQ(first.substr(12 + 28, 8), std::string("NTLMSSP\0", 8));
  EXPECT_EQ(GetLe32(first, 12 + 36), 1u);           // NEGOTIATE
  EXPECT_EQ(GetLe32(first, 12 + 40), 0xA0008207u);  // its flags
  EXPECT_EQ(first.substr(12 + 44, 16), std::string(16, '\0'));
  EXPECT_EQ(first.substr(12 + 60), Hex({0x6E, 0, 0x2E, 0}));
  uint8_t none = 0;
  EXPECT_EQ(MmsSecurityResponseBody(0, none, "u", "p").size(), 12u);
}

TEST(MmsCommands, StreamSwitchAndStartPlaying) {
  EXPECT_EQ(MmsStreamSwitchBody(0), Hex({0x33, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0xAC, 0x40, 2, 0}));
  const std::string two = MmsStreamSwitchBody(2);
  EXPECT_EQ(two.substr(4, 16), Hex({2, 0, 0, 0, 0xFF, 0xFF, 1, 0, 0, 0, 0xFF, 0xFF, 2, 0, 0, 0}));

  const std::string fromZero = MmsStartPlayingBody(false, true, 0);
  EXPECT_EQ(fromZero, Hex({7, 0, 3, 0, 1, 0, 0, 0, 0xFF, 0xFF, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,
                           0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}));
  const std::string fromRange = MmsStartPlayingBody(true, true, 0x100000123LL);
  EXPECT_EQ(GetLe32(fromRange, 4), 2u);
  EXPECT_EQ(GetLe32(fromRange, 24), 0x123u);  // the low 32 bits
  EXPECT_EQ(MmsStartPlayingBody(false, false, 5).size(), 32u);
}

// tshark's MMS dissector reads the commands as we mean them.
TEST(MmsCommands, TsharkReadsTheCommands) {
  if (!TsharkAvailable()) GTEST_SKIP() << "tshark is not installed (scripts/install-deps.sh installs it)";
  uint8_t step = 0;
  const std::vector<std::string> packets = {
      BuildMmsPacket(0, MmsConnectBody(false, "")),
      BuildMmsPacket(0, MmsFunnelInfoBody()),
      BuildMmsPacket(2, MmsConnectFunnelBody("10.1.2.3", "5002")),
      BuildMmsPacket(3, MmsOpenFileBody("/clips/a.wmv", 0)),
      BuildMmsPacket(4, MmsSecurityResponseBody(2, step, "", ""), true),
      BuildMmsPacket(4, MmsReadBlockBody(false)),
      BuildMmsPacket(5, MmsStreamSwitchBody(2)),
      BuildMmsPacket(6, MmsStartPlayingBody(false, true, 0)),
      MmsPongPacket(),
  };
  std::string err;
  const auto rows = TsharkFields(packets, 40000, 1755,
                                 {"msmms.command.to-server-id", "msmms.command.length", "msmms.command.sequence-number",
                                  "msmms.command.length-remaining2", "msmms.command.player-info",
                                  "msmms.command.client-transport-info", "msmms.command.server-file",
                                  "msmms.data.stream-structure-count", "msmms.data.selection-stream-id"},
                                 &err);
  ASSERT_EQ(rows.size(), packets.size()) << err;
  const char* ids[] = {"0x0001", "0x0018", "0x0002", "0x0005", "0x001a", "0x0015", "0x0033", "0x0007", "0x001b"};
  for (size_t k = 0; k < packets.size(); ++k) {
    EXPECT_EQ(rows[k][0], ids[k]) << "frame " << k + 1;
    EXPECT_EQ(rows[k][1], std::to_string(packets[k].size() - 16)) << "frame " << k + 1;
    EXPECT_EQ(rows[k][3], std::to_string((packets[k].size() - 32) / 8)) << "frame " << k + 1;
  }
  EXPECT_EQ(rows[0][4], kMmsPlayerId);
  EXPECT_EQ(rows[2][5], "\\\\10.1.2.3\\TCP\\5002");
  EXPECT_EQ(rows[3][6], "clips/a.wmv");
  EXPECT_EQ(rows[6][7], "2");
  EXPECT_EQ(rows[6][8].substr(0, 1), "1");  // the dissector shows the first entry only
  EXPECT_EQ(rows[7][2], "6");
}

}  // namespace
