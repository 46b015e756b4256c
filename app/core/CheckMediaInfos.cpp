/*
 * Keeps two lists behind one mutex: the facts stored per address and the addresses of the last
 * metafile. Each public call locks once and returns copies or plain numbers, so no caller holds a
 * reference into a vector that may grow.
 */
#include "app/core/CheckMediaInfos.h"

#include <mutex>

#include "platform/Strings.h"

namespace {

std::mutex Lock;
std::vector<TCheckMediaInfo> Infos;
std::vector<std::string> MetaUrls;

// The caller must hold Lock already; taking it again here on the same thread is not allowed for a
// std::mutex.
int FindLocked(const std::string& name) {
  for (size_t k = 0; k < Infos.size(); ++k)
    if (Infos[k].Name.size() == name.size() && SameText(Infos[k].Name, name)) return static_cast<int>(k) + 1;
  return 0;
}

}  // namespace

int CheckMediaInfoCount() {
  std::lock_guard<std::mutex> g(Lock);
  return static_cast<int>(Infos.size());
}

TCheckMediaInfo CheckMediaInfoAt(int index) {
  std::lock_guard<std::mutex> g(Lock);
  if (index < 1 || index > static_cast<int>(Infos.size())) return {};
  return Infos[static_cast<size_t>(index - 1)];
}

int FindCheckMediaInfo(const std::string& name) {
  std::lock_guard<std::mutex> g(Lock);
  return FindLocked(name);
}

int StoreCheckMediaInfo(const TCheckMediaInfo& info) {
  std::lock_guard<std::mutex> g(Lock);
  // Search and append happen under one lock, so two probes of a new address cannot both add it.
  int k = FindLocked(info.Name);
  if (k == 0) {
    Infos.push_back(info);
    return static_cast<int>(Infos.size());
  }
  TCheckMediaInfo& e = Infos[static_cast<size_t>(k - 1)];
  // New facts replace the old ones even when they are 0, while Name keeps its first spelling.
  e.TimeLength = info.TimeLength;
  e.FileSize = info.FileSize;
  e.LiveStream = info.LiveStream;
  return k;
}

void ClearCheckMediaInfos() {
  std::lock_guard<std::mutex> g(Lock);
  Infos.clear();
  MetaUrls.clear();
}

void SetMetaFileUrls(const std::vector<std::string>& urls) {
  std::lock_guard<std::mutex> g(Lock);
  MetaUrls = urls;
}

std::vector<std::string> MetaFileUrls() {
  std::lock_guard<std::mutex> g(Lock);
  return MetaUrls;
}
