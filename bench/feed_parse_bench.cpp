// Parses a podcast feed of 10,000 items and an RSS reader feed of 10,000 items, as public feeds
// write them (iTunes elements, enclosures, CDATA descriptions, entities), and prints the time of
// each: "podcast_ms: N" and "rss_ms: N" (the best of a few runs).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "app/core/FeedParsers.h"

namespace {

constexpr int kItems = 10000;
constexpr int kRuns = 5;
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string Date(int k) {
  return "Mon, " + std::to_string(k % 28 + 1) + " " + kMonths[k % 12] + " " + std::to_string(2000 + k % 24) +
         " 10:" + std::to_string(10 + k % 50) + ":00 GMT";
}

std::string PodcastFeed() {
  std::string s =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\" "
      "xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\">\n<channel>\n<title>Big &amp; Long Show</title>\n"
      "<description>Every episode there is</description>\n";
  for (int k = 0; k < kItems; ++k) {
    const std::string n = std::to_string(k);
    s += "<item>\n<title>Episode " + n + ": talk &amp; music</title>\n<link>http://shows.example/ep/" + n +
         "</link>\n<description><![CDATA[<p>Notes of episode " + n +
         " with <a href=\"http://shows.example\">links</a> and more words to read.</p>]]></description>\n"
         "<itunes:author>The Hosts</itunes:author>\n<itunes:duration>00:42:17</itunes:duration>\n"
         "<enclosure url=\"http://media.shows.example/audio/episode-" + n +
         ".mp3\" length=\"41234567\" type=\"audio/mpeg\"/>\n<guid isPermaLink=\"false\">ep-" + n + "</guid>\n<pubDate>" +
         Date(k) + "</pubDate>\n</item>\n";
  }
  return s + "</channel>\n</rss>\n";
}

std::string RssFeed() {
  std::string s = "<?xml version=\"1.0\"?>\n<rss version=\"2.0\">\n<channel>\n<title>News</title>\n";
  for (int k = 0; k < kItems; ++k) {
    const std::string n = std::to_string(k);
    s += "<item>\n<title>Headline " + n + " &#8211; what happened</title>\n<link>http://news.example/a/" + n +
         "</link>\n<description>&lt;p&gt;The story of " + n +
         " in a few sentences, as feeds tell it.&lt;/p&gt;</description>\n<pubDate>" + Date(k) +
         "</pubDate>\n<category>World</category>\n</item>\n";
  }
  return s + "</channel>\n</rss>\n";
}

template <class F>
double BestMs(F run) {
  double best = 1e18;
  for (int r = 0; r < kRuns; ++r) {
    const auto a = std::chrono::steady_clock::now();
    run();
    const auto b = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double, std::milli>(b - a).count());
  }
  return best;
}

}  // namespace

int main() {
  const std::string podcast = PodcastFeed();
  const std::string rss = RssFeed();
  size_t episodes = 0, items = 0;
  const double podcastMs = BestMs([&] { episodes = ReadPodcastFeed(podcast).Items.size(); });
  const double rssMs = BestMs([&] { items = ReadRssFeed(rss).Items.size(); });
  if (episodes != kItems || items != kItems) {
    std::fprintf(stderr, "feed_parse: read %zu episodes and %zu items of %d\n", episodes, items, kItems);
    return 1;
  }
  std::printf("podcast_bytes: %zu\n", podcast.size());
  std::printf("podcast_ms: %.1f\n", podcastMs);
  std::printf("rss_bytes: %zu\n", rss.size());
  std::printf("rss_ms: %.1f\n", rssMs);
  return 0;
}
