// The Windows Media state of one connection: what the session senders, the socket events and
// the data handlers of MMS over HTTP, MMS over TCP and RTSP share while a connection runs. It
// lives beside the connection's TDelvorThread for one session run; the thread's own fields
// (task, connection number, start mode, socket window) stay on the thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/protocols/wms/AsfPacket.h"
#include "app/protocols/wms/WindowsMediaEntry.h"
#include "app/protocols/wms/WmsRecordLimit.h"

class TDelvorThread;
class TStream;
class TWSocket;
struct DownTaskInfo;
struct SavePellDownLog;

// How long the first request of an attempt waits for any reply before the transport counts as
// refused. Servers that speak the transport answer at once; one that speaks another protocol
// (an HTTP-only server sent an MMS command) says nothing while it waits for a request it knows.
constexpr unsigned kFirstReplyMs = 3000;

// The data packets are gathered into blocks of at least this size before they are written.
constexpr size_t kPacketBlockBytes = 256 * 1024;

// Data packets on their way to one file: the data events gather them under EngineLock and the
// block is written outside it. Range and Set name the range whose part file it is (-1 for a
// broadcast's file); its counters as they were before the block are kept, so that a block that
// cannot be written leaves the range as the file holds it.
struct TPacketBlock {
  TStream* Out = nullptr;
  std::vector<uint8_t> Bytes;
  int Range = -1, Set = 1;
  int64_t StartPosition = 0;
  int32_t RangePackets = 0, PartPackets = 0;
  int64_t RangeReceived = 0;
};

struct TWmsConnection;

// Writes the connection's full packet block when a data event ends (outside EngineLock).
struct TFlushFullBlock {
  TWmsConnection& C;
  ~TFlushFullBlock();
};

struct TWmsConnection {
  explicit TWmsConnection(TDelvorThread& th);
  ~TWmsConnection();
  TWmsConnection(const TWmsConnection&) = delete;
  TWmsConnection& operator=(const TWmsConnection&) = delete;

  TDelvorThread& Thread;
  std::unique_ptr<TWSocket> Socket;  // also: WmsSocket, StreamSocket
  // The data handler that RunMmsSocket bound for Socket's data events.
  std::function<void(TWmsConnection&)> DataHandler;

  // The step in flight: "00" connecting, "01".."33" an MMS command, "20".."23" an RTSP request,
  // "30" the RTSP data phase, "50" the MMS-over-HTTP request, "99" the data phase.
  std::string SessionState;  // also: ExpectedReply, ConnState (of the thread)
  int32_t ReplyOk = 0;       // also: ReplyStatus, ReplyDone

  // MMS over TCP.
  std::string MmsClientId;    // the identity sent in the connect command
  uint8_t AuthKind = 0;       // 1 Basic, 2 NTLM (from the server's connect reply)
  uint8_t AuthRequested = 0;  // the open-file reply was a security challenge
  uint8_t NtlmStep = 0;       // NTLM security responses sent

  // RTSP.
  int32_t RtspCSeq = 0;
  std::string RtspSessionId, PlaylistGenId;
  int64_t LastRequestTime = 0;  // ms of the last request sent; also: LastKeepAliveTime

  int32_t RangeProgressCounter = 0;  // cleared when a closed HTTP stream has the whole file

  uint8_t IsBroadcast = 0;     // also: BroadcastStream
  // MMS over TCP asks for packets by number: its ranges count data packets (RangeStart the
  // first packet not yet recorded, RangePackets and RangeReceived the packets recorded since)
  // where the other transports' ranges count milliseconds of send time.
  uint8_t PacketRanges = 0;
  // The stream set this connection records: 1 (Ranges, the task's file), or 2 after the server
  // changed into a next stream on it (Ranges2, the "2_" file). Its RangeNo indexes that table.
  int32_t StreamSetNo = 1;
  uint8_t AbandonSession = 0;  // also: StopRun
  // The server refused this transport (see TRefusal): the session ends at once and the entry
  // moves on to the next transport of the user's order.
  TRefusal Refused = TRefusal::kNone;
  uint8_t FirstRequest = 0;  // this attempt's request opens a session (ExpectFirstReply)
  uint8_t ReplySeen = 0;     // the server has sent something in this attempt

