// What the podcast page and its subscription dialog do, without drawing: the rows and texts of
// the subscribed list and of the finished episodes, the page's commands on the selected nodes,
// and the dialog's checks and writes. The windows (app/ui/feeds) call these and repaint.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Strings.h"

// A node of the subscribed list: the feed task and the episode (0 for the feed's own node).
struct TPodcastNode {
  int TaskIndex = 0;
  int Episode = 0;
  bool operator==(const TPodcastNode&) const = default;
};

// The feeds shown (not deleted, category "16", no source task), in task order, and the episodes
// of a feed that are not deleted.
std::vector<int> PodcastFeedTasks();
std::vector<int> PodcastShownEpisodes(int feedTask);

// Columns of the subscribed list.
enum TPodcastColumn : int {
  pcPodcast = 0, pcStatus, pcSchedule, pcTime, pcReleaseDate, pcDescription, pcUrl, pcPodDateTime, pcColumnCount
};
std::string PodcastColumnText(const TPodcastNode& node, int column);
std::string PodcastNodeHint(const TPodcastNode& node);
// The size rule of the page: plain bytes with DispSizeUnit 1, else "0", "n Bytes", or K/M/G.
std::string PodcastSizeText(int64_t n);
// A text longer than 50 characters cut to its first 50.
std::string CutPodcastText(const std::string& text);

// Commands on the selected nodes; each returns the number of nodes it acted on.
// Delete (after the user's yes): feeds without an episode being fetched and not running go with
// their episodes and episode tasks; episodes not being fetched go with their tasks.
int DeletePodcastNodes(const std::vector<TPodcastNode>& nodes);
// "Get the episode": a task is made, or a stopped episode task is queued again.
int GetPodcastEpisodes(const std::vector<TPodcastNode>& nodes);
// "Renew the episode" (after the user's yes): the episode is fetched again from the start.
int RenewPodcastEpisodes(const std::vector<TPodcastNode>& nodes);
// "Update podcast": the feeds that neither run nor wait are queued.
int UpdatePodcastFeeds(const std::vector<TPodcastNode>& nodes);
// "Stop": the selected feeds' tasks and the selected episodes' tasks leave the queue or are asked
// to stop.
int StopPodcastNodes(const std::vector<TPodcastNode>& nodes);
// A click in the "Schedule" column flips the feed's periodic check.
void TogglePodcastScheduledCheck(int feedTask);

// The finished episodes: 0 All, 1 Today, 2 Yesterday, 3 Last Week (the last seven days).
struct TFinishedEpisodeRow {
  int TaskIndex = 0;
  std::string Caption, Time, Size, Date;
};
std::vector<TFinishedEpisodeRow> FinishedEpisodeRows(uint8_t filter, TDateTime today);

// The tasks that are episodes of a feed (SourceTaskId above 0, given when the task is made),
// followed as the list grows: after one walk over the list only the records appended since are
// looked at, and a list cut or loaded anew (another generation of the records) is walked again.
// The podcast page looks for newly finished episodes every second; this keeps that look from
// reading every record of a long list.
class TEpisodeTasks {
 public:
  // Their 1-based indices, in order.
  const std::vector<int>& Current();
  // Forgets what was found: the next Current walks the whole list.
  void Reset() { scanned_ = 0, tasks_.clear(); }

 private:
  uint64_t generation_ = 0;
  int scanned_ = 0;
  std::vector<int> tasks_;
};
// The same rows, looked for among these episode tasks only.
std::vector<TFinishedEpisodeRow> FinishedEpisodeRows(uint8_t filter, TDateTime today, TEpisodeTasks& episodes);
// "Finished Episodes (All) - n".
std::string FinishedEpisodesCaption(uint8_t filter, int count);

// The subscription dialog's values.
struct TPodcastForm {
  std::string Url, Name, Comment, SaveTo;
  bool Login = false;
  std::string UserName, Password;
  int Threads = 2;
  bool ScheduledCheck = false, RenameByTitle = false, AddReleaseDate = false;
  int CheckHour = 12;
  uint8_t ScheduleMode = 0;         // 0 do not check, 1 every CheckHour hours, 2 repeating
  std::string StartTime, EndDate, EndTime, OnceDate;  // "hh:mm:ss" / "yyyy-mm-dd"
  uint8_t EndDateMode = 0;
  std::array<uint8_t, 7> Days{1, 1, 1, 1, 1, 1, 1};
  bool UpdateImmediately = false;
};
// The dialog's start values for a new subscription (the folder "Podcast/" in the default folder).
TPodcastForm NewPodcastForm(const std::string& presetUrl, const std::string& presetName,
                            const std::string& presetDescription);
// The values of feed task taskIndex.
TPodcastForm PodcastFormOf(int taskIndex);
// The address check: "" when it passes, else the message.
std::string CheckPodcastUrl(const std::string& url);
// OK: subscribes (taskIndex 0) or edits feed task taskIndex. Returns "" and the feed's index, or
// the message to show (nothing is written then).
std::string ApplyPodcastForm(const TPodcastForm& form, int taskIndex, int& feedTask);
