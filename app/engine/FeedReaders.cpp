#include "app/engine/FeedReaders.h"

#include <fstream>
#include <iterator>

#include "app/core/FeedParsers.h"
#include "app/core/PodcastPublic.h"
#include "app/core/RssFeeds.h"
#include "app/core/TaskStore.h"
#include "app/engine/TaskDriver.h"
#include "platform/Files.h"
#include "platform/Messages.h"
#include "platform/Threads.h"

namespace {

bool ReadWholeFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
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

void ParsePodcastFeed(TDelvorThread&, int taskIndex, const std::string& file) {
  if (taskIndex < 1 || !ValidTaskIndex(taskIndex) || Task(taskIndex).CategoryText != "16") return;
  if (!FileExists(file)) return;
  std::string xml;
  if (!ReadWholeFile(file, xml)) return;
  const TPodcastFeedRead read = ReadPodcastFeed(xml);
  OnMain([&] {
    MergePodcastFeed(taskIndex, read);
    FetchNewEpisodes(taskIndex);
  });
}

void ParseRssFeedFile(int taskIndex, const std::string& file) {
  if (taskIndex < 1 || !ValidTaskIndex(taskIndex)) return;
  const DownTaskInfo& t = Task(taskIndex);
  if (t.CategoryText != "17" || t.FeedIndex < 1 || !FileExists(file)) return;
  std::string xml;
  if (!ReadWholeFile(file, xml)) return;
  const TRssFeedRead read = ReadRssFeed(xml);
  if (read.Items.empty()) return;
  OnMain([&] { MergeRssItems(Task(taskIndex).FeedIndex, read.Items); });
}

void InstallFeedReaders() {
  TDriverHooks h = DriverHooks();
  h.ParsePodcastFeed = ParsePodcastFeed;
  h.ParseRssFeedFile = ParseRssFeedFile;
  InstallDriverHooks(h);
}
