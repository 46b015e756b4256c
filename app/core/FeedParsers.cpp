#include "app/core/FeedParsers.h"

#include <pugixml.hpp>

#include <array>

#include "platform/Strings.h"

namespace {

bool NameIs(const pugi::xml_node& n, std::string_view lower) { return SameText(n.name(), lower); }

// The text of an element: its text and CDATA children joined (entities are decoded by the
// reader); elements inside it are passed over.
std::string ElementText(const pugi::xml_node& n) {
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
  return doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_auto);
}

bool StoredScheme(std::string_view url) {
  const std::string l = LowerCase(url.substr(0, 7));
  return l.rfind("http://", 0) == 0 || l.rfind("ftp://", 0) == 0;
}

// One podcast item; true when it had an enclosure address.
bool ReadPodcastItem(const pugi::xml_node& item, TPodcastItemInfo& e) {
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
  if (parts.size() < 4) return std::nullopt;
  std::string day = Trim(parts[0]);
  if (day.size() == 1) day = "0" + day;
  const std::string month = LowerCase(Trim(parts[1]));
  std::string_view number;
  for (const auto& [name, no] : kMonths)
    if (month == name || (month.size() == 3 && name.substr(0, 3) == month)) number = no;
  if (number.empty()) return std::string();
  return Trim(parts[2]) + "-" + std::string(number) + "-" + day + " " + Trim(parts[3]);
}

TPodcastFeedRead ReadPodcastFeed(std::string_view xml) {
  TPodcastFeedRead out;
  pugi::xml_document doc;
  // A broken document still holds what was read before the break.
  Load(doc, xml);
  const pugi::xml_node root = doc.document_element();
  if (!root) return out;
  for (pugi::xml_node top = root.first_child(); top; top = top.next_sibling()) {
    if (top.type() != pugi::node_element) continue;
    const bool channel = NameIs(top, "channel");
    for (pugi::xml_node n = top.first_child(); n; n = n.next_sibling()) {
      if (n.type() != pugi::node_element) continue;
      if (NameIs(n, "item")) {
        TPodcastItemInfo e;
        if (ReadPodcastItem(n, e) && StoredScheme(e.ItemUrl)) out.Items.push_back(std::move(e));
      } else if (channel && NameIs(n, "title")) {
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
    if (HasElementChild(c)) return false;
    *field = Trim(ElementText(c));
  }
  return true;
}

}  // namespace

TRssFeedRead ReadRssFeed(std::string_view xml) {
  TRssFeedRead out;
  pugi::xml_document doc;
  if (!Load(doc, xml)) {
    out.Complete = false;
    return out;
  }
  const pugi::xml_node root = doc.document_element();
  if (!root || !NameIs(root, "rss")) return out;
  auto readItem = [&](const pugi::xml_node& n) {
    TRssDetailInfo d;
    if (!ReadRssItem(n, d)) return false;
    out.Items.push_back(std::move(d));
    return true;
  };
  for (pugi::xml_node top = root.first_child(); top; top = top.next_sibling()) {
    if (top.type() != pugi::node_element) continue;
    if (NameIs(top, "channel")) {
      for (pugi::xml_node n = top.first_child(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_element && NameIs(n, "item") && !readItem(n)) {
          out.Complete = false;
          return out;
        }
      }
    } else if (NameIs(top, "item") && !readItem(top)) {
      out.Complete = false;
      return out;
    }
  }
  return out;
}
