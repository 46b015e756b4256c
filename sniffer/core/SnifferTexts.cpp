#include "sniffer/core/SnifferTexts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "libs/rtmprecord/RecordTexts.h"

namespace sniffer {

namespace {
void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
  for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
}
std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}
}  // namespace

std::string UrlExtension(std::string_view url) { return ravelin::UrlExtension(TrimRight(url)); }

std::string ContentTypeExtension(std::string_view line, bool allowSwf) {
  struct TType {
    const char* Text;
    const char* Extension;
    bool SwfOnly;
  };
  static const TType kTypes[] = {
      {"Content-Type: video/flv", ".FLV", false},
      {"Content-Type: video/x-flv", ".FLV", false},
      {"Content-Type: application/x-shockwave-flash", ".SWF", true},
      {"Content-Type: audio/mpeg", ".MP3", false},
      {"Content-Type: audio/x-mpeg", ".MP3", false},
      {"Content-Type: video/mp4", ".MP4", false},
  };
  for (const TType& t : kTypes)
    if (line.substr(0, std::strlen(t.Text)) == t.Text && (!t.SwfOnly || allowSwf)) return t.Extension;
  return "";
}

std::string MakeTitleFromUrl(std::string_view url) {
  std::string s(url);
  static const char* const kCodes[][2] = {{"%20", " "}, {"%23", "#"}, {"%26", "&"}, {"%3F", "?"},
                                          {"%2F", "/"}, {"%3A", ":"}, {"%3D", "="}};
  for (const auto& c : kCodes) ReplaceAll(s, c[0], c[1]);
  s = std::string(TrimRight(s));
  if (size_t q = s.find('?'); q != std::string::npos) s.resize(q);
  if (size_t p = s.rfind('/'); p != std::string::npos) s = s.substr(p + 1);
  if (s.size() > 30) s = s.substr(s.size() - 30);
  for (char& c : s)
    if (std::strchr("/\\:*?<>|", c)) c = ' ';
  // The title becomes the rebuilt file's name: nothing in it may name another place.
  s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }),
          s.end());
  if (s == "." || s == "..") s.clear();
  return s;
}

int FindOnMetaData(const uint8_t* buffer, size_t length) {
  const std::string_view v(reinterpret_cast<const char*>(buffer), length);
  const size_t p = v.find("onMetaData");
  return p == std::string_view::npos ? 0 : int(p) + 1;
}

std::string FormatSize(int64_t bytes) {
  char buf[64];
  if (bytes > 1048576)
    std::snprintf(buf, sizeof buf, "%.2fMB", double(bytes) / 1048576);
  else if (bytes <= 1024)
    std::snprintf(buf, sizeof buf, "%dB", int(bytes));
  else
    std::snprintf(buf, sizeof buf, "%.2fKB", double(bytes) / 1024);
  return buf;
}

std::string FormatDuration(int64_t seconds) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60));
  return buf;
}

}  // namespace sniffer
