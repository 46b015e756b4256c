#include "app/core/PodcastCommands.h"

#include <algorithm>
#include <set>

#include "app/core/PodcastPublic.h"
#include "app/core/Settings.h"
#include "app/core/SizeTexts.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/core/TaskView.h"
#include "app/core/WindowMessages.h"
#include "platform/Messages.h"
#include "platform/Strings.h"

namespace {

bool Waiting(int32_t s) { return s == tsWaiting || s == tsQueued; }

const TPodcastItemInfo* EpisodeOf(const TPodcastNode& n) {
  if (!IsFeedTask(n.TaskIndex) || n.Episode < 1) return nullptr;
  const DownTaskInfo& t = Task(n.TaskIndex);
  if (n.Episode > std::min<int>(t.EpisodeCount, static_cast<int>(t.Episodes.size()))) return nullptr;
  return &t.Episodes[n.Episode - 1];
}

TPodcastItemInfo* MutableEpisode(const TPodcastNode& n) { return const_cast<TPodcastItemInfo*>(EpisodeOf(n)); }

// "yyyymmddhhmm" as "yyyy-mm-dd hh:mm"; other texts as they are.
std::string StampText(const std::string& s) {
  if (s.size() != 12) return s;
  return s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2) + " " + s.substr(8, 2) + ":" + s.substr(10, 2);
}

std::string FeedStatus(int feedTask) {
  const DownTaskInfo& t = Task(feedTask);
  std::string s = std::to_string(t.LiveEpisodeCount) + " episode(s) (";
  if (t.State == tsRunning) {
    s += "Updating";
  } else if (Waiting(t.State)) {
    s += "wait for updating";
  } else if (t.State == tsError) {
    // A feed that could not be read says why instead of when it was read last.
    s += TaskFailureText(feedTask);
  } else {
    s += "Checked: " + StampText(t.LastCheckStamp);
    if (!t.FeedReadText.empty()) s += ", " + t.FeedReadText;
  }
  return s + ")";
}

std::string EpisodeStatus(const TPodcastNode& n) {
  const int i = EpisodeTaskIndex(n.TaskIndex, n.Episode);
  if (i == 0) return "";
  const DownTaskInfo& t = Task(i);
  if (t.State == tsError) return TaskFailureText(i);
  const int64_t size = t.FileSize;
  if (t.State == tsFinished) return size == 0 ? "" : PodcastSizeText(size);
  if (size == 0) return "";
  return std::to_string(static_cast<int32_t>(t.Percent)) + "%(" + PodcastSizeText(size) + ")";
}

void PostStartQueued() {
  if (MainWindowHandle != 0) PostMessage(MainWindowHandle, WM_START_QUEUED_TASKS, 0, 0);
}

// What follows queueing tasks from the page: the counters, the category tree, the queue is
// looked at, the page repaints.
void AfterQueueing() {
  SavePending = 1;
  RecountTaskCounters();
  RepaintCategoryTree();
  PostStartQueued();
  NotifyPodcastChanged(0);
}

// The episode node's own removal: the episode is marked deleted and its task goes too.
void DeleteEpisode(int feedTask, int episode) {
  DownTaskInfo& feed = Task(feedTask);
  TPodcastItemInfo& e = feed.Episodes[episode - 1];
  const int task = EpisodeTaskIndex(feedTask, episode);
  e.ItemState = 4;
  if (feed.LiveEpisodeCount > 0) --feed.LiveEpisodeCount;
  if (task > 0) DeleteTask(task, false);
}

}  // namespace

std::vector<int> PodcastFeedTasks() {
  std::vector<int> out;
  const int n = TaskCount;
  for (int i = 1; i <= n; ++i) {
    const DownTaskInfo& t = Task(i);
    if (t.State != tsDeleted && t.CategoryText == "16" && t.SourceTaskId == 0) out.push_back(i);
  }
  return out;
}

std::vector<int> PodcastShownEpisodes(int feedTask) {
  std::vector<int> out;
  if (!IsFeedTask(feedTask)) return out;
  const DownTaskInfo& t = Task(feedTask);
  const int n = std::min<int>(t.EpisodeCount, static_cast<int>(t.Episodes.size()));
  for (int k = 1; k <= n; ++k)
    if (t.Episodes[k - 1].ItemState != 4) out.push_back(k);
  return out;
}

std::string PodcastSizeText(int64_t n) {
  if (DispSizeUnit == 1) return std::to_string(n);
  if (n == 0) return "0";
  return ByteAmountText(n, " ");
}

namespace {

// The byte length of the first `chars` characters of a UTF-8 text (all of it when shorter).
size_t Utf8Prefix(const std::string& text, size_t chars) {
  size_t k = 0;
  for (size_t n = 0; k < text.size() && n < chars; ++n) {
    ++k;
    while (k < text.size() && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80) ++k;
  }
  return k;
}

}  // namespace

