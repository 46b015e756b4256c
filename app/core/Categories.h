// The category table: the fixed categories of the tree and the user's own (ids from 31 up, below
// Downloaded = 30). Records are never removed, so ids stay unique; a deleted record keeps its
// place with DeleteMark set. The table belongs to the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/core/StableArray.h"
#include "app/core/TaskTypes.h"

// Fixed category ids.
enum : int32_t {
  ciUnfinished = 1,
  ciNormal = 2,
  ciDownloading = 3,
  ciMerging = 4,
  ciQueue = 5,
  ciScheduled = 6,
  ciError = 7,
  ciHistory = 8,
  ciToday = 9,
  ciYesterday = 10,
  ciLastWeek = 11,
  ciDeleted = 12,
  ciLiveStream = 13,
  ciNetSearch = 14,
  ciOffline = 15,
  ciPodcast = 16,
  ciRssReader = 17,
  ciHarvo = 18,
  ciDownloaded = 30,
  ciFirstUser = 31,
};

// The table; position p (1-based) is FileCategories[p - 1].
struct TCategoryTable : std::vector<VKFileCategory> {
  int32_t Count() const { return static_cast<int32_t>(size()); }
};
extern TCategoryTable FileCategories;
extern const TCountView<TCategoryTable> CategoryCount;
// For each item of the last filled category combo, the 1-based position of its record.
extern std::vector<int32_t> CategoryComboMap;
// The 1-based positions gathered for one deletion by the category delete dialog.
extern std::vector<int32_t> CategoryDeleteList;
extern int32_t CategoryDeleteCount;

// Replaces the table with the default tree of fixed categories.
void CreateDefaultCategories();
// 1-based position of the live record with that id; 0 when none.
int CategoryIndexById(int id);
// The largest id over all records, deleted ones included; 0 for an empty table.
int MaxCategoryId();
// Finished tasks of the category (top-level tasks and children of group tasks alike).
int CountFinishedTasksInCategory(int id);
// Recomputes the finished-task count of the category (0: Downloaded and every user category) and
// repaints the category tree. Callable from any thread (runs on the main thread).
void UpdateCategoryCounts(int id);
// Fills CategoryComboMap with Downloaded and the user categories below it (depth first) and
// returns the item texts, indented by two blanks per level.
std::vector<std::string> FillCategoryComboMap();
// The save folder of a category key: the user category's folder, else "" (Downloaded and the
// fixed categories save to the default folder).
std::string CategoryFolderOfKey(const std::string& categoryKey);
