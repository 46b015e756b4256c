#include "tests/support/CaptureFrames.h"

#include <pcap/pcap.h>

#include <cstring>

namespace testsupport {

namespace {
void PutBe16(std::string& s, size_t at, uint32_t v) {
  s[at] = char(v >> 8);
  s[at + 1] = char(v);
}
void PutBe32(std::string& s, size_t at, uint32_t v) {
  s[at] = char(v >> 24);
  s[at + 1] = char(v >> 16);
  s[at + 2] = char(v >> 8);
  s[at + 3] = char(v);
}
}  // namespace

std::string BuildTcpFrame(const TFrameSpec& wanted, const std::string& payload) {
  const size_t ipHeader = 20 + wanted.IpOptionBytes;
  const size_t tcpHeader = wanted.TcpTimestamps ? 32 : 20;
  std::string f(14 + ipHeader + tcpHeader, '\0');
  // Ethernet: addresses left zero as on loopback, type IPv4.
  f[12] = 0x08;
  f[13] = 0x00;
  const size_t ip = 14;
  f[ip] = char(0x40 | (ipHeader / 4));
  PutBe16(f, ip + 2, uint32_t(ipHeader + tcpHeader + payload.size()));
  f[ip + 6] = 0x40;  // don't fragment
  f[ip + 8] = 64;
  f[ip + 9] = 6;
  std::memcpy(&f[ip + 12], wanted.Source, 4);
  std::memcpy(&f[ip + 16], wanted.Destination, 4);
  for (size_t i = 20; i < ipHeader; ++i) f[ip + i] = 1;  // IPv4 "no operation" options
  const size_t tcp = ip + ipHeader;
  PutBe16(f, tcp, wanted.SourcePort);
  PutBe16(f, tcp + 2, wanted.DestinationPort);
  PutBe32(f, tcp + 4, wanted.Sequence);
  PutBe32(f, tcp + 8, wanted.Ack);
  f[tcp + 12] = char((tcpHeader / 4) << 4);
  f[tcp + 13] = char(wanted.Flags);
  PutBe16(f, tcp + 14, 65535);
  if (wanted.TcpTimestamps) {  // NOP, NOP, timestamps (kind 8, length 10)
    f[tcp + 20] = 1;
    f[tcp + 21] = 1;
    f[tcp + 22] = 8;
    f[tcp + 23] = 10;
    PutBe32(f, tcp + 24, 123456);
    PutBe32(f, tcp + 28, 654321);
  }
  f += payload;
  f.append(wanted.EthernetFill, '\0');
  return f;
}

TTcpConversation::TTcpConversation(const uint8_t client[4], uint16_t clientPort, const uint8_t server[4],
                                   uint16_t serverPort, uint32_t clientIsn, uint32_t serverIsn, size_t mss)
    : clientPort_(clientPort), serverPort_(serverPort), clientSeq_(clientIsn), serverSeq_(serverIsn), mss_(mss) {
  std::memcpy(client_, client, 4);
  std::memcpy(server_, server, 4);
}

void TTcpConversation::Segment(bool fromClient, const std::string& payload, uint8_t flags) {
  TFrameSpec s;
  s.TcpTimestamps = TcpTimestamps;
  std::memcpy(s.Source, fromClient ? client_ : server_, 4);
  std::memcpy(s.Destination, fromClient ? server_ : client_, 4);
  s.SourcePort = fromClient ? clientPort_ : serverPort_;
  s.DestinationPort = fromClient ? serverPort_ : clientPort_;
  uint32_t& seq = fromClient ? clientSeq_ : serverSeq_;
  s.Sequence = seq;
  s.Ack = fromClient ? serverSeq_ : clientSeq_;
  s.Flags = flags;
  frames_.push_back(BuildTcpFrame(s, payload));
  seq += uint32_t(payload.size()) + ((flags & 0x01) ? 1 : 0);  // a FIN takes one sequence number
}

void TTcpConversation::Send(bool fromClient, const std::string& bytes) {
  for (size_t p = 0; p < bytes.size(); p += mss_) Segment(fromClient, bytes.substr(p, mss_), 0x18);
}

void TTcpConversation::Fin(bool fromClient) { Segment(fromClient, "", 0x11); }

bool WritePcap(const std::string& path, const std::vector<std::string>& frames) {
  pcap_t* dead = pcap_open_dead(DLT_EN10MB, 262144);
  if (!dead) return false;
  pcap_dumper_t* d = pcap_dump_open(dead, path.c_str());
  if (!d) {
    pcap_close(dead);
    return false;
  }
  long usec = 0;
  for (const std::string& f : frames) {
    pcap_pkthdr h{};
    h.ts.tv_sec = 1700000000;
    h.ts.tv_usec = usec++;
    h.caplen = h.len = static_cast<bpf_u_int32>(f.size());
    pcap_dump(reinterpret_cast<u_char*>(d), &h, reinterpret_cast<const u_char*>(f.data()));
  }
  pcap_dump_close(d);
  pcap_close(dead);
  return true;
}

std::vector<std::string> ReadPcap(const std::string& path) {
  std::vector<std::string> out;
  char err[PCAP_ERRBUF_SIZE];
  pcap_t* p = pcap_open_offline(path.c_str(), err);
  if (!p) return out;
  pcap_pkthdr* h;
  const u_char* data;
  while (pcap_next_ex(p, &h, &data) == 1) out.emplace_back(reinterpret_cast<const char*>(data), h->caplen);
  pcap_close(p);
  return out;
}

}  // namespace testsupport
