// The two feed readers, as pure functions of the feed's bytes: they touch no task, no list and no
// file, so the download thread runs them on the downloaded file and hands the result to the main
// thread, and the fuzz targets and the benchmark run them as they are. Both read with pugixml.
//
// Podcast feeds (RSS 2.0 with enclosures; the iTunes elements are other names and are passed over):
//   <rss>                               depth 0 (any name)
//     <channel>                         depth 1
//       <title>, <description>          depth 2: the feed's title and the feed task's memo
//       <item>                          depth 2 (under any depth-1 element): one episode
//         <title> <link> <description>  depth 3: the episode's texts
//         <enclosure url= length=/>     depth 3: the file; only http:// and ftp:// addresses count
//         <pubDate>                     depth 3: kept as written and converted to ItemDate
// A document that breaks off keeps what was read before the break, the item that was being read
// included when its enclosure had been seen. Atom feeds (entry elements) give nothing.
//
// RSS reader feeds: the root must be "rss" (any case); items are read inside a "channel" child
// and directly under the root. Of an item, the trimmed texts of title, description, pubdate and
// link (names in any case); a date is not converted. A document that does not load gives
// nothing; one of the four elements holding elements instead of text ends the reading, and the
// items read before it stay.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/TaskTypes.h"

struct TPodcastFeedRead {
  bool HasTitle = false;            // a channel title was read
  std::string FeedTitle;
  bool HasDescription = false;      // a channel description was read
  std::string FeedDescription;
  // Every item with an http:// or ftp:// enclosure, in document order, duplicates included;
  // ItemState 0 and no task.
  std::vector<TPodcastItemInfo> Items;
};
TPodcastFeedRead ReadPodcastFeed(std::string_view xml);

// The publication date of a podcast item as "yyyy-mm-dd hh:mm:ss": "Tue, 5 Mar 2013 10:00:00 GMT"
// gives "2013-03-05 10:00:00" (the day name and the zone are dropped, a one-digit day gets a
// leading 0, month names and their three-letter forms in any case). An unknown month gives "";
// a text that has no day, month, year and time after the day name gives nullopt (the date stays
// as it was).
std::optional<std::string> PodcastItemDate(std::string_view pubDate);

struct TRssFeedRead {
  std::vector<TRssDetailInfo> Items;  // State 0, Author empty
  bool Complete = true;               // false when the reading ended early (the items read stay)
};
TRssFeedRead ReadRssFeed(std::string_view xml);
