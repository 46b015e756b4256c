// The task store: the task array, its counters and lists, the tables beside it (sites, live
// broadcasts, RSS feeds, URL hand-over) and the engine's locks, with the look-ups over them.
//
// Threads: Tasks keeps its records at stable addresses; appends and the waiting queue belong to
// the main thread (AddTask marshals a worker's call to it). The lists that workers touch are
// TSyncStringList. Counters are atomics and RecountTaskCounters derives them again from the
// records, so hand-kept updates cannot drift.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/Settings.h"
#include "app/core/StableArray.h"
#include "app/core/SyncStringList.h"
#include "app/core/TaskTypes.h"
#include "platform/StringList.h"
#include "platform/Sync.h"
#include "platform/Types.h"

// --- The task array ------------------------------------------------------------------------------
using TTaskArray = TStableArray<DownTaskInfo>;
// Task index i (1-based) names Tasks[i - 1]; Tasks.Item(i) is the same record.
extern TTaskArray& Tasks;
// The number of records of Tasks (reads like the integer; grows only through Tasks.Append).
extern const TCountView<TTaskArray> TaskCount;
// Record of the 1-based task index i (raises std::out_of_range for an invalid index).
inline DownTaskInfo& Task(int i) { return Tasks.Item(i); }
inline bool ValidTaskIndex(int i) { return Tasks.Valid(i); }

// --- Counters (derived by RecountTaskCounters) -------------------------------------------------------
extern std::atomic<int32_t> UndeletedTaskCount;   // tasks not deleted; also: AddedTaskCount
extern std::atomic<int32_t> WaitingTaskCount;     // tasks in state 5 or 6; also: QueuedTaskCount
extern std::atomic<int32_t> ErrorTaskCount;       // tasks in state 3
extern std::atomic<int32_t> ScheduledTaskCount;   // unfinished tasks with a ScheduleText
extern std::atomic<int32_t> RunningTaskCount;     // running tasks, probes not counted
extern std::atomic<int32_t> RtmpRunningCount;     // running tasks of stream kind 6
extern std::atomic<int32_t> RecordingTaskCount;   // running recordings of live broadcasts ("!" keys)
extern std::atomic<int32_t> ProcessingTaskCount;  // tasks in state 10 (category 4); also: MergingTaskCount
extern std::atomic<int32_t> DeletedTaskCount;     // tasks in state 4 (category 12)

// Derives every counter above from the task records. Call after any change of states; the task
// operations of this module call it themselves.
void RecountTaskCounters();

// --- Other globals -------------------------------------------------------------------------------
// MaxDownTaskLimit, TaskListFile and the settings globals live in app/core/Settings.h.
extern std::atomic<uint8_t> SavePending;          // 1 while the task list must be saved; also: TaskListDirty
extern std::atomic<int64_t> TotalBytesReceived;
extern std::atomic<int32_t> LastFinishedTask;     // task of the last finish notice
extern std::atomic<int32_t> ProbeTaskIndex;       // running media-check probe task, 0 none; also: CheckTaskIndex
extern int32_t CurrentTaskView;
extern std::string DefaultMediaName;              // default media file name
extern std::atomic<bool> ProgramExiting;          // set while the program shuts down
extern TSharedField<HWND> MainWindowHandle;       // the main window: target of the engine's posts
extern TCriticalSection EngineLock;               // the download engine's lock (recursive)
extern TCriticalSection FtpLock;                  // FTP connections' counters and task-end bookkeeping
// Guards the tasks' outside RTMP library entry points (StopRtmpProc, GetRtmpProc ...): a
// connection sets and clears them under it, and the main thread holds it while it calls them.
// Nobody holds it for longer than one of those short calls, so the main thread may take it.
extern TCriticalSection RtmpEntryLock;

// --- Lists (decimal task indexes) ------------------------------------------------------------------
extern TSyncStringList WaitingQueue;              // start order; insert at 1 = front, 0 = append
extern TSyncStringList RunningList;
extern TSyncStringList ScheduledTasks;            // tasks with a ScheduleText, each once
extern TSyncStringList RunningConnectionList;     // keys of AddRunningConnection, checked by the watchdog
extern TSyncStringList MergingList;               // tasks being joined by FinishDownload
extern TSyncStringList MergeQueue;                // tasks waiting for the merge thread
extern TSyncStringList RobotQueue;                // video-robot items waiting to become tasks; also: HarvoDownloadQueue
extern TStringList FolderHistory;                 // save folders used before, newest first; also: CategoryPathList
extern TStringList UrlHistory;                    // also: UrlHistoryList

// URL hand-over to the add-task dialog.
extern std::vector<NotifyWinInfo> PendingUrls;
extern int32_t PendingUrlCount;
extern std::string CmdLineListFile;
extern std::string SiteToAdd;

// Sites of the site manager (1-based: Sites.Item(i)).
using TSiteArray = TStableArray<TVKSiteInfo, 6, 4096>;
extern TSiteArray Sites;
extern const TCountView<TSiteArray> SiteCount;

