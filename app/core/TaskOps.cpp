/*
 * Creates, queues, starts, stops and deletes download tasks, and works out the folder and file
 * name each one writes to. A new task is filled in as a local record, appended to Tasks and, if
 * asked, put in WaitingQueue; StartTask later checks it, marks it running and posts a message, so
 * the transfer itself begins in the main window's handler. Stopping also works by setting a flag
 * and posting. Deletion keeps the record and marks it tsDeleted, and its files wait until
 * ActiveConnCount has dropped to zero. Queues hold task indexes, counted from 1, as decimal text,
 * while parent and source links hold TaskId values.
 */
#include "app/core/TaskOps.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "app/core/Categories.h"
#include "app/core/LiveBroadcastRecords.h"
#include "app/core/LogMask.h"
#include "app/core/ProgramStart.h"
#include "app/core/Settings.h"
#include "app/core/TaskStore.h"
#include "app/core/TaskView.h"
#include "platform/Files.h"
#include "platform/Messages.h"
#include "platform/Strings.h"

// Each hook is tested before it is called here, so an unset one means a fallback or a skipped
// step, not a failure.
TTaskModelHooks TaskModelHooks;

namespace {

// A main thread id of 0 counts as being on the main thread, so the work then runs directly instead
// of being sent to a thread that is not known.
bool OnMainThreadOrNone() {
  const ThreadId m = MainThreadId();
  return m == 0 || m == GetCurrentThreadId();
}

// Without a main window the message is dropped and the caller is not told; state changes made
// before the post stay in place.
void PostToMain(UINT msg, WPARAM w, LPARAM l) {
  if (MainWindowHandle != 0) PostMessage(MainWindowHandle, msg, w, l);
}

// The whole text must be a number: "16" passes, while "", "16a" and "+16" fail. On "16a" v has
// already been set to 16, so use v only after a true result.
bool ParseInt(std::string_view s, int& v) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool IsWaitingState(int32_t s) { return s == tsWaiting || s == tsQueued; }

// The text is looked up by index, so t must be the stored record of that index, with State written
// first. AddTaskOnMain uses StateTextOf instead because its record has no index yet.
void SetState(DownTaskInfo& t, int index, int32_t state) {
  t.State = state;
  t.StateText = TaskStateText(index);
}

// A file name made safe for the task's folder: the characters that file names may not hold on
// the original platform are dropped ("\ / : * ? " < > |" and control characters), then the
// platform sanitiser guards against "." and "..".
std::string CleanName(std::string_view name) {
  std::string out;
  for (char c : name) {
    // Plain char may be signed; without the cast, the bytes of non-ASCII letters would compare
    // below 0x20 and be dropped.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) continue;
    if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) continue;
    out += c;
  }
  // Trimming comes after the filter because dropped characters can expose spaces at the ends. A
  // name with nothing left is returned empty, before the sanitiser sees it, so that callers can
  // notice and choose another name.
  out = Trim(out);
  return out.empty() ? std::string() : SanitizePathComponent(out);
}

// The last path segment of a URL (query and fragment dropped), made safe.
std::string FallbackNameFromUrl(const std::string& url) {
  std::string u = url;
  const size_t cut = u.find_first_of("?#");
  if (cut != std::string::npos) u.resize(cut);
  // The scheme is cut off first so that an address with only a host contains no slash and yields
  // no segment; otherwise the host would become the file name.
  const size_t scheme = u.find("://");
  std::string path = scheme == std::string::npos ? u : u.substr(scheme + 3);
  const size_t slash = path.rfind('/');
  std::string seg = slash == std::string::npos ? std::string() : path.substr(slash + 1);
  seg = CleanName(seg);
  if (seg.empty()) seg = DefaultMediaName.empty() ? "index.html" : CleanName(DefaultMediaName);
  return seg.empty() ? "index.html" : seg;
}

// The hook's name wins if anything is left of it after cleaning. The fallback ends in a fixed
// name, so the result is never empty.
std::string NameFromUrl(const std::string& url) {
  if (TaskModelHooks.MakeFileNameFromUrl) {
    std::string n = CleanName(TaskModelHooks.MakeFileNameFromUrl(url));
    if (!n.empty()) return n;
  }
  return FallbackNameFromUrl(url);
}

// Tries the stream hook, then the ordinary file name hook, then the last segment of the URL.
std::string StreamNameFromUrl(const std::string& url) {
  if (TaskModelHooks.MakeStreamFileName) {
    std::string n = CleanName(TaskModelHooks.MakeStreamFileName(url));
    if (!n.empty()) return n;
  }
  return NameFromUrl(url);
}

// The sub-folders of a URL (UrlDirToLocalPath through the engine's hook), each level made one
// safe path component again.
std::string SafeUrlDirs(const std::string& url) {
  if (!TaskModelHooks.UrlDirToLocalPath) return "";
  const std::string dirs = TaskModelHooks.UrlDirToLocalPath(url);
  std::string out;
  size_t start = 0;
  // Splits on both slash kinds. For "a//../b" the empty part and ".." are skipped, so only "a" and
  // "b" reach the sanitiser. After the last part, start becomes size + 1, which ends the loop.
  while (start <= dirs.size()) {
    size_t end = dirs.find_first_of("/\\", start);
    if (end == std::string::npos) end = dirs.size();
    const std::string part = dirs.substr(start, end - start);
    if (!part.empty() && part != "." && part != "..") out += SanitizePathComponent(part) + "/";
    start = end + 1;
  }
  return out;
}

// The default save folder setting, else the documents folder's "Strevant/".
std::string TaskSaveFolder() {
  std::string d = Trim(DefaultDownToPath);
  if (d.empty()) d = DefaultSaveFolder();
  return IncludeTrailingPathDelimiter(d);
}

// "/" and "\" never appear in the title-based names; the others are replaced as the podcast
// naming rule asks.
std::string TitleToName(std::string_view title) {
  // Example: "Ep 1: News" becomes "Ep-1--News", since the colon and the space each give a dash.
  // Control characters are dropped without a replacement.
  std::string out;
  for (char c : title) {
    if (std::string_view("/\\:*?<>|,\" ").find(c) != std::string_view::npos)
      out += '-';
    else if (static_cast<unsigned char>(c) >= 0x20)
      out += c;
  }
  return out;
}

