/*
 * Turns the global list LiveBroadcasts into tree nodes, cell texts and pictures, and applies the
 * user's edits to it. Entries are addressed by 1-based index but linked by id: ParentId names a
 * group, and a task belongs to a broadcast through the category key "!" + id. Deleting sets Status
 * to 3 and leaves the entry in the list, so the tree and the edits test for that value. Edits
 * raise SavePending instead of writing the list themselves. LiveItemCount and UndeletedTaskCount
 * are adjusted by hand along the way, so an entry or task must be marked deleted once only.
 */
#include "app/core/LiveBroadcastCommands.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <set>

#include "app/core/Categories.h"
#include "app/core/InterfaceTexts.h"
#include "app/core/LiveBroadcastRecords.h"
#include "app/core/Settings.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "platform/Files.h"
#include "platform/Strings.h"

TLiveManagerHooks LiveManagerHooks;

const char* const kLiveTaskRetiredText =
    "The live broadcast group was deleted, so change the category to Dowloaded";

namespace {

// These two are compared with Id, not with a list index; LiveBroadcastTreeLayout in addition
// expects the favourites entry at index 2.
constexpr int32_t kFavouritesId = 2;
constexpr int32_t kRootId = 1;

bool ValidEntry(int index) { return index >= 1 && index <= LiveBroadcastCount; }

// The favourites entry is left out because LiveBroadcastTreeLayout places it itself, ahead of the
// others.
bool Shown(const TLiveBroadcaseInfo& e) { return e.Status != 3 && !e.Name.empty() && e.Id != kFavouritesId; }

// Scans the whole list for entries whose parent is groupId and descends into each group found, so
// children appear in list order at every level.
void AddChildren(int32_t groupId, TLiveTreeNode& under, TLiveTreeNode& favourites, std::set<int>& reached) {
  const int n = LiveBroadcastCount;
  for (int i = 1; i <= n; ++i) {
    const TLiveBroadcaseInfo& c = LiveBroadcasts.Item(i);
    // The insert comes last on purpose: an entry is marked as reached only when it really gets a
    // node. The test for parent 0 keeps top-level entries out, even below a group whose own id is
    // 0.
    if (!Shown(c) || c.ParentId == 0 || c.ParentId != groupId || !reached.insert(i).second) continue;
    under.Children.push_back({{i, false}, {}});
    // The link carries the same index as the real node; IsLink alone tells them apart when nodes
    // are dragged or deleted.
    if (c.Favourite != 0) favourites.Children.push_back({{i, true}, {}});
    if (c.Kind == 0) AddChildren(c.Id, under.Children.back(), favourites, reached);
  }
}

}  // namespace

std::vector<TLiveTreeNode> LiveBroadcastTreeLayout() {
  std::vector<TLiveTreeNode> top;
  // With fewer than two entries there is no index 2 to serve as the favourites node.
  if (LiveBroadcastCount < 2) return top;
  top.push_back({{2, false}, {}});
  std::set<int> reached{2};
  const int n = LiveBroadcastCount;
  for (int i = 1; i <= n; ++i) {
    const TLiveBroadcaseInfo& e = LiveBroadcasts.Item(i);
    if (!Shown(e) || e.ParentId != 0 || !reached.insert(i).second) continue;
    // The node is filled outside `top` and appended afterwards. AddChildren holds a reference to
    // top[0], which a push_back on `top` during the walk could leave dangling.
    TLiveTreeNode node{{i, false}, {}};
    if (e.Kind == 0) AddChildren(e.Id, node, top[0], reached);
    top.push_back(std::move(node));
  }
  return top;
}

const char* LiveColumnHeader(int column) {
  static const char* const kNames[] = {"Live Broadcast Name", "Records", "Next Recording", "Comment", "URL"};
  return column >= 0 && column < lcColumnCount ? kNames[column] : "";
}

int LiveColumnWidth(int column) {
  static const int kWidths[] = {220, 55, 350, 100, 150};
  return column >= 0 && column < lcColumnCount ? kWidths[column] : 0;
}

