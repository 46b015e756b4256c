/*
 * Turns the bytes of a feed into podcast episodes or reader items, and HTML descriptions into one
 * line of plain text. Both readers cut the input to the size bound, load it with pugixml, judge
 * its root, then walk the tree in document order and collect items up to the count bound. They
 * part ways on broken input: the podcast reader uses whatever loaded, while the RSS reader refuses
 * a broken document unless the size cut may have broken it. Results and verdicts live in the
 * returned struct, so calls share no changing state.
 */
#include "app/core/FeedParsers.h"

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>

#include "platform/Strings.h"

namespace {

bool NameIs(const pugi::xml_node& n, std::string_view lower) { return SameText(n.name(), lower); }

// The text of an element: its text and CDATA children joined (entities are decoded by the
// reader); elements inside it are passed over.
std::string ElementText(const pugi::xml_node& n) {
  // Only direct children count: "a<b>x</b>c" gives "ac".
  std::string out;
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) out += c.value();
  return out;
}

bool HasElementChild(const pugi::xml_node& n) {
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) return true;
  return false;
}

pugi::xml_parse_result Load(pugi::xml_document& doc, std::string_view xml) {
  // pugixml parses its own copy here, so the tree does not depend on the caller's buffer. The
  // encoding is detected from the bytes, and names and values come out as UTF-8.
  return doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_auto);
}

std::string MiB(size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// The part of a document the readers take; the cut is named in the verdict.
std::string_view Bounded(std::string_view xml, TFeedReadVerdict& v) {
  if (xml.size() <= kFeedMaxBytes) return xml;
  v.Cut = "the feed is larger than " + MiB(kFeedMaxBytes) + ": only its first " + MiB(kFeedMaxBytes) + " were read";
  // The cut may fall inside a tag or a character, so loading the shortened text usually reports an
  // error; both readers have to tolerate that.
  return xml.substr(0, kFeedMaxBytes);
}

void CutAtCount(TFeedReadVerdict& v, const char* what) {
  const std::string n = std::to_string(kFeedMaxItems);
  // Replaces a size notice set earlier by Bounded: when both bounds are hit, only the count is
  // reported.
  v.Cut = std::string("the feed lists more than ") + n + " " + what + ": only the first " + n + " were read";
}

// Why a loaded document is no RSS feed; "" when its root is "rss". A document that broke off
// after its root began is an RSS feed that came short, not another kind of document.
std::string NotRssReason(const pugi::xml_document& doc, std::string_view xml) {
  const pugi::xml_node root = doc.document_element();
  if (!root) return Trim(std::string(xml.substr(0, 4096))).empty() ? "not an RSS feed (the document is empty)"
                                                                  : "not an RSS feed (the document is not XML)";
  if (NameIs(root, "rss")) return "";
  const std::string name = root.name();
  if (SameText(name, "feed")) return "not an RSS feed (the document is an Atom feed)";
  // A root of any length from the outside is shown only in part.
  return "not an RSS feed (the document is <" + name.substr(0, 40) + ">)";
}

bool StoredScheme(std::string_view url) {
  const std::string l = LowerCase(url.substr(0, 7));
  return l.rfind("http://", 0) == 0 || l.rfind("ftp://", 0) == 0;
}

// One podcast item; true when it had an enclosure address.
bool ReadPodcastItem(const pugi::xml_node& item, TPodcastItemInfo& e) {
  // Set by a url attribute even when its value is empty; the scheme test in ReadPodcastFeed then
  // drops such an item.
  bool pending = false;
  for (pugi::xml_node c = item.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    if (NameIs(c, "title")) {
      e.ItemTitle = Trim(ElementText(c));
    } else if (NameIs(c, "link")) {
      e.ItemLink = Trim(ElementText(c));
    } else if (NameIs(c, "description")) {
      e.ItemDescription = Trim(ElementText(c));
    } else if (NameIs(c, "enclosure")) {
      // With several enclosures the last url wins, and a length read earlier stays when the later
      // enclosure has none.
      for (pugi::xml_attribute a = c.first_attribute(); a; a = a.next_attribute()) {
        if (SameText(a.name(), "url")) {
          e.ItemUrl = a.value();
          pending = true;
        } else if (SameText(a.name(), "length")) {
          e.ItemLength = a.value();
        }
      }
    } else if (NameIs(c, "pubdate")) {
      e.ItemPubDate = Trim(ElementText(c));
      // nullopt leaves ItemDate alone, whereas an empty string overwrites it.
      if (std::optional<std::string> d = PodcastItemDate(e.ItemPubDate)) e.ItemDate = *d;
    }
  }
  return pending;
}

}  // namespace

