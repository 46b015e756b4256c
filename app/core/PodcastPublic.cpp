/*
 * Holds the podcast directory and carries a feed's episodes from a read feed to queued downloads.
 * MergePodcastFeed appends unknown items with ItemState 0; FetchNewEpisodes then picks from those
 * by DownloadMode and either makes a task through AddEpisodeTask or requeues the existing one
 * through QueueTaskAgain. Episodes and tasks are addressed by 1-based index, with 0 meaning none,
 * and an episode is tied to its task by ItemTaskId, while ItemTaskIndex is only a shortcut. The
 * page learns of changes through PodcastViewHooks.
 */
#include "app/core/PodcastPublic.h"

#include <algorithm>
#include <unordered_set>

#include "app/core/Settings.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/core/TaskView.h"
#include "app/core/WindowMessages.h"
#include "platform/Messages.h"
#include "platform/Strings.h"

std::vector<TPodcastCategory> PodcastDirectory;
int32_t PodcastDirectoryCount = 0;
TPodcastViewHooks PodcastViewHooks;

namespace {

// The order matters: a name's position gives its Id, and the sample feeds refer to the first entry
// by number.
const char* const kCategoryNames[] = {
    "Arts", "Books", "Business and Money", "Comedy", "Education", "Entertainment", "Food", "Games and Hobbies",
    "Government and Organizations", "Health", "Kids and Family", "Music", "News and Media", "Politics", "Radio",
    "Religion and Spirituality", "Science", "Sci-Fi and Fiction", "Sexuality and Adult", "Society and Culture",
    "Sports", "Technology", "Television and Movies", "Travel"};

// The number of episodes a feed task really holds (the count and the array agree after a load).
int EpisodeTotal(const DownTaskInfo& t) {
  // With a count of 5 and 3 elements this gives 3, and a negative count gives 0, so loops up to it
  // stay inside the array.
  return std::clamp<int>(t.EpisodeCount, 0, static_cast<int>(t.Episodes.size()));
}

// The texts FindPodcastItem compares, as one key without regard to letter case.
std::string EpisodeKey(std::string_view title, std::string_view url, std::string_view pubDate) {
  std::string k = LowerCase(title);
  // The zero byte keeps the parts apart: without it, title "ab" with address "c" would give the
  // same key as "a" with "bc".
  k += '\0';
  k += LowerCase(url);
  k += '\0';
  k += LowerCase(pubDate);
  return k;
}

bool ValidEpisode(int feedTask, int episode) {
  // The index test comes first because Task is read only for a valid index.
  return ValidTaskIndex(feedTask) && episode >= 1 && episode <= EpisodeTotal(Task(feedTask));
}

}  // namespace

void InitPodcastDirectory() {
  PodcastDirectory.clear();
  int32_t id = 0;
  for (const char* name : kCategoryNames) {
    TPodcastCategory c;
    c.Kind = 0;
    c.Id = ++id;
    c.Name = name;
    PodcastDirectory.push_back(std::move(c));
  }
  auto feed = [&](const char* name, const char* url, const char* description) {
    TPodcastCategory c;
    c.Kind = 1;
    c.ParentId = 1;
    // The numbering runs on from the categories, so the first feed gets 25 and Ids stay unique
    // across both kinds.
    c.Id = ++id;
    c.Name = name;
    c.Url = url;
    c.Description = description;
    PodcastDirectory.push_back(std::move(c));
  };
  feed("Data diets and visual stimuli", "http://podcasts.publicradio.example/arts/data-diets.xml",
       "How the pictures and numbers around us shape what we notice and remember.");
  feed("Studio voices", "http://podcasts.publicradio.example/arts/studio-voices.xml",
       "Artists talk about the work on their tables this week.");
  PodcastDirectoryCount = static_cast<int32_t>(PodcastDirectory.size());
}

int FindPodcastItem(int taskIndex, std::string_view title, std::string_view url, std::string_view pubDate) {
  if (taskIndex < 1 || !ValidTaskIndex(taskIndex)) return 0;
  const DownTaskInfo& t = Task(taskIndex);
  const int n = EpisodeTotal(t);
  int deleted = 0;
  for (int k = 1; k <= n; ++k) {
    const TPodcastItemInfo& e = t.Episodes[k - 1];
    if (!SameText(e.ItemTitle, title) || !SameText(e.ItemUrl, url) || !SameText(e.ItemPubDate, pubDate)) continue;
    if (e.ItemState != 4) return k;
    // Only the first deleted match is remembered, and the search goes on, since a live match
    // further down still wins.
    if (deleted == 0) deleted = k;
  }
  return deleted;
}

