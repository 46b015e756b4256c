/*
 * Decides whether a stream is worth catching by matching its host, content type and extension
 * against lists held in globals. The Init functions and LoadIgnoredWebsites fill those lists and
 * have to run first: while the lists are empty, ShouldCatchStream answers false. It reduces the
 * address to a host and an extension and asks the single tests in turn. Nothing here locks the
 * lists, so a change must not overlap a test on another thread.
 */
#include "app/core/CaptureFilters.h"

#include "app/core/Settings.h"
#include "platform/Files.h"
#include "platform/Strings.h"

std::array<std::string, kAllowFileTypeCount> TAllowFileType;
TStringList CatchContentTypes;
TStringList IgnoredPageExtensions;
TStringList IgnoredAdHosts;
TStringList IgnoredWebsites;

namespace {

// Emptying the list first lets an Init function run again without doubling its entries.
void Fill(TStringList& list, std::initializer_list<const char*> items) {
  list.Clear();
  for (const char* s : items) list.Add(s);
}

std::string HostOfUrl(std::string_view url) {
  const size_t scheme = url.find("://");
  std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  const size_t at = rest.rfind('@');
  if (at != std::string_view::npos) rest = rest.substr(at + 1);
  // A bracketed IPv6 host contains colons itself, so it is cut after the closing bracket and not
  // at the first colon.
  if (!rest.empty() && rest[0] == '[') {
    const size_t close = rest.find(']');
    return LowerCase(rest.substr(0, close == std::string_view::npos ? rest.size() : close + 1));
  }
  return LowerCase(rest.substr(0, rest.find(':')));
}

}  // namespace

void InitCatchContentTypes() {
  Fill(CatchContentTypes, {"video/", "audio/", "application/x-mms-framed", "application/vnd.ms.wms-hdr.asfv1",
                           "application/vnd.rn-realmedia", "application/x-pn-realaudio", "application/ogg",
                           "application/x-mpegurl", "application/vnd.apple.mpegurl", "application/x-flv",
                           "flv-application/octet-stream"});
}

void InitIgnoredPageExtensions() {
  Fill(IgnoredPageExtensions, {".htm", ".html", ".shtml", ".xhtml", ".php", ".asp", ".aspx", ".jsp", ".cgi", ".js",
                               ".css", ".json", ".xml", ".txt", ".gif", ".jpg", ".jpeg", ".png", ".bmp", ".ico",
                               ".svg", ".webp", ".woff", ".woff2", ".ttf"});
}

void InitMediaExtensions() {
  static const char* const kMedia[] = {
      ".mp4", ".flv", ".f4v", ".m4a", ".m4v", ".wmv", ".asf", ".wma", ".avi", ".rm",  ".ra",  ".rmvb",
      ".mov", ".mp3", ".pls", ".aac", ".3gp", ".3g2", ".mkv", ".webm", ".ogg", ".oga", ".ogv", ".opus",
      ".wav", ".flac", ".mpg", ".mpeg", ".mpe", ".m2v", ".ts",  ".m2ts", ".vob", ".asx", ".wax", ".wvx",
      ".ram", ".rpm", ".smi", ".smil", ".m3u", ".m3u8", ".qt", ".divx", ".xvid", ".mka", ".ac3", ".amr",
      ".mid", ".midi", ".au", ".aif", ".aiff", ".ape", ".mpc", ".f4a", ".f4p", ".f4b", ".nsv", ".mp2"};
  TAllowFileType.fill("");
  int k = 0;
  for (const char* e : kMedia) {
    // The last slot is reserved for ApplyAllowRipswf. The 60 extensions above fill slots 0 to 59,
    // and slots 60 to 98 stay empty.
    if (k >= kAllowFileTypeCount - 1) break;
    TAllowFileType[k++] = e;
  }
  ApplyAllowRipswf();
}

