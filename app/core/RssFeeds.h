// The RSS reader's records: groups and feeds in RssFeeds (index 1 is the root, an empty group of
// Id 0), each feed with the items read from it, and what the reader page and its dialogs do with
// them. Records are never removed: a record in State 4 is passed over everywhere and not saved.
// Everything here runs on the main thread; the download thread reads a feed file into a separate
// list that MergeRssItems takes over here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/core/FeedParsers.h"

// The record chosen in the reader's category tree (1-based), 0 when none.
extern int32_t CurrentRssFeed;

// Appends the root record when the list is empty.
void EnsureRssRoot();
// The largest Id of all records, the deleted ones included (an id is never given twice).
int32_t MaxRssFeedId();
// True when the feed holds an item (deleted ones too) of this title and date, case-insensitively.
bool RssItemExists(int feedIndex, std::string_view title, std::string_view date);
// True for a valid record index (1..RssFeedCount) whose record is not deleted.
bool ValidRssRecord(int index);
bool IsRssFeed(int index);
// The 1-based indexes of the records directly under the record of the given Id (in list order,
// deleted ones left out); the root's children for Id 0.
std::vector<int> RssChildRecords(int32_t parentId);
// The item indexes of a feed that are not deleted, in order.
std::vector<int> RssFeedItemIndexes(int feedIndex);

// Appends a record (kind 0 group, 1 feed) under the group of parentId; returns its index.
int AddRssRecord(uint8_t kind, int32_t parentId, const std::string& name, const std::string& url,
                 const std::string& comment);
// Appends the read items that the feed does not hold yet (same title and date) as new items.
// Returns the number added.
int MergeRssItems(int feedIndex, const std::vector<TRssDetailInfo>& items);
// Takes a reading of the feed's document: the channel's title names the feed (a feed has no
// other name), and the new items are merged. Returns the number of items added.
int TakeRssFeedRead(int feedIndex, const TRssFeedRead& read);
// How the latest refresh of the feed went, as the reader page shows it: "Refreshing" while its
// download runs or waits, "Error: ..." with the reason when it failed, what a cut reading left
// out, "" otherwise (or when the feed was never refreshed).
std::string RssFeedRefreshText(int feedIndex);

// Texts of the category tree: a feed shows its name (or "[Empty]") and " (count)", a group its name.
std::string RssRecordText(int index);
std::string RssRecordHint(int index);

// The menu of the category tree: which entries may be used. Without a selected node the add
// entries are on and the others off; a node of an index below 1 leaves the menu as it was; a feed
// allows no adding under it; the root can be neither deleted nor edited.
struct TRssMenuState {
  bool AddFeed = true, AddCategory = true, Delete = false, Properties = false;
  bool operator==(const TRssMenuState&) const = default;
};
TRssMenuState RssMenuState(bool hasNode, int index, const TRssMenuState& previous);

// "Refresh": a download task for the feed (category "17", memo "Rss Feeds Download", the feed's
// index), queued. Returns its index; 0 when the record is not a feed.
int RefreshRssFeed(int feedIndex);

// The feed dialog's check of an address: "" when it may be stored, else the message to show.
std::string CheckRssFeedUrl(const std::string& url);

// What the reader page lends: it repaints a feed whose items changed. Empty without a page.
struct TRssViewHooks {
  std::function<void(int feedIndex)> ItemsChanged;
};
extern TRssViewHooks RssViewHooks;
// Tells the page that the feed changed.
void NotifyRssFeedChanged(int feedIndex);
