/*
 * Reads the feeds of queued categories into a table of video items and fetches the items'
 * thumbnails, on two worker threads that sleep until resumed. The crawl thread first loads the
 * category list if it is needed, then works through HarvoCrawlQueue; when a feed adds items it
 * posts a message for the thumbnail phase, which handles one item per batch and posts again for
 * the next. The tables are shared under HarvoLock, while running requests are published under
 * fetchLock so that the stop commands and the watchdog can end them from other threads.
 * ShutdownHarvo stops both requests before it joins the threads.
 */
#include "app/media/VideoRobot.h"

#include <pugixml.hpp>

#include <condition_variable>
#include <optional>
#include <thread>

#include "app/core/ProgramStart.h"
#include "app/core/Settings.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/core/WindowMessages.h"
#include "app/engine/TaskDriver.h"
#include "app/media/MediaFetch.h"
#include "platform/Files.h"
#include "platform/Messages.h"
#include "platform/Strings.h"
#include "platform/Sync.h"
#include "platform/UiHooks.h"

// Recursive because CheckHarvoTimeouts calls FirstPendingThumbnail, which locks again, while it
// already holds the lock.
std::recursive_mutex HarvoLock;
std::vector<TYoutubeSiteCategory> HarvoCategories;
std::vector<TFlvLinkInfo> FlvLinks;
TSyncStringList HarvoCrawlQueue;

namespace {

// Guards the two fetch pointers below. CheckHarvoTimeouts lets go of HarvoLock before it takes
// this one, so the two are not nested there; keep it so, since OnData takes HarvoLock during a
// running fetch.
std::mutex fetchLock;
TMediaFetch* crawlFetch = nullptr;
TMediaFetch* thumbFetch = nullptr;
// A stop flag stays set until the next batch of its phase clears it, so a batch can still see
// after its fetch has ended that it was stopped.
std::atomic<bool> crawlStopped{false}, thumbStopped{false};

void Post(UINT msg) {
  if (MainWindowHandle != 0) PostMessage(MainWindowHandle, msg, 0, 0);
}
void RepaintTree() { RequestRepaintView("FLVCateVST"); }
void RepaintItems() { RequestRepaintView("FlvFilesListVST"); }

// A fetch published for the stop command and the watchdog while this lives.
class TPublishedFetch {
 public:
  // The stop functions set the flag and look at the slot under the same lock. A stop thus either
  // finds this fetch in the slot or has set the flag before it is tested here, and cannot slip in
  // between.
  TPublishedFetch(TMediaFetch& f, TMediaFetch*& slot, std::atomic<bool>& stopped) : slot_(slot) {
    std::lock_guard<std::mutex> g(fetchLock);
    slot_ = &f;
    if (stopped) f.Stop();
  }
  // Emptying the slot under the lock keeps Stop and Expire from reaching a fetch that is gone.
  // This object must therefore end before the fetch it publishes.
  ~TPublishedFetch() {
    std::lock_guard<std::mutex> g(fetchLock);
    slot_ = nullptr;
  }
  TPublishedFetch(const TPublishedFetch&) = delete;
  TPublishedFetch& operator=(const TPublishedFetch&) = delete;

 private:
  TMediaFetch*& slot_;
};

void RunPublished(TMediaFetch& f, TMediaFetch*& slot, std::atomic<bool>& stopped) {
  TPublishedFetch published(f, slot, stopped);
  f.Run();
}

std::string LowerName(const pugi::xml_node& n) { return LowerCase(n.name()); }

}  // namespace

std::string HarvoFolder() { return IncludeTrailingPathDelimiter(DataFolder) + "Harvo/"; }
std::string HarvoImageFolder() { return HarvoFolder() + "images/"; }
std::string HarvoFeedFile(int category) { return HarvoFolder() + IntToStr(category); }
std::string HarvoThumbnailFile(int item) { return HarvoImageFolder() + IntToStr(item) + ".jpg"; }
std::string HarvoCategoryListFile() { return HarvoFolder() + "categories.opml"; }

