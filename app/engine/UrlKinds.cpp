#include "app/engine/UrlKinds.h"

#include "app/core/Settings.h"
#include "app/core/TaskStore.h"
#include "app/engine/UrlSplit.h"
#include "platform/Files.h"
#include "platform/Strings.h"

TKnownSites KnownSites;

namespace {

bool StartsWithAny(const std::string& upperUrl, std::initializer_list<const char*> prefixes) {
  for (const char* p : prefixes)
    if (upperUrl.compare(0, std::char_traits<char>::length(p), p) == 0) return true;
  return false;
}

bool Contains(const std::string& s, const std::string& sub) { return !sub.empty() && Pos(sub, s) > 0; }

// Cuts s to at most n bytes without splitting a UTF-8 sequence.
std::string CutAtCharBoundary(const std::string& s, size_t n) {
  return s.substr(0, Utf8CutLength(s, n));
}

}  // namespace

bool IsMusicSiteUrl(std::string_view url) {
  const std::string& host = KnownSites.MusicHost;
  if (host.empty()) return false;
  const std::string lower = LowerCase(url);
  return Contains(lower, "http://" + host) || Contains(lower, "http://www." + host);
}

std::string WithoutVideoRangeParam(std::string_view url) {
  const std::string& host = KnownSites.VideoHost;
  const size_t query = url.find('?');
  if (host.empty() || query == std::string_view::npos || !Contains(LowerCase(url), host + "/")) return std::string(url);
  // The query's parameters, "range=..." left out; the others keep their order.
  std::string kept;
  for (size_t from = query + 1; from <= url.size();) {
    size_t end = url.find('&', from);
    if (end == std::string_view::npos) end = url.size();
    const std::string_view param = url.substr(from, end - from);
    if (param.substr(0, 6) != "range=") {
      if (!kept.empty()) kept += '&';
      kept += param;
    }
    from = end + 1;
  }
  return std::string(url.substr(0, query)) + (kept.empty() ? "" : "?" + kept);
}

std::string DefaultFileName() { return DefaultMediaName.empty() ? std::string("data") : DefaultMediaName; }

int ClassifyUrl(std::string_view url) {
  const std::string upper = UpperCase(url);
  if (StartsWithAny(upper, {"MMS://", "MMST://", "MMSU://"})) return 1;
  if (StartsWithAny(upper, {"PNM://"})) return 2;
  if (StartsWithAny(upper, {"RTMP://", "RTMPT://", "RTMPE://"})) return 6;

  const std::string ext = UpperCase(ExtractFileExt(MakeFileNameFromUrl(url)));
  const std::string lower = LowerCase(url);
  const TKnownSites& k = KnownSites;
  if (!k.VideoHost.empty() &&
      (Contains(lower, k.VideoHost + "/watch?v=") || Contains(lower, k.VideoHost + "/?v=") ||
       Contains(lower, k.VideoHost + "/user/")))
    return 5;
  if (!k.VideoShortHost.empty() && Contains(lower, k.VideoShortHost + "/")) return 5;
  if (!k.RadioHost.empty() && Contains(lower, ".pls?id=")) {
    for (const std::string& host : {"www." + k.RadioHost, k.RadioHost, "yp." + k.RadioHost})
      if (lower.compare(0, 7 + host.size() + 1, "http://" + host + "/") == 0) return 4;
  }
  if (!k.Radio2Host.empty()) {
    std::string prefix = "http://" + k.Radio2Host + "/listen.php?pid=";
    if (lower.compare(0, prefix.size(), prefix) == 0) return 4;
  }
  if (ext == ".WMA" || ext == ".WMV" || ext == ".ASF" || ext == ".WM") {
    if (StartsWithAny(upper, {"MMS://", "MMST://", "MMSU://", "RTSP://"})) return 1;
    if (Contains(lower, k.StreamPortalPath)) return 1;
    return 0;
  }
  if (ext == ".RA" || ext == ".RM" || ext == ".RMVB" || ext == ".RT" || ext == ".SMIL" || ext == ".SMI") {
    if (StartsWithAny(upper, {"PNM://", "RTSP://"})) return 2;
    if (StartsWithAny(upper, {"MMS://", "MMST://", "MMSU://"})) return 1;
    return 0;
  }
  if (ext == ".MOV" || ext == ".QT" || ext == ".MP4") return StartsWithAny(upper, {"RTSP://"}) ? 3 : 0;
  if (ext == ".MP3" || ext.empty()) return StartsWithAny(upper, {"RTSP://"}) ? 1 : 0;
  return 0;
}