std::string LiveColumnText(int index, int column) {
  if (ProgramExiting || !ValidEntry(index)) return "";
  const TLiveBroadcaseInfo& e = LiveBroadcasts.Item(index);
  switch (column) {
    case lcName: return e.Name;
    case lcRecords:
      if (e.Kind == 0) return "";
      if (e.RecordCount < 1) return "0";
      // Four recordings of which one is running read "4(1)".
      if (e.RunningCount != 0) return IntToStr(e.RecordCount) + "(" + IntToStr(e.RunningCount) + ")";
      return IntToStr(e.RecordCount);
    case lcNextRecording: return e.NextRecordingText;
    case lcComment: return e.Comment;
    case lcUrl: return e.URL;
    default: return "";
  }
}

int LiveImageIndex(int index) {
  if (ProgramExiting || !ValidEntry(index)) return -1;
  const TLiveBroadcaseInfo& e = LiveBroadcasts.Item(index);
  if (e.Kind == 0) return e.Id == kFavouritesId ? 9 : 0;
  static const int kByKind[] = {2, 3, 4, 5, 10, 12, 12};
  // Stream kinds 5 and 6 share picture 12, and a kind above 6 has no picture in the table, so the
  // node keeps the one it has.
  return e.StreamKind <= 6 ? kByKind[e.StreamKind] : -1;
}

std::string LiveNodeHint(int index) {
  if (!ValidEntry(index)) return "";
  const TLiveBroadcaseInfo& e = LiveBroadcasts.Item(index);
  std::string r = TxtName + ": " + e.Name + "\r\n" + TxtComment + ": " + e.Comment;
  if (e.Kind != 0) r += "\r\n" + TxtUrl + ": " + e.URL;
  return r;
}

std::string LiveCategoryKeyOf(int index) {
  if (!ValidEntry(index)) return "";
  // Upper-casing leaves "!" and digits alone, so id 17 gives "!17", the same key
  // RetireLiveBroadcastTasks builds without it.
  return UpperCase("!" + IntToStr(LiveBroadcasts.Item(index).Id));
}

// --- Drag and drop -----------------------------------------------------------------------------

bool LiveDropIsCopy(bool ctrl, bool alt, bool shift) { return ctrl && !alt && !shift; }

// Climbs from the entry to its parents instead of searching down from the group. For a broadcast 9
// in group 5 in group 3, asking about group 3 compares 9, 5 and 3 and answers true.
bool LiveEntryWithin(int index, int32_t groupId) {
  // Parent ids are followed at most once per entry, so that a cycle in a loaded file ends.
  std::set<int32_t> seen;
  while (ValidEntry(index)) {
    const TLiveBroadcaseInfo& e = LiveBroadcasts.Item(index);
    if (e.Id == groupId) return true;
    // Tested after the id comparison, so a top-level group still counts as lying within itself.
    if (e.ParentId == 0 || !seen.insert(e.Id).second) return false;
    index = LiveBroadcastIndexById(e.ParentId);
  }
  return false;
}

// The favourites target sets a flag and leaves the parent alone, while another group changes the
// parent and leaves the flag alone. Each change is made at once, so later nodes of the same drag
// are checked against the already altered tree.
std::vector<int> DropLiveNodes(const std::vector<TLiveNodeData>& dragged, int target) {
  std::vector<int> changed;
  if (!ValidEntry(target)) return changed;
  const TLiveBroadcaseInfo& t = LiveBroadcasts.Item(target);
  if (t.Status == 3) return changed;
  if (t.Id == kFavouritesId) {
    for (const TLiveNodeData& d : dragged) {
      if (d.IsLink || !ValidEntry(d.Index)) continue;
      TLiveBroadcaseInfo& e = LiveBroadcasts.Item(d.Index);
      // Groups cannot become favourites. The Favourite test also drops a second occurrence of the
      // same entry, so its index is reported once.
      if (e.Kind != 1 || e.Id == t.Id || e.Favourite != 0 || e.Status == 3) continue;
      e.Favourite = 1;
      changed.push_back(d.Index);
    }
  } else {
    // A broadcast cannot be a parent; the drop then changes nothing.
    if (t.Kind != 0) return changed;
    for (const TLiveNodeData& d : dragged) {
      if (d.IsLink || !ValidEntry(d.Index)) continue;
      TLiveBroadcaseInfo& e = LiveBroadcasts.Item(d.Index);
      if (e.Id == t.Id || e.Status == 3) continue;
      // A group dropped on itself or into its own subtree would leave its nodes with no way up
      // to a top-level entry: they would vanish from the tree and from the saved file.
      if (e.Kind == 0 && LiveEntryWithin(target, e.Id)) continue;
      // An entry that already lies in the target group passes as well and is reported as changed.
      e.ParentId = t.Id;
      changed.push_back(d.Index);
    }
  }
  if (!changed.empty()) SavePending = 1;
  return changed;
}

