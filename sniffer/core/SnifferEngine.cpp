#include "sniffer/core/SnifferEngine.h"

#include <cstdio>
#include <cstring>

#include "libs/rtmprecord/RecordTexts.h"
#include "platform/Files.h"
#include "platform/Messages.h"
#include "sniffer/core/SnifferMessages.h"

namespace sniffer {

TSnifferEngine& Sniffer() {
  static TSnifferEngine engine;
  return engine;
}

TSnifferEngine::TSnifferEngine() = default;

TSnifferEngine::~TSnifferEngine() {
  StopCapture();
  if (captureThread_.joinable()) captureThread_.join();
  WaitForRebuild();
}

TSnifferSettings TSnifferEngine::Settings() const {
  std::lock_guard<std::mutex> g(settingsLock_);
  return settings_;
}

void TSnifferEngine::SetSettings(const TSnifferSettings& s) {
  std::lock_guard<std::mutex> g(settingsLock_);
  settings_ = s;
  allowRipswf_ = s.AllowRipswf;
  if (!settings_.SaveFolder.empty() && settings_.SaveFolder.back() != '/') settings_.SaveFolder += '/';
}

std::string TSnifferEngine::SaveFolder() const {
  std::lock_guard<std::mutex> g(settingsLock_);
  return settings_.SaveFolder;
}

int32_t TSnifferEngine::NextFreeSerial(const std::string& ext) {
  const std::string temp = TempFolder(), save = SaveFolder();
  int32_t serial = RecordSerial;
  // Bounded: a folder never holds this many names of one day.
  for (int tries = 0; tries < 1000000; ++tries) {
    serial = serial + 1 >= TStreamTable::kSerialLimit ? 1 : serial + 1;
    const std::string base = DatePrefix + "-" + std::to_string(serial);
    if (!FileExists(temp + base + ".svd") && !FileExists(temp + base + ".svd.idx") &&
        !FileExists(temp + base + ".svd.tmp") && !FileExists(save + base + ext))
      break;
  }
  RecordSerial = serial;
  return serial;
}

std::string TSnifferEngine::DataPath(const TStreamRecord& r) const {
  // An imported data file keeps the path it was chosen with.
  return r.DataFileName[0] == '/' ? std::string(r.DataFileName) : TempFolder() + r.DataFileName;
}

std::string TSnifferEngine::IndexPath(const TStreamRecord& r) const {
  return r.IndexFileName[0] == '/' ? std::string(r.IndexFileName) : TempFolder() + r.IndexFileName;
}

int TSnifferEngine::CreateStream(const TNewStream& s) {
  const int32_t serial = NextFreeSerial(s.Extension);
  return Streams.Append([&](TStreamRecord& r, int) {
    r.State = kStreamCapturing;
    r.Listed = 0;
    r.Rtmp = s.Rtmp;
    std::memcpy(r.ServerAddress, s.Server, 4);
    std::memcpy(r.ClientAddress, s.Client, 4);
    r.ServerAddress[4] = r.ClientAddress[4] = 0;
    r.ServerPort = s.ServerPort;
    r.ClientPort = s.ClientPort;
    r.ExpectedAck = s.ExpectedAck;
    ravelin::CopyField(r.Url, sizeof r.Url, s.Url);
    char text[64];
    std::snprintf(text, sizeof text, "%s-%d", DatePrefix.c_str(), serial);
    ravelin::CopyField(r.OutputName, sizeof r.OutputName, text + s.Extension);
    std::snprintf(text, sizeof text, "%s-%d.%s", DatePrefix.c_str(), serial, "svd");
    ravelin::CopyField(r.DataFileName, sizeof r.DataFileName, text);
    std::snprintf(text, sizeof text, "%s-%d.%s.idx", DatePrefix.c_str(), serial, "svd");
    ravelin::CopyField(r.IndexFileName, sizeof r.IndexFileName, text);
    r.Title[0] = 0;
    r.TitleLength = 0;
    r.ExpectedSize = s.ExpectedSize;
    r.StoredBytes = r.WrittenBytes = r.PacketCount = r.IdleTicks = 0;
    r.FilesOpen = r.HeaderWritten = 0;
  });
}

bool TSnifferEngine::OpenStreamFiles(TStreamRecord& r, int kind) {
  std::lock_guard<std::mutex> g(r.FileLock);
  if (!r.Files.Open(DataPath(r), IndexPath(r), true, true, &segmentWriter_)) return false;
  r.FilesOpen = 1;
  if (r.Files.WriteHeader(kind)) r.HeaderWritten = 1;
  return true;
}

bool TSnifferEngine::StorePayload(TStreamRecord& r, int kind, bool truncate, uint32_t seq, const uint8_t* data,
                                  size_t n, uint16_t packetLength) {
  std::lock_guard<std::mutex> g(r.FileLock);
  // A record that the main dialog or a worker has taken meanwhile gets nothing more.
  if (r.State != kStreamCapturing) return false;
  if (!r.FilesOpen) {
    if (!r.Files.Open(DataPath(r), IndexPath(r), truncate && !r.HeaderWritten, true, &segmentWriter_)) return false;
    r.FilesOpen = 1;
  }
  if (!r.HeaderWritten && r.Files.WriteHeader(kind)) r.HeaderWritten = 1;
  return n == 0 || r.Files.Append(seq, data, n, packetLength);
}

bool TSnifferEngine::StopStream(int index) {
  if (!Streams.Valid(index)) return false;
  TStreamRecord& r = Streams.Record(index);
  int32_t expected = kStreamCapturing;
  if (!r.State.compare_exchange_strong(expected, kStreamStopped)) return false;
  r.CloseFiles();
  return true;
}

// --- Capture thread ---------------------------------------------------------------------------

int TSnifferEngine::CaptureThreadProc(HWND hwnd) {
  const TSnifferSettings s = Settings();
  if (!capture_.Open(s.Adapter, s.Promiscuous, s.Netmask)) {
    std::lock_guard<std::mutex> g(captureErrorLock_);
    captureError_ = capture_.Error();
    return -1;
  }
  capture_.Run([&](const uint8_t* frame, size_t captured) {
    if (!CaptureRunning) return false;
    if (captured > 54) ParsePacket(hwnd, frame, captured);
    return true;
  });
  capture_.Close();
  PostMessage(hwnd, WM_CAPTURE_ENDED, 0, 0);
  return 0;
}

bool TSnifferEngine::StartCaptureThread(HWND hwnd) {
  if (captureThread_.joinable()) return false;
  {
    std::lock_guard<std::mutex> g(captureErrorLock_);
    captureError_.clear();
  }
  CaptureRunning = 1;
  PacketCounter = 0;
  capture_.Rearm();
  captureResult_ = -1;
  captureThreadRunning_ = true;
  captureThread_ = std::thread([this, hwnd] {
    captureResult_ = CaptureThreadProc(hwnd);
    captureThreadRunning_ = false;
    // A capture that never ran posts nothing itself: the dialog is told here, so that it does
    // not stay in the grabbing state with nothing captured.
    if (captureResult_ < 0) PostMessage(hwnd, WM_CAPTURE_ENDED, 1, 0);
  });
  return true;
}

void TSnifferEngine::StopCapture() {
  CaptureRunning = 0;
  capture_.Stop();
}

int TSnifferEngine::JoinCaptureThread() {
  if (captureThread_.joinable()) captureThread_.join();
  return captureResult_;
}

std::string TSnifferEngine::CaptureError() const {
  std::lock_guard<std::mutex> g(captureErrorLock_);
  return captureError_;
}

}  // namespace sniffer
