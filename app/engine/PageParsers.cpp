#include "app/engine/PageParsers.h"

#include <algorithm>
#include <vector>

#include "app/core/TaskStore.h"
#include "app/engine/FileUtils.h"
#include "app/engine/MetaFiles.h"
#include "app/engine/TextLines.h"
#include "app/engine/UrlKinds.h"
#include "app/engine/UrlSplit.h"
#include "platform/Files.h"
#include "platform/Strings.h"

std::function<void(int taskIndex, const std::string& mirrorUrl)> OnVideoPageMirror;

namespace {

// Drops the last character of s (nothing for an empty s).
std::string WithoutLast(const std::string& s) { return s.empty() ? s : s.substr(0, s.size() - 1); }

// The RTMP stream path of a tagged URL: between "<playpath>" and "<swfUrl>", else after
// "<playpath>" up to the end without its last character.
std::string RtmpStreamPath(const std::string& url) {
  int pp = Pos("<playpath>", url);
  int swf = Pos("<swfUrl>", url);
  if (swf > pp) return Copy(url, pp + 10, swf - (pp + 10));
  return WithoutLast(Copy(url, pp + 10));
}

// Cuts a URL after the "<" of "<objectEncoding>" and trims it, so that RTMP URLs that differ
// only in their object encoding compare equal.
std::string CutAtObjectEncoding(const std::string& s) {
  int p = Pos("<objectEncoding>", s);
  return Trim(p > 0 ? Copy(s, 1, p) : s);
}

struct TUrlParts {
  std::string host, port, path;
};

TUrlParts PartsOf(const std::string& url) {
  TUrlParts r;
  std::string protocol, user, password;
  SplitUrl(url, protocol, user, password, r.host, r.port, r.path);
  return r;
}

// The same path on the same host and port (host names compared without regard to case).
bool SamePlace(const TUrlParts& a, const TUrlParts& b) {
  return a.path == b.path && SameText(a.host, b.host) && a.port == b.port;
}

bool IsRootPath(const std::string& path) { return path.empty() || path == "/"; }

// One folder name of a local path made from a URL.
std::string LocalFolderName(const std::string& segment) {
  std::string s = segment;
  for (char& c : s)
    if (c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|') c = '_';
  return SanitizePathComponent(s);
}

}  // namespace

std::string CleanPageTitle(std::string_view title) {
  std::string r =
      ReplaceFileNameChars("", StringReplace(title, "&amp;quot;", " ", rfReplaceAll | rfIgnoreCase));
  r.resize(Utf8CutLength(r, 250));  // keep whole characters
  return r;
}

std::string UrlPathFileName(std::string_view url) {
  const std::string u(url);
  std::string t = Pos("<playpath>", u) > 0 ? RtmpStreamPath(u) : u;
  if (t.empty()) return "";
  int slash = LastDelimiter("/", t);
  if (slash == 0) return SanitizePathComponent(t, DefaultFileName());
  std::string n = Copy(t, slash + 1);
  if (n.empty()) return DefaultFileName();
  for (const auto& pair : {std::pair<const char*, const char*>{"%20", " "}, {"%3f", "?"}, {"%2f", "/"},
                           {"%26", "&"}, {"%40", "@"}})
    n = StringReplace(n, pair.first, pair.second, rfReplaceAll);
  // A decoded "%2f" must not turn the name into a path.
  return SanitizePathComponent(n, DefaultFileName());
}

std::string UrlDirToLocalPath(std::string_view url) {
  const std::string u(url);
  std::string host, path;
  if (Pos("<playpath>", u) > 0) {
    path = Trim(RtmpStreamPath(u));
  } else {
    TUrlParts parts = PartsOf(u);
    host = parts.host;
    path = parts.path;
  }
  int last = LastDelimiter("/", path);
  std::string folder = last > 0 ? Copy(path, 1, last) : path;

  // Host and folders become one folder level each. Empty, "." and ".." levels are dropped: a
  // name from a server never climbs out of the save folder.
  std::string result;
  std::string text = host + folder;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    std::string segment = text.substr(start, end - start);
    if (!segment.empty() && segment != "." && segment != "..") result += LocalFolderName(segment) + "/";
    start = end + 1;
  }
  return result;
}

