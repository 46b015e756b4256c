// Look-ups into the podcast episodes of a feed task that the transfer code needs before the
// podcast pages exist: the feed reader asks whether an item is known already.
#pragma once

#include <string_view>

// 1-based index of the episode of feed task taskIndex whose title, enclosure address and
// publication date text equal the given ones without regard to letter case; deleted episodes
// (ItemState 4) are passed over. 0 when none, or for an invalid task. Call on the thread that
// fills the feed's episodes (the feed reader), or while none does.
int FindPodcastItem(int taskIndex, std::string_view title, std::string_view url, std::string_view pubDate);
