/*
 * Computes the addresses, schedule texts and recording windows of live broadcasts, and starts
 * recordings as tasks. RebuildLiveBroadcastLists collects today's candidates in
 * TodayBroadcastList; StartDueBroadcasts rebuilds that list when the day changes, checks each
 * candidate again and passes it to StartBroadcastRecording. Which broadcast was started on which
 * day is kept in memory by id, so repeated calls start it at most once a day until
 * ResetBroadcastSchedule clears the record.
 */
#include "app/core/LiveBroadcastRecords.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "app/core/InterfaceTexts.h"
#include "app/core/TaskList.h"
#include "app/core/TaskOps.h"

int MaxLiveBroadcastId() {
  // Starts at 0, so an empty list makes the first id 1.
  int32_t m = 0;
  const int n = LiveBroadcastCount;
  for (int i = 1; i <= n; ++i) m = std::max(m, LiveBroadcasts.Item(i).Id);
  return m;
}

int FindStreamEntry(const std::string& url, int groupId) {
  const int n = LiveBroadcastCount;
  for (int i = 1; i <= n; ++i) {
    const TLiveBroadcaseInfo& e = LiveBroadcasts.Item(i);
    // The address must match exactly, and deleted entries do not count, so a deleted address can
    // be added to its group again.
    if (e.Status != 3 && e.ParentId == groupId && e.URL == url) return i;
  }
  return 0;
}

namespace {

// Text of a date pattern that the formatter copies as it stands: each run without double quotes
// inside double quotes, each double quote inside single quotes.
std::string QuotedLiteral(const std::string& text) {
  std::string r;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '"') {
      r += "'\"'";
      ++i;
      continue;
    }
    // Without a further double quote, find returns npos, which min turns into the end of the text.
    const size_t end = std::min(text.find('"', i), text.size());
    r += '"';
    r.append(text, i, end - i);
    r += '"';
    i = end;
  }
  return r;
}

}  // namespace

// Year, month and day in this order with lengths 4, 2, 2 and separators "-", "-" and none give
// YYYY"-"MM"-"DD. The separators are quoted because letters in them would otherwise be read as
// date fields.
std::string BuildRuleDatePattern(const std::array<TUrlRuleDatePart, 3>& parts) {
  static const char kLetters[] = {'Y', 'M', 'D'};
  std::string r;
  for (const TUrlRuleDatePart& p : parts) {
    // A kind above 2 contributes no date field, just its separator.
    if (p.PartKind <= 2) r.append(p.PartLength, kLetters[p.PartKind]);
    r += QuotedLiteral(p.Separator);
  }
  return r;
}

std::string MakeLiveBroadcastUrl(int index, TDateTime now) {
  if (index < 1 || index > LiveBroadcastCount) return "";
  const TLiveBroadcaseInfo& e = LiveBroadcasts.Item(index);
  if (e.UrlRuleOn == 0) return "";
  const TDateTime d = IncDay(now, e.DateOffset);
  // Prefix and suffix are joined outside the formatter, so they need no quoting. A DateOffset of
  // -1 puts yesterday's date into the address.
  return e.UrlRulePrefix + FormatDateTime(BuildRuleDatePattern(e.UrlRuleDateParts), d) + e.UrlRuleSuffix;
}

std::string MakeLiveBroadcastUrl(int index) { return MakeLiveBroadcastUrl(index, Now()); }

int BroadcastWeekDayFlag(TDateTime day) {
  // DayOfWeek: 1 Sunday .. 7 Saturday.
  const int dow = DayOfWeek(day);
  // Turns Sunday-first into Monday-first numbering: Monday 2 becomes 1, Sunday 1 becomes 7.
  // WeekDays is indexed with this value minus 1.
  return dow == 1 ? 7 : dow - 1;
}

bool BroadcastDueToday(const TLiveBroadcaseInfo& e, TDateTime now) {
  if (e.Kind != 1 || e.Status == 3) return false;
  if (e.ScheduleMode == 1) return e.OnceDate == FormatDateTime("yyyymmdd", now);
  if (e.ScheduleMode == 2) return e.WeekDays[static_cast<size_t>(BroadcastWeekDayFlag(now) - 1)] != 0;
  return false;
}

namespace {

std::string HourMinute(const std::string& t) { return t.substr(0, 5); }

std::string FromToText(const TLiveBroadcaseInfo& e) {
  static const char* const kEndDays[] = {"Next Day", "Third Day", "Fourth Day", "Fifth Day", "Sixth Day", "Seventh Day"};
  std::string r = " " + TxtFrom + " " + HourMinute(e.StartTime) + " " + TxtTo + " ";
  // An offset of 1 reads like "From 22:00 To Next Day 02:00"; with 0 no day is named.
  if (e.EndDayOffset >= 1 && e.EndDayOffset <= 6) r += std::string(kEndDays[e.EndDayOffset - 1]) + " ";
  return r + HourMinute(e.EndTime);
}

}  // namespace

