// tshark as an independent reader of what our protocol code writes: byte strings become the
// packets of one TCP stream in a pcap (through text2pcap), and tshark's dissector reads them back.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// True when tshark and text2pcap are installed.
bool TsharkAvailable();

// Each message becomes one TCP segment from srcPort to dstPort (127.0.0.1 addresses). Returns
// one row per frame, each with the values of `fields` in order ("" where a field is absent;
// repeated values joined by ","). Empty when tshark failed; the reason goes to *error.
std::vector<std::vector<std::string>> TsharkFields(const std::vector<std::string>& messages, int srcPort,
                                                   int dstPort, const std::vector<std::string>& fields,
                                                   std::string* error = nullptr,
                                                   const std::vector<std::string>& extraArgs = {});

// One message of a two-way dialogue: from the server (serverPort to clientPort) or to it.
struct TsharkMessage {
  bool FromServer = false;
  std::string Bytes;
};
// The same for a dialogue: each message one TCP segment in its own direction, in order.
std::vector<std::vector<std::string>> TsharkDialogueFields(const std::vector<TsharkMessage>& messages, int clientPort,
                                                           int serverPort, const std::vector<std::string>& fields,
                                                           std::string* error = nullptr,
                                                           const std::vector<std::string>& extraArgs = {});

}  // namespace testsupport
