// The connection thread: one TDelvorThread per connection of a running task, created by the main
// window on its own thread (WM_USER+12, and WM_USER+41 for a re-created task) and kept in
// DelvorThreads. The body is installed by the download engine (SetConnectionBody); this header
// holds what the launcher, the stop handlers and the watchdog need while the thread runs.
//
// Lifetime: the thread frees itself when its body returns (FreeOnTerminate). Just before, on the
// main thread, DelvorThreadEnded takes it out of its slot and clears the connection's ThreadSlot,
// so the stop handlers (which run on the main thread too) only ever reach live threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "app/core/SharedField.h"
#include "app/core/StableArray.h"
#include "app/engine/WorkerHooks.h"
#include "platform/StringList.h"
#include "platform/Sync.h"
#include "platform/Threads.h"
#include "platform/Types.h"

// The client that the stop handlers and the watchdog must stop (ConnKind).
enum : uint8_t {
  ckNone = 0,
  ckHttp = 1,          // HttpClient
  ckFtp = 2,           // FtpClient
  ckStreamSocket = 3,  // a socket with a message loop of the thread's own: stopped by WM_QUIT
};

// StopGetRtmpStream of an outside RTMP library, kept in the task's StopRtmpProc: (window, task
// index, flag 0 reset / 1 stop).
using TStopGetRtmpStream = int32_t (*)(HWND window, int32_t taskIndex, int32_t flag);

class TDelvorThread : public TWorkerThread {
 public:
  ~TDelvorThread() override;

  // Set by the launcher before Resume.
  int32_t TaskIndex = 0;        // 1-based task index
  int32_t ConnectionNo = 0;     // 1-based connection of the task
  int32_t StartMode = 0;        // 1 new start, 2 resume, 3 range added after the first reply
  int32_t ThreadSlot = 0;       // 1-based slot in DelvorThreads (0 none); also: SlotIndex
  uint8_t RecreatedRun = 0;     // 1: runs a task made by WM_USER+41
  int32_t SourceTaskIndex = 0;  // the task that asked to be re-created; also: RecreatedFrom

  // Kept current by the protocol code while the thread runs; read by the main thread.
  TSharedField<uint8_t> ConnKind;        // ckNone ..; also: ClientKind
  TAbortHook HttpClient;                 // the HTTP client of the current request
  TAbortHook FtpClient;                  // the FTP client
  TSharedField<HWND> SocketWindow;       // message window of the connection's socket; also: Socket
  TSharedField<uint8_t> WaitingOnEvent;  // 1 while waiting between retries; also: WaitingRetry
  TEvent WaitEvent{true, false};         // set to end that wait early; also: RetryEvent

  // The body's own state that other parts of the engine read.
  int64_t TotalSize = 0;          // size of the remote file from the reply
  // The connection has taken another range and fetches it next (other connections of the task
  // set it when they hand a range over).
  TSharedField<uint8_t> NextRangePending{0};
  uint8_t StreamFileOpened = 0;   // the partial file of an endless reply is open
  uint8_t AsfHeaderSeen = 0;      // a Windows Media stream's ASF header was read (ParseAsfHeader)
  uint8_t RestartAsStream = 0;    // the task became an MP3 stream: run again
  // A probe of the streaming checker: its reply is a stream whose facts are read from the address
  // once the connection has ended (1), and whether the checker was told anything (1).
  uint8_t ProbeStream = 0;
  uint8_t ProbeReported = 0;

  // The per-task driver's state (app/engine/TaskDriver.h).
  // The parts of the address this connection fetches, filled by SplitTaskUrl (UrlPassword is a
  // secret: never logged or shown).
  std::string UrlProtocol, UrlUser, UrlPassword, UrlHost, UrlPort, UrlPath;
  std::string ListFileName;           // the FTP listing file of this connection
  TSharedField<uint8_t> Allocating;   // 1 while the partial file is being brought to its size
  TStringList MetaUrls;               // addresses listed by a downloaded metafile
  std::string ResolvedAddress;        // what the last page resolution returned (trimmed)
  // How this connection's run left the task's shared counters, so that each is changed once:
  uint8_t LeftActive = 0;       // this run has lowered the task's ActiveConnCount
  uint8_t LastConnection = 0;   // ... and no other connection of the task was left running
  uint8_t SlotKept = 0;         // the task's running slot is kept for a repetition
  uint8_t SlotReleased = 0;     // this connection has given the task's running slot back
  uint8_t SiteReleased = 0;     // this connection has lowered the site's running count
  uint8_t HandedOver = 0;       // the run ended by handing the task to a fresh connection 1
  uint8_t StreamRestarted = 0;  // the run was started over once as an MP3 stream

