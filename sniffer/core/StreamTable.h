// The shared state of the sniffer's capture engine: one record per media download or RTMP stream
// that the packet parser recognised, appended and never removed while the program runs, and the
// RTMP connections the parser remembers until their play command names the stream.
//
// Records are addressed by a 1-based index (window messages carry it as wParam). The capture
// thread writes a record under the parser lock; the main dialog and the rebuild workers read it
// and change its state, idle ticks and open files without that lock, so the fields they share
// are atomics, and the texts are written before the record becomes visible through Count() or
// its state. The data and index files of a record are written and closed under the record's own
// file lock, which no holder keeps while it waits for anything else.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "libs/rtmprecord/RecordingFiles.h"

namespace sniffer {

enum TStreamState : int32_t {
  kStreamCapturing = 1,
  kStreamRebuilt = 2,
  kStreamFailed = 3,
  kStreamStopped = 6,   // waiting for a rebuild
  kStreamRebuilding = 7,
  kStreamDeleted = 9,   // its grabbing-list row was removed
};

struct TStreamRecord {
  std::atomic<int32_t> State{0};
  std::atomic<int32_t> Listed{0};     // 1 once announced to the main dialog (32772)
  int32_t Rtmp = 0;                   // 1: lookups ignore the acknowledgement number
  uint8_t ServerAddress[5] = {};      // 4 bytes in network order, then NUL
  int32_t ServerPort = 0;
  uint8_t ClientAddress[5] = {};
  int32_t ClientPort = 0;
  uint32_t ExpectedAck = 0;
  char Url[1000] = {};
  char OutputFolder[500] = {};
  char OutputName[50] = {};
  // The segment file names in the Temp folder; an imported data file keeps its whole path, so
  // these two hold paths.
  char DataFileName[1024] = {};
  char IndexFileName[1024] = {};
  char Title[42] = {};
  std::atomic<int32_t> TitleLength{0};
  std::atomic<int32_t> FilesOpen{0};
  std::atomic<int32_t> HeaderWritten{0};
  std::atomic<int32_t> ExpectedSize{0};
  std::atomic<int32_t> StoredBytes{0};
  std::atomic<int32_t> WrittenBytes{0};
  std::atomic<int32_t> PacketCount{0};
  std::atomic<int32_t> IdleTicks{0};
  // The open data and index files (SegmentDataFile, SegmentIndexFile) and the lock that guards
  // them between the capture thread and the threads that close them.
  ravelin::TRecordingFiles Files;
  std::mutex FileLock;
  // Guards Title, OutputName and OutputFolder once the record is listed: the rebuild worker and
  // the rename dialog write them while the main dialog draws them.
  mutable std::mutex NameLock;

  // Closes the files when they are open (any thread).
  void CloseFiles();
};

struct TRtmpConnection {
  char Prefix[1004] = {};             // "RTMP" when found by the port scan, else empty
  uint8_t ClientAddress[5] = {};
  int32_t ClientPort = 0;
  uint8_t ServerAddress[5] = {};
  int32_t ServerPort = 0;
  int32_t PlaySeen = 0;
};

class TStreamTable {
 public:
  static constexpr int kCapacity = 1000;
  static constexpr int kConnectionCapacity = 1000;
  // RecordSerial wraps to 1 when it would reach this value.
  static constexpr int32_t kSerialLimit = 2147483640;

  TStreamTable();
  // The highest index in use (StreamCount).
  int Count() const { return count_.load(std::memory_order_acquire); }
  // The record of a 1-based index; index must be 1..kCapacity.
  TStreamRecord& Record(int index) { return records_[size_t(index - 1)]; }
  const TStreamRecord& Record(int index) const { return records_[size_t(index - 1)]; }
  bool Valid(int index) const { return index >= 1 && index <= Count(); }

  // ResetStreamTable: no record has a title.
  void Reset();
  // FindStream: the first index whose addresses and ports are these and whose rtmp flag is 1 or
  // whose expected acknowledgement number is ack; 0 when none. The state is not tested.
  int FindStream(const uint8_t server[4], const uint8_t client[4], int serverPort, int clientPort, uint32_t ack) const;
  // NextStoppedStream: the lowest index in state 6, or 0.
  int NextStoppedStream() const;
  // Appends a record (Count() + 1): fill sets its fields before it becomes visible. Returns its
  // index, 0 when the table is full (nothing is created). The capture thread and the data-file
  // import both append, so fill runs under the table's append lock and must not wait for
  // anything.
  int Append(const std::function<void(TStreamRecord&, int index)>& fill);

  // The RTMP connections (1-based), appended and never removed; a full table takes no more.
  int ConnectionCount() const { return connectionCount_; }
  TRtmpConnection& Connection(int index) { return connections_[size_t(index - 1)]; }
  // Appends a connection; false when the table is full.
  bool AddConnection(const TRtmpConnection& c);

  // Empties the table (a new engine; tests).
  void Clear();

 private:
  std::unique_ptr<TStreamRecord[]> records_;
  std::atomic<int> count_{0};
  std::mutex appendLock_;
  std::unique_ptr<TRtmpConnection[]> connections_;
  int connectionCount_ = 0;
};

}  // namespace sniffer
