// The client commands of MMS over TCP, byte for byte, and the senders that put one on the
// session's socket and wait for the server's reply.
//
// Packet (little-endian):
//   0   01 00 00 00
//   4   CE FA 0B B0             session signature
//   8   message length          body length + 20 (the bytes behind offset 16)
//   12  "MMS "
//   16  chunk count             (body length + 20) / 8, rounded down
//   20  sequence number         fixed per command
//   24  time sent (double)      0, 6.339 for the security response
//   32  body chunk count        (body length + 4) / 8, rounded down
//   36  body: message id (low 16 bits the command, high 16 bits 0x0003 client to server) ...
// The packet is not padded to a multiple of 8 bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TWmsConnection;

// The client identity of the connect command.
extern const char kMmsPlayerId[];

// --- Pure builders --------------------------------------------------------------------------------
std::string BuildMmsPacket(uint32_t sequence, const std::string& body, bool securityTime = false);

// Bodies (the message id included). viaProxy adds "; Host: " + host to the identity.
std::string MmsConnectBody(bool viaProxy, const std::string& host);
std::string MmsFunnelInfoBody();
// "\\" + local address + "\TCP\" + local port in UTF-16.
std::string MmsConnectFunnelBody(const std::string& localAddress, const std::string& localPort);
// The path without its leading "/" (UTF-8 on this platform) in UTF-16; "265" follows for NTLM.
std::string MmsOpenFileBody(const std::string& urlPath, uint8_t authKind);
// authKind 1: Basic login of user:password; 2: NTLM, ntlmStep is raised and the NEGOTIATE block
// follows on the first two responses.
std::string MmsSecurityResponseBody(uint8_t authKind, uint8_t& ntlmStep, const std::string& user,
                                    const std::string& password);
std::string MmsReadBlockBody(bool authRequested);
std::string MmsStreamSwitchBody(int streamCount);
// startField: the low 32 bits of the range start, or FF FF FF FF for a start of 0; hasStart false
// leaves the field out (a stream set other than 1 or 2).
std::string MmsStartPlayingBody(bool authRequested, bool hasStart, int64_t rangeStart);
std::string MmsPongPacket();
std::string MmsEndMessagePacket();

// The address the transport command names: the first one that does not contain "192.168", else
// the first, else empty.
std::string ChooseFunnelAddress(const std::vector<std::string>& localAddresses);
// This machine's IPv4 addresses of interfaces that are up, loopback excluded.
std::vector<std::string> LocalIPv4Addresses();

// --- Senders ---------------------------------------------------------------------------------------
// Each builds its command from the connection's fields, sends it under EngineLock with
// SessionState set to its code ("01", "18", "02", "05", "1A", "15", "33", "07") and ReplyOk 0,
// and runs the socket's message loop until the reply handler or a socket event ends the step.
// Result: false when the connection failed (ConnState 3); true when it was stopped (ConnState 0);
// else ReplyOk = 1 (for the read-block command also the ASF header read).
bool SendMmsConnect(TWmsConnection& c);
bool SendMmsFunnelInfo(TWmsConnection& c);
bool SendMmsConnectFunnel(TWmsConnection& c);
bool SendMmsOpenFile(TWmsConnection& c);
bool SendMmsSecurityResponse(TWmsConnection& c);
bool SendMmsReadBlock(TWmsConnection& c);
bool SendMmsStreamSwitch(TWmsConnection& c);
// fromPacket >= 0 asks for the stream from that packet number (0: from its start) instead of
// from the connection's range start.
bool SendMmsStartPlaying(TWmsConnection& c, int64_t fromPacket = -1);
// Send without waiting and without touching the step's state; a send error is ignored.
void SendMmsPong(TWmsConnection& c);
void SendMmsEndMessage(TWmsConnection& c);
