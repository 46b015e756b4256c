// The recording library's state: the task table, the pending HTTP requests and RTMP command
// slots, the URL filter, the capture flags and the notify window. One instance lives as long as
// the library is loaded; the exports in Ravelin.cpp are thin calls into it.
//
// Threads: the capture thread (inside StartRecord) runs the analyser under Lock; the rebuild
// worker takes finished tasks; the host's threads read task fields. Fields read across threads
// are atomics; texts of a record are written once, before its state makes it visible to others.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "libs/rtmprecord/CaptureFrame.h"
#include "libs/rtmprecord/PcapCapture.h"
#include "libs/rtmprecord/RecordNotices.h"
#include "libs/rtmprecord/RecordingFiles.h"
#include "libs/rtmprecord/UrlFilter.h"

namespace ravelin {

struct TRecordTask {
  int32_t RecordData = 0;
  std::atomic<int32_t> State{0};
  std::atomic<int32_t> TaskId{0};
  int32_t Rtmp = 0;
  uint8_t ServerAddress[4] = {}, ClientAddress[4] = {};
  int32_t ServerPort = 0, ClientPort = 0;
  uint32_t AckNumber = 0;
  char Url[1000] = {};
  char OutputFolder[500] = {};
  char LocalName[150] = {};
  char TempName[150] = {};
  char IndexName[150] = {};
  char FileName[110] = {};
  int32_t FileNameLength = 0;
  int32_t FilesOpen = 0;
  int32_t HeaderWritten = 0;
  std::atomic<int32_t> FirstBodyBytes{0};
  std::atomic<int32_t> TotalSize{0};
  std::atomic<int32_t> RecordedSize{0};
  std::atomic<int32_t> BuiltBytes{0};
  bool LengthKnown = false;    // the reply gave a Content-Length
  // The recorded size is the extent of the stream seen so far (from StreamStart, the sequence
  // number of its first byte), so retransmitted and reordered segments are counted once.
  bool StartKnown = false;
  uint32_t StreamStart = 0;
  int64_t LastPacketMs = 0;    // steady clock of the last recorded packet
  bool Renamed = false;        // the rebuild gave the output its final name (LocalName)
  TRecordingFiles Files;
};

struct THttpRequestSlot {
  bool Free = true;
  int32_t ClientPort = 0, ServerPort = 0;
  uint8_t ClientAddress[4] = {}, ServerAddress[4] = {};
  std::string Path, Host, ContentType, Referer, Location, Cookie;
  std::string LengthText;
};

struct TRtmpCommandSlot {
  bool Free = true;
  int32_t ClientPort = 0, ServerPort = 0;
  uint8_t ClientAddress[4] = {}, ServerAddress[4] = {};
  bool Complete = false;
  uint8_t ConnectData[1503] = {};
  size_t ConnectLength = 0;
  uint32_t NextSequence = 0;
  uint8_t PlayData[500] = {};
  size_t PlayLength = 0;
  uint8_t CreateStreamData[1200] = {};
  size_t CreateStreamLength = 0;
};

class TRecorder {
 public:
  static constexpr int kMaxTasks = 1000;
  static constexpr int kHttpSlots = 200;
  static constexpr int kRtmpSlots = 3000;
  static constexpr int64_t kIdleEndMs = 30000;  // a reply of unknown length ends after this quiet

  TRecorder();
  ~TRecorder();

  // --- Exports ---------------------------------------------------------------------------------
  int32_t StartRecord(int32_t guard, HWND notify, const char* adapter, int32_t netmask, int32_t notifyFound,
                      int32_t recordFound, int32_t recordMode, int32_t lastTaskId);
  void StopRecord();
  // True while the capture loop reads frames (the adapter is open and filtered).
  bool Capturing() const { return reading_; }
  void CancelRecordURL(int32_t id);
  int32_t RecordedSize(int32_t id);
  int32_t TotalSize(int32_t id);
  double RecordPercent(int32_t id);
  const char* LocalName(int32_t id);
  const char* TempName(int32_t id);
  int32_t CheckUrl(const char* url, const char* contentType);
  void ReadOptions(const char* listFile, const char* outputFolder);

