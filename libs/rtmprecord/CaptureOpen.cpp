#include "libs/rtmprecord/CaptureOpen.h"

#include <cstring>

namespace ravelin {

namespace {
// Size of the kernel ring that holds captured frames until the capture thread reads them.
constexpr int kRingBytes = 64 * 1024 * 1024;
}  // namespace

pcap_t* OpenCapture(const std::string& adapter, bool promiscuous) {
  char err[PCAP_ERRBUF_SIZE] = {};
  if (adapter.rfind(kCaptureFilePrefix, 0) == 0)
    return pcap_open_offline(adapter.c_str() + std::strlen(kCaptureFilePrefix), err);
  pcap_t* p = pcap_create(adapter.c_str(), err);
  if (!p) return nullptr;
  pcap_set_snaplen(p, kCaptureSnapLength);
  pcap_set_promisc(p, promiscuous ? 1 : 0);
  pcap_set_timeout(p, 1000);
  // Frames are handed over as they come, not in blocks that wait for the time-out, so a report
  // reaches the host while the stream is still being played.
  pcap_set_immediate_mode(p, 1);
  // In immediate mode every slot of the kernel's ring holds one whole snapshot, so the default
  // 2 MiB ring keeps only a handful of large loopback frames and drops the rest whenever the
  // capture thread is late. A larger ring keeps a busy stream whole.
  pcap_set_buffer_size(p, kRingBytes);
  if (pcap_activate(p) < 0) {
    pcap_close(p);
    return nullptr;
  }
  return p;
}

}  // namespace ravelin
