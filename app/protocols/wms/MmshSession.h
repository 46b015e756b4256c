// The MMS-over-HTTP session of one connection: each attempt connects (RunMmsSocket), sends one
// GET (the header form, then the play form from the connection's range start, or a plain GET
// for a local P2P player) and lets OnWmsHttpDataAvailable read the reply and record the stream
// into the range's part file; afterwards the attempt's progress is booked into the range table
// and the connection retries, takes another range, or ends.
//
// Ranges count milliseconds of send time. A range that advanced more than 5000 ms keeps its part
// file and goes on from the position reached (the part join drops packets sent twice); less
// progress discards the part. A range that ends at the stream's last position and stopped at
// most 5000 ms short of it counts as done.
#pragma once

#include <cstdint>
#include <string>

#include "app/protocols/wms/WindowsMediaEntry.h"

class TDelvorThread;
struct DownTaskInfo;
struct TWmsConnection;

// The request texts (lines joined by CR LF, ending with an empty line).
struct TMmshRequestParams {
  std::string UrlPath;      // the address's path (blanks and "~" are encoded here)
  std::string Host;         // the Host line
  std::string ProxiedUrl;   // with an HTTP proxy: the address after "://" (else empty)
  std::string Referer;
  bool PlayForm = false;
  int64_t StreamTime = 0;   // the play form's start, ms
  int StreamCount = 0;      // audio + video streams of the header
};
std::string BuildMmshRequest(const TMmshRequestParams& p);
std::string BuildLocalPlayerRequest(const TMmshRequestParams& p);

// True for the addresses of the local P2P players (compared over their first 22 or 21 characters,
// as the players' ports are named).
bool IsLocalPlayerUrl(const std::string& url);

// One connection's session, run by DownloadWindowsMedia for transport 1. Whether the server
// refused the transport while the task has no working transport yet.
TRefusal MmshSessionRun(TDelvorThread& th);

// Books what the attempt of connection c achieved in its range (under EngineLock): the part file
// closed, progress kept or discarded, the range completed near the stream's end. live: the
// broadcast's file is closed instead. packetRanges: the range counts data packets (MMS over
// TCP): the packets recorded are kept, however few, and the range goes on after them. set 2: the
// range is one of Ranges2 (the second stream set, whose one file is the range's part stream).
// Public for the tests.
void BookMmshAttempt(DownTaskInfo& t, int conn, bool keepOwner, bool packetRanges = false, int set = 1);
// Books the parts that an earlier run of the program left open (it ended without booking them,
// killed or crashed), from what their files hold: the whole packets are kept by the rules above,
// a torn last packet is cut off. The stream's header must be known (packet and header sizes).
void BookUnbookedStreamParts(DownTaskInfo& t, bool packetRanges);
