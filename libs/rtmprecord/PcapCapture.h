// One capture source for the programs that read the machine's traffic (the recording library and
// the sniffer): a live adapter opened through pcap_create/pcap_activate, or a capture file named
// "file:<path>" that is replayed to its end. Only Ethernet sources are taken, filtered to
// "ip and tcp". Run hands every frame to a callback on the calling thread; Stop (any thread)
// ends a live run at once, also while the adapter is quiet.
#pragma once

#include <pcap/pcap.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace ravelin {

class TPcapCapture {
 public:
  // Loopback frames of Linux reach 14 + 65535 bytes: a snapshot of 65536 would cut the largest
  // ones and lose their last bytes, so the whole frame is always kept.
  static constexpr int kSnapLength = 262144;
  // In immediate mode every slot of the kernel's ring holds one whole snapshot, so the default
  // 2 MiB ring keeps only a handful of large loopback frames and drops the rest whenever the
  // reading thread is late. A larger ring keeps a busy stream whole.
  static constexpr int kRingBytes = 64 * 1024 * 1024;
  static constexpr const char* kFilePrefix = "file:";
  // A capture file is read in blocks of this size.
  static constexpr size_t kFileReadBlock = 1 << 20;

  TPcapCapture() = default;
  ~TPcapCapture() { Close(); }
  TPcapCapture(const TPcapCapture&) = delete;
  TPcapCapture& operator=(const TPcapCapture&) = delete;

  // Why Open failed.
  enum TFailure { NoFailure, CannotOpen, NotEthernet, FilterNotCompiled, FilterNotSet };

  // Opens the source (read time-out 1000 ms) and sets the filter with netmask (network-order
  // bytes as the adapter list gives them). False with the reason in Error() and Failure().
  bool Open(const std::string& source, bool promiscuous, uint32_t netmask, const std::string& filter = "ip and tcp");
  TFailure Failure() const { return failure_; }
  // While onFrame runs: the length the frame had on the wire (captured bytes may be fewer).
  size_t WireLength() const { return wireLength_; }
  bool IsFile() const;
  // Reads frames until Stop, the end of a capture file, an error or onFrame returning false.
  // onIdle, when set, is called about once a second on a live source, also while frames keep
  // coming. Returns false when the source failed while being read.
  bool Run(const std::function<bool(const uint8_t* frame, size_t captured)>& onFrame,
           const std::function<void()>& onIdle = {});
  // Makes Run end (any thread; before Run starts it makes Run end at once).
  void Stop();
  // Clears a Stop made before the next Run.
  void Rearm() { stop_ = false; }
  void Close();
  // True while Run reads frames.
  bool Reading() const { return reading_; }
  const std::string& Error() const { return error_; }

 private:
  // Run on a capture file.
  bool RunFile(const std::function<bool(const uint8_t* frame, size_t captured)>& onFrame);

  pcap_t* pcap_ = nullptr;
  std::string error_;
  TFailure failure_ = NoFailure;
  size_t wireLength_ = 0;
  std::atomic<bool> stop_{false}, reading_{false};
  std::mutex wakeLock_;
  int wakeFd_ = -1;  // written by Stop: wakes the live loop at once
};

}  // namespace ravelin
