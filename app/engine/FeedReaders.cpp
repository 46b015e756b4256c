#include "app/engine/FeedReaders.h"

#include "app/core/FeedParsers.h"
#include "app/core/PodcastPublic.h"
#include "app/core/RssFeeds.h"
#include "app/core/TaskStore.h"
#include "app/engine/DelvorThread.h"
#include "app/engine/TaskDriver.h"
#include "platform/Files.h"
#include "platform/Messages.h"
#include "platform/Threads.h"

namespace {

// The downloaded document, read as far as a reader takes it. It is a work file of the program
// (in the feeds folder, not the user's): it goes once it has been read.
bool TakeFeedDocument(const std::string& file, std::string& xml) {
  const bool read = ReadFeedDocument(file, xml);
  DeleteFile(file);
  return read;
}

// A document that is no feed ends the feed task in error with the reason in its log, where the
// podcast page and the reader page find it.
void FailFeedTask(int taskIndex, int conn, const std::string& why) {
  AddConnLogLine(taskIndex, conn, "Error: " + why, true);
  DownTaskInfo& t = Task(taskIndex);
  TLockGuard g(EngineLock);
  t.State = tsError;
  t.StateText = TaskStateText(taskIndex);
}

// What a reading that was cut left out goes to the task's log and stays beside the task.
void NoteFeedCut(int taskIndex, int conn, const std::string& cut) {
  Task(taskIndex).FeedReadText = cut;
  if (!cut.empty()) AddConnLogLine(taskIndex, conn, "Warning: " + cut, false);
}

// Runs fn on the main thread and waits for it (at once when this is the main thread or there is
// none).
void OnMain(const std::function<void()>& fn) {
  const ThreadId m = MainThreadId();
  if (m == 0 || m == GetCurrentThreadId()) {
    fn();
    return;
  }
  SendCall(m, fn);
}

}  // namespace

void ParsePodcastFeed(TDelvorThread& th, int taskIndex, const std::string& file) {
  if (taskIndex < 1 || !ValidTaskIndex(taskIndex) || Task(taskIndex).CategoryText != "16") return;
  if (!FileExists(file)) return;
  std::string xml;
  if (!TakeFeedDocument(file, xml)) return;
  const TPodcastFeedRead read = ReadPodcastFeed(xml);
  xml = std::string();
  const int conn = th.ConnectionNo;
  OnMain([&] {
    if (!read.Error.empty()) {
      FailFeedTask(taskIndex, conn, read.Error);
      NotifyPodcastChanged(taskIndex);
      return;
    }
    NoteFeedCut(taskIndex, conn, read.Cut);
    MergePodcastFeed(taskIndex, read);
    FetchNewEpisodes(taskIndex);
  });
}

void ParseRssFeedFile(TDelvorThread& th, int taskIndex, const std::string& file) {
  if (taskIndex < 1 || !ValidTaskIndex(taskIndex)) return;
  const DownTaskInfo& t = Task(taskIndex);
  if (t.CategoryText != "17" || t.FeedIndex < 1 || !FileExists(file)) return;
  std::string xml;
  if (!TakeFeedDocument(file, xml)) return;
  const TRssFeedRead read = ReadRssFeed(xml);
  xml = std::string();
  const int conn = th.ConnectionNo;
  OnMain([&] {
    const int feed = Task(taskIndex).FeedIndex;
    if (!read.Error.empty()) {
      FailFeedTask(taskIndex, conn, read.Error);
      NotifyRssFeedChanged(feed);
      return;
    }
    NoteFeedCut(taskIndex, conn, read.Cut);
    TakeRssFeedRead(feed, read);
  });
}

void InstallFeedReaders() {
  TDriverHooks h = DriverHooks();
  h.ParsePodcastFeed = ParsePodcastFeed;
  h.ParseRssFeedFile = ParseRssFeedFile;
  InstallDriverHooks(h);
}