// --- Commands ----------------------------------------------------------------------------------

std::vector<int> AddLiveFavourites(const std::vector<TLiveNodeData>& selected) {
  // Applies the same conditions as a drop on the favourites group, so both ways give the same
  // result.
  std::vector<int> added;
  for (const TLiveNodeData& d : selected) {
    if (d.IsLink || !ValidEntry(d.Index)) continue;
    TLiveBroadcaseInfo& e = LiveBroadcasts.Item(d.Index);
    if (e.Kind != 1 || e.Favourite != 0 || e.Status == 3) continue;
    e.Favourite = 1;
    added.push_back(d.Index);
  }
  if (!added.empty()) SavePending = 1;
  return added;
}

void RetireLiveBroadcastTasks(int32_t id) {
  // The key is compared as a whole text, so retiring id 1 does not touch the tasks of id 12.
  const std::string key = "!" + IntToStr(id);
  for (int i = 1; i <= TaskCount; ++i) {
    DownTaskInfo& t = Task(i);
    if (t.CategoryText != key) continue;
    const int32_t s = t.State;
    if (s == tsStopped || s == tsFinished || s == tsError) {
      t.State = tsDeleted;
      // TaskStateText is handed the index and not the state, so the new state is stored first.
      t.StateText = TaskStateText(i);
      --UndeletedTaskCount;
    } else {
      // The task goes on; it is kept in a category that lists it.
      TLockGuard g(EngineLock);
      // With the key replaced, the task no longer refers to the deleted broadcast. The memo is
      // trimmed first so that the note follows the old text directly on the next line.
      t.CategoryText = IntToStr(ciDownloaded);
      t.Memo = Trim(t.Memo) + "\r\n" + kLiveTaskRetiredText;
    }
  }
}

namespace {

// Callers set Status to 3 beforehand and test it before that, which keeps LiveItemCount from
// dropping twice for one broadcast. Groups are not part of that count.
void RetireBroadcast(TLiveBroadcaseInfo& e) {
  RetireLiveBroadcastTasks(e.Id);
  --LiveItemCount;
}

// Marks every entry below group `id` deleted, whatever it held, and retires the broadcasts.
int DeleteSubtree(int32_t id, std::set<int32_t>& seen) {
  // A group id is worked through once for the whole delete command, which ends the recursion on a
  // parent cycle.
  if (!seen.insert(id).second) return 0;
  int marked = 0;
  const int n = LiveBroadcastCount;
  for (int i = 1; i <= n; ++i) {
    TLiveBroadcaseInfo& c = LiveBroadcasts.Item(i);
    if (c.Status == 3 || c.ParentId != id || c.Id == kRootId || c.Id == kFavouritesId) continue;
    // Marked before descending, so a call further down that meets this entry again skips it and
    // does not count it.
    c.Status = 3;
    ++marked;
    if (c.Kind == 0)
      marked += DeleteSubtree(c.Id, seen);
    else
      RetireBroadcast(c);
  }
  return marked;
}

}  // namespace

