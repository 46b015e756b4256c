#include "app/core/TaskOps.h"
#include "app/engine/FileUtils.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <vector>

#include "app/core/Settings.h"
#include "app/core/TaskStore.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/Strings.h"

namespace {

bool IsFolder(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A listing name that is one entry of the listed folder, and so cannot lead out of it.
bool IsSingleEntryName(const std::string& name, bool backslashSeparates) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (c == '/' || c == '\0') return false;
    if (backslashSeparates && c == '\\') return false;
  }
  return true;
}

}  // namespace

void ResetTaskProgress(int taskIndex) {
  if (taskIndex <= 0 || !ValidTaskIndex(taskIndex)) return;
  ClearTaskProgress(Task(taskIndex), kProgressStreamSet2);
}

std::string GetLocalIPAddress() {
  struct ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return "";
  std::string result;
  for (struct ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
    if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET) continue;
    if ((it->ifa_flags & IFF_UP) == 0 || (it->ifa_flags & IFF_LOOPBACK) != 0) continue;
    const auto* in = reinterpret_cast<const struct sockaddr_in*>(it->ifa_addr);
    uint32_t a = ntohl(in->sin_addr.s_addr);
    result = IntToStr((a >> 24) & 0xFF) + "." + IntToStr((a >> 16) & 0xFF) + "." + IntToStr((a >> 8) & 0xFF) +
             "." + IntToStr(a & 0xFF);
    break;
  }
  freeifaddrs(list);
  if (result == "127.0.0.1") result.clear();
  return result;
}

bool ForceFolder(const std::string& folder) {
  if (IsFolder(folder)) return true;
  if (folder.empty()) return false;
  std::string r = folder.substr(0, folder.size() - 1);
  std::vector<std::string> missing;  // innermost first
  bool outermostIsR = false;
  while (!r.empty() && !IsFolder(r)) {
    size_t slash = r.rfind('/');
    if (slash == std::string::npos) {
      outermostIsR = true;
      break;
    }
    missing.push_back(r.substr(slash + 1));
    r = r.substr(0, slash);
  }
  // An empty r is the root of an absolute path.
  std::string sofar = r;
  auto make = [](const std::string& path) {
    if (mkdir(path.c_str(), 0777) == 0) return true;
    return errno == EEXIST && IsFolder(path);
  };
  if (outermostIsR && !make(sofar)) return false;
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    sofar += "/" + *it;
    if (!make(sofar)) return false;
  }
  return IsFolder(folder);
}

void GetBrowserCookie(const std::string& url, std::string& cookie) {
  // No browser cookie store exists to read on this platform.
  cookie.clear();
}

std::string CleanFileName(std::string_view text) {
  std::string_view t = text;
  size_t q = t.find('?');
  if (q != std::string_view::npos) t = t.substr(0, q);
  std::string r;
  r.reserve(t.size());
  for (char c : t) {
    switch (c) {
      case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|': case ';':
        break;
      default:
        if (static_cast<unsigned char>(c) >= 32) r.push_back(c);
    }
  }
  // Bytes that are no UTF-8 text (a UTF-16 mark 0xFF 0xFE, a name in another code page) are
  // dropped: a name is text of this platform.
  std::string text8;
  text8.reserve(r.size());
  for (size_t i = 0; i < r.size();) {
    const unsigned char lead = static_cast<unsigned char>(r[i]);
    const size_t n = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                                     : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (n > 0 && i + n <= r.size() && IsValidUtf8(std::string_view(r).substr(i, n))) {
      text8.append(r, i, n);
      i += n;
    } else {
      ++i;
    }
  }
  // Leading dots would hide the file ("../../x.mp3" is not ".....x.mp3"); a name of dots alone
  // names nothing.
  const size_t named = text8.find_first_not_of('.');
  r = named == std::string::npos ? std::string() : text8.substr(named);
  // A name longer than a file name of this platform is cut (keeping a short extension).
  return r.empty() ? r : SanitizePathComponent(r);
}

void EncodeUrlForCodePage(const std::string& url, const std::string& codePage, std::string& doublyEscaped,
                          std::string& escaped) {
  if (url.empty()) {
    escaped.clear();
    return;
  }
  if (codePage == "gb2312") {
    std::string single, twice;
    for (char ch : url) {
      unsigned char b = static_cast<unsigned char>(ch);
      if (b > 128) {
        std::string hex = IntToHex(b, 2);
        single += "%" + hex;
        twice += "%25" + hex;
      } else if (b == ' ') {
        single += "%20";
        twice += "%20";
      } else {
        single.push_back(ch);
        twice.push_back(ch);
      }
    }
    doublyEscaped = twice;
    escaped = single;
  } else if (codePage == "iso-8859-1") {
    escaped = url;
  }
}

