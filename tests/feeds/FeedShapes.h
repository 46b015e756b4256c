// Feed documents in the shapes public podcast and news feeds take (RSS 2.0 with the iTunes
// namespace, enclosures, CDATA, entities, odd dates), written by the tests themselves.
#pragma once

#include <string>
#include <vector>

namespace feedshapes {

// Turns small structs into complete RSS documents held in strings. Item writes one episode and
// PodcastFeed puts the written items between the channel's head and its closing tags; NewsFeed
// does both steps for News entries. Titles and links are escaped on the way, so callers pass plain
// text and a parser hands the same text back. An empty optional field leaves its element out,
// which is how tests get items without a date or an enclosure.
struct Episode {
  // Tests fill this with braces by position, so the order of the members matters.
  std::string title, url, pubDate, length = "1000", description;
};

inline Episode Ep(const std::string& title, const std::string& url, const std::string& pubDate = "") {
  Episode e;
  e.title = title;
  e.url = url;
  e.pubDate = pubDate;
  return e;
}

inline std::string Escape(const std::string& s) {
  std::string o;
  for (char c : s) {
    switch (c) {
      // Text that is already escaped is escaped again: "&amp;" becomes "&amp;amp;". Apostrophes
      // pass through, so the result fits double-quoted attributes only.
      case '&': o += "&amp;"; break;
      case '<': o += "&lt;"; break;
      case '>': o += "&gt;"; break;
      case '"': o += "&quot;"; break;
      default: o += c;
    }
  }
  return o;
}

inline std::string Item(const Episode& e) {
  std::string s = "    <item>\n      <title>" + Escape(e.title) + "</title>\n";
  s += "      <itunes:author>Host</itunes:author>\n";
  // Written as it stands, so a description must not contain "]]>", which would end the section
  // early.
  if (!e.description.empty()) s += "      <description><![CDATA[" + e.description + "]]></description>\n";
  if (!e.url.empty())
    s += "      <enclosure url=\"" + Escape(e.url) + "\" length=\"" + e.length + "\" type=\"audio/mpeg\"/>\n";
  // Not escaped, unlike the title; a date with markup characters would change the document.
  if (!e.pubDate.empty()) s += "      <pubDate>" + e.pubDate + "</pubDate>\n";
  s += "      <guid isPermaLink=\"false\">" + Escape(e.url) + "</guid>\n    </item>\n";
  return s;
}

// An RSS 2.0 podcast feed.
inline std::string PodcastFeed(const std::string& title, const std::vector<Episode>& episodes,
                               const std::string& description = "A show about things") {
  std::string s =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<rss version=\"2.0\" xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\">\n  <channel>\n"
      "    <title>" + Escape(title) + "</title>\n    <link>http://127.0.0.1/</link>\n"
      "    <description>" + Escape(description) + "</description>\n"
      "    <itunes:image href=\"http://127.0.0.1/cover.jpg\"/>\n";
  for (const Episode& e : episodes) s += Item(e);
  return s + "  </channel>\n</rss>\n";
}

// An RSS reader feed item.
struct News {
  std::string title, pubDate, link, description;
};
inline std::string NewsFeed(const std::vector<News>& items, const std::string& root = "rss") {
  std::string s = "<?xml version=\"1.0\"?>\n<" + root + " version=\"2.0\">\n<channel>\n<title>News</title>\n"
                  "<link>http://127.0.0.1/</link>\n<description>All of it</description>\n";
  for (const News& n : items) {
    // The title element is written even when the title is empty.
    s += "<item><title>" + Escape(n.title) + "</title>";
    if (!n.pubDate.empty()) s += "<pubDate>" + n.pubDate + "</pubDate>";
    if (!n.link.empty()) s += "<link>" + Escape(n.link) + "</link>";
    if (!n.description.empty()) s += "<description>" + Escape(n.description) + "</description>";
    s += "</item>\n";
  }
  return s + "</channel>\n</" + root + ">\n";
}

}  // namespace feedshapes
