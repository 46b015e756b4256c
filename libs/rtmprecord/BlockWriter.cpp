#include "libs/rtmprecord/BlockWriter.h"

#include <unistd.h>

#include <cerrno>

namespace ravelin {

namespace {

// The bytes of blocks kept for reuse: as many as may wait to be written, so that the blocks
// circulate. A freed block of this size would go back to the system and come back as fresh
// pages to be cleared again.
constexpr size_t kSpareBytes = TBlockWriter::kMaxQueuedBytes;

}  // namespace

TBlockWriter::~TBlockWriter() {
  {
    std::lock_guard<std::mutex> g(lock_);
    ending_ = true;
  }
  work_.notify_all();
  if (thread_.joinable()) thread_.join();
}

TBlockWriter::TBlock TBlockWriter::Take(size_t capacity) {
  {
    std::lock_guard<std::mutex> g(lock_);
    for (size_t i = spare_.size(); i-- > 0;) {
      const size_t has = spare_[i].Bytes.capacity();
      if (has < capacity || has / 4 > capacity) continue;
      TBlock b = std::move(spare_[i]);
      spare_.erase(spare_.begin() + std::ptrdiff_t(i));
      spareBytes_ -= has;
      b.Bytes.clear();
      b.Capacity = capacity;
      return b;
    }
  }
  return TBlock::WithCapacity(capacity);
}

void TBlockWriter::Give(TBlock&& block) {
  if (!block.Bytes.capacity()) return;
  std::lock_guard<std::mutex> g(lock_);
  KeepSpare(std::move(block));
}

void TBlockWriter::KeepSpare(TBlock&& block) {
  const size_t has = block.Bytes.capacity();
  if (spareBytes_ + has > kSpareBytes) return;
  spareBytes_ += has;
  spare_.push_back(std::move(block));
}

void TBlockWriter::Write(TFileSet& set, int fd, uint64_t offset, TBlock& block) {
  if (block.Empty()) return;
  std::unique_lock<std::mutex> g(lock_);
  if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  done_.wait(g, [&] { return queuedBytes_ == 0 || queuedBytes_ + block.Size() <= kMaxQueuedBytes; });
  queuedBytes_ += block.Size();
  ++set.pending_;
  jobs_.push_back(TJob{&set, fd, offset, std::move(block)});
  g.unlock();
  work_.notify_one();
  block = TBlock{};
}

void TBlockWriter::CloseLater(int fd) {
  {
    std::lock_guard<std::mutex> g(lock_);
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    jobs_.push_back(TJob{nullptr, fd, 0, TBlock{}});
  }
  work_.notify_one();
}

bool TBlockWriter::Wait(TFileSet& set) {
  std::unique_lock<std::mutex> g(lock_);
  done_.wait(g, [&] { return set.pending_ == 0; });
  return !set.Failed();
}

void TBlockWriter::Run() {
  std::unique_lock<std::mutex> g(lock_);
  for (;;) {
    work_.wait(g, [&] { return ending_ || !jobs_.empty(); });
    if (jobs_.empty()) return;  // ending, and everything is written
    TJob job = std::move(jobs_.front());
    jobs_.pop_front();
    g.unlock();
    if (!job.Set) {
      ::close(job.Fd);
      g.lock();
      continue;
    }
    // A file whose write failed gets nothing more: its later blocks would leave a hole.
    const bool ok = !job.Set->Failed() && WriteAllAt(job.Fd, job.Block.Bytes.data(), job.Block.Size(), job.Offset);
    g.lock();
    if (!ok) job.Set->failed_.store(true, std::memory_order_release);
    queuedBytes_ -= job.Block.Size();
    --job.Set->pending_;
    KeepSpare(std::move(job.Block));
    done_.notify_all();
  }
}

}  // namespace ravelin