namespace {

bool IsRtmpAddress(std::string_view url) {
  return StartsWithAny(UpperCase(url), {"RTMPT://", "RTMPE://", "RTMP://"}) ||
         Pos("<playpath>", std::string(url)) > 0;
}

// An RTMP recording is an FLV file, whatever its address calls the stream ("mp4:clip.mp4", a live
// stream without an extension): its name takes ".flv" in place of its own extension.
std::string FlvRecordingName(const std::string& name) {
  const std::string ext = ExtractFileExt(name);
  if (SameText(ext, ".flv")) return name;
  return name.substr(0, name.size() - ext.size()) + ".flv";
}

std::string FileNameFromUrl(std::string_view url) {
  std::string s;
  std::string text(url);
  if (Pos("<playpath>", text) > 0) {
    int cut = Pos("<pageUrl>", text);
    if (cut > 0) text = Trim(Copy(text, 1, cut - 1));
    cut = Pos("<swfUrl>", text);
    if (cut > 0) text = Trim(Copy(text, 1, cut - 1));
    int pp = Pos("<playpath>", text);
    s = pp > 0 ? Trim(Copy(text, pp + 10)) : text;
  } else {
    s = text;
    for (const auto& pair : {std::pair<const char*, const char*>{"%20", " "}, {"%3f", "?"}, {"%2f", "/"},
                             {"%26", "&"}, {"%40", "@"}})
      s = StringReplace(s, pair.first, pair.second, rfReplaceAll);
  }
  int q = Pos("?", s);
  if (q == 0) q = Pos(";", s);
  if (q > 0) s = Copy(s, 1, q - 1);

  if (!s.empty() && s.back() != '/') {
    std::string name = Trim(Copy(s, LastDelimiter("/", s) + 1));
    int stop = Pos("?", name);
    if (stop > 0) name = Copy(name, 1, stop - 1);
    stop = Pos("&", name);
    if (stop > 0) name = Copy(name, 1, stop - 1);
    name = ReplaceFileNameChars("", name);
    if (name.size() > 150) name = CutAtCharBoundary(name, 150) + ExtractFileExt(name);
    // One plain name inside the save folder: "." and "..", names left empty and control
    // characters never come out, and an overlong extension is cut to what a file name holds.
    return SanitizePathComponent(name, DefaultFileName());
  }

  const std::string upper = UpperCase(url);
  if (StartsWithAny(upper, {"MMS://", "MMSH://", "MMST://", "MMSU://"})) return "media.wmv";
  if (StartsWithAny(upper, {"RTMPT://", "RTMPE://", "RTMP://"})) return "media.flv";
  if (StartsWithAny(upper, {"HTTP://"})) return DefaultFileName();
  return "media.dat";
}

std::string StreamFileNameFromUrl(std::string_view url, int code) {

  const std::string u(url);
  std::string path;
  int pp = Pos("<playpath>", u);
  int swf = Pos("<swfUrl>", u);
  if ((code == 6 || code == 7) && pp > 0 && swf > 0) {
    path = Copy(u, pp + 10, swf - (pp + 10));
  } else if ((code == 6 || code == 7) && pp > 0) {
    path = Copy(u, pp + 10);
  } else {
    std::string protocol, user, password, host, port;
    SplitUrl(u, protocol, user, password, host, port, path);
  }
  int q = Pos("?", path);
  if (q > 0) path = Copy(path, 1, q - 1);
  std::string name = ReplaceFileNameChars("", Copy(path, LastDelimiter("/", path) + 1));
  // "." and ".." name no file; control characters are dropped as everywhere else.
  std::string kept;
  for (char c : name)
    if (static_cast<unsigned char>(c) >= 32 && c != '\x7F') kept.push_back(c);
  if (!kept.empty() && kept != "." && kept != "..") return SanitizePathComponent(kept);
  if (code == 5 || code == 6) return "radio.rm";
  if (code == 2 || code == 3 || code == 4) return "radio.wmv";
  return "radio.dat";
}

}  // namespace

std::string MakeFileNameFromUrl(std::string_view url) {
  const std::string name = FileNameFromUrl(url);
  return IsRtmpAddress(url) ? FlvRecordingName(name) : name;
}

std::string MakeStreamFileName(std::string_view url) {
  const int code = ProtocolOfUrl(url);
  if (code == -1) return "radio.dat";
  const std::string name = StreamFileNameFromUrl(url, code);
  return code == 6 || code == 7 ? FlvRecordingName(name) : name;
}

int NextVariantInOrder(int current, std::string_view order, std::string_view enabled) {
  auto digitAt = [&](int pos) -> int {  // 1-based; 0 when the entry is not a variant digit
    if (pos < 1 || pos > static_cast<int>(order.size())) return 0;
    char c = order[static_cast<size_t>(pos - 1)];
    return c >= '1' && c <= '9' ? c - '0' : 0;
  };
  auto isEnabled = [&](int pos) {
    return pos >= 1 && pos <= static_cast<int>(enabled.size()) && enabled[static_cast<size_t>(pos - 1)] == '1';
  };
  if (current == 0) {
    for (int i = 1; i <= 3; ++i)
      if (isEnabled(i) && digitAt(i) != 0) return digitAt(i);
    return current;
  }
  int p = 0;
  for (int i = 1; i <= 3 && p == 0; ++i)
    if (digitAt(i) == current) p = i;
  for (int i = p + 1; i <= 3; ++i)
    if (isEnabled(i) && digitAt(i) != 0) return digitAt(i);
  for (int i = 1; i <= p - 1; ++i)
    if (isEnabled(i) && digitAt(i) != 0) return digitAt(i);
  return current;
}

int NextProtocolVariant(int taskIndex) {
  if (taskIndex < 1 || !ValidTaskIndex(taskIndex)) return 0;
  DownTaskInfo& task = Task(taskIndex);
  switch (task.StreamKind) {
    case skQuickTime:
      task.ProtocolVariant = 3;
      return 3;
    case skFlashRtmp:
      task.ProtocolVariant = 6;
      return 6;
    case skWindowsMedia:
    case skRealMedia:
      break;
    default:
      return 0;
  }
  // A transfer that has started keeps its variant.
  if (task.UsedProtocolVariant != 0) return task.ProtocolVariant;
  const bool wm = task.StreamKind == skWindowsMedia;
  task.ProtocolVariant = static_cast<uint8_t>(NextVariantInOrder(
      task.ProtocolVariant, wm ? WMProtocolList : RMProtocolList, wm ? WMProtocolUsed : RMProtocolUsed));
  return task.ProtocolVariant;
}