bool ParseFtpUnixListLine(std::string_view line, std::string& name, std::string& sizeText, std::string& dateText,
                          std::string& permissions, std::string& group) {
  std::string trimmed = Trim(line);
  if (trimmed.empty() || (trimmed[0] != 'd' && trimmed[0] != 'D' && trimmed[0] != '-')) return false;

  // Fields are runs of characters other than the blank; only the blank separates.
  std::vector<std::string> fields;
  std::string current;
  std::string entryName;
  bool haveName = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c != ' ') {
      current.push_back(c);
      continue;
    }
    if (current.empty()) continue;
    std::string field = Trim(current);
    current.clear();
    if (field.empty()) continue;
    fields.push_back(field);
    if (fields.size() == 8) {
      entryName = Trim(line.substr(i));
      haveName = true;
      break;
    }
  }
  if (!haveName) return false;
  if (!IsSingleEntryName(entryName, false)) return false;

  std::string size = Trim(fields[4]);
  int64_t value = 0;
  if (size.empty() || !TryStrToInt64(size, value) || value < 0) return false;
  name = entryName;
  sizeText = fields[4];
  dateText = fields[5] + " " + fields[6] + " " + fields[7];
  permissions = fields[0];
  group = fields[3];
  return true;
}

bool ParseFtpDosListLine(std::string_view line, std::string& name, std::string& sizeText, std::string& dateText) {
  std::string rest = Trim(line);
  std::string fields[5];
  int n = 0;
  while (!Trim(rest).empty()) {
    ++n;
    if (n == 4) {
      fields[4] = Trim(rest);
      break;
    }
    size_t space = rest.find(' ');
    if (space == std::string::npos) {
      // The last word: taken whole, so that a line of fewer than four fields stays short.
      fields[n] = rest;
      rest.clear();
    } else {
      fields[n] = rest.substr(0, space);
      rest = Trim(rest.substr(space + 1));
    }
  }
  TDateTime when = 0;
  if (!TryStrToDateTime(fields[1], when)) return false;
  if (n < 4) return false;
  if (!IsSingleEntryName(fields[4], true)) return false;
  name = fields[4];
  sizeText = fields[3];
  dateText = fields[1];
  return true;
}

namespace {

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar. A month outside
// 1..12 carries into the year, and a day past the month's end into the next month, so every
// stamp of digits has a place on the line.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  const int64_t m0 = month - 1;
  const int64_t carry = m0 >= 0 ? m0 / 12 : -((11 - m0) / 12);  // rounded down
  year += carry;
  month = m0 - 12 * carry + 1;
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yoe = year - era * 400;
  const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + (day - 1);
}

// The minutes since the epoch of a "yyyymmddhhmm" stamp; false when a part is missing or no number.
bool StampMinutes(std::string_view stamp, int64_t& minutes) {
  static const int kStart[] = {1, 5, 7, 9, 11};
  static const int kWidth[] = {4, 2, 2, 2, 2};
  int64_t v[5] = {};
  for (int i = 0; i < 5; ++i) {
    std::string part = Copy(stamp, kStart[i], kWidth[i]);
    // A stamp too short for a part has no such part.
    if (static_cast<int>(part.size()) != kWidth[i]) return false;
    int32_t value = 0;
    if (!TryStrToInt(part, value)) return false;
    v[i] = value;
  }
  minutes = (DaysFromCivil(v[0], v[1], v[2]) * 24 + v[3]) * 60 + v[4];
  return true;
}

}  // namespace

// The calendar's own difference: a month of 30 days would call 1 February 00:00 earlier than
// 31 January 12:00, and an hourly feed check would wait a day at the end of a 31-day month.
bool MinutesBetweenStamps(std::string_view a, std::string_view b, int64_t& minutes) {
  int64_t ma = 0, mb = 0;
  if (!StampMinutes(a, ma) || !StampMinutes(b, mb)) return false;
  minutes = ma - mb;
  return true;
}

void AddToUrlHistory(const std::string& url) {
  for (int i = 0; i < UrlHistory.Count(); ++i)
    if (UrlHistory[i] == url) {
      UrlHistory.Delete(i);
      break;
    }
  UrlHistory.Insert(0, url);
}

bool IsVirusCheckFileType(const std::string& ext) {
  std::string list = LowerCase(Trim(VirusCheckFilesExtName)) + " ";
  return Pos(LowerCase(ext) + " ", list) > 0;
}

bool IsTextFile(const std::string& fileName) {
  struct stat st {};
  if (stat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  FILE* f = std::fopen(fileName.c_str(), "rb");
  if (f == nullptr) return false;
  bool text = true;
  unsigned char block[2048];
  while (text) {
    size_t got = std::fread(block, 1, sizeof block, f);
    for (size_t i = 0; i < got; ++i) {
      unsigned char c = block[i];
      if (c < 32 && c != 9 && c != 10 && c != 13 && c != 26) text = false;
    }
    if (got < sizeof block) {
      if (std::ferror(f)) text = false;
      break;
    }
  }
  if (std::fclose(f) != 0) text = false;
  return text;
}
