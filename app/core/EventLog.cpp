/*
 * Holds the log in one process-wide vector behind one mutex. Writers build a stamped, masked entry
 * and append it at the end, which keeps the log oldest first. Readers get copies, so they can walk
 * a result while other threads go on appending.
 */
#include "app/core/EventLog.h"

#include <mutex>

#include "app/core/LogMask.h"
#include "app/core/TaskStore.h"
#include "platform/Strings.h"

namespace {
std::mutex logMu;
std::vector<THistoryInfo> entries;
}  // namespace

void AddEventLogEntryOfKind(uint8_t kind, int taskIndex, const std::string& url, const std::string& text) {
  THistoryInfo h;
  h.Kind = kind;
  h.TaskIndex = taskIndex;
  h.TimeText = FormatDateTime("yyyy-mm-dd hh:nn:ss", Now());
  h.Url = MaskSecretsInText(url);
  h.EventText = MaskSecretsInText(text);
  // Locked only once the entry is built, so formatting and masking do not hold up other threads.
  // Two threads may therefore append in another order than their time stamps.
  std::lock_guard<std::mutex> g(logMu);
  entries.push_back(std::move(h));
}

void AddEventLogEntry(int taskIndex, const std::string& url, const std::string& text) {
  uint8_t kind = ekDownload;
  // An index outside the list is still logged, as ekDownload; the check must precede Task().
  if (ValidTaskIndex(taskIndex)) {
    const std::string& key = Task(taskIndex).CategoryText;
    if (!key.empty() && key[0] == '!') kind = ekLive;
  }
  AddEventLogEntryOfKind(kind, taskIndex, url, text);
}

std::vector<THistoryInfo> EventLogEntries(int kind) {
  std::lock_guard<std::mutex> g(logMu);
  if (kind < 0) return entries;
  std::vector<THistoryInfo> out;
  for (const auto& e : entries)
    if (e.Kind == kind) out.push_back(e);
  return out;
}

int EventLogCount() {
  std::lock_guard<std::mutex> g(logMu);
  return static_cast<int>(entries.size());
}

void ClearEventLog() {
  std::lock_guard<std::mutex> g(logMu);
  entries.clear();
}

void ReplaceEventLog(std::vector<THistoryInfo> restored) {
  std::lock_guard<std::mutex> g(logMu);
  entries = std::move(restored);
}