std::string ResolveVideoPage(int taskIndex) {
  if (taskIndex < 1 || !ValidTaskIndex(taskIndex)) return "";
  DownTaskInfo& task = Task(taskIndex);
  {
    TLockGuard guard(EngineLock);
    task.Mirrors.clear();
    task.MirrorCount = 0;
  }
  const std::string localFile = task.LocalFile;
  if (!FileExists(localFile) || !IsTextFile(localFile)) return "";

  const std::string lowerUrl = LowerCase(task.URL);
  const TKnownSites& sites = KnownSites;
  bool ofSite = (!sites.VideoHost.empty() && Pos(sites.VideoHost, lowerUrl) > 0) ||
                (!sites.VideoShortHost.empty() && Pos(sites.VideoShortHost + "/", lowerUrl) > 0);
  if (!ofSite) return "";

  std::string mapLine;
  bool haveTitle = false;
  bool found = false;
  {
    TTextLines lines = TTextLines::FromFile(localFile);
    std::string line;
    while (lines.Next(line)) {
      std::string lower = LowerCase(line);
      int open = Pos("<title>", lower);
      int close = Pos("</title>", lower);
      if (open > 0 && close > 0) {
        if (!haveTitle) {
          haveTitle = true;
          std::string title = CleanPageTitle(Copy(line, open + 7, close - (open + 7)));
          TLockGuard guard(EngineLock);
          task.PageTitle = title;
        }
        continue;
      }
      int key = Pos("url_encoded_fmt_stream_map=", lower);
      if (key > 0) {
        mapLine = Copy(line, key + 27);
        found = true;
        break;
      }
    }
  }

  std::string lastCandidate;
  if (found) {
    std::string s = Trim(WithoutLast(mapLine));
    while (Pos("url%3D", s) > 0) {
      s = Trim(WithoutLast(Copy(s, Pos("url%3D", s) + 6)));
      int itag = Pos("itag%3D", s);
      std::string candidate = itag > 0 ? Copy(s, 1, itag - 1) : std::string();
      candidate = StringReplace(UnescapeUrl(candidate), "&sig=", "&signature=", rfReplaceAll | rfIgnoreCase);
      if (itag > 0) s = Trim(WithoutLast(Copy(s, itag)));
      lastCandidate = candidate;
      if (candidate.empty() || Pos("type=video/webm", candidate) > 0) continue;
      {
        TLockGuard guard(EngineLock);
        TMirrorInfo mirror;
        mirror.MirrorUrl = candidate;
        task.Mirrors.push_back(mirror);
        task.MirrorCount = static_cast<int32_t>(task.Mirrors.size());
      }
      if (OnVideoPageMirror) OnVideoPageMirror(taskIndex, candidate);
    }
  }
  TLockGuard guard(EngineLock);
  if (task.MirrorCount > 0) return task.Mirrors[0].MirrorUrl;
  return lastCandidate;
}

std::string ResolveStreamUrlPage(int taskIndex) {
  if (taskIndex < 1 || !ValidTaskIndex(taskIndex)) return "";
  DownTaskInfo& task = Task(taskIndex);
  const std::string localFile = task.LocalFile;
  if (!FileExists(localFile)) return "";

  TTextLines lines = TTextLines::FromFile(localFile);
  TStreamUrlLine found;
  if (NextStreamUrlLine(lines, found)) {
    // The value of a key: the rest of the line without its last character, trimmed, up to the
    // first double quote.
    auto valueAt = [&](int at) {
      std::string v = Trim(WithoutLast(Copy(found.Text, at)));
      int quote = Pos("\"", v);
      return quote > 0 ? Copy(v, 1, quote - 1) : std::string();
    };
    std::string address = valueAt(found.UrlAt);
    std::string name = found.NameAt > 0 ? valueAt(found.NameAt) : std::string();
    TLockGuard guard(EngineLock);
    task.PageTitle = CleanPageTitle(name);
    return address;
  }
  return "";
}

int FindTaskByUrl(std::string_view url, std::string_view matchText) {
  const std::string q = CutAtObjectEncoding(std::string(url));
  const TUrlParts qp = PartsOf(q);
  const bool rootQuery = IsRootPath(qp.path);
  const int count = TaskCount;
  for (int i = 1; i <= count; ++i) {
    const DownTaskInfo& task = Task(i);
    if (task.State == tsDeleted) continue;
    const std::string a = CutAtObjectEncoding(task.URL);
    const std::string b = CutAtObjectEncoding(task.CurrentURL);
    const std::string c = CutAtObjectEncoding(task.MediaUrl);

    if (rootQuery && matchText != "ICY") {
      if (a == q || b == q) return i;
    } else {
      if (a == q || b == q || c == q) return i;
      // The same path counts only on the same server: another server's stream of that path
      // (two radio stations both at "/", a file of the same name elsewhere) is another download.
      if (SamePlace(PartsOf(a), qp)) return i;
      if (!b.empty() && SamePlace(PartsOf(b), qp)) return i;
    }

    const size_t mirrors = std::min(task.Mirrors.size(), static_cast<size_t>(std::max(task.MirrorCount, 0)));
    for (size_t k = 0; k < mirrors; ++k) {
      const std::string m = Trim(task.Mirrors[k].MirrorUrl);
      TUrlParts mp = PartsOf(m);
      if (!rootQuery) {
        if (SamePlace(mp, qp)) return i;
      } else if (!IsRootPath(mp.path)) {
        if (m == q) return i;
      } else if (mp.host == qp.host && mp.port == qp.port) {
        return i;
      }
    }
  }
  return 0;
}