int NewestPodcastItemIndex(int taskIndex) {
  if (taskIndex < 1 || !ValidTaskIndex(taskIndex)) return 0;
  const DownTaskInfo& t = Task(taskIndex);
  const int n = EpisodeTotal(t);
  int best = 0;
  TDateTime bestDate = 0;
  for (int k = 1; k <= n; ++k) {
    const TPodcastItemInfo& e = t.Episodes[k - 1];
    if (e.ItemState == 4) continue;
    TDateTime d = 0;
    if (!TryStrToDateTime(e.ItemDate, d)) continue;
    // The test on best accepts the first readable date whatever its value; the strict comparison
    // then leaves a tie with the earlier episode.
    if (best == 0 || d > bestDate) {
      best = k;
      bestDate = d;
    }
  }
  return best;
}

void LinkPodcastItemsToTasks() {
  const int n = TaskCount;
  for (int i = 1; i <= n; ++i) {
    DownTaskInfo& t = Task(i);
    if (t.CategoryText != "16") continue;
    for (TPodcastItemInfo& e : t.Episodes) e.ItemTaskIndex = e.ItemTaskId > 0 ? TaskIndexById(e.ItemTaskId) : 0;
  }
}

int EpisodeTaskIndex(int feedTask, int episode) {
  if (!ValidEpisode(feedTask, episode)) return 0;
  const TPodcastItemInfo& e = Task(feedTask).Episodes[episode - 1];
  if (e.ItemTaskId <= 0) return 0;
  int i = e.ItemTaskIndex;
  // The stored position counts only if the task there still bears the episode's id; otherwise the
  // id is searched for. The result is not written back, so a stale position costs a search on each
  // call.
  if (!ValidTaskIndex(i) || Task(i).TaskId != e.ItemTaskId) i = TaskIndexById(e.ItemTaskId);
  if (i <= 0 || Task(i).State == tsDeleted) return 0;
  return i;
}

bool EpisodeBeingFetched(int feedTask, int episode) {
  const int i = EpisodeTaskIndex(feedTask, episode);
  if (i == 0) return false;
  const int32_t s = Task(i).State;
  return s == tsRunning || s == tsWaiting || s == tsQueued || s == tsMerging;
}

bool IsFeedTask(int taskIndex) {
  return ValidTaskIndex(taskIndex) && Task(taskIndex).CategoryText == "16" && Task(taskIndex).SourceTaskId == 0;
}

std::string TaskFailureText(int taskIndex) {
  std::string line = LastConnFailureLine(taskIndex);
  // The log's line is "hh:nn:ss|text".
  const size_t bar = line.find('|');
  // "10:15:02|HTTP/1.1 404 Not Found" loses everything up to the bar and is returned as "Error:
  // HTTP/1.1 404 Not Found". A line without a bar is kept whole.
  if (bar != std::string::npos) line.erase(0, bar + 1);
  line = Trim(line);
  if (line.empty()) return "Error";
  return StartsText("Error", line) ? line : "Error: " + line;
}

int MergePodcastFeed(int feedTask, const TPodcastFeedRead& read) {
  if (!IsFeedTask(feedTask)) return 0;
  DownTaskInfo& t = Task(feedTask);
  if (read.HasTitle) t.FeedTitle = read.FeedTitle;
  if (read.HasDescription) t.Memo = read.FeedDescription;
  // The array and its count agree from here on.
  t.Episodes.resize(EpisodeTotal(t));
  // The episodes held, deleted ones included, by the three texts FindPodcastItem compares: one
  // look-up per read item keeps a long feed quick.
  std::unordered_set<std::string> held;
  held.reserve(t.Episodes.size() + read.Items.size());
  for (const TPodcastItemInfo& e : t.Episodes) held.insert(EpisodeKey(e.ItemTitle, e.ItemUrl, e.ItemPubDate));
  int added = 0;
  for (const TPodcastItemInfo& item : read.Items) {
    // The insert both tests and records the key, so an item listed twice in the same feed is added
    // only once. Deleted episodes are in the set too, which keeps them from coming back.
    if (!held.insert(EpisodeKey(item.ItemTitle, item.ItemUrl, item.ItemPubDate)).second) continue;
    TPodcastItemInfo e = item;
    // A new episode starts unfetched and without a task, whatever the read item carried in these
    // fields.
    e.ItemState = 0;
    e.ItemTaskId = 0;
    e.ItemTaskIndex = 0;
    t.Episodes.push_back(std::move(e));
    t.EpisodeCount = static_cast<int32_t>(t.Episodes.size());
    ++t.LiveEpisodeCount;
    ++added;
  }
  if (added > 0) SavePending = 1;
  NotifyPodcastChanged(feedTask);
  return added;
}

