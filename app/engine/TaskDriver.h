// The per-task driver: one run of a task's download on a connection thread (RunTaskDownload), and
// the small engine routines that every protocol driver calls (the partial file, the address
// parts, range commits, the connection log).
//
// The protocol drivers and the services that follow a download live in their own subsystems and
// are installed here at start-up (TDriverHooks). The driver's contract with them:
// - RunTaskDownload counts the connection in the task's ActiveConnCount before it calls the entry
//   and out of it afterwards. An entry that must leave the count itself (the FTP run, before it
//   settles the task's end) calls LeaveActiveConnection; the driver then does not lower it again.
// - The connection that leaves no other connection running settles the task's end: when the
//   entry left the task running, the driver decides from the ranges and connection states whether
//   it is finished, stopped or failed, gives the partial file its name and runs the follow-ups
//   (metafiles, feeds, stream assembly). An entry that settled the end itself (State no longer 1)
//   is left alone.
// - A connection started for an added range is marked connecting (ConnState 4) until its thread
//   runs, so that a connection that ends first does not settle the task while another is about
//   to start: PlanHttpFtpRanges marks the owners it leaves for the caller to start, and
//   RequestAddedConnection marks and starts one (the stream drivers use it).
// - The task's running slot (its RunningList entry and, for a live recording, the broadcast's
//   running count) is given back once, by ReleaseRunningSlot; the task's running counters are
//   derived from the task states (RecountTaskCounters) and recounted on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class TDelvorThread;
struct DownTaskInfo;
struct SavePellDownLog;

// Log levels of the connection log.
enum : int {
  llCommand = 0,   // connect and sent commands
  llReply = 1,     // server replies
  llProgress = 2,
  llSuccess = 3,
  llError = 4,
};

// What other subsystems lend the driver. Install at start-up, before the first connection runs;
// each may stay empty, with the effect named.
struct TDriverHooks {
  // Protocol entries, run on the connection thread until the connection has a result. Empty: the
  // connection fails with "No download handler is installed for this address".
  std::function<bool(TDelvorThread&)> HttpDownloadRun;       // HTTP connections
  std::function<bool(TDelvorThread&)> FtpDownloadRun;        // FTP connections
  std::function<void(TDelvorThread&)> DownloadWindowsMedia;  // stream kinds 1 and 7, mms addresses
  std::function<void(TDelvorThread&)> DownloadRealMedia;     // stream kind 2, rtsp and pnm addresses
  std::function<void(TDelvorThread&)> DownloadQuickTime;     // stream kind 3
  std::function<void(TDelvorThread&)> RtmpDllDownloadRun;    // stream kind 6, rtmp addresses
  // Joins the parts of a stream download into LocalFile and marks the task finished (mode 2
  // Windows Media, 3 RealMedia). Empty: the task fails with "The stream parts cannot be joined".
  std::function<void(TDelvorThread&, int mode)> FinishDownload;
  // A download or recording has just finished (any thread; not a page that is still to be
  // resolved into its video): the converter's rule for a finished task. Empty: nothing follows.
  std::function<void(int taskIndex)> AutoConvertFinishedTask;
  // Reads a downloaded podcast feed (a feed task: key "16", no source task) into its episodes.
  std::function<void(TDelvorThread&, int taskIndex, const std::string& file)> ParsePodcastFeed;
  // Reads a downloaded RSS feed (key "17").
  std::function<void(TDelvorThread&, int taskIndex, const std::string& file)> ParseRssFeedFile;
  // The address of the day of a live broadcast whose URL rule is on (1-based broadcast index).
  std::function<std::string(int broadcastIndex)> MakeLiveBroadcastUrl;
  // The streaming checker: its status line, and the caption of its Check button.
  std::function<void(const std::string& text)> ShowMediaCheckerStatus;
  std::function<void(const std::string& caption)> SetCheckButtonCaption;
  // The facts of a probe were stored as entry index of CheckMediaInfos: the checker shows them.
  std::function<void(int index)> ShowCheckMediaFacts;
  // The probed address was a metafile, whose addresses are in MetaFileUrls (WM_USER+7).
  std::function<void()> ShowMetaFileUrls;
  // Reads the time length (ms; 0 unknown) and the size (bytes; 0 unknown) of the media at an
  // address or in a local file; false when it is no media that can be read.
  std::function<bool(const std::string& source, int64_t& timeLengthMs, int64_t& size)> ReadStreamFacts;
};
void InstallDriverHooks(const TDriverHooks& hooks);
TDriverHooks DriverHooks();

