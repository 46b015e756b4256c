// The sniffer's capture engine: the stream table, the settings the capture and rebuild read, the
// capture thread with its packet parser, and the rebuild workers. The main dialog owns one engine
// (Sniffer()); tests make their own.
//
// Threads: the capture thread runs CaptureThreadProc and holds the parser lock for each frame
// (a replayed file is read ahead for it on a thread of the capture source); the records' segment
// files are written by the engine's segment writer thread; at most one rebuild worker runs
// (RebuildRunning). Both reach the main dialog only by window
// messages (SnifferMessages.h): 32772, 32774, 32777, 32852 and 32775 are sent, 32769 is posted.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "libs/rtmprecord/BlockWriter.h"
#include "libs/rtmprecord/CaptureFrame.h"
#include "libs/rtmprecord/PcapCapture.h"
#include "platform/Types.h"
#include "sniffer/core/StreamTable.h"

namespace sniffer {

struct TSnifferSettings {
  std::string SaveFolder;            // SaveTo, always ending in "/"
  int32_t AllowRipswf = 0;           // record SWF files
  std::string Adapter;               // SelectedAdapter: the capture device ("file:<pcap>" replays a file)
  std::string AdapterDescription;    // SelectedAdapterDescription
  uint32_t Netmask = 0;              // for the capture filter
  bool Promiscuous = true;           // the adapter's promiscuous mode
};

enum class TRebuildKind {
  Standard,    // RebuildThread: the outside RTMP file builder first, the own parser when it falls short
  OwnParser,   // RebuildThreadOwnParser
  External,    // ExternalRebuildThread: the outside builder on each data file
};

class TSnifferEngine {
  // Writes the records' segment files for the capture thread. Declared before the records:
  // their files are closed (their last blocks written) before it ends.
  ravelin::TBlockWriter segmentWriter_;

 public:
  TSnifferEngine();
  ~TSnifferEngine();
  TSnifferEngine(const TSnifferEngine&) = delete;
  TSnifferEngine& operator=(const TSnifferEngine&) = delete;

  TStreamTable Streams;

  // --- Settings (any thread; copies) ---
  TSnifferSettings Settings() const;
  void SetSettings(const TSnifferSettings& s);
  std::string SaveFolder() const;
  // The folder of the segment files: SaveFolder() + "Temp/".
  std::string TempFolder() const { return SaveFolder() + "Temp/"; }

  // --- File names ---
  // DatePrefix: the date in the short date format with "/" and ":" as "-"; built at start.
  // The segment files are written in blocks by a writer thread (the parser must keep up with the
  // adapter and never waits for the disk) and are complete once a record's files are closed,
  // which every stop of a record does.
  std::string DatePrefix;
  std::atomic<int32_t> RecordSerial{0};
  // Advances RecordSerial (wrapping to 1 at 2147483640) to a serial whose segment files and
  // output file (extension ext) are all free, so that no earlier run's file is ever replaced.
  int32_t NextFreeSerial(const std::string& ext);

  // --- Flags the main dialog owns ---
  std::atomic<int32_t> CaptureRunning{0};
  std::atomic<int32_t> AdapterStopping{0};
  std::atomic<int32_t> RebuildRunning{0};
  std::atomic<int64_t> PacketCounter{0};

  // --- Capture ---
  // ParsePacket: one captured frame (captured bytes). Any thread, under the parser lock.
  void ParsePacket(HWND hwnd, const uint8_t* frame, size_t length);
  // CaptureThreadProc: opens Settings().Adapter and parses its frames while CaptureRunning is 1;
  // posts 32769 to hwnd at its end. -1 when the adapter cannot be opened or filtered (then
  // nothing is posted), 0 otherwise.
  int CaptureThreadProc(HWND hwnd);
  // Starts CaptureThreadProc on the capture thread (CaptureRunning := 1 first). False when a
  // capture thread still runs. When the adapter cannot be opened the thread posts 32769 with
  // wParam 1.
  bool StartCaptureThread(HWND hwnd);
  // CaptureRunning := 0 and the capture loop wakes at once.
  void StopCapture();
  // Waits for an ended capture thread (after 32769) and gives its result (-1 also for none).
  int JoinCaptureThread();
  // True while the capture thread reads frames (its adapter is open and filtered).
  bool CaptureReading() const { return capture_.Reading(); }
  // True from StartCaptureThread until CaptureThreadProc has returned.
  bool CaptureThreadRunning() const { return captureThreadRunning_; }
  // Why the last capture could not start ("" when it did).
  std::string CaptureError() const;