// Removes a trailing "_" + digits part of the given length.
void StripDigitsPart(std::string& stem, size_t digits) {
  // The minimum of digits + 2 leaves at least one character before the underscore. With 8 digits
  // "show_12345678" becomes "show", but "_12345678" has 9 characters, under the 10 needed, and
  // stays as it is.
  if (stem.size() < digits + 2 || stem[stem.size() - digits - 1] != '_') return;
  for (size_t k = stem.size() - digits; k < stem.size(); ++k)
    if (!std::isdigit(static_cast<unsigned char>(stem[k]))) return;
  stem.resize(stem.size() - digits - 1);
}

// --- Pending file deletions -----------------------------------------------------------------------
enum class TFileDeleteKind { TempFiles, LocalAndPartial };
// Guards pendingDeletes and nothing else; the deletions themselves run with it released.
std::mutex pendingMu;
std::vector<std::pair<int, TFileDeleteKind>> pendingDeletes;

void DeleteLocalAndPartial(int i) {
  const DownTaskInfo& t = Task(i);
  if (t.LocalFile.empty()) return;
  if (FileExists(t.LocalFile)) DeleteTaskFile(i, t.LocalFile);
  if (FileExists(t.LocalFile + ".sv@")) DeleteTaskFile(i, t.LocalFile + ".sv@");
}

void DeleteFilesNow(int i, TFileDeleteKind kind) {
  // Without the hook, TempFiles is handled like LocalAndPartial.
  if (kind == TFileDeleteKind::TempFiles && TaskModelHooks.DeleteTaskTempFiles) {
    TaskModelHooks.DeleteTaskTempFiles(i);
    return;
  }
  DeleteLocalAndPartial(i);
}

// Call this after the task is marked deleted, because RunPendingFileDeletes discards entries whose
// task is in another state. The inner block releases pendingMu before that call, which locks the
// same non-recursive mutex and would otherwise hang.
void ScheduleFileDelete(int i, TFileDeleteKind kind) {
  {
    std::lock_guard<std::mutex> g(pendingMu);
    pendingDeletes.emplace_back(i, kind);
  }
  RunPendingFileDeletes();
}

// Marks one task deleted: counters, lists, episode and broadcast bookkeeping. Files are left.
bool MarkDeleted(int i) {
  if (!ValidTaskIndex(i)) return false;
  DownTaskInfo& t = Task(i);
  // A second deletion stops here, so the broadcast counts below are lowered once per task.
  if (t.State == tsDeleted) return false;
  // Both flags are read now because SetState overwrites State before wasFinished is used at the
  // end.
  const bool running = t.State == tsRunning;
  const bool wasFinished = t.State == tsFinished;
  if (running) {
    // A running task is stopped before it is marked: its connections end by themselves.
    RequestStopTask(i, 0);
  } else {
    t.StopRequested = 0;
  }
  const std::string key = std::to_string(i);
  WaitingQueue.RemoveAll(key);
  ScheduledTasks.RemoveAll(key);
  LiveWaitingTaskList.RemoveAll(key);
  SetState(t, i, tsDeleted);
  if (ProbeTaskIndex == i) ProbeTaskIndex = 0;

  // An episode task gives its episode back to the feed, without a task: getting the episode
  // again makes a new task instead of reviving the deleted one.
  if (t.CategoryText == "16" && t.SourceTaskId > 0) {
    // The source is kept as a TaskId and has to be turned into an index; a result that is not
    // positive, or is the task itself, is passed over.
    const int feed = TaskIndexById(t.SourceTaskId);
    if (feed > 0 && feed != i) {
      for (auto& e : Task(feed).Episodes) {
        // An episode belongs to this task if either its index or its non-zero id matches. Id 0
        // means no task and must not count as a match.
        if (e.ItemTaskIndex != i && (e.ItemTaskId == 0 || e.ItemTaskId != t.TaskId)) continue;
        // State 4 survives the deletion and other states return to 0; the two links to the task
        // are cleared in both cases.
        if (e.ItemState != 4) e.ItemState = 0;
        e.ItemTaskId = 0;
        e.ItemTaskIndex = 0;
      }
    }
  }
  // A recording lowers its broadcast's counts.
  if (TLiveBroadcaseInfo* e = LiveBroadcastOfTask(t)) {
    // The tests keep the counts from going below zero.
    if (e->RecordCount > 0) --e->RecordCount;
    if (e->RecordTally > 0) --e->RecordTally;
  }
  SavePending = 1;
  int cat = 0;
  // Category counts are refreshed only for a task that was finished, and only if its key is a
  // plain number.
  if (wasFinished && ParseInt(t.CategoryText, cat)) UpdateCategoryCounts(cat);
  return true;
}

// Takes a waiting task out of the queue (the Stop command's step for state 5 and 6).
void UnqueueOne(int i) {
  // Does no recount or repaint, so that StopAllTasks can unqueue many tasks and do both once at
  // the end. The caller must have checked the index and the waiting state.
  DownTaskInfo& t = Task(i);
  if (t.Percent == 100) t.OrderNo = 0;
  SetState(t, i, tsStopped);
  t.StopRequested = 1;
  WaitingQueue.Remove(std::to_string(i));
  if (TLiveBroadcaseInfo* lb = LiveBroadcastOfTask(t)) {
    // The broadcast's status is worked out after the task's own state has changed.
    lb->Status = static_cast<uint8_t>(LiveBroadcastTaskState(lb->Id));
  } else if (t.CategoryText == "16" && t.SourceTaskId > 0) {
    const int feed = TaskIndexById(t.SourceTaskId);
    if (feed > 0 && feed != i) {
      for (auto& e : Task(feed).Episodes) {
        // Here the episode is matched by index alone and the search ends at the first hit. The
        // episode keeps its link to the task, unlike in MarkDeleted, because the task still
        // exists.
        if (e.ItemState != 4 && e.ItemTaskIndex == i) {
          e.ItemState = 0;
          break;
        }
      }
    }
  }
}

