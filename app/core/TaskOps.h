// The task operations: creating, starting, stopping and deleting tasks, preparing their local
// files, the range table reset, group and category bookkeeping, the list of running connections
// and a few small helpers.
//
// All operations run on the main thread; AddTask called from a worker is carried there (the
// caller waits). Each operation that changes states recounts the task counters.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/core/LogMask.h"
#include "app/core/WindowMessages.h"
#include "platform/Types.h"



// What the other parts of the program lend the task operations. Each hook may stay empty; the
// operations then use the fallback named with it.
struct TTaskModelHooks {
  // Default file name for a URL (fallback: the last path segment, made safe).
  std::function<std::string(const std::string& url)> MakeFileNameFromUrl;
  // Default name of a stream recording for a broadcast URL (fallback: MakeFileNameFromUrl).
  std::function<std::string(const std::string& url)> MakeStreamFileName;
  // The sub-folders built from a URL, each ending in "/" (fallback: none).
  std::function<std::string(const std::string& url)> UrlDirToLocalPath;
  // Removes what a deleted task left on disk, chosen by its kind (fallback: the local file and its
  // partial file). Implementations delete through DeleteTaskFile so nothing outside the task's
  // folder is touched.
  std::function<void(int taskIndex)> DeleteTaskTempFiles;
  // Video-robot items: category name, and writing the item's task index and state.
  std::function<std::string(int item)> RobotItemCategory;
  std::function<void(int item, int taskIndex)> SetRobotItemTaskIndex;
  std::function<void(int item, int state)> SetRobotItemState;
};
extern TTaskModelHooks TaskModelHooks;
// A task of the video robot (key "18" with its item) hands its state to its robot item.
struct DownTaskInfo;
void CopyStateToRobotItem(const DownTaskInfo& t);

// --- AddTask -----------------------------------------------------------------------------------
// The arguments of AddTask by name. The numbers are the argument positions that the callers of
// the positional form used; fields without a number had no fixed position.
struct TAddTaskParams {
  uint8_t RecordFlag = 0;          // 1
  int32_t RecordId = 0;            // 2
  uint8_t LiveFlag = 0;            // 3: LiveStream
  uint8_t CheckMode = 0;           // 4: 2 = streaming-checker probe
  std::string URL;                 // 5 (trimmed)
  uint8_t StreamKind = 0;          // 6: 0 = take it from the live broadcast for a "!" key
  std::string CategoryKey;         // 7: "16", "17", "18", "!"+id or a category id ("" = "30")
  std::string Memo;                // 8
  int32_t ParentIndex = 0;         // 9: 1-based index of the parent task, 0 none
  int32_t QueuePlace = 0;          // 11: place in WaitingQueue: 0 append, 1 first, n place n
  int64_t SizeLimit = 0;           // 12: RecordSizeLimit in bytes
  int32_t TimeLimit = 0;           // 13: RecordTimeLimit in seconds
  bool Queue = false;              // 14: queue the task (state 6) and post WM_USER+3
  int32_t ChildTaskParam = 0;      // 15
  uint8_t SaveClip = 0;            // 19
  int64_t ClipStartMs = -1;        // 20/21: -1 = no clip start
  int64_t ClipEndMs = 0;           // 22/23
  int32_t CapturedHeadersMode = -1;  // 24: -1 none; 0 or more: send the captured headers below
  // Key "16": feed task index; "17": RssFeeds index; "18": robot item index.
  int32_t FeedIndex = 0;
  int32_t EpisodeNo = 0;           // key "16": 1-based episode of the feed task
  uint8_t StopAtBroadcastEnd = 0;
  int32_t ThreadCount = 1;         // 1..8
  std::string SaveDir;             // "" = the category's folder, else the default save folder
  std::string SaveName;            // "" = made from the URL
  uint8_t NameFixed = 0;
  std::string UserAgent, Referer, Cookie;
  std::string Accept, AcceptLanguage, AcceptEncoding, AcceptCharset, KeepAlive, Connection;
  int32_t UseAuthentication = 0;
  std::string AuthName, AuthPassword;
  std::string ZipMemberName, ZipPassword;
  std::string PageTitle;
  std::string MediaUrl;
  int32_t LengthMode = 0;
  std::string FolderLink;
  uint8_t AutoDownloadUrls = 0;
  uint8_t SplitTagSongs = 0;
  uint8_t FromTrevisk = 0;
};