  // The wait line of the step that failed, and the word it ends with (empty: "Error, wait" ...
  // "reconnect"); cleared before each attempt.
  std::string WaitText, WaitLastWord;

  // Live time bases of the data packets (cleared before each attempt).
  TAsfTimeBases Bases;

  // The data packets not yet written (QueuePacket, FlushPackets).
  TPacketBlock Pending;

  // What a live recording may still record, read when the session starts.
  TRecordLimit Limit;
  // A live recording's time: the send times of the earlier attempts' last packets (each
  // attempt's times start again at 0 with its new bases) and this attempt's latest.
  int64_t EarlierAttemptsMs = 0, AttemptMs = 0;

 private:
  uintptr_t replyTimer_ = 0;  // the window (HWND) of the first-reply timer, made on first use

 public:

  // The first request of an attempt went out: when nothing at all comes back within
  // kFirstReplyMs the server does not speak this transport (Refused, ConnState 3).
  void ExpectFirstReply();
  // Bytes came from the server (any data event).
  void NoteReply();
  // Ends the step as refused: Refused, ConnState 3, the reason logged.
  void Refuse(const std::string& why);
  // New live time bases for the next attempt; the time recorded so far is kept.
  void ResetTimeBases();
  // The time a live recording has recorded over all attempts, ms.
  int64_t RecordedMs() const { return EarlierAttemptsMs + AttemptMs; }
  // Clears what one attempt learnt of the server's replies (before each attempt).
  void ResetReplies();
  // How the attempt was refused while the task has no working transport (kNone: it was not, or
  // a transport works): the entry tries the next.
  TRefusal RefusedTransport() const;

  // Adds a data packet for out (EngineLock held): range r of set `set` is the range whose part
  // file out is (-1: the broadcast's file). A block gathered for another file is written first.
  // The n bytes at p are padded with zeros to size (at least n); the packet's place in the block
  // is returned, nullptr when a write failed (the step is ended as failed).
  uint8_t* QueuePacket(TStream* out, int r, int set, const uint8_t* p, size_t n, size_t size);
  // Writes the gathered block (EngineLock not held, except when QueuePacket switches files);
  // when it fails the step ends as failed, and the file and its range are set back to where
  // they were before the block. whenFull: only once the block has kPacketBlockBytes.
  bool FlushPackets(bool whenFull = false);

  // The task and this connection's record (the record may be missing: nullptr).
  DownTaskInfo& Task() const;
  SavePellDownLog* Conn() const;
  // Sets the connection's ConnState (nothing without a record).
  void SetConnState(int32_t state) const;
  int32_t ConnState() const;
  // Ends the step that the socket's message loop runs: WM_QUIT to the socket's window.
  void QuitStep() const;
  // The per-connection log line.
  void Log(int level, const std::string& text) const;
  // Ends the step with the given ConnState, logging why (as an error for a failure).
  void EndStep(int32_t state, const std::string& why = std::string()) const;
  // The record's LastTick := now (the watchdog's sign of life).
  void Touch() const;
  // The connection's range index (0-based), -1 without a record.
  int RangeIndex() const;
  // Whether a session gives up after this many failed attempts: the retry limit is reached, or
  // no protocol variant was ever used.
  bool RetriesExhausted(int tries) const;
  // The give-up line when the session's give-up ends the connection's tries: while no transport
  // has worked for the task, the Windows Media entry goes on with its next try.
  void LogGiveUp() const;
  // A connection that ends for good leaves the range it owns to the other connections.
  void ReleaseRangeOwnership() const;
  // Settles one ended attempt of a session (its ConnState given): a finished range goes on with
  // the next one, a stop or a give-up ends, a failure waits and is counted. True when the
  // connection runs another attempt.
  bool SettleAttempt(int32_t state, int& tries) const;
};

// The name of a Windows Media recording that starts afresh: a name without a Windows Media
// extension (".asf", ".wma", ".wmv", any case) gets ".asf" appended, as the file holds ASF
// whatever the address ended in; then, like every fresh download, the next free name while a
// file or another task holds it. Only for a new run: a resumed task keeps the name its parts
// were written under.
void TakeWindowsMediaName(int taskIndex);
