/*
 * Keeps the RSS groups and feeds in one flat list, where ParentId ties a record to the Id of its
 * group. Callers name a record by its 1-based index, and a deleted one keeps its place, so other
 * indexes stay right. A refresh begins in RefreshRssFeed, which makes a download task carrying the
 * feed's index; the reading comes back through TakeRssFeedRead and MergeRssItems, which store what
 * is new, set SavePending and call the page's hook.
 */
#include "app/core/RssFeeds.h"

#include <algorithm>
#include <unordered_set>

#include "app/core/PodcastPublic.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "platform/Strings.h"

TRssViewHooks RssViewHooks;
int32_t CurrentRssFeed = 0;

namespace {

// There is no range check here, so callers test the index first. The reference goes stale once
// RssFeeds grows.
TRssFeedInfo& Record(int index) { return RssFeeds[index - 1]; }

}  // namespace

void EnsureRssRoot() {
  if (RssFeeds.empty()) RssFeeds.emplace_back();
  // The count is taken from the list even when the root exists, so the two agree afterwards.
  RssFeedCount = static_cast<int32_t>(RssFeeds.size());
}

int32_t MaxRssFeedId() {
  int32_t m = 0;
  for (const TRssFeedInfo& f : RssFeeds) m = std::max(m, f.Id);
  return m;
}

bool ValidRssRecord(int index) {
  // The order matters: Record may be read only after both bounds have passed.
  return index >= 1 && index <= RssFeedCount && index <= static_cast<int>(RssFeeds.size()) &&
         Record(index).State != 4;
}

bool IsRssFeed(int index) { return ValidRssRecord(index) && Record(index).Kind == 1; }

bool RssItemExists(int feedIndex, std::string_view title, std::string_view date) {
  if (feedIndex < 1 || feedIndex > static_cast<int>(RssFeeds.size())) return false;
  for (const TRssDetailInfo& d : Record(feedIndex).Items)
    if (SameText(d.Title, title) && SameText(d.PubDate, date)) return true;
  return false;
}

std::vector<int> RssChildRecords(int32_t parentId) {
  std::vector<int> out;
  const int n = std::min<int>(RssFeedCount, static_cast<int>(RssFeeds.size()));
  // Starting at 2 keeps the root out of the result whatever its ParentId holds.
  for (int i = 2; i <= n; ++i) {
    const TRssFeedInfo& f = Record(i);
    if (f.State != 4 && f.ParentId == parentId) out.push_back(i);
  }
  return out;
}

std::vector<int> RssFeedItemIndexes(int feedIndex) {
  std::vector<int> out;
  if (!ValidRssRecord(feedIndex)) return out;
  const TRssFeedInfo& f = Record(feedIndex);
  // The smaller of the two counts keeps a too large ItemCount from reading past the end.
  const int n = std::min<int>(f.ItemCount, static_cast<int>(f.Items.size()));
  for (int k = 1; k <= n; ++k)
    if (f.Items[k - 1].State != 4) out.push_back(k);
  return out;
}

int AddRssRecord(uint8_t kind, int32_t parentId, const std::string& name, const std::string& url,
                 const std::string& comment) {
  EnsureRssRoot();
  TRssFeedInfo f;
  f.Id = MaxRssFeedId() + 1;
  f.ParentId = parentId;
  f.Kind = kind;
  f.Name = name;
  f.Url = url;
  f.Comment = comment;
  RssFeeds.push_back(std::move(f));
  RssFeedCount = static_cast<int32_t>(RssFeeds.size());
  SavePending = 1;
  // The count after appending is the new record's index: on an empty list the root takes 1 and
  // this record 2.
  return RssFeedCount;
}

int MergeRssItems(int feedIndex, const std::vector<TRssDetailInfo>& items) {
  if (!IsRssFeed(feedIndex)) return 0;
  TRssFeedInfo& f = Record(feedIndex);
  // Entries beyond ItemCount go first, because the count is later set to the list's size and would
  // bring them back.
  f.Items.resize(std::clamp<size_t>(f.ItemCount, 0, f.Items.size()));
  // The items held (deleted ones too) by title and date, as RssItemExists compares them.
  auto key = [](const TRssDetailInfo& d) { return LowerCase(d.Title) + '\0' + LowerCase(d.PubDate); };
  // The zero byte in the key keeps title "ab" with date "c" apart from "a" with "bc".
  std::unordered_set<std::string> held;
  held.reserve(f.Items.size() + items.size());
  for (const TRssDetailInfo& d : f.Items) held.insert(key(d));
  int added = 0;
  for (const TRssDetailInfo& d : items) {
    // Insertion fails for a key already present, so a repeat within the reading itself is dropped
    // too.
    if (!held.insert(key(d)).second) continue;
    TRssDetailInfo n = d;
    n.State = 0;
    n.Author.clear();
    f.Items.push_back(std::move(n));
    ++added;
  }
  f.ItemCount = static_cast<int32_t>(f.Items.size());
  if (added > 0) SavePending = 1;
  // Called even when nothing was added, so a name changed by TakeRssFeedRead is repainted as well.
  NotifyRssFeedChanged(feedIndex);
  return added;
}