// Creates a task; returns its 1-based index, 0 when no task was made (a "!" key without a
// broadcast, an invalid parent or feed). Callable from any thread.
int AddTaskIndex(const TAddTaskParams& p);
// As AddTaskIndex; true when a task was made (it is then task TaskCount).
bool AddTask(const TAddTaskParams& p);

// --- Start, stop, delete ------------------------------------------------------------------------
// Starts a task: checks its URL and folder (failure: state 3), then state 1, the running lists
// and counters, and WM_USER+12 for connection 1. True when started.
bool StartTask(int taskIndex);
// Scopes of StopAllTasks.
enum : uint8_t { ssAll = 0, ssRunning = 1, ssQueued = 2, ssScheduled = 3, ssRobot = 5 };
void StopAllTasks(uint8_t scope);
// Asks a running task to stop (WM_USER+11 for its connections, or WM_USER+59 for a library
// recording) after setting StopRequested.
void RequestStopTask(int taskIndex, int conn = 0);
// Takes a waiting task out of the queue (state 0) as the Stop command does.
void UnqueueTask(int taskIndex);
// Puts a task into the waiting queue with the given waiting state (5 or 6) and its text: at the
// end (place 0) or at place n (1 the front). Posts nothing: the caller decides when the queue is
// looked at.
void QueueTask(int taskIndex, int32_t state, int place = 0);
// The connection count a task may have: 1 to 8.
int ClampThreadCount(int n);
// Marks a task deleted. A running task is asked to stop first; with deleteFiles its files are
// removed once its connections have ended (see RunPendingFileDeletes). False when the index is
// invalid or the task was deleted already.
bool DeleteTask(int taskIndex, bool deleteFiles);
// Deletes every live task of the category at the 1-based FileCategories position; with
// deleteFiles also each task's local file and its partial file.
void DeleteCategoryTasks(int position, bool deleteFiles);
// Deletes the files of deleted tasks whose connections have ended since the delete. The main
// window's statistics timer calls it; DeleteTask calls it too.
void RunPendingFileDeletes();
// Deletes one file of a task when it lies inside the task's save folder; false otherwise.
bool DeleteTaskFile(int taskIndex, const std::string& path);

// --- Local files ----------------------------------------------------------------------------------
enum class TPrepareMode {
  Auto,    // fresh start when the task has nothing to resume (no bytes, no ranges)
  Fresh,   // fresh start: resume side files and the old partial file are removed
  Resume,  // keep what is there
};
// Cleans the file name, adds the date and time parts by option, builds LocalFile (inside SaveDir)
// and creates its folder; on a fresh start removes the resume side files and the old partial file;
// sets ContentLength to -1. False when the path cannot be made (the task must not be queued).
bool PrepareLocalFile(int taskIndex, TPrepareMode mode = TPrepareMode::Auto);
// Gives the task the first name "name[n].ext" (n = 1, 2 ...) for which neither the file nor its
// partial file exists in the task's folder; stores SaveName and LocalFile. False when none found.
// ownPartial, when given, is a partial file the task itself is about to move to the name found: it
// does not make its name taken.
bool MakeUniqueLocalName(int taskIndex, const std::string& ownPartial = "");
// The name of a download that starts afresh: while a file has the task's path or another task
// holds it (one still recording into its partial file, say), the next free name. Takes
// EngineLock. False when no free name is found.
bool TakeFreeLocalName(int taskIndex);
// Keeps only the unfinished ranges of the task's table and marks them free.
void RebuildRangeTable(int taskIndex);

// --- Groups and categories ----------------------------------------------------------------------
// Recounts the task's group (and its groups up the chain); returns the last group updated, 0 when
// the task has no group.
int UpdateGroupTaskState(int taskIndex);
// Gives every live child of a group task (recursively) the category id.
void SetGroupCategory(int taskIndex, int categoryId);
// Moves a task (and its group's children) from one category to another.
void MoveTaskToCategory(int taskIndex, int oldCategoryId, int newCategoryId);

// --- Running connections --------------------------------------------------------------------------
// Key of a running connection: task (5 digits), connection (3), thread slot (5), zero-padded.
std::string RunningConnectionKey(int taskIndex, int conn, int slot);
void AddRunningConnection(int taskIndex, int conn, int slot);
void RemoveRunningConnection(int taskIndex, int conn, int slot);

