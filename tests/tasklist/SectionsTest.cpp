// The live-broadcast and RSS sections of the task list file, byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "app/core/TaskListSections.h"

using namespace tasklist;

namespace {

std::string Hex(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

std::string Unhex(std::string h) {
  std::string out;
  std::string clean;
  for (char c : h)
    if (std::isxdigit(static_cast<unsigned char>(c))) clean += c;
  for (size_t i = 0; i + 1 < clean.size(); i += 2)
    out += static_cast<char>(std::stoi(clean.substr(i, 2), nullptr, 16));
  return out;
}

TLiveBroadcastFileRecord SampleBroadcast() {
  TLiveBroadcastFileRecord e;
  e.Kind = 1;
  e.ParentId = 1;
  e.Id = 0x0B;
  e.Name = "N";
  e.URL = "U";
  e.Comment = "C";
  e.ContinueUntilStopped = 1;
  e.ThreadCount = 2;
  e.SpareText = "";
  e.StartTime = "22:00:00";
  e.EndTime = "01:30:00";
  e.EndDayOffset = 1;
  e.OnceDate = "20110307";
  e.ScheduleMode = 2;
  e.LimitOn = 1;
  e.SizeLimitOn = 1;
  e.SizeLimit = 0x100;
  e.TimeLimitOn = 1;
  e.TimeLimit = 0x200;
  e.SpareFlag1 = 9;
  e.Status = 0;
  for (int i = 0; i < 7; ++i) e.WeekDays[i] = i % 2;
  e.RecordCount = 3;
  e.SaveFolder = "/s/";
  e.FileName = "f";
  e.RecordTally = 4;
  e.SpareFlag2 = 5;
  e.SpareFlag3 = 6;
  e.StreamKind = 4;
  e.UseAuthentication = 1;
  e.AuthName = "a";
  e.AuthPassword = "p";
  e.UrlRuleOn = 1;
  e.UrlRulePrefix = "P";
  e.UrlRuleSuffix = "S";
  e.SpareFlag4 = 7;
  e.UrlRuleDatePart[0] = {0, 4, "-"};
  e.UrlRuleDatePart[1] = {1, 2, "-"};
  e.UrlRuleDatePart[2] = {2, 2, ""};
  e.DateOffset = -1;
  e.Favourite = 1;
  return e;
}

// The section of SampleBroadcast as the file format lays it out, written out by hand.
const char* kSampleSectionHex =
    "2e4c4249 00000000 00000000 00000001 0000000000000000000000000000000000000000"  // header
    "01 00000001 0000000b 0001 4e 0001 55 0001 43"          // Kind ParentId Id Name URL Comment
    "01 00000002 0000"                                      // ContinueUntilStopped ThreadCount SpareText
    "0008 32323a30303a3030 0008 30313a33303a3030"           // StartTime EndTime
    "00000001 0008 3230313130333037"                        // EndDayOffset OnceDate
    "02 01 01 00000100 01 00000200"                         // ScheduleMode LimitOn SizeLimitOn SizeLimit TimeLimitOn TimeLimit
    "09 00 00010001000100 00000003"                         // SpareFlag1 Status WeekDays RecordCount
    "0003 2f732f 0001 66 00000004"                          // SaveFolder FileName RecordTally
    "05 06 04 01 0001 61 0001 70"                           // SpareFlag2 SpareFlag3 StreamKind UseAuthentication AuthName AuthPassword
    "01 0001 50 0001 53 07"                                 // UrlRuleOn Prefix Suffix SpareFlag4
    "00 04 0001 2d 01 02 0001 2d 02 02 0000"                // three date parts
    "ffffffff 01";                                          // DateOffset Favourite

}  // namespace

TEST(TaskListSections, LiveBroadcastSectionIsLaidOutFieldByField) {
  std::string b;
  TBinWriter w(b);
  WriteLiveBroadcastSection(w, {SampleBroadcast()});
  EXPECT_EQ(Hex(b), Hex(Unhex(kSampleSectionHex)));

  TBinReader r(b.data(), b.size());
  auto back = ReadLiveBroadcastSection(r, 24);
  EXPECT_TRUE(r.AtEnd());
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0], SampleBroadcast());
}

TEST(TaskListSections, DeletedBroadcastsAreLeftOutAndCounted) {
  TLiveBroadcastFileRecord gone = SampleBroadcast();
  gone.Status = 3;
  gone.Id = 12;
  TLiveBroadcastFileRecord group;
  group.Id = 13;
  group.Name = "G";
  std::string b;
  TBinWriter w(b);
  WriteLiveBroadcastSection(w, {SampleBroadcast(), gone, group});
  EXPECT_EQ(Hex(b.substr(12, 4)), "00000002");
  TBinReader r(b.data(), b.size());
  auto back = ReadLiveBroadcastSection(r, 24);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].Id, 11);
  EXPECT_EQ(back[1], group);
}