// Fills a local record in layers: the caller's values, then those of the broadcast or feed, then
// defaults for whatever is still empty. Every refusal returns 0 before Append, so a rejected
// request leaves no half-made task in the store.
int AddTaskOnMain(const TAddTaskParams& p) {
  DownTaskInfo t;
  const std::string url = Trim(p.URL);
  t.URL = url;
  t.RecordFlag = p.RecordFlag;
  t.RecordId = p.RecordId;
  t.LiveStream = p.LiveFlag;
  t.CheckMode = p.CheckMode;
  t.StreamKind = p.StreamKind;
  t.CategoryText = p.CategoryKey.empty() ? std::to_string(ciDownloaded) : p.CategoryKey;
  t.Memo = p.Memo;
  t.RecordSizeLimit = p.SizeLimit;
  t.RecordTimeLimit = p.TimeLimit;
  t.ChildTaskParam = p.ChildTaskParam;
  t.SaveClip = p.SaveClip;
  t.ClipStartMs = p.ClipStartMs;
  t.ClipEndMs = p.ClipEndMs;
  t.StopAtBroadcastEnd = p.StopAtBroadcastEnd;
  t.ThreadCount = ClampThreadCount(p.ThreadCount);
  t.NameFixed = p.NameFixed;
  t.UserAgent = p.UserAgent;
  t.Referer = p.Referer;
  t.Cookie = p.Cookie;
  // A negative mode leaves these header fields at their defaults; UserAgent, Referer and Cookie
  // are copied regardless.
  if (p.CapturedHeadersMode >= 0) {
    t.UseCapturedHeaders = 1;
    t.Accept = p.Accept;
    t.AcceptLanguage = p.AcceptLanguage;
    t.AcceptEncoding = p.AcceptEncoding;
    t.AcceptCharset = p.AcceptCharset;
    t.KeepAlive = p.KeepAlive;
    t.Connection = p.Connection;
  }
  t.UseAuthentication = p.UseAuthentication;
  t.AuthName = p.AuthName;
  t.AuthPassword = p.AuthPassword;
  t.ZipMemberName = p.ZipMemberName;
  t.ZipPassword = p.ZipPassword;
  t.PageTitle = p.PageTitle;
  t.MediaUrl = p.MediaUrl;
  t.LengthMode = p.LengthMode;
  t.FolderLink = p.FolderLink;
  t.AutoDownloadUrls = p.AutoDownloadUrls;
  t.SplitTagSongs = p.SplitTagSongs;
  t.FromTrevisk = p.FromTrevisk;
  t.SaveDir = p.SaveDir.empty() ? std::string() : IncludeTrailingPathDelimiter(p.SaveDir);
  // Cleaning may leave this empty, which later steps treat as no name given.
  t.SaveName = CleanName(p.SaveName);

  // Parent.
  if (p.ParentIndex != 0) {
    // 0 means no parent, but a parent that was given and is not valid refuses the whole task.
    if (!ValidTaskIndex(p.ParentIndex)) return 0;
    t.ParentId = Task(p.ParentIndex).TaskId;
  }

  // Key-specific filling.
  int liveId = 0;
  int liveEntry = 0;
  int feedTask = 0;
  // A key beginning with "!" comes here even if no live id can be read from it. liveEntry then
  // stays 0 and the request is refused, instead of passing as an ordinary category.
  if (LiveKeyId(t.CategoryText, liveId) || (!t.CategoryText.empty() && t.CategoryText[0] == '!')) {
    liveEntry = liveId > 0 ? LiveBroadcastIndexById(liveId) : 0;
    if (liveEntry == 0) return 0;
    const TLiveBroadcaseInfo& e = LiveBroadcasts.Item(liveEntry);
    if (t.URL.empty()) t.URL = Trim(e.URL);
    // From here the broadcast entry overrides the caller's thread count, sign-in data and file
    // name. The caller's URL and a non-zero StreamKind are kept, and the folder is replaced only
    // if the entry names one.
    t.ThreadCount = ClampThreadCount(e.ThreadCount);
    t.UseAuthentication = e.UseAuthentication;
    t.AuthName = e.AuthName;
    t.AuthPassword = e.AuthPassword;
    t.ScheduleStartTime = e.StartTime;
    t.ScheduleEndDate = BroadcastRecordingEndDay(e, Now());
    t.ScheduleEndTime = e.EndTime;
    if (!e.SaveFolder.empty()) t.SaveDir = IncludeTrailingPathDelimiter(e.SaveFolder);
    t.SaveName = CleanName(e.FileName);
    if (t.SaveName.empty()) t.SaveName = StreamNameFromUrl(e.URL.empty() ? t.URL.str() : e.URL);
    t.SplitTagSongs = e.SplitTagSongs;
    if (p.StreamKind == 0) t.StreamKind = e.StreamKind;
    t.AutoDownloadUrls = 1;
    t.NameFixed = 1;
  } else if (t.CategoryText == "16" && p.FeedIndex > 0) {
    // For key "16" p.FeedIndex is the task index of the feed. If it is not positive, this branch
    // is not entered and the new task gets no SourceTaskId, which IsFeedDocumentTask takes as the
    // feed itself.
    feedTask = p.FeedIndex;
    if (!ValidTaskIndex(feedTask)) return 0;
    const DownTaskInfo& feed = Task(feedTask);
    // EpisodeNo counts from 1: with 12 episodes, 1 to 12 are accepted and 12 reads Episodes[11].
    if (p.EpisodeNo < 1 || p.EpisodeNo > static_cast<int>(feed.Episodes.size())) return 0;
    const TPodcastItemInfo& ep = feed.Episodes[p.EpisodeNo - 1];
    t.PodcastTitle = ep.ItemTitle;
    t.PodcastPubDate = ep.ItemPubDate;
    t.SourceTaskId = feed.TaskId;
    t.CheckMode = feed.CheckMode;
    t.UseAuthentication = feed.UseAuthentication;
    t.AuthName = feed.AuthName;
    t.AuthPassword = feed.AuthPassword;
    t.ThreadCount = ClampThreadCount(feed.ThreadCount);
    if (t.SaveDir.empty() && !feed.SaveDir.empty()) t.SaveDir = feed.SaveDir;
    if (feed.RenameByTitle != 0 && !Trim(ep.ItemTitle).empty()) {
      // The base name is needed for its extension: title "Ep 1" with base "a.mp3" gives
      // "Ep-1.mp3".
      const std::string base = t.SaveName.empty() ? NameFromUrl(t.URL) : t.SaveName.str();
      std::string stem = TitleToName(Trim(ep.ItemTitle));
      if (feed.AddReleaseDate != 0 && !Trim(ep.ItemPubDate).empty()) stem += "-" + TitleToName(Trim(ep.ItemPubDate));
      const std::string named = CleanName(stem + ExtractFileExt(base));
      if (!named.empty()) t.SaveName = named;
    }
    // An episode's way back to its feed is SourceTaskId, so FeedIndex is left at 0.
    t.FeedIndex = 0;
  } else if (t.CategoryText == "17") {
    t.FeedIndex = p.FeedIndex;
  } else if (t.CategoryText == "18") {
    t.FeedIndex = p.FeedIndex;
    // The item's category picks the folder only if the caller gave none. A category "Big News"
    // becomes the folder level "Big_News"; an empty one adds no level.
    if (p.FeedIndex > 0 && p.SaveDir.empty()) {
      std::string cat = TaskModelHooks.RobotItemCategory ? Trim(TaskModelHooks.RobotItemCategory(p.FeedIndex)) : "";
      std::replace(cat.begin(), cat.end(), ' ', '_');
      t.SaveDir = TaskSaveFolder() + "Harvo/";
      if (!cat.empty()) t.SaveDir += SanitizePathComponent(cat) + "/";
    }
  }

  if (t.SaveDir.empty()) {
    const std::string folder = CategoryFolderOfKey(t.CategoryText);
    t.SaveDir = folder.empty() ? TaskSaveFolder() : IncludeTrailingPathDelimiter(folder);
  }
  // Name and folder must both be settled before LocalFile, because TaskLocalPath builds the path
  // from them.
  if (t.SaveName.empty()) t.SaveName = NameFromUrl(t.URL);
  t.LocalFile = TaskLocalPath(t);
  // Nothing was received: the reply's length is not known yet. (A reply without a length is then
  // recorded as an endless stream, also by a task that no dialog prepared, such as a recording.)
  t.ContentLength = -1;

  // What every task gets.
  t.TaskId = MaxTaskId() + 1;
  // Like TaskId, this is the current maximum plus one, so two tasks must not be added at the same
  // time; AddTaskIndex sends all adds to the main thread.
  t.OrderNo = MaxTaskSequence() + 1;
  t.AddedTime = FormatDateTime("yyyy-mm-dd hh:nn:ss", Now());
  t.ProtocolKind = ProtocolOfUrl(t.URL);
  t.ActualProtocolKind = -1;
  t.StreamSet = 1;
  t.ResumeSupported = 1;
  t.ScheduleText.clear();
  t.ConvertState = -1;
  t.RemainingTime = -1;
  // One log for each connection, so ThreadCount has to be final, clamped to 1 to 8, by now.
  t.ConnLogs.assign(t.ThreadCount, SavePellDownLog{});
  t.State = p.Queue ? tsQueued : tsStopped;
  t.StateText = StateTextOf(t.State, t.RecordFlag != 0);

  const int index = Tasks.Append(std::move(t));
  // t was moved from, so everything after this reads the stored record.
  DownTaskInfo& nt = Task(index);

  if (feedTask > 0) {
    // The feed is looked up again by index, so nothing depends on the earlier reference staying
    // valid across Append.
    TPodcastItemInfo& ep = Task(feedTask).Episodes[p.EpisodeNo - 1];
    ep.ItemTaskId = nt.TaskId;
    ep.ItemTaskIndex = index;
    ep.ItemState = 1;
  }
  if (nt.CategoryText == "18" && p.FeedIndex > 0 && TaskModelHooks.SetRobotItemTaskIndex)
    TaskModelHooks.SetRobotItemTaskIndex(p.FeedIndex, index);

  if (p.Queue) {
    const std::string key = std::to_string(index);
    // QueuePlace counts from 1: place 1 inserts at position 0, the front, and 0 or less adds
    // without a place.
    if (p.QueuePlace <= 0)
      WaitingQueue.Add(key);
    else
      WaitingQueue.Insert(p.QueuePlace - 1, key);
    if (liveEntry > 0) LiveBroadcasts.Item(liveEntry).Status = 5;
  }
  if (liveEntry > 0 && !LiveCategoryKey.empty()) AddLiveRecordRow(index);
  // CheckMode 2 is a probe, and ProbeTaskIndex remembers just one, so a newer probe takes over
  // from an earlier one.
  if (nt.CheckMode == 2) {
    ProbeTaskIndex = index;
    ProbeTaskAdded(index);
  }
  SavePending = 1;
  RecountTaskCounters();
  // Posted last, once the record, queue and counters agree, so the handler finds a complete task.
  if (p.Queue) PostToMain(WM_START_QUEUED_TASKS, 0, 0);
  return index;
}

