#include "app/ui/main/ConnectionWatchdog.h"

#include <cmath>
#include <map>
#include <set>

#include "app/core/Settings.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/engine/DelvorThread.h"
#include "app/engine/TaskDriver.h"

const char* const kBroadcastEndLogText = "Stop recording on scheduler end time.";

namespace {

// The last-activity tick of each connection that the watchdog stopped, by its key: until the
// connection shows activity again it is not stopped a second time (a second abort would end the
// connection's next attempt at once).
std::map<std::string, uint64_t> stoppedAt;

bool Digits(const std::string& s, size_t from, size_t count, int& value) {
  value = 0;
  for (size_t k = from; k < from + count; ++k) {
    const char c = s[k];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

}  // namespace

bool DecodeRunningConnectionKey(const std::string& key, int& taskIndex, int& conn, int& slot) {
  if (key.size() != 13) return false;
  return Digits(key, 0, 5, taskIndex) && Digits(key, 5, 3, conn) && Digits(key, 8, 5, slot);
}

bool BroadcastEndPassed(uint8_t scheduleMode, const std::string& endTime, const std::string& endDate, TDateTime now) {
  if (scheduleMode == 0) return false;
  TDateTime time = 0;
  if (!TryStrToTime(Trim(endTime), time)) return false;
  int32_t y = 0, m = 0, d = 0;
  TDateTime day = 0;
  // No end day: no scheduled end lay ahead when the recording started.
  if (endDate.size() != 8 || !TryStrToInt(endDate.substr(0, 4), y) || !TryStrToInt(endDate.substr(4, 2), m) ||
      !TryStrToInt(endDate.substr(6, 2), d) || !TryEncodeDate(y, m, d, day))
    return false;
  return now > day + (time - std::floor(time));
}

std::string DataTimeoutLogText(int32_t seconds) {
  return "No data received for " + IntToStr(seconds) + " seconds: the connection is stopped";
}

std::string ConnectTimeoutLogText(int32_t seconds) {
  return "No answer from the server for " + IntToStr(seconds) + " seconds: the connection is stopped";
}

int CheckConnectionTimeouts(uint64_t nowTick, TDateTime now) {
  int stopped = 0;
  std::set<std::string> present;
  for (const std::string& key : RunningConnectionList.Snapshot()) {
    present.insert(key);
    int i = 0, c = 0, slot = 0;
    if (!DecodeRunningConnectionKey(key, i, c, slot) || i == 0 || c == 0) continue;
    if (!ValidTaskIndex(i)) continue;
    TDelvorThread* th = DelvorThreads.Thread(slot);
    if (!th) continue;
    DownTaskInfo& t = Task(i);
    if (c > static_cast<int>(t.ConnLogs.size())) continue;
    SavePellDownLog& r = t.ConnLogs[c - 1];
    if (t.StopRequested != 0 || r.ConnState == csStopped) continue;

    const uint64_t last = r.LastTick;
    auto seen = stoppedAt.find(key);
    if (seen != stoppedAt.end() && seen->second == last) continue;

    bool stop = false;
    std::string line;
    const int32_t phase = r.ConnState;
    if (phase == csRunning && ConnectionIsStale(last, nowTick, GetDataTimeOut)) {
      stop = true;
      line = DataTimeoutLogText(GetDataTimeOut);
    } else if (phase == csConnecting && ConnectionIsStale(last, nowTick, ConnectTimeout)) {
      stop = true;
      line = ConnectTimeoutLogText(ConnectTimeout);
    }

    // A recording of a scheduled broadcast ends at the broadcast's end time.
    const TLiveBroadcaseInfo* lb = !stop && t.State == tsRunning ? LiveBroadcastOfTask(t) : nullptr;
    if (lb && BroadcastEndPassed(lb->ScheduleMode, lb->EndTime, t.ScheduleEndDate, now)) {
      // The recording ends as a stop of the task does: a broken connection alone would be
      // taken up again by the driver's retry.
      AddConnLogLine(i, c, kBroadcastEndLogText, true);
      RequestStopTask(i, 0);
      t.StateText = TaskStateText(i);
      stoppedAt[key] = last;
      ++stopped;
      continue;
    }
    if (!stop) continue;
    AddConnLogLine(i, c, line, true);
    AbortConnectionByKind(*th);
    stoppedAt[key] = last;
    ++stopped;
  }
  for (auto it = stoppedAt.begin(); it != stoppedAt.end();) it = present.count(it->first) ? std::next(it) : stoppedAt.erase(it);
  return stopped;
}
