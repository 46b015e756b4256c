/*
 * A linear search in which the first match wins, so of two equal episodes the lower index is
 * returned.
 */
#include "app/engine/FeedLookups.h"

#include <algorithm>

#include "app/core/TaskStore.h"
#include "platform/Strings.h"

int FindPodcastItem(int taskIndex, std::string_view title, std::string_view url, std::string_view pubDate) {
  if (taskIndex < 1 || !ValidTaskIndex(taskIndex)) return 0;
  const DownTaskInfo& t = Task(taskIndex);
  // EpisodeCount can differ from the vector's size; the clamp keeps Episodes[k - 1] in range.
  const int n = std::clamp<int>(t.EpisodeCount, 0, static_cast<int>(t.Episodes.size()));
  for (int k = 1; k <= n; ++k) {
    const TPodcastItemInfo& e = t.Episodes[k - 1];
    if (e.ItemState == 4) continue;
    if (SameText(e.ItemTitle, title) && SameText(e.ItemUrl, url) && SameText(e.ItemPubDate, pubDate)) return k;
  }
  return 0;
}
