// Records the traffic of an interface (normally "lo" inside the test's own network namespace,
// see NetNamespace.h) into a pcap file while a test runs real peers, through libpcap's live
// capture and dump API. Stop() ends the capture thread within its read time-out.
#pragma once

#include <pcap/pcap.h>

#include <atomic>
#include <string>
#include <thread>

namespace testsupport {

class TLiveCapture {
 public:
  ~TLiveCapture() { Stop(); }
  // Opens the interface (snapshot 262144: whole loopback frames, 50 ms read time-out), sets filter and starts writing
  // every frame to path. False with the reason in Error().
  bool Start(const std::string& interface, const std::string& filter, const std::string& path);
  // Ends the capture, writes out what was captured and closes the file.
  void Stop();
  const std::string& Error() const { return error_; }
  int Frames() const { return frames_; }

 private:
  pcap_t* pcap_ = nullptr;
  pcap_dumper_t* dumper_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> frames_{0};
  std::string error_;
};

// Waits (bounded by ms) until a TCP socket listens on 127.0.0.1:port, reading /proc/net/tcp.
bool WaitForListener(uint16_t port, int ms);

}  // namespace testsupport