  // --- Records ---
  // Stops a capturing record: state 6 and its files closed. False when it was not capturing.
  bool StopStream(int index);

  // --- Rebuild ---
  // Starts a rebuild worker of the kind unless one runs; true when one was started.
  bool StartRebuild(HWND hwnd, TRebuildKind kind);
  // Waits for the worker that runs (if any).
  void WaitForRebuild();
  // One worker run on the calling thread (what the worker thread runs): takes every record in
  // state 6, lowest first, and clears RebuildRunning at its end.
  void RebuildThread(HWND hwnd, TRebuildKind kind);

 private:
  // Record creation, shared by every creation path of the parser.
  struct TNewStream {
    const uint8_t* Server;
    const uint8_t* Client;
    int ServerPort, ClientPort;
    int32_t Rtmp;
    uint32_t ExpectedAck;
    std::string Url, Extension;
    int32_t ExpectedSize = 0;
  };
  int CreateStream(const TNewStream& s);
  // Appends payload (first byte at TCP sequence seq, carried by a frame of IPv4 total length
  // packetLength) to the record's files, opening them (and writing the header of kind) when
  // needed. Only while the record is capturing.
  bool StorePayload(TStreamRecord& r, int kind, bool truncate, uint32_t seq, const uint8_t* data, size_t n,
                    uint16_t packetLength);
  // Opens the record's files (emptied) and writes the header, for the creation paths.
  bool OpenStreamFiles(TStreamRecord& r, int kind);
  std::string DataPath(const TStreamRecord& r) const;
  std::string IndexPath(const TStreamRecord& r) const;

  // The branches of ParsePacket; each returns true when it took the frame.
  bool HttpRequest(HWND hwnd, const ravelin::TFrame& f);
  bool HttpResponse(HWND hwnd, const ravelin::TFrame& f, const uint8_t* frame, size_t length);
  bool RtspDescribe(HWND hwnd, const ravelin::TFrame& f);
  bool MmsOpen(HWND hwnd, const ravelin::TFrame& f);
  bool RtmpConnect(const ravelin::TFrame& f);
  bool RtmpPlay(const ravelin::TFrame& f);
  bool RtmpStopStatus(HWND hwnd, const ravelin::TFrame& f);
  // Branch 8; false when the frame's handling ends there.
  bool RtmpPortScan(const ravelin::TFrame& f);
  void StreamData(HWND hwnd, const ravelin::TFrame& f);
  void CountStored(HWND hwnd, int index, size_t n);
  void TakePlayName(const ravelin::TFrame& f, size_t nameAt, size_t nameLength);
  void AddConnection(const ravelin::TFrame& f, const char* prefix);

  // One record of a worker run; kind as the data file says.
  void RebuildRecord(HWND hwnd, int index, TRebuildKind kind);
  void ExternalRebuildRecord(HWND hwnd, int index);

  mutable std::mutex settingsLock_;
  TSnifferSettings settings_;

  std::mutex parserLock_;  // ParserLock
  // Per frame: the current URL and extension (upper case).
  std::string currentUrl_, currentExtension_;
  bool allowSwf_ = false;  // read at the start of each frame
  std::atomic<int32_t> allowRipswf_{0};  // the setting, for the parser without the settings lock

  ravelin::TPcapCapture capture_;
  std::thread captureThread_;
  std::atomic<int> captureResult_{-1};
  std::atomic<bool> captureThreadRunning_{false};
  mutable std::mutex captureErrorLock_;
  std::string captureError_;

  std::mutex rebuildThreadLock_;
  std::thread rebuildThread_;
};

// The engine of the program.
TSnifferEngine& Sniffer();

}  // namespace sniffer
