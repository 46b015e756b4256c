/*
 * Searches several video sites at once and cuts the results out of their HTML pages.
 * QueueSearchSites marks rows as pending, and StartPendingSearches gives each pending row a thread
 * up to the limit; the thread builds the query, downloads the page, cuts it and appends to
 * SearchResults. At its end it posts WM_START_SEARCH, so that the next pending row can start. Row
 * progress is shared through atomics, the results through SearchResultsLock and the list of
 * threads through runsLock.
 */
#include "app/media/VideoSearch.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <thread>

#include "app/core/ProgramStart.h"
#include "app/core/Settings.h"
#include "app/core/TaskStore.h"
#include "app/core/WindowMessages.h"
#include "platform/Messages.h"
#include "app/media/MediaFetch.h"
#include "platform/Files.h"
#include "platform/Strings.h"

// Held by pointer because a row contains atomics, which cannot be moved, and because search
// threads keep references to their rows.
std::vector<std::unique_ptr<TSearchMediaSiteInfo>> SearchSites;
std::mutex SearchResultsLock;
std::vector<TSearchResultInfo> SearchResults;
std::string SearchKeywords;
// Raised by StartPendingSearches before a thread starts and lowered by the thread as it finishes.
std::atomic<int> RunningSearches{0};
std::function<void(int row)> SearchChanged;

