#include "app/protocols/wms/MmsCommands.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>

#include "app/core/Settings.h"
#include "app/core/TaskStore.h"
#include "app/engine/DelvorThread.h"
#include "app/protocols/wms/WmsConnection.h"
#include "platform/Base64.h"
#include "platform/CodePage.h"
#include "platform/Sync.h"
#include "platform/WSocket.h"

const char kMmsPlayerId[] = "NSPlayer/9.00.00.2980; {7E667F5D-A661-495E-A512-F55686DDA178}";

namespace {

void Le32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void Raw(std::string& s, std::initializer_list<int> bytes) {
  for (int b : bytes) s.push_back(static_cast<char>(b));
}
// 8-bit (ASCII) text as UTF-16: each character followed by a zero byte.
std::string Wide(const std::string& text) { return Utf8ToUtf16LEBytes(text); }

}  // namespace

std::string BuildMmsPacket(uint32_t sequence, const std::string& body, bool securityTime) {
  std::string p;
  Raw(p, {0x01, 0x00, 0x00, 0x00, 0xCE, 0xFA, 0x0B, 0xB0});
  const uint32_t len = static_cast<uint32_t>(body.size() + 20);
  Le32(p, len);
  p += "MMS ";
  Le32(p, len / 8);
  Le32(p, sequence);
  if (securityTime) Raw(p, {0x42, 0x60, 0xE5, 0xD0, 0x22, 0x5B, 0x19, 0x40});  // 6.339
  else p.append(8, '\0');
  Le32(p, static_cast<uint32_t>((body.size() + 4) / 8));
  return p + body;
}

std::string MmsConnectBody(bool viaProxy, const std::string& host) {
  std::string b;
  Raw(b, {0x01, 0x00, 0x03, 0x00, 0xF0, 0xF0, 0xF0, 0xF0, 0x0B, 0x00, 0x04, 0x00, 0x1C, 0x00, 0x03, 0x00});
  b += Wide(kMmsPlayerId);
  if (viaProxy) b += Wide("; Host: ") + Wide(host);
  b.append(6, '\0');
  return b;
}

std::string MmsFunnelInfoBody() {
  std::string b;
  Raw(b, {0x18, 0x00, 0x03, 0x00, 0xF0, 0xF0, 0xF0, 0x00, 0x0B, 0x00, 0x04, 0x00});
  return b;
}

std::string MmsConnectFunnelBody(const std::string& localAddress, const std::string& localPort) {
  std::string b;
  Raw(b, {0x02, 0x00, 0x03, 0x00, 0xF0, 0xF0, 0xF0, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00,
          0x00, 0x00, 0xA0, 0x00, 0x02, 0x00, 0x00, 0x00});
  b += Wide("\\\\" + localAddress + "\\TCP\\" + localPort);
  b.append(8, '\0');
  return b;
}

std::string MmsOpenFileBody(const std::string& urlPath, uint8_t authKind) {
  std::string b;
  Raw(b, {0x05, 0x00, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF});
  b.append(8, '\0');
  b += Wide(urlPath.empty() ? std::string() : urlPath.substr(1));
  b.append(2, '\0');
  if (authKind == 2) b += Wide("265");
  return b;
}

std::string MmsSecurityResponseBody(uint8_t authKind, uint8_t& ntlmStep, const std::string& user,
                                    const std::string& password) {
  std::string b;
  Raw(b, {0x1A, 0x00, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00});
  if (authKind == 1) {
    const std::string login = Base64Encode(user + ":" + password);
    Le32(b, static_cast<uint32_t>(login.size()));
    b += login;
    b += Wide(".wmv");
  } else if (authKind == 2) {
    ++ntlmStep;
    if (ntlmStep == 1 || ntlmStep == 2) {
      Raw(b, {0x38, 0, 0, 0, 0, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 0, 0, 0x02, 0, 0, 0, 0x0C, 0, 0, 0});
      b += std::string("NTLMSSP\0", 8);
      Raw(b, {0x01, 0x00, 0x00, 0x00, 0x07, 0x82, 0x00, 0xA0});  // NEGOTIATE, flags 0xA0008207
      b.append(16, '\0');                                       // empty domain and workstation
      Raw(b, {0x6E, 0x00, 0x2E, 0x00});
    }
  }
  return b;
}

std::string MmsReadBlockBody(bool authRequested) {
  std::string b;
  Raw(b, {0x15, 0x00, 0x03, 0x00});
  Le32(b, authRequested ? 2 : 1);
  Le32(b, 0);
  Le32(b, 0);
  Le32(b, authRequested ? 0x00008000 : 0);
  Le32(b, 0xFFFFFFFF);
  Raw(b, authRequested ? std::initializer_list<int>{0, 0, 0, 0} : std::initializer_list<int>{0x35, 0x00, 0x39, 0x00});
  Le32(b, 0);
  Le32(b, 0);
  Raw(b, {0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0xAC, 0x40});  // 3600.0
  Le32(b, 2);
  Le32(b, 0);
  return b;
}

std::string MmsStreamSwitchBody(int streamCount) {
  std::string b;
  Raw(b, {0x33, 0x00, 0x03, 0x00});
  const int n = streamCount < 0 ? 0 : streamCount > 255 ? 255 : streamCount;
  Le32(b, static_cast<uint32_t>(n));
  for (int k = 1; k <= n; ++k) Raw(b, {0xFF, 0xFF, k & 0xFF, 0x00, 0x00, 0x00});
  Raw(b, {0x00, 0x00, 0x00, 0x20, 0xAC, 0x40, 0x02, 0x00});
  return b;
}