// --- The run ----------------------------------------------------------------------------------
// One run of the task's download on th (its result is not used): picks the protocol entry from the
// task's address and stream kind, runs it, and when this connection is the last one settles the
// task's end and gives back the running slot (see the contract above).
void RunTaskDownload(TDelvorThread& th);

// The address a connection of the task fetches: MediaUrl of a Flash video task when set, else
// CurrentURL when not empty, else the address of the day of a live recording when set, else URL.
std::string TaskTransferAddress(const DownTaskInfo& t);

// For the connection that leaves no other connection of the task running (th.LastConnection):
// settles the task's end as RunTaskDownload does after its entry (a task the entry left running is
// finished, stopped or failed by its ranges and connection states) and gives back the running
// slot. An entry that goes on with another task on the same thread (FTP chaining) calls it for the
// task it leaves. False when another connection is about to start and will end the run.
bool EndTaskRun(TDelvorThread& th);
// Lowers the task's ActiveConnCount once for this run of th; true when no other connection of
// the task is left running (th.LastConnection). Later calls of the same run change nothing.
bool LeaveActiveConnection(TDelvorThread& th);
// Gives the task's running slot back (its RunningList entry, the broadcast's running count and
// state for a live recording) once, and has the counters recounted.
void ReleaseRunningSlot(TDelvorThread& th);
// Lowers the running count of the task's site once per task run, by the connection that ended
// the run (th.LastConnection, as EndTaskRun leaves it); later calls change nothing.
void ReleaseSite(TDelvorThread& th);
// Takes the slot again before a repetition of the run.
void TakeRunningSlot(TDelvorThread& th);
// Posts WM_USER+12 for connection conn of th's task as an added range (start mode 3), after
// marking the connection connecting (ConnState 4) unless it is receiving already.
void RequestAddedConnection(TDelvorThread& th, int conn);
// A test's hold on the connection that requested an added one: called on its thread right after
// each start that RequestAddedConnection posted, outside EngineLock, so that a test can have the
// added connection run before the requester goes on. The program installs none; nullptr removes it.
using TAddedConnectionHook = std::function<void(TDelvorThread& th, int conn)>;
void SetAddedConnectionHook(TAddedConnectionHook hook);
// Has the main thread update what depends on the task's state: its group, its category's counts
// (a finished task that is not a live recording), the counters and the views.
void AfterTaskStateChange(int taskIndex);
// Has the task counters recounted on the main thread (directly when there is none).
void RequestCounterRecount();
// Ends this connection's run by handing the task to a fresh connection 1 in start mode mode,
// which picks its protocol from the task's address (a redirect to another protocol): the task
// stays running and nothing of its end is settled by this connection.
void HandOverConnection(TDelvorThread& th, int mode);

// The wait before another attempt of a connection, shared by the protocol drivers: refreshes
// LastTick and waits RetryWaitTime seconds, cut short by a stop (WaitEvent, or a WM_QUIT for the
// thread); other messages that arrive are handled and the wait goes on. attempts is the number of
// attempts made so far. False when no attempt may follow: the connection was stopped (ConnState
// 0 or a WM_QUIT) or the retries are limited (NoLimitRetryQuan 1) and attempts reached
// MaxReConnQuan. Unlimited retries wait at least one second, so that no retry loop runs without a
// wait or a count.
bool WaitBeforeRetry(TDelvorThread& th, int attempts);
// Whether another attempt may follow attempts made so far (the limit of WaitBeforeRetry): a
// driver asks before it announces a wait that would not come.
bool RetryAllowed(int attempts);
// The line of a connection that gives up because its tries are used up. It is written once, by
// the one that ends the connection's tries: while a task looks for the transport that works, the
// entry that tries the next one writes it when its own tries are used up, not the session.
extern const char* const kMaximumErrorsText;
// The wait itself, for a driver that counts its attempts and sets its wait on its own terms:
// refreshes LastTick before and after, and waits seconds (none when 0 or less), cut short by a
// stop or by a connection that took this one's range (WaitEvent); other messages that arrive are
// handled and the wait goes on. False when the connection was stopped (ConnState 0) or a WM_QUIT
// came for the thread.
bool WaitRetrySeconds(TDelvorThread& th, int64_t seconds);