std::optional<std::string> PodcastItemDate(std::string_view pubDate) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kMonths{{
      {"january", "01"}, {"february", "02"}, {"march", "03"}, {"april", "04"}, {"may", "05"}, {"june", "06"},
      {"july", "07"}, {"august", "08"}, {"september", "09"}, {"october", "10"}, {"november", "11"},
      {"december", "12"}}};
  const std::string text = Trim(pubDate);
  // Everything up to the first blank is taken as the day name: "Tue, 5 Mar 2013 10:00:00 GMT"
  // leaves "5 Mar 2013 10:00:00 GMT". A text without a blank gives "", not nullopt.
  const size_t blank = text.find(' ');
  if (blank == std::string::npos) return std::string();
  const std::string rest = Trim(text.substr(blank + 1));
  if (rest.empty()) return std::string();
  // Runs of blanks count as one: feeds pad days and times with extra blanks.
  std::vector<std::string> parts;
  size_t k = 0;
  while (k < rest.size()) {
    while (k < rest.size() && (rest[k] == ' ' || rest[k] == '\t')) ++k;
    size_t end = k;
    while (end < rest.size() && rest[end] != ' ' && rest[end] != '\t') ++end;
    if (end > k) parts.push_back(rest.substr(k, end - k));
    k = end;
  }
  // Day, month, year and time are required; a fifth part, the zone, is ignored.
  if (parts.size() < 4) return std::nullopt;
  std::string day = Trim(parts[0]);
  if (day.size() == 1) day = "0" + day;
  const std::string month = LowerCase(Trim(parts[1]));
  std::string_view number;
  // A month matches by its full name or exactly its first three letters, so "mar" and "march" give
  // "03" while "sept" gives "".
  for (const auto& [name, no] : kMonths)
    if (month == name || (month.size() == 3 && name.substr(0, 3) == month)) number = no;
  if (number.empty()) return std::string();
  // Year and time go through as written; a two-digit year stays two digits.
  return Trim(parts[2]) + "-" + std::string(number) + "-" + day + " " + Trim(parts[3]);
}

TPodcastFeedRead ReadPodcastFeed(std::string_view xml) {
  TPodcastFeedRead out;
  xml = Bounded(xml, out);
  pugi::xml_document doc;
  // A broken document still holds what was read before the break.
  Load(doc, xml);
  out.Error = NotRssReason(doc, xml);
  if (!out.Error.empty()) {
    // Nothing was read from a refused document, so a notice that only its first part was read
    // would mislead.
    out.Cut.clear();
    return out;
  }
  const pugi::xml_node root = doc.document_element();
  for (pugi::xml_node top = root.first_child(); top; top = top.next_sibling()) {
    if (top.type() != pugi::node_element) continue;
    const bool channel = NameIs(top, "channel");
    for (pugi::xml_node n = top.first_child(); n; n = n.next_sibling()) {
      if (n.type() != pugi::node_element) continue;
      if (NameIs(n, "item")) {
        TPodcastItemInfo e;
        // Items without a usable enclosure are dropped before the count is checked and so do not
        // use up the bound. Exactly 5000 episodes leave Cut empty; only a further usable one sets
        // it.
        if (!ReadPodcastItem(n, e) || !StoredScheme(e.ItemUrl)) continue;
        if (out.Items.size() == kFeedMaxItems) {
          CutAtCount(out, "episodes");
          return out;
        }
        out.Items.push_back(std::move(e));
      } else if (channel && NameIs(n, "title")) {
        // HasTitle is set even for an empty title, and a repeated title replaces the earlier one.
        // ReadRssFeed differs: it keeps the first title that is not empty.
        out.HasTitle = true;
        out.FeedTitle = Trim(ElementText(n));
      } else if (channel && NameIs(n, "description")) {
        out.HasDescription = true;
        out.FeedDescription = Trim(ElementText(n));
      }
    }
  }
  return out;
}

namespace {

// One reader item; false when one of its texts holds elements (the reading ends there).
bool ReadRssItem(const pugi::xml_node& item, TRssDetailInfo& d) {
  for (pugi::xml_node c = item.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    std::string* field = nullptr;
    if (NameIs(c, "title"))
      field = &d.Title;
    else if (NameIs(c, "description"))
      field = &d.Description;
    else if (NameIs(c, "pubdate"))
      field = &d.PubDate;
    else if (NameIs(c, "link"))
      field = &d.Link;
    if (!field) continue;
    // Tested only for the four wanted elements, so nested markup in others does no harm. Markup
    // inside CDATA or written with entities is text and passes; a bare <p> in a description ends
    // the reading.
    if (HasElementChild(c)) return false;
    *field = Trim(ElementText(c));
  }
  return true;
}

}  // namespace

