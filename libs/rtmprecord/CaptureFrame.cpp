#include "libs/rtmprecord/CaptureFrame.h"

#include <cstring>

namespace ravelin {

bool ParseFrame(const uint8_t* frame, size_t captured, TFrame& out) {
  out = TFrame{};
  constexpr size_t kEth = 14;
  if (!frame || captured < kEth + 20 + 20) return false;
  if (frame[12] != 0x08 || frame[13] != 0x00) return false;
  const uint8_t* ip = frame + kEth;
  if ((ip[0] >> 4) != 4) return false;
  const size_t ipHeader = size_t(ip[0] & 0x0f) * 4;
  if (ipHeader < 20 || ip[9] != 6) return false;
  if ((Be16(ip + 6) & 0x1fff) != 0) return false;  // a later fragment carries no TCP header
  const size_t ipTotal = Be16(ip + 2);
  if (ipTotal < ipHeader + 20) return false;
  if (kEth + ipHeader + 20 > captured) return false;
  const uint8_t* tcp = ip + ipHeader;
  const size_t tcpHeader = size_t(tcp[12] >> 4) * 4;
  if (tcpHeader < 20 || ipHeader + tcpHeader > ipTotal) return false;
  const size_t start = kEth + ipHeader + tcpHeader;
  if (start > captured) return false;
  // The payload ends at the IPv4 total length (Ethernet fill after it is not data) and at the
  // captured length (a short snapshot keeps only what was captured).
  size_t end = kEth + ipTotal;
  if (end > captured) end = captured;
  out.IpTotalLength = static_cast<uint16_t>(ipTotal);
  std::memcpy(out.Source, ip + 12, 4);
  std::memcpy(out.Destination, ip + 16, 4);
  out.SourcePort = Be16(tcp);
  out.DestinationPort = Be16(tcp + 2);
  std::memcpy(out.SequenceBytes, tcp + 4, 4);
  std::memcpy(out.AckBytes, tcp + 8, 4);
  out.Sequence = Be32(tcp + 4);
  out.Ack = Be32(tcp + 8);
  out.Flags = tcp[13];
  out.Payload = frame + start;
  out.PayloadLength = end > start ? end - start : 0;
  return true;
}

}  // namespace ravelin
