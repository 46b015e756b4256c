/*
 * Recognises playlists and pages among downloaded text files and collects the addresses they list.
 * The entry points that take a task index turn it into an existing local file, open it as a line
 * source and hand it to the matching Read function, which holds the parsing and works on any line
 * source. Blank lines are passed over, and for playlists the first other line decides whether the
 * text is of the wanted kind. Addresses are appended to the caller's list, which is not cleared
 * first, and one that is already there is skipped. Text positions from Pos are 1-based, with 0 for
 * "not found".
 */
#include "app/engine/MetaFiles.h"

#include "app/core/TaskStore.h"
#include "app/engine/TextLines.h"
#include "app/engine/UrlSplit.h"
#include "platform/Files.h"
#include "platform/Strings.h"

namespace {

// The spellings of the reference tags, tried in this order; each ends with the opening quote.
const char* const kAsxTags[] = {
    "<REF HREF=\"",      "<REF HREF = \"",      "<REF HREF =\"",      "<REF HREF= \"",
    "<ENTRYREF HREF=\"", "<ENTRYREF HREF =\"", "<ENTRYREF HREF = \"",
};

// The task's local file, when the index is valid and the file exists; "" otherwise.
std::string ExistingLocalFile(int taskIndex, std::string* taskUrl = nullptr) {
  if (taskIndex < 1 || !ValidTaskIndex(taskIndex)) return "";
  const DownTaskInfo& task = Task(taskIndex);
  std::string file = task.LocalFile;
  // Filled in even when the file turns out to be missing; an invalid index leaves it untouched.
  if (taskUrl != nullptr) *taskUrl = task.URL;
  return FileExists(file) ? file : "";
}

// The address part of a list entry "address<NAME>title".
std::string AddressOfEntry(const std::string& entry) {
  int p = Pos("<NAME>", entry);
  return p > 0 ? Copy(entry, 1, p - 1) : entry;
}

}  // namespace

// The folder of the base URL plays no part: "b.wma" and "/b.wma" both land directly below the
// server's root, and an empty reference gives the root itself.
std::string AbsoluteAsxReference(const std::string& reference, const std::string& baseUrl) {
  // Upper case serves the comparison only; the reference is returned in its own letter case.
  std::string upper = UpperCase(reference);
  for (const char* scheme : {"MMS://", "MMST://", "MMSU://", "HTTP://", "FTP://", "RTSP://", "PNM://"})
    if (upper.compare(0, std::char_traits<char>::length(scheme), scheme) == 0) return reference;
  // An address of another scheme ("file:///etc/passwd") is no path on the playlist's server: it
  // stays as written, and the driver, which speaks no such scheme, skips it.
  if (!UrlSchemeName(reference).empty()) return reference;
  std::string protocol, user, password, host, port, path;
  SplitUrl(baseUrl, protocol, user, password, host, port, path);
  // The base's port stays: a playlist from host:8080 refers to files on host:8080.
  std::string authority = port.empty() ? host : host + ":" + port;
  // User and password of the base are split off but not carried into the result.
  std::string start = protocol + "://" + authority;
  return !reference.empty() && reference[0] == '/' ? start + reference : start + "/" + reference;
}

bool ReadAsxReferences(TTextLines& lines, const std::string& baseUrl, TStringList& metaUrls) {
  std::string line;
  bool first = true;
  bool isAsx = false;
  int references = 0;
  while (lines.Next(line)) {
    line = Trim(line);
    if (line.empty()) continue;
    std::string upper = UpperCase(line);
    if (first) {
      first = false;
      // Both tests must fail before the text is refused. The second accepts a blank between "<"
      // and the tag name. The accepted line is then searched for references like the others.
      if (Pos("<ASX VERSION", upper) == 0 && Pos(" ASX VERSION", upper) == 0) return false;
      isAsx = true;
    }
    const char* tag = nullptr;
    // One spelling is chosen per line, the first of the table that occurs, and the loop below
    // looks for further tags in that spelling.
    for (const char* t : kAsxTags)
      if (Pos(t, upper) > 0) {
        tag = t;
        break;
      }
    if (tag == nullptr) continue;
    const int tagLength = static_cast<int>(std::char_traits<char>::length(tag));
    // The line's text still to search, as read and upper-cased (the same length).
    std::string rest = line;
    std::string restUpper = upper;
    int at = Pos(tag, restUpper);
    while (at > 0) {
      // Counts tags rather than added addresses, so repeats use up the limit too. The tag after
      // the last permitted one ends the whole reading, and what was collected stays.
      if (++references > kMaxAsxReferences) return isAsx;
      std::string after = Copy(rest, at + tagLength);
      int quote = Pos("\"", after);
      // Without a closing quote the rest of the line is taken as the address.
      std::string address = quote > 0 ? Copy(after, 1, quote - 1) : after;
      address = AbsoluteAsxReference(address, baseUrl);
      if (metaUrls.IndexOf(address) < 0) metaUrls.Add(address);
      // Go on after the first "/>" behind this tag.
      int close = PosEx("/>", restUpper, at);
      if (close == 0) break;
      // Both copies are cut at the same place, so that a position found in the upper-case text
      // stays valid in the text as read.
      rest = Copy(rest, close + 2);
      restUpper = Copy(restUpper, close + 2);
      at = Pos(tag, restUpper);
    }
  }
  return isAsx;
}

