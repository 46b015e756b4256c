// The HTTP-FLV capture library's state: the record table (recordings and fetches sharing one
// in-use count against the capacity), the capture thread, the recorder threads and the fetch
// threads. One instance lives while the library is loaded; the exports (ZQRecorder.cpp) call it.
//
// Threads: the capture thread dispatches each packet under Lock; a recorder thread per recorded
// stream and a fetch thread per fetch; the caller's thread runs the exports. Entries are kept
// until the library goes, so a pointer handed out in a message stays readable.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "libs/flvcapture/BlockingSocket.h"
#include "libs/flvcapture/SegmentOrder.h"
#include "libs/flvcapture/ZQRecorder.h"
#include "libs/rtmprecord/PcapCapture.h"

namespace zqrec {

constexpr int kSlots = 9;
constexpr size_t kUrlField = 1024;
constexpr size_t kNameField = 1024;

struct TEnd {
  uint16_t Family = 2;
  uint16_t Port = 0;        // network order
  uint32_t Address = 0;     // network order
  bool operator==(const TEnd& o) const { return Family == o.Family && Port == o.Port && Address == o.Address; }
};

class TStreamRecorder;
class TFlvFetch;

struct TRecordEntry {
  TEnd Source, Dest;
  TStreamRecorder* Recorder = nullptr;
  TZQItemNotice Notice;
  char FileName[kNameField] = {};
  int32_t InUse = 0;
};

struct TFetchEntry {
  char Url[kUrlField] = {};
  TZQItemNotice Notice;
  char FileName[kNameField] = {};
  int32_t Active = 0;
  TFlvFetch* Fetcher = nullptr;
};

class TCaptureLibrary {
 public:
  TCaptureLibrary();
  ~TCaptureLibrary();

  int32_t SetWndHandle(HWND window);
  int32_t Startup(const char* folder, const char* adapter, uint32_t netmask, int32_t packetType, const char* host,
                  int32_t capacity);
  int32_t Halt();
  int32_t EndRecord(int32_t kind, int32_t slot, bool remove);
  void DeleteWaitting(const char* url);
  int32_t GetLastError(char* buffer, int32_t length);
  int32_t GetFlvOverHttp(const char* url, int32_t start);

  // The capture filter for a host text ("N/A" for any) and packet type; "" for a bad type.
  static std::string FilterText(const std::string& host, int32_t packetType);
  // One captured frame, as the capture thread hands it over (also for the tests).
  void Dispatch(const uint8_t* frame, size_t captured, size_t wire);
  // True while the capture thread reads packets.
  bool Capturing() const { return reading_; }
  // True from Startup until the capture thread has ended (halted, failed or at a file's end).
  bool CaptureRunning() const { return captureRunning_; }
  // The domain of the video service whose "/get_video?video_id=" requests are FLV files.
  void SetVideoService(const std::string& domain);
  // The addresses (network order) whose requests are fetched again; read from the machine's
  // interfaces when the capture starts. Tests set their own.
  void SetLocalAddresses(std::set<uint32_t> addresses);
  std::string LastError();
  int32_t InUse();
  TRecordEntry* RecordSlot(int slot);
  TFetchEntry* FetchSlot(int slot);

  // --- Used by the threads ------------------------------------------------------------------------
  void SetLastError(const std::string& text);
  void Post(UINT msg, WPARAM code, LPARAM l);
  void Send(UINT msg, WPARAM code, LPARAM l);
  std::string Folder();
  // A recorder or fetch ends: its slot is cleared under Lock.
  void RecordingEnded(TRecordEntry* entry);
  void FetchEnded(TFetchEntry* entry, WPARAM code);
  void Refuse(const std::string& url);
  // A fetch's own connection: the capture sees its request too, and must not fetch it again.
  void NoteOwnPort(uint16_t port);
  void ThreadStarted();
  void ThreadEnded();
  std::recursive_mutex Lock;  // the library lock: packet dispatch and the ends of recordings and fetches

 private:
  void CaptureRun(std::string adapter, std::string filter, uint32_t netmask);
  void StartRecording(const uint8_t* payload, size_t n, uint32_t seq, const TEnd& src, const TEnd& dst);
  int32_t Admit(const std::string& url, int32_t start);

  HWND window_ = 0;
  int32_t capacity_ = 0;
  std::string folder_;
  std::string lastError_;
  std::mutex errorLock_;

  std::mutex admissionLock_;
  std::mutex slotLock_;
  int32_t inUse_ = 0;
  TRecordEntry* records_[kSlots] = {};
  TFetchEntry* fetches_[kSlots] = {};
  std::deque<std::unique_ptr<TRecordEntry>> recordEntries_;
  std::deque<std::unique_ptr<TFetchEntry>> fetchEntries_;

  std::list<const std::string*> waiting_;
  std::deque<std::unique_ptr<std::string>> waitingTexts_;  // kept: messages point into them
  std::set<std::string> refused_;
  std::mutex listLock_;

  std::string videoService_;
  uint16_t ownPorts_[64] = {};  // local ports of the last fetch connections
  size_t ownPortNext_ = 0;
  std::set<uint32_t> local_;
  bool localSet_ = false;

  ravelin::TPcapCapture capture_;
  std::thread captureThread_;
  std::atomic<bool> captureRunning_{false};
  std::atomic<bool> reading_{false};
  std::mutex startLock_;
  std::condition_variable started_;
  bool startedFlag_ = false;

  std::mutex threadsLock_;
  std::condition_variable threadsCv_;
  int threads_ = 0;
  std::atomic<bool> closing_{false};
};

TCaptureLibrary& Library();

// One recorded RTMP stream: segments from the capture, ordered and written to the record file.
class TStreamRecorder {
 public:
  TStreamRecorder(TCaptureLibrary& lib, TRecordEntry* entry, std::string fileName);
  void Enqueue(uint32_t seq, std::string payload);
  // Ends the recording (it writes what it holds and reports by itself); remove reports code 12.
  void End(bool remove);
  void Start();
  std::atomic<int32_t> EndFlag{0};
  std::atomic<int32_t> DeleteFlag{0};
  // Seconds without packets after which the recording ends.
  static int IdleSeconds;

 private:
  void Run();
  TCaptureLibrary& lib_;
  TRecordEntry* entry_;
  std::string fileName_;
  std::mutex queueLock_;
  std::condition_variable queueCv_;
  std::deque<std::pair<uint32_t, std::string>> queue_;
};

// One HTTP fetch of an FLV URL over a connection of its own.
class TFlvFetch {
 public:
  TFlvFetch(TCaptureLibrary& lib, TFetchEntry* entry, std::string url, std::string folder);
  void Start();
  // Called under the library lock by who will stop the fetch: it then no longer deletes itself.
  void MarkStopped();
  // Stops a running fetch and waits for its thread; the caller deletes the object.
  void Stop(bool remove);

 private:
  void Run();
  TCaptureLibrary& lib_;
  TFetchEntry* entry_;
  std::string url_, folder_;
  THttpBlockingSocket socket_;
  std::atomic<int32_t> abort_{0};
  std::atomic<int32_t> delete_{0};
  std::mutex doneLock_;
  std::condition_variable doneCv_;
  bool done_ = false;
  bool stopped_ = false;  // Stop() waits and deletes the object
};

}  // namespace zqrec