// Touches the last slot alone, so a changed setting can be applied without refilling the array.
void ApplyAllowRipswf() { TAllowFileType[kAllowFileTypeCount - 1] = AllowRipswf == 1 ? ".swf" : ""; }

void InitIgnoredAdHosts() {
  Fill(IgnoredAdHosts, {"doubleclick.net", "googlesyndication.com", "googleadservices.com", "google-analytics.com",
                        "adnxs.com", "advertising.com", "adform.net", "scorecardresearch.com", "quantserve.com",
                        "2mdn.net", "adsrvr.org", "criteo.com", "taboola.com", "outbrain.com"});
}

std::string UrlExtension(std::string_view url) {
  std::string_view path = url.substr(0, url.find_first_of("?#"));
  const size_t scheme = path.find("://");
  // With a scheme present the host is dropped as well, so a bare host ending in ".com" yields no
  // extension.
  if (scheme != std::string_view::npos) {
    const size_t slash = path.find('/', scheme + 3);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
  }
  const std::string name = ExtractFileName(path);
  return LowerCase(ExtractFileExt(name));
}

bool IsCatchContentType(std::string_view contentType) {
  // Parameters are cut off first: "Video/MP4; codecs=x" becomes "video/mp4", which matches the
  // "video/" entry by its prefix.
  std::string ct = LowerCase(Trim(contentType.substr(0, contentType.find(';'))));
  if (ct.empty()) return false;
  for (const auto& e : CatchContentTypes) {
    if (!e.empty() && e.back() == '/' ? ct.compare(0, e.size(), e) == 0 : ct == e) return true;
  }
  return false;
}

bool IsMediaExtension(std::string_view urlOrName) {
  const std::string ext = UrlExtension(urlOrName);
  // Turns away names with no extension or with a lone dot.
  if (ext.size() < 2) return false;
  for (const auto& e : TAllowFileType)
    if (!e.empty() && SameText(e, ext)) return true;
  return false;
}

bool IsIgnoredPageExtension(std::string_view urlOrName) {
  const std::string ext = UrlExtension(urlOrName);
  return ext.size() >= 2 && IgnoredPageExtensions.IndexOf(ext) >= 0;
}

bool IsIgnoredHost(std::string_view host) {
  const std::string h = LowerCase(Trim(host));
  if (h.empty()) return false;
  auto matches = [&](const TStringList& list) {
    for (const auto& raw : list) {
      const std::string e = LowerCase(Trim(raw));
      if (e.empty()) continue;
      if (h == e) return true;
      // The character before the matching tail must be a dot. For the entry "ad.net", "x.ad.net"
      // matches, but "bad.net" does not.
      if (h.size() > e.size() && h.compare(h.size() - e.size(), e.size(), e) == 0 && h[h.size() - e.size() - 1] == '.')
        return true;
    }
    return false;
  };
  return matches(IgnoredAdHosts) || matches(IgnoredWebsites);
}

bool ShouldCatchStream(std::string_view contentType, std::string_view url) {
  if (IsIgnoredHost(HostOfUrl(url))) return false;
  // The content type outranks the page extension, so a video reply from a .php address is still
  // caught.
  if (IsCatchContentType(contentType)) return true;
  if (IsIgnoredPageExtension(url)) return false;
  return IsMediaExtension(url);
}

std::string IgnoredWebsitesFile() { return IncludeTrailingPathDelimiter(DataDir()) + "IgnoredWebsites.txt"; }

bool SaveIgnoredWebsites() {
  try {
    IgnoredWebsites.SaveToFile(IgnoredWebsitesFile());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void LoadIgnoredWebsites() {
  IgnoredWebsites.Clear();
  if (!FileExists(IgnoredWebsitesFile())) return;
  try {
    IgnoredWebsites.LoadFromFile(IgnoredWebsitesFile());
  } catch (const std::exception&) {
    // A read that fails midway must not leave half a list behind.
    IgnoredWebsites.Clear();
  }
}