void FailStart(int i, DownTaskInfo& t) {
  // CopyStateToRobotItem reads t.State, so the error state has to be set first.
  SetState(t, i, tsError);
  CopyStateToRobotItem(t);
  RecountTaskCounters();
  RefreshTaskInList(i);
  RepaintCategoryTree();
  // Nothing left to run: the shutdown count-down, when the user asked for it.
  if (AutoShutDown != 0 && RunningTaskCount == 0 && WaitingQueue.Empty()) PostToMain(WM_SHOW_SHUTDOWN_WIN, 0, 0);
}

}  // namespace

std::string TaskFileNameFromUrl(const std::string& url) { return NameFromUrl(url); }

// --- AddTask --------------------------------------------------------------------------------------

int AddTaskIndex(const TAddTaskParams& p) {
  if (OnMainThreadOrNone()) return AddTaskOnMain(p);
  int index = 0;
  // The lambda uses p and index by reference, so the call must be over before this function
  // returns. index stays 0, which means failure, unless the add succeeds.
  SendCall(MainThreadId(), [&] { index = AddTaskOnMain(p); });
  return index;
}

// Valid indexes start at 1, so 0 is free to mean that nothing was added.
bool AddTask(const TAddTaskParams& p) { return AddTaskIndex(p) > 0; }

// --- Start and stop -------------------------------------------------------------------------------

