// Writes blocks of files on a thread of its own, so that the thread that fills the blocks (the
// capture loop, a rebuild) never waits for the kernel's page-cache work: it hands over a full
// block and goes on with the next one. Every block is written with pwrite at the position it
// was given, so the files are the same bytes as written in place. The bytes handed over and not
// yet written are bounded (MaxQueuedBytes): a thread that hands over more waits until the writer
// has caught up, so nothing is dropped and memory stays bounded.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Files.h"  // WriteAllAt

namespace ravelin {

class TBlockWriter {
 public:
  static constexpr size_t kMaxQueuedBytes = 8 << 20;

  // A buffer to fill and hand over: Bytes, which holds Capacity bytes without growing.
  struct TBlock {
    std::string Bytes;
    size_t Capacity = 0;
    size_t Size() const { return Bytes.size(); }
    bool Empty() const { return Bytes.empty(); }
    size_t Room() const { return Capacity > Bytes.size() ? Capacity - Bytes.size() : 0; }
    void Append(const void* d, size_t n) { Bytes.append(static_cast<const char*>(d), n); }
    static TBlock WithCapacity(size_t capacity) {
      TBlock b;
      b.Bytes.reserve(capacity);
      b.Capacity = capacity;
      return b;
    }
  };

  // What the writer knows about the blocks of one or more files handed over together: how many
  // wait and whether a write failed. Outlives every block handed over with it.
  class TFileSet {
   public:
    bool Failed() const { return failed_.load(std::memory_order_acquire); }

   private:
    friend class TBlockWriter;
    std::atomic<bool> failed_{false};
    int pending_ = 0;  // under the writer's lock
  };

  TBlockWriter() = default;
  // Writes what is still queued, then ends the thread.
  ~TBlockWriter();
  TBlockWriter(const TBlockWriter&) = delete;
  TBlockWriter& operator=(const TBlockWriter&) = delete;

  // An empty block of the capacity (a used one of about that size when there is one).
  TBlock Take(size_t capacity);
  // Hands a block over to be written to fd at offset; the block comes back empty. Waits while
  // the writer is MaxQueuedBytes behind. An empty block is not written.
  void Write(TFileSet& set, int fd, uint64_t offset, TBlock& block);
  // Waits until every block handed over with set has been written; false when a write failed.
  bool Wait(TFileSet& set);
  // Closes fd once the blocks handed over before are written. A deleted file's pages go back to
  // the system when its last descriptor closes: closing it here spares the caller that work.
  void CloseLater(int fd);
  // Gives a block back for reuse (it is freed when enough are kept).
  void Give(TBlock&& block);

 private:
  struct TJob {
    TFileSet* Set;  // none: the job closes Fd
    int Fd;
    uint64_t Offset;
    TBlock Block;
  };
  void Run();
  void KeepSpare(TBlock&& block);  // under lock_

  std::mutex lock_;
  std::condition_variable work_;   // a job was queued, or the writer must end
  std::condition_variable done_;   // a job was written
  std::deque<TJob> jobs_;
  size_t queuedBytes_ = 0;
  std::vector<TBlock> spare_;
  size_t spareBytes_ = 0;
  bool ending_ = false;
  std::thread thread_;  // started with the first job
};

}  // namespace ravelin