int AddEpisodeTask(int feedTask, int episode, bool queue) {
  if (!IsFeedTask(feedTask) || !ValidEpisode(feedTask, episode)) return 0;
  TAddTaskParams p;
  p.URL = Task(feedTask).Episodes[episode - 1].ItemUrl;
  p.CategoryKey = "16";
  p.FeedIndex = feedTask;
  p.EpisodeNo = episode;
  p.ThreadCount = Task(feedTask).ThreadCount;
  p.Queue = queue;
  return AddTaskIndex(p);
}

bool QueueTaskAgain(int i) {
  if (!ValidTaskIndex(i)) return false;
  DownTaskInfo& t = Task(i);
  const int32_t s = t.State;
  // Two runs of one task would write the same file; a deleted or finished task is not revived.
  if (s == tsRunning || s == tsWaiting || s == tsQueued || s == tsDeleted || s == tsFinished || s == tsMerging)
    return false;
  // The mark on the task and its entry in ScheduledTasks, keyed by the index as text, are removed
  // together, before the task is queued.
  if (!t.ScheduleText.empty()) {
    t.ScheduleText.clear();
    ScheduledTasks.RemoveAll(std::to_string(i));
  }
  QueueTask(i, tsWaiting);
  SavePending = 1;
  RecountTaskCounters();
  RefreshTaskInList(i);
  RepaintCategoryTree();
  // Posted rather than sent, so this function returns without waiting for the queue to be handled.
  if (MainWindowHandle != 0) PostMessage(MainWindowHandle, WM_START_QUEUED_TASKS, 0, 0);
  return true;
}

void QueueFeedCheck(int feedTask, int32_t state) {
  if (!ValidTaskIndex(feedTask)) return;
  // The task neither runs nor waits here: no connection writes these fields.
  ClearTaskProgress(Task(feedTask), kProgressAll);
  QueueTask(feedTask, state);
  SavePending = 1;
}

namespace {

// An episode whose task exists is queued again with the state; one without a task gets one.
void FetchEpisode(int feedTask, int episode, uint8_t againState) {
  const int task = EpisodeTaskIndex(feedTask, episode);
  if (task == 0) {
    AddEpisodeTask(feedTask, episode, true);
    return;
  }
  // The episode's state changes only if the task was really queued; a finished or running task
  // leaves it as it was.
  if (QueueTaskAgain(task)) Task(feedTask).Episodes[episode - 1].ItemState = againState;
}

}  // namespace

void FetchNewEpisodes(int feedTask) {
  if (!IsFeedTask(feedTask)) return;
  switch (DownloadMode) {
    case 0: {
      // The count is taken once, but Task(feedTask) is looked up anew on each pass, because
      // FetchEpisode may add to the task list in between.
      const int n = EpisodeTotal(Task(feedTask));
      for (int k = 1; k <= n; ++k)
        if (Task(feedTask).Episodes[k - 1].ItemState == 0) FetchEpisode(feedTask, k, 1);
      break;
    }
    case 1: {
      const int k = NewestPodcastItemIndex(feedTask);
      // If the newest episode is no longer in state 0, nothing is fetched; an older new one does
      // not take its place.
      if (k > 0 && Task(feedTask).Episodes[k - 1].ItemState == 0) FetchEpisode(feedTask, k, 5);
      break;
    }
    default:
      break;
  }
  NotifyPodcastChanged(feedTask);
}

void NotifyPodcastChanged(int feedTask) {
  // Calling an empty std::function throws, so the hook is tested first and a change without a page
  // passes silently.
  if (PodcastViewHooks.EpisodesChanged) PodcastViewHooks.EpisodesChanged(feedTask);
}
