#include "libs/rtmprecord/UrlFilter.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include "libs/rtmprecord/RecordTexts.h"

namespace ravelin {

namespace {
const char* const kMediaExtensions[] = {
    ".flv", ".f4v", ".hlv", ".mov", ".qt", ".mp4", ".m4v", ".m4p", ".m4b", ".mpeg4", ".dat", ".m1v",
    ".m2p", ".m2ts", ".m2v", ".mp2v", ".mpe", ".mpeg", ".mpg", ".mpv2", ".pss", ".pva", ".ram", ".rm",
    ".rmvb", ".rp", ".rpm", ".rt", ".smi", ".smil", ".asf", ".avi", ".wm", ".wmp", ".wmv", ".3g2",
    ".3gp", ".3gp2", ".3gpp", ".vob", ".amv", ".bik", ".csf", ".divx", ".evo", ".ivm", ".mkv", ".mod",
    ".mts", ".ogm", ".pmp", ".scm", ".tod", ".vp6", ".aac", ".ac3", ".amr", ".ape", ".cda", ".dts",
    ".flac", ".m1a", ".m2a", ".m4a", ".mid", ".midi", ".mka", ".mp2", ".mp3", ".mpa", ".ogg", ".ra",
    ".tta", ".wav", ".wma", ".wv", ".asx", ".cue", ".kpl", ".m3u", ".pls", ".qpl", ".smpl", ".fla"};
const char* const kContentTypes[] = {
    "application/download", "application/flv", "application/octet-stream", "application/qmx",
    "application/sdp", "application/smil", "application/vnd.rn-realmedia", "application/x-amf",
    "application/x-fcs", "application/x-mms-framed", "application/x-octet-stream",
    "application/x-pn-realaudio", "application/x-pn-realmedia", "application/x-rhapsodycontent",
    "video/x-ms-wvx", "audio/mp3", "audio/mp4", "audio/mp4a-latm", "audio/mpeg", "audio/mpeg3",
    "audio/vnd.rn-realaudio", "audio/x-mpeg", "audio/x-ms-wma", "audio/x-pn-realaudio",
    "audio/x-pn-realaudio-plugin", "flv-application/octet-stream", "misc/ultravox", "rhapsody/rad",
    "rtmp", "video/3gpp", "video/divx", "video/x-flv", "video/flv", "video/mp4", "video/mpeg",
    "video/quicktime", "video/vnd.divx", "video/vnd.rn-realvideo", "video/x-flash-video",
    "video/flash", "video/x-m4v", "video/x-ms-asf", "video/x-ms-flv", "video/x-msvideo",
    "video/x-ms-video", "video/x-ms-wma", "video/x-ms-wmv", "video/x-ms-wmx",
    "application/smil;charset=utf-8"};
const char* const kExcludedExtensions[] = {
    ".htm", ".shtm", ".shtml", ".html", ".hta", ".htc", ".stm", ".ssi", ".js", ".as", ".asc", ".asr",
    ".xml", ".xsl", ".xsd", ".dtd", ".xslt", ".lbi", ".dwt", ".asp", ".aspx", ".ascx", ".asmx",
    ".config", ".cs", ".css", ".inc", ".vb", ".cfm", ".cfml", ".cfc", ".txt", ".ini", ".php3",
    ".php4", ".jsp", ".jst", ".jsf", ".java", ".vbs", ".wml", ".ico", ".jpg", ".gif", ".bmp",
    ".jpeg", ".jpe", ".tif", ".tiff", ".png", ".php", ".dll", ".ocx"};

static_assert(std::size(kMediaExtensions) == 84);
static_assert(std::size(kContentTypes) == 49);
static_assert(std::size(kExcludedExtensions) == 53);

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

template <size_t N, size_t M>
void Fill(std::array<std::string, N>& table, const char* const (&entries)[M], const char* rest) {
  for (size_t i = 0; i < N; ++i) table[i] = i < M ? entries[i] : rest;
}
}  // namespace

void TUrlFilter::LoadSiteList(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  std::array<std::string, kSiteCount> sites;
  std::string line;
  for (int k = 0; k < kSiteCount && std::getline(in, line); ++k) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kSiteWidth) line.resize(kSiteWidth);
    sites[k] = line;
  }
  sites_ = std::move(sites);
}

void TUrlFilter::BuildTables() {
  Fill(media_, kMediaExtensions, "");
  Fill(types_, kContentTypes, "");
  Fill(excluded_, kExcludedExtensions, ".ocx");  // the unused entries repeat the last one
}

template <size_t N>
bool TUrlFilter::InTable(const std::array<std::string, N>& t, std::string_view s) {
  if (Trim(s).empty()) return false;
  return std::any_of(t.begin(), t.end(), [&](const std::string& e) { return Trim(e) == s; });
}
// The header's inline members call it: an optimised build may inline every use here and emit no
// copy for them.
template bool TUrlFilter::InTable<100>(const std::array<std::string, 100>&, std::string_view);

bool TUrlFilter::MatchSiteList(std::string_view host, std::string_view referer) const {
  const std::string h = Lower(host), r = Lower(referer);
  if (h.empty()) return false;
  for (const std::string& site : sites_) {
    if (site.empty()) continue;
    const std::string s = Lower(site);
    if (h.find(s) != std::string::npos || r.find(s) != std::string::npos) return true;
  }
  return false;
}

bool TUrlFilter::NeedsRecording(std::string_view url, std::string_view contentType, int taskCount) const {
  if (taskCount >= kMaxTasks) return false;
  std::string_view u = url;
  while (!u.empty() && IsBlank(u.back())) u.remove_suffix(1);
  const std::string ext = Lower(UrlExtension(u));
  if (ext.empty()) return IsListedContentType(contentType);
  if (IsMediaExtension(ext)) return true;
  return IsListedContentType(contentType) && !IsExcludedExtension(ext);
}

}  // namespace ravelin
