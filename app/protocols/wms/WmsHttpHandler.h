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
  bool HeaderReplyDone = false; // the reply to the header request was read: the play request follows
  bool P2pHeaderDone = false;   // P2P TV: the stream header is in the local file (kept across attempts)
  bool P2pInData = false;       // P2P TV: this attempt's reply and header are behind
  int64_t BodyLimit = 0;        // the reply's Content-Length (0 none)

  void ResetForAttempt();
};

// The data event: receives and runs the session's phase. Exceptions end the step as failed.
void OnWmsHttpDataAvailable(TWmsConnection& c, TMmshState& s);
// What the data event does with the len bytes it received (the fuzz targets feed them here): the
// reply header, stream header, data or P2P TV phase of the step in flight.
void HandleWmsHttpBytes(TWmsConnection& c, TMmshState& s, const uint8_t* data, size_t len);

// The stream's header unit is parsed into the task and cut to the header object and the data
// object's header (what a local file starts with), and a new download's size is set from it.
// False when it cannot be read (the step ended with ConnState 3).
bool ReadWmsStreamHeader(TWmsConnection& c, std::vector<uint8_t>& header);
// The local file of a play reply once the stream's header is parsed: the ranges planned (split
// over the task's connections as how says, the others started), the range's part file or
// the broadcast's file made with the header in front. False when the step was ended (nothing left
// to fetch: ConnState 2; the file cannot be made: ConnState 3); true sets AsfHeaderSeen.
// How a play reply's ranges are planned.
struct TWmsPlayRanges {
  bool Split = false;    // a new download's range is split over the task's connections
  bool Packets = false;  // ranges count data packets (MMS over TCP), else milliseconds
  // When set, the connections to start for the other ranges are put here for the caller to
  // start (after its start command was answered) instead of at once.
  std::vector<int>* DeferredStarts = nullptr;
};
bool SetUpWmsPlayFiles(TWmsConnection& c, const std::vector<uint8_t>& header, const TWmsPlayRanges& how);
// The ranges of a play request, planned before it is sent so that it asks from its range: a new
// download (start mode 1) plans its ranges over its connections and starts the others; a resumed
// one (2) books what a killed run left in its parts and hands its open ranges out again. The
// start mode becomes 3. False when this connection has nothing left to fetch.
bool PlanWmsPlayRanges(TWmsConnection& c, const TWmsPlayRanges& how);

// The end-of-stream chunk: the connection's range (or the broadcast) is complete.
void FinishAtEndOfStream(TWmsConnection& c);
