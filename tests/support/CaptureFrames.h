// Builders of captured traffic for tests of capture code: Ethernet/IPv4/TCP frames with the
// header options real stacks send, whole TCP conversations cut into segments, and pcap files
// written through libpcap's own dump API (pcap_open_dead + pcap_dump), which the code under test
// then reads with pcap_open_offline.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct TFrameSpec {
  uint8_t Source[4] = {127, 0, 0, 1}, Destination[4] = {127, 0, 0, 1};
  uint16_t SourcePort = 40000, DestinationPort = 80;
  uint32_t Sequence = 1000, Ack = 1;
  uint8_t Flags = 0x18;          // PSH | ACK
  bool TcpTimestamps = true;     // 12 bytes of options, as Linux sends: a 32-byte TCP header
  size_t IpOptionBytes = 0;      // multiple of 4: IPv4 header of 20 + this
  size_t EthernetFill = 0;       // bytes after the IPv4 packet (short frames are padded)
};

// One frame carrying payload.
std::string BuildTcpFrame(const TFrameSpec& wanted, const std::string& payload);

// Both directions of one TCP connection: Client() and Server() append the next bytes each side
// sends, cut into segments of at most mss bytes, with the sequence and acknowledgement numbers
// that follow from what each side has sent.
class TTcpConversation {
 public:
  TTcpConversation(const uint8_t client[4], uint16_t clientPort, const uint8_t server[4], uint16_t serverPort,
                   uint32_t clientIsn = 0x1000, uint32_t serverIsn = 0x9000, size_t mss = 1448);
  void Client(const std::string& bytes) { Send(true, bytes); }
  void Server(const std::string& bytes) { Send(false, bytes); }
  void Fin(bool fromClient);  // a FIN without data
  const std::vector<std::string>& Frames() const { return frames_; }
  bool TcpTimestamps = true;

 private:
  void Send(bool fromClient, const std::string& bytes);
  void Segment(bool fromClient, const std::string& payload, uint8_t flags);
  uint8_t client_[4], server_[4];
  uint16_t clientPort_, serverPort_;
  uint32_t clientSeq_, serverSeq_;
  size_t mss_;
  std::vector<std::string> frames_;
};

// Writes frames to a pcap file of link type Ethernet (snapshot length 262144). False on failure.
bool WritePcap(const std::string& path, const std::vector<std::string>& frames);
// The frames of a pcap file, in order (empty when it cannot be read).
std::vector<std::string> ReadPcap(const std::string& path);

}  // namespace testsupport
