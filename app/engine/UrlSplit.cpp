/*
 * Cuts addresses into parts and rewrites escapes by fixed lists, on copies of the text and without
 * shared state. SplitUrl settles "./" and "../" references first, then tries "://", a leading "/"
 * and the known schemes, and falls back to ParseAuthority, which uses NthPos to find the last ":"
 * and "@". SplitHttpUrl is a separate parser with a stricter test of the scheme. The other
 * routines each do a single pass or a list of replacements.
 */
#include "app/engine/UrlSplit.h"

#include <cctype>

#include "platform/Strings.h"

namespace {

// The folder part of a base path: up to and including its last "/", or "/" when it has none.
std::string BaseDirectory(const std::string& basePath) {
  // "/a/b.html" gives "/a/" and an empty base gives "/", so the result ends in "/" and a relative
  // name can be appended directly.
  int last = LastDelimiter("/", basePath);
  if (last == 0) return "/";
  return Copy(basePath, 1, last);
}

// Authority parse: the path starts at the first "/" or "?" (whichever comes first) and keeps
// that character and the query; the rest is [user[:password]@]host[:port].
void ParseAuthority(const std::string& text, std::string& user, std::string& password, std::string& host,
                    std::string& port, std::string& path) {
  // Port, user and password are assigned only when the text has them, so the caller must have
  // cleared them.
  std::string a = text;
  int p = Pos("/", a);
  int q = Pos("?", a);
  // A "?" ahead of the first "/" ends the host: "h?u=/x" gives host "h" and path "?u=/x".
  if (q > 0 && (p == 0 || q < p)) p = q;
  if (p == 0) p = static_cast<int>(a.size()) + 1;
  path = Copy(a, p);
  a = Copy(a, 1, p - 1);

  int c = NthPos(":", a, -1);
  int k = NthPos("@", a, -1);
  std::string userPart;
  bool hasUser = false;
  if (c == 0 && k == 0) {
    host = a;
  } else if (k > c) {
    // The last ":", if there is one, stands before the "@" and so belongs to the user info:
    // "u:pw@h" has no port.
    host = Copy(a, k + 1);
    userPart = Copy(a, 1, k - 1);
    hasUser = true;
  } else {
    port = Copy(a, c + 1);
    // In "u:pw@h:81" the "@" is at 5 and the last ":" at 7, so the host is 7 - 5 - 1 = 1 character
    // from position 6. Without an "@", k is 0 and the host starts at 1.
    host = Copy(a, k + 1, c - k - 1);
    if (k > 0) {
      userPart = Copy(a, 1, k - 1);
      hasUser = true;
    }
  }
  if (hasUser) {
    // Splitting at the first ":" lets the password itself contain colons.
    int colon = Pos(":", userPart);
    if (colon > 0) {
      user = Copy(userPart, 1, colon - 1);
      password = Copy(userPart, colon + 1);
    } else {
      user = userPart;
    }
  }
}

}  // namespace

int NthPos(std::string_view sub, std::string_view s, int n) {
  if (n == 0 || sub.empty()) return 0;
  if (n > 0) {
    int pos = 0;
    for (int i = 0; i < n; ++i) {
      // Going on from pos + 1, not from behind the match, lets occurrences overlap: "aa" is found
      // in "aaa" at 1 and 2.
      int found = PosEx(sub, s, pos + 1);
      if (found == 0) return static_cast<int>(s.size()) + 1;
      pos = found;
    }
    return pos;
  }
  // Counted from the right; occurrences may overlap as they do from the left.
  int wanted = -n;
  // Signed arithmetic makes start negative when sub is longer than s, which skips the loop;
  // unsigned sizes would wrap to a huge start.
  for (int64_t start = static_cast<int64_t>(s.size()) - static_cast<int64_t>(sub.size()); start >= 0; --start) {
    if (s.compare(static_cast<size_t>(start), sub.size(), sub) == 0 && --wanted == 0)
      return static_cast<int>(start) + 1;
  }
  return 0;
}