// Returns marked entries, groups included: a group holding three broadcasts gives 4, also when one
// of the three is selected along with it.
int DeleteLiveNodes(const std::vector<TLiveNodeData>& selected) {
  int marked = 0;
  std::set<int32_t> seen;
  for (const TLiveNodeData& d : selected) {
    if (!ValidEntry(d.Index)) continue;
    TLiveBroadcaseInfo& e = LiveBroadcasts.Item(d.Index);
    if (d.IsLink || e.Id == kRootId || e.Id == kFavouritesId) {
      // Clearing the flag removes only the link's reason to exist; the broadcast stays in its
      // group. Nothing is added to the returned count.
      if (d.IsLink && e.Id != kRootId && e.Id != kFavouritesId) e.Favourite = 0;
      continue;
    }
    // An entry may already have gone with a group selected earlier in the list.
    if (e.Status == 3) continue;
    if (e.Kind == 0) {
      e.Status = 3;
      ++marked;
      // DeleteSubtree counts what lies below the group, so the group itself was counted just
      // before.
      marked += DeleteSubtree(e.Id, seen);
    } else if (e.Status == 0 && LiveBroadcastTaskState(e.Id) == 0) {
      // A directly selected broadcast must be idle to get here, whereas one below a deleted group
      // goes even while it records.
      e.Status = 3;
      ++marked;
      RetireBroadcast(e);
    }
  }
  // Set even when nothing was marked, because taking a link out of the favourites changes the list
  // without counting.
  SavePending = 1;
  RecountTaskCounters();
  return marked;
}

// --- Search --------------------------------------------------------------------------------------

bool LiveEntryMatches(const TLiveBroadcaseInfo& e, const std::string& name, const std::string& comment,
                      const std::string& url) {
  // The criteria are alternatives: one hit is enough. A blank one must be skipped, since an empty
  // text is found at the start of any string and would match every entry.
  const std::string n = Trim(name), c = Trim(comment), u = Trim(url);
  return (!n.empty() && e.Name.find(n) != std::string::npos) ||
         (!c.empty() && e.Comment.find(c) != std::string::npos) || (!u.empty() && e.URL.find(u) != std::string::npos);
}

std::string FoundBroadcastColumnText(int index, int column) {
  if (!ValidEntry(index)) return "";
  const TLiveBroadcaseInfo& e = LiveBroadcasts.Item(index);
  switch (column) {
    case 0: return e.Name;
    case 1: return e.BitRate;
    case 2: return e.Comment;
    case 3: return e.URL;
    case 4: return e.CountryCode != 0 ? "USA" : "";
    case 5: return e.IsMp3 != 0 ? "MP3" : "";
    case 6: return IntToStr(e.RecordCount);
    default: return "";
  }
}

// --- The group dialog ------------------------------------------------------------------------------

int AddLiveGroup(const std::string& name, const std::string& memo, int32_t parentId) {
  // The maximum includes deleted entries, so their ids are not handed out again while they are in
  // the list: ids 1, 2 and a deleted 7 give 8. The limit test keeps max + 1 from overflowing.
  const int max = MaxLiveBroadcastId();
  if (max >= INT32_MAX) return 0;
  TLiveBroadcaseInfo g;
  g.Kind = 0;
  g.ParentId = parentId;
  g.Id = max + 1;
  g.Name = name;
  g.Comment = memo;
  g.Status = 0;
  SavePending = 1;
  return LiveBroadcasts.Append(std::move(g));
}

// --- The recorded-files list -----------------------------------------------------------------------

const char* RecordedFileColumnHeader(int column) {
  static const char* const kNames[] = {"",     "Name",    "Size",     "Time Length", "Rate",
                                       "Resumable", "Speed", "use time", "剩余时间",   "Retries",
                                       "Threads", "Date",  "URL",      "Memo",       "优先级"};
  return column >= 0 && column < rcColumnCount ? kNames[column] : "";
}

int RecordedFileColumnWidth(int column) {
  static const int kWidths[] = {40, 150, 60, 80, 80, 0, 55, 60, 0, 0, 0, 120, 0, 200, 0};
  return column >= 0 && column < rcColumnCount ? kWidths[column] : 0;
}

bool RecordedFileColumnVisible(int column) {
  // Hidden columns still get an answer from RecordedFileColumnText, for instance the speed in
  // column 6.
  return column == 0 || column == 1 || column == 2 || column == 3 || column == 11 || column == 13;
}