bool StartTask(int i) {
  if (!ValidTaskIndex(i)) return false;
  DownTaskInfo& t = Task(i);
  // Only deleted and running tasks are turned away, and their state is left alone. Finished,
  // stopped and failed tasks may start again. The later refusals differ: they put the task in
  // tsError through FailStart.
  if (t.State == tsDeleted || t.State == tsRunning) return false;
  // The address must name a protocol the engine speaks.
  const std::string url = Trim(t.URL);
  if (url.empty() || ProtocolOfUrl(url) < 0) {
    FailStart(i, t);
    return false;
  }
  // The save folder must be an absolute path that exists or can be made (a probe saves nothing).
  if (t.CheckMode != 2) {
    // LocalFile can lie deeper than SaveDir, because URL sub-folders may be part of it, so both
    // folders are made.
    const std::string dir = t.SaveDir;
    if (dir.empty() || dir[0] != '/' || !ForceDirectories(ExcludeTrailingPathDelimiter(dir)) ||
        (!t.LocalFile.empty() && !ForceDirectories(ExcludeTrailingPathDelimiter(ExtractFilePath(t.LocalFile))))) {
      FailStart(i, t);
      return false;
    }
  }
  // Leaves the queue before it runs; an entry left behind could have the task picked for starting
  // again.
  WaitingQueue.RemoveAll(std::to_string(i));
  // UnqueueOne and RequestStopTask leave this at 1, and an old value would look like a new stop
  // request.
  t.StopRequested = 0;
  t.RecreateRequested = 0;
  // Started through the queue from now on, it counts like every task.
  t.OutsideQueue = 0;
  t.NewTrackOnTitle = 1;
  // The table only grows: 2 logs with a ThreadCount of 4 are resized, while surplus logs stay.
  if (static_cast<int>(t.ConnLogs.size()) < t.ThreadCount) ResizeConnLogs(t, ClampThreadCount(t.ThreadCount));
  SetState(t, i, tsRunning);
  // A probe stays out of RunningList, though its state is tsRunning as well.
  if (t.CheckMode != 2) RunningList.AddUnique(std::to_string(i));
  const int site = SiteIndexOfTask(i);
  // All the refusals come before this point, so a failed start does not raise the site's count.
  if (site > 0) ++Sites.Item(site).RunningCount;
  if (TLiveBroadcaseInfo* lb = LiveBroadcastOfTask(t)) lb->Status = 1;
  if (t.CategoryText == "18" && t.FeedIndex > 0 && TaskModelHooks.SetRobotItemState)
    TaskModelHooks.SetRobotItemState(t.FeedIndex, tsRunning);
  RecountTaskCounters();
  SavePending = 1;
  RefreshTaskInList(i);
  RepaintCategoryTree();
  // Resume when bytes were received into a table that can resume; otherwise a new download.
  const int mode = (t.DownloadedSize > 0 && t.ResumeSupported == 1) ? kStartResume : kStartNew;
  // The last parameter packs two values as 10 + mode, so a mode must stay below 10 for the two to
  // be told apart.
  PostToMain(WM_START_CONNECTION, static_cast<WPARAM>(i), 1 * 10 + mode);
  return true;
}

void RequestStopTask(int i, int conn) {
  if (!ValidTaskIndex(i)) return;
  DownTaskInfo& t = Task(i);
  // Set before the post, so the handler sees it, and it stays set even if there is no window to
  // post to. State is not changed here: the task may remain tsRunning for a while after the call.
  t.StopRequested = 1;
  if (t.RecordFlag != 0)
    PostToMain(WM_CANCEL_RECORDING, static_cast<WPARAM>(i), 0);
  else
    PostToMain(WM_STOP_TASK, static_cast<WPARAM>(i), conn);
}

// 0 and negative counts become 1, and 20 becomes 8.
int ClampThreadCount(int n) { return std::clamp(n, 1, 8); }

// The index must be valid, as it is not checked. place counts from 1: 3 inserts at position 2, and
// 0 or less adds without a place. Recounting and repainting are left to the caller.
void QueueTask(int i, int32_t state, int place) {
  DownTaskInfo& t = Task(i);
  t.State = state;
  t.StateText = TaskStateText(i);
  if (place <= 0)
    WaitingQueue.Add(std::to_string(i));
  else
    WaitingQueue.Insert(place - 1, std::to_string(i));
}

void UnqueueTask(int i) {
  // A task in any other state is ignored; running ones need RequestStopTask.
  if (!ValidTaskIndex(i) || !IsWaitingState(Task(i).State)) return;
  UnqueueOne(i);
  RecountTaskCounters();
  RefreshTaskInList(i);
  RepaintCategoryTree();
}

// Waiting tasks are stopped on the spot, while running ones are only asked to stop. ssAll covers
// these two groups and leaves schedules and the robot's queue alone.
void StopAllTasks(uint8_t scope) {
  const int n = TaskCount;
  for (int i = 1; i <= n; ++i) {
    DownTaskInfo& t = Task(i);
    const int32_t s = t.State;
    if (IsWaitingState(s) && (scope == ssAll || scope == ssQueued)) {
      UnqueueOne(i);
      RefreshTaskInList(i);
    } else if (s == tsRunning && (scope == ssAll || scope == ssRunning)) {
      RequestStopTask(i, 0);
      if (TLiveBroadcaseInfo* lb = LiveBroadcastOfTask(t))
        lb->Status = static_cast<uint8_t>(LiveBroadcastTaskState(lb->Id));
    } else if (scope == ssScheduled && !t.ScheduleText.empty() && s != tsDeleted) {
      // Clears the schedule text together with the list entry, so that the two agree. The task's
      // state is not touched.
      t.ScheduleText.clear();
      ScheduledTasks.RemoveAll(std::to_string(i));
      RefreshTaskInList(i);
    }
  }
  if (scope == ssRobot) {
    // The robot's queue is stopped: its items go back to idle and leave the queue, so that the
    // scheduler does not turn them into tasks afterwards.
    for (const auto& item : RobotQueue.Snapshot()) {
      // Entries here are robot item numbers, not task indexes. One that is not a positive number
      // is skipped, but Clear still removes it.
      int k = 0;
      if (ParseInt(item, k) && k > 0 && TaskModelHooks.SetRobotItemState) TaskModelHooks.SetRobotItemState(k, 0);
    }
    RobotQueue.Clear();
  }
  RecountTaskCounters();
  RepaintCategoryTree();
}

// --- Delete -----------------------------------------------------------------------------------------

bool DeleteTaskFile(int i, const std::string& path) {
  if (!ValidTaskIndex(i) || path.empty()) return false;
  // The rule for deletions through this function: the task's root folder must be absolute and not
  // "/", and the path must lie strictly inside it. Both are normalised before comparison, so
  // different spellings of the folder itself are refused too.
  const std::string folder = TaskFileRoot(Task(i));
  if (folder.empty() || folder[0] != '/' || NormalizePath(folder) == "/") return false;
  if (!IsPathInside(folder, path) || NormalizePath(path) == NormalizePath(folder)) return false;
  return DeleteFile(path);
}

