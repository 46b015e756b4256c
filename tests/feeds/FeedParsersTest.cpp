// The two feed readers on documents of the shapes real feeds take.
#include <gtest/gtest.h>

#include "app/core/FeedParsers.h"
#include "platform/Strings.h"
#include "tests/feeds/FeedShapes.h"

namespace {

using namespace feedshapes;

// Passes XML text to ReadPodcastFeed and ReadRssFeed and compares the structures they return, so
// no fixture is needed. Titles and RssTitles reduce a result to its item titles, which lets a
// table row state just the items that survive, in document order. The readers differ on broken
// input: the podcast reader keeps the items before the break, while the RSS reader gives none. The
// verdict tests at the end run both readers on the same text and compare Error, which is empty for
// an accepted feed, and Cut, which is set when only part was read.
std::vector<std::string> Titles(const TPodcastFeedRead& r) {
  std::vector<std::string> out;
  for (const auto& e : r.Items) out.push_back(e.ItemTitle);
  return out;
}

TEST(PodcastFeedReader, ReadsEpisodesWithTheirFields) {
  // PodcastFeed escapes titles, so "&amp;" is written as "&amp;amp;" and must come back as
  // "&amp;". A reader that decoded twice would return a bare "&". The description travels in CDATA
  // instead, where nothing is escaped or decoded.
  const std::string xml = PodcastFeed("Morning &amp; Night", {
      {"First &lt;one&gt;", "http://127.0.0.1/1.mp3", "Tue, 5 Mar 2013 10:00:00 GMT", "4242", "<p>Hello &amp; more</p>"},
      {"Second", "FTP://127.0.0.1/2.mp3", " Wed, 06 March 2013 11:30:00 +0100 ", "17", ""},
  });
  const TPodcastFeedRead r = ReadPodcastFeed(xml);
  EXPECT_TRUE(r.HasTitle);
  EXPECT_EQ(r.FeedTitle, "Morning &amp; Night");  // the escape of the test's own text, decoded once
  EXPECT_EQ(r.FeedDescription, "A show about things");
  ASSERT_EQ(r.Items.size(), 2u);
  const TPodcastItemInfo& a = r.Items[0];
  EXPECT_EQ(a.ItemTitle, "First &lt;one&gt;");
  EXPECT_EQ(a.ItemUrl, "http://127.0.0.1/1.mp3");
  EXPECT_EQ(a.ItemLength, "4242");
  EXPECT_EQ(a.ItemPubDate, "Tue, 5 Mar 2013 10:00:00 GMT");
  EXPECT_EQ(a.ItemDate, "2013-03-05 10:00:00");
  EXPECT_EQ(a.ItemDescription, "<p>Hello &amp; more</p>");  // CDATA is taken as written
  // A freshly read item carries no download state: the state and task id are 0 and the time is
  // empty.
  EXPECT_EQ(a.ItemState, 0);
  EXPECT_EQ(a.ItemTaskId, 0);
  EXPECT_TRUE(a.ItemTime.empty());
  // The blanks around the date are trimmed, but its wording is otherwise kept as the feed gave it.
  EXPECT_EQ(r.Items[1].ItemPubDate, "Wed, 06 March 2013 11:30:00 +0100");
  // The zone is not applied: 11:30 at +0100 stays 11:30 and does not become 10:30. The full month
  // name gives the same result as a short one.
  EXPECT_EQ(r.Items[1].ItemDate, "2013-03-06 11:30:00");
}

// A feed cut off inside its second item, after the item's enclosure.
std::string BrokenAfterSecondEnclosure() {
  const std::string f = PodcastFeed("S", {Ep("one", "http://a/1", ""), Ep("two", "http://a/2", "")});
  // The search for "<guid" starts at the title "two", otherwise it would stop at the first item's
  // guid. The text is cut just before it and ends in a tag that never closes, so parsing fails
  // after the second enclosure but before that item's end tag.
  return f.substr(0, f.find("<guid", f.find("two"))) + "<unclosed";
}

// Writes the little-endian byte order mark FF FE, then each character as its low byte and a zero
// high byte, so '<' becomes 3C 00. That holds for ASCII input only.
std::string Utf16(const std::string& ascii) {
  std::string s = "\xFF\xFE";
  for (char c : ascii) {
    s += c;
    s += '\0';
  }
  return s;
}

TEST(PodcastFeedReader, ShapesOfFeeds) {
  struct Case {
    const char* name;
    std::string xml;
    // A list holding one empty string means an item was read without a title; an empty list means
    // no item was read at all. The row about an item without enclosure depends on that difference.
    std::vector<std::string> titles;
  } cases[] = {
      {"enclosures of every scheme",
       PodcastFeed("S", {Ep("h", "http://a/1.mp3", "Tue, 5 Mar 2013 10:00:00 GMT"),
                         Ep("H", "HTTP://a/2.mp3", ""),
                         Ep("f", "ftp://a/3.mp3", ""),
                         Ep("s", "https://a/4.mp3", ""),
                         Ep("m", "mms://a/5.wma", ""),
                         Ep("r", "rtsp://a/6.rm", ""),
                         Ep("rel", "/7.mp3", ""),
                         Ep("none", "", "")}),
       {"h", "H", "f"}},
      {"duplicates are all read (the feed task drops them)",
       PodcastFeed("S", {Ep("d", "http://a/1.mp3", "x y z w"), Ep("d", "http://a/1.mp3", "x y z w")}), {"d", "d"}},
      {"an item without enclosure does not lend its texts to the next",
       "<rss><channel><item><title>lost</title><description>old</description></item>"
       "<item><enclosure url='http://a/1.mp3'/></item></channel></rss>",
       {""}},
      {"items under any element of depth 1",
       "<rss><other><item><title>x</title><enclosure url='http://a/x'/></item></other></rss>", {"x"}},
      {"items at depth 1 are not podcast items",
       "<rss><item><title>x</title><enclosure url='http://a/x'/></item></rss>", {}},
      {"items at depth 3 are not podcast items",
       "<rss><channel><group><item><title>x</title><enclosure url='http://a/x'/></item></group></channel></rss>", {}},
      {"names in any case",
       "<RSS><Channel><ITEM><Title>x</Title><ENCLOSURE URL='http://a/x' Length='5'/></ITEM></Channel></RSS>", {"x"}},
      {"Atom gives nothing",
       "<feed xmlns='http://www.w3.org/2005/Atom'><title>A</title><entry><title>e</title>"
       "<link rel='enclosure' href='http://a/x.mp3'/></entry></feed>",
       {}},
      {"a broken document keeps the items before the break", BrokenAfterSecondEnclosure(), {"one", "two"}},
      {"a document broken before the enclosure drops that item",
       "<rss><channel><item><title>a</title><enclosure url='http://a/1'/></item><item><title>b</title><enc",
       {"a"}},
      {"not XML at all", "this is not a feed", {}},
      {"empty", "", {}},
      {"UTF-16 with its mark", Utf16("<rss><c><item><enclosure url='http://a'/></item></c></rss>"), {""}},
  };
  // The row's name is added to the failure message, because all rows share this one line.
  for (const Case& c : cases) EXPECT_EQ(Titles(ReadPodcastFeed(c.xml)), c.titles) << c.name;
}

// The image's title comes before the channel's own, so a reader that took the first title it met,
// at whatever depth, would answer "Logo".
TEST(PodcastFeedReader, ChannelTextsComeOnlyFromTheChannel) {
  const TPodcastFeedRead r = ReadPodcastFeed(
      "<rss><channel><image><title>Logo</title></image><title> Show </title>"
      "<item><title>e</title><enclosure url='http://a/1'/></item>"
      "<image><title>late logo</title></image></channel></rss>");
  EXPECT_EQ(r.FeedTitle, "Show");
  // The flag tells a channel without a description from one whose description is empty.
  EXPECT_FALSE(r.HasDescription);
  ASSERT_EQ(r.Items.size(), 1u);
  EXPECT_EQ(r.Items[0].ItemTitle, "e");  // an image's title after the item does not replace it
}

TEST(PodcastFeedReader, DatesWithEveryMonthName) {
  const char* months[][2] = {{"Jan", "January"}, {"Feb", "February"}, {"Mar", "March"}, {"Apr", "April"},
                             {"May", "May"}, {"Jun", "June"}, {"Jul", "July"}, {"Aug", "August"},
                             {"Sep", "September"}, {"Oct", "October"}, {"Nov", "November"},
                             {"Dec", "December"}};
  // Both names in three letter cases for twelve months give 72 dates. The array counts from 0 and
  // the expected text from 1, so "Jan" at m = 0 becomes 2020-01-07, with the day 7 padded to two
  // digits.
  for (int m = 0; m < 12; ++m) {
    char want[32];
    snprintf(want, sizeof want, "2020-%02d-07 08:09:10", m + 1);
    for (const char* name : months[m]) {
      for (std::string form : {std::string(name), UpperCase(name), LowerCase(name)}) {
        EXPECT_EQ(PodcastItemDate("Mon, 7 " + form + " 2020 08:09:10 GMT"), std::string(want)) << form;
      }
    }
  }
  struct Case {
    const char* text;
    // Two kinds of failure have to stay apart. The text that stops before the time gives nullopt,
    // which lets an earlier date stand; the other unreadable texts give an empty string, which is
    // a result of its own.
    std::optional<std::string> date;
  } cases[] = {
      {"Tue, 5 Mar 2013 10:00:00 GMT", "2013-03-05 10:00:00"},
      {"Tue,  05   Mar 2013  10:00:00", "2013-03-05 10:00:00"},  // runs of blanks
      {"Tue, 5 Sept 2013 10:00:00 GMT", ""},                      // not a month of the list
      {"5 Mar 2013 10:00:00 GMT", ""},                            // no day name: "Mar" is taken as the day
      {"Tue, 5 Mar 2013", std::nullopt},                          // no time: the date stays as it was
      {"Tue,", ""},
      {"", ""},
      {"2013-03-05T10:00:00Z", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PodcastItemDate(c.text), c.date) << c.text;
}

// A second pubDate replaces the raw text, but its missing year and time give no new date.
// ItemPubDate and ItemDate may therefore come from different elements of the same item.
TEST(PodcastFeedReader, AnUnreadableDateKeepsTheEarlierOne) {
  const TPodcastFeedRead r = ReadPodcastFeed(
      "<rss><channel><item><pubDate>Tue, 5 Mar 2013 10:00:00 GMT</pubDate><pubDate>Tue, 5 Mar</pubDate>"
      "<enclosure url='http://a/1'/></item></channel></rss>");
  ASSERT_EQ(r.Items.size(), 1u);
  EXPECT_EQ(r.Items[0].ItemPubDate, "Tue, 5 Mar");
  EXPECT_EQ(r.Items[0].ItemDate, "2013-03-05 10:00:00");
}

// --- RSS reader feeds ------------------------------------------------------------------------------

std::vector<std::string> RssTitles(const TRssFeedRead& r) {
  std::vector<std::string> out;
  for (const auto& d : r.Items) out.push_back(d.Title);
  return out;
}

TEST(RssFeedReader, ReadsTheFourTextsTrimmed) {
  // NewsFeed leaves out the element of an empty field, so the second item has only a title. The
  // blanks around "One" and its date are there to be trimmed.
  const TRssFeedRead r = ReadRssFeed(NewsFeed({{"  One  ", " Mon, 1 Jan 2024 ", "http://a/1", "d &amp; e"},
                                               {"Two", "", "", ""}}));
  EXPECT_TRUE(r.Complete);
  ASSERT_EQ(r.Items.size(), 2u);
  EXPECT_EQ(r.Items[0].Title, "One");
  EXPECT_EQ(r.Items[0].PubDate, "Mon, 1 Jan 2024");  // not converted
  EXPECT_EQ(r.Items[0].Link, "http://a/1");
  EXPECT_EQ(r.Items[0].Description, "d &amp; e");
  EXPECT_TRUE(r.Items[1].Description.empty());  // nothing carried over
  EXPECT_TRUE(r.Items[1].PubDate.empty());
}

TEST(RssFeedReader, ShapesOfFeeds) {
  struct Case {
    const char* name;
    std::string xml;
    std::vector<std::string> titles;
    // Tells a document read to its end from one that stopped early. It is not the same as having
    // items: an Atom or RDF document is complete with none, while a text element that holds
    // elements keeps the items before it and is incomplete.
    bool complete;
  } cases[] = {
      {"root in capitals", NewsFeed({{"a", "", "", ""}}, "RSS"), {"a"}, true},
      {"items directly under the root and in the channel",
       "<rss><item><title>top</title></item><channel><item><title>in</title></item></channel>"
       "<item><title>end</title></item></rss>",
       {"top", "in", "end"}, true},
      {"items deeper are not read", "<rss><channel><g><item><title>x</title></item></g></channel></rss>", {}, true},
      {"date element in any case", "<rss><item><title>a</title><PUBDATE>d</PUBDATE></item></rss>", {"a"}, true},
      {"a later element replaces an earlier one",
       "<rss><item><title>a</title><title>b</title></item></rss>", {"b"}, true},
      {"a text element holding elements ends the reading",
       "<rss><channel><item><title>a</title></item><item><title>b</title><description><p>x</p></description>"
       "</item><item><title>c</title></item></channel></rss>",
       {"a"}, false},
      {"other elements may hold elements",
       "<rss><item><title>a</title><media:group><x/></media:group></item></rss>", {"a"}, true},
      {"CDATA and entities", "<rss><item><title><![CDATA[a <b>]]> &amp; c</title></item></rss>", {"a <b> & c"}, true},
      {"Atom gives nothing", "<feed><entry><title>e</title></entry></feed>", {}, true},
      {"RDF gives nothing", "<rdf:RDF><item><title>e</title></item></rdf:RDF>", {}, true},
      {"a broken document gives nothing", "<rss><item><title>a</title></item><item>", {}, false},
      {"empty", "", {}, false},
  };
  // Unlike the podcast reader, this one takes items directly under the root or one level further
  // down, needs no enclosure, and accepts only an rss root, in either letter case.
  for (const Case& c : cases) {
    const TRssFeedRead r = ReadRssFeed(c.xml);
    EXPECT_EQ(RssTitles(r), c.titles) << c.name;
    EXPECT_EQ(r.Complete, c.complete) << c.name;
  }
}

// A document that is no RSS feed says what it is instead; a feed that came short is still a feed.
TEST(FeedVerdict, WhatADocumentIsWhenItIsNoFeed) {
  // An empty error means the document passes as an RSS feed, even one that breaks off. Otherwise
  // the message names what was found. A root name is shortened to 40 characters, so a tag of 100
  // q's is reported with 40 of them.
  struct Case {
    std::string xml;
    std::string error;
  } cases[] = {
      {"", "not an RSS feed (the document is empty)"},
      {"  \n ", "not an RSS feed (the document is empty)"},
      {"{\"episodes\": []}", "not an RSS feed (the document is not XML)"},
      {"<feed xmlns='http://www.w3.org/2005/Atom'><entry/></feed>", "not an RSS feed (the document is an Atom feed)"},
      {"<!DOCTYPE html><html><body>Gone</body></html>", "not an RSS feed (the document is <html>)"},
      {"<" + std::string(100, 'q') + "/>", "not an RSS feed (the document is <" + std::string(40, 'q') + ">)"},
      {NewsFeed({{"a", "", "", ""}}), ""},
      {"<rss><channel><item><title>a</title>", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadPodcastFeed(c.xml).Error, c.error) << c.xml.substr(0, 60);
    // The reader of RSS feeds also says what is wrong with a feed that is not well-formed.
    const TRssFeedRead r = ReadRssFeed(c.xml);
    // Rows with an empty error are skipped for this reader, since it reports the unclosed <rss>
    // document as badly formed where the podcast reader gives no error.
    if (!c.error.empty()) EXPECT_EQ(r.Error, c.error) << c.xml.substr(0, 60);
  }
  EXPECT_EQ(ReadRssFeed(NewsFeed({{"a", "", "", ""}})).Error, "");
  // rfind with position 0 tests only whether the text starts with this prefix; the detail in the
  // brackets is left open.
  EXPECT_EQ(ReadRssFeed("<rss><channel><item><title>a</title>").Error.rfind("the feed is not well-formed XML (", 0), 0u);
}

// A document larger than the readers take is read as far as the bound, and says so.
TEST(FeedVerdict, ALargeDocumentIsReadUpToTheBound) {
  std::string body;
  int n = 0;
  // The body alone passes the bound by at least 4096 bytes. The 4000 blanks after each item keep
  // the number of items near four thousand; without them the same size would take many times more.
  while (body.size() < kFeedMaxBytes + 4096) {
    body += Item(Ep("e" + std::to_string(n), "http://a/" + std::to_string(n) + ".mp3", "")) +
            std::string(4000, ' ');
    ++n;
  }
  const std::string empty = PodcastFeed("Big", {});
  // Takes the head of an empty feed and puts the body where its items would go. The search text
  // includes the two blanks that PodcastFeed writes before the closing tag, so a change of that
  // layout must be made here too.
  const std::string xml = empty.substr(0, empty.find("  </channel>")) + body + "</channel></rss>";
  const TPodcastFeedRead p = ReadPodcastFeed(xml);
  EXPECT_EQ(p.Error, "");
  EXPECT_EQ(p.Cut, "the feed is larger than 16 MiB: only its first 16 MiB were read");
  ASSERT_FALSE(p.Items.empty());
  // Fewer items than were written proves that reading stopped at the bound, and the first title
  // shows that it began at the start.
  EXPECT_LT(p.Items.size(), static_cast<size_t>(n));
  EXPECT_EQ(p.Items.front().ItemTitle, "e0");
  const TRssFeedRead r = ReadRssFeed(xml);
  // The cut leaves the XML without its closing tags, yet this must not be reported as a badly
  // formed feed: Cut carries the message and Error stays empty.
  EXPECT_EQ(r.Error, "");
  EXPECT_EQ(r.Cut, p.Cut);
  EXPECT_EQ(r.FeedTitle, "Big");
  // A document within the bound is read whole and says nothing.
  EXPECT_EQ(ReadPodcastFeed(PodcastFeed("Small", {Ep("a", "http://a/1.mp3", "")})).Cut, "");
}

}  // namespace
