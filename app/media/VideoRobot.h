// The video robot ("Harvo"): follows video feeds. The feed of each queued category is read into
// the data folder's "Harvo/" + the category index, its items become robot items, the items'
// thumbnails are fetched into "Harvo/images/" + the item index + ".jpg", and chosen items become
// download tasks of the robot category "18". The work runs in batches on a worker thread, each
// batch started by WM_USER+47 (crawl) or WM_USER+48 (thumbnails).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "app/core/SyncStringList.h"

// Category states.
enum : uint8_t { hcIdle = 0, hcCrawling = 1, hcRead = 2, hcFailed = 3, hcQueued = 5 };

struct TYoutubeSiteCategory {
  uint8_t State = hcIdle;
  int32_t Attempts = 0;
  int32_t Id = 0;
  int32_t ParentId = 0;
  uint8_t IsFeed = 0;
  std::string Name;
  std::string FeedUrl;
  int64_t ContentLength = 0;
  int64_t Received = 0;
  uint64_t LastTick = 0;
};

struct TFlvLinkInfo {
  uint8_t State = 0;
  std::string Category, Link, ThumbnailUrl, Title, Description, Spare, PubDate;
  int64_t SpareNumber = 0;
  int32_t TaskIndex = 0;
  uint8_t ThumbState = 0;
  uint64_t ThumbTick = 0;
};

// The tables, 1-based; the lock guards them and the queues for the worker and the page.
extern std::recursive_mutex HarvoLock;
extern std::vector<TYoutubeSiteCategory> HarvoCategories;
extern std::vector<TFlvLinkInfo> FlvLinks;
extern TSyncStringList HarvoCrawlQueue;
inline TYoutubeSiteCategory& HarvoCategory(int i) { return HarvoCategories.at(static_cast<size_t>(i - 1)); }
inline TFlvLinkInfo& FlvLink(int i) { return FlvLinks.at(static_cast<size_t>(i - 1)); }
inline int FlvLinkCount() { return static_cast<int>(FlvLinks.size()); }
// The maximum tries of one crawl.
constexpr int kHarvoAttempts = 6;

// The folders: data folder + "Harvo/" and + "Harvo/images/".
std::string HarvoFolder();
std::string HarvoImageFolder();
std::string HarvoFeedFile(int category);
std::string HarvoThumbnailFile(int item);

// The category table from a category list: an OPML document whose outlines with an "xmlUrl"
// are feeds (named by "text", else "title") and whose other outlines are groups of the outlines
// inside them. Ids run from 1 in document order. Replaces the table; the number of categories
// (0 when the file is missing, does not load or its root is no "opml", and the table is kept).
int LoadHarvoCategories(const std::string& fileName);
// Fetches the category list from the setting CategoryListAddress into the table, once per run
// and only while the table is empty (the crawl worker does this before its first batch). True
// when categories were loaded.
bool FetchHarvoCategories();
std::string HarvoCategoryListFile();

// Reads a downloaded feed into new robot items; the number added (0 when the file is missing,
// does not load or its root is no "rss").
int ParseHarvoFeed(int category, const std::string& fileName);
// 1-based index of the first item whose thumbnail is pending, else 0.
int FirstPendingThumbnail();

// One crawl batch: every queued category in turn, each tried up to six times while its feed
// comes short; then WM_USER+3 is posted for each. Runs in the calling thread.
void HarvoCrawlBatch();
// One thumbnail batch: the first pending thumbnail; posts WM_USER+48 for the next unless stopped.
// False when none was pending (no request).
bool HarvoThumbnailBatch();
// The watchdog's look at the robot: the request of the category being crawled, or of the
// thumbnail being fetched, that has had no data for GetDataTimeOut seconds since its start or its
// last data is ended as failed (a crawl is then tried again, up to six attempts). True when one
// was ended.
bool CheckHarvoTimeouts(uint64_t nowTick);
// Ends the running request of the crawl or the thumbnail phase (from any thread).
void StopHarvoCrawl();
void StopHarvoThumbnails();

// The worker: WM_USER+47 and WM_USER+48 resume it for one batch of their phase.
void ResumeHarvoCrawl();
void ResumeHarvoThumbnails();
// Ends the worker threads (program exit, tests).
void ShutdownHarvo();

// What the scheduler asks of a robot item (the main window lends it to its engine): the task it
// has already (0 none, or no such item), and its link, title and description (false when it has
// no link).
int HarvoItemTaskIndex(int item);
bool HarvoItemLink(int item, std::string& url, std::string& title, std::string& description);
// Lends the task store what it asks of robot items (their category, their task, their state).
void InstallVideoRobotTaskHooks();
// "Try n, Crawling (p%)", "Get Flv Files", "Error", "Queue" or "" by a category's state.
std::string HarvoCategoryStateText(const TYoutubeSiteCategory& c);