TRssFeedRead ReadRssFeed(std::string_view xml) {
  TRssFeedRead out;
  // Must be taken before Bounded shortens xml, since afterwards the size no longer tells whether a
  // load error may come from the cut.
  const bool whole = xml.size() <= kFeedMaxBytes;
  xml = Bounded(xml, out);
  pugi::xml_document doc;
  const pugi::xml_parse_result loaded = Load(doc, xml);
  out.Error = NotRssReason(doc, xml);
  // A document cut at the size bound is taken as far as it loaded; any other one that does not
  // load whole gives nothing.
  if (!loaded && whole) {
    out.Complete = false;
    // A reason found from the root, such as an Atom feed, is kept in preference to the parser's
    // message.
    if (out.Error.empty())
      out.Error = std::string("the feed is not well-formed XML (") + loaded.description() + " at byte " +
                  std::to_string(loaded.offset) + ")";
  }
  if (!out.Error.empty()) {
    out.Cut.clear();
    return out;
  }
  const pugi::xml_node root = doc.document_element();
  // false ends the reading.
  auto readItem = [&](const pugi::xml_node& n) {
    TRssDetailInfo d;
    // A refused item is dropped whole, including the texts already filled in.
    if (!ReadRssItem(n, d)) {
      out.Complete = false;
      return false;
    }
    // Reaching the bound is told through Cut alone; Complete stays true.
    if (out.Items.size() == kFeedMaxItems) {
      CutAtCount(out, "items");
      return false;
    }
    out.Items.push_back(std::move(d));
    return true;
  };
  for (pugi::xml_node top = root.first_child(); top; top = top.next_sibling()) {
    if (top.type() != pugi::node_element) continue;
    if (NameIs(top, "channel")) {
      for (pugi::xml_node n = top.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element) continue;
        if (NameIs(n, "item")) {
          if (!readItem(n)) return out;
        } else if (NameIs(n, "title") && out.FeedTitle.empty()) {
          out.FeedTitle = Trim(ElementText(n));
        }
      }
    } else if (NameIs(top, "item") && !readItem(top)) {
      return out;
    }
  }
  return out;
}

bool ReadFeedDocument(const std::string& path, std::string& out) {
  out.clear();
  // Opened at the end so that tellg gives the file's size.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  if (size < 0) return false;
  in.seekg(0);
  // A 20 MiB file is read as 16777217 bytes, one over the bound, which is what makes Bounded
  // report the cut.
  out.resize(static_cast<size_t>(std::min<std::streamoff>(size, static_cast<std::streamoff>(kFeedMaxBytes) + 1)));
  in.read(out.data(), static_cast<std::streamsize>(out.size()));
  // A short read sets eof and fail but not bad, and is accepted; the resize below then trims the
  // buffer to what arrived.
  if (in.bad()) return false;
  out.resize(static_cast<size_t>(in.gcount()));
  return true;
}

