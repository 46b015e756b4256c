// What the information area below the task list shows for one task, computed from the task
// record: the captions and values of its twelve information rows, and the split of a connection
// log line into its time and its text. Plain functions over a const record; the window reads the
// record's text fields under EngineLock before it calls them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "app/core/TaskTypes.h"

// The rows of the information sheet, in their order.
// What went wrong (Status, Last Error) comes first, so that it shows in a small window too.
enum : int {
  irFileName = 0,
  irStatus,
  irLastError,
  irSize,
  irRipped,
  irSpeed,
  irUsedTime,
  irNeedTime,
  irUrl,
  irSaveTo,
  irThreads,
  irResumable,
  kTaskInfoRowCount,
};

// The caption of a row (an interface text, so that a language file translates it).
std::string TaskInfoCaption(int row);

using TTaskInfoValues = std::array<std::string, kTaskInfoRowCount>;
// The values of every row. lastFailureLine is the failure line the task's connections logged
// last ("time|text", LastConnFailureLine): its text is the Last Error row (left empty once the
// task has finished), so that a failed or retrying task shows why.
TTaskInfoValues TaskInfoValues(const DownTaskInfo& t, const std::string& lastFailureLine);

// Seconds as "h:mm:ss"; empty below 1.
std::string DurationText(int64_t seconds);
// A connection log line "time|text" split at its first "|"; a line without one is all text.
void SplitLogLine(const std::string& line, std::string& time, std::string& text);
