// Opens a capture for the capture libraries: an adapter by name through pcap_create and
// pcap_activate, or "file:<path>", a capture file replayed through pcap_open_offline (for
// replays of recorded traffic). Live adapters keep whole frames (loopback frames of Linux reach
// 14 + 65535 bytes: a snapshot of 65536 would cut the largest ones), hand frames over at once
// and read with a time-out of one second.
#pragma once

#include <pcap/pcap.h>

#include <string>

namespace ravelin {

constexpr const char* kCaptureFilePrefix = "file:";
constexpr int kCaptureSnapLength = 262144;

// nullptr when the adapter or file cannot be opened.
pcap_t* OpenCapture(const std::string& adapter, bool promiscuous);

}  // namespace ravelin
