// The socket of one Windows Media session: RunMmsSocket creates it on the connection's thread,
// binds the session's events, points it at the server or at the transport's proxy, and runs the
// thread's message loop until the connect has a result. The events of the socket (name look-up,
// connect, close) decide how each wait ends and what they leave in the connection's record for
// the session drivers; FindOrAddPacketOffset is the task's table of per-key time bases.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct TWmsConnection;

// The data handler the session binds: OnWmsHttpDataAvailable for a task with HttpStreaming,
// else OnWmsTcpDataAvailable. It receives from c.Socket itself.
using TWmsDataHandler = std::function<void(TWmsConnection& c)>;

// The proxy of a transport (ProtocolVariant 1 HTTP, 2 MMS, 3 RTSP); Use false for another one.
struct TWmsProxy {
  bool Use = false;
  std::string Host, Port, User;
};
TWmsProxy WmsProxyOfVariant(int variant);
// "Connecting proxy server(host:port)", or "...(host:port) - (user: ******)" with a user; the
// proxy password is never part of it.
std::string WmsProxyLogLine(const TWmsProxy& p);

// Creates c.Socket (local port from the counter), binds the events and dataHandler, clears
// SessionState, starts the look-up of the server (or proxy) and runs the message loop until
// the connect has a result. True when connected (ReplyOk 1) or stopped meanwhile (ConnState 0,
// "Download canceled" logged); false when the attempt failed (ConnState 3) or did not connect.
bool RunMmsSocket(TWmsConnection& c, TWmsDataHandler dataHandler);

// The events (bound by RunMmsSocket; public for the tests and the session drivers).
void OnWmsDnsLookupDone(TWmsConnection& c, int error);
void OnWmsSessionConnected(TWmsConnection& c, int error);
void OnWmsSessionClosed(TWmsConnection& c, int error);

// The first value stored under key in the task's PacketOffsets, or -1 after appending
// (key, value). Under EngineLock: connections of one task may share the table.
int64_t FindOrAddPacketOffset(TWmsConnection& c, int32_t key, int64_t value);
