// The event log: one in-memory entry per finished, stopped or failed download (and the other
// events the engine reports), shown by the log page. Entries may be added from any thread.
#pragma once

#include <string>
#include <vector>

#include "app/core/TaskTypes.h"

// Appends an entry with the current time. Its kind is ekLive for a task whose category key
// starts with "!", else ekDownload. A password in the URL's user part is masked.
void AddEventLogEntry(int taskIndex, const std::string& url, const std::string& text);
// As AddEventLogEntry with an explicit kind (the podcast code uses ekPodcast).
void AddEventLogEntryOfKind(uint8_t kind, int taskIndex, const std::string& url, const std::string& text);
// Copies of the entries of one kind (-1 = all), oldest first.
std::vector<THistoryInfo> EventLogEntries(int kind = -1);
int EventLogCount();
void ClearEventLog();
// Puts the entries of an earlier run back (the task list file keeps them), oldest first.
void ReplaceEventLog(std::vector<THistoryInfo> restored);
