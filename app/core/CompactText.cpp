#include "app/core/CompactText.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define STREVANT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STREVANT_ASAN 1
#endif
#endif
#ifdef STREVANT_ASAN
#include <sanitizer/asan_interface.h>
// Blocks that are free or not yet handed out stay poisoned, so that AddressSanitizer still sees
// a text read past its end or after it was freed.
#define POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define POISON(p, n) ((void)(p), (void)(n))
#define UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

constexpr size_t kStep = 8;                      // blocks come in steps of 8 bytes
constexpr size_t kLargestPooled = 256;           // larger ones are malloc's
constexpr size_t kSlabBytes = 64 * 1024;         // the pool takes memory from malloc in these
constexpr size_t kArenaSlabBytes = 1024 * 1024;  // and an arena in these: fewer calls to the system
constexpr size_t kClasses = kLargestPooled / kStep + 1;

struct TFreeBlock {
  TFreeBlock* next;
};

// Blocks of one size given back, with the end of the list, so that whole lists are handed on at
// once.
struct TFreeList {
  TFreeBlock* head = nullptr;
  TFreeBlock* tail = nullptr;
  size_t count = 0;
};

// The memory that blocks are cut from, in slabs: the pool's own, or a thread's arena.
struct TSlab {
  char* at = nullptr;  // the part of the newest slab not handed out yet
  size_t left = 0;
  size_t bytes = kSlabBytes;  // the size of a new slab
};

// The blocks given back are kept by size class in bundles of about kBundle blocks, so that an
// arena takes many at once, and the pool's lock is held only for that.
constexpr size_t kBundle = 64;

struct TTextPool {
  std::mutex mu;
  TFreeList partial[kClasses];            // the bundle being filled, by size class
  std::vector<TFreeList> full[kClasses];  // bundles filled
  // Whether a class has blocks: written under mu, read without it by arenas that look whether
  // taking the lock is worth it.
  std::atomic<bool> haveFree[kClasses] = {};
  TSlab slab;
};

// Never destroyed: texts of static records may be freed after the end of main.
TTextPool& Pool() {
  static TTextPool* pool = new TTextPool;
  return *pool;
}

size_t ClassOf(size_t bytes) { return (bytes + kStep - 1) / kStep; }

// A block of size bytes (a multiple of kStep) cut from the slab; a new slab when this one is
// short (what is left of the old one, less than one block of this size, is not used).
char* CutBlock(TSlab& slab, size_t size) {
  if (slab.left < size) {
    char* fresh = static_cast<char*>(std::malloc(slab.bytes));
    if (!fresh) throw std::bad_alloc();
    POISON(fresh, slab.bytes);
    slab.at = fresh;
    slab.left = slab.bytes;
  }
  char* block = slab.at;
  slab.at += size;
  slab.left -= size;
  return block;
}

// The first block of a list that is not empty, taken off it.
char* PopFree(TFreeList& list, size_t size) {
  TFreeBlock* f = list.head;
  UNPOISON(f, size);
  list.head = f->next;
  POISON(f, size);
  if (!list.head) list.tail = nullptr;
  --list.count;
  return reinterpret_cast<char*>(f);
}

// block (size bytes, poisoned or not) joins a list.
void PushFree(TFreeList& list, char* block, size_t size) {
  UNPOISON(block, size);
  auto* f = reinterpret_cast<TFreeBlock*>(block);
  f->next = list.head;
  POISON(block, size);
  list.head = f;
  if (!list.tail) list.tail = f;
  ++list.count;
}

// The blocks of from join the front of to; from is left empty.
void Splice(TFreeList& to, TFreeList& from, size_t size) {
  if (!from.head) return;
  UNPOISON(from.tail, size);
  from.tail->next = to.head;
  POISON(from.tail, size);
  if (!to.tail) to.tail = from.tail;
  to.head = from.head;
  to.count += from.count;
  from = {};
}

// The arena of this thread, while a TTextArena lives on it: for each size, a bundle of blocks
// taken from the pool (when it had one as the arena needed it), and a slab of its own.
struct TThreadArena {
  bool on = false;
  TFreeList free[kClasses] = {};
  TSlab slab{nullptr, 0, kArenaSlabBytes};
};
constinit thread_local TThreadArena threadArena;

