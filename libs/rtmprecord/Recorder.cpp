// The task table, the exports' answers and the capture loop.
#include "libs/rtmprecord/Recorder.h"

#include <pcap/pcap.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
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
  char err[PCAP_ERRBUF_SIZE] = {};
  pcap_t* p = nullptr;
  const std::string name = adapter;
  if (name.rfind(kFilePrefix, 0) == 0) {
    p = pcap_open_offline(name.c_str() + std::strlen(kFilePrefix), err);
  } else {
    p = pcap_create(name.c_str(), err);
    if (p) {
      // Loopback frames of Linux reach 14 + 65535 bytes: a snapshot of 65536 would cut the
      // largest ones and lose their last bytes, so the whole frame is always kept.
      pcap_set_snaplen(p, kSnapLength);
      pcap_set_promisc(p, 0);
      pcap_set_timeout(p, 1000);
      // Frames are handed over as they come, not in blocks that wait for the time-out, so a
      // report reaches the host while the stream is still being played.
      pcap_set_immediate_mode(p, 1);
      // In immediate mode every slot of the kernel's ring holds one whole snapshot, so the
      // default 2 MiB ring keeps only a handful of large loopback frames and drops the rest
      // whenever this thread is late. A larger ring keeps a busy stream whole.
      pcap_set_buffer_size(p, kRingBytes);
      if (pcap_activate(p) < 0) {
        pcap_close(p);
        p = nullptr;
      }
    }
  }
  bpf_program prog{};
  if (!p || pcap_datalink(p) != DLT_EN10MB || pcap_compile(p, &prog, "ip and tcp", 1, bpf_u_int32(netmask)) != 0 ||
      pcap_setfilter(p, &prog) != 0) {
    if (p) {
      pcap_freecode(&prog);
      pcap_close(p);
    }
    capturing_ = false;
    return -1;
  }
  pcap_freecode(&prog);
  reading_ = true;
  const int32_t r = RunCapture(p);
  reading_ = false;
  pcap_close(p);
  capturing_ = false;
  PostMessage(notify, WM_CAPTURE_STOPPED, 0, 0);
  return r;
}

void TRecorder::StopRecord() {
  run_ = false;
  std::lock_guard<std::mutex> g(wakeLock_);
  if (wakeFd_ >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t w = ::write(wakeFd_, &one, sizeof one);
  }
}

namespace {
void OnFrame(u_char* user, const pcap_pkthdr* h, const u_char* data) {
  reinterpret_cast<TRecorder*>(user)->AnalysePacket(data, h->caplen);
}
}  // namespace

int32_t TRecorder::RunCapture(void* handle) {
  pcap_t* p = static_cast<pcap_t*>(handle);
  const int fd = pcap_get_selectable_fd(p);
  if (pcap_file(p) || fd < 0) {
    // A capture file: read to its end.
    for (;;) {
      pcap_pkthdr* h = nullptr;
      const u_char* data = nullptr;
      const int r = pcap_next_ex(p, &h, &data);
      if (r < 0 || !run_ || failed_) break;
      if (r == 1) AnalysePacket(data, h->caplen);
    }
    return failed_ ? 1 : 0;
  }
  // A live adapter: wait for frames, a stop or the read time-out. The run flag is tested on
  // time-outs too, so a stop on a quiet adapter ends the capture at once.
  char err[PCAP_ERRBUF_SIZE];
  pcap_setnonblock(p, 1, err);
  {
    std::lock_guard<std::mutex> g(wakeLock_);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  }
  int64_t lastIdleCheck = int64_t(GetTickCount64());
  while (run_ && !failed_) {
    pollfd w[2] = {{fd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    const int r = ::poll(w, 2, 1000);
    if (r < 0 && errno != EINTR) break;
    if (!run_ || failed_) break;
    if (r > 0 && (w[0].revents & (POLLERR | POLLNVAL))) break;
    if (r > 0 && pcap_dispatch(p, -1, OnFrame, reinterpret_cast<u_char*>(this)) < 0) break;
    // Quiet recordings are looked at once a second, also while other traffic keeps coming.
    const int64_t now = int64_t(GetTickCount64());
    if (now - lastIdleCheck >= 1000) {
      lastIdleCheck = now;
      EndIdleRecordings(now);
    }
  }
  {
    std::lock_guard<std::mutex> g(wakeLock_);
    ::close(wakeFd_);
    wakeFd_ = -1;
  }
  return failed_ ? 1 : 0;
}

}  // namespace ravelin
