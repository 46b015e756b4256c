// The live-broadcast and RSS sections of the task list file, byte for byte as the file format
// fixes them, over records that hold exactly the stored fields. TaskList.cpp turns the entries
// of LiveBroadcasts and RssFeeds into these and back; fields that are not stored (run-time
// counters, texts rebuilt after loading) are not here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/core/TaskListCodec.h"

namespace tasklist {

// One date part of a broadcast's URL rule.
struct TUrlRuleDatePart {
  uint8_t PartKind = 0;    // 0 year, 1 month, 2 day, 3 empty
  uint8_t PartLength = 0;  // letters of the part in the pattern
  std::string Separator;   // text written after the part
  bool operator==(const TUrlRuleDatePart&) const = default;
};

// The stored fields of one live-broadcast entry (group or broadcast).
struct TLiveBroadcastFileRecord {
  uint8_t Kind = 0;  // 0 group, 1 broadcast
  int32_t ParentId = 0;
  int32_t Id = 0;
  std::string Name;
  std::string URL;
  std::string Comment;
  uint8_t ContinueUntilStopped = 0;  // in files of version 23 and later
  int32_t ThreadCount = 0;
  std::string SpareText;
  std::string StartTime;
  std::string EndTime;
  int32_t EndDayOffset = 0;
  std::string OnceDate;
  uint8_t ScheduleMode = 0;
  uint8_t LimitOn = 0;
  uint8_t SizeLimitOn = 0;
  int32_t SizeLimit = 0;
  uint8_t TimeLimitOn = 0;
  int32_t TimeLimit = 0;
  uint8_t SpareFlag1 = 0;
  uint8_t Status = 0;  // 3 = deleted: never written
  uint8_t WeekDays[7] = {};
  int32_t RecordCount = 0;
  std::string SaveFolder;
  std::string FileName;
  int32_t RecordTally = 0;
  uint8_t SpareFlag2 = 0;
  uint8_t SpareFlag3 = 0;
  uint8_t StreamKind = 0;
  uint8_t UseAuthentication = 0;
  std::string AuthName;
  std::string AuthPassword;  // in the file: the protected form (see TaskList.cpp)
  uint8_t UrlRuleOn = 0;
  std::string UrlRulePrefix;
  std::string UrlRuleSuffix;
  uint8_t SpareFlag4 = 0;
  TUrlRuleDatePart UrlRuleDatePart[3];
  int32_t DateOffset = 0;
  uint8_t Favourite = 0;
  bool operator==(const TLiveBroadcastFileRecord&) const = default;
};

// One item of an RSS feed.
struct TRssItemFileRecord {
  uint8_t State = 0;  // 0 new, 4 deleted: never written
  std::string Title;
  std::string PubDate;
  std::string Author;
  std::string Description;
  std::string Link;
  bool operator==(const TRssItemFileRecord&) const = default;
};

// One RSS group or feed with its items (the root record is never one of these).
struct TRssFeedFileRecord {
  int32_t Id = 0;
  int32_t ParentId = 0;
  uint8_t Kind = 0;   // 0 group, 1 feed
  uint8_t State = 0;  // 0 normal, 4 deleted: never written
  std::string Name;
  std::string Url;
  std::string Comment;
  std::vector<TRssItemFileRecord> Items;
  bool operator==(const TRssFeedFileRecord&) const = default;
};

// Bytes of the live-broadcast section header; the entry count stands at bytes 12..15.
constexpr size_t kLiveSectionHeaderSize = 36;

// Writes the ".LBI" section: its header and every entry whose Status is not 3, in order.
void WriteLiveBroadcastSection(TBinWriter& w, const std::vector<TLiveBroadcastFileRecord>& entries);
// Reads the section of a file of the given format version. Files before version 23 have no
// ContinueUntilStopped byte; before version 22 every ThreadCount reads as 1; before version 8
// Id is raised by 10 and ParentId by 10 when it is 0 or 1 (the ten built-in entries were not
// counted then).
std::vector<TLiveBroadcastFileRecord> ReadLiveBroadcastSection(TBinReader& r, int version);

// Writes the RSS section: the count of feeds whose State is not 4, then each of them with the
// count of its items whose State is not 4 and those items.
void WriteRssSection(TBinWriter& w, const std::vector<TRssFeedFileRecord>& feeds);
std::vector<TRssFeedFileRecord> ReadRssSection(TBinReader& r);

}  // namespace tasklist