// --- Engine routines ----------------------------------------------------------------------------
// True when a connection (or another request that the watchdog ends, as the video robot's)
// whose last activity was at lastTick is stale at nowTick: the time-out (seconds) is above 0 and
// nowTick passed lastTick + time-out x 1000. A lastTick of 0 (nothing recorded yet) is never
// stale.
bool ConnectionIsStale(uint64_t lastTick, uint64_t nowTick, int32_t timeoutSeconds);

// The record of connection conn (1-based) of the task, nullptr when the task has none for it.
SavePellDownLog* ConnectionRecord(DownTaskInfo& t, int conn);

// The size the partial file of the transfer must have: the zip member's size when a member is
// fetched, else FileSize for stream set 1 and FileSize2 for stream set 2, else 0.
int64_t TaskTargetSize(TDelvorThread& th);

// Brings fileName to size bytes, keeping the bytes it holds (a partial file that already holds
// received ranges is extended). False for an empty name, a size below 1, a folder that cannot be
// made, too little free space on the volume of the task's save folder ("Disk space is not enough
// and failed to create local file. Download canceled." goes to the connection log; the check is
// off with Canceldiskspacemonitor) or a file that cannot be sized. Mode names the caller (1 the
// HTTP run and the planners, 0 the FTP run). th.Allocating is 1 while the file is sized. Runs under
// EngineLock.
bool CreateSizedLocalFile(TDelvorThread& th, int mode, const std::string& fileName, int64_t size);

// Commits the received amount of range rangeIndex (0-based) of the transfer's table into its
// RangeStart: bytes of Ranges for HTTP and FTP, packets of the stream set's table for a packet
// download. Nothing for an index outside the table. Returns 0.
int CommitRangeProgress(TDelvorThread& th, int rangeIndex);
// True for a Windows Media download whose ranges count ASF packets (MMS, RTSP or MMS over HTTP),
// false for byte ranges.
bool IsPacketRangeDownload(const DownTaskInfo& t);

// Fills th's UrlProtocol .. UrlPath from the task's transfer address. An empty port gets the
// default of the task's ProtocolVariant (0, 1 "80"; 2 MMSServerPort; 3, 4 RTSPServerPort; 5 "21";
// 6 "1935"). Without a user in the address, the login of the first enabled site whose host text is
// a prefix of the address (ending at the host) is taken; an FTP address without either logs in
// as "anonymous" with FtpLoginEmail.
void SplitTaskUrl(TDelvorThread& th, int taskIndex);
// The same parts for the task without a thread, with the default port of protocolVariant.
struct TTaskAddress {
  std::string Protocol, User, Password, Host, Port, Path;
};
TTaskAddress SplitTaskAddress(int taskIndex, int protocolVariant);

// The per-connection log line (task index - 1, connection number - 1): written to the task's
// connection log, with secrets masked.
void AddThreadLogLine(TDelvorThread& th, int taskIndex0, int conn0, int level, const std::string& text);
// The streaming checker's status line (nothing without a checker).
void ShowMediaCheckerStatus(const std::string& text);
// A probe task has learnt its stream's facts (TimeLength, FileSize, LiveStream): they are stored
// in the entry of the task's URL and shown. Returns the entry's index.
int ReportProbeFacts(TDelvorThread& th, const DownTaskInfo& t);
// The end of a probe task's run: an HTTP stream's facts are read from its address, a metafile's
// addresses handed to the checker, and a probe that learnt nothing reports its failure.
void EndProbeRun(TDelvorThread& th);
// A downloaded probe reply (a small one: a metafile or a short clip): its addresses or its facts;
// the file is deleted afterwards.
void ReadProbeDownload(TDelvorThread& th);

// The FTP listing file of a connection: DataDir() + "tmp1" + task (4 digits) + "2" + connection (4).
std::string FtpListFileName(int taskIndex, int conn);

