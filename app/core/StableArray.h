// An array whose records never move: records live in fixed-size chunks that are allocated once and
// never reallocated, so a connection thread may keep writing a record (and read any record below
// Count) while the main thread appends. Appends are serialised by an internal lock and the new
// count is published only after the record is ready.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

template <typename T, int ChunkBits = 8, int MaxChunks = 16384>
class TStableArray {
 public:
  static constexpr int32_t kChunkSize = 1 << ChunkBits;
  static constexpr int64_t kCapacity = int64_t(kChunkSize) * MaxChunks;

  TStableArray() = default;
  TStableArray(const TStableArray&) = delete;
  TStableArray& operator=(const TStableArray&) = delete;
  ~TStableArray() {
    const int used = chunksUsed_.load(std::memory_order_relaxed);
    for (int k = 0; k < used; ++k) delete[] chunks_[k].load(std::memory_order_relaxed);
  }

  int32_t Count() const { return count_.load(std::memory_order_acquire); }
  bool Empty() const { return Count() == 0; }

  // Element k, 0-based (record of 1-based index k + 1). Raises std::out_of_range past Count.
  T& operator[](int64_t k) {
    if (k < 0 || k >= Count()) throw std::out_of_range("record index out of range: " + std::to_string(k));
    return Slot(k);
  }
  const T& operator[](int64_t k) const { return const_cast<TStableArray&>(*this)[k]; }
  // Record of the 1-based index i.
  T& Item(int64_t i) { return (*this)[i - 1]; }
  const T& Item(int64_t i) const { return (*this)[i - 1]; }
  // True when i is a valid 1-based index.
  bool Valid(int64_t i) const { return i >= 1 && i <= Count(); }

  // Appends v and returns its 1-based index.
  int32_t Append(T v = T{}) {
    std::lock_guard<std::mutex> g(appendMu_);
    int32_t n = count_.load(std::memory_order_relaxed);
    if (n >= kCapacity) throw std::length_error("record table is full");
    Slot(n) = std::move(v);
    count_.store(n + 1, std::memory_order_release);
    return n + 1;
  }

  // Appends a record that fill writes in place, over a fresh one, and returns its 1-based index;
  // the record is published only once fill has returned. When fill raises, nothing is appended.
  template <typename F>
  int32_t AppendIn(F&& fill) {
    std::lock_guard<std::mutex> g(appendMu_);
    int32_t n = count_.load(std::memory_order_relaxed);
    if (n >= kCapacity) throw std::length_error("record table is full");
    T& slot = Slot(n);
    try {
      fill(slot);
    } catch (...) {
      slot = T{};
      throw;
    }
    count_.store(n + 1, std::memory_order_release);
    return n + 1;
  }

  // For an array that no other thread refers to yet (one being loaded), filled by several
  // threads at once: the record of 0-based k at or past Count, each written by one thread only,
  // and counted only once Publish(n) is called for an n above k, after those threads are done.
  T& Unpublished(int64_t k) {
    if (k < Count() || k >= kCapacity) throw std::out_of_range("record index out of range: " + std::to_string(k));
    return Slot(k);
  }
  void Publish(int32_t n) {
    std::lock_guard<std::mutex> g(appendMu_);
    if (n < count_.load(std::memory_order_relaxed) || n > kCapacity) throw std::out_of_range("record count out of range");
    count_.store(n, std::memory_order_release);
  }

  // Drops the records from index n + 1 on (they are reset to a fresh record). Only for records no
  // thread refers to any more: the add dialog undoing a failed batch, loading a task list.
  void Truncate(int32_t n) {
    std::lock_guard<std::mutex> g(appendMu_);
    int32_t c = count_.load(std::memory_order_relaxed);
    if (n < 0) n = 0;
    if (n >= c) return;
    generation_.fetch_add(1, std::memory_order_acq_rel);
    count_.store(n, std::memory_order_release);
    for (int32_t k = n; k < c; ++k) Slot(k) = T{};
  }
  void Clear() { Truncate(0); }

