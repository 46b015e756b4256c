// The session of MMS over TCP (transport 2 of the Windows Media entry): each attempt connects
// (RunMmsSocket), runs the command dialogue (connect, funnel information, transport, open file,
// the security responses a challenge asks for, read block with the stream's header, stream
// selection, start playing) and lets OnWmsTcpDataAvailable read the replies and record the
// data packets into the range's part file (or the broadcast's file); the attempt is then booked
// into the range table like an MMS-over-HTTP attempt, and the connection retries or ends.
//
// The session records its stream over one connection: the data phase of this transport asks for
// packets by number, and the task's ranges count milliseconds, so a range is not split over
// further connections here.
#pragma once

#include <vector>

#include "app/protocols/wms/WmsTcpFraming.h"

class TDelvorThread;
struct TWmsConnection;

// What one attempt keeps between data events (cleared before each attempt).
struct TMmstState {
  TMmsTcpReader Reader;
  TMmsHeaderCollector Header;
  bool HeaderReplySeen = false;  // the read-block reply (0x11) came: header packets follow
  std::vector<uint8_t> Recv, Packet;
  void ResetForAttempt();
};

// The data event of an MMS-over-TCP connection: receives and hands every complete command or
// data packet to the step in flight (c.SessionState).
void OnWmsTcpDataAvailable(TWmsConnection& c, TMmstState& s);

// One connection's session, installed through SetMmsSessionRun for transport 2. RTSP (transport
// 3) is not run by it: such a try fails at once and the entry goes on with the next transport.
void MmsSessionRun(TDelvorThread& th);
