#include "app/core/TaskListSections.h"

#include "app/core/TaskListFields.h"

namespace tasklist {

template <typename IO, RecordOf<TUrlRuleDatePart> R>
void Fields(IO& io, R& p) {
  io.U8(p.PartKind);
  io.U8(p.PartLength);
  io.Str(p.Separator);
}

// The password is already in its protected form here (see TaskList.cpp).
template <typename IO, RecordOf<TLiveBroadcastFileRecord> R>
void Fields(IO& io, R& e) {
  io.U8(e.Kind);
  io.I32(e.ParentId);
  io.I32(e.Id);
  io.Str(e.Name);
  io.Str(e.URL);
  io.Str(e.Comment);
  if (io.Stored(23)) io.U8(e.ContinueUntilStopped);
  io.I32(e.ThreadCount);
  io.Str(e.SpareText);
  io.Str(e.StartTime);
  io.Str(e.EndTime);
  io.I32(e.EndDayOffset);
  io.Str(e.OnceDate);
  io.U8(e.ScheduleMode);
  io.U8(e.LimitOn);
  io.U8(e.SizeLimitOn);
  io.I32(e.SizeLimit);
  io.U8(e.TimeLimitOn);
  io.I32(e.TimeLimit);
  io.U8(e.SpareFlag1);
  io.U8(e.Status);
  for (auto& d : e.WeekDays) io.U8(d);
  io.I32(e.RecordCount);
  io.Str(e.SaveFolder);
  io.Str(e.FileName);
  io.I32(e.RecordTally);
  io.U8(e.SpareFlag2);
  io.U8(e.SpareFlag3);
  io.U8(e.StreamKind);
  io.U8(e.UseAuthentication);
  io.Str(e.AuthName);
  io.Str(e.AuthPassword);
  io.U8(e.UrlRuleOn);
  io.Str(e.UrlRulePrefix);
  io.Str(e.UrlRuleSuffix);
  io.U8(e.SpareFlag4);
  for (auto& p : e.UrlRuleDatePart) Fields(io, p);
  io.I32(e.DateOffset);
  io.U8(e.Favourite);
}

template <typename IO, RecordOf<TRssItemFileRecord> R>
void Fields(IO& io, R& it) {
  io.U8(it.State);
  io.Str(it.Title);
  io.Str(it.PubDate);
  io.Str(it.Author);
  io.Str(it.Description);
  io.Str(it.Link);
}

// The feed's own fields; the count of its items and the items follow (deleted ones left out).
template <typename IO, RecordOf<TRssFeedFileRecord> R>
void Fields(IO& io, R& f) {
  io.I32(f.Id);
  io.I32(f.ParentId);
  io.U8(f.Kind);
  io.U8(f.State);
  io.Str(f.Name);
  io.Str(f.Url);
  io.Str(f.Comment);
}

namespace {

TLiveBroadcastFileRecord ReadLiveEntry(TBinReader& r, int version) {
  TLiveBroadcastFileRecord e;
  ReadRecord(r, e, version);
  if (version < 8) {
    // Wrapping addition: a hostile id near the limit must not overflow.
    e.Id = static_cast<int32_t>(static_cast<uint32_t>(e.Id) + 10u);
    if (e.ParentId == 0 || e.ParentId == 1) e.ParentId += 10;
  }
  if (version < 22) e.ThreadCount = 1;
  return e;
}

}  // namespace

void WriteLiveBroadcastSection(TBinWriter& w, const std::vector<TLiveBroadcastFileRecord>& entries) {
  size_t start = w.Size();
  w.Tag(".LBI");
  w.Zeros(kLiveSectionHeaderSize - 4);
  uint32_t count = 0;
  for (const TLiveBroadcastFileRecord& e : entries) {
    if (e.Status == 3) continue;
    WriteRecord(w, e);
    ++count;
  }
  w.PatchU32(start + 12, count);
}

std::vector<TLiveBroadcastFileRecord> ReadLiveBroadcastSection(TBinReader& r, int version) {
  TBinReader header = r.Sub(kLiveSectionHeaderSize, "live broadcast section header");
  header.ExpectTag(".LBI");
  header.Skip(8);  // bytes 4..11 carry nothing
  int32_t count = header.I32();
  const size_t minBytes = MinRecordBytesOf<TLiveBroadcastFileRecord>(version);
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
    WriteRecord(w, f);
    size_t itemsAt = w.Size();
    w.U32(0);
    uint32_t items = 0;
    for (const TRssItemFileRecord& it : f.Items) {
      if (it.State == 4) continue;
      WriteRecord(w, it);
      ++items;
    }
    w.PatchU32(itemsAt, items);
    ++count;
  }
  w.PatchU32(countAt, count);
}

std::vector<TRssFeedFileRecord> ReadRssSection(TBinReader& r) {
  // A feed without items: its own fields and the item count.
  uint32_t count = r.Count(MinRecordBytes<TRssFeedFileRecord>() + 4, "RSS feeds");
  std::vector<TRssFeedFileRecord> feeds;
  feeds.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    TRssFeedFileRecord f;
    ReadRecord(r, f);
    uint32_t items = r.Count(MinRecordBytes<TRssItemFileRecord>(), "RSS items");
    f.Items.reserve(items);
    for (uint32_t k = 0; k < items; ++k) {
      TRssItemFileRecord it;
      ReadRecord(r, it);
      f.Items.push_back(std::move(it));
    }
    feeds.push_back(std::move(f));
  }
  return feeds;
}

}  // namespace tasklist
