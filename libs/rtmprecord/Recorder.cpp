// The task table, the exports' answers and the capture loop.
#include "libs/rtmprecord/Recorder.h"

#include <cmath>
#include <cstring>

#include "libs/rtmprecord/RecordGuards.h"
#include "libs/rtmprecord/RecordTexts.h"
#include "platform/Files.h"
#include "platform/Messages.h"
#include "platform/Sync.h"

namespace ravelin {

TRecorder& Recorder() {
  static TRecorder r;
  return r;
}

TRecorder::TRecorder() : rtmpSlots_(new TRtmpCommandSlot[kRtmpSlots]) {
  // Until the host names one, the task files go under the user's home folder.
  const char* home = std::getenv("HOME");
  outputFolder_ = std::string(home && *home ? home : "/tmp") + "/Quillo/";
}

TRecorder::~TRecorder() { WaitForRebuildWorker(); }

int TRecorder::FindTaskById(int32_t id) const {
  if (id == 0) return 0;
  const int n = TaskCount();
  for (int i = 1; i <= n; ++i)
    if (tasks_[i - 1]->TaskId == id) return i;
  return 0;
}

int TRecorder::FindFirstFinishedTask() const {
  const int n = TaskCount();
  for (int i = 1; i <= n; ++i)
    if (tasks_[i - 1]->State == 6) return i;
  return 0;
}

int TRecorder::FindTaskByConnection(const uint8_t server[4], const uint8_t client[4], int serverPort, int clientPort,
                                    uint32_t ack) const {
  const int n = TaskCount();
  for (int i = 1; i <= n; ++i) {
    const TRecordTask& t = *tasks_[i - 1];
    if (std::memcmp(t.ServerAddress, server, 4) == 0 && std::memcmp(t.ClientAddress, client, 4) == 0 &&
        t.ServerPort == serverPort && t.ClientPort == clientPort && (t.Rtmp == 1 || t.AckNumber == ack))
      return i;
  }
  return 0;
}

bool TRecorder::IsDuplicateUrl(const char* url, const uint8_t server[4], const uint8_t client[4], int serverPort,
                               int clientPort, uint32_t ack) const {
  const int n = TaskCount();
  for (int i = 1; i <= n; ++i) {
    const TRecordTask& t = *tasks_[i - 1];
    const bool same = std::memcmp(t.ServerAddress, server, 4) == 0 && std::memcmp(t.ClientAddress, client, 4) == 0 &&
                      t.ServerPort == serverPort && t.ClientPort == clientPort && t.AckNumber == ack;
    if (!same && std::strcmp(t.Url, url) == 0) return true;
  }
  return false;
}

std::string TRecorder::OutputFolder() const {
  std::lock_guard<std::mutex> g(lock_);
  return outputFolder_;
}

void TRecorder::CancelRecordURL(int32_t id) {
  const int i = FindTaskById(id);
  if (!i) return;
  std::lock_guard<std::mutex> g(lock_);
  TRecordTask& t = Task(i);
  t.State = 4;
  if (t.Rtmp) {
    t.Files.Close();
    t.FilesOpen = 0;
  }
}

int32_t TRecorder::RecordedSize(int32_t id) {
  const int i = FindTaskById(id);
  return i ? Task(i).RecordedSize.load() : 0;
}

int32_t TRecorder::TotalSize(int32_t id) {
  const int i = FindTaskById(id);
  return i ? Task(i).TotalSize.load() : 0;
}

double TRecorder::RecordPercent(int32_t id) {
  const int i = FindTaskById(id);
  if (!i) return 0.0;
  const double total = Task(i).TotalSize, done = Task(i).RecordedSize;
  if (total <= 0) return 0.0;
  return std::floor(done / total * 100 * 10 + 0.5) / 10;
}

const char* TRecorder::LocalName(int32_t id) {
  const int i = FindTaskById(id);
  localNameResult_[0] = 0;
  if (!i) return localNameResult_;
  std::lock_guard<std::mutex> g(lock_);
  const TRecordTask& t = Task(i);
  // Once the rebuild has given the file its name, that is the file the host must open.
  const char* name = !t.Renamed && t.FirstBodyBytes > 0 ? t.FileName : t.LocalName;
  CopyField(localNameResult_, sizeof localNameResult_, name);
  return localNameResult_;
}

const char* TRecorder::TempName(int32_t id) {
  const int i = FindTaskById(id);
  tempNameResult_[0] = 0;
  if (i) CopyField(tempNameResult_, sizeof tempNameResult_, Task(i).TempName);
  return tempNameResult_;
}

int32_t TRecorder::CheckUrl(const char* url, const char* contentType) {
  return filter_.NeedsRecording(url ? url : "", contentType ? contentType : "", TaskCount()) ? 1 : 0;
}

void TRecorder::ReadOptions(const char* listFile, const char* outputFolder) {
  std::lock_guard<std::mutex> g(lock_);
  if (listFile && *listFile) filter_.LoadSiteList(listFile);
  std::string folder = outputFolder ? outputFolder : "";
  for (char& c : folder)
    if (c == '\\') c = '/';
  if (!folder.empty() && folder.back() != '/') folder += '/';
  outputFolder_ = folder;
  if (!folder.empty()) {
    CreateDir(folder);
    CreateDir(folder + "Temp/");
  }
}

int32_t TRecorder::StartRecord(int32_t guard, HWND notify, const char* adapter, int32_t netmask, int32_t notifyFound,
                               int32_t recordFound, int32_t recordMode, int32_t lastTaskId) {
  if (guard != kStartRecordGuard || !adapter) return -1;
  bool expected = false;
  if (!capturing_.compare_exchange_strong(expected, true)) return -1;  // one capture at a time
  {
    std::lock_guard<std::mutex> g(lock_);
    notify_ = notify;
    filter_.BuildTables();
    lastTaskId_ = lastTaskId;
    notifyFound_ = notifyFound;
    recordFound_ = recordFound;
    recordMode_ = recordMode;
    failed_ = false;
    answeredCount_ = 0;
    for (THttpRequestSlot& s : httpSlots_) s.Free = true;
    for (int i = 0; i < kRtmpSlots; ++i) rtmpSlots_[i].Free = true;
    if (outputFolder_.empty()) {
      const char* home = std::getenv("HOME");
      outputFolder_ = std::string(home && *home ? home : "/tmp") + "/Quillo/";
    }
    CreateDir(outputFolder_);
    CreateDir(outputFolder_ + "Temp/");
  }
  run_ = true;
  capture_.Rearm();
  // The library watches the machine's own traffic: the adapter stays out of promiscuous mode.
  if (!capture_.Open(adapter, false, uint32_t(netmask))) {
    capturing_ = false;
    return -1;
  }
  reading_ = true;
  capture_.Run(
      [this](const uint8_t* frame, size_t captured) {
        if (!run_ || failed_) return false;
        AnalysePacket(frame, captured);
        return !failed_.load();
      },
      // Quiet recordings are looked at once a second, also while other traffic keeps coming.
      [this] { EndIdleRecordings(int64_t(GetTickCount64())); });
  reading_ = false;
  capture_.Close();
  capturing_ = false;
  PostMessage(notify, WM_CAPTURE_STOPPED, 0, 0);
  return failed_ ? 1 : 0;
}

void TRecorder::StopRecord() {
  run_ = false;
  capture_.Stop();
}

}  // namespace ravelin
