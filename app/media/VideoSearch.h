// The video search: the user's keywords go to outside video search services, one thread per
// checked site (at most the thread limit at a time), each result page is read into the data
// folder's "search.tmp" + the site row, and the results are cut out of the page's HTML by the
// site's markers.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Site kinds.
enum : int { skGoogleVideo = 1, skYouTube = 2, skLiveVideo = 3, skIfilm = 4 };
// Site states.
enum : uint8_t { ssSearchIdle = 0, ssSearching = 1, ssSearchDone = 2, ssSearchFailed = 3, ssSearchPending = 5 };

struct TSearchMediaSiteInfo {
  uint8_t Flag = 0;
  int32_t SiteKind = 0;
  std::string Name, Text2;  // texts of the site row
  std::atomic<uint8_t> State{ssSearchIdle};
  std::atomic<int32_t> ResultCount{0};
  std::atomic<int64_t> ContentLength{0};
  std::atomic<int64_t> Received{0};
  int32_t Page = 0;
};

struct TSearchResultInfo {
  uint8_t Flag = 0;
  std::string Title, Description, ReleaseDate, Time, URL;
  std::string Thumbnail;
};

// The search-site table, 1-based (row 1 is not shown); filled by FillDefaultSearchSites.
extern std::vector<std::unique_ptr<TSearchMediaSiteInfo>> SearchSites;
inline int SearchSiteCount() { return static_cast<int>(SearchSites.size()); }
TSearchMediaSiteInfo& SearchSite(int i);
// The rows the program starts with: a header row, then one row per service kind.
void FillDefaultSearchSites();

// The results, guarded by SearchResultsLock (search threads append).
extern std::mutex SearchResultsLock;
extern std::vector<TSearchResultInfo> SearchResults;
std::vector<TSearchResultInfo> SearchResultsCopy();
void ClearSearchResults();

extern std::string SearchKeywords;
extern std::atomic<int> RunningSearches;
// The thread limit: the options value clamped to 1..8 (8 when out of range).
int SearchThreadLimit();

// The first row in state 5 (pending), else 0.
int NextPendingSearchSite();
// The address of the service of a site kind (from the settings), ending in "/"; "" for others.
std::string SearchServiceAddress(int siteKind);
// The query of a site: the service address + the kind's path and parameters with the keywords.
// Kinds 2 and 3 raise page first (the page asked for is page + 1). "" for an unknown kind.
std::string BuildSearchQuery(int siteKind, const std::string& keywords, int32_t& page);
// Keywords as a query parameter value (UTF-8 bytes, blanks as "+").
std::string QueryEncode(const std::string& text);
// Cuts the results out of a result page of a site kind. Kind 1 (and any unknown kind) has no
// parser and yields none. Relative links are made absolute against base.
std::vector<TSearchResultInfo> CutSearchResults(int siteKind, const std::string& html, const std::string& base);
// The temporary file of a site row: data folder + "search.tmp" + i.
std::string SearchTempFile(int i);

// Queues every checked site that is idle: state 5, result count 0. True when any was queued.
bool QueueSearchSites(const std::vector<int>& checkedRows);
// The handler of WM_USER+50: starts search threads for pending sites up to the thread limit.
// onChange runs (in a search thread) whenever a site's progress or state changes.
void StartPendingSearches();
// Stops the running searches and waits for their threads.
void StopSearches();
// Waits until no search runs (tests, exit).
void WaitForSearches();
// The site tree's text of a row: "Searching (n%)" (or the byte count when the length is unknown)
// while it is searched, "Get Flv Files" after a search that read the page, "Error" after one
// that did not, "Queue" while pending, "" when idle.
std::string SearchSiteStateText(const TSearchMediaSiteInfo& s);

// Called from the search threads whenever a site's progress, its state or the results change
// (the page repaints through it); empty by default.
extern std::function<void(int row)> SearchChanged;
