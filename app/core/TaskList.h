// The task list file "svdata": everything of the task store that a later run needs, written at
// every save and read once at start-up.
//
// Layout (all integers most significant byte first; 64-bit values as 8 bytes, the high half
// first; strings as a 2-byte length and the bytes, UTF-8; a string of 65535 bytes or more as the
// marker FF FF, a 4-byte length and the bytes):
//
//   Header, 56 bytes
//     0  4  magic ".QRX"
//     4  4  format version (kTaskListVersion)
//     8  4  header length, 56
//    12  8  length of the payload (the bytes after the header)
//    20  4  CRC-32 of the payload
//    24  8  time of the save, seconds since 1970 (UTC)
//    32  4  number of tasks written
//    36 20  zero
//   Payload
//     task section     ".TSK", then chunks, each a 4-byte tag, a 4-byte length and that many
//                      bytes, ending with the chunk "END." of length 0 (chunks below)
//     live broadcasts  ".LBI", a 36-byte section header with the entry count at bytes 12..15,
//                      the stored entries of LiveBroadcasts (index 11 on, Status not 3)
//     RSS feeds        a 4-byte count N and N feeds of RssFeeds (index 2 on, State not 4), each
//                      with the count of its items (State not 4) and those items
//   Nothing follows the RSS section.
//
//   Chunks of the task section (in this order; a reader skips tags it does not know; a file
//   without "CATS" gets the default category tree):
//     "CATS"  count, then per category: CategoryId, ParentCategoryId, DeleteMark (4 each),
//             GroupKind (1), FinishedCount, StoreValue (4 each), DisplayName, StoreText1,
//             FixedKey, FolderPath, StoreText2. Deleted categories are kept, so that ids are
//             never given twice.
//     "TASK"  count, then per task a 4-byte length and the task's fields (TaskList.cpp,
//             WriteTask, gives the order). Probe tasks (CheckMode 2) are not written; deleted
//             tasks are (the recycle bin). The FeedIndex of an RSS download (key "17") is
//             written as the index its feed has after loading (deleted feeds are not written).
//     "QUEU"  count, then the TaskId of each entry of WaitingQueue, in queue order.
//     "SITE"  count, then per site not removed: Host, LoginEnabled (1), UserName, Password,
//             Removed, MaxTasks (4 each), UnlimitedTasks (1), MaxThreads (4), LimitThreads (1).
//     "FHIS"  count and the strings of FolderHistory, newest first.
//     "UHIS"  count and the strings of UrlHistory, newest first.
//     "ELOG"  count, then per event-log entry, oldest first: Kind (1), TaskIndex (4; the index
//             the task has after loading, 0 for a probe task), TimeText, Url, EventText.
//   Secrets (task AuthPassword, ZipPassword and Cookie, site Password, broadcast AuthPassword)
//   are written in the protected form of the secret store, never as typed.
//
// Versions: the reader takes every version from kOldestTaskListVersion to kTaskListVersion and
// refuses others (an older layout, or a file of a newer program) with a message. A later version
// adds fields at the end of a task record or new chunks, raises kTaskListVersion, and reads the
// new parts only from files of that version on.
//
// Safety: the file and its ".bak" have mode 0600. A save writes "svdata.tmp", flushes it, keeps
// the current file as "svdata.bak" and renames the new one into place (TaskListFile.h). Loading
// never changes the store unless the whole file was read; a file that cannot be read is kept as
// "svdata.bad", the ".bak" is tried next, and the user is told.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

constexpr int32_t kTaskListVersion = 24;
constexpr int32_t kOldestTaskListVersion = 24;
constexpr size_t kTaskListHeaderSize = 56;

// Reads fileName (or, when it cannot be read, fileName + ".bak") into the task store. True when
// one of them was read. False when neither exists (a first start, said nothing) or neither could
// be read (the user is told; the unreadable files are kept as ".bad"). The caller then builds
// the default tree with CreateDefaultTaskTree.
bool LoadTaskList(const std::string& fileName);

// Writes the task store to fileName. The flag is kept for the callers' sake; every save keeps
// the previous file as ".bak". True when the file was written; on failure the user is told
// (once, until a save succeeds again), SavePending stays 1 and the old file is unchanged.
bool SaveTaskList(const std::string& fileName, bool flag);

// Clear All Data and the start without a task list: marks every task deleted, zeroes the
// counters, builds the default categories and the ten built-in live broadcasts, and empties
// RssFeeds, TodayBroadcastList, LiveRunningTaskList and LiveWaitingTaskList.
void CreateDefaultTaskTree();

// Called after every load that put stored live broadcasts in place: the live-broadcast manager
// installs the routine that rebuilds each entry's NextRecordingText and TodayBroadcastList.
void SetLiveBroadcastsLoadedHook(std::function<void()> hook);
// The ten built-in entries of LiveBroadcasts alone (1 the root group, 2 the favourites).
void MakeBuiltInLiveBroadcasts();

// Where the messages for the user go (a message box in the program). Without a handler they
// go to the standard error stream.
void SetTaskListNoticeHandler(std::function<void(const std::string& message)> handler);

namespace tasklist {

// The file's bytes for the current store (the header included).
std::string EncodeTaskList();

// Reads a whole file image into the store: true when it was valid (the store then holds it);
// false with a reason in error, the store unchanged. verifyChecksum off lets the fuzz target
// reach the sections behind the checksum.
bool ApplyTaskListImage(const std::string& bytes, std::string& error, bool verifyChecksum = true);

// Only decodes (nothing is changed): for the fuzz target.
bool CheckTaskListImage(const std::string& bytes, std::string& error, bool verifyChecksum = true);

// How the task records of a list are decoded: by Threads threads beside the one that reads the
// file (0: by that one alone), handed pieces of about PieceBytes of records each. A list smaller
// than two pieces is decoded by the reading thread. The default: one thread a core, at most 8,
// and pieces of 1 MiB. The list read is the same however it is decoded; tests and benchmarks
// change this to compare.
struct TTaskListDecoding {
  int Threads = 0;
  size_t PieceBytes = 0;
};
TTaskListDecoding DefaultTaskListDecoding();
void SetTaskListDecoding(const TTaskListDecoding& how);

}  // namespace tasklist