namespace {

// Walks depth first and gives each outline its id before its children, so an id equals the 1-based
// index in the table. A group A holding feeds B and C, followed by a feed D, gives ids 1, 2, 3, 4
// with parents 0, 1, 1, 0. Outlines inside a feed are not visited.
void AddOutlines(const pugi::xml_node& parent, int32_t parentId, std::vector<TYoutubeSiteCategory>& out) {
  for (pugi::xml_node n : parent.children()) {
    if (LowerName(n) != "outline") continue;
    TYoutubeSiteCategory c;
    c.Id = static_cast<int32_t>(out.size()) + 1;
    c.ParentId = parentId;
    c.Name = Trim(n.attribute("text").value());
    if (c.Name.empty()) c.Name = Trim(n.attribute("title").value());
    c.FeedUrl = Trim(n.attribute("xmlUrl").value());
    c.IsFeed = c.FeedUrl.empty() ? 0 : 1;
    out.push_back(c);
    if (c.IsFeed == 0) AddOutlines(n, c.Id, out);
  }
}

std::atomic<bool> categoriesFetched{false};

}  // namespace

int LoadHarvoCategories(const std::string& fileName) {
  if (!FileExists(fileName)) return 0;
  pugi::xml_document doc;
  if (!doc.load_file(fileName.c_str())) return 0;
  const pugi::xml_node root = doc.document_element();
  if (LowerName(root) != "opml") return 0;
  // The table is built aside and moved in under the lock, so readers see the old or the new table,
  // and a list without outlines leaves the old one in place.
  std::vector<TYoutubeSiteCategory> table;
  for (pugi::xml_node body : root.children())
    if (LowerName(body) == "body") AddOutlines(body, 0, table);
  if (table.empty()) return 0;
  {
    std::lock_guard<std::recursive_mutex> g(HarvoLock);
    HarvoCategories = std::move(table);
  }
  RepaintTree();
  return static_cast<int>(HarvoCategories.size());
}

bool FetchHarvoCategories() {
  {
    std::lock_guard<std::recursive_mutex> g(HarvoLock);
    if (!HarvoCategories.empty() || Trim(CategoryListAddress).empty() || categoriesFetched) return false;
  }
  categoriesFetched = true;
  // The list is read as the first part of a crawl batch, whose stop it shares.
  crawlStopped = false;
  ForceDirectories(ExcludeTrailingPathDelimiter(HarvoFolder()));
  TMediaFetch f;
  f.URL = Trim(CategoryListAddress);
  f.File = HarvoCategoryListFile();
  f.UseProxy = true;
  RunPublished(f, crawlFetch, crawlStopped);
  // The file is parsed only after a complete download, and before it is deleted below.
  const bool loaded = f.Complete() && LoadHarvoCategories(f.File) > 0;
  DeleteFile(f.File);
  // A list that did not come is asked for again at the next crawl request.
  if (!loaded) categoriesFetched = false;
  return loaded;
}

int ParseHarvoFeed(int category, const std::string& fileName) {
  if (!FileExists(fileName)) return 0;
  pugi::xml_document doc;
  if (!doc.load_file(fileName.c_str())) return 0;
  const pugi::xml_node root = doc.document_element();
  if (LowerName(root) != "rss") return 0;
  // Held over the whole loop, so the indexes queued below match the positions the items get.
  std::lock_guard<std::recursive_mutex> g(HarvoLock);
  int added = 0;
  for (pugi::xml_node channel : root.children()) {
    if (LowerName(channel) != "channel") continue;
    for (pugi::xml_node item : channel.children()) {
      if (LowerName(item) != "item") continue;
      TFlvLinkInfo link;
      link.State = HarvoDownloadImmediately != 0 ? hcQueued : 0;
      // pugixml does not resolve namespaces, so the thumbnail element is matched with its prefix.
      // When an element occurs twice in an item, the later one wins.
      for (pugi::xml_node c : item.children()) {
        const std::string n = LowerName(c);
        if (n == "title") link.Title = Trim(c.text().get());
        else if (n == "link") link.Link = Trim(c.text().get());
        else if (n == "pubdate") link.PubDate = Trim(c.text().get());
        else if (n == "description") link.Description = Trim(c.text().get());
        else if (n == "media:thumbnail") link.ThumbnailUrl = Trim(c.attribute("url").value());
      }
      // The item keeps the category's name, not its index; an index outside the table leaves the
      // name empty.
      if (category > 0 && category <= static_cast<int>(HarvoCategories.size())) link.Category = HarvoCategory(category).Name;
      FlvLinks.push_back(std::move(link));
      ++added;
      // Counted after the push, so this is the new item's own 1-based index: with four items
      // present, the fifth is queued as "5".
      if (HarvoDownloadImmediately != 0) RobotQueue.Add(IntToStr(FlvLinkCount()));
    }
  }
  if (added > 0) RepaintItems();
  return added;
}

