// The end of a stream download's files: FinishDownload joins the parts of a received Windows
// Media or RealMedia stream into the task's file and marks the task finished; DeleteTaskTempFiles
// removes what a deleted task left on disk.
//
// A join that fails (see AsfJoin.h) leaves the parts as they were and the task in error
// ("Error.", state 3) with an event-log line naming the reason, so that it can be joined again;
// the join is never reported finished with a partial file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class TDelvorThread;

// The join modes (FinishDownload's mode, the merge thread's MergeMode).
enum : int {
  jmNone = 1,        // no assembly
  jmAsf = 2,         // Windows Media: ASF part files
  jmRealMedia = 3,   // RealMedia: RTSP part files, stream index files and the packet-size list
};

// Connection thread, at the end of a received stream (the driver put the task in MergingList and
// state 10 before): joins the parts by mode, then the task becomes finished (2), or failed (3)
// when the join failed. The driver recounts the counters and repaints after it.
void FinishDownload(TDelvorThread& th, int mode);

// The join of mode for task taskIndex, on any thread, without changing the task's state: the ASF
// join, or the RealMedia join followed by the header repair. log gets the lines for the
// connection log (may be empty). False with the reason in error when the task's file was not made.
bool JoinTaskParts(int taskIndex, int mode, const std::function<void(int level, const std::string&)>& log,
                   std::string& error);
// The state after a join: finished (2) on success, else error (3) with an event-log entry
// carrying the reason.
void EndTaskJoin(int taskIndex, bool joined, const std::string& error);

// The RealMedia header repair: when any of the bytes at offsets 8, 9 and 13 of the file (the RM
// file header's object version and the low byte of its file version) is not 0, these three are
// set to 0 and nothing else changes. False when the file cannot be opened, is shorter than 16
// bytes or cannot be written.
bool RepairRealMediaHeader(const std::string& fileName);

// The RealMedia join (builds LocalFile from the parts, the ".strm" files and the ".ffi" list, and
// deletes them). Until one is installed the RealMedia join fails with a text saying so, and the
// parts stay.
using TRealMediaAssembler =
    std::function<bool(int taskIndex, const std::function<void(int level, const std::string&)>& log, std::string& error)>;
void SetRealMediaAssembler(TRealMediaAssembler assembler);

// Main thread, for a deleted task (index > 0) whose files the user chose to delete: removes the
// files the task left, chosen by its stream kind and the protocol variant that ran it. Only files
// that exist, and only inside the task's save folder (DeleteTaskFile).
void DeleteTaskTempFiles(int taskIndex);

// Installs FinishDownload as the driver's finishing hook, DeleteTaskTempFiles as the task model's
// deletion hook and the merge thread's body.
void InstallFinishing();