void SplitUrl(std::string_view url, std::string& protocol, std::string& user, std::string& password,
              std::string& host, std::string& port, std::string& path) {
  // The base must be saved before the outputs are cleared, since path carries it in.
  const std::string basePath = path;
  protocol.clear();
  user.clear();
  password.clear();
  host.clear();
  port.clear();
  path.clear();
  if (url.empty()) return;
  const std::string u(url);

  // Relative references resolve against the incoming path; nothing else is filled.
  if (u.compare(0, 2, "./") == 0) {
    path = BaseDirectory(basePath) + Copy(u, 3);
    return;
  }
  if (u.compare(0, 3, "../") == 0) {
    std::string rest = Copy(u, 4);
    std::string dir = BaseDirectory(basePath);
    for (;;) {
      // Each round drops the trailing "/" and then the last folder. With base "/a/b/c.html",
      // "../../x.js" goes from "/a/b/" to "/a/" to "/" and gives "/x.js"; further "../" steps stay
      // at "/".
      dir = Copy(dir, 1, static_cast<int64_t>(dir.size()) - 1);
      int last = LastDelimiter("/", dir);
      dir = last == 0 ? std::string("/") : Copy(dir, 1, last);
      if (rest.compare(0, 3, "../") != 0) break;
      rest = Copy(rest, 4);
    }
    path = dir + rest;
    return;
  }

  int sep = Pos("://", u);
  if (sep > 0) {
    // The protocol keeps its letter case here, while the scheme list below lower-cases it;
    // comparisons must ignore case.
    protocol = Copy(u, 1, sep - 1);
    ParseAuthority(Copy(u, sep + 3), user, password, host, port, path);
    return;
  }
  if (u[0] == '/') {
    protocol = "http";
    if (u.size() > 1 && u[1] != '/') {
      path = u;
      return;
    }
    ParseAuthority(Copy(u, 2), user, password, host, port, path);
    return;
  }
  static const char* const kSchemes[] = {"http:", "ftp:",  "mms:",  "mmsu:", "mmst:",
                                         "rtsp:", "rtmp:", "rtmpt:", "pnm:", "mailto:"};
  for (const char* scheme : kSchemes) {
    std::string_view s(scheme);
    // The colon is part of the compared text, so "rtmp:" cannot match "rtmpt:" and the order of
    // the list does not matter.
    if (!StartsText(s, u)) continue;
    protocol = LowerCase(s.substr(0, s.size() - 1));
    std::string t = Copy(u, static_cast<int64_t>(s.size()) + 1);
    // A mail address has no slashes to mark its host, so it is parsed before the path test below:
    // "mailto:a@h" gives user "a" and host "h".
    if (protocol == "mailto") {
      ParseAuthority(t, user, password, host, port, path);
      return;
    }
    // "http:/a/b" ends here with path "/a/b" and an empty host.
    if (t.size() >= 2 && t[1] != '/') {
      path = t;
      return;
    }
    ParseAuthority(Copy(t, 2), user, password, host, port, path);
    return;
  }
  ParseAuthority(u, user, password, host, port, path);
}

// Port, user info and path do not count. The base paths are empty, and "./" or "../" references
// yield an empty host and protocol.
bool SameHostAndProtocol(std::string_view a, std::string_view b) {
  std::string pa, ua, wa, ha, oa, tha, pb, ub, wb, hb, ob, thb;
  SplitUrl(a, pa, ua, wa, ha, oa, tha);
  SplitUrl(b, pb, ub, wb, hb, ob, thb);
  return SameText(ha, hb) && SameText(pa, pb);
}

std::string UnescapeUrl(std::string_view s) {
  static const char* const kPairs[][2] = {
      {"%252F", "/"}, {"%253A", ":"}, {"%253F", "?"}, {"%253D", "="}, {"%2526", "&"}, {"%2522", "\""},
      {"%252C", ","}, {"%253B", ";"}, {"%2525", "%"}, {"%20", " "},   {"%3f", "?"},   {"%2f", "/"},
      {"%3a", ":"},   {"%3d", "="},   {"%26", "&"},   {"%40", "@"},   {"%25", "%"},
  };
  std::string r(s);
  // Each pair works on the result of the pairs before it. "%25" must stay last: "%2520" becomes
  // "%20" and is not decoded again to a space.
  for (const auto& pair : kPairs) r = StringReplace(r, pair[0], pair[1], rfReplaceAll | rfIgnoreCase);
  return r;
}