  // --- The analyser (PacketAnalyser.cpp), on the capture thread ---------------------------------
  void AnalysePacket(const uint8_t* frame, size_t captured);
  // Ends the recordings of unknown length whose connection has been quiet for kIdleEndMs.
  void EndIdleRecordings(int64_t nowMs);

  // --- Tables (10.102) -------------------------------------------------------------------------
  int FindTaskById(int32_t id) const;
  int FindFirstFinishedTask() const;
  int FindTaskByConnection(const uint8_t server[4], const uint8_t client[4], int serverPort, int clientPort,
                           uint32_t ack) const;
  bool IsDuplicateUrl(const char* url, const uint8_t server[4], const uint8_t client[4], int serverPort,
                      int clientPort, uint32_t ack) const;
  TRecordTask& Task(int index) { return *tasks_[index - 1]; }
  int TaskCount() const { return taskCount_.load(); }
  std::string OutputFolder() const;

  // --- The rebuild worker (RebuildWorker.cpp) --------------------------------------------------
  void StartRebuildWorker();
  void RunRebuildWorker();
  void WaitForRebuildWorker();

  // --- Test hooks ------------------------------------------------------------------------------
  // A capture from a pcap file instead of an adapter: StartRecord's adapter "file:" + path.
  static constexpr const char* kFilePrefix = TPcapCapture::kFilePrefix;

 private:
  void HandleRequest(const TFrame& f);
  void HandleIcy(const TFrame& f);
  void HandleReply(const TFrame& f);
  void MakeHttpTask(const TFrame& f, const THttpRequestSlot& slot, const std::string& url, int siteMatch);
  void HandleDescribe(const TFrame& f);
  void HandleMmsOpen(const TFrame& f);
  bool HandleData(const TFrame& f);
  void HandleRtmp(const TFrame& f);
  int MakeRtmpTask(const TFrame& f, bool serverIsSource, const char* url);
  void ParseRtmpConnect(int slot);
  void FinishTask(int index);
  // Takes a payload at seq of n bytes into the task's recorded size.
  static void CountPayload(TRecordTask& t, uint32_t seq, size_t n);
  bool OpenTaskFiles(TRecordTask& t, bool truncate);
  void SendFoundUrl(const std::string& url);
  void SendTrace(const std::string& text);
  int MatchingRequest(const TFrame& f) const;
  int NextFileNumber();

  std::unique_ptr<TRecordTask> tasks_[kMaxTasks];
  std::atomic<int> taskCount_{0};
  THttpRequestSlot httpSlots_[kHttpSlots];
  std::unique_ptr<TRtmpCommandSlot[]> rtmpSlots_;
  TUrlFilter filter_;
  mutable std::mutex lock_;         // the library lock: one packet at a time, and the option texts
  std::string outputFolder_;
  std::atomic<HWND> notify_{0};
  std::atomic<bool> run_{false}, failed_{false}, capturing_{false}, reading_{false};
  TPcapCapture capture_;  // the adapter or capture file; its Stop wakes the loop at once
  int32_t notifyFound_ = 0, recordFound_ = 0, recordMode_ = 0;
  std::atomic<int32_t> lastTaskId_{0};
  int32_t fileNumber_ = 0;
  uint64_t packetCount_ = 0, answeredCount_ = 0;
  std::string serverAddressText_;
  int32_t serverPort_ = 0;
  std::string currentUrl_;
  std::atomic<bool> workerBusy_{false};
  std::mutex workerLock_;
  std::thread worker_;
  char localNameResult_[200] = {}, tempNameResult_[200] = {};
};

TRecorder& Recorder();

}  // namespace ravelin
