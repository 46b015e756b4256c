/*
 * Builds the choices of a URL filter from the listed rows and tests rows against them, and checks
 * typed addresses. Gathering and testing derive the host and the extension key in the same way, so
 * a row's entries are found again by text. No state is kept between calls.
 */
#include "app/ui/adddlg/UrlListEdits.h"

#include "app/core/TaskStore.h"
#include "app/engine/UrlSplit.h"
#include "platform/Strings.h"

const char* const kNoExtensionEntry = "(None)";
const int kFilterStreamImages[6] = {33, 39, 40, 31, 41, 66};

namespace {

std::string HostOf(const std::string& url) {
  std::string protocol, user, password, host, port, path;
  SplitUrl(url, protocol, user, password, host, port, path);
  return host;
}

// The result points into the given vector, so it holds only until that vector grows; null means no
// match.
const TFilterEntry* FindEntry(const std::vector<TFilterEntry>& entries, const std::string& text, bool ignoreCase) {
  for (const auto& e : entries)
    if (ignoreCase ? SameText(e.Text, text) : e.Text == text) return &e;
  return nullptr;
}

// Only the URL is upper-cased, so the schemes must be passed in capitals.
bool StartsWithAny(const std::string& url, std::initializer_list<const char*> schemes) {
  const std::string upper = UpperCase(url);
  for (const char* s : schemes)
    if (upper.rfind(s, 0) == 0) return true;
  return false;
}

}  // namespace

void GatherFilterEntries(const std::vector<TUrlListRow>& rows, std::vector<TFilterEntry>& hosts,
                         std::vector<TFilterEntry>& extensions) {
  hosts.clear();
  extensions.clear();
  for (const TUrlListRow& r : rows) {
    const std::string host = HostOf(r.Url);
    if (!FindEntry(hosts, host, true)) hosts.push_back({host, true});
    const std::string ext = r.Extension.empty() ? kNoExtensionEntry : r.Extension;
    // Case counts here, so "zip" and "ZIP" become two entries.
    if (!FindEntry(extensions, ext, false)) extensions.push_back({ext, false});
  }
}

int SelectAllState(const std::vector<TFilterEntry>& entries) {
  int checked = 0;
  for (const auto& e : entries) checked += e.Checked ? 1 : 0;
  // Tested before the size comparison, so an empty list gives 0 and not 1.
  if (checked == 0) return 0;
  return checked == static_cast<int>(entries.size()) ? 1 : 2;
}

bool UrlPassesFilter(const TUrlListRow& row, const TUrlFilterChoice& c) {
  const TFilterEntry* host = FindEntry(c.Hosts, HostOf(row.Url), true);
  const TFilterEntry* ext = FindEntry(c.Extensions, row.Extension.empty() ? kNoExtensionEntry : row.Extension, false);
  // A host or extension without an entry fails the row, just like an unchecked one.
  bool passes = host && host->Checked && ext && ext->Checked;
  if (passes && c.UseStrings) {
    // With strings on but none non-empty, no row passes.
    bool found = false;
    for (const std::string& s : c.Strings)
      if (!s.empty() && row.Url.find(s) != std::string::npos) found = true;
    passes = found;
  }
  // Image 39 is at index 1, so Streams[1] decides; a row with another image is unaffected.
  for (int k = 0; k < 6; ++k)
    if (row.Image == kFilterStreamImages[k] && !c.Streams[k]) passes = false;
  return passes;
}

bool RowEditorAcceptsUrl(const std::string& url) {
  return StartsWithAny(url, {"MMS://", "MMST://", "MMSU://", "RTSP://", "PNM://", "HTTP://", "FTP://"});
}

std::string CheckMirrorUrl(const std::string& url, const std::vector<std::string>& listed) {
  if (url.empty()) return "Please input url";
  if (ProtocolOfUrl(url) == -1) return "protocol error: now support HTTP/FTP/MMS/MMST/MMSU/RTSP/PNM";
  for (const std::string& m : listed)
    if (SameText(m, url)) return "The URL exists, please input other URL";
  return std::string();
}
