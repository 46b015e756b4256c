// The Windows Media protocol entry: one connection of a Windows Media task (stream kind 1, or an
// mms address) or of a P2P TV task (stream kind 7) tries the transports in the user's order
// (WMProtocolList / WMProtocolUsed: 1 MMS over HTTP, 2 MMS over TCP, 3 RTSP) until one has
// delivered data, waiting between tries. P2P TV tasks always use the HTTP session, which knows
// the local players' addresses, and so do mmsh:// addresses, whose scheme names it.
#pragma once

#include <cstdint>
#include <functional>

class TDelvorThread;

// How the server turned a transport's try away while the task had no working transport yet.
enum class TRefusal : uint8_t {
  kNone,
  // It refused the transport's handshake (a reply of another protocol, a refusal of the first
  // request, a close or silence before any reply): asking again cannot succeed.
  kHandshake,
  // Nothing listened on the transport's port: the next transport is tried at once, and this one
  // again after the wait once the order comes back to it (a server may come up meanwhile).
  kNoListener,
};

void DownloadWindowsMedia(TDelvorThread& th);

// The session of MMS over TCP and RTSP (transports 2 and 3) is installed by its own unit; until
// one is, those transports fail at once and the entry goes on with the next one of the order.
// The run tells whether the server refused the transport (see MmsSessionRun).
using TWmsTcpSessionRun = std::function<TRefusal(TDelvorThread&)>;
void SetMmsSessionRun(TWmsTcpSessionRun run);

// Installs DownloadWindowsMedia into the task driver (from InstallProtocols).
void InstallWindowsMedia();