std::string HmsText(int32_t seconds) {
  // % and / bind equally and run left to right: 3725 % 3600 is 125, and 125 / 60 gives 2 minutes.
  return IntToStr(seconds / 3600) + ":" + IntToStr(seconds % 3600 / 60) + ":" + IntToStr(seconds % 60);
}

namespace {

std::string OneDecimal(double v, const char* unit) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%0.1f", v);
  return std::string(buf) + unit;
}

// The unit is chosen before rounding: 1536 gives "1.5K", and 1048575, one byte short of the next
// unit, gives "1024.0K".
std::string ScaledSize(int64_t n) {
  if (n == 0) return "0";
  if (n < 1024) return IntToStr(n) + "B";
  if (n < 1048576) return OneDecimal(static_cast<double>(n) / 1024, "K");
  if (n < 1073741824) return OneDecimal(static_cast<double>(n) / 1048576, "M");
  return OneDecimal(static_cast<double>(n) / 1073741824, "G");
}

std::string SecondsText(int64_t ms) { return FloatToStr(static_cast<double>(ms) / 1000) + " s"; }

}  // namespace

std::string RecordedFileColumnText(const DownTaskInfo& t, int column) {
  // The two flags are not opposites. A LengthMode other than 0 and 1 sets neither, so such a row
  // has a file name but no speed or elapsed time.
  const bool folder = t.LengthMode == 1, plain = t.LengthMode == 0;
  // The protocol found in use wins; -1 means there is none and the task's own kind applies. Column
  // 3 uses this value, while column 4 looks at ProtocolKind directly.
  const int p = t.ActualProtocolKind != -1 ? t.ActualProtocolKind : t.ProtocolKind;
  switch (column) {
    case 1: return folder ? "" : ExtractFileName(t.LocalFile);
    case 2: {
      const int64_t n = t.FileSize;
      if (folder) return IntToStr(n);
      // With DispSizeUnit 1 the exact number is given and an empty file stays blank; the scaled
      // form shows "0" for it.
      if (DispSizeUnit == 1) return n == 0 ? "" : IntToStr(n);
      return ScaledSize(n);
    }
    case 3:
      if (folder) return "";
      if ((p >= 2 && p <= 6) || (p == 0 && t.HttpStreaming == 1)) return SecondsText(t.TimeLength);
      return "----";
    case 4:
      if (t.LiveStream != 0) return "Live Broadcast";
      // Merging is tested before the size, so the progress of a merge shows even while FileSize is
      // 0. Otherwise 12500 ms at 40 percent reads "12 s (40%)", the milliseconds being cut off.
      if ((t.ProtocolKind == 5 || t.ProtocolKind == 6) && plain) {
        if (t.State == tsMerging)
          return IntToStr(t.MergeStep) + "/" + IntToStr(t.MergeSteps) + " " + TxtProcessing + ": " +
                 IntToStr(t.MergePercent) + "%";
        if (t.FileSize == 0) return "";
        return IntToStr(t.ReceivedTimeMs / 1000) + " s (" + IntToStr(t.Percent) + "%)";
      }
      if (t.DownloadedSize <= 0) return IntToStr(t.Percent) + "%";
      return IntToStr(t.DownloadedSize) + " (" + IntToStr(t.Percent) + "%)";
    case 6: {
      if (!plain || t.State != tsRunning) return "";
      const int64_t s = t.Speed;
      if (DispSizeUnit == 1) return IntToStr(s);
      if (s == -1) return "";
      if (s == 0) return "0";
      // Unlike a size, a speed has no plain byte step: 512 reads "0.5K".
      if (s < 1048576) return OneDecimal(static_cast<double>(s) / 1024, "K");
      if (s >= 1073741824) return OneDecimal(static_cast<double>(s) / 1073741824, "G");
      return OneDecimal(static_cast<double>(s) / 1048576, "M");
    }
    case 7: return plain ? HmsText(t.ElapsedTime) : "";
    case 8: return plain && t.LiveStream == 0 ? HmsText(t.RemainingTime) : "";
    case 10: return IntToStr(t.ActiveConnCount) + "/" + IntToStr(t.ThreadCount);
    case 11: return t.AddedTime;
    case 12: return t.URL;
    case 13: return t.Memo;
    case 14: return IntToStr(t.OrderNo);
    default: return "";
  }
}

