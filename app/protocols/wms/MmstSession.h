// The session of MMS over TCP (transport 2 of the Windows Media entry): each attempt connects
// (RunMmsSocket), runs the command dialogue (connect, funnel information, transport, open file,
// the security responses a challenge asks for, read block with the stream's header, stream
// selection, start playing) and lets OnWmsTcpDataAvailable read the replies and record the
// data packets into the range's part file (or the broadcast's file); the attempt is then booked
// into the range table, and the connection retries, takes another range, or ends.
//
// MMS over TCP asks for packets by number, so its ranges count data packets: a new download's
// range 0 .. AsfPacketCount - 1 is planned over the task's connections (PlanStreamRanges), the
// connections of the other ranges start once the server answered the start command, and each
// connection asks for the first packet of its range not yet recorded. Each range is recorded
// into its own part file, joined at the end as the other Windows Media transports' parts are.
#pragma once

#include <vector>

#include "app/protocols/wms/WindowsMediaEntry.h"
#include "app/protocols/wms/WmsTcpFraming.h"

class TDelvorThread;
struct TWmsConnection;

// What one attempt keeps between data events (cleared before each attempt).
struct TMmstState {
  TMmsTcpReader Reader;
  TMmsHeaderCollector Header;
  bool HeaderReplySeen = false;  // the read-block reply (0x11) came: header packets follow
  std::vector<int> PendingStarts;  // connections of the other ranges, started at the play reply
  std::vector<uint8_t> Recv, Packet;
  // RTSP.
  TRtspInterleavedReader Rtsp;
  std::vector<uint8_t> AsfHeader;  // from the DESCRIBE reply's SDP
  std::vector<uint8_t> Packed;     // an RTP-carried packet in the file's form
  int SessionTimeoutMs = 60000;
  void ResetForAttempt();
};

// The data event of an MMS-over-TCP connection: receives and hands every complete command or
// data packet to the step in flight (c.SessionState).
void OnWmsTcpDataAvailable(TWmsConnection& c, TMmstState& s);

// The data event of an RTSP connection to a Windows Media server: replies to DESCRIBE (the SDP
// with the ASF header and the streams), GET_PARAMETER, SETUP and PLAY, then the interleaved RTP
// packets of channel 0 (other channels and in-band requests skipped by their lengths), the
// keep-alive and the server's end-of-stream notice.
void OnWmsRtspDataAvailable(TWmsConnection& c, TMmstState& s);
// What the two data events do with the n bytes they received (the fuzz targets feed them here):
// the replies and data of the step in flight. The RTSP one is false when the bytes ended the
// session.
void HandleWmsTcpBytes(TWmsConnection& c, TMmstState& s, const uint8_t* data, size_t n);
bool HandleWmsRtspBytes(TWmsConnection& c, TMmstState& s, const uint8_t* data, size_t n);

// Where the server's end-of-stream notice came in the RTSP data phase: in a line of a server
// request that other header lines follow, in the last header line of such a request, or in a
// reply to one of the session's requests.
enum class TRtspEndNotice { kRequestLine, kRequestLastLine, kReply };
// What the notice finds of the connection's range and the task.
struct TRtspEndFacts {
  int64_t CurPos = 0, EndPos = 0;  // the position reached and the range's end, ms
  int64_t TimeLength = 0;          // the stream's length, ms
  int64_t Preroll = 0;             // the header's preroll, ms: the play duration is offset by it
  int32_t RetryCount = 0;          // the earlier notices that found the range unfinished
  int64_t Downloaded = 0, FileSize = 0;
  int32_t FinishRate = 97;         // StreamMediaFinishRate, percent
};
// Whether the notice completes the recording. A request's notice in an earlier line judges the
// range: the stream's last range at the finish rate, lowered by 0.02 per earlier failure down to
// 0.5, any other at its end, either within 5000 ms of its end. The positions are send times,
// which the header's play duration exceeds by the preroll: the stream's last range is judged
// against its end less the preroll. A notice in the request's last header line judges the size
// at 95 %, one in a reply at 90 %.
bool RtspEndCompletes(TRtspEndNotice where, const TRtspEndFacts& f);

// One connection's session, installed through SetMmsSessionRun for transports 2 (MMS over TCP)
// and 3 (RTSP: DESCRIBE, GET_PARAMETER, SETUP of the chosen audio and video streams, PLAY from
// the range's start, over which the ranges are split like those of MMS over HTTP). Whether the
// server refused the transport while the task has no working transport yet.
TRefusal MmsSessionRun(TDelvorThread& th);
