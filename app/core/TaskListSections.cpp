#include "app/core/TaskListSections.h"

namespace tasklist {

namespace {

// The fewest bytes one stored entry takes (every string empty), with and without the
// ContinueUntilStopped byte; bounds the entry count read from a file.
constexpr size_t kMinLiveEntryBytes = 96;
constexpr size_t kMinLiveEntryBytesBefore23 = 95;
// Id, ParentId, Kind, State, three empty strings and the item count.
constexpr size_t kMinRssFeedBytes = 20;
// State and five empty strings.
constexpr size_t kMinRssItemBytes = 11;

void WriteLiveEntry(TBinWriter& w, const TLiveBroadcastFileRecord& e) {
  w.U8(e.Kind);
  w.I32(e.ParentId);
  w.I32(e.Id);
  w.Str(e.Name);
  w.Str(e.URL);
  w.Str(e.Comment);
  w.U8(e.ContinueUntilStopped);
  w.I32(e.ThreadCount);
  w.Str(e.SpareText);
  w.Str(e.StartTime);
  w.Str(e.EndTime);
  w.I32(e.EndDayOffset);
  w.Str(e.OnceDate);
  w.U8(e.ScheduleMode);
  w.U8(e.LimitOn);
  w.U8(e.SizeLimitOn);
  w.I32(e.SizeLimit);
  w.U8(e.TimeLimitOn);
  w.I32(e.TimeLimit);
  w.U8(e.SpareFlag1);
  w.U8(e.Status);
  for (uint8_t d : e.WeekDays) w.U8(d);
  w.I32(e.RecordCount);
  w.Str(e.SaveFolder);
  w.Str(e.FileName);
  w.I32(e.RecordTally);
  w.U8(e.SpareFlag2);
  w.U8(e.SpareFlag3);
  w.U8(e.StreamKind);
  w.U8(e.UseAuthentication);
  w.Str(e.AuthName);
  w.Str(e.AuthPassword);
  w.U8(e.UrlRuleOn);
  w.Str(e.UrlRulePrefix);
  w.Str(e.UrlRuleSuffix);
  w.U8(e.SpareFlag4);
  for (const TUrlRuleDatePart& p : e.UrlRuleDatePart) {
    w.U8(p.PartKind);
    w.U8(p.PartLength);
    w.Str(p.Separator);
  }
  w.I32(e.DateOffset);
  w.U8(e.Favourite);
}

TLiveBroadcastFileRecord ReadLiveEntry(TBinReader& r, int version) {
  TLiveBroadcastFileRecord e;
  e.Kind = r.U8();
  e.ParentId = r.I32();
  e.Id = r.I32();
  e.Name = r.Str();
  e.URL = r.Str();
  e.Comment = r.Str();
  if (version >= 23) e.ContinueUntilStopped = r.U8();
  e.ThreadCount = r.I32();
  e.SpareText = r.Str();
  e.StartTime = r.Str();
  e.EndTime = r.Str();
  e.EndDayOffset = r.I32();
  e.OnceDate = r.Str();
  e.ScheduleMode = r.U8();
  e.LimitOn = r.U8();
  e.SizeLimitOn = r.U8();
  e.SizeLimit = r.I32();
  e.TimeLimitOn = r.U8();
  e.TimeLimit = r.I32();
  e.SpareFlag1 = r.U8();
  e.Status = r.U8();
  for (uint8_t& d : e.WeekDays) d = r.U8();
  e.RecordCount = r.I32();
  e.SaveFolder = r.Str();
  e.FileName = r.Str();
  e.RecordTally = r.I32();
  e.SpareFlag2 = r.U8();
  e.SpareFlag3 = r.U8();
  e.StreamKind = r.U8();
  e.UseAuthentication = r.U8();
  e.AuthName = r.Str();
  e.AuthPassword = r.Str();
  e.UrlRuleOn = r.U8();
  e.UrlRulePrefix = r.Str();
  e.UrlRuleSuffix = r.Str();
  e.SpareFlag4 = r.U8();
  for (TUrlRuleDatePart& p : e.UrlRuleDatePart) {
    p.PartKind = r.U8();
    p.PartLength = r.U8();
    p.Separator = r.Str();
  }
  e.DateOffset = r.I32();
  e.Favourite = r.U8();

  if (version < 8) {
    // Wrapping addition: a hostile id near the limit must not overflow.
    e.Id = static_cast<int32_t>(static_cast<uint32_t>(e.Id) + 10u);
    if (e.ParentId == 0 || e.ParentId == 1) e.ParentId += 10;
  }
  if (version < 22) e.ThreadCount = 1;
  return e;
}

void WriteRssItem(TBinWriter& w, const TRssItemFileRecord& it) {
  w.U8(it.State);
  w.Str(it.Title);
  w.Str(it.PubDate);
  w.Str(it.Author);
  w.Str(it.Description);
  w.Str(it.Link);
}

}  // namespace

void WriteLiveBroadcastSection(TBinWriter& w, const std::vector<TLiveBroadcastFileRecord>& entries) {
  size_t start = w.Size();
  w.Tag(".LBI");
  w.Zeros(kLiveSectionHeaderSize - 4);
  uint32_t count = 0;
  for (const TLiveBroadcastFileRecord& e : entries) {
    if (e.Status == 3) continue;
    WriteLiveEntry(w, e);
    ++count;
  }
  w.PatchU32(start + 12, count);
}

std::vector<TLiveBroadcastFileRecord> ReadLiveBroadcastSection(TBinReader& r, int version) {
  TBinReader header = r.Sub(kLiveSectionHeaderSize, "live broadcast section header");
  header.ExpectTag(".LBI");
  header.Skip(8);  // bytes 4..11 carry nothing
  int32_t count = header.I32();
  size_t minBytes = version >= 23 ? kMinLiveEntryBytes : kMinLiveEntryBytesBefore23;
  if (count < 0 || static_cast<uint64_t>(count) > r.Remaining() / minBytes)
    r.Fail("count of live broadcasts larger than the file");
  std::vector<TLiveBroadcastFileRecord> entries;
  entries.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) entries.push_back(ReadLiveEntry(r, version));
  return entries;
}