std::string CutPodcastText(const std::string& text) { return text.substr(0, Utf8Prefix(text, 50)); }

std::string PodcastColumnText(const TPodcastNode& n, int column) {
  if (!IsFeedTask(n.TaskIndex)) return "";
  const DownTaskInfo& t = Task(n.TaskIndex);
  if (n.Episode == 0) {
    switch (column) {
      case pcPodcast: return t.PodcastTitle.empty() ? "[Empty]" : t.PodcastTitle;
      case pcStatus: return FeedStatus(n.TaskIndex);
      case pcReleaseDate: return t.PodcastPubDate;
      case pcDescription: return CutPodcastText(FeedDescriptionText(t.Memo));
      case pcUrl: return t.URL;
      default: return "";
    }
  }
  const TPodcastItemInfo* e = EpisodeOf(n);
  if (!e) return "";
  switch (column) {
    case pcPodcast: return e->ItemTitle;
    case pcStatus: return EpisodeStatus(n);
    case pcTime: return e->ItemTime;
    case pcReleaseDate: return e->ItemPubDate;
    case pcDescription: return CutPodcastText(FeedDescriptionText(e->ItemDescription));
    case pcUrl: return e->ItemUrl;
    case pcPodDateTime: return e->ItemDate;
    default: return "";
  }
}

std::string PodcastNodeHint(const TPodcastNode& n) {
  if (!IsFeedTask(n.TaskIndex)) return "";
  std::string url, description;
  if (n.Episode == 0) {
    url = Task(n.TaskIndex).URL;
    description = Task(n.TaskIndex).Memo;
  } else if (const TPodcastItemInfo* e = EpisodeOf(n)) {
    url = e->ItemUrl;
    description = e->ItemDescription;
  } else {
    return "";
  }
  description = FeedDescriptionText(description);
  if (const std::string cut = CutPodcastText(description); cut.size() < description.size()) description = cut + "...";
  return "URL: " + url + "\nDescription: " + description;
}

int DeletePodcastNodes(const std::vector<TPodcastNode>& nodes) {
  int done = 0;
  for (const TPodcastNode& n : nodes) {
    if (!IsFeedTask(n.TaskIndex)) continue;
    DownTaskInfo& feed = Task(n.TaskIndex);
    if (n.Episode == 0) {
      const int count = std::min<int>(feed.EpisodeCount, static_cast<int>(feed.Episodes.size()));
      bool fetching = false;
      for (int k = 1; k <= count && !fetching; ++k) fetching = EpisodeBeingFetched(n.TaskIndex, k);
      if (fetching || feed.State == tsRunning) continue;
      for (int k = 1; k <= count; ++k)
        if (feed.Episodes[k - 1].ItemState != 4) DeleteEpisode(n.TaskIndex, k);
      DeleteTask(n.TaskIndex, false);
      ++done;
      continue;
    }
    const TPodcastItemInfo* e = EpisodeOf(n);
    if (!e || e->ItemState == 4 || EpisodeBeingFetched(n.TaskIndex, n.Episode)) continue;
    DeleteEpisode(n.TaskIndex, n.Episode);
    ++done;
  }
  if (done > 0) {
    SavePending = 1;
    RecountTaskCounters();
    RepaintCategoryTree();
    NotifyPodcastChanged(0);
  }
  return done;
}

int GetPodcastEpisodes(const std::vector<TPodcastNode>& nodes) {
  int done = 0;
  for (const TPodcastNode& n : nodes) {
    TPodcastItemInfo* e = MutableEpisode(n);
    if (!e || e->ItemState == 4) continue;
    const int task = EpisodeTaskIndex(n.TaskIndex, n.Episode);
    if (task == 0) {
      if (AddEpisodeTask(n.TaskIndex, n.Episode, true) > 0) ++done;
    } else if (e->ItemState == 0 && QueueTaskAgain(task)) {
      MutableEpisode(n)->ItemState = 5;
      ++done;
    }
  }
  if (done > 0) NotifyPodcastChanged(0);
  return done;
}

int RenewPodcastEpisodes(const std::vector<TPodcastNode>& nodes) {
  int done = 0;
  for (const TPodcastNode& n : nodes) {
    TPodcastItemInfo* e = MutableEpisode(n);
    if (!e || e->ItemState == 4) continue;
    const int task = EpisodeTaskIndex(n.TaskIndex, n.Episode);
    if (task == 0) {
      if (AddEpisodeTask(n.TaskIndex, n.Episode, true) > 0) ++done;
      continue;
    }
    // An episode that is being fetched goes on as it is.
    if (EpisodeBeingFetched(n.TaskIndex, n.Episode)) continue;
    e->ItemState = 1;
    DownTaskInfo& t = Task(task);
    t.ScheduleText.clear();
    ScheduledTasks.RemoveAll(std::to_string(task));
    // The old data is dropped: the download starts from the beginning.
    ClearTaskProgress(t, kProgressAll);
    PrepareLocalFile(task, TPrepareMode::Fresh);
    QueueTask(task, tsQueued);
    RefreshTaskInList(task);
    ++done;
  }
  if (done > 0) AfterQueueing();
  return done;
}