int FirstPendingThumbnail() {
  std::lock_guard<std::recursive_mutex> g(HarvoLock);
  for (int i = 1; i <= FlvLinkCount(); ++i)
    if (FlvLink(i).ThumbState == 0) return i;
  return 0;
}

// The category being crawled stays at the head of the queue until its outcome is known.
// CheckHarvoTimeouts relies on this to find it, and a retry is simply the next turn of the loop
// meeting the same head.
void HarvoCrawlBatch() {
  crawlStopped = false;
  ForceDirectories(ExcludeTrailingPathDelimiter(HarvoImageFolder()));
  while (!HarvoCrawlQueue.Empty() && !crawlStopped && !ProgramExiting) {
    int32_t i = 0;
    // An entry that is no number or lies outside the table is dropped, since leaving it at the
    // head would keep the loop turning on it.
    if (!TryStrToInt(Trim(HarvoCrawlQueue[0]), i) || i < 1 || i > static_cast<int>(HarvoCategories.size())) {
      HarvoCrawlQueue.Delete(0);
      continue;
    }
    TMediaFetch f;
    // Published before the category shows its crawl, so that the watchdog that sees the crawl
    // finds its request.
    std::optional<TPublishedFetch> published(std::in_place, f, crawlFetch, crawlStopped);
    {
      std::lock_guard<std::recursive_mutex> g(HarvoLock);
      TYoutubeSiteCategory& c = HarvoCategory(i);
      ++c.Attempts;
      c.State = hcCrawling;
      c.ContentLength = 0;
      c.Received = 0;
      // Set before any data arrives, so that the watchdog also counts the silence from the start
      // of the request.
      c.LastTick = GetTickCount64();
      f.URL = c.FeedUrl;
    }
    RepaintTree();
    f.File = HarvoFeedFile(i);
    f.UseProxy = true;
    // Looks the category up by index at each call instead of keeping a reference, which would
    // dangle if LoadHarvoCategories replaced the table during the download.
    f.OnData = [&] {
      std::lock_guard<std::recursive_mutex> g(HarvoLock);
      TYoutubeSiteCategory& c = HarvoCategory(i);
      c.ContentLength = f.ContentLength;
      c.Received = f.Received;
      c.LastTick = GetTickCount64();
      RepaintTree();
    };
    f.Run();
    // From here on no stop or timeout can reach the fetch.
    published.reset();
    uint8_t state;
    int attempts;
    {
      std::lock_guard<std::recursive_mutex> g(HarvoLock);
      TYoutubeSiteCategory& c = HarvoCategory(i);
      c.ContentLength = f.ContentLength;
      c.Received = f.Received;
      // A stop wins over a complete download: the category goes back to idle and its feed is not
      // parsed.
      c.State = crawlStopped ? hcIdle : (f.Complete() ? hcRead : hcFailed);
      state = c.State;
      attempts = c.Attempts;
    }
    // A short or failed feed is tried again, up to six attempts in all.
    if (!(state == hcFailed && !crawlStopped && attempts < kHarvoAttempts)) HarvoCrawlQueue.Delete(0);
    if (state == hcRead) {
      // The new items' thumbnails follow (each thumbnail batch asks for the next).
      if (ParseHarvoFeed(i, f.File) > 0) Post(WM_START_HARVO_PARSE);
      std::lock_guard<std::recursive_mutex> g(HarvoLock);
      HarvoCategory(i).Attempts = 0;
    }
    RepaintTree();
    DeleteFile(f.File);
    Post(WM_START_QUEUED_TASKS);
  }
}

