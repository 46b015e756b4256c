#include "libs/rtmprecord/RecordTexts.h"

#include <cstdio>
#include <cstring>

#include "platform/Files.h"

namespace ravelin {

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Trimmed(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
  for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
    s.replace(p, from.size(), to);
}
}  // namespace

int32_t HexTextToInt(std::string_view text) {
  uint32_t v = 0;
  for (char c : text) {
    uint32_t d = 0;
    if (c >= '0' && c <= '9') d = uint32_t(c - '0');
    else if (c >= 'A' && c <= 'F') d = uint32_t(c - 'A' + 10);
    v = (v << 4) | d;
  }
  return static_cast<int32_t>(v);
}

std::string FileNameFromUrl(std::string_view url) {
  std::string s = Trimmed(url);
  static const char* const kCodes[][2] = {{"%20", " "}, {"%5c", "#"}, {"%26", "&"}, {"%3f", "?"},
                                          {"%2f", "/"}, {"%3a", ":"}, {"%3d", "="}};
  for (const auto& c : kCodes) ReplaceAll(s, c[0], c[1]);
  const size_t slash = s.rfind('/');
  if (slash != std::string::npos) s = s.substr(slash + 1);
  if (s.size() > 100) s = s.substr(s.size() - 100);
  if (size_t p = s.find(';'); p != std::string::npos) s.resize(p);
  if (size_t p = s.find('&'); p != std::string::npos) s.resize(p);
  for (char& c : s)
    if (std::strchr("/\\:*?<>|", c) && c) c = ' ';
  if (s.empty()) s = "Media";
  return SanitizePathComponent(s, "Media");
}

std::string UrlExtension(std::string_view url) {
  std::string_view s = url;
  if (size_t q = s.find('?'); q != std::string_view::npos) s = s.substr(0, q);
  if (size_t p = s.rfind('/'); p != std::string_view::npos) s = s.substr(p + 1);
  const size_t dot = s.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(s.substr(dot));
}

std::string AddressText(const uint8_t a[4]) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
  return buf;
}

std::string AdapterOwnDescription(std::string_view text) {
  constexpr std::string_view prefix = "Network adapter '", suffix = "' on local host";
  if (text.size() >= prefix.size() + suffix.size() && text.substr(0, prefix.size()) == prefix &&
      text.substr(text.size() - suffix.size()) == suffix)
    text = text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
  return Trimmed(text);
}

void CopyField(char* field, size_t width, std::string_view text) {
  if (!width) return;
  const size_t n = text.size() < width - 1 ? text.size() : width - 1;
  if (n) std::memcpy(field, text.data(), n);
  field[n] = 0;
}

}  // namespace ravelin

namespace ravelin {
std::string FreeFileName(const std::string& path) {
  if (!FileExists(path) && !DirectoryExists(path)) return path;
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  const std::string stem = hasExt ? path.substr(0, dot) : path;
  const std::string ext = hasExt ? path.substr(dot) : std::string();
  for (int n = 1;; ++n) {
    const std::string p = stem + "(" + std::to_string(n) + ")" + ext;
    if (!FileExists(p) && !DirectoryExists(p)) return p;
  }
}
}  // namespace ravelin
