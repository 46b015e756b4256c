/*
 * Brings a stream download to its end: the parts are joined into the task's file, the task's state
 * is set from the result, and a deleted task's leftovers are removed by stream kind. JoinTaskParts
 * does the file work and EndTaskJoin records the outcome; FinishDownload chains the two for a
 * connection thread, and the merge thread runs the same pair for queued tasks. The code here takes
 * EngineLock for short accesses to task fields and releases it before the long file work.
 */
#include "app/engine/FinishDownload.h"

#include <mutex>

#include "app/core/EventLog.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/engine/AsfJoin.h"
#include "app/engine/DelvorThread.h"
#include "app/engine/MergeDataThread.h"
#include "app/engine/TaskDriver.h"
#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/Streams.h"
#include "platform/Strings.h"
#include "platform/Sync.h"

namespace {

std::mutex assemblerMu;
TRealMediaAssembler realMediaAssembler;

// Hands out a copy, so assemblerMu is free again before the join starts and a long join does not
// block SetRealMediaAssembler.
TRealMediaAssembler RealMediaAssembler() {
  std::lock_guard<std::mutex> g(assemblerMu);
  return realMediaAssembler;
}

// Deletes path when it exists, inside the task's folder only.
void DeleteIfExists(int i, const std::string& path) {
  if (FileExists(path)) DeleteTaskFile(i, path);
}

// Removes one of the two: the file under its final name, or, when that does not exist, the partial
// one with ".sv@" added.
void DeleteAsGeneralFile(int i, const std::string& l) {
  if (FileExists(l))
    DeleteTaskFile(i, l);
  else
    DeleteIfExists(i, l + ".sv@");
}

void DeletePartFiles(int i, const DownTaskInfo& t) {
  // A negative count becomes 0 before the cast, which would otherwise turn it into a huge size;
  // the vector's size is the upper limit.
  const size_t n = std::min<size_t>(static_cast<size_t>(std::max(0, t.PacketSegmentCount)), t.PacketSegments.size());
  for (size_t k = 0; k < n; ++k) DeleteIfExists(i, t.LocalFile + ".sv@" + IntToStr(t.PacketSegments[k].PartNo));
}

}  // namespace

void SetRealMediaAssembler(TRealMediaAssembler assembler) {
  std::lock_guard<std::mutex> g(assemblerMu);
  realMediaAssembler = std::move(assembler);
}

bool RepairRealMediaHeader(const std::string& fileName) {
  try {
    TFileStream f(fileName, fmOpenReadWrite | fmShareDenyNone);
    uint8_t head[16];
    f.ReadBuffer(head, sizeof head);
    // Nothing is written when the three bytes are 0 already, so a repeated repair leaves the file
    // as it is.
    if (head[8] == 0 && head[9] == 0 && head[13] == 0) return true;
    head[8] = head[9] = head[13] = 0;
    // Reading the 16 bytes moved the position to 16; without the seek the header would be written
    // over the data behind it.
    if (f.Seek(0, soBeginning) != 0) return false;
    f.WriteBuffer(head, sizeof head);
    return true;
  } catch (const EStreamError&) {
    return false;
  }
}

bool JoinTaskParts(int i, int mode, const std::function<void(int level, const std::string&)>& log, std::string& error) {
  if (mode == jmAsf) {
    if (!AssembleAsfFile(i, log, error)) return false;
    // A server that changed into a next stream: that stream was recorded into a file of its own
    // (also when a later run of the task went no further than the first stream).
    bool second = false;
    {
      // The decision is taken under the lock and kept in a local, since FinishSecondStreamSet runs
      // after the lock is released.
      TLockGuard g(EngineLock);
      const DownTaskInfo& t = Task(i);
      second = t.StreamSet == 2 || (t.StreamSwitchStage == 2 && !t.LocalFile2.empty() && FileExists(t.LocalFile2 + ".sv@"));
    }
    // With a second stream its join decides the result: false here although the first file was
    // already made.
    return !second || FinishSecondStreamSet(i, log, error);
  }
  // Any other mode, jmNone included, has nothing to join and counts as success.
  if (mode != jmRealMedia) return true;
  const TRealMediaAssembler assemble = RealMediaAssembler();
  if (!assemble) {
    error = "The RealMedia parts cannot be joined: no RealMedia joiner is installed";
    if (log) log(llError, error);
    return false;
  }
  if (!assemble(i, log, error)) return false;
  std::string file;
  {
    TLockGuard g(EngineLock);
    // The path is copied because the repair opens the file outside the lock.
    file = Task(i).LocalFile;
  }
  if (!RepairRealMediaHeader(file)) {
    error = "The RealMedia file " + file + " cannot be opened to repair its header";
    if (log) log(llError, error);
    return false;
  }
  return true;
}