namespace {

// The character of an entity's name ("amp", "#38", "#x26"), 0 when it names none this reader
// knows (the entity then stays as written).
uint32_t EntityChar(std::string_view name) {
  // Names match in exact case. "nbsp" maps to a plain blank so that the caller folds it into the
  // surrounding white space.
  static constexpr std::pair<std::string_view, uint32_t> kNamed[] = {
      {"amp", '&'},      {"lt", '<'},       {"gt", '>'},       {"quot", '"'},    {"apos", '\''},
      {"nbsp", ' '},     {"ndash", 0x2013}, {"mdash", 0x2014}, {"hellip", 0x2026}, {"lsquo", 0x2018},
      {"rsquo", 0x2019}, {"ldquo", 0x201C}, {"rdquo", 0x201D}, {"copy", 0xA9},   {"reg", 0xAE},
      {"trade", 0x2122}, {"eacute", 0xE9},  {"euro", 0x20AC}};
  if (name.size() >= 2 && name[0] == '#') {
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    // Eight digits cannot overflow 32 bits: the largest values are 0xFFFFFFFF and 99999999.
    if (digits.empty() || digits.size() > 8) return 0;
    uint32_t v = 0;
    for (char c : digits) {
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else return 0;
      // For "#x26" this runs 2, then 2 * 16 + 6 = 38, which is '&'.
      v = v * (hex ? 16 : 10) + static_cast<uint32_t>(d);
    }
    // Control characters, surrogates and what lies beyond Unicode show as nothing readable.
    if (v < 0x20 || (v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF) return ' ';
    // Cannot be 0, because "#0" became a blank above; 0 stays reserved for entities that are not
    // known.
    return v;
  }
  for (const auto& [n, c] : kNamed)
    if (n == name) return c;
  return 0;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }
// Keeps a '<' that opens no tag as text, as in "3 < 4" or "x<5".
bool IsTagStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '/' || c == '!' || c == '?'; }

// Tags that part the words around them; the others (b, a, span, ...) sit inside words.
bool PartsWords(std::string_view tag) {
  static constexpr std::string_view kBlocks[] = {"br", "p", "div", "li", "ul", "ol", "tr", "td", "th", "table",
                                                 "h1", "h2", "h3", "h4", "h5", "h6", "blockquote", "hr", "pre",
                                                 "dd", "dt", "dl", "section", "article", "header", "footer", "img"};
  for (std::string_view b : kBlocks)
    if (b == tag) return true;
  return false;
}

// The position of `what` (lower case) in text from `from` on, in any case; npos when absent.
size_t FindText(std::string_view text, std::string_view what, size_t from) {
  // Adding the length to k, not subtracting it from the size, avoids unsigned wrap when the text
  // is shorter than `what`.
  for (size_t k = from; k + what.size() <= text.size(); ++k) {
    size_t n = 0;
    while (n < what.size() && std::tolower(static_cast<unsigned char>(text[k + n])) == what[n]) ++n;
    if (n == what.size()) return k;
  }
  return std::string_view::npos;
}

}  // namespace

std::string FeedDescriptionText(std::string_view html) {
  std::string out;
  out.reserve(html.size());
  // A blank is only noted here and written by put before the next piece. Runs thus shrink to one,
  // and blanks at either end are not written at all.
  bool blank = false;
  auto put = [&](std::string_view piece) {
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += piece;
  };
  size_t k = 0;
  while (k < html.size()) {
    const char c = html[k];
    if (IsBlank(c)) {
      blank = true;
      ++k;
      continue;
    }
    if (c == '<' && k + 1 < html.size() && IsTagStart(html[k + 1])) {
      // Comments come before the general tag search because they may contain '>' themselves. One
      // that is not closed swallows the rest.
      if (html.substr(k, 4) == "<!--") {
        const size_t close = html.find("-->", k + 4);
        k = close == std::string_view::npos ? html.size() : close + 3;
        continue;
      }
      const size_t end = html.find('>', k + 1);
      if (end == std::string_view::npos) break;  // a tag that never closes ends the text
      const bool closing = html[k + 1] == '/';
      const size_t nameStart = k + 1 + (closing ? 1 : 0);
      // The name ends at the first character that is no letter or digit, so "<br/>" and "<BR
      // clear=all>" both give "br".
      size_t n = nameStart;
      while (n < end && std::isalnum(static_cast<unsigned char>(html[n]))) ++n;
      const std::string tag = LowerCase(html.substr(nameStart, n - nameStart));
      k = end + 1;
      if (!closing && (tag == "script" || tag == "style")) {
        // What a script or a style holds is no text.
        const size_t close = FindText(html, "</" + tag, k);
        const size_t closeEnd = close == std::string_view::npos ? close : html.find('>', close);
        k = closeEnd == std::string_view::npos ? html.size() : closeEnd + 1;
      }
      // "<p>one</p><p>two</p>" becomes "one two", while "sol<b>der</b>" stays "solder".
      if (PartsWords(tag)) blank = true;
      continue;
    }
    if (c == '&') {
      const size_t semi = html.find(';', k + 1);
      // Allows up to nine characters between '&' and ';', enough for each name in the table and
      // for "#x10FFFF". A distant ';' belongs to later text.
      if (semi != std::string_view::npos && semi - k <= 10) {
        const uint32_t cp = EntityChar(html.substr(k + 1, semi - k - 1));
        if (cp == ' ') {
          blank = true;
          k = semi + 1;
          continue;
        }
        if (cp != 0) {
          std::string ch;
          AppendUtf8(ch, cp);
          // The decoded character is not scanned again: "&lt;b&gt;" shows as "<b>" and "&amp;lt;"
          // as "&lt;".
          put(ch);
          k = semi + 1;
          continue;
        }
      }
    }
    // An unknown entity arrives here with its '&' and is copied on as ordinary text. Copying
    // single bytes keeps UTF-8 sequences whole, since none of their bytes equals a blank, '<' or
    // '&'.
    put(html.substr(k, 1));
    ++k;
  }
  return out;
}
