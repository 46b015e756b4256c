// One captured Ethernet frame read as IPv4 + TCP. The header lengths are taken from the headers
// themselves (IPv4 options, TCP options such as timestamps), and the payload ends where the IPv4
// total length says, so Ethernet fill bytes never count as stream data and a frame cut short by
// the capture is bounded by what was captured.
//
//   Ethernet header 14 bytes (type 0x0800)
//   IPv4: byte 0 version/IHL (IHL x 4 = header length), bytes 2-3 total length (BE16),
//         byte 9 protocol (6 = TCP), bytes 12-15 source, 16-19 destination
//   TCP:  bytes 0-1 source port, 2-3 destination port, 4-7 sequence, 8-11 acknowledgement,
//         byte 12 high nibble data offset (x 4 = header length), byte 13 flags
#pragma once

#include <cstddef>
#include <cstdint>

namespace ravelin {

struct TFrame {
  uint16_t IpTotalLength = 0;
  uint8_t Source[4] = {}, Destination[4] = {};  // network order
  uint16_t SourcePort = 0, DestinationPort = 0;
  uint32_t Sequence = 0, Ack = 0;
  uint8_t SequenceBytes[4] = {}, AckBytes[4] = {};  // as they stand in the TCP header
  uint8_t Flags = 0;                                // TCP flags (FIN 0x01, SYN 0x02, RST 0x04)
  const uint8_t* Payload = nullptr;
  size_t PayloadLength = 0;
};

constexpr uint8_t kTcpFin = 0x01, kTcpSyn = 0x02, kTcpRst = 0x04;

// Reads an Ethernet/IPv4/TCP frame of captured bytes. False for anything else (other link
// contents, fragments past the first, truncated headers).
bool ParseFrame(const uint8_t* frame, size_t captured, TFrame& out);

inline uint32_t Be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
inline uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

}  // namespace ravelin