bool DeleteTask(int i, bool deleteFiles) {
  // False for a bad index or a task already deleted, so its files are not scheduled twice. Marking
  // comes first because scheduling needs the tsDeleted state.
  if (!MarkDeleted(i)) return false;
  if (deleteFiles) ScheduleFileDelete(i, TFileDeleteKind::TempFiles);
  RecountTaskCounters();
  RefreshTaskInList(i);
  RepaintCategoryTree();
  return true;
}

void DeleteCategoryTasks(int position, bool deleteFiles) {
  if (position <= 0 || position > CategoryCount) return;
  // position counts from 1 in FileCategories, while tasks store the CategoryId as text, so
  // position 1 is translated through FileCategories[0].
  const std::string key = std::to_string(FileCategories[position - 1].CategoryId);
  const int n = TaskCount;
  for (int i = 1; i <= n; ++i) {
    if (Task(i).CategoryText != key) continue;
    if (!MarkDeleted(i)) continue;
    if (deleteFiles) ScheduleFileDelete(i, TFileDeleteKind::LocalAndPartial);
    RefreshTaskInList(i);
  }
  RecountTaskCounters();
  RepaintCategoryTree();
}

void RunPendingFileDeletes() {
  // Sorts the waiting entries into drop, run now and keep. Those kept need a further call once
  // their connections have ended; nothing here waits for that.
  std::vector<std::pair<int, TFileDeleteKind>> ready;
  {
    std::lock_guard<std::mutex> g(pendingMu);
    auto it = pendingDeletes.begin();
    while (it != pendingDeletes.end()) {
      const int i = it->first;
      // Only once the task's connections have ended: a running thread may still write.
      if (!ValidTaskIndex(i) || Task(i).State != tsDeleted) {
        // A task that is no longer deleted keeps its files, and the request is forgotten.
        it = pendingDeletes.erase(it);
      } else if (Task(i).ActiveConnCount <= 0) {
        ready.push_back(*it);
        it = pendingDeletes.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Runs after the lock is released, so slow file work holds nobody up and a hook may schedule
  // further deletions without hanging.
  for (const auto& [i, kind] : ready) DeleteFilesNow(i, kind);
}

// --- Local files ------------------------------------------------------------------------------------

bool PrepareLocalFile(int i, TPrepareMode mode) {
  // Settles SaveDir, SaveName and LocalFile and makes the folder. LocalFile changes only after all
  // checks have passed, while SaveDir and SaveName may already differ when false is returned.
  if (!ValidTaskIndex(i)) return false;
  DownTaskInfo& t = Task(i);
  if (t.SaveDir.empty()) t.SaveDir = TaskSaveFolder();
  t.SaveDir = IncludeTrailingPathDelimiter(t.SaveDir);
  if (t.SaveDir[0] != '/') return false;

  std::string name = CleanName(t.SaveName);
  if (name.empty()) name = NameFromUrl(t.URL);

  bool fresh = mode == TPrepareMode::Fresh;
  // Auto means fresh only if no bytes were received and no ranges are recorded.
  if (mode == TPrepareMode::Auto) fresh = t.DownloadedSize <= 0 && t.RangeCount == 0;

  // Date and time parts by option, before the extension, on a fresh start. The parts of an
  // earlier start are replaced, not piled up.
  if (fresh && t.FixedFileName.empty() && (CBoxAddDateToLocalFileName != 0 || CBoxAddTimeToLocalFileName != 0)) {
    const std::string ext = ExtractFileExt(name);
    std::string stem = name.substr(0, name.size() - ext.size());
    // The time part is written last, so it must be stripped first: "a_12345678_123456" loses 6
    // digits, then 8, and becomes "a".
    if (CBoxAddTimeToLocalFileName != 0) StripDigitsPart(stem, 6);
    if (CBoxAddDateToLocalFileName != 0) StripDigitsPart(stem, 8);
    // Read once, so that both parts describe the same moment even around midnight.
    const TDateTime now = Now();
    if (CBoxAddDateToLocalFileName != 0) stem += "_" + FormatDateTime("yyyymmdd", now);
    // In this format "nn" stands for minutes, as in AddedTime.
    if (CBoxAddTimeToLocalFileName != 0) stem += "_" + FormatDateTime("hhnnss", now);
    name = stem + ext;
  }
  t.SaveName = name;
  // TaskLocalPath reads SaveName, so the new name has to be stored first.
  const std::string path = TaskLocalPath(t);
  if (!IsPathInside(TaskFileRoot(t), path)) return false;
  if (!ForceDirectories(ExcludeTrailingPathDelimiter(ExtractFilePath(path)))) return false;
  t.LocalFile = path;

  if (fresh) {
    // Resume data and the old partial file belong to the download that is being replaced.
    for (const char* side : {".sv@", ".rii", ".rdi"})
      if (FileExists(path + side)) DeleteTaskFile(i, path + side);
    // Segment files are named by part, such as "a.mp3.sv@3" for PartNo 3. They are found only
    // through PacketSegments, so a fresh start must come here before ClearTaskProgress empties
    // that table. The loop is bound by both the count and the real size.
    for (int k = 0; k < t.PacketSegmentCount && k < static_cast<int>(t.PacketSegments.size()); ++k) {
      const std::string part = path + ".sv@" + std::to_string(t.PacketSegments[k].PartNo);
      if (FileExists(part)) DeleteTaskFile(i, part);
    }
  }
  // Reset on a resume as well, because the length has to come from the new reply.
  t.ContentLength = -1;
  return true;
}

bool MakeUniqueLocalName(int i, const std::string& ownPartial) {
  if (!ValidTaskIndex(i)) return false;
  DownTaskInfo& t = Task(i);
  // The folder of LocalFile is preferred, as it may include URL sub-folders that SaveDir lacks.
  const std::string folder = t.LocalFile.empty() ? t.SaveDir.str() : ExtractFilePath(t.LocalFile);
  const std::string ext = ExtractFileExt(t.SaveName);
  const std::string stem = t.SaveName.substr(0, t.SaveName.size() - ext.size());
  for (int n = 1; n <= 100000; ++n) {
    // "a.mp3" gives "a[1].mp3", then "a[2].mp3". The stem is the current SaveName, so another call
    // after taking "a[1].mp3" starts at "a[1][1].mp3".
    const std::string name = stem + "[" + std::to_string(n) + "]" + ext;
    const std::string path = folder + name;
    // A ".sv@" file also marks a name as taken, unless it is the caller's own partial file.
    if (!FileExists(path) && (path + ".sv@" == ownPartial || !FileExists(path + ".sv@"))) {
      t.SaveName = name;
      t.LocalFile = path;
      return true;
    }
  }
  return false;
}

bool TakeFreeLocalName(int i) {
  if (!ValidTaskIndex(i)) return false;
  // Held over both the check and the renaming, so other holders of the lock cannot take the name
  // in between.
  TLockGuard g(EngineLock);
  const DownTaskInfo& t = Task(i);
  for (int n = 0; n < 1000; ++n) {
    // A name must be free on disk and unclaimed by other tasks. MakeUniqueLocalName looks only at
    // the disk, so its result is checked again on the next round.
    if (!FileExists(t.LocalFile) && FindTaskWithSamePath(i - 1) == 0) return true;
    if (!MakeUniqueLocalName(i)) return false;
  }
  return false;
}

void RebuildRangeTable(int i) {
  if (!ValidTaskIndex(i)) return;
  DownTaskInfo& t = Task(i);
  TLockGuard g(EngineLock);
  std::vector<TRangeInfo> kept;
  // Takes the smaller of the two, so a count that disagrees with the table cannot read past its
  // end.
  const int n = std::min<int>(t.RangeCount, static_cast<int>(t.Ranges.size()));
  for (int k = 0; k < n; ++k) {
    TRangeInfo r = t.Ranges[k];
    // Drops ranges in state 2 and empty ones. A range from 100 to 100 is kept and one from 100 to
    // 99 is not, so RangeEnd is inclusive.
    if (r.RangeState == 2 || r.RangeStart > r.RangeEnd) continue;
    r.RangeOwner = 0;
    r.RangeState = 0;
    r.RangeReceived = 0;
    r.RangePackets = 0;
    r.PartStream = nullptr;
    kept.push_back(r);
  }
  t.Ranges = std::move(kept);
  t.RangeCount = static_cast<int32_t>(t.Ranges.size());
  // Range numbers refer to places in the old table, which shift once entries are dropped.
  for (auto& c : t.ConnLogs) c.RangeNo = 0;
  SavePending = 1;
}

// --- Groups and categories ----------------------------------------------------------------------

int UpdateGroupTaskState(int i) {
  // Climbs from task i through its parents, innermost first, because each level counts the states
  // set just below it. Returns the topmost group updated, or 0 if there was none.
  if (!ValidTaskIndex(i)) return 0;
  int last = 0;
  std::set<int> seen{i};
  int g = ParentTaskIndex(i);
  // The set ends the climb if parent links form a loop.
  while (g > 0 && seen.insert(g).second) {
    DownTaskInfo& group = Task(g);
    if (group.State == tsDeleted) break;
    int children = 0, finished = 0;
    bool running = false;
    for (auto& c : Tasks) {
      if (c.ParentId != group.TaskId || c.State == tsDeleted || &c == &group) continue;
      ++children;
      if (c.State == tsFinished) ++finished;
      if (c.State == tsRunning) running = true;
    }
    group.GroupChildCount = children;
    group.GroupFinishedCount = finished;
    // Integer division reaches 100 only when every child is finished: 2 of 3 gives 66. A group
    // without live children counts as 100 and so as finished.
    group.Percent = children > 0 ? finished * 100 / children : 100;
    SetState(group, g, group.Percent == 100 ? tsFinished : (running ? tsRunning : tsStopped));
    RepaintThreadTaskNode(g);
    last = g;
    g = ParentTaskIndex(g);
  }
  if (last > 0) RecountTaskCounters();
  return last;
}

void SetGroupCategory(int i, int categoryId) {
  // Changes the tasks below i and not i itself, which MoveTaskToCategory sets on its own.
  if (!ValidTaskIndex(i)) return;
  const std::string key = std::to_string(categoryId);
  std::set<int> seen{Task(i).TaskId};
  std::vector<int> work{Task(i).TaskId};
  while (!work.empty()) {
    const int parentId = work.back();
    work.pop_back();
    for (auto& c : Tasks) {
      // Parent id 0 means no parent; following it would recategorise every top-level task.
      if (c.ParentId != parentId || c.State == tsDeleted || parentId == 0) continue;
      c.CategoryText = key;
      // Each id is expanded once, so a loop in the parent links still ends.
      if (seen.insert(c.TaskId).second) work.push_back(c.TaskId);
    }
  }
  SavePending = 1;
}

void MoveTaskToCategory(int i, int oldCategoryId, int newCategoryId) {
  if (!ValidTaskIndex(i) || oldCategoryId == newCategoryId) return;
  DownTaskInfo& t = Task(i);
  if (t.State == tsDeleted) return;
  t.CategoryText = std::to_string(newCategoryId);
  SetGroupCategory(i, newCategoryId);
  SavePending = 1;
  // Both counts are refreshed after the whole group has moved, so each sees the final keys.
  UpdateCategoryCounts(oldCategoryId);
  UpdateCategoryCounts(newCategoryId);
}

// --- Running connections ------------------------------------------------------------------------

std::string RunningConnectionKey(int taskIndex, int conn, int slot) {
  // Fixed widths keep the parts apart: task 12, connection 3, slot 4 gives "0001200300004". Adding
  // and removing must build the key in the same way, so both call this.
  return Format("%05d%03d%05d", taskIndex, conn, slot);
}

void AddRunningConnection(int taskIndex, int conn, int slot) {
  RunningConnectionList.AddUnique(RunningConnectionKey(taskIndex, conn, slot));
}

void RemoveRunningConnection(int taskIndex, int conn, int slot) {
  RunningConnectionList.RemoveAll(RunningConnectionKey(taskIndex, conn, slot));
}

// --- Small helpers ------------------------------------------------------------------------------------

bool IsFtpAsciiFileType(std::string_view fileName) {
  std::string ext = ExtractFileExt(ExtractFileName(fileName));
  // No extension, or just a dot, is never a match.
  if (ext.size() < 2) return false;
  ext = LowerCase(ext.substr(1));
  const std::string list = LowerCase(Ftp_AsciiFileType);
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    std::string item = Trim(list.substr(start, end - start));
    // List items work with or without the dot and in either case: ".TXT; html" matches both
    // "a.txt" and "a.html".
    if (!item.empty() && item[0] == '.') item.erase(0, 1);
    if (!item.empty() && item == ext) return true;
    start = end + 1;
  }
  return false;
}

std::string EncodeUrlSpaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // A "%" passes unchanged, so text that is already encoded is not encoded twice: "a b~" becomes
    // "a%20b%7E".
    if (c == ' ')
      out += "%20";
    else if (c == '~')
      out += "%7E";
    else
      out += c;
  }
  return out;
}