// --- Small helpers ----------------------------------------------------------------------------------
// True when the name's extension is listed in the Ftp_AsciiFileType setting.
bool IsFtpAsciiFileType(std::string_view fileName);
// " " becomes "%20" and "~" becomes "%7E".
std::string EncodeUrlSpaces(std::string_view text);
// Moves folder to the top of FolderHistory (an equal entry, compared case-sensitively, goes).
void AddToFolderHistory(const std::string& folder);
// True when the path is absolute and its first folder (the mount point or top folder) exists.
bool DriveExists(const std::string& path);

// --- Names and paths of a task --------------------------------------------------------------------
// The file name a new task of the URL gets (the engine's MakeFileNameFromUrl, made safe).
std::string TaskFileNameFromUrl(const std::string& url);
// A file name made safe for a task's folder: without \ / : * ? " < > | and control characters,
// trimmed, never "." or ".." ("" when nothing is left).
std::string CleanTaskFileName(std::string_view name);
//
// Where a file goes: the one path builder of the program. Every place that gives a task (or a
// track, a folder entry, a redirect's name) its local path calls SaveFolderPath or TaskLocalPath;
// none joins the parts itself. The path is the save folder, then the URL's folders when they
// apply (the host and the path's folders, from UrlDirToLocalPath, each level made one safe
// component), then the name. The result always lies below the save folder: a name that would
// climb out of it ("..", an absolute name) or name the folder itself keeps only its last
// component, made safe, directly in the save folder. URL folders apply when the task's NameFixed
// (also: CreateUrlFolders) is set.
std::string SaveFolderPath(std::string_view saveDir, const std::string& url, bool urlFolders, std::string_view name);
// The folder part of SaveFolderPath: the save folder (with a final "/") and the URL's folders.
std::string SaveFolderOf(std::string_view saveDir, const std::string& url, bool urlFolders);
struct DownTaskInfo;
// SaveFolderPath of the record: SaveDir, URL, NameFixed and SaveName.
std::string TaskLocalPath(const DownTaskInfo& t);
// SaveFolderOf of the record: SaveDir and the URL's folders when NameFixed is set.
std::string TaskLocalFolder(const DownTaskInfo& t);
// A feed document is what a podcast feed task (category "16", no source task) or an RSS reader
// refresh (category "17") downloads: a work file of the program, read and then deleted. It goes
// to the data folder's "Feeds/" (the program folder's when there is no data folder), never to
// the user's save folder: for such a task the two path builders above take that folder in
// place of SaveDir (which keeps the folder a subscription's episodes go to).
bool IsFeedDocumentTask(const DownTaskInfo& t);
std::string FeedDocumentFolder();
// The folder a task's files must stay below: SaveDir, or the feeds folder for a feed document.
std::string TaskFileRoot(const DownTaskInfo& t);

// --- Resetting a task's progress ------------------------------------------------------------------
// The parts of a task's progress that ClearTaskProgress clears; every caller names those it needs.
enum : uint32_t {
  // The byte progress of the file: Ranges emptied, RangeCount, FileSize and DownloadedSize 0.
  kProgressRanges = 1u << 0,
  // The partial file is a new file: AllocatedSize 0 (nothing of it is sized), Percent 0.
  kProgressAllocation = 1u << 1,
  // No reply has been seen: ContentLength -1.
  kProgressReply = 1u << 2,
  // The server is taken to resume until a reply says otherwise: ResumeSupported 1.
  kProgressResume = 1u << 3,
  // The counters of a stream download of set 1: LastDownloadedSize, ReceivedPacketCount,
  // TimeLength, StreamPosition, the part files (PacketSegments, PacketSegmentCount,
  // PacketSegmentTotal), Speed, ElapsedTime 0 and RemainingTime -1.
  kProgressStreamSet1 = 1u << 4,
  // Everything of stream set 2 (sizes, times, ASF values, range table, counters, names) and a
  // fresh start: StreamSwitchStage 1, StreamSet 1.
  kProgressStreamSet2 = 1u << 5,
  kProgressAll = (1u << 6) - 1,
};
// Clears the named parts of the record's progress; nothing else changes. Call under EngineLock
// while connections of the task may run.
void ClearTaskProgress(DownTaskInfo& t, uint32_t parts);
