// A podcast feed is whatever the feed's server sends. Whatever the bytes: the reader ends, every
// episode it gives has an http:// or ftp:// enclosure, a date it converted has the form
// "yyyy-mm-dd time", and its texts have no blanks at their ends.
#include <cstdint>
#include <string_view>

#include "app/core/FeedParsers.h"
#include "platform/Strings.h"
#include "tests/fuzz/support/FuzzWorld.h"

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view xml(reinterpret_cast<const char*>(data), size);
  const TPodcastFeedRead r = ReadPodcastFeed(xml);
  for (const TPodcastItemInfo& e : r.Items) {
    Check(StartsText("http://", e.ItemUrl) || StartsText("ftp://", e.ItemUrl));
    Check(e.ItemState == 0 && e.ItemTaskId == 0 && e.ItemTaskIndex == 0);
    Check(e.ItemTitle == Trim(e.ItemTitle) && e.ItemPubDate == Trim(e.ItemPubDate));
    if (!e.ItemDate.empty()) Check(e.ItemDate.find('-') != std::string::npos && e.ItemDate.find(' ') != std::string::npos);
  }
  Check(r.FeedTitle == Trim(r.FeedTitle));
  Check(r.HasTitle || r.FeedTitle.empty());
  // The date conversion on the raw bytes too.
  if (const auto d = PodcastItemDate(xml); d && !d->empty()) Check(d->find('-') != std::string::npos);
  return 0;
}
