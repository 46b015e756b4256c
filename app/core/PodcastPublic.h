// Podcasts: the built-in directory, the look-ups into a feed task's episodes, taking a read feed
// into its feed task, and turning episodes into download tasks.
//
// A subscription is a feed task (category "16", SourceTaskId 0) that downloads the feed file; its
// episodes (TPodcastItemInfo) live in its Episodes and become episode tasks (category "16",
// SourceTaskId = the feed's TaskId). Everything here runs on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/FeedParsers.h"

// --- The directory ---------------------------------------------------------------------------------
struct TPodcastCategory {
  uint8_t Kind = 0;                 // 0 category, 1 feed
  int32_t ParentId = 0;             // a feed's category Id; 0 for a category
  int32_t Id = 0;                   // 1-based position
  std::string Name;
  std::string Url;
  std::string Reserved;             // always empty
  std::string Description;
};
extern std::vector<TPodcastCategory> PodcastDirectory;
extern int32_t PodcastDirectoryCount;
// Rebuilds the directory: 24 categories (Id 1..24) and the two sample feeds (25, 26) of "Arts".
void InitPodcastDirectory();

// --- Look-ups --------------------------------------------------------------------------------------
// 1-based index of the episode of feed task taskIndex whose title, enclosure address and
// publication date text equal the given ones without regard to letter case; 0 when none, or for
// an invalid task. A deleted episode matches too (a live one is preferred), so that a deleted
// episode is never read again from the feed.
int FindPodcastItem(int taskIndex, std::string_view title, std::string_view url, std::string_view pubDate);
// The 1-based index of the episode, not deleted, with the latest ItemDate (an earlier episode wins
// a tie; dates that do not read are skipped); 0 when none.
int NewestPodcastItemIndex(int taskIndex);
// After the task list is loaded: ItemTaskIndex of every episode from its ItemTaskId (0 when that
// task is gone or the episode has none).
void LinkPodcastItemsToTasks();
// The episode's task index when its ItemTaskId names a task that is not deleted; 0 otherwise.
int EpisodeTaskIndex(int feedTask, int episode);
// True while the episode's task runs or waits in the queue. (The episode's own ItemState says
// what happened last to it; whether it is being fetched now is the task's state.)
bool EpisodeBeingFetched(int feedTask, int episode);
// True for a feed task: category "16", no source task.
bool IsFeedTask(int taskIndex);
// Why a task (a feed or an episode) ended in error, as the feed pages show it: "Error: " and the
// failure its connections logged last ("Error: HTTP/1.1 404 Not Found"); "Error" when none did.
std::string TaskFailureText(int taskIndex);

// --- Reading and fetching -------------------------------------------------------------------------
// Takes a read feed into the feed task: the title and description when the feed has them, and
// every item that FindPodcastItem does not know as a new episode (ItemState 0). Returns the
// number of episodes added.
int MergePodcastFeed(int feedTask, const TPodcastFeedRead& read);
// What follows a feed download, by the DownloadMode setting: 0 every new episode is fetched, 1
// only the newest one, 2 nothing.
void FetchNewEpisodes(int feedTask);
// Makes the episode's download task (AddTask with category "16", the feed and the episode),
// queued when queue is set. Returns its index, 0 when none was made.
int AddEpisodeTask(int feedTask, int episode, bool queue);
// Queues a task again (state 5): its schedule mark goes, it enters WaitingQueue and the queue is
// looked at. A task that runs, waits, is deleted or has finished is left alone. True when queued.
bool QueueTaskAgain(int taskIndex);

// Queues a feed task for a new look at its feed (the periodic check, "Update podcast", "Update
// immediately"): the last download's progress is cleared, so the feed file is fetched anew
// instead of being taken as complete. The caller recounts and posts WM_USER+3.
void QueueFeedCheck(int feedTask, int32_t state);

// What the podcast page lends: it repaints when episodes or feeds changed (feed task index, 0 =
// all). Installed by the page; empty without one.
struct TPodcastViewHooks {
  std::function<void(int feedTask)> EpisodesChanged;
};
extern TPodcastViewHooks PodcastViewHooks;
void NotifyPodcastChanged(int feedTask);
