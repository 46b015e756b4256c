// What the category tree (`DownTaskTreeByFileTypeVST`) shows and allows, computed from the
// category record and the task counters each time the view asks, and which tasks the task list
// shows for a category. Plain functions; the Qt models and the main window's handlers call them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/core/TaskTypes.h"

// The record at the 1-based position of FileCategories; nullptr for a position outside the table.
const VKFileCategory* CategoryAt(int position);

// The caption of a node: the bare name with the category-info option off, else the name with the
// counter of a state category, the robot queue or the finished tasks of Downloaded and the user
// categories ("(n)", "(q:n)"; nothing for a count of 0).
std::string CategoryNodeText(const VKFileCategory& r);
// The icon of a node (r nullptr: a node without record); user categories differ when expanded.
int CategoryImageIndex(const VKFileCategory* r, bool expanded);
// The two-line hint of Downloaded and the user categories; empty for the others.
std::string CategoryHint(const VKFileCategory& r);

// True when the category shows the Date column instead of Rate, Speed, Used Time, Need Time and
// Resumable (Downloaded).
bool CategoryShowsDateColumn(int categoryId);
// True when the tree's drag mode is manual for the node (no record, Downloaded, 1..7, 13).
bool CategoryDragIsManual(const VKFileCategory* r);
// Tasks dragged from the task list may be dropped on Downloaded and the user categories, but not
// on the category shown.
bool AcceptsTaskDrop(const VKFileCategory* target, int selectedCategoryId);
// A user category dragged in the tree may be dropped on any node with a record but 1..16.
bool AcceptsCategoryDrop(const VKFileCategory* target);
// True when moving the category with id moved under target would put it below itself (target is
// moved or lies below it). The parent chain is followed at most once around the table.
bool CategoryLiesBelow(int targetId, int movedId);

// The "Stop All" item of the category popup for the focused node.
struct TStopAllItem {
  bool Enabled = false;
  std::string Caption;
};
TStopAllItem StopAllOfCategoryItem(const VKFileCategory* r);
// The StopAllTasks scope of a category: 3 running, 5 waiting queue, 6 scheduled, 18 robot items,
// any other all.
uint8_t StopAllScopeOfCategory(int categoryId);

// --- Tasks of a category ------------------------------------------------------------------------
// Whether the task belongs to the category with this id:
//   1 Unfinished: every state but finished and deleted; 2 stopped; 3 running; 4 merging;
//   5 waiting (5 and 6); 6 scheduled (a ScheduleText, not finished or deleted); 7 error;
//   30 Downloaded and user categories: finished tasks whose CategoryText is the id;
//   8 History: finished tasks; 9, 10, 11: tasks added today, yesterday, in the last seven days;
//   12 deleted; 13 recordings of live broadcasts ("!" keys); 16, 17, 18: tasks of the podcast,
//   RSS and robot keys; 14 and 15: none.
// Tasks of the streaming checker are never listed; every other category but 12 leaves out
// deleted tasks.
bool TaskInCategory(int taskIndex, int categoryId);
// The category id of a key text ("5" -> 5); 0 for a key that is no number.
int CategoryIdOfKey(const std::string& key);
// The tasks of a category in list order: the waiting queue's order for 5, else task order.
std::vector<int> TasksOfCategory(int categoryId);
// The same for a key text: a category id, or "!" + a broadcast id for the recordings of that
// broadcast (not deleted).
bool TaskInCategoryKey(int taskIndex, const std::string& key);
std::vector<int> TasksOfCategoryKey(const std::string& key);