void AddToFolderHistory(const std::string& folder) {
  // Goes backwards so that a deletion does not shift entries still to be looked at. The folder
  // then goes in front, which keeps the newest first and free of duplicates.
  for (int k = FolderHistory.Count() - 1; k >= 0; --k)
    if (FolderHistory[k] == folder) FolderHistory.Delete(k);
  FolderHistory.Insert(0, folder);
}

bool DriveExists(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  // Only the first path level is tested: "/media/x/y" asks for "/media", and "/" asks for itself.
  const size_t next = path.find('/', 1);
  const std::string top = next == std::string::npos ? path : path.substr(0, next);
  return DirectoryExists(top.empty() ? "/" : top);
}

// --- Names and paths of a task --------------------------------------------------------------------

std::string CleanTaskFileName(std::string_view name) { return CleanName(name); }

std::string SaveFolderOf(std::string_view saveDir, const std::string& url, bool urlFolders) {
  std::string folder = saveDir.empty() ? std::string() : IncludeTrailingPathDelimiter(std::string(saveDir));
  if (urlFolders) folder += SafeUrlDirs(url);
  return folder;
}

std::string SaveFolderPath(std::string_view saveDir, const std::string& url, bool urlFolders, std::string_view name) {
  const std::string root = saveDir.empty() ? std::string() : IncludeTrailingPathDelimiter(std::string(saveDir));
  // A name is always relative to its folder.
  while (!name.empty() && (name.front() == '/' || name.front() == '\\')) name.remove_prefix(1);
  const std::string path = SaveFolderOf(root, url, urlFolders) + std::string(name);
  // Both tests are needed: the first rejects names that climb out, the second a name that resolves
  // to the folder itself.
  if (IsPathInside(root, path) && NormalizePath(path) != NormalizePath(root)) return path;
  // The name climbs out (or names the folder itself): only its last component, made safe, goes
  // directly into the save folder.
  std::string_view last = name;
  while (!last.empty() && (last.back() == '/' || last.back() == '\\')) last.remove_suffix(1);
  const size_t cut = last.find_last_of("/\\");
  if (cut != std::string_view::npos) last.remove_prefix(cut + 1);
  // With root "/d/" the name "../../x.mp3" ends as "/d/x.mp3". The URL's sub-folders are dropped
  // in this case.
  return root + SanitizePathComponent(last, FallbackNameFromUrl(url));
}