bool NextStreamUrlLine(TTextLines& lines, TStreamUrlLine& found) {
  static const std::string kUrlKey = "\"streamurl\":\"";
  static const std::string kNameKey = "\"name\":\"";
  std::string line;
  while (lines.Next(line)) {
    line = Trim(line);
    if (line.empty()) continue;
    std::string lower = LowerCase(line);
    int key = Pos(kUrlKey, lower);
    if (key == 0) continue;
    int nameKey = Pos(kNameKey, lower);
    found.UrlAt = key + static_cast<int>(kUrlKey.size());
    found.NameAt = nameKey > 0 ? nameKey + static_cast<int>(kNameKey.size()) : 0;
    found.Text = std::move(line);
    return true;
  }
  return false;
}

void ReadStreamUrlList(TTextLines& lines, TStringList& metaUrls) {
  // The value ends at its closing quote, or at the end of the line when there is none.
  auto valueAt = [](const std::string& line, int at) {
    std::string v = Trim(Copy(line, at));
    int quote = Pos("\"", v);
    return Trim(quote > 0 ? Copy(v, 1, quote - 1) : v);
  };
  TStreamUrlLine found;
  while (NextStreamUrlLine(lines, found)) {
    std::string url = valueAt(found.Text, found.UrlAt);
    std::string name = found.NameAt > 0 ? valueAt(found.Text, found.NameAt) : std::string();
    // Entries hold the address and its title; a duplicate is found by the address part.
    bool listed = false;
    // Comparing addresses alone means that an address met again with another title is not added,
    // and the first title stays.
    for (const std::string& entry : metaUrls)
      if (AddressOfEntry(entry) == url) {
        listed = true;
        break;
      }
    if (!listed) metaUrls.Add(url + "<NAME>" + name);
  }
}

bool ReadIsPlaylist(TTextLines& lines) {
  std::string line;
  while (lines.Next(line)) {
    std::string lower = LowerCase(Trim(line));
    if (lower.empty()) continue;
    // The first non-empty line settles the answer; nothing after it is read. A line shorter than
    // seven characters simply compares unequal.
    return lower == "[playlist]" || lower == "#extm3u" || lower.compare(0, 7, "http://") == 0;
  }
  return false;
}

bool ReadPlaylistAddresses(TTextLines& lines, TStringList& urls) {
  std::string line;
  bool first = true, pls = false, extended = false;
  while (lines.Next(line)) {
    line = Trim(line);
    if (line.empty()) continue;
    const std::string lower = LowerCase(line);
    if (first) {
      first = false;
      pls = lower == "[playlist]";
      // An extended M3U list: its header, then addresses between "#" lines of information.
      extended = lower == "#extm3u";
      if (!pls && !extended && lower.compare(0, 7, "http://") != 0) return false;
      // A header holds no address. In a plain list the first line is itself an address and goes on
      // to the code below.
      if (pls || extended) continue;
    }
    std::string address;
    if (extended) {
      if (line[0] != '#') address = line;
    } else if (pls) {
      // FileN=address; the other keys (TitleN, LengthN, NumberOfEntries, Version) are skipped.
      const size_t eq = lower.find('=');
      // Only digits may stand between "file" and "=". "File12=..." has both the "=" and the first
      // non-digit at 6 and passes; "filename=..." has its first non-digit at 4, and "file=..." has
      // no number, so both are skipped.
      if (lower.compare(0, 4, "file") != 0 || eq == std::string::npos || eq == 4 ||
          lower.find_first_not_of("0123456789", 4) != eq)
        continue;
      address = Trim(line.substr(eq + 1));
    } else if (lower.compare(0, 7, "http://") == 0) {
      address = line;
    }
    if (address.empty() || urls.IndexOf(address) >= 0) continue;
    // Counts what the list holds, including entries the caller had put there before.
    if (urls.Count() >= kMaxAsxReferences) break;
    urls.Add(address);
  }
  // True once the first non-empty line was accepted, even if no address followed; false for an
  // empty text.
  return !first;
}

bool ReadIsShoutcastAdminPage(TTextLines& lines) {
  std::string line;
  // The opening tag, title and closing tag must stand together on one line.
  while (lines.Next(line))
    if (Pos("<title>shoutcast administrator</title>", LowerCase(line)) > 0) return true;
  return false;
}

bool ParseAsxFile(TStringList& metaUrls, int taskIndex) {
  std::string url;
  std::string file = ExistingLocalFile(taskIndex, &url);
  if (file.empty()) return false;
  TTextLines lines = TTextLines::FromFile(file);
  return lines.Ok() && ReadAsxReferences(lines, url, metaUrls);
}

bool ParsePlaylistFile(TStringList& urls, int taskIndex) {
  std::string file = ExistingLocalFile(taskIndex);
  if (file.empty()) return false;
  TTextLines lines = TTextLines::FromFile(file);
  return lines.Ok() && ReadPlaylistAddresses(lines, urls);
}

bool ParseStreamUrlList(TStringList& metaUrls, int taskIndex) {
  std::string file = ExistingLocalFile(taskIndex);
  if (file.empty()) return false;
  TTextLines lines = TTextLines::FromFile(file);
  ReadStreamUrlList(lines, metaUrls);
  // The result tells only that the file was there; whether addresses were found shows in metaUrls.
  return true;
}

bool IsPlaylistFile(int taskIndex) {
  std::string file = ExistingLocalFile(taskIndex);
  if (file.empty()) return false;
  TTextLines lines = TTextLines::FromFile(file);
  return ReadIsPlaylist(lines);
}

bool IsShoutcastAdminPage(int taskIndex) {
  std::string file = ExistingLocalFile(taskIndex);
  if (file.empty()) return false;
  TTextLines lines = TTextLines::FromFile(file);
  return ReadIsShoutcastAdminPage(lines);
}
