// One tick of the main window's connection watchdog (CheckTimeoutThreadIDTimer, every 2000 ms),
// without the window: every running connection named in RunningConnectionList that has been
// silent longer than its time-out is stopped by its client kind, so that a hung server never
// holds a connection slot for ever; recordings of scheduled live broadcasts end at the
// broadcast's end time.
//
// Main thread. The ticks are read without EngineLock; the stop is an abort or a posted WM_QUIT
// that the connection thread handles on its own side. The task's range table is left as it was,
// so the next connection resumes where the stale one stopped.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Strings.h"

// A key of RunningConnectionList: task index (5 digits), connection (3), thread slot (5). False
// when the key is not of that form.
bool DecodeRunningConnectionKey(const std::string& key, int& taskIndex, int& conn, int& slot);

// True when the recording of a broadcast must end now: the broadcast is scheduled (ScheduleMode
// not 0), its end time "hh:mm:ss" reads, and now is past that time on the task's end day
// (endDate "yyyymmdd", the day the recording was set to end on, see BroadcastRecordingEndDay;
// without one the recording has no scheduled end).
bool BroadcastEndPassed(uint8_t scheduleMode, const std::string& endTime, const std::string& endDate, TDateTime now);

// The log lines written for a stopped connection.
std::string DataTimeoutLogText(int32_t seconds);
std::string ConnectTimeoutLogText(int32_t seconds);
extern const char* const kBroadcastEndLogText;

// One tick at nowTick (GetTickCount64) and now (the local time): the data time-out GetDataTimeOut
// and the connect time-out ConnectTimeout, 0 switching a check off. Returns the number of
// connections it stopped.
int CheckConnectionTimeouts(uint64_t nowTick, TDateTime now);