std::string PercentDecode(std::string_view s) {
  static const char* const kPairs[][2] = {
      {"%22", "\""}, {"%23", "#"}, {"%24", "$"}, {"%25", "%"}, {"%26", "&"}, {"%27", "'"},  {"%28", "("},
      {"%29", ")"},  {"%2A", "*"}, {"%2B", "+"}, {"%2C", ","}, {"%2D", "-"}, {"%2E", "."},  {"%2F", "/"},
      {"%3A", ":"},  {"%3B", ";"}, {"%3C", "<"}, {"%3D", "="}, {"%3E", ">"}, {"%3F", "?"},  {"%40", "@"},
      {"%5B", "["},  {"%5C", "\\"}, {"%5D", "]"}, {"%5F", "_"}, {"%7C", "|"}, {"%7E", "~"},
  };
  std::string r(s);
  for (const auto& pair : kPairs) r = StringReplace(r, pair[0], pair[1], rfReplaceAll);
  return r;
}

std::string ReplaceFileNameChars(std::string_view repl, std::string_view s) {
  std::string r;
  r.reserve(s.size());
  // Each forbidden character gets its own repl, so runs are not merged, and an empty repl deletes
  // them.
  for (char c : s) {
    switch (c) {
      case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
        r.append(repl);
        break;
      default:
        r.push_back(c);
    }
  }
  return r;
}

int UrlSchemeCode(const char* url) {
  if (url == nullptr) return 0;
  // "mmst" and "mmsu" come before "mms", which is a prefix of both.
  static const struct {
    const char* scheme;
    int code;
  } kCodes[] = {{"http", 1}, {"ftp", 2}, {"mmst", 3}, {"mmsu", 4}, {"mms", 5}, {"rtsp", 6}, {"pnm", 7}};
  for (const auto& entry : kCodes) {
    const char* p = url;
    const char* s = entry.scheme;
    while (*s != '\0' && *p != '\0' &&
           std::tolower(static_cast<unsigned char>(*p)) == static_cast<unsigned char>(*s)) {
      ++p;
      ++s;
    }
    if (*s == '\0' && p[0] == ':' && p[1] == '/' && p[2] == '/') return entry.code;
  }
  return 0;
}

std::string UrlSchemeName(std::string_view url) {
  size_t i = 0;
  while (i < url.size()) {
    const unsigned char c = static_cast<unsigned char>(url[i]);
    if (!(std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.')))) break;
    ++i;
  }
  // The length test has to precede url[i]: "b.html" is scanned to its end without meeting a ":".
  if (i == 0 || i >= url.size() || url[i] != ':') return {};
  std::string scheme(url.substr(0, i));
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme;
}

void SplitHttpUrl(std::string_view url, std::string& scheme, std::string& user, std::string& password,
                  std::string& host, std::string& port, std::string& path) {
  scheme.clear();
  user.clear();
  password.clear();
  host.clear();
  port.clear();
  path.clear();
  if (url.empty()) return;
  std::string rest(url);

  bool hasScheme = false;
  size_t sep = rest.find("://");
  if (sep != std::string::npos && sep > 0) {
    hasScheme = true;
    for (size_t i = 0; i < sep; ++i) {
      unsigned char c = static_cast<unsigned char>(rest[i]);
      if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') {
        hasScheme = false;
        break;
      }
    }
  }
  if (hasScheme) {
    scheme = rest.substr(0, sep);
    rest = rest.substr(sep + 3);
  } else if (StartsText("http:", rest)) {
    // "http:" without "//": what follows is a path on the current host.
    scheme = "http";
    path = rest.substr(5);
    return;
  } else if (rest[0] == '/' && (rest.size() == 1 || rest[1] != '/')) {
    scheme = "http";
    path = rest;
    return;
  }

  size_t p = rest.find_first_of("/?");
  std::string authority = p == std::string::npos ? rest : rest.substr(0, p);
  if (p != std::string::npos) path = rest.substr(p);

  // Taking the last "@" lets a password contain one: "u:p@q@h" gives password "p@q" and host "h".
  size_t at = authority.rfind('@');
  std::string hostPort = authority;
  if (at != std::string::npos) {
    std::string info = authority.substr(0, at);
    hostPort = authority.substr(at + 1);
    size_t colon = info.find(':');
    if (colon != std::string::npos) {
      user = info.substr(0, colon);
      password = info.substr(colon + 1);
    } else {
      user = info;
    }
  }
  // Only the text behind the "@" is searched, so the colon of "u:p@h" is not read as a port
  // separator.
  size_t colon = hostPort.rfind(':');
  if (colon != std::string::npos) {
    host = hostPort.substr(0, colon);
    port = hostPort.substr(colon + 1);
  } else {
    host = hostPort;
  }
}