TEST(TaskListSections, EmptyLiveSectionIsItsHeaderAlone) {
  std::string b;
  TBinWriter w(b);
  WriteLiveBroadcastSection(w, {});
  EXPECT_EQ(b.size(), kLiveSectionHeaderSize);
  TBinReader r(b.data(), b.size());
  EXPECT_TRUE(ReadLiveBroadcastSection(r, 24).empty());
  EXPECT_TRUE(r.AtEnd());
}

TEST(TaskListSections, OlderVersionsReadByTheirRules) {
  // Version 22: no ContinueUntilStopped byte. Take the sample's bytes and drop it.
  std::string v23 = Unhex(kSampleSectionHex);
  size_t cusAt = kLiveSectionHeaderSize + 1 + 4 + 4 + 3 + 3 + 3;
  ASSERT_EQ(static_cast<unsigned char>(v23[cusAt]), 1);
  std::string v22 = v23;
  v22.erase(cusAt, 1);

  struct Case {
    int version;
    int32_t id, parentId, threadCount;
  } cases[] = {{22, 11, 1, 2}, {21, 11, 1, 1}, {7, 21, 11, 1}};
  for (const Case& c : cases) {
    TBinReader r(v22.data(), v22.size());
    auto back = ReadLiveBroadcastSection(r, c.version);
    ASSERT_EQ(back.size(), 1u) << c.version;
    EXPECT_TRUE(r.AtEnd()) << c.version;
    EXPECT_EQ(back[0].ContinueUntilStopped, 0) << c.version;
    EXPECT_EQ(back[0].Id, c.id) << c.version;
    EXPECT_EQ(back[0].ParentId, c.parentId) << c.version;
    EXPECT_EQ(back[0].ThreadCount, c.threadCount) << c.version;
    EXPECT_EQ(back[0].Favourite, 1) << c.version;
  }
}

TEST(TaskListSections, HostileLiveCountIsRefusedBeforeAllocating) {
  std::string b;
  TBinWriter w(b);
  WriteLiveBroadcastSection(w, {SampleBroadcast()});
  b[12] = '\x7f';  // count 0x7f000001
  TBinReader r(b.data(), b.size());
  EXPECT_THROW(ReadLiveBroadcastSection(r, 24), ETaskListFormat);
  std::string wrongTag = Unhex(kSampleSectionHex);
  wrongTag[1] = 'X';
  TBinReader r2(wrongTag.data(), wrongTag.size());
  EXPECT_THROW(ReadLiveBroadcastSection(r2, 24), ETaskListFormat);
}

TEST(TaskListSections, RssSectionIsLaidOutFieldByField) {
  TRssFeedFileRecord group{7, 0, 0, 0, "News", "", "c", {}};
  TRssFeedFileRecord feed{8, 7, 1, 0, "", "http://h/f", "", {}};
  feed.Items.push_back({0, "T", "D", "", "x", "L"});
  feed.Items.push_back({4, "gone", "", "", "", ""});
  feed.Items.push_back({0, "T2", "", "A", "", ""});
  TRssFeedFileRecord deleted{9, 0, 1, 4, "", "u", "", {}};

  std::string b;
  TBinWriter w(b);
  WriteRssSection(w, {group, deleted, feed});
  const char* expected =
      "00000002"
      "00000007 00000000 00 00 0004 4e657773 0000 0001 63 00000000"
      "00000008 00000007 01 00 0000 000a 687474703a2f2f682f66 0000 00000002"
      "00 0001 54 0001 44 0000 0001 78 0001 4c"
      "00 0002 5432 0000 0001 41 0000 0000";
  EXPECT_EQ(Hex(b), Hex(Unhex(expected)));

  TBinReader r(b.data(), b.size());
  auto back = ReadRssSection(r);
  EXPECT_TRUE(r.AtEnd());
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0], group);
  feed.Items.erase(feed.Items.begin() + 1);
  EXPECT_EQ(back[1], feed);
}

TEST(TaskListSections, HostileRssCountsAreRefused) {
  TRssFeedFileRecord feed{8, 0, 1, 0, "", "u", "", {{0, "T", "", "", "", ""}}};
  std::string b;
  TBinWriter w(b);
  WriteRssSection(w, {feed});
  for (size_t at : {size_t(0), size_t(4 + 4 + 4 + 1 + 1 + 2 + 3 + 2)}) {
    std::string bad = b;
    bad[at] = '\x10';  // a count in the hundreds of millions
    TBinReader r(bad.data(), bad.size());
    EXPECT_THROW(ReadRssSection(r), ETaskListFormat) << at;
  }
}
