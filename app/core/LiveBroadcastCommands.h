// What the live-broadcast manager page and its small windows do, without drawing: the layout of
// the tree of groups and broadcasts, the texts, pictures and hints of its nodes, the drop rules,
// delete with the retiring of a broadcast's recordings, favourites, the search criteria, the
// group dialog's write, the texts and pictures of the recorded-files list with its delete and
// stop, and the expansion of a recording that turned out to be a playlist. The windows
// (app/ui/feeds) call these and repaint.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/core/TaskTypes.h"

// The data of a node of the manager's tree: the 1-based index into LiveBroadcasts (0 or less: no
// entry) and whether the node is a link under the favourites group.
struct TLiveNodeData {
  int Index = 0;
  bool IsLink = false;
  bool operator==(const TLiveNodeData&) const = default;
};

// A node of the tree with its children, as the tree is filled.
struct TLiveTreeNode {
  TLiveNodeData Data;
  std::vector<TLiveTreeNode> Children;
};

// The whole tree (FillLiveBroadcastTree): the favourites group first, then every shown top-level
// entry with its groups and broadcasts below; a link under the favourites group for each
// favourite reached under a top-level group. An entry reached twice (a parent cycle in a loaded
// file) is shown once.
std::vector<TLiveTreeNode> LiveBroadcastTreeLayout();

// Columns of the tree.
enum TLiveColumn : int { lcName = 0, lcRecords, lcNextRecording, lcComment, lcUrl, lcColumnCount };
const char* LiveColumnHeader(int column);
int LiveColumnWidth(int column);
// The text of a node's cell; empty for a node without an entry and while the program exits.
std::string LiveColumnText(int index, int column);
// The picture of a node (column 0) in LBImageList; -1 when the node keeps its picture.
int LiveImageIndex(int index);
// The hint: "Name: ..." and "Comment: ...", and for a broadcast "URL: ...", joined by CRLF.
std::string LiveNodeHint(int index);

// The category key of the recordings of entry `index` ("!" + id), empty for no entry.
std::string LiveCategoryKeyOf(int index);

// --- Drag and drop -----------------------------------------------------------------------------
// True when Ctrl alone is held: the drop would be a copy, which changes nothing.
bool LiveDropIsCopy(bool ctrl, bool alt, bool shift);
// True when entry `index` lies in the subtree of the group with id `groupId` (the group itself
// included), following parent ids.
bool LiveEntryWithin(int index, int32_t groupId);
// A drop of the dragged nodes (tree order) on the node of entry `target`: on the favourites group
// every dragged broadcast that is not a favourite yet becomes one (its link is the tree's to add);
// on any other group the dragged entries take it as their parent, except the target itself and a
// group dropped into its own subtree. Links are never moved. Returns the indexes changed.
std::vector<int> DropLiveNodes(const std::vector<TLiveNodeData>& dragged, int target);

// --- Commands ----------------------------------------------------------------------------------
// "Add to Favorite Broadcasts": the selected broadcasts (not links) that are not favourites yet
// become favourites. Returns their indexes.
std::vector<int> AddLiveFavourites(const std::vector<TLiveNodeData>& selected);
// Delete, after the user's yes: entries 1 and 2 stay; a link takes the broadcast out of the
// favourites; a group goes with everything below it; an idle broadcast goes; a broadcast with a
// queued or running recording stays. The recordings of each broadcast that goes are retired.
// Returns the number of entries marked deleted.
int DeleteLiveNodes(const std::vector<TLiveNodeData>& selected);
// Retires the recordings of the broadcast with this id: stopped, finished and failed tasks are
// marked deleted; the others (running, queued, merging) move to the category "Downloaded" (30)
// with a note in their memo.
void RetireLiveBroadcastTasks(int32_t id);
// The note a retired recording's memo gets.
extern const char* const kLiveTaskRetiredText;

// --- Search --------------------------------------------------------------------------------------
// An entry matches when a criterion that is not empty (trimmed) occurs in its name, comment or
// URL (case-sensitive). All criteria empty match nothing.
bool LiveEntryMatches(const TLiveBroadcaseInfo& e, const std::string& name, const std::string& comment,
                      const std::string& url);
// The search window's columns for a found entry.
std::string FoundBroadcastColumnText(int index, int column);

// --- The group dialog ------------------------------------------------------------------------------
// Appends a group under parentId with the next id. Returns its index; 0 when no id is left.
int AddLiveGroup(const std::string& name, const std::string& memo, int32_t parentId);

// --- The recorded-files list -----------------------------------------------------------------------
// Columns of LBRecordsVST.
enum : int { rcIcon = 0, rcColumnCount = 15 };
const char* RecordedFileColumnHeader(int column);
int RecordedFileColumnWidth(int column);  // 0: the view's default
bool RecordedFileColumnVisible(int column);
std::string RecordedFileColumnText(const DownTaskInfo& t, int column);
// The picture in ImageList2 (column 0), -1 when the row keeps its picture.
int RecordedFileImage(const DownTaskInfo& t, bool expanded);
// Seconds as hours ":" minutes ":" seconds without leading zeros (3725 gives 1:2:5).
std::string HmsText(int32_t seconds);
// Delete of the selected rows (after the user's yes) for broadcast `b`: stopped, finished and
// failed recordings are marked deleted and counted out of the broadcast; the others stay.
// Returns how many were marked.
int DeleteRecordedFiles(int b, const std::vector<int>& tasks);
// Stop: the first of the tasks that runs is asked to stop all its connections. Its index, or 0.
int StopRecordedFile(const std::vector<int>& tasks);

// --- A recording that is a playlist ----------------------------------------------------------------
// The broadcast of recording `taskIndex` becomes a group and each listed address a broadcast
// under it (AddRecordedFileToLiveBroadcast). Main thread. Returns the first new index, 0 when none.
int ExpandLiveBroadcastPlaylist(int taskIndex, const std::vector<std::string>& urls);

// What the manager page lends the records: told after entries were added or changed outside the
// page (a playlist expanded), so that the tree is rebuilt. Main thread.
struct TLiveManagerHooks {
  std::function<void()> TreeChanged;
};
extern TLiveManagerHooks LiveManagerHooks;