int RecordedFileImage(const DownTaskInfo& t, bool expanded) {
  // A schedule text overrides the state, for both kinds of row.
  if (!t.ScheduleText.empty()) return 6;
  const int32_t s = t.State;
  if (t.LengthMode == 0) {
    switch (s) {
      case 0: return 9;
      case 1: case 8: case 9: return 5;
      case 2: return 8;
      case 3: return 4;
      case 5: case 6: return 30;
      case 10: return 14;
      default: return -1;
    }
  }
  // Returned early so that an expanded row in state 10 keeps picture 14; the last line would
  // replace it with 13.
  if (s == 10) return 14;
  int image = -1;
  if (s == 0 || s == 2 || s == 5 || s == 6) image = 12;
  if (s == 1 || s == 8 || s == 9) image = 50;
  if (s == 3) image = 49;
  return image != -1 && expanded ? 13 : image;
}

// The tasks are not compared with the broadcast, yet its counts drop for each one marked, so the
// caller must pass recordings of `b`. A repeated index is harmless to the counts: the second time
// its state is tsDeleted and it is skipped.
int DeleteRecordedFiles(int b, const std::vector<int>& tasks) {
  if (!ValidEntry(b)) return 0;
  TLiveBroadcaseInfo& e = LiveBroadcasts.Item(b);
  int marked = 0;
  for (int i : tasks) {
    if (i <= 0 || !ValidTaskIndex(i)) continue;
    DownTaskInfo& t = Task(i);
    const int32_t s = t.State;
    if (s != tsStopped && s != tsFinished && s != tsError) continue;
    t.State = tsDeleted;
    t.StateText = TaskStateText(i);
    --UndeletedTaskCount;
    --e.RecordCount;
    --e.RecordTally;
    ++marked;
  }
  if (marked > 0) {
    SavePending = 1;
    RecountTaskCounters();
  }
  return marked;
}

// Handles one task per call; further running tasks in the list are left alone.
int StopRecordedFile(const std::vector<int>& tasks) {
  for (int i : tasks) {
    if (i <= 0 || !ValidTaskIndex(i) || Task(i).State != tsRunning) continue;
    Task(i).StopRequested = 1;
    RequestStopTask(i, 0);
    return i;
  }
  return 0;
}

// --- A recording that is a playlist ----------------------------------------------------------------

int ExpandLiveBroadcastPlaylist(int taskIndex, const std::vector<std::string>& urls) {
  if (!ValidTaskIndex(taskIndex) || urls.empty()) return 0;
  int id = 0;
  // The way from the recording to its broadcast is the id inside the category key, so a task in an
  // ordinary category yields 0.
  if (!LiveKeyId(Task(taskIndex).CategoryText, id)) return 0;
  const int b = LiveBroadcastIndexById(id);
  if (b <= 0) return 0;
  TLiveBroadcaseInfo& e = LiveBroadcasts.Item(b);
  // Only the kind changes. The id stays, so existing recordings keep pointing at this entry. A
  // broadcast already turned into a group is not subtracted from LiveItemCount again; three new
  // addresses after a first expansion change the count by -1 + 3.
  if (e.Kind == 1) {
    e.Kind = 0;
    --LiveItemCount;
  }
  int first = 0;
  for (const std::string& u : urls) {
    // Blank addresses and ones already listed under the group return 0 and are passed over, so
    // expanding the same playlist twice adds nothing the second time.
    const int n = AddRecordedFileToLiveBroadcast(Trim(u), b);
    if (first == 0 && n > 0) first = n;
  }
  SavePending = 1;
  // Called once after the loop, when all entries are in place; the hook may be unset.
  if (LiveManagerHooks.TreeChanged) LiveManagerHooks.TreeChanged();
  return first;
}