namespace {

// Holds what one search thread works on, so it must outlive that thread. JoinRuns destroys it
// after the join.
struct TSearchRun {
  int Row = 0;
  TMediaFetch Fetch;
  std::thread Thread;
};
std::mutex runsLock;
std::vector<std::unique_ptr<TSearchRun>> runs;

void Changed(int row) {
  if (SearchChanged) SearchChanged(row);
}

// --- Cutting between markers ------------------------------------------------------------------

// The text after marker (searched from at) up to end; at moves past it. "" and at = npos when
// the marker is missing.
std::string Between(const std::string& s, size_t& at, const std::string& marker, const std::string& end) {
  // In `<img src="a.jpg">` with the marker `<img src="` and a quote as end, the marker is found at
  // 0, the text runs from 10 to 15 and at becomes 16, past the closing quote. When marker or end
  // is not found, at keeps its value. An empty marker matches at the position at itself.
  if (at == std::string::npos) return "";
  const size_t m = s.find(marker, at);
  if (m == std::string::npos) return "";
  const size_t from = m + marker.size();
  const size_t e = s.find(end, from);
  if (e == std::string::npos) return "";
  at = e + end.size();
  return s.substr(from, e - from);
}

// The text of an HTML fragment: tags dropped, the common entities decoded, blanks folded.
std::string PlainText(const std::string& html) {
  std::string out;
  bool inTag = false;
  for (size_t k = 0; k < html.size(); ++k) {
    const char c = html[k];
    // A ">" outside a tag is kept as text; a "<" that is never closed drops the rest.
    if (c == '<') inTag = true;
    else if (c == '>' && inTag) inTag = false;
    else if (!inTag) out += (c == '\r' || c == '\n' || c == '\t') ? ' ' : c;
  }
  static const std::pair<const char*, const char*> entities[] = {
      {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", " "}};
  // Decoded after the tags are gone, so that a "<" written as an entity is not taken for a tag.
  for (const auto& [from, to] : entities) out = StringReplace(out, from, to, rfReplaceAll);
  std::string folded;
  for (char c : out) {
    // Folding comes after decoding, so blanks from "&nbsp;" are folded as well, and leading blanks
    // are dropped.
    if (c == ' ' && (folded.empty() || folded.back() == ' ')) continue;
    folded += c;
  }
  return Trim(folded);
}

std::string Absolute(const std::string& link, const std::string& base) {
  const std::string l = Trim(link);
  if (l.empty()) return "";
  if (l.find("://") != std::string::npos) return l;
  if (base.empty()) return l;
  // Tested before the single slash below, which such a link would also match. The base lends its
  // scheme with the colon: for "http" the "://" is at 4 and the first 5 characters are taken.
  if (l.rfind("//", 0) == 0) {
    const size_t scheme = base.find("://");
    return (scheme == std::string::npos ? "http:" : base.substr(0, scheme + 1)) + l;
  }
  // Site-absolute: the base's scheme and host; else relative to the base folder.
  const size_t scheme = base.find("://");
  // The search starts past the "://", so its slashes are not taken for the end of the host. A base
  // without a later slash serves as the origin whole.
  const size_t hostEnd = scheme == std::string::npos ? std::string::npos : base.find('/', scheme + 3);
  const std::string origin = hostEnd == std::string::npos ? base : base.substr(0, hostEnd);
  if (l[0] == '/') return origin + l;
  return (base.back() == '/' ? base : base + "/") + l;
}

// The entries of a page: the text from each start marker to the next one (or the end).
std::vector<std::string> Entries(const std::string& html, const std::string& start) {
  std::vector<std::string> out;
  size_t at = html.find(start);
  while (at != std::string::npos) {
    const size_t next = html.find(start, at + start.size());
    out.push_back(html.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next;
  }
  return out;
}

}  // namespace

// --- The site table ---------------------------------------------------------------------------

TSearchMediaSiteInfo& SearchSite(int i) { return *SearchSites.at(static_cast<size_t>(i - 1)); }

// Destroys the existing rows, so no search may be running, as its thread holds a reference to its
// row. The header takes row 1 and the services follow from row 2.
void FillDefaultSearchSites() {
  SearchSites.clear();
  auto row = [](int kind, const char* name) {
    auto s = std::make_unique<TSearchMediaSiteInfo>();
    s->SiteKind = kind;
    s->Name = name;
    SearchSites.push_back(std::move(s));
  };
  row(0, "Sites");
  row(skGoogleVideo, "Google Video");
  row(skYouTube, "YouTube");
  row(skLiveVideo, "LiveVideo");
  row(skIfilm, "IFILM");
}

std::vector<TSearchResultInfo> SearchResultsCopy() {
  std::lock_guard<std::mutex> g(SearchResultsLock);
  return SearchResults;
}

void ClearSearchResults() {
  std::lock_guard<std::mutex> g(SearchResultsLock);
  SearchResults.clear();
}

// A value out of range gives 8, not the nearest bound: 3 stays 3, while 0 and 12 both give 8.
int SearchThreadLimit() { return (MaxWebsitesValue < 1 || MaxWebsitesValue > 8) ? 8 : MaxWebsitesValue; }

int NextPendingSearchSite() {
  for (int i = 1; i <= SearchSiteCount(); ++i)
    if (SearchSite(i).State == ssSearchPending) return i;
  return 0;
}

// --- Queries ----------------------------------------------------------------------------------

std::string SearchServiceAddress(int siteKind) {
  std::string a;
  switch (siteKind) {
    case skGoogleVideo: a = GoogleVideoAddress; break;
    case skYouTube: a = YouTubeAddress; break;
    case skLiveVideo: a = LiveVideoAddress; break;
    case skIfilm: a = IfilmAddress; break;
    default: return "";
  }
  if (!a.empty() && a.back() != '/') a += '/';
  return a;
}

std::string QueryEncode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that bytes above 127 give valid indexes into hex. The byte C3 gives 12 and 3,
  // hence "%C3". A typed "+" becomes "%2B" and stays distinct from a blank.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') out += static_cast<char>(c);
    else if (c == ' ') out += '+';
    else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// The caller passes the row's own page counter, so the raised value stays there and the row's next
// query asks for the following page: 1 for a fresh row, then 2.
std::string BuildSearchQuery(int siteKind, const std::string& keywords, int32_t& page) {
  const std::string base = SearchServiceAddress(siteKind);
  const std::string k = QueryEncode(Trim(keywords));
  switch (siteKind) {
    case skGoogleVideo: return base + "videosearch?q=" + k + "&hl=en&sitesearch=";
    case skYouTube:
      ++page;
      return base + "results?search_query=" + k + "&search=Search&page=" + IntToStr(page);
    case skLiveVideo:
      ++page;
      return base + "media/search.aspx?tag=" + k + "&f=1&p=" + IntToStr(page) + "&d=1";
    // The page is sent as it stands and is not raised.
    case skIfilm: return base + "search?query=" + k + "&page=" + IntToStr(page) + "&numPerPage=20";
    default: return "";
  }
}

// --- Cutting ----------------------------------------------------------------------------------

std::vector<TSearchResultInfo> CutSearchResults(int siteKind, const std::string& html, const std::string& base) {
  std::vector<TSearchResultInfo> out;
  // Every parser hands its entries in here. An entry without a link is dropped, while other
  // missing fields just stay empty.
  auto add = [&](TSearchResultInfo r) {
    r.URL = Absolute(r.URL, base);
    r.Thumbnail = Absolute(r.Thumbnail, base);
    if (!r.URL.empty()) out.push_back(std::move(r));
  };
  switch (siteKind) {
    case skYouTube:
      for (const std::string& e : Entries(html, "<div class=\"ventry\">")) {
        TSearchResultInfo r;
        size_t at = 0;
        r.Thumbnail = Between(e, at, "<img src=\"", "\"");
        // Going back to the start of the entry lets the next field stand before or after this one
        // in the page.
        at = 0;
        r.URL = Between(e, at, "<a class=\"newvtitlelink\" href=\"", "\"");
        // Continues from the end of the link: the next ">" closes the anchor's tag, and the title
        // is what follows up to "</a>".
        r.Title = PlainText(Between(e, at, ">", "</a>"));
        at = 0;
        // Called just to move at past the end of the opening tag; the empty marker in the next
        // call then cuts from there.
        Between(e, at, "<span id=\"beginviddesc", ">");
        r.Description = PlainText(Between(e, at, "", "</span>"));
        at = 0;
        r.Time = PlainText(Between(e, at, "<span class=\"runtime\">", "</span>"));
        add(std::move(r));
      }
      break;
    case skLiveVideo:
      for (const std::string& e : Entries(html, "<table width=100%")) {
        TSearchResultInfo r;
        size_t at = 0;
        r.Thumbnail = Between(e, at, "<img class=videopod src=\"", "\"");
        at = 0;
        // Takes the first link of the entry, whatever it belongs to.
        r.URL = Between(e, at, "href=\"", "\"");
        at = 0;
        r.Title = PlainText(Between(e, at, "<span class=\"vidtitle\">", "</span>"));
        at = 0;
        r.Description = PlainText(Between(e, at, "<span class=size11>", "</span>"));
        add(std::move(r));
      }
      break;
    case skIfilm:
      for (const std::string& e : Entries(html, "class=\"tn_frame video\"><img src=\"")) {
        TSearchResultInfo r;
        size_t at = 0;
        r.Thumbnail = Between(e, at, "class=\"tn_frame video\"><img src=\"", "\"");
        // Not reset after the thumbnail, so the link is looked for behind the picture.
        r.URL = Between(e, at, "<a href=\"", "\"");
        r.Title = PlainText(Between(e, at, ">", "</a>"));
        at = 0;
        Between(e, at, "class=\"primarytype\"", ">");
        r.Description = PlainText(Between(e, at, "", "<"));
        add(std::move(r));
      }
      break;
    default: break;  // Google Video: no parser
  }
  return out;
}

// One file per row, such as "search.tmp2" for row 2, keeps parallel searches from writing over
// each other.
std::string SearchTempFile(int i) { return IncludeTrailingPathDelimiter(DataFolder) + "search.tmp" + IntToStr(i); }

// --- Running ----------------------------------------------------------------------------------

bool QueueSearchSites(const std::vector<int>& checkedRows) {
  bool any = false;
  for (int i : checkedRows) {
    // Row 1 is the header and is never searched.
    if (i < 2 || i > SearchSiteCount()) continue;
    TSearchMediaSiteInfo& s = SearchSite(i);
    // A row listed twice is queued once, as it is pending by its second turn. Rows that are done
    // or failed are queued again.
    if (s.State == ssSearching || s.State == ssSearchPending) continue;
    s.State = ssSearchPending;
    s.ResultCount = 0;
    any = true;
  }
  return any;
}

namespace {

// Body of a search thread. While the row is in state ssSearching, StartPendingSearches does not
// give it to another thread.
void RunSearch(TSearchRun* run) {
  const int i = run->Row;
  TSearchMediaSiteInfo& s = SearchSite(i);
  s.ResultCount = 0;
  s.ContentLength = 0;
  s.Received = 0;
  ForceDirectories(ExcludeTrailingPathDelimiter(DataFolder));
  TMediaFetch& f = run->Fetch;
  f.URL = BuildSearchQuery(s.SiteKind, SearchKeywords, s.Page);
  f.File = SearchTempFile(i);
  f.UseProxy = true;
  // Captures by reference; the run and the row both outlive the Run call that uses them.
  f.OnData = [&] {
    s.ContentLength = f.ContentLength.load();
    s.Received = f.Received.load();
    Changed(i);
  };
  f.Run();
  const bool read = f.Complete();
  if (read) {
    std::string html;
    {
      std::ifstream in(f.File, std::ios::binary);
      html.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Cut before the lock is taken, so that other searches and readers wait just for the append.
    std::vector<TSearchResultInfo> found = CutSearchResults(s.SiteKind, html, SearchServiceAddress(s.SiteKind));
    s.ResultCount = static_cast<int32_t>(found.size());
    std::lock_guard<std::mutex> g(SearchResultsLock);
    for (auto& r : found) SearchResults.push_back(std::move(r));
  }
  DeleteFile(f.File);
  // Once the state leaves ssSearching, JoinRuns may pick up this run; its join still waits for the
  // lines below, so run stays valid until the thread ends.
  s.State = f.Stopped() ? ssSearchIdle : (read ? ssSearchDone : ssSearchFailed);
  --RunningSearches;
  Changed(i);
  // The next pending site follows.
  if (MainWindowHandle != 0) PostMessage(MainWindowHandle, WM_START_SEARCH, 0, 0);
}

// Joins the threads that have ended; with all, every thread (after they were stopped).
void JoinRuns(bool all) {
  std::vector<std::unique_ptr<TSearchRun>> ended;
  {
    std::lock_guard<std::mutex> g(runsLock);
    for (auto it = runs.begin(); it != runs.end();) {
      if (all || SearchSite((*it)->Row).State != ssSearching) {
        ended.push_back(std::move(*it));
        it = runs.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& r : ended)
    if (r->Thread.joinable()) r->Thread.join();
}

}  // namespace

void StartPendingSearches() {
  // Done first, so that an earlier run of a row queued again is collected while the row is still
  // pending and not yet ssSearching.
  JoinRuns(false);
  while (RunningSearches < SearchThreadLimit()) {
    const int i = NextPendingSearchSite();
    if (i == 0) break;
    // State and count change before the thread exists; otherwise the loop could pick the same row
    // again or pass the limit. With a limit of 2 and rows 2, 3 and 4 pending, rows 2 and 3 start,
    // and row 4 waits for the message posted when one of them ends.
    SearchSite(i).State = ssSearching;
    ++RunningSearches;
    auto run = std::make_unique<TSearchRun>();
    run->Row = i;
    TSearchRun* p = run.get();
    // Held until Thread is assigned, so that JoinRuns cannot take a run whose thread is not yet in
    // place.
    std::lock_guard<std::mutex> g(runsLock);
    runs.push_back(std::move(run));
    p->Thread = std::thread(RunSearch, p);
  }
}

void StopSearches() {
  {
    std::lock_guard<std::mutex> g(runsLock);
    for (auto& r : runs) r->Fetch.Stop();
  }
  // Pending rows go idle before the join, so the WM_START_SEARCH messages from the ending threads
  // find nothing to start.
  for (int i = 1; i <= SearchSiteCount(); ++i)
    if (SearchSite(i).State == ssSearchPending) SearchSite(i).State = ssSearchIdle;
  JoinRuns(true);
}

void WaitForSearches() { JoinRuns(true); }

std::string SearchSiteStateText(const TSearchMediaSiteInfo& s) {
  switch (s.State.load()) {
    case ssSearching: {
      // Each atomic is read once, so the length tested against zero is the one divided by. With
      // 512 of 2048 bytes the text is "Searching (25%)".
      const int64_t len = s.ContentLength, got = s.Received;
      const std::string progress = len > 0 ? IntToStr(static_cast<int>(got * 100 / len)) + "%" : IntToStr(got);
      return "Searching (" + progress + ")";
    }
    case ssSearchDone: return "Get Flv Files";
    case ssSearchFailed: return "Error";
    case ssSearchPending: return "Queue";
    default: return "";
  }
}
