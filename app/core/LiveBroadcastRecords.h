// The live-broadcast records: look-ups over LiveBroadcasts, the URL rule of the day, the schedule
// as text, the due-today rule, the broadcasts made for the streams of a playlist, and what is
// rebuilt after the task list file was loaded.
//
// Main thread, except MakeLiveBroadcastUrl and the look-ups, which the download driver also
// calls; they only read entries.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "app/core/TaskStore.h"
#include "platform/Strings.h"

// The largest Id any entry has ever had, deleted ones included, so that a new entry (this + 1)
// never takes the id of a deleted one that old "!"+id tasks still name; 0 for an empty table.
int MaxLiveBroadcastId();
// 1-based index of the first undeleted entry whose URL equals url exactly and whose ParentId is
// groupId; 0 when none.
int FindStreamEntry(const std::string& url, int groupId);

// The date pattern of a URL rule: for each part its letter ("Y", "M", "D"; none for an empty part
// or a length of 0) PartLength times, then its separator. The separators are written as quoted
// literals, so that letters, "/" and ":" in them come out as typed.
std::string BuildRuleDatePattern(const std::array<TUrlRuleDatePart, 3>& parts);
// The URL of the day of entry `index` at `now`: UrlRulePrefix + (now + DateOffset days formatted
// with the rule's pattern) + UrlRuleSuffix. Empty for an index out of range or UrlRuleOn 0.
std::string MakeLiveBroadcastUrl(int index, TDateTime now);
std::string MakeLiveBroadcastUrl(int index);

// The weekday flag (1..7) of a date: Monday 1 .. Sunday 7, the order of the dialog's boxes.
int BroadcastWeekDayFlag(TDateTime day);
// True when the entry records on the day of `now`: once on OnceDate, or repeating on its flag.
bool BroadcastDueToday(const TLiveBroadcaseInfo& e, TDateTime now);
// The schedule as the manager's "Next Recording" column shows it, e.g.
// "Repeating Mon Fri From 22:00 To Next Day 01:30"; empty for ScheduleMode 0.
std::string MakeNextRecordingText(const TLiveBroadcaseInfo& e);

// Registers one stream that the playlist of broadcast `b` lists: a new broadcast under b (b's
// id as parent, the stream as name and URL, b's folder, b's connections but at least 1). Returns
// its index; 0 when the URL is empty, b is out of range or the stream is registered already.
// `added`, when given, is told the new index (the manager's tree adds its node).
int AddRecordedFileToLiveBroadcast(const std::string& url, int b, const std::function<void(int)>& added = {});

// After loading (or at a new day): every entry's NextRecordingText, and TodayBroadcastList with
// the broadcasts due on the day of `now`.
void RebuildLiveBroadcastLists(TDateTime now);

// Installs the rebuild (at the moment of loading) as the task list file's loaded hook.
void InstallLiveBroadcastRecords();

// The manager's "start recording now" for entry `b`: the address (the URL of the day at `now`
// when the rule is on), TimeDone and SizeDone reset, a queued recording task by AddTask with the
// entry's limits, and the entry's three counters raised. Returns the task index; 0 when b is no
// broadcast with a usable URL (nothing done); -1 when the rule gives no usable address (the
// caller shows TxtBadRuleUrl).
int StartBroadcastRecording(int b, TDateTime now);

// True when the time of day of `now` lies in the entry's recording window: from StartTime on,
// and, for a window that ends the same day, before EndTime.
bool InBroadcastWindow(const TLiveBroadcaseInfo& e, TDateTime now);
// One step of the recording schedule at `now`: on a new day TodayBroadcastList is rebuilt; each
// broadcast of the list that is idle and inside its window, and was not started by the schedule
// on this day yet, gets its recording started (StartBroadcastRecording). Returns how many were
// started. The main window's watchdog ends them at the end time.
int StartDueBroadcasts(TDateTime now);
// The day ("yyyymmdd") on which a recording of the entry that starts at `now` ends: the end of
// the scheduled window that `now` lies in, or else of the next window after `now` (a recording
// started by hand outside its window runs until that end or until the user stops it). "" when no
// scheduled end lies ahead (a one-time broadcast whose end has passed): the recording runs until
// it is stopped. For an unscheduled entry or an end time that does not read, the start day plus
// EndDayOffset.
std::string BroadcastRecordingEndDay(const TLiveBroadcaseInfo& e, TDateTime now);
// Forgets which days the schedule has started (Clear All Data, tests).
void ResetBroadcastSchedule();