int TakeRssFeedRead(int feedIndex, const TRssFeedRead& read) {
  if (!IsRssFeed(feedIndex)) return 0;
  TRssFeedInfo& f = Record(feedIndex);
  if (!read.FeedTitle.empty() && f.Name != read.FeedTitle) {
    f.Name = read.FeedTitle;
    SavePending = 1;
  }
  return MergeRssItems(feedIndex, read.Items);
}

std::string RssFeedRefreshText(int feedIndex) {
  if (!IsRssFeed(feedIndex)) return "";
  // The latest refresh is the feed's download task made last.
  int latest = 0;
  const int n = TaskCount;
  for (int i = 1; i <= n; ++i) {
    const DownTaskInfo& t = Task(i);
    // The highest TaskId wins, not the last place in the list: of 12, 40 and 31 it is 40.
    if (t.State != tsDeleted && t.CategoryText == "17" && t.FeedIndex == feedIndex &&
        (latest == 0 || t.TaskId > Task(latest).TaskId))
      latest = i;
  }
  if (latest == 0) return "";
  const DownTaskInfo& t = Task(latest);
  const int32_t s = t.State;
  if (s == tsRunning || s == tsWaiting || s == tsQueued) return "Refreshing";
  if (s == tsError) return TaskFailureText(latest);
  return s == tsFinished ? t.FeedReadText : "";
}

void NotifyRssFeedChanged(int feedIndex) {
  // Calling an empty std::function would throw, hence the test.
  if (RssViewHooks.ItemsChanged) RssViewHooks.ItemsChanged(feedIndex);
}

std::string RssRecordText(int index) {
  if (index < 1 || index > static_cast<int>(RssFeeds.size())) return "";
  const TRssFeedInfo& f = Record(index);
  if (f.Kind != 1) return f.Name;
  // ItemCount includes deleted items.
  return (f.Name.empty() ? std::string("[Empty]") : f.Name) + " (" + std::to_string(f.ItemCount) + ")";
}

std::string RssRecordHint(int index) {
  if (index < 1 || index > static_cast<int>(RssFeeds.size())) return "";
  const TRssFeedInfo& f = Record(index);
  if (f.Kind != 1) return "Name: " + f.Name;
  const std::string refresh = RssFeedRefreshText(index);
  return "Name: " + f.Name + "\r\nURL: " + f.Url + (refresh.empty() ? "" : "\r\n" + refresh);
}

TRssMenuState RssMenuState(bool hasNode, int index, const TRssMenuState& previous) {
  if (!hasNode) return TRssMenuState{};
  if (index < 1) return previous;
  TRssMenuState s;
  // A feed gets only Delete and Properties, a group all four entries, the root only the two add
  // entries.
  const bool feed = index <= static_cast<int>(RssFeeds.size()) && Record(index).Kind == 1;
  s.AddFeed = s.AddCategory = !feed;
  s.Delete = s.Properties = index != 1;
  return s;
}

int RefreshRssFeed(int feedIndex) {
  if (!IsRssFeed(feedIndex)) return 0;
  TAddTaskParams p;
  p.URL = Record(feedIndex).Url;
  p.CategoryKey = "17";
  p.Memo = "Rss Feeds Download";
  // RssFeedRefreshText finds the task again by this index.
  p.FeedIndex = feedIndex;
  p.Queue = true;
  return AddTaskIndex(p);
}

std::string CheckRssFeedUrl(const std::string& url) {
  const std::string u = Trim(url);
  if (u.empty()) return "Please input URL";
  if (ProtocolOfUrl(u) == -1) return "protocol error: now support HTTP/FTP/MMS/MMST/MMSU/RTSP/PNM";
  return "";
}