// --- Look-ups (0 = none) --------------------------------------------------------------------------
int TaskIndexById(int taskId);
// As TaskIndexById, but skips deleted tasks.
int FindUndeletedTaskById(int taskId);
int TaskIndexByRecordId(int recordId);
// Index of the task named by the task's ParentId.
int ParentTaskIndex(int taskIndex);
int MaxTaskId();
int MaxTaskSequence();
// Takes the 0-based element index k: another task, not deleted, with the same LocalFile.
int FindTaskWithSamePath(int k);
// Site whose Host is a case-insensitive prefix of the task's URL.
int SiteIndexOfTask(int taskIndex);
// A task that is not deleted and whose URL equals url (case-insensitive) - the "already listed" test.
int TaskIndexByUrl(std::string_view url);

// Protocol code of the URL's scheme: http 0, ftp 1, mms/mmst/mmsh/mmsu 2, rtsp/pnm 5,
// rtmp/rtmpt/rtmpe 7, anything else -1.
int ProtocolOfUrl(std::string_view url);
// Display text of the task's State ("" for an invalid index or an unnamed state).
std::string TaskStateText(int taskIndex);
// The text for a state value (RecordFlag chooses the running text).
std::string StateTextOf(int32_t state, bool recording);

// True when the key names a live-broadcast recording ("!" + id) and yields the id.
bool LiveKeyId(std::string_view categoryText, int& id);

// --- Connection logs -----------------------------------------------------------------------------
// Adds "time|text" to connection conn (1-based) of the task, under the log lock; secrets in the
// text (URL passwords, PASS, Authorization and Cookie values) are masked. failure: the line says
// why the connection failed (an error, a server's failure reply); the task's last such line is
// what the information area shows as the task's last error.
// A log keeps at most its newest kMaxConnLogLines lines: a server that sends lines without end
// never makes it grow without bound.
void AddConnLogLine(int taskIndex, int conn, const std::string& text, bool failure = false);
constexpr size_t kMaxConnLogLines = 2000;
// The log lock guards what AddConnLogLine writes (a log's Lines, LineCount and failure marks) and
// the number of a task's connection records, which connection threads index without EngineLock.
// The task-list save holds it, after EngineLock, while it reads the records: EngineLock is always
// taken first, and nothing that holds the log lock waits for anything else.
std::unique_lock<std::mutex> LockConnLogs();
// Gives the task n connection records (new ones empty), under the log lock.
void ResizeConnLogs(DownTaskInfo& t, size_t n);
// Copy of the log lines of one connection, from the 0-based line `from` on.
std::vector<std::string> ConnLogLines(int taskIndex, int conn, size_t from = 0);
// Where a connection's log stands, without copying it: a display that has shown `Count` lines
// of generation `Generation` only appends while the generation stays and the count grows.
struct TConnLogMark {
  uint64_t Generation = 0;
  size_t Count = 0;
  bool operator==(const TConnLogMark&) const = default;
};
TConnLogMark ConnLogMarkOf(int taskIndex, int conn);
// The failure line ("time|text") added last to any of the task's connection logs since they were
// last emptied; "" when none.
std::string LastConnFailureLine(int taskIndex);
// True for a server's reply line that reports a failure: a status line ("HTTP/1.1 404 Not
// Found", "RTSP/1.0 454 ...", "ICY 401 ...") or an FTP reply ("530 Login incorrect.") with a
// code from 400 to 599.
bool IsFailureReplyLine(std::string_view line);
// Empties a connection's log.
void ClearConnLog(int taskIndex, int conn);
// Empties the logs of the task's connections 1 .. ThreadCount.
void ClearTaskConnLogs(int taskIndex);

// --- Live broadcasts (the table; the broadcast manager owns the routines that edit it) -------------
using TLiveArray = TStableArray<TLiveBroadcaseInfo, 6, 16384>;
extern TLiveArray LiveBroadcasts;                 // index i names LiveBroadcasts.Item(i); 1..10 built in
extern const TCountView<TLiveArray> LiveBroadcastCount;
extern std::atomic<int32_t> LiveItemCount;
extern TSyncStringList TodayBroadcastList;
extern TSyncStringList LiveRunningTaskList;
extern TSyncStringList LiveWaitingTaskList;
extern std::string LiveCategoryKey;               // key of the broadcast shown by the live page
// 1-based index of the first entry with Status not 3 and this Id; 0 when none.
int LiveBroadcastIndexById(int id);
// The entry of the broadcast the task records (its category is "!" + id), or nullptr for a task
// of no broadcast or of one that is no longer in the table.
TLiveBroadcaseInfo* LiveBroadcastOfTask(const DownTaskInfo& t);
// 1 when a task of the broadcast runs (LiveRunningTaskList or RunningList), 5 when one waits
// (LiveWaitingTaskList or WaitingQueue), else 0.
int LiveBroadcastTaskState(int id);

// --- RSS feeds ------------------------------------------------------------------------------------
extern std::vector<TRssFeedInfo> RssFeeds;        // index 1 (element 0) is the root
extern int32_t RssFeedCount;
