// The data handler of a Windows Media connection over HTTP (MMS over HTTP, and the stream of a
// local P2P TV player): each data event of the session's socket receives what is waiting and
// hands it to the phase the session is in.
//
//   SessionState "50"  the request went out: the reply header (TMmshReplyScanner), then the
//                      stream header in the body; P2P TV tasks stay here for the whole stream
//   SessionState "30"  the reply header is read: the stream header is collected
//   SessionState "99"  the data phase: chunks or bare packets (TMmshChunkReader), each data
//                      packet through HandleAsfDataPacket
//
// Every phase handles all the complete units of an event and carries the incomplete one; a
// failure ends the step with ConnState 3 (AbandonSession too where another attempt is
// pointless), a complete range or stream with ConnState 2.
#pragma once

#include <cstdint>
#include <vector>

#include "app/protocols/wms/MmshFraming.h"

struct TWmsConnection;

// What one MMS-over-HTTP attempt keeps between data events (cleared before each attempt).
struct TMmshState {
  TMmshReplyScanner Reply;
  std::vector<uint8_t> Body;    // reply body bytes while the stream header is incomplete
  std::vector<uint8_t> Header;  // the stream's header unit, as written to the local file
  TMmshChunkReader Reader;
  std::vector<uint8_t> Recv;    // receive area
  std::vector<uint8_t> Packet;  // one data packet, padded in place
  bool HeaderReplyDone = false; // the reply to the header request was read: the play request follows
  bool P2pHeaderDone = false;   // P2P TV: the stream header is in the local file (kept across attempts)
  bool P2pInData = false;       // P2P TV: this attempt's reply and header are behind
  int64_t BodyLimit = 0;        // the reply's Content-Length (0 none)

  void ResetForAttempt();
};

// The data event: receives and runs the session's phase. Exceptions end the step as failed.
void OnWmsHttpDataAvailable(TWmsConnection& c, TMmshState& s);

// The end-of-stream chunk: the connection's range (or the broadcast) is complete.
void FinishAtEndOfStream(TWmsConnection& c);