int UpdatePodcastFeeds(const std::vector<TPodcastNode>& nodes) {
  int done = 0;
  std::set<int> seen;
  for (const TPodcastNode& n : nodes) {
    if (n.Episode != 0 || !IsFeedTask(n.TaskIndex) || !seen.insert(n.TaskIndex).second) continue;
    const int32_t s = Task(n.TaskIndex).State;
    if (s == tsRunning || Waiting(s) || s == tsMerging) continue;
    ClearTaskConnLogs(n.TaskIndex);
    QueueFeedCheck(n.TaskIndex, tsQueued);
    RefreshTaskInList(n.TaskIndex);
    ++done;
  }
  if (done > 0) AfterQueueing();
  return done;
}

int StopPodcastNodes(const std::vector<TPodcastNode>& nodes) {
  int done = 0;
  std::set<int> seen;
  for (const TPodcastNode& n : nodes) {
    if (!IsFeedTask(n.TaskIndex)) continue;
    const int task = n.Episode == 0 ? n.TaskIndex : EpisodeTaskIndex(n.TaskIndex, n.Episode);
    if (task == 0 || !seen.insert(task).second) continue;
    const int32_t s = Task(task).State;
    if (Waiting(s)) {
      UnqueueTask(task);
      ++done;
    } else if (s == tsRunning) {
      RequestStopTask(task, 0);
      ++done;
    }
  }
  if (done > 0) NotifyPodcastChanged(0);
  return done;
}

void TogglePodcastScheduledCheck(int feedTask) {
  if (!IsFeedTask(feedTask)) return;
  DownTaskInfo& t = Task(feedTask);
  t.ScheduledCheck = t.ScheduledCheck != 0 ? 0 : 1;
  SavePending = 1;
  NotifyPodcastChanged(feedTask);
}

const std::vector<int>& TEpisodeTasks::Current() {
  const uint64_t generation = Tasks.Generation();
  const int n = TaskCount;
  if (generation != generation_ || n < scanned_) {
    Reset();
    generation_ = generation;
  }
  for (int i = scanned_ + 1; i <= n; ++i)
    if (Task(i).SourceTaskId > 0) tasks_.push_back(i);
  scanned_ = n;
  return tasks_;
}

std::vector<TFinishedEpisodeRow> FinishedEpisodeRows(uint8_t filter, TDateTime today, TEpisodeTasks& episodes) {
  const std::string day = FormatDateTime("yyyy-mm-dd", today);
  const std::string yesterday = FormatDateTime("yyyy-mm-dd", IncDay(today, -1));
  const std::string weekAgo = FormatDateTime("yyyy-mm-dd", IncDay(today, -7));
  std::vector<TFinishedEpisodeRow> rows;
  for (const int i : episodes.Current()) {
    const DownTaskInfo& t = Task(i);
    if (t.State != tsFinished || t.CategoryText != "16" || t.SourceTaskId <= 0) continue;
    const std::string d = t.AddedTime.substr(0, 10);
    bool pass = true;
    switch (filter) {
      case 1: pass = d == day; break;
      case 2: pass = d == yesterday; break;
      // The last seven days, up to today.
      case 3: pass = d.size() == 10 && d >= weekAgo && d <= day; break;
      default: break;
    }
    if (!pass) continue;
    rows.push_back({i, t.PodcastTitle, "", PodcastSizeText(t.FileSize), t.AddedTime});
  }
  return rows;
}

std::vector<TFinishedEpisodeRow> FinishedEpisodeRows(uint8_t filter, TDateTime today) {
  TEpisodeTasks all;
  return FinishedEpisodeRows(filter, today, all);
}

std::string FinishedEpisodesCaption(uint8_t filter, int count) {
  static const char* const kNames[] = {"All", "Today", "Yesterday", "Last Week"};
  return std::string("Finished Episodes (") + kNames[filter < 4 ? filter : 0] + ") - " + std::to_string(count);
}

TPodcastForm NewPodcastForm(const std::string& presetUrl, const std::string& presetName,
                            const std::string& presetDescription) {
  TPodcastForm f;
  f.Url = presetUrl;
  f.Name = presetName;
  f.Comment = presetDescription;
  f.SaveTo = IncludeTrailingPathDelimiter(DefaultDownToPath) + "Podcast/";
  const std::string now = FormatDateTime("hh:nn:ss", Now());
  const std::string today = FormatDateTime("yyyy-mm-dd", Now());
  f.StartTime = f.EndTime = now;
  f.EndDate = f.OnceDate = today;
  return f;
}