void WriteRssSection(TBinWriter& w, const std::vector<TRssFeedFileRecord>& feeds) {
  size_t countAt = w.Size();
  w.U32(0);
  uint32_t count = 0;
  for (const TRssFeedFileRecord& f : feeds) {
    if (f.State == 4) continue;
    w.I32(f.Id);
    w.I32(f.ParentId);
    w.U8(f.Kind);
    w.U8(f.State);
    w.Str(f.Name);
    w.Str(f.Url);
    w.Str(f.Comment);
    size_t itemsAt = w.Size();
    w.U32(0);
    uint32_t items = 0;
    for (const TRssItemFileRecord& it : f.Items) {
      if (it.State == 4) continue;
      WriteRssItem(w, it);
      ++items;
    }
    w.PatchU32(itemsAt, items);
    ++count;
  }
  w.PatchU32(countAt, count);
}

std::vector<TRssFeedFileRecord> ReadRssSection(TBinReader& r) {
  uint32_t count = r.Count(kMinRssFeedBytes, "RSS feeds");
  std::vector<TRssFeedFileRecord> feeds;
  feeds.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    TRssFeedFileRecord f;
    f.Id = r.I32();
    f.ParentId = r.I32();
    f.Kind = r.U8();
    f.State = r.U8();
    f.Name = r.Str();
    f.Url = r.Str();
    f.Comment = r.Str();
    uint32_t items = r.Count(kMinRssItemBytes, "RSS items");
    f.Items.reserve(items);
    for (uint32_t k = 0; k < items; ++k) {
      TRssItemFileRecord it;
      it.State = r.U8();
      it.Title = r.Str();
      it.PubDate = r.Str();
      it.Author = r.Str();
      it.Description = r.Str();
      it.Link = r.Str();
      f.Items.push_back(std::move(it));
    }
    feeds.push_back(std::move(f));
  }
  return feeds;
}

}  // namespace tasklist