std::string MakeNextRecordingText(const TLiveBroadcaseInfo& e) {
  if (e.ScheduleMode == 2) {
    const std::string* const days[] = {&TxtMon, &TxtTue, &TxtWed, &TxtThu, &TxtFri, &TxtSat, &TxtSun};
    std::string r = TxtRepeating;
    for (size_t k = 0; k < 7; ++k)
      if (e.WeekDays[k] != 0) r += " " + *days[k];
    return r + FromToText(e);
  }
  if (e.ScheduleMode == 1) {
    const std::string* const months[] = {&TxtJan, &TxtFeb, &TxtMar, &TxtApr, &TxtMay, &TxtJun,
                                         &TxtJul, &TxtAug, &TxtSep, &TxtOct, &TxtNov, &TxtDec};
    const std::string& d = e.OnceDate;
    // OnceDate is read as yyyymmdd. A text too short, or a month outside 1 to 12, leaves that part
    // blank instead of reading past the end.
    const int month = StrToIntDef(d.size() >= 6 ? d.substr(4, 2) : "", 0);
    const std::string name = month >= 1 && month <= 12 ? *months[month - 1] : "";
    return TxtRecordOnceOn + " " + name + ", " + (d.size() >= 8 ? d.substr(6, 2) : "") + " " + d.substr(0, 4) +
           FromToText(e);
  }
  return "";
}

int AddRecordedFileToLiveBroadcast(const std::string& url, int b, const std::function<void(int)>& added) {
  if (url.empty() || b < 1 || b > LiveBroadcastCount) return 0;
  const TLiveBroadcaseInfo& former = LiveBroadcasts.Item(b);
  // Only the same parent is searched, so one address may occur under several groups.
  if (FindStreamEntry(url, former.Id) > 0) return 0;
  TLiveBroadcaseInfo n;
  n.Kind = 1;
  n.ParentId = former.Id;
  n.Id = MaxLiveBroadcastId() + 1;
  n.Name = url;
  n.URL = url;
  n.SaveFolder = former.SaveFolder;
  // The new entry gets at least one thread, even if the parent holds 0.
  n.ThreadCount = std::max<int32_t>(former.ThreadCount, 1);
  // Everything needed from `former` has been copied by now; the reference is not used after the
  // list grows.
  const int index = LiveBroadcasts.Append(std::move(n));
  ++LiveItemCount;
  if (added) added(index);
  return index;
}

void RebuildLiveBroadcastLists(TDateTime now) {
  TodayBroadcastList.Clear();
  const int n = LiveBroadcastCount;
  for (int i = 1; i <= n; ++i) {
    TLiveBroadcaseInfo& e = LiveBroadcasts.Item(i);
    e.NextRecordingText = MakeNextRecordingText(e);
    // The list holds entry indexes as text, not ids.
    if (BroadcastDueToday(e, now)) TodayBroadcastList.Add(IntToStr(i));
  }
}

void InstallLiveBroadcastRecords() {
  SetLiveBroadcastsLoadedHook([] { RebuildLiveBroadcastLists(Now()); });
}

// Returns the task index, 0 when the broadcast cannot be recorded or no task was added, and -1
// when the address built by the date rule has no known protocol. The stored URL must have one too,
// even if the rule replaces it.
int StartBroadcastRecording(int b, TDateTime now) {
  if (b < 1 || b > LiveBroadcastCount) return 0;
  TLiveBroadcaseInfo& e = LiveBroadcasts.Item(b);
  if (e.Kind != 1 || e.Status == 3 || ProtocolOfUrl(Trim(e.URL)) == -1) return 0;
  std::string url = Trim(e.URL);
  if (e.UrlRuleOn != 0) {
    url = Trim(MakeLiveBroadcastUrl(b, now));
    if (ProtocolOfUrl(url) == -1) return -1;
  }
  e.TimeDone = 0;
  e.SizeDone = 0;
  TAddTaskParams p;
  p.URL = url;
  p.CategoryKey = "!" + IntToStr(e.Id);
  p.StreamKind = 0;
  // Both the general switch and the one for this limit must be on; otherwise 0 is passed.
  p.SizeLimit = e.LimitOn != 0 && e.SizeLimitOn != 0 ? e.SizeLimit : 0;
  p.TimeLimit = e.LimitOn != 0 && e.TimeLimitOn != 0 ? e.TimeLimit : 0;
  p.Queue = true;
  const int t = AddTaskIndex(p);
  if (t <= 0) return 0;
  // The recording ends with the window it starts in, or the next one: at the moment of `now`.
  Task(t).ScheduleEndDate = BroadcastRecordingEndDay(e, now);
  // Counted only once the task exists, so a failed start leaves the counts alone.
  ++e.RecordCount;
  ++e.RunningCount;
  ++e.RecordTally;
  return t;
}

