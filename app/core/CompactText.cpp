#include "app/core/CompactText.h"

#include <mutex>
#include <new>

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
constexpr size_t kClasses = kLargestPooled / kStep + 1;

struct TFreeBlock {
  TFreeBlock* next;
};

struct TTextPool {
  std::mutex mu;
  TFreeBlock* free[kClasses] = {};  // blocks given back, by size class
  char* slab = nullptr;             // the part of the newest slab not handed out yet
  size_t left = 0;
};

// Never destroyed: texts of static records may be freed after the end of main.
TTextPool& Pool() {
  static TTextPool* pool = new TTextPool;
  return *pool;
}

size_t ClassOf(size_t bytes) { return (bytes + kStep - 1) / kStep; }

}  // namespace

char* TextBlockAlloc(size_t bytes) {
  if (bytes > kLargestPooled) {
    char* block = static_cast<char*>(std::malloc(bytes));
    if (!block) throw std::bad_alloc();
    return block;
  }
  const size_t cls = ClassOf(bytes);
  const size_t size = cls * kStep;
  TTextPool& pool = Pool();
  std::lock_guard<std::mutex> g(pool.mu);
  if (TFreeBlock* f = pool.free[cls]) {
    UNPOISON(f, size);
    pool.free[cls] = f->next;
    POISON(f, size);
    UNPOISON(f, bytes);
    return reinterpret_cast<char*>(f);
  }
  if (pool.left < size) {
    // What is left of the old slab (less than one block of this size) is not used.
    pool.slab = static_cast<char*>(std::malloc(kSlabBytes));
    if (!pool.slab) {
      pool.left = 0;
      throw std::bad_alloc();
    }
    pool.left = kSlabBytes;
    POISON(pool.slab, kSlabBytes);
  }
  char* block = pool.slab;
  pool.slab += size;
  pool.left -= size;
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
  const size_t size = cls * kStep;
  TTextPool& pool = Pool();
  std::lock_guard<std::mutex> g(pool.mu);
  UNPOISON(block, size);
  auto* f = reinterpret_cast<TFreeBlock*>(block);
  f->next = pool.free[cls];
  pool.free[cls] = f;
  POISON(block, size);
}
