// libZQFlv.so: the build item table and the build threads around TFlvBuilder.
#include "libs/flvbuild/ZQFlv.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "libs/flvbuild/FlvBuilder.h"
#include "platform/Files.h"

#define ZQFLV_EXPORT extern "C" __attribute__((visibility("default")))

namespace zqflv {
namespace {

// One build item, 544 bytes, laid out as its callers read it.
struct TBuildItem {
  uint8_t InUse;
  int32_t BuildId;
  std::atomic<int32_t> Finished;
  char SourceName[kPathField];
  std::atomic<int32_t> DisposedBytes;
  std::atomic<int32_t> TotalBytes;
  std::atomic<int32_t> MadeBytes;
  char NewFileName[kPathField];
};
static_assert(sizeof(TBuildItem) == 544);
static_assert(offsetof(TBuildItem, SourceName) == 12 && offsetof(TBuildItem, DisposedBytes) == 272 &&
              offsetof(TBuildItem, MadeBytes) == 280 && offsetof(TBuildItem, NewFileName) == 284);

constexpr int kItems = 9;

struct TLibrary {
  HWND Window = 0;
  std::mutex ItemLock, RenameLock;
  int32_t BuildCounter = 0;
  TBuildItem Items[kItems];
  std::thread Threads[kItems];
  TLibrary() {
    for (TBuildItem& it : Items) Clear(it);
  }
  ~TLibrary() {
    for (std::thread& t : Threads)
      if (t.joinable()) t.join();
  }
  static void Clear(TBuildItem& it) {
    it.InUse = 0;
    it.BuildId = 0;
    it.Finished = 0;
    it.DisposedBytes = 0;
    it.TotalBytes = 0;
    it.MadeBytes = 0;
    std::memset(it.SourceName, 0, sizeof it.SourceName);
    std::memset(it.NewFileName, 0, sizeof it.NewFileName);
  }
};

TLibrary& Library() {
  static TLibrary lib;
  return lib;
}

TBuildItem* Item(int32_t index) { return index >= 0 && index < kItems ? &Library().Items[index] : nullptr; }

// A counter of an item; 0 for an index outside the table.
int32_t Counter(int32_t index, std::atomic<int32_t> TBuildItem::*field) {
  const TBuildItem* it = Item(index);
  return it ? (it->*field).load() : 0;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Moves the output to the name the stream gave it, made unique with "[n]" before the extension;
// an existing file is never replaced. Returns the final name ("" when it kept its own).
std::string MoveToFreeName(const std::string& output, const std::string& wanted) {
  if (wanted == output) return "";
  const size_t slash = wanted.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : wanted.substr(0, slash + 1);
  const std::string name = wanted.substr(folder.size());
  const size_t dot = name.rfind('.');
  const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
  std::lock_guard<std::mutex> g(Library().RenameLock);
  for (int n = 0; n < 100000; ++n) {
    const std::string candidate = n == 0 ? folder + base + ext : folder + base + "[" + std::to_string(n) + "]" + ext;
    if (candidate.size() >= kPathField) return "";
    if (candidate == output) return "";
    if (Exists(candidate)) continue;
    if (RenameFile(output, candidate)) return candidate;
    if (errno != EEXIST) return "";
  }
  return "";
}

void RunBuild(TBuildItem* item, std::string source, std::string destination) {
  std::FILE* src = std::fopen(source.c_str(), "rb");
  std::FILE* out = src ? std::fopen(destination.c_str(), "w+b") : nullptr;
  if (src && out) {
    TBuildCounters counters{&item->DisposedBytes, &item->TotalBytes, &item->MadeBytes, item->NewFileName};
    TFlvBuilder builder(src, out, destination, counters);
    const TFlvBuilder::TResult r = builder.Run();
    std::fclose(out);
    std::fclose(src);
    out = src = nullptr;
    if (r == TFlvBuilder::Built) {
      if (!builder.NewFileName().empty()) {
        const std::string final = MoveToFreeName(destination, builder.NewFileName());
        std::memset(item->NewFileName, 0, sizeof item->NewFileName);
        if (!final.empty()) std::memcpy(item->NewFileName, final.c_str(), final.size());
      }
      DeleteFile(source);
    }
  }
  if (out) std::fclose(out);
  if (src) std::fclose(src);
  item->Finished = 1;
}

}  // namespace
}  // namespace zqflv

using namespace zqflv;

ZQFLV_EXPORT void ZQFlv_InitDll(HWND window) { Library().Window = window; }

ZQFLV_EXPORT int32_t ZQFlv_Start(const char* source, const char* destination) {
  if (!source || !*source || !destination || !*destination) return -2;
  // The item keeps the source path in a field of 260 bytes; a longer path cannot be kept.
  if (std::strlen(source) >= kPathField || std::strlen(destination) >= kPathField) return -2;
  TLibrary& lib = Library();
  std::lock_guard<std::mutex> g(lib.ItemLock);
  for (int i = 0; i < kItems; ++i) {
    TBuildItem& it = lib.Items[i];
    if (it.InUse) continue;
    if (lib.Threads[i].joinable()) lib.Threads[i].join();  // an earlier build of this item has ended
    TLibrary::Clear(it);
    it.InUse = 1;
    it.BuildId = ++lib.BuildCounter;
    std::memcpy(it.SourceName, source, std::strlen(source));
    try {
      lib.Threads[i] = std::thread(RunBuild, &it, std::string(source), std::string(destination));
    } catch (...) {
      it.InUse = 0;
      return -1;
    }
    return i;
  }
  return -1;
}

ZQFLV_EXPORT int32_t ZQFlv_GetID(int32_t index) {
  const TBuildItem* it = Item(index);
  return it ? it->BuildId : 0;
}
ZQFLV_EXPORT int32_t ZQFlv_MakeBytes(int32_t index) { return Counter(index, &TBuildItem::MadeBytes); }
ZQFLV_EXPORT int32_t ZQFlv_DisposeBytes(int32_t index) { return Counter(index, &TBuildItem::DisposedBytes); }
ZQFLV_EXPORT int32_t ZQFlv_TotalBytes(int32_t index) { return Counter(index, &TBuildItem::TotalBytes); }
ZQFLV_EXPORT int32_t ZQFlv_IsBuildFinish(int32_t index) { return Counter(index, &TBuildItem::Finished); }
ZQFLV_EXPORT void ZQFlv_GetNewFileName(int32_t index, char* buffer) {
  const TBuildItem* it = Item(index);
  if (!it || !buffer || !it->Finished || !it->NewFileName[0]) return;
  std::memcpy(buffer, it->NewFileName, strnlen(it->NewFileName, kPathField - 1) + 1);
}
ZQFLV_EXPORT int32_t ZQFlv_InitItem(int32_t index) {
  TBuildItem* it = Item(index);
  if (!it) return 0;
  TLibrary& lib = Library();
  std::lock_guard<std::mutex> g(lib.ItemLock);
  // An item whose build still runs stays as it is: its thread writes into it.
  if (it->InUse && !it->Finished) return 0;
  if (lib.Threads[index].joinable()) lib.Threads[index].join();
  TLibrary::Clear(*it);
  return 0;
}
