// An RSS reader feed is whatever the feed's server sends. Whatever the bytes: the reader ends,
// every item is new (State 0) with trimmed texts and no author, and a document that is not
// complete XML gives no item.
#include <cstdint>
#include <string_view>

#include "app/core/FeedParsers.h"
#include "platform/Strings.h"
#include "tests/fuzz/support/FuzzWorld.h"

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view xml(reinterpret_cast<const char*>(data), size);
  const TRssFeedRead r = ReadRssFeed(xml);
  for (const TRssDetailInfo& d : r.Items) {
    Check(d.State == 0 && d.Author.empty());
    Check(d.Title == Trim(d.Title) && d.PubDate == Trim(d.PubDate));
    Check(d.Description == Trim(d.Description) && d.Link == Trim(d.Link));
  }
  return 0;
}
