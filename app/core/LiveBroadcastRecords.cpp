#include "app/core/LiveBroadcastRecords.h"

#include <algorithm>

#include "app/core/InterfaceTexts.h"
#include "app/core/TaskList.h"

int MaxLiveBroadcastId() {
  int32_t m = 0;
  const int n = LiveBroadcastCount;
  for (int i = 1; i <= n; ++i) m = std::max(m, LiveBroadcasts.Item(i).Id);
  return m;
}

int FindStreamEntry(const std::string& url, int groupId) {
  const int n = LiveBroadcastCount;
  for (int i = 1; i <= n; ++i) {
    const TLiveBroadcaseInfo& e = LiveBroadcasts.Item(i);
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
    const size_t end = std::min(text.find('"', i), text.size());
    r += '"';
    r.append(text, i, end - i);
    r += '"';
    i = end;
  }
  return r;
}

}  // namespace

std::string BuildRuleDatePattern(const std::array<TUrlRuleDatePart, 3>& parts) {
  static const char kLetters[] = {'Y', 'M', 'D'};
  std::string r;
  for (const TUrlRuleDatePart& p : parts) {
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
  return e.UrlRulePrefix + FormatDateTime(BuildRuleDatePattern(e.UrlRuleDateParts), d) + e.UrlRuleSuffix;
}

std::string MakeLiveBroadcastUrl(int index) { return MakeLiveBroadcastUrl(index, Now()); }

int BroadcastWeekDayFlag(TDateTime day) {
  // DayOfWeek: 1 Sunday .. 7 Saturday.
  const int dow = DayOfWeek(day);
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
  if (FindStreamEntry(url, former.Id) > 0) return 0;
  TLiveBroadcaseInfo n;
  n.Kind = 1;
  n.ParentId = former.Id;
  n.Id = MaxLiveBroadcastId() + 1;
  n.Name = url;
  n.URL = url;
  n.SaveFolder = former.SaveFolder;
  n.ThreadCount = std::max<int32_t>(former.ThreadCount, 1);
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
    if (BroadcastDueToday(e, now)) TodayBroadcastList.Add(IntToStr(i));
  }
}

void InstallLiveBroadcastRecords() {
  SetLiveBroadcastsLoadedHook([] { RebuildLiveBroadcastLists(Now()); });
}