std::string MmsStartPlayingBody(bool authRequested, bool hasStart, int64_t rangeStart) {
  std::string b;
  Raw(b, {0x07, 0x00, 0x03, 0x00});
  Le32(b, authRequested ? 2 : 1);
  Raw(b, {0xFF, 0xFF, 0x01, 0x00});
  b.append(8, '\0');
  Le32(b, 0xFFFFFFFF);
  if (hasStart) Le32(b, rangeStart != 0 ? static_cast<uint32_t>(rangeStart) : 0xFFFFFFFFu);
  b.append(8, '\0');
  return b;
}

std::string MmsPongPacket() {
  std::string b;
  Raw(b, {0x1B, 0x00, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x01, 0x00});
  return BuildMmsPacket(6, b);
}

std::string MmsEndMessagePacket() {
  std::string b;
  Raw(b, {0x1E, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00});
  return BuildMmsPacket(9, b);
}

std::string ChooseFunnelAddress(const std::vector<std::string>& localAddresses) {
  for (const auto& a : localAddresses)
    if (a.find("192.168") == std::string::npos) return a;
  return localAddresses.empty() ? std::string() : localAddresses.front();
}

std::vector<std::string> LocalIPv4Addresses() {
  std::vector<std::string> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* sin = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
    if (inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text)) out.emplace_back(text);
  }
  freeifaddrs(list);
  return out;
}

// --- Senders ---------------------------------------------------------------------------------------

namespace {

// Sends one packet as the step `code` and waits for the step to end.
bool SendAndWait(TWmsConnection& c, const char* code, const std::string& packet) {
  c.Log(0, std::string("Start to send command ") + code);
  {
    TLockGuard g(EngineLock);
    c.SessionState = code;
    c.ReplyOk = 0;
    if (!c.Socket || c.Socket->Send(packet.data(), static_cast<int>(packet.size())) != static_cast<int>(packet.size()))
      c.SetConnState(csFailed);
    if (SavePellDownLog* r = c.Conn()) r->LastTick = GetTickCount64();
  }
  if (c.Socket && c.ConnState() != csFailed) c.Socket->MessageLoop();
  const int32_t state = c.ConnState();
  if (state == csFailed) return false;
  if (state == csStopped) {
    c.Log(2, "Download canceled");
    return true;
  }
  return c.ReplyOk == 1;
}

void SendOnly(TWmsConnection& c, const std::string& packet) {
  TLockGuard g(EngineLock);
  if (c.Socket) c.Socket->Send(packet.data(), static_cast<int>(packet.size()));
}

}  // namespace

bool SendMmsConnect(TWmsConnection& c) {
  c.MmsClientId = kMmsPlayerId;
  c.ExpectFirstReply();
  return SendAndWait(c, "01", BuildMmsPacket(0, MmsConnectBody(UseProxyInMMS != 0, c.Thread.UrlHost)));
}

bool SendMmsFunnelInfo(TWmsConnection& c) { return SendAndWait(c, "18", BuildMmsPacket(0, MmsFunnelInfoBody())); }

bool SendMmsConnectFunnel(TWmsConnection& c) {
  const std::string port = c.Socket ? c.Socket->LocalPort : std::string("0");
  return SendAndWait(c, "02", BuildMmsPacket(2, MmsConnectFunnelBody(ChooseFunnelAddress(LocalIPv4Addresses()), port)));
}

bool SendMmsOpenFile(TWmsConnection& c) {
  return SendAndWait(c, "05", BuildMmsPacket(3, MmsOpenFileBody(c.Thread.UrlPath, c.AuthKind)));
}

bool SendMmsSecurityResponse(TWmsConnection& c) {
  const std::string body = MmsSecurityResponseBody(c.AuthKind, c.NtlmStep, c.Thread.UrlUser, c.Thread.UrlPassword);
  return SendAndWait(c, "1A", BuildMmsPacket(4, body, true));
}

bool SendMmsReadBlock(TWmsConnection& c) {
  const bool ok = SendAndWait(c, "15", BuildMmsPacket(4, MmsReadBlockBody(c.AuthRequested != 0)));
  return ok && (c.ConnState() == csStopped || c.Thread.AsfHeaderSeen);
}

bool SendMmsStreamSwitch(TWmsConnection& c) {
  const DownTaskInfo& t = c.Task();
  return SendAndWait(c, "33", BuildMmsPacket(5, MmsStreamSwitchBody(t.AsfAudioStreamCount + t.AsfVideoStreamCount)));
}

bool SendMmsStartPlaying(TWmsConnection& c, int64_t fromPacket) {
  const DownTaskInfo& t = c.Task();
  bool hasStart = false;
  int64_t start = 0;
  const int32_t set = t.StreamSet;
  if (set == 1 || set == 2) {
    hasStart = true;
    // The other connections of the task split and append ranges meanwhile.
    TLockGuard g(EngineLock);
    const auto& table = set == 1 ? t.Ranges : t.Ranges2;
    const SavePellDownLog* r = c.Conn();
    const int no = r ? r->RangeNo.Load() : 0;
    if (no >= 1 && no <= static_cast<int>(table.size())) start = table[no - 1].RangeStart;
  }
  if (fromPacket >= 0) {
    hasStart = true;
    start = fromPacket;
  }
  return SendAndWait(c, "07", BuildMmsPacket(6, MmsStartPlayingBody(c.AuthRequested != 0, hasStart, start)));
}

void SendMmsPong(TWmsConnection& c) { SendOnly(c, MmsPongPacket()); }

void SendMmsEndMessage(TWmsConnection& c) { SendOnly(c, MmsEndMessagePacket()); }
