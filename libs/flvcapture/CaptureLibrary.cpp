#include "libs/flvcapture/CaptureLibrary.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "libs/flvbuild/ZQFlv.h"
#include "libs/flvcapture/FlvRecognise.h"
#include "libs/rtmprecord/CaptureFrame.h"
#include "platform/Files.h"
#include "platform/Messages.h"

namespace zqrec {

namespace {
constexpr size_t kFilterField = 1024;
constexpr size_t kFetchBuffer = 10000;

uint32_t Address(const uint8_t a[4]) {
  uint32_t v;
  std::memcpy(&v, a, 4);
  return v;
}

std::set<uint32_t> MachineAddresses() {
  std::set<uint32_t> r;
  ifaddrs* all = nullptr;
  if (getifaddrs(&all) != 0) return r;
  for (ifaddrs* i = all; i; i = i->ifa_next)
    if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET)
      r.insert(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
  freeifaddrs(all);
  return r;
}

// The first free slot among the first capacity ones, -1 when none is.
template <typename T>
int FreeSlot(T* const (&slots)[kSlots], int capacity) {
  for (int i = 0; i < capacity && i < kSlots; ++i)
    if (!slots[i]) return i;
  return -1;
}

void CopyText(char* field, size_t width, const std::string& text) {
  const size_t n = std::min(text.size(), width - 1);
  std::memcpy(field, text.data(), n);
  field[n] = 0;
}
}  // namespace

int TStreamRecorder::IdleSeconds = 65;

TCaptureLibrary& Library() {
  static TCaptureLibrary lib;
  return lib;
}

TCaptureLibrary::TCaptureLibrary() = default;

TCaptureLibrary::~TCaptureLibrary() {
  closing_ = true;
  Halt();
  // Running recordings and fetches end with the library.
  for (int i = 0; i < kSlots; ++i) {
    EndRecord(0, i, false);
    EndRecord(1, i, false);
  }
  std::unique_lock<std::mutex> l(threadsLock_);
  threadsCv_.wait(l, [this] { return threads_ == 0; });
}

void TCaptureLibrary::ThreadStarted() {
  std::lock_guard<std::mutex> g(threadsLock_);
  ++threads_;
}

void TCaptureLibrary::ThreadEnded() {
  std::lock_guard<std::mutex> g(threadsLock_);
  --threads_;
  threadsCv_.notify_all();
}

int32_t TCaptureLibrary::SetWndHandle(HWND window) {
  window_ = window;
  return 1;
}

void TCaptureLibrary::Post(UINT msg, WPARAM code, LPARAM l) {
  if (!closing_) PostMessage(window_, msg, code, l);
}

void TCaptureLibrary::Send(UINT msg, WPARAM code, LPARAM l) {
  if (!closing_) SendMessage(window_, msg, code, l);
}

void TCaptureLibrary::SetLastError(const std::string& text) {
  std::lock_guard<std::mutex> g(errorLock_);
  lastError_ = text.substr(0, 1023);
}

std::string TCaptureLibrary::LastError() {
  std::lock_guard<std::mutex> g(errorLock_);
  return lastError_;
}

int32_t TCaptureLibrary::GetLastError(char* buffer, int32_t length) {
  if (!buffer || length <= 0) return 1;
  const std::string text = LastError();
  const size_t n = std::min<size_t>({text.size() + 1, size_t(length), 1024});
  std::memcpy(buffer, text.c_str(), n);
  return 1;
}

std::string TCaptureLibrary::Folder() {
  std::lock_guard<std::recursive_mutex> g(Lock);
  return folder_;
}

void TCaptureLibrary::SetVideoService(const std::string& domain) {
  std::lock_guard<std::recursive_mutex> g(Lock);
  videoService_ = domain;
}

void TCaptureLibrary::SetLocalAddresses(std::set<uint32_t> addresses) {
  std::lock_guard<std::recursive_mutex> g(Lock);
  local_ = std::move(addresses);
  localSet_ = true;
}

int32_t TCaptureLibrary::InUse() {
  std::lock_guard<std::mutex> g(slotLock_);
  return inUse_;
}

TRecordEntry* TCaptureLibrary::RecordSlot(int slot) {
  std::lock_guard<std::mutex> g(slotLock_);
  return slot >= 0 && slot < kSlots ? records_[slot] : nullptr;
}

TFetchEntry* TCaptureLibrary::FetchSlot(int slot) {
  std::lock_guard<std::mutex> g(slotLock_);
  return slot >= 0 && slot < kSlots ? fetches_[slot] : nullptr;
}

std::string TCaptureLibrary::FilterText(const std::string& host, int32_t packetType) {
  std::string proto;
  switch (packetType) {
    case 2:
    case 3:
      proto = "tcp";
      break;
    case 4:
    case 5:
      proto = "udp";
      break;
    case 1:
    case 6:
    case 7:
      proto = "tcp or udp";
      break;
    default:
      return "";
  }
  return host != "N/A" ? "host " + host + " and " + proto : proto;
}

int32_t TCaptureLibrary::Startup(const char* folder, const char* adapter, uint32_t netmask, int32_t packetType,
                                 const char* host, int32_t capacity) {
  {
    std::lock_guard<std::recursive_mutex> g(Lock);
    capacity_ = std::clamp(capacity, 0, kSlots);
  }
  if (captureRunning_) return 2;
  const std::string filter = FilterText(host ? host : "N/A", packetType);
  if (filter.empty()) {
    SetLastError("Unsupport packet type!");
    return -2;
  }
  ZQFlv_InitDll(window_);
  {
    std::lock_guard<std::recursive_mutex> g(Lock);
    folder_ = folder ? folder : "";
    if (folder_.empty() || folder_.back() != '/') folder_ += '/';
  }
  if (captureThread_.joinable()) captureThread_.join();  // an earlier capture that ended by itself
  capture_.Rearm();
  {
    std::lock_guard<std::mutex> g(startLock_);
    startedFlag_ = false;
  }
  captureRunning_ = true;
  captureThread_ = std::thread(&TCaptureLibrary::CaptureRun, this, std::string(adapter ? adapter : ""), filter, netmask);
  std::unique_lock<std::mutex> l(startLock_);
  started_.wait(l, [this] { return startedFlag_; });
  return 1;
}

int32_t TCaptureLibrary::Halt() {
  if (!captureThread_.joinable()) return 1;
  capture_.Stop();
  captureThread_.join();
  std::lock_guard<std::mutex> g(listLock_);
  waiting_.clear();
  return 1;
}

void TCaptureLibrary::CaptureRun(std::string adapter, std::string filter, uint32_t netmask) {
  {
    std::lock_guard<std::mutex> g(startLock_);
    startedFlag_ = true;
    started_.notify_all();
  }
  // The adapter is read in promiscuous mode: what other machines request is seen but never
  // fetched (see Dispatch).
  if (filter.size() >= kFilterField || !capture_.Open(adapter, true, netmask, filter)) {
    const ravelin::TPcapCapture::TFailure f =
        filter.size() >= kFilterField ? ravelin::TPcapCapture::FilterNotCompiled : capture_.Failure();
    SetLastError(f == ravelin::TPcapCapture::CannotOpen    ? "Unable to open the adapter: " + adapter
                 : f == ravelin::TPcapCapture::NotEthernet ? "This program works only on Ethernet networks."
                 : f == ravelin::TPcapCapture::FilterNotSet ? "Error setting the filter."
                                                            : "Unable to compile the packet filter.");
    Post(WM_RECORDER_NOTIFY, 1, 0);
  } else {
    {
      std::lock_guard<std::recursive_mutex> g(Lock);
      if (!localSet_) local_ = MachineAddresses();
    }
    reading_ = true;
    capture_.Run([this](const uint8_t* frame, size_t captured) {
      Dispatch(frame, captured, capture_.WireLength());
      return true;
    });
    reading_ = false;
    capture_.Close();
  }
  captureRunning_ = false;
}

void TCaptureLibrary::Dispatch(const uint8_t* frame, size_t captured, size_t wire) {
  if (captured < 54 || captured != wire) return;
  // The IPv4 and TCP header lengths and the payload are read from the headers and bounded by
  // what was captured.
  ravelin::TFrame f;
  if (!ravelin::ParseFrame(frame, captured, f)) return;
  const TEnd src{2, htons(f.SourcePort), Address(f.Source)};
  const TEnd dst{2, htons(f.DestinationPort), Address(f.Destination)};
  std::lock_guard<std::recursive_mutex> g(Lock);
  for (int i = 0; i < capacity_; ++i) {
    TRecordEntry* e = records_[i];
    if (e && e->Recorder && e->Source == src && e->Dest == dst) {
      e->Recorder->Enqueue(f.Sequence, std::string(reinterpret_cast<const char*>(f.Payload), f.PayloadLength));
      return;
    }
  }
  if (HoldsPlayStatus(f.Payload, f.PayloadLength, false)) {
    bool waiting;
    {
      std::lock_guard<std::mutex> l(listLock_);
      waiting = !waiting_.empty();
    }
    if (!waiting && InUse() < capacity_)
      StartRecording(f.Payload, f.PayloadLength, f.Sequence, src, dst);
    else
      Post(WM_RECORDER_NOTIFY, 14, 1);
    return;
  }
  if (f.DestinationPort == 80) {
    const std::string url = FlvRequestUrl(f.Payload, f.PayloadLength, videoService_);
    // Only this machine's own requests are fetched again: a capture that sees other machines'
    // traffic never makes the library fetch their URLs.
    // Nor are the library's own requests: a fetch that has ended before the capture reads its
    // request would otherwise be fetched again, and again.
    const bool own = std::find(std::begin(ownPorts_), std::end(ownPorts_), f.SourcePort) != std::end(ownPorts_);
    if (!url.empty() && local_.count(src.Address) && !own) Admit(url, 1);
  }
}

void TCaptureLibrary::StartRecording(const uint8_t* payload, size_t n, uint32_t seq, const TEnd& src,
                                     const TEnd& dst) {
  const std::string name = FreeRecordName(folder_, "flash");
  std::FILE* f = name.size() < kNameField ? std::fopen(name.c_str(), "wb") : nullptr;
  if (!f) {
    Post(WM_RECORDER_NOTIFY, 14, 1);
    return;
  }
  std::fclose(f);
  TRecordEntry* entry = nullptr;
  int slot = -1;
  {
    std::lock_guard<std::mutex> g(slotLock_);
    if (inUse_ < capacity_) slot = FreeSlot(records_, capacity_);
    if (slot >= 0) {
      recordEntries_.push_back(std::make_unique<TRecordEntry>());
      entry = recordEntries_.back().get();
      entry->Source = src;
      entry->Dest = dst;
      entry->InUse = 1;
      entry->Notice.Index = slot;
      records_[slot] = entry;
      ++inUse_;
    }
  }
  if (!entry) {
    DeleteFile(name);
    Post(WM_RECORDER_NOTIFY, 14, 1);
    return;
  }
  CopyText(entry->FileName, sizeof entry->FileName, name);
  entry->Notice.FileName = entry->FileName;
  entry->Notice.Bytes = 0;
  auto* recorder = new TStreamRecorder(*this, entry, name);
  entry->Recorder = recorder;
  recorder->Enqueue(seq, std::string(reinterpret_cast<const char*>(payload), n));
  Post(WM_RECORDER_NOTIFY, 10, reinterpret_cast<LPARAM>(&entry->Notice));
  recorder->Start();
}

void TCaptureLibrary::RecordingEnded(TRecordEntry* entry) {
  std::lock_guard<std::recursive_mutex> g(Lock);
  std::lock_guard<std::mutex> s(slotLock_);
  entry->Recorder = nullptr;
  entry->InUse = 0;
  const int i = entry->Notice.Index;
  if (i >= 0 && i < kSlots && records_[i] == entry) {
    records_[i] = nullptr;
    --inUse_;
  }
}

void TCaptureLibrary::NoteOwnPort(uint16_t port) {
  if (!port) return;
  std::lock_guard<std::recursive_mutex> g(Lock);
  ownPorts_[ownPortNext_++ % std::size(ownPorts_)] = port;
}

void TCaptureLibrary::Refuse(const std::string& url) {
  std::lock_guard<std::mutex> g(listLock_);
  refused_.insert(url);
}

int32_t TCaptureLibrary::GetFlvOverHttp(const char* url, int32_t start) {
  if (!url) return 0;
  return Admit(url, start);
}

int32_t TCaptureLibrary::Admit(const std::string& url, int32_t start) {
  // A URL longer than the entry's field is never fetched, as if it were refused.
  if (url.size() >= kUrlField) return 4;
  {
    std::lock_guard<std::mutex> g(listLock_);
    if (refused_.count(url)) return 4;
  }
  std::lock_guard<std::mutex> admission(admissionLock_);
  TFetchEntry* entry = nullptr;
  {
    std::lock_guard<std::mutex> g(slotLock_);
    for (int i = 0; i < kSlots; ++i)
      if (fetches_[i] && url == fetches_[i]->Url) return 3;
    int slot = -1;
    if (inUse_ < capacity_) slot = FreeSlot(fetches_, capacity_);
    if (slot >= 0) {
      fetchEntries_.push_back(std::make_unique<TFetchEntry>());
      entry = fetchEntries_.back().get();
      CopyText(entry->Url, sizeof entry->Url, url);
      entry->Notice.Index = slot;
      entry->Notice.FileName = entry->FileName;
      entry->Active = 1;
      fetches_[slot] = entry;
      ++inUse_;
    }
  }
  if (entry) {
    auto* fetch = new TFlvFetch(*this, entry, url, Folder());
    entry->Fetcher = fetch;
    if (start) {
      Post(WM_FLV_FETCH_NOTIFY, 10, reinterpret_cast<LPARAM>(&entry->Notice));
    } else {
      Post(WM_FLV_FETCH_NOTIFY, 15, reinterpret_cast<LPARAM>(&entry->Notice));
      DeleteWaitting(url.c_str());
    }
    fetch->Start();
    return 0;
  }
  if (!start) return 0;
  std::lock_guard<std::mutex> g(listLock_);
  for (const std::string* w : waiting_)
    if (*w == url) return 0;
  waitingTexts_.push_back(std::make_unique<std::string>(url));
  waiting_.push_back(waitingTexts_.back().get());
  Post(WM_FLV_FETCH_NOTIFY, 11, reinterpret_cast<LPARAM>(waiting_.back()->c_str()));
  return 2;
}

void TCaptureLibrary::DeleteWaitting(const char* url) {
  if (!url) return;
  std::lock_guard<std::mutex> g(listLock_);
  for (auto it = waiting_.begin(); it != waiting_.end(); ++it)
    if (**it == url) {
      waiting_.erase(it);
      return;
    }
}

void TCaptureLibrary::FetchEnded(TFetchEntry* entry, WPARAM code) {
  std::lock_guard<std::recursive_mutex> g(Lock);
  {
    std::lock_guard<std::mutex> s(slotLock_);
    entry->Fetcher = nullptr;
    entry->Active = 0;
    const int i = entry->Notice.Index;
    if (i >= 0 && i < kSlots && fetches_[i] == entry) {
      fetches_[i] = nullptr;
      --inUse_;
    }
  }
  Post(WM_FLV_FETCH_NOTIFY, code, reinterpret_cast<LPARAM>(&entry->Notice));
}

int32_t TCaptureLibrary::EndRecord(int32_t kind, int32_t slot, bool remove) {
  // Slot numbers come from the caller: one outside the table, or a slot whose item has ended,
  // changes nothing.
  if (slot < 0 || slot >= kSlots) return 1;
  if (kind == 0) {
    std::lock_guard<std::recursive_mutex> g(Lock);
    TRecordEntry* e = records_[slot];
    if (e && e->Recorder) e->Recorder->End(remove);
    return 1;
  }
  TFlvFetch* fetch = nullptr;
  {
    std::lock_guard<std::recursive_mutex> g(Lock);
    TFetchEntry* e = fetches_[slot];
    if (!e || !e->Fetcher) return 1;
    fetch = e->Fetcher;
    fetch->MarkStopped();
  }
  fetch->Stop(remove);
  delete fetch;
  return 1;
}

// --- Stream recorder ------------------------------------------------------------------------------

TStreamRecorder::TStreamRecorder(TCaptureLibrary& lib, TRecordEntry* entry, std::string fileName)
    : lib_(lib), entry_(entry), fileName_(std::move(fileName)) {}

void TStreamRecorder::Enqueue(uint32_t seq, std::string payload) {
  std::lock_guard<std::mutex> g(queueLock_);
  queue_.emplace_back(seq, std::move(payload));
  queueCv_.notify_one();
}

void TStreamRecorder::End(bool remove) {
  std::lock_guard<std::mutex> g(queueLock_);
  if (remove) DeleteFlag = 1;
  EndFlag = 1;
  queueCv_.notify_one();
}

void TStreamRecorder::Start() {
  lib_.ThreadStarted();
  std::thread([this] { Run(); }).detach();
}

void TStreamRecorder::Run() {
  std::FILE* file = std::fopen(fileName_.c_str(), "wb");
  TSegmentOrder order([&](const std::string& record) {
    if (file) std::fwrite(record.data(), 1, record.size(), file);
    entry_->Notice.Bytes += uint32_t(record.size() - 3);
  });
  bool loss = false;
  auto last = std::chrono::steady_clock::now();
  for (;;) {
    std::unique_lock<std::mutex> l(queueLock_);
    if (EndFlag) {
      // Segments already captured are written too: an end asked for loses nothing that came.
      auto rest = std::move(queue_);
      queue_.clear();
      l.unlock();
      for (auto& segment : rest)
        if (order.Add(segment.first, std::move(segment.second)).PlayStop) break;
      order.FlushAll();
      break;
    }
    if (!queue_.empty()) {
      auto segment = std::move(queue_.front());
      queue_.pop_front();
      l.unlock();
      const TSegmentOrder::TResult r = order.Add(segment.first, std::move(segment.second));
      last = std::chrono::steady_clock::now();
      if (r.Loss) {
        loss = true;
        lib_.SetLastError("Packets loss!");
      }
      if (r.PlayStop || r.Loss) break;
      continue;
    }
    const auto idleEnd = last + std::chrono::seconds(IdleSeconds);
    if (!queueCv_.wait_until(l, idleEnd, [this] { return !queue_.empty() || EndFlag; })) {
      l.unlock();
      order.FlushAll();
      break;
    }
  }
  if (file) std::fclose(file);
  const WPARAM code = loss ? 13 : DeleteFlag ? 12 : 11;
  lib_.Send(WM_RECORDER_NOTIFY, code, reinterpret_cast<LPARAM>(&entry_->Notice));
  lib_.RecordingEnded(entry_);
  TCaptureLibrary& lib = lib_;
  delete this;
  lib.ThreadEnded();
}

// --- HTTP fetch -----------------------------------------------------------------------------------

TFlvFetch::TFlvFetch(TCaptureLibrary& lib, TFetchEntry* entry, std::string url, std::string folder)
    : lib_(lib), entry_(entry), url_(std::move(url)), folder_(std::move(folder)) {}

void TFlvFetch::Start() {
  lib_.ThreadStarted();
  std::thread([this] { Run(); }).detach();
}

void TFlvFetch::MarkStopped() {
  std::lock_guard<std::mutex> g(doneLock_);
  stopped_ = true;
}

void TFlvFetch::Stop(bool remove) {
  if (remove) delete_ = 1;
  socket_.KeepGoing = 0;
  abort_ = 1;
  std::unique_lock<std::mutex> l(doneLock_);
  doneCv_.wait(l, [this] { return done_; });
}

void TFlvFetch::Run() {
  std::vector<char> buffer(kFetchBuffer, 0);
  // The URL: after "://" the host up to the next "/", the path from there on. A port written
  // in the host is used; else 80.
  std::string rest = url_;
  const size_t scheme = rest.find("://");
  if (scheme != std::string::npos) rest.erase(0, scheme + 3);
  const size_t slash = rest.find('/');
  std::string host = rest.substr(0, slash);
  const std::string path = slash == std::string::npos ? "/" : rest.substr(slash);
  uint16_t port = 80;
  const size_t colon = host.rfind(':');
  if (colon != std::string::npos) {
    const int p = std::atoi(host.c_str() + colon + 1);
    if (p > 0 && p < 65536) port = uint16_t(p);
    host.erase(colon);
  }
  const std::string request = "GET " + path + " HTTP/1.1\r\nUser-Agent: Mozilla/4.0\r\nAccept: */*\r\nHost: " + host +
                              "\r\nPragma: no-cache\r\nCache-Control: no-cache\r\nConnection: close\r\n\r\n";
  std::string file;
  std::FILE* out = nullptr;
  bool notFlv = false;
  try {
    socket_.Create(SOCK_STREAM);
    socket_.Connect(TBlockingSocket::GetHostByName(host, port));
    lib_.NoteOwnPort(socket_.LocalPort());
    socket_.Write(request.data(), request.size(), 10);
    char line[1000];
    socket_.ReadHttpHeaderLine(line, sizeof line, 10);
    const size_t len = std::strlen(line);
    const int status = len >= 12 ? std::atoi(std::string(line + 9, 3).c_str()) : 0;
    if (len == 0 || status < 200 || status > 299) {
      lib_.Refuse(url_);
    } else {
      while (!abort_) {
        const int n = socket_.ReadHttpHeaderLine(line, sizeof line, 10);
        if (n <= 0 || std::strcmp(line, "\r\n") == 0) break;
      }
      {
        // The name is chosen and the file made under the library lock, so two fetches never
        // take one name.
        std::lock_guard<std::recursive_mutex> g(lib_.Lock);
        const std::string name = FreeRecordName(folder_, FetchBaseName(path));
        if (name.size() < kNameField && (out = std::fopen(name.c_str(), "wb")) != nullptr) {
          file = name;
          CopyText(entry_->FileName, sizeof entry_->FileName, file);
        }
      }
      if (out) {
        lib_.Post(WM_FLV_FETCH_NOTIFY, 12, reinterpret_cast<LPARAM>(&entry_->Notice));
        bool first = true;
        for (;;) {
          const int n = socket_.ReadHttpResponse(buffer.data(), buffer.size(), 10);
          if (n < 1 || abort_) break;
          if (first && n > 8) {
            first = false;
            const auto* b = reinterpret_cast<const uint8_t*>(buffer.data());
            const bool flv = b[0] == 'F' && b[1] == 'L' && b[2] == 'V' && b[3] == 1 &&
                             (b[4] == 1 || b[4] == 4 || b[4] == 5) && b[5] == 0 && b[6] == 0 && b[7] == 0 && b[8] == 9;
            if (!flv) {
              notFlv = true;
              break;
            }
          }
          std::fwrite(buffer.data(), 1, size_t(n), out);
          entry_->Notice.Bytes += uint32_t(n);
          std::memset(buffer.data(), 0, buffer.size());
        }
      }
    }
  } catch (const TBlockingSocketException&) {
    // A socket failure ends the fetch; a file already made keeps what was written.
  }
  if (out) std::fclose(out);
  try {
    socket_.Close();
  } catch (const TBlockingSocketException&) {
  }
  if (delete_ && !file.empty()) {
    DeleteFile(file);
  } else if (!file.empty()) {
    std::lock_guard<std::recursive_mutex> g(lib_.Lock);
    // The finished name never replaces a file that appeared meanwhile.
    for (int tries = 0; tries < 100; ++tries) {
      const std::string final = FreeFlvName(file);
      if (RenameFile(file, final)) {
        file = final;
        CopyText(entry_->FileName, sizeof entry_->FileName, file);
        break;
      }
      if (errno != EEXIST) break;
    }
  }
  const WPARAM code = delete_ ? 14 : notFlv ? 16 : !file.empty() ? 13 : 14;
  lib_.FetchEnded(entry_, code);
  TCaptureLibrary& lib = lib_;  // a stopping caller may delete this object once done_ is set
  bool selfDelete;
  {
    std::lock_guard<std::mutex> g(doneLock_);
    done_ = true;
    selfDelete = !stopped_;
    doneCv_.notify_all();
  }
  if (selfDelete) delete this;
  lib.ThreadEnded();
}

}  // namespace zqrec