bool IsFeedDocumentTask(const DownTaskInfo& t) {
  // Key "16" covers both a feed and its episodes; a SourceTaskId of 0 tells the feed apart.
  return t.CategoryText == "17" || (t.CategoryText == "16" && t.SourceTaskId == 0);
}

std::string FeedDocumentFolder() {
  return IncludeTrailingPathDelimiter(DataFolder.empty() ? AppDir() : DataFolder) + "Feeds/";
}

// PrepareLocalFile and DeleteTaskFile confine themselves to this folder, so a change here also
// changes which files may be deleted.
std::string TaskFileRoot(const DownTaskInfo& t) { return IsFeedDocumentTask(t) ? FeedDocumentFolder() : t.SaveDir.str(); }

std::string TaskLocalPath(const DownTaskInfo& t) {
  const bool feed = IsFeedDocumentTask(t);
  // URL sub-folders are used only when NameFixed is set, and never for feed documents.
  // TaskLocalFolder must follow the same rule, or folder and path would disagree.
  return SaveFolderPath(TaskFileRoot(t), t.URL, !feed && t.NameFixed != 0, t.SaveName);
}

std::string TaskLocalFolder(const DownTaskInfo& t) {
  const bool feed = IsFeedDocumentTask(t);
  return SaveFolderOf(TaskFileRoot(t), t.URL, !feed && t.NameFixed != 0);
}

void ClearTaskProgress(DownTaskInfo& t, uint32_t parts) {
  // parts is a bit mask and each block acts on its own bit, so callers can combine them. Clearing
  // DownloadedSize here also makes the next StartTask choose a new download over a resume.
  if (parts & kProgressRanges) {
    t.Ranges.clear();
    t.RangeCount = 0;
    t.FileSize = 0;
    t.DownloadedSize = 0;
  }
  if (parts & kProgressAllocation) {
    t.AllocatedSize = 0;
    t.Percent = 0;
  }
  if (parts & kProgressReply) t.ContentLength = -1;
  if (parts & kProgressResume) t.ResumeSupported = 1;
  if (parts & kProgressStreamSet1) {
    t.LastDownloadedSize = 0;
    t.ReceivedPacketCount = 0;
    t.TimeLength = 0;
    t.StreamPosition = 0;
    t.PacketSegments.clear();
    t.PacketSegmentCount = 0;
    t.PacketSegmentTotal = 0;
    t.Speed = 0;
    t.ElapsedTime = 0;
    // -1 marks the remaining time as unknown, as in a new task, whereas 0 would read as finished.
    t.RemainingTime = -1;
  }
  if (parts & kProgressStreamSet2) {
    t.FileSize2 = 0;
    t.AllocatedSize2 = 0;
    t.TimeLength2 = 0;
    t.AsfPacketCount2 = 0;
    t.AsfDataPacketSize2 = 0;
    t.RangeCount2 = 0;
    t.DownloadedSize2 = 0;
    t.Ranges2.clear();
    // What the ASF header parser and the stream data handler keep of stream set 2.
    t.SaveName2.clear();
    t.LocalFile2.clear();
    t.AsfHeaderLength2 = 0;
    t.AsfPreroll2 = 0;
    t.AsfAudioStreamCount2 = 0;
    t.AsfVideoStreamCount2 = 0;
    t.ReceivedPacketCount2 = 0;
    t.StreamPosition2 = 0;
    t.StreamSwitchStage = 1;
    t.StreamSet = 1;
  }
}

void CopyStateToRobotItem(const DownTaskInfo& t) {
  // Copies whatever State holds at this moment, so call it after the state has been changed. Tasks
  // without a robot item are ignored.
  if (t.CategoryText == "18" && t.FeedIndex > 0 && TaskModelHooks.SetRobotItemState)
    TaskModelHooks.SetRobotItemState(t.FeedIndex, t.State);
}
