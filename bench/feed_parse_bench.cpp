// Parses a podcast feed of 10,000 items and an RSS reader feed of 10,000 items, as public feeds
// write them (iTunes elements, enclosures, CDATA descriptions, entities), and prints the time of
// each: "podcast_ms: N" and "rss_ms: N" (the best of a few runs). The readers keep at most
// kFeedMaxItems of them.
// Then a podcast feed file of 50 MiB is taken as a finished feed download is: read from its file
// (up to the bound) and parsed once; "big_*" lines give its size, the time, the growth of the
// process's peak memory, the bytes and episodes kept and what the reading says it left out.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "app/core/FeedParsers.h"
#include "bench/BestOfRuns.h"

namespace {

constexpr int kItems = 10000;
constexpr int kRuns = 5;
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string Date(int k) {
  return "Mon, " + std::to_string(k % 28 + 1) + " " + kMonths[k % 12] + " " + std::to_string(2000 + k % 24) +
         " 10:" + std::to_string(10 + k % 50) + ":00 GMT";
}

const char* const kPodcastHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\" "
    "xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\">\n<channel>\n<title>Big &amp; Long Show</title>\n"
    "<description>Every episode there is</description>\n";
const char* const kPodcastTail = "</channel>\n</rss>\n";

std::string PodcastItem(int k) {
  const std::string n = std::to_string(k);
  return "<item>\n<title>Episode " + n + ": talk &amp; music</title>\n<link>http://shows.example/ep/" + n +
         "</link>\n<description><![CDATA[<p>Notes of episode " + n +
         " with <a href=\"http://shows.example\">links</a> and more words to read.</p>]]></description>\n"
         "<itunes:author>The Hosts</itunes:author>\n<itunes:duration>00:42:17</itunes:duration>\n"
         "<enclosure url=\"http://media.shows.example/audio/episode-" + n +
         ".mp3\" length=\"41234567\" type=\"audio/mpeg\"/>\n<guid isPermaLink=\"false\">ep-" + n + "</guid>\n<pubDate>" +
         Date(k) + "</pubDate>\n</item>\n";
}

std::string PodcastFeed() {
  std::string s = kPodcastHead;
  for (int k = 0; k < kItems; ++k) s += PodcastItem(k);
  return s + kPodcastTail;
}

// Writes a podcast feed of at least `bytes` into path, item by item; the number of items.
int WritePodcastFeed(const std::string& path, size_t bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << kPodcastHead;
  size_t written = 0;
  int k = 0;
  while (written < bytes) {
    const std::string item = PodcastItem(k++);
    out << item;
    written += item.size();
  }
  out << kPodcastTail;
  return out ? k : -1;
}

long PeakRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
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

}  // namespace

int main() {
  // The large feed first, while the process is small: its peak memory is then its own.
  const std::string bigPath = "/tmp/strevant_bench_feed_" + std::to_string(getpid()) + ".xml";
  const int bigItems = WritePodcastFeed(bigPath, size_t(50) << 20);
  if (bigItems < 0) {
    std::fprintf(stderr, "feed_parse: cannot write %s\n", bigPath.c_str());
    return 1;
  }
  std::ifstream sized(bigPath, std::ios::binary | std::ios::ate);
  const long long bigBytes = static_cast<long long>(sized.tellg());
  sized.close();
  const long rssBefore = PeakRssKb();
  const auto a = std::chrono::steady_clock::now();
  std::string doc;
  const bool readOk = ReadFeedDocument(bigPath, doc);
  const size_t kept = doc.size();
  TPodcastFeedRead big = ReadPodcastFeed(doc);
  doc = std::string();
  const auto b = std::chrono::steady_clock::now();
  const long rssGrowth = PeakRssKb() - rssBefore;
  std::remove(bigPath.c_str());
  if (!readOk || !big.Error.empty()) {
    std::fprintf(stderr, "feed_parse: the large feed did not read: %s\n", big.Error.c_str());
    return 1;
  }
  std::printf("big_bytes: %lld\n", bigBytes);
  std::printf("big_items_in_file: %d\n", bigItems);
  std::printf("big_ms: %.1f\n", std::chrono::duration<double, std::milli>(b - a).count());
  std::printf("big_peak_memory_growth_kb: %ld\n", rssGrowth);
  std::printf("big_bytes_read: %zu\n", kept);
  std::printf("big_episodes_kept: %zu\n", big.Items.size());
  std::printf("big_cut: %s\n", big.Cut.c_str());

  const std::string podcast = PodcastFeed();
  const std::string rss = RssFeed();
  size_t episodes = 0, items = 0;
  const double podcastMs = BestMs(kRuns, [&] { episodes = ReadPodcastFeed(podcast).Items.size(); });
  const double rssMs = BestMs(kRuns, [&] { items = ReadRssFeed(rss).Items.size(); });
  const size_t expected = std::min<size_t>(kItems, kFeedMaxItems);
  if (episodes != expected || items != expected) {
    std::fprintf(stderr, "feed_parse: read %zu episodes and %zu items of %zu\n", episodes, items, expected);
    return 1;
  }
  std::printf("podcast_bytes: %zu\n", podcast.size());
  std::printf("podcast_ms: %.1f\n", podcastMs);
  std::printf("rss_bytes: %zu\n", rss.size());
  std::printf("rss_ms: %.1f\n", rssMs);
  return 0;
}
