#include "libs/rtmprecord/PcapCapture.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

#include "platform/Sync.h"

namespace ravelin {

bool TPcapCapture::Open(const std::string& source, bool promiscuous, uint32_t netmask, const std::string& filter) {
  Close();
  error_.clear();
  failure_ = NoFailure;
  char err[PCAP_ERRBUF_SIZE] = {};
  pcap_t* p = nullptr;
  if (source.rfind(kFilePrefix, 0) == 0) {
    // The file is read in large blocks: through stdio's default buffer (a page) every block
    // of frames would take a read of its own.
    std::FILE* file = std::fopen(source.c_str() + std::strlen(kFilePrefix), "rb");
    if (!file) {
      std::snprintf(err, sizeof err, "%s: %s", source.c_str() + std::strlen(kFilePrefix), std::strerror(errno));
    } else {
      std::setvbuf(file, nullptr, _IOFBF, kFileReadBlock);
      p = pcap_fopen_offline(file, err);
      if (!p) std::fclose(file);
    }
  } else {
    p = pcap_create(source.c_str(), err);
    if (p) {
      pcap_set_snaplen(p, kSnapLength);
      pcap_set_promisc(p, promiscuous ? 1 : 0);
      pcap_set_timeout(p, 1000);
      // Frames are handed over as they come, not in blocks that wait for the time-out, so a
      // stream is seen while it is still being played.
      pcap_set_immediate_mode(p, 1);
      pcap_set_buffer_size(p, kRingBytes);
      if (pcap_activate(p) < 0) {
        std::snprintf(err, sizeof err, "%s", pcap_geterr(p));
        pcap_close(p);
        p = nullptr;
      }
    }
  }
  if (!p) {
    error_ = err[0] ? err : "the capture source cannot be opened";
    failure_ = CannotOpen;
    return false;
  }
  if (pcap_datalink(p) != DLT_EN10MB) {
    error_ = source + " is not an Ethernet source";
    failure_ = NotEthernet;
    pcap_close(p);
    return false;
  }
  bpf_program prog{};
  if (pcap_compile(p, &prog, filter.c_str(), 1, bpf_u_int32(netmask)) != 0) {
    error_ = pcap_geterr(p);
    failure_ = FilterNotCompiled;
    pcap_close(p);
    return false;
  }
  if (pcap_setfilter(p, &prog) != 0) {
    error_ = pcap_geterr(p);
    failure_ = FilterNotSet;
    pcap_freecode(&prog);
    pcap_close(p);
    return false;
  }
  pcap_freecode(&prog);
  pcap_ = p;
  return true;
}

bool TPcapCapture::IsFile() const { return pcap_ && pcap_file(pcap_) != nullptr; }

void TPcapCapture::Close() {
  if (pcap_) pcap_close(pcap_);
  pcap_ = nullptr;
}

void TPcapCapture::Stop() {
  stop_ = true;
  std::lock_guard<std::mutex> g(wakeLock_);
  if (wakeFd_ >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t w = ::write(wakeFd_, &one, sizeof one);
  }
}

namespace {
struct TDispatch {
  const std::function<bool(const uint8_t*, size_t)>* OnFrame;
  pcap_t* Pcap;
  size_t* WireLength;
  bool Ended = false;
};
void OnDispatchedFrame(u_char* user, const pcap_pkthdr* h, const u_char* data) {
  auto* d = reinterpret_cast<TDispatch*>(user);
  if (d->Ended) return;
  *d->WireLength = h->len;
  if (!(*d->OnFrame)(data, h->caplen)) {
    d->Ended = true;
    pcap_breakloop(d->Pcap);
  }
}
}  // namespace

namespace {

// Frames read ahead from a capture file, back to back, with where each one stands.
struct TFrameBatch {
  struct TFrameAt {
    size_t At;
    uint32_t Captured, Wire;
  };
  std::vector<uint8_t> Bytes;
  std::vector<TFrameAt> Frames;
};

// A batch is handed over once it holds this many bytes; at most kBatchesAhead wait.
constexpr size_t kBatchBytes = 1 << 20;
constexpr size_t kBatchesAhead = 4;

}  // namespace

bool TPcapCapture::RunFile(const std::function<bool(const uint8_t*, size_t)>& onFrame) {
  // libpcap's read of the file (its copies and the filter) runs on a thread of its own, a few
  // batches ahead of onFrame, so that reading the file and handling its frames overlap. The
  // frames reach onFrame in the file's order.
  std::mutex lock;
  std::condition_variable changed;
  std::deque<std::unique_ptr<TFrameBatch>> ready, spare;
  bool readerDone = false, cancelled = false, readOk = true;
  std::string readError;
  auto newBatch = [] {
    auto b = std::make_unique<TFrameBatch>();
    b->Bytes.reserve(kBatchBytes + size_t(kSnapLength));
    return b;
  };
  // Queues a full batch and gives b an empty one; false once the run is cancelled.
  auto handOver = [&](std::unique_ptr<TFrameBatch>& b) {
    std::unique_lock<std::mutex> g(lock);
    changed.wait(g, [&] { return cancelled || ready.size() < kBatchesAhead; });
    if (cancelled) return false;
    ready.push_back(std::move(b));
    if (!spare.empty()) {
      b = std::move(spare.front());
      spare.pop_front();
    }
    g.unlock();
    changed.notify_all();
    if (!b) b = newBatch();
    return true;
  };
  std::thread reader([&] {
    auto batch = newBatch();
    bool more = true;
    while (more) {
      pcap_pkthdr* h = nullptr;
      const u_char* data = nullptr;
      const int r = pcap_next_ex(pcap_, &h, &data);
      if (r == PCAP_ERROR_BREAK || stop_) break;  // end of file or stopped
      if (r < 0) {
        std::lock_guard<std::mutex> g(lock);
        readOk = false;
        readError = pcap_geterr(pcap_);
        break;
      }
      if (r != 1) continue;
      batch->Frames.push_back({batch->Bytes.size(), h->caplen, h->len});
      batch->Bytes.insert(batch->Bytes.end(), data, data + h->caplen);
      if (batch->Bytes.size() >= kBatchBytes) more = handOver(batch);
    }
    if (more && !batch->Frames.empty()) handOver(batch);
    {
      std::lock_guard<std::mutex> g(lock);
      readerDone = true;
    }
    changed.notify_all();
  });
  bool ended = false;
  while (!ended) {
    std::unique_ptr<TFrameBatch> b;
    {
      std::unique_lock<std::mutex> g(lock);
      changed.wait(g, [&] { return readerDone || !ready.empty(); });
      if (ready.empty()) break;
      b = std::move(ready.front());
      ready.pop_front();
    }
    changed.notify_all();
    for (const TFrameBatch::TFrameAt& f : b->Frames) {
      if (stop_) {
        ended = true;
        break;
      }
      wireLength_ = f.Wire;
      if (!onFrame(b->Bytes.data() + f.At, f.Captured)) {
        ended = true;
        break;
      }
    }
    b->Bytes.clear();
    b->Frames.clear();
    std::lock_guard<std::mutex> g(lock);
    spare.push_back(std::move(b));
  }
  {
    std::lock_guard<std::mutex> g(lock);
    cancelled = true;
  }
  changed.notify_all();
  reader.join();
  // Frames read before a read error are all handled first, as they would be one by one.
  if (!readOk && !ended) {
    error_ = readError;
    return false;
  }
  return true;
}

bool TPcapCapture::Run(const std::function<bool(const uint8_t*, size_t)>& onFrame, const std::function<void()>& onIdle) {
  if (!pcap_) return false;
  reading_ = true;
  struct TDone {
    std::atomic<bool>& Flag;
    ~TDone() { Flag = false; }
  } done{reading_};
  const int fd = pcap_get_selectable_fd(pcap_);
  if (IsFile() || fd < 0) return RunFile(onFrame);
  // A live adapter: wait for frames, a stop or the read time-out. The stop flag is tested on
  // time-outs too, so a stop on a quiet adapter ends the capture at once.
  char err[PCAP_ERRBUF_SIZE];
  pcap_setnonblock(pcap_, 1, err);
  {
    std::lock_guard<std::mutex> g(wakeLock_);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  }
  bool ok = true;
  TDispatch d{&onFrame, pcap_, &wireLength_};
  int64_t lastIdle = int64_t(GetTickCount64());
  while (!stop_ && !d.Ended) {
    pollfd w[2] = {{fd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    const int r = ::poll(w, 2, 1000);
    if (r < 0 && errno != EINTR) {
      error_ = std::strerror(errno);
      ok = false;
      break;
    }
    if (stop_) break;
    if (r > 0 && (w[0].revents & (POLLERR | POLLNVAL))) {
      error_ = "the adapter went away";
      ok = false;
      break;
    }
    if (r > 0 && pcap_dispatch(pcap_, -1, OnDispatchedFrame, reinterpret_cast<u_char*>(&d)) == PCAP_ERROR) {
      error_ = pcap_geterr(pcap_);
      ok = false;
      break;
    }
    const int64_t now = int64_t(GetTickCount64());
    if (onIdle && now - lastIdle >= 1000) {
      lastIdle = now;
      onIdle();
    }
  }
  {
    std::lock_guard<std::mutex> g(wakeLock_);
    ::close(wakeFd_);
    wakeFd_ = -1;
  }
  return ok;
}

}  // namespace ravelin