  // Exchanges the records of both arrays without copying or moving one: a whole list is
  // replaced by one made beside it (loading a task list). Only while no thread refers to a
  // record of either, as for Truncate.
  void Swap(TStableArray& other) {
    if (&other == this) return;
    std::scoped_lock g(appendMu_, other.appendMu_, chunkMu_, other.chunkMu_);
    const int32_t mine = count_.load(std::memory_order_relaxed);
    const int32_t theirs = other.count_.load(std::memory_order_relaxed);
    count_.store(0, std::memory_order_release);
    other.count_.store(0, std::memory_order_release);
    const int myChunks = chunksUsed_.load(std::memory_order_relaxed);
    const int theirChunks = other.chunksUsed_.load(std::memory_order_relaxed);
    for (int k = 0; k < std::max(myChunks, theirChunks); ++k) {
      T* a = chunks_[k].load(std::memory_order_relaxed);
      chunks_[k].store(other.chunks_[k].load(std::memory_order_relaxed), std::memory_order_release);
      other.chunks_[k].store(a, std::memory_order_release);
    }
    chunksUsed_.store(theirChunks, std::memory_order_relaxed);
    other.chunksUsed_.store(myChunks, std::memory_order_relaxed);
    generation_.fetch_add(1, std::memory_order_acq_rel);
    other.generation_.fetch_add(1, std::memory_order_acq_rel);
    count_.store(theirs, std::memory_order_release);
    other.count_.store(mine, std::memory_order_release);
  }

  // Grows each time records are dropped or exchanged (Truncate, Swap), never on an append: what
  // a reader derived from the records by their indices holds while it stays the same.
  uint64_t Generation() const { return generation_.load(std::memory_order_acquire); }

  // Iteration over the records below Count (as taken at the start).
  class iterator {
   public:
    iterator(TStableArray* a, int64_t k) : a_(a), k_(k) {}
    T& operator*() const { return a_->Slot(k_); }
    T* operator->() const { return &a_->Slot(k_); }
    iterator& operator++() {
      ++k_;
      return *this;
    }
    bool operator!=(const iterator& o) const { return k_ != o.k_; }
    bool operator==(const iterator& o) const { return k_ == o.k_; }

   private:
    TStableArray* a_;
    int64_t k_;
  };
  iterator begin() { return iterator(this, 0); }
  iterator end() { return iterator(this, Count()); }

 private:
  T& Slot(int64_t k) {
    const int64_t ci = k >> ChunkBits;
    T* chunk = chunks_[ci].load(std::memory_order_acquire);
    if (!chunk) {
      // Made outside the lock (threads that fill an array at once do not wait for each other's
      // chunks); the first one put in place is kept.
      std::unique_ptr<T[]> fresh(new T[kChunkSize]);
      std::lock_guard<std::mutex> g(chunkMu_);
      chunk = chunks_[ci].load(std::memory_order_acquire);
      if (!chunk) {
        chunk = fresh.release();
        chunks_[ci].store(chunk, std::memory_order_release);
        if (ci >= chunksUsed_.load(std::memory_order_relaxed))
          chunksUsed_.store(static_cast<int>(ci) + 1, std::memory_order_relaxed);
      }
    }
    return chunk[k & (kChunkSize - 1)];
  }

  std::array<std::atomic<T*>, MaxChunks> chunks_{};
  std::atomic<int> chunksUsed_{0};  // chunks_[k] is null from here on (written under chunkMu_)
  std::atomic<int32_t> count_{0};
  std::atomic<uint64_t> generation_{0};
  std::mutex appendMu_;
  std::mutex chunkMu_;
};

// Reads as the count of an array (for loops written "for i := 1 to TaskCount"); the count itself
// changes only through the array's Append and Truncate.
template <typename A>
class TCountView {
 public:
  explicit TCountView(const A& a) : a_(a) {}
  operator int32_t() const { return a_.Count(); }  // NOLINT
  int32_t Value() const { return a_.Count(); }

 private:
  const A& a_;
};