// Handles one item and relies on the posted message for the next. With three pending items, three
// batches each post, and the fourth finds none, returns false and ends the chain.
bool HarvoThumbnailBatch() {
  thumbStopped = false;
  const int i = FirstPendingThumbnail();
  if (i == 0) return false;
  ForceDirectories(ExcludeTrailingPathDelimiter(HarvoImageFolder()));
  TMediaFetch f;
  {
    std::lock_guard<std::recursive_mutex> g(HarvoLock);
    f.URL = FlvLink(i).ThumbnailUrl;
    FlvLink(i).ThumbTick = GetTickCount64();
  }
  f.File = HarvoThumbnailFile(i);
  f.OnData = [&] {
    std::lock_guard<std::recursive_mutex> g(HarvoLock);
    FlvLink(i).ThumbTick = GetTickCount64();
  };
  // An item without a thumbnail address makes no request but is still marked as handled below.
  if (!f.URL.empty()) RunPublished(f, thumbFetch, thumbStopped);
  // A thumbnail that did not come whole leaves no picture behind.
  if (f.URL.empty() || !f.Complete()) DeleteFile(f.File);
  {
    std::lock_guard<std::recursive_mutex> g(HarvoLock);
    // State 2 is set whether or not a picture came; a failed item left at 0 would be found first
    // again and hold up those after it. After a stop the item stays pending.
    FlvLink(i).ThumbState = thumbStopped ? 0 : 2;
  }
  RepaintItems();
  if (!thumbStopped) Post(WM_START_HARVO_PARSE);
  return true;
}

// Decides what is stale under HarvoLock, then ends the requests under fetchLock.
bool CheckHarvoTimeouts(uint64_t nowTick) {
  bool crawlStale = false, thumbStale = false;
  {
    std::lock_guard<std::recursive_mutex> g(HarvoLock);
    int32_t i = 0;
    const std::vector<std::string> queue = HarvoCrawlQueue.Snapshot();
    if (!queue.empty() && TryStrToInt(Trim(queue[0]), i) && i >= 1 && i <= static_cast<int>(HarvoCategories.size())) {
      const TYoutubeSiteCategory& c = HarvoCategory(i);
      crawlStale = c.State == hcCrawling && ConnectionIsStale(c.LastTick, nowTick, GetDataTimeOut);
    }
    // The thumbnail being fetched is the first pending one, because its state stays 0 until its
    // batch ends. If none is being fetched, the slot is null and nothing is ended below.
    const int k = FirstPendingThumbnail();
    thumbStale = k > 0 && ConnectionIsStale(FlvLink(k).ThumbTick, nowTick, GetDataTimeOut);
  }
  bool ended = false;
  std::lock_guard<std::mutex> g(fetchLock);
  if (crawlStale && crawlFetch) ended = crawlFetch->Expire();
  // Expire stands first in the expression so that it runs even when the crawl was already ended.
  if (thumbStale && thumbFetch) ended = thumbFetch->Expire() || ended;
  return ended;
}

// Also ends the download of the category list, which is published in the same slot.
void StopHarvoCrawl() {
  std::lock_guard<std::mutex> g(fetchLock);
  crawlStopped = true;
  if (crawlFetch) crawlFetch->Stop();
}

void StopHarvoThumbnails() {
  std::lock_guard<std::mutex> g(fetchLock);
  thumbStopped = true;
  if (thumbFetch) thumbFetch->Stop();
}

// --- The worker -------------------------------------------------------------------------------

namespace {

// One thread per phase, sleeping between batches until a message resumes it.
class THarvoWorker {
 public:
  explicit THarvoWorker(bool (*batch)()) : batch_(batch) {}
  ~THarvoWorker() { Shutdown(); }
  // Starts the thread at the first call. Calls made while a batch runs fold into one: three of
  // them raise pending_ to 3, and Loop sets it to 0 before the single batch that follows.
  void Resume() {
    std::lock_guard<std::mutex> g(lock_);
    if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
    ++pending_;
    wake_.notify_one();
  }
  void Shutdown() {
    {
      std::lock_guard<std::mutex> g(lock_);
      quit_ = true;
      wake_.notify_one();
    }
    // Joined without the lock, which Loop needs in order to see quit_ and return. A running batch
    // is not interrupted here, so its request should be stopped beforehand.
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> g(lock_);
    // Reset so that a later Resume can start a new thread.
    quit_ = false;
    pending_ = 0;
    thread_ = std::thread();
  }