// Under the pool's lock: a bundle of blocks of a class (empty when there is none).
TFreeList TakeBundle(TTextPool& pool, size_t cls) {
  TFreeList b;
  if (!pool.full[cls].empty()) {
    b = pool.full[cls].back();
    pool.full[cls].pop_back();
  } else {
    b = std::exchange(pool.partial[cls], TFreeList{});
  }
  pool.haveFree[cls].store(pool.partial[cls].head || !pool.full[cls].empty(), std::memory_order_relaxed);
  return b;
}

// Under the pool's lock: blocks of a class join the pool, as a bundle of their own when they
// are many (else, or when no room for one more bundle can be had, in the one being filled).
void GiveBack(TTextPool& pool, size_t cls, TFreeList& blocks) {
  if (!blocks.head) return;
  bool kept = false;
  if (blocks.count >= kBundle) {
    try {
      pool.full[cls].push_back(blocks);
      blocks = {};
      kept = true;
    } catch (const std::bad_alloc&) {
      // Joined to the bundle being filled, then.
    }
  }
  if (!kept) Splice(pool.partial[cls], blocks, cls * kStep);
  pool.haveFree[cls].store(true, std::memory_order_relaxed);
}

char* ArenaBlock(TThreadArena& arena, size_t cls) {
  const size_t size = cls * kStep;
  if (!arena.free[cls].head) {
    TTextPool& pool = Pool();
    if (pool.haveFree[cls].load(std::memory_order_relaxed)) {
      std::lock_guard<std::mutex> g(pool.mu);
      arena.free[cls] = TakeBundle(pool, cls);
    }
  }
  if (arena.free[cls].head) return PopFree(arena.free[cls], size);
  return CutBlock(arena.slab, size);
}

}  // namespace

char* TextBlockAlloc(size_t bytes) {
  if (bytes > kLargestPooled) {
    char* block = static_cast<char*>(std::malloc(bytes));
    if (!block) throw std::bad_alloc();
    return block;
  }
  const size_t cls = ClassOf(bytes);
  char* block;
  if (TThreadArena& arena = threadArena; arena.on) {
    block = ArenaBlock(arena, cls);
  } else {
    TTextPool& pool = Pool();
    std::lock_guard<std::mutex> g(pool.mu);
    if (!pool.partial[cls].head) pool.partial[cls] = TakeBundle(pool, cls);
    if (pool.partial[cls].head) {
      block = PopFree(pool.partial[cls], cls * kStep);
      pool.haveFree[cls].store(pool.partial[cls].head || !pool.full[cls].empty(), std::memory_order_relaxed);
    } else {
      block = CutBlock(pool.slab, cls * kStep);
    }
  }
  UNPOISON(block, bytes);
  return block;
}

void TextBlockFree(char* block, size_t bytes) noexcept {
  if (!block) return;
  if (bytes > kLargestPooled) {
    std::free(block);
    return;
  }
  const size_t cls = ClassOf(bytes);
  TTextPool& pool = Pool();
  std::lock_guard<std::mutex> g(pool.mu);
  TFreeList& partial = pool.partial[cls];
  PushFree(partial, block, cls * kStep);
  if (partial.count >= kBundle) {
    try {
      pool.full[cls].push_back(partial);
      partial = {};
    } catch (const std::bad_alloc&) {
      // The bundle being filled grows on until there is room to keep it.
    }
  }
  pool.haveFree[cls].store(true, std::memory_order_relaxed);
}

TTextArena::TTextArena() {
  if (threadArena.on) throw std::logic_error("a thread has one text arena at a time");
  threadArena.on = true;
}

TTextArena::~TTextArena() {
  TThreadArena& arena = threadArena;
  arena.on = false;
  // The free blocks it holds and the rest of its slab (as blocks, the largest size first) go
  // to the pool.
  TTextPool& pool = Pool();
  std::lock_guard<std::mutex> g(pool.mu);
  while (arena.slab.left > 0) {
    const size_t size = std::min(arena.slab.left, kLargestPooled);
    PushFree(arena.free[size / kStep], arena.slab.at, size);
    arena.slab.at += size;
    arena.slab.left -= size;
  }
  arena.slab.at = nullptr;
  for (size_t cls = 1; cls < kClasses; ++cls) GiveBack(pool, cls, arena.free[cls]);
}