TPodcastForm PodcastFormOf(int i) {
  TPodcastForm f;
  if (!ValidTaskIndex(i)) return f;
  const DownTaskInfo& t = Task(i);
  f.Name = t.PodcastTitle;
  f.Url = t.URL;
  f.Comment = t.Memo;
  f.ScheduledCheck = t.ScheduledCheck != 0;
  f.RenameByTitle = t.RenameByTitle != 0;
  f.AddReleaseDate = t.AddReleaseDate != 0;
  f.SaveTo = t.SaveDir;
  f.CheckHour = t.CheckHours;
  f.UserName = t.AuthName;
  f.Password = t.AuthPassword;
  f.Login = t.UseAuthentication != 0;
  f.Threads = ClampThreadCount(t.ThreadCount);
  f.EndDateMode = t.ScheduleEndDateMode <= 2 ? t.ScheduleEndDateMode : 0;
  f.StartTime = t.ScheduleStartTime;
  f.EndDate = t.ScheduleEndDate;
  f.EndTime = t.ScheduleEndTime;
  f.OnceDate = t.ScheduleOnceDate;
  f.ScheduleMode = t.ScheduleMode <= 2 ? t.ScheduleMode : 2;
  f.Days = t.ScheduleDays;
  return f;
}

std::string CheckPodcastUrl(const std::string& url) {
  const std::string u = Trim(url);
  if (u.empty() || (UpperCase(u.substr(0, 7)) != "HTTP://" && UpperCase(u.substr(0, 6)) != "FTP://"))
    return "The wrong podcast URL, only http:// and ftp:// is allowed";
  return "";
}

namespace {

// The fields that subscribing and editing write alike.
void WritePodcastFields(DownTaskInfo& t, const TPodcastForm& f, const std::string& url) {
  t.PodcastTitle = Trim(f.Name);
  t.URL = url;
  t.Memo = Trim(f.Comment);
  t.ScheduledCheck = f.ScheduledCheck ? 1 : 0;
  t.RenameByTitle = f.RenameByTitle ? 1 : 0;
  t.AddReleaseDate = f.AddReleaseDate ? 1 : 0;
  const std::string dir = Trim(f.SaveTo);
  t.SaveDir = IncludeTrailingPathDelimiter(dir.empty() ? IncludeTrailingPathDelimiter(DefaultDownToPath) + "podcast"
                                                       : dir);
  t.UseAuthentication = f.Login ? 1 : 0;
  t.AuthName = Trim(f.UserName);
  t.AuthPassword = Trim(f.Password);
  t.ScheduleStartTime = f.StartTime;
  t.ScheduleEndDateMode = f.EndDateMode;
  t.ScheduleEndDate = f.EndDate;
  t.ScheduleEndTime = f.EndTime;
  t.ScheduleOnceDate = f.OnceDate;
  t.ScheduleMode = f.ScheduleMode;
  t.CheckHours = f.CheckHour > 0 ? f.CheckHour : 1;
  t.ScheduleDays = f.Days;
  // The address and the folder decide the file: both are computed again.
  t.ProtocolKind = ProtocolOfUrl(t.URL);
  t.SaveName = TaskFileNameFromUrl(t.URL);
  t.LocalFile = TaskLocalPath(t);
}

}  // namespace

std::string ApplyPodcastForm(const TPodcastForm& f, int taskIndex, int& feedTask) {
  feedTask = 0;
  const std::string url = Trim(f.Url);
  if (std::string why = CheckPodcastUrl(url); !why.empty()) return why;
  int i = taskIndex;
  if (i >= 1) {
    if (!IsFeedTask(i)) return "Downloading, can not update the podcast information";
    const int32_t s = Task(i).State;
    if (s != tsStopped && s != tsFinished && s != tsError && !Waiting(s))
      return "Downloading, can not update the podcast information";
    WritePodcastFields(Task(i), f, url);
  } else {
    TAddTaskParams p;
    p.URL = url;
    p.CategoryKey = "16";
    p.ThreadCount = ClampThreadCount(f.Threads);
    i = AddTaskIndex(p);
    if (i == 0) return "The wrong podcast URL, only http:// and ftp:// is allowed";
    WritePodcastFields(Task(i), f, url);
  }
  SavePending = 1;
  const int32_t s = Task(i).State;
  if (f.UpdateImmediately && s != tsRunning && !Waiting(s)) {
    ClearTaskConnLogs(i);
    QueueFeedCheck(i, tsWaiting);
    RefreshTaskInList(i);
    AfterQueueing();
  }
  RecountTaskCounters();
  NotifyPodcastChanged(i);
  feedTask = i;
  return "";
}