 private:
  void Loop() {
    std::unique_lock<std::mutex> g(lock_);
    for (;;) {
      // The predicate covers spurious wakeups and a Resume that came before the wait began.
      wake_.wait(g, [this] { return quit_ || pending_ > 0; });
      if (quit_) return;
      pending_ = 0;
      // Released during the batch so that Resume does not block for the length of a download.
      g.unlock();
      batch_();
      g.lock();
    }
  }
  bool (*batch_)();
  std::mutex lock_;
  std::condition_variable wake_;
  std::thread thread_;
  int pending_ = 0;
  bool quit_ = false;
};

bool CrawlBatch() {
  // Comes first because the crawl checks queue entries against the size of the category table.
  FetchHarvoCategories();
  HarvoCrawlBatch();
  return true;
}
// Defined after the tables and locks of the same source, so at exit the workers are destroyed, and
// their threads joined, before those go.
THarvoWorker crawlWorker(&CrawlBatch);
THarvoWorker thumbWorker(&HarvoThumbnailBatch);

}  // namespace

void ResumeHarvoCrawl() { crawlWorker.Resume(); }
void ResumeHarvoThumbnails() { thumbWorker.Resume(); }

// Both phases are stopped before either thread is joined; otherwise the join would wait for a
// download to run its course. Clearing categoriesFetched lets a later crawl ask for the list
// again.
void ShutdownHarvo() {
  categoriesFetched = false;
  StopHarvoCrawl();
  StopHarvoThumbnails();
  crawlWorker.Shutdown();
  thumbWorker.Shutdown();
}

// --- Hooks and texts --------------------------------------------------------------------------

namespace {
// Takes no lock itself: the callers hold HarvoLock over both this test and the access that follows
// it.
bool ValidFlvLink(int item) { return item >= 1 && item <= FlvLinkCount(); }
}  // namespace

int HarvoItemTaskIndex(int item) {
  std::lock_guard<std::recursive_mutex> g(HarvoLock);
  return ValidFlvLink(item) ? FlvLink(item).TaskIndex : 0;
}

// On false the three strings are left untouched.
bool HarvoItemLink(int item, std::string& url, std::string& title, std::string& description) {
  std::lock_guard<std::recursive_mutex> g(HarvoLock);
  if (!ValidFlvLink(item) || Trim(FlvLink(item).Link).empty()) return false;
  url = Trim(FlvLink(item).Link);
  title = FlvLink(item).Title;
  description = FlvLink(item).Description;
  return true;
}

// Each hook locks for itself and passes over an index outside the table, which FlvLink would
// answer with an exception.
void InstallVideoRobotTaskHooks() {
  TaskModelHooks.RobotItemCategory = [](int item) {
    std::lock_guard<std::recursive_mutex> g(HarvoLock);
    return ValidFlvLink(item) ? FlvLink(item).Category : std::string();
  };
  TaskModelHooks.SetRobotItemTaskIndex = [](int item, int task) {
    std::lock_guard<std::recursive_mutex> g(HarvoLock);
    if (ValidFlvLink(item)) FlvLink(item).TaskIndex = task;
  };
  TaskModelHooks.SetRobotItemState = [](int item, int state) {
    {
      std::lock_guard<std::recursive_mutex> g(HarvoLock);
      if (ValidFlvLink(item)) FlvLink(item).State = static_cast<uint8_t>(state);
    }
    RepaintItems();
  };
}

// A category at its second try with 300 of 1200 bytes reads "Try 2, Crawling (25%)". Without a
// known length the byte count is shown, which also avoids a division by zero.
std::string HarvoCategoryStateText(const TYoutubeSiteCategory& c) {
  switch (c.State) {
    case hcCrawling: {
      const std::string progress = c.ContentLength > 0 ? IntToStr(static_cast<int>(c.Received * 100 / c.ContentLength)) + "%"
                                                       : IntToStr(c.Received);
      return "Try " + IntToStr(c.Attempts) + ", Crawling (" + progress + ")";
    }
    case hcRead: return "Get Flv Files";
    case hcFailed: return "Error";
    case hcQueued: return "Queue";
    default: return "";
  }
}