void EndTaskJoin(int i, bool joined, const std::string& error) {
  if (!ValidTaskIndex(i)) return;
  DownTaskInfo& t = Task(i);
  std::string url;
  {
    TLockGuard g(EngineLock);
    t.State = joined ? tsFinished : tsError;
    t.StateText = TaskStateText(i);
    url = t.URL;
  }
  // Comes after the locked block so that the new state is what gets copied.
  CopyStateToRobotItem(t);
  SavePending = 1;
  if (!joined) AddEventLogEntry(i, url, error.empty() ? "Joining the stream parts failed" : error);
}

void FinishDownload(TDelvorThread& th, int mode) {
  const int i = th.TaskIndex;
  if (!ValidTaskIndex(i)) return;
  // The log call takes zero-based numbers: task 1 on connection 1 is passed as 0 and 0.
  auto log = [&th, i](int level, const std::string& text) {
    AddThreadLogLine(th, i - 1, th.ConnectionNo - 1, level, text);
  };
  std::string error;
  const bool joined = JoinTaskParts(i, mode, log, error);
  EndTaskJoin(i, joined, error);
}

void DeleteTaskTempFiles(int i) {
  if (i <= 0 || !ValidTaskIndex(i)) return;
  const DownTaskInfo& t = Task(i);
  const std::string& l = t.LocalFile;
  if (l.empty()) return;
  switch (t.StreamKind) {
    case skFile:
      DeleteAsGeneralFile(i, l);
      break;
    case skWindowsMedia:
      // Every transport records into part files and joins them into the media file (a
      // broadcast into one partial file); a stream change of MMS over TCP adds the second
      // stream's file.
      if (t.UsedProtocolVariant >= 1 && t.UsedProtocolVariant <= 3) {
        DeleteAsGeneralFile(i, l);
        DeletePartFiles(i, t);
        // The check matters: an empty LocalFile2 would turn into the bare name ".sv@".
        if (!t.LocalFile2.empty()) DeleteAsGeneralFile(i, t.LocalFile2);
      }
      break;
    case skRealMedia:
      if (t.UsedProtocolVariant == 1) {
        DeleteAsGeneralFile(i, l);
      } else if (t.UsedProtocolVariant == 3 || t.UsedProtocolVariant == 4) {
        // A PNM session leaves the same part, stream and size-list files as an RTSP one.
        DeletePartFiles(i, t);
        // With an RtspStreamCount of 2 these are ".strm0" and ".strm1" after the task's file name.
        for (int s = 0; s < t.RtspStreamCount; ++s) DeleteIfExists(i, l + ".strm" + IntToStr(s));
        DeleteIfExists(i, l + ".ffi");
      }
      break;
    case skShoutcast:
      // A recording split into songs is removed track by track; LocalFile itself is not touched in
      // that case.
      if (t.SplitTagSongs != 0) {
        const size_t n = std::min<size_t>(static_cast<size_t>(std::max(0, t.Mp3TrackCount)), t.Mp3Tracks.size());
        for (size_t k = 0; k < n; ++k) DeleteIfExists(i, t.Mp3Tracks[k].TrackFolder + t.Mp3Tracks[k].TrackFileName);
      } else {
        DeleteIfExists(i, l);
      }
      break;
    default:
      // QuickTime, Flash, RTMP and P2P TV tasks keep their files.
      break;
  }
}

void InstallFinishing() {
  // The current hooks are read, one is changed and the set is put back, so hooks installed earlier
  // by others stay in place.
  TDriverHooks h = DriverHooks();
  h.FinishDownload = FinishDownload;
  InstallDriverHooks(h);
  TaskModelHooks.DeleteTaskTempFiles = DeleteTaskTempFiles;
  SetMergeBody(RunMergeQueue);
}