  // The wait between two attempts: WaitingOnEvent is 1 while the thread waits for WaitEvent, a
  // message of its own queue (a WM_QUIT from a stop) or ms milliseconds. WAIT_OBJECT_0 when the
  // event was set, WAIT_OBJECT_0 + 1 for a message, WAIT_TIMEOUT. Messages stay queued.
  DWORD WaitForRetry(DWORD ms);

 protected:
  void Execute() override;
};

// --- The body ---------------------------------------------------------------------------------
// The download engine installs the body at start-up. Without one, a connection writes an error
// line to its log, the task ends in error and the scheduler is asked to go on.
using TConnectionBody = std::function<void(TDelvorThread&)>;
void SetConnectionBody(TConnectionBody body);

// --- The thread registry ------------------------------------------------------------------------
// One slot per created connection thread; slots are appended and never reused. The main thread
// appends and reads the thread pointers; any thread may read a slot's queue id and its in-use flag.
class TDelvorThreadTable {
 public:
  int32_t Count() const { return slots_.Count(); }  // also: DelvorThreadCount
  // Main thread: appends an empty slot and returns its 1-based number.
  int32_t Append();
  // Main thread: puts the thread into its slot.
  void SetThread(int32_t slot, TDelvorThread* t);
  // Main thread: the slot's thread while it runs, nullptr for an ended thread or a bad slot.
  TDelvorThread* Thread(int32_t slot) const;
  // Any thread: runs fn with the slot's thread while it is registered; the thread cannot leave
  // its slot (and so cannot be freed) until fn returns. fn must be short and must not block.
  // False, without calling fn, for an ended thread or a bad slot.
  bool WithThread(int32_t slot, const std::function<void(TDelvorThread&)>& fn) const;
  // Queue id of the slot's thread (0 for a bad slot); a post to an ended thread does nothing.
  ThreadId ThreadIdOf(int32_t slot) const;
  // DelvorThreadUsed: 1 while the slot's connection runs.
  int32_t Used(int32_t slot) const;
  void SetUsed(int32_t slot, int32_t used);
  // Threads that have not ended yet.
  int32_t LiveCount() const { return live_.load(); }
  // Main thread, when the thread ends: the slot no longer names it.
  void Release(int32_t slot, const TDelvorThread* t);

 private:
  struct TSlot {
    TSharedField<TDelvorThread*> Thread;
    TSharedField<ThreadId> Id;
    TSharedField<int32_t> Used;
  };
  bool Valid(int32_t slot) const { return slot >= 1 && slot <= slots_.Count(); }

  TStableArray<TSlot, 8, 16384> slots_;
  // Held by WithThread while it uses a thread, and by Release while it takes a thread out.
  mutable std::mutex useMu_;
  std::atomic<int32_t> live_{0};
};
extern TDelvorThreadTable DelvorThreads;

// Tasks of stream kind 6 run through the outside RTMP libraries, at most RtmpSlotCount at once
// (8, set when the main window is created, with the RtmpSlotFlags cleared).
constexpr int32_t kRtmpSlots = 8;
extern int32_t RtmpSlotCount;
extern uint8_t RtmpSlotFlags[kRtmpSlots];

// The thread of the task re-created by WM_USER+41 (main thread; nullptr once it has ended).
extern TDelvorThread* RecreateThread;
// 1 while a re-created task's thread runs: WM_USER+41 starts no second one.
extern std::atomic<uint8_t> RecreateRunning;

// Main thread: tells the connection that runs on th to stop, by what it is doing now. A thread
// that waits between two attempts gets its WaitEvent; otherwise an HTTP or FTP client is aborted
// and a stream socket's loop gets WM_QUIT. The WaitEvent is set in every case and stays set, so a
// stop that arrives while the thread is between two requests (no client, no wait yet) still ends
// the next wait at once instead of being lost; an abort that finds no client is kept for the
// thread's next client (TAbortHook). Nothing here waits for the thread.
void StopConnectionThread(TDelvorThread& th);
// Main thread: ends what the connection is doing now by its ConnKind (an HTTP or FTP client is
// aborted, a stream socket's loop gets WM_QUIT) without ending a wait between attempts: the
// connection's driver goes on as after any broken transfer. The watchdog stops stale connections
// this way.
void AbortConnectionByKind(TDelvorThread& th);

// The OnTerminate of every connection thread (runs on the main thread): releases its slot, clears
// the connection's ThreadSlot when it still names the slot, forgets RecreateThread, then tells
// the worker-end listener.
void DelvorThreadEnded(TThread* thread);
