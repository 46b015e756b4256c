// The two feed readers, as pure functions of the feed's bytes: they touch no task, no list and no
// file, so the download thread runs them on the downloaded file and hands the result to the main
// thread, and the fuzz targets and the benchmark run them as they are. Both read with pugixml.
//
// Podcast feeds (RSS 2.0 with enclosures; the iTunes elements are other names and are passed over):
//   <rss>                               depth 0 ("rss" in any case)
//     <channel>                         depth 1
//       <title>, <description>          depth 2: the feed's title and the feed task's memo
//       <item>                          depth 2 (under any depth-1 element): one episode
//         <title> <link> <description>  depth 3: the episode's texts
//         <enclosure url= length=/>     depth 3: the file; only http:// and ftp:// addresses count
//         <pubDate>                     depth 3: kept as written and converted to ItemDate
// A document that breaks off keeps what was read before the break, the item that was being read
// included when its enclosure had been seen.
//
// RSS reader feeds: the root must be "rss" (any case); items are read inside a "channel" child
// and directly under the root. Of an item, the trimmed texts of title, description, pubdate and
// link (names in any case); a date is not converted. A document that does not load gives
// nothing; one of the four elements holding elements instead of text ends the reading, and the
// items read before it stay. The channel's title names the feed.
//
// What a document may bring is bounded: only its first kFeedMaxBytes bytes are read, and at most
// kFeedMaxItems episodes (items) are kept, the first ones of the document (feeds list the newest
// first). A reading that was cut says what it left out; a document that is no RSS feed (not XML,
// an Atom feed, a web page) gives nothing and says what it is.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/TaskTypes.h"

constexpr size_t kFeedMaxBytes = size_t(16) << 20;
constexpr size_t kFeedMaxItems = 5000;

// The verdict of a reading besides what it read.
struct TFeedReadVerdict {
  // Not empty when the document is no RSS feed (nothing was read): "not an RSS feed (...)".
  std::string Error;
  // Not empty when the document brought more than the bounds: what was left out.
  std::string Cut;
};

struct TPodcastFeedRead : TFeedReadVerdict {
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

struct TRssFeedRead : TFeedReadVerdict {
  std::string FeedTitle;              // the channel's title, trimmed ("" when it has none)
  std::vector<TRssDetailInfo> Items;  // State 0, Author empty
  bool Complete = true;               // false when the reading ended early (the items read stay)
};
TRssFeedRead ReadRssFeed(std::string_view xml);

// The first kFeedMaxBytes + 1 bytes of a downloaded feed document (one byte more than a reader
// takes, so that it sees the document was longer). False when the file cannot be read.
bool ReadFeedDocument(const std::string& path, std::string& out);

// The text of a description written in HTML, as a list shows it on one line: tags dropped
// (script and style with their contents), entities decoded, runs of white space made one blank,
// no blanks at the ends. "<p>Weekly chats about <b>soldering</b> &amp; more</p>" gives
// "Weekly chats about soldering & more".
std::string FeedDescriptionText(std::string_view html);
