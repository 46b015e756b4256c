/*
 * Captures packets through libpcap on a background thread, and polls the kernel's socket table for
 * a listening port. Start prepares the handle and the dump file before it launches the thread,
 * which then moves frames from one to the other. Stop joins that thread before it closes what the
 * thread uses.
 */
#include "tests/support/LiveCapture.h"

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace testsupport {

bool TLiveCapture::Start(const std::string& interface, const std::string& filter, const std::string& path) {
  char err[PCAP_ERRBUF_SIZE] = {};
  pcap_ = pcap_create(interface.c_str(), err);
  if (!pcap_) {
    error_ = err;
    return false;
  }
  pcap_set_snaplen(pcap_, 262144);  // whole loopback frames (up to 14 + 65535 bytes)
  pcap_set_timeout(pcap_, 50);
  pcap_set_immediate_mode(pcap_, 1);
  bpf_program prog{};
  // A positive result of pcap_activate is only a warning, so the capture goes on. prog starts
  // zeroed, which lets pcap_freecode run even when nothing was compiled.
  if (pcap_activate(pcap_) < 0 || pcap_compile(pcap_, &prog, filter.c_str(), 1, PCAP_NETMASK_UNKNOWN) != 0 ||
      pcap_setfilter(pcap_, &prog) != 0) {
    error_ = pcap_geterr(pcap_);
    pcap_freecode(&prog);
    pcap_close(pcap_);
    pcap_ = nullptr;
    return false;
  }
  pcap_freecode(&prog);
  dumper_ = pcap_dump_open(pcap_, path.c_str());
  if (!dumper_) {
    error_ = pcap_geterr(pcap_);
    pcap_close(pcap_);
    pcap_ = nullptr;
    return false;
  }
  thread_ = std::thread([this] {
    while (!stop_) {
      pcap_pkthdr* h;
      const u_char* data;
      const int r = pcap_next_ex(pcap_, &h, &data);
      // 0 means the read timed out: the loop goes round and looks at stop_ again.
      if (r == 1) {
        pcap_dump(reinterpret_cast<u_char*>(dumper_), h, data);
        ++frames_;
      } else if (r < 0) {
        break;
      }
    }
  });
  return true;
}

void TLiveCapture::Stop() {
  if (!pcap_) return;
  stop_ = true;
  pcap_breakloop(pcap_);  // wakes a read that waits for frames
  if (thread_.joinable()) thread_.join();
  pcap_dump_close(dumper_);
  pcap_close(pcap_);
  pcap_ = nullptr;
  dumper_ = nullptr;
}

bool WaitForListener(uint16_t port, int ms) {
  char want[16];
  // Port 8080 gives ":1F90", the end of a local address such as "0100007F:1F90"; state 0A is
  // LISTEN.
  std::snprintf(want, sizeof want, ":%04X", port);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    std::ifstream in("/proc/net/tcp");
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream ss(line);
      std::string sl, local, remote, state;
      ss >> sl >> local >> remote >> state;
      if (local.size() > 5 && local.substr(local.size() - 5) == want && state == "0A") return true;
    }
    // Tested after a full read of the table, so ms = 0 still gets one look.
    if (std::chrono::steady_clock::now() >= end) return false;
    ::poll(nullptr, 0, 10);  // a listener appears within milliseconds of the program's start
  }
}

}  // namespace testsupport
