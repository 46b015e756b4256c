// What the streaming checker has learnt: one entry of facts per probed address (kept for the
// whole run, never removed; a probe of the same address again updates its entry), and the
// addresses read from the last probed metafile. Both are written by probe connections and read
// by the checker's windows, so every call takes a short lock and readers get copies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TCheckMediaInfo {
  std::string Name;        // the probed address
  int64_t TimeLength = 0;  // milliseconds; 0 = not learnt
  int64_t FileSize = 0;    // bytes; 0 = not learnt
  uint8_t LiveStream = 0;  // 1 = a live stream
};

int CheckMediaInfoCount();
// The 1-based entry (an empty one out of range).
TCheckMediaInfo CheckMediaInfoAt(int index);
// 1-based index of the first entry whose Name equals name without regard to case; 0 when none.
int FindCheckMediaInfo(const std::string& name);
// Updates the entry of info.Name, or appends one; returns its 1-based index.
int StoreCheckMediaInfo(const TCheckMediaInfo& info);
// Empties the table (when the main window is first shown, and in tests).
void ClearCheckMediaInfos();

// The addresses of the last probed metafile, in file order.
void SetMetaFileUrls(const std::vector<std::string>& urls);
std::vector<std::string> MetaFileUrls();