namespace {

// Seconds since midnight of a "hh:mm[:ss]" text; -1 when it does not read.
int SecondsOfDay(const std::string& text) {
  // Hours need two digits: "22:30" gives 81000, "8:30" gives -1. Missing seconds count as 0.
  if (text.size() < 5 || text[2] != ':') return -1;
  const int h = StrToIntDef(text.substr(0, 2), -1), m = StrToIntDef(text.substr(3, 2), -1);
  const int s = text.size() >= 8 && text[5] == ':' ? StrToIntDef(text.substr(6, 2), -1) : 0;
  if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return -1;
  return h * 3600 + m * 60 + s;
}

int SecondsOfDay(TDateTime now) {
  int h, m, s, ms;
  DecodeTime(now, h, m, s, ms);
  return h * 3600 + m * 60 + s;
}

// Broadcast id -> the day ("yyyymmdd") the schedule last started it; the day of the list.
std::map<int32_t, std::string> scheduleStarted;
std::string scheduleDay;

}  // namespace

bool InBroadcastWindow(const TLiveBroadcaseInfo& e, TDateTime now) {
  const int start = SecondsOfDay(e.StartTime), end = SecondsOfDay(e.EndTime);
  const int t = SecondsOfDay(now);
  // Only the part of the window on its start day counts. For 22:00 to 02:00 the next day, 23:00 is
  // inside, but 01:00 lies before the start and is not.
  if (start < 0 || t < start) return false;
  // The end itself is outside; an unreadable end leaves the window open until midnight.
  return e.EndDayOffset != 0 || end < 0 || t < end;
}

std::string BroadcastRecordingEndDay(const TLiveBroadcaseInfo& e, TDateTime now) {
  const TDateTime today = std::floor(now);
  const int end = SecondsOfDay(e.EndTime);
  if (e.ScheduleMode == 0 || end < 0) return FormatDateTime("yyyymmdd", IncDay(today, e.EndDayOffset));
  // The end of a window that starts on `day`.
  auto endOf = [&](TDateTime day) { return IncDay(day, e.EndDayOffset) + end / 86400.0; };
  if (e.ScheduleMode == 1) {
    int32_t y = 0, m = 0, d = 0;
    TDateTime once = 0;
    const std::string& o = e.OnceDate;
    if (o.size() != 8 || !TryStrToInt(o.substr(0, 4), y) || !TryStrToInt(o.substr(4, 2), m) ||
        !TryStrToInt(o.substr(6, 2), d) || !TryEncodeDate(y, m, d, once))
      return "";
    return endOf(once) > now ? FormatDateTime("yyyymmdd", IncDay(once, e.EndDayOffset)) : "";
  }
  // Repeating: the earliest end after now among the windows that start on a ticked day; a window
  // may run up to a week past its start day.
  for (int back = -7; back <= 7; ++back) {
    const TDateTime day = IncDay(today, back);
    if (e.WeekDays[static_cast<size_t>(BroadcastWeekDayFlag(day) - 1)] != 0 && endOf(day) > now)
      return FormatDateTime("yyyymmdd", IncDay(day, e.EndDayOffset));
  }
  return "";
}

int StartDueBroadcasts(TDateTime now) {
  const std::string day = FormatDateTime("yyyymmdd", now);
  if (day != scheduleDay) {
    scheduleDay = day;
    RebuildLiveBroadcastLists(now);
  }
  int started = 0;
  for (const std::string& item : TodayBroadcastList.Snapshot()) {
    const int b = StrToIntDef(item, 0);
    if (b < 1 || b > LiveBroadcastCount) continue;
    const TLiveBroadcaseInfo& e = LiveBroadcasts.Item(b);
    // Checked afresh because the entry may have changed since the list was built for the day.
    if (!BroadcastDueToday(e, now) || e.Status != 0 || !InBroadcastWindow(e, now)) continue;
    std::string& last = scheduleStarted[e.Id];
    if (last == day) continue;
    // Noted before the start is tried, so a start that fails is not repeated that day.
    last = day;
    if (StartBroadcastRecording(b, now) > 0) ++started;
  }
  return started;
}

void ResetBroadcastSchedule() {
  // Both go together: the next StartDueBroadcasts rebuilds the list and may start a broadcast
  // again while its window is open.
  scheduleStarted.clear();
  scheduleDay.clear();
}
