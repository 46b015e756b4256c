/*
 * Builds the category table and answers questions about it: where an id stands, how many finished
 * tasks it has, which items a combo shows and where its files are saved. CategoryIndexById turns
 * an id into a position, which is one more than the vector index, so callers test for 0 and then
 * subtract 1. Deleted records stay in the table, so a walk over it has to test DeleteMark unless
 * it wants them too. Tasks refer to their category by its id written as text.
 */
#include "app/core/Categories.h"

#include <charconv>
#include <functional>
#include <set>

#include "app/core/TaskStore.h"
#include "app/core/TaskView.h"
#include "platform/Messages.h"

TCategoryTable FileCategories;
const TCountView<TCategoryTable> CategoryCount(FileCategories);
std::vector<int32_t> CategoryComboMap;
std::vector<int32_t> CategoryDeleteList;
int32_t CategoryDeleteCount = 0;

namespace {

VKFileCategory Fixed(int id, int parent, uint8_t kind, const char* key, const char* name) {
  VKFileCategory c;
  c.CategoryId = id;
  c.ParentCategoryId = parent;
  c.GroupKind = kind;
  c.FixedKey = key;
  c.DisplayName = name;
  return c;
}

// The whole text must be a number: "31" passes, "31a" fails because parsing stops before its end,
// and so does an empty text.
bool KeyToInt(const std::string& s, int& v) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

}  // namespace

// Clearing the table drops the user categories too, and positions taken earlier no longer hold.
void CreateDefaultCategories() {
  // The tree: the state categories under Unfinished, Downloaded (the root of the user
  // categories), the history days under History, then the recycle bin and the page categories.
  FileCategories.clear();
  FileCategories.push_back(Fixed(ciUnfinished, 0, gkStates, "UNFINISH", "Unfinished"));
  FileCategories.push_back(Fixed(ciNormal, ciUnfinished, gkStates, "NORMAL", "Stopped"));
  FileCategories.push_back(Fixed(ciDownloading, ciUnfinished, gkStates, "DOWNLOADING", "Downloading"));
  FileCategories.push_back(Fixed(ciMerging, ciUnfinished, gkStates, "MERGING", "Merging"));
  FileCategories.push_back(Fixed(ciQueue, ciUnfinished, gkStates, "QUEUE", "Queued"));
  FileCategories.push_back(Fixed(ciScheduled, ciUnfinished, gkStates, "SCHEDULED", "Scheduled"));
  FileCategories.push_back(Fixed(ciError, ciUnfinished, gkStates, "ERROR", "Error"));
  // This record has id 30 but stands at position 8, so ids and positions must not be mixed.
  FileCategories.push_back(Fixed(ciDownloaded, 0, gkDownloaded, "DOWNLOADED", "Downloaded"));
  FileCategories.push_back(Fixed(ciHistory, 0, gkHistory, "HISTORY", "History"));
  FileCategories.push_back(Fixed(ciToday, ciHistory, gkHistory, "TODAY", "Today"));
  FileCategories.push_back(Fixed(ciYesterday, ciHistory, gkHistory, "YESTERDAY", "Yesterday"));
  FileCategories.push_back(Fixed(ciLastWeek, ciHistory, gkHistory, "LASTWEEK", "Last Week"));
  FileCategories.push_back(Fixed(ciDeleted, 0, gkRecycle, "DELETED", "Recycle Bin"));
  FileCategories.push_back(Fixed(ciLiveStream, 0, gkLive, "LiveStream", "Live Stream"));
  FileCategories.push_back(Fixed(ciNetSearch, 0, gkSearch, "NetSearch", "Net Search"));
  FileCategories.push_back(Fixed(ciOffline, 0, gkOffline, "Offline Project", "Offline Project"));
  FileCategories.push_back(Fixed(ciPodcast, 0, gkPodcast, "Podcast", "Podcast"));
  FileCategories.push_back(Fixed(ciRssReader, 0, gkRss, "RSS Reader", "RSS Reader"));
  FileCategories.push_back(Fixed(ciHarvo, 0, gkRobot, "Harvo", "Harvo"));
}

int CategoryIndexById(int id) {
  for (size_t p = 0; p < FileCategories.size(); ++p)
    if (FileCategories[p].DeleteMark == 0 && FileCategories[p].CategoryId == id) return static_cast<int>(p) + 1;
  return 0;
}

int MaxCategoryId() {
  int m = 0;
  // Deleted records count too, so the maximum plus one is an unused id. The default tree gives 30,
  // just below ciFirstUser.
  for (const auto& c : FileCategories) m = std::max(m, c.CategoryId);
  return m;
}

int CountFinishedTasksInCategory(int id) {
  // CategoryText is compared as text, so only the plain decimal form of the id matches.
  const std::string key = std::to_string(id);
  int n = 0;
  for (auto& t : Tasks)
    if (t.State == tsFinished && t.CheckMode != 2 && t.CategoryText == key) ++n;
  return n;
}

void UpdateCategoryCounts(int id) {
  // The id is captured by value, so the work does not rely on this call's frame.
  auto run = [id] {
    for (auto& c : FileCategories) {
      if (c.DeleteMark != 0) continue;
      // Each matching category costs a full pass over the tasks, which makes id 0 the expensive
      // case.
      if (id == 0 ? c.CategoryId >= ciDownloaded : c.CategoryId == id)
        c.FinishedCount = CountFinishedTasksInCategory(c.CategoryId);
    }
    RepaintCategoryTree();
  };
  RunOnMainThread(run);
}

std::vector<std::string> FillCategoryComboMap() {
  CategoryComboMap.clear();
  std::vector<std::string> items;
  std::set<int> seen;
  // Both lists grow together, so item k belongs to position CategoryComboMap[k]. With one user
  // category appended to the 19 default records, directly below Downloaded, the map is 8, 20 and
  // the second text starts with two blanks. Children of a deleted category are not reached.
  std::function<void(int, int)> add = [&](int pos, int depth) {
    const VKFileCategory& c = FileCategories[pos - 1];
    if (!seen.insert(c.CategoryId).second) return;  // a broken parent chain must not loop
    CategoryComboMap.push_back(pos);
    items.push_back(std::string(2 * depth, ' ') + c.DisplayName);
    for (size_t p = 0; p < FileCategories.size(); ++p) {
      const VKFileCategory& ch = FileCategories[p];
      if (ch.DeleteMark == 0 && ch.ParentCategoryId == c.CategoryId && ch.CategoryId >= ciFirstUser)
        add(static_cast<int>(p) + 1, depth + 1);
    }
  };
  const int root = CategoryIndexById(ciDownloaded);
  if (root > 0) add(root, 0);
  return items;
}

std::string CategoryFolderOfKey(const std::string& categoryKey) {
  int id = 0;
  if (!KeyToInt(categoryKey, id) || id < ciFirstUser) return "";
  // The key of a deleted category finds position 0 and so gives the empty folder.
  const int p = CategoryIndexById(id);
  return p > 0 ? FileCategories[p - 1].FolderPath : "";
}
