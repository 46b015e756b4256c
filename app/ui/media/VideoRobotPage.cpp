#include "app/ui/media/VideoRobotPage.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>
#include <functional>

#include "app/core/ProgramStart.h"
#include "app/core/Settings.h"
#include "app/core/SizeTexts.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/core/TaskView.h"
#include "app/core/WindowMessages.h"
#include "app/media/VideoRobot.h"
#include "platform/Files.h"
#include "platform/Messages.h"
#include "platform/Process.h"
#include "platform/Strings.h"
#include "platform/UiHooks.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

void Post(UINT msg) {
  if (MainWindowHandle != 0) PostMessage(MainWindowHandle, msg, 0, 0);
}

std::string AmountText(int64_t n) { return n < 1024 ? IntToStr(n) : ByteAmountText(n, ""); }

// The item's task, 0 when it has none (or it is gone).
int ItemTask(int item) {
  std::lock_guard<std::recursive_mutex> g(HarvoLock);
  if (item < 1 || item > FlvLinkCount()) return 0;
  const int t = FlvLink(item).TaskIndex;
  return ValidTaskIndex(t) ? t : 0;
}

int NodeIndex(const QTreeWidgetItem* n) { return n ? n->data(0, Qt::UserRole).toInt() : 0; }

}  // namespace

int HarvoCategoryImageIndex(uint8_t state) {
  switch (state) {
    case hcCrawling: return 5;
    case hcRead: return 8;
    case hcFailed: return 4;
    case hcQueued: return 30;
    default: return -1;
  }
}

std::string RobotItemSizeText(int item) {
  const int t = ItemTask(item);
  if (t == 0 || Task(t).FileSize.Load() <= 0) return "";
  return AmountText(Task(t).FileSize.Load());
}

std::string RobotItemStatusText(int item) {
  const int t = ItemTask(item);
  if (t == 0 || Task(t).FileSize.Load() <= 0) return "";
  return AmountText(Task(t).DownloadedSize.Load()) + " (" + IntToStr(Task(t).Percent.Load()) + "%)";
}

TRobotTree::TRobotTree(TVideoRobotPage* page, bool categories)
    : QTreeWidget(page), page_(page), categories_(categories) {}

void TRobotTree::paintEvent(QPaintEvent* e) {
  // Texts that did not change are not set again, so this paints once.
  if (categories_)
    page_->RefreshCategories();
  else
    page_->RefreshItems();
  QTreeWidget::paintEvent(e);
}

TVideoRobotPage::TVideoRobotPage(QWidget* parent) : QWidget(parent) {
  setObjectName("VideoRobotPage");
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  auto* buttons = new QHBoxLayout;
  ButtCrawSelectedCategory = new QPushButton("Crawl", this);
  ButtCrawSelectedCategory->setObjectName("ButtCrawSelectedCategory");
  ButtStopPrasing = new QPushButton("Stop", this);
  ButtStopPrasing->setObjectName("ButtStopPrasing");
  buttons->addWidget(ButtCrawSelectedCategory);
  buttons->addWidget(ButtStopPrasing);
  buttons->addStretch(1);
  root->addLayout(buttons);

  auto* split = new QSplitter(Qt::Horizontal, this);
  FLVCateVST = new TRobotTree(this, true);
  FLVCateVST->setObjectName("FLVCateVST");
  FLVCateVST->setHeaderLabels({"Category", "Status"});
  FLVCateVST->setContextMenuPolicy(Qt::ActionsContextMenu);
  SelectAll1 = new QAction("Select All", FLVCateVST);
  SelectAll1->setObjectName("SelectAll1");
  UnselectAll1 = new QAction("Unselect All", FLVCateVST);
  UnselectAll1->setObjectName("UnselectAll1");
  FLVCateVST->addAction(SelectAll1);
  FLVCateVST->addAction(UnselectAll1);
  split->addWidget(FLVCateVST);

  auto* right = new QWidget(split);
  auto* rl = new QVBoxLayout(right);
  rl->setContentsMargins(0, 0, 0, 0);
  FlvFilesListVST = new TRobotTree(this, false);
  FlvFilesListVST->setObjectName("FlvFilesListVST");
  FlvFilesListVST->setRootIsDecorated(false);
  FlvFilesListVST->setHeaderLabels({"Title", "Category", "Size", "Status"});
  const int widths[] = {180, 100, 80, 100};
  for (int k = 0; k < 4; ++k) FlvFilesListVST->header()->resizeSection(k, widths[k]);
  FlvFilesListVST->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FlvFilesListVST->setSelectionBehavior(QAbstractItemView::SelectRows);
  FlvFilesListVST->setContextMenuPolicy(Qt::CustomContextMenu);
  rl->addWidget(FlvFilesListVST, 1);
  FlvImagesPanel = new QWidget(right);
  FlvImagesPanel->setObjectName("FlvImagesPanel");
  auto* il = new QHBoxLayout(FlvImagesPanel);
  FlvImage = new QLabel(FlvImagesPanel);
  FlvImage->setObjectName("FlvImage");
  il->addWidget(FlvImage);
  FlvImagesPanel->hide();
  rl->addWidget(FlvImagesPanel);
  split->addWidget(right);
  split->setStretchFactor(1, 1);
  root->addWidget(split, 1);

  auto* menu = new QMenu(this);
  menu->setObjectName("PMenuFlvFileList");
  auto item = [&](QAction*& a, const char* name, const char* caption, void (TVideoRobotPage::*fn)()) {
    a = menu->addAction(caption);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, fn);
  };
  item(PMenuFlvFilesStart, "PMenuFlvFilesStart", "Start", &TVideoRobotPage::PMenuFlvFilesStartClick);
  item(PMenuFlvFilesStop, "PMenuFlvFilesStop", "Stop", &TVideoRobotPage::PMenuFlvFilesStopClick);
  menu->addSeparator();
  item(DownloadAllFlv1, "DownloadAllFlv1", "Download All", &TVideoRobotPage::DownloadAllFlv1Click);
  item(StopSelectedDownloading1, "StopSelectedDownloading1", "Stop All Downloading",
       &TVideoRobotPage::StopSelectedDownloading1Click);
  menu->addSeparator();
  item(PMenuHarvoOpenContainingFolder, "PMenuHarvoOpenContainingFolder", "Open Containing Folder",
       &TVideoRobotPage::PMenuHarvoOpenContainingFolderClick);
  item(ShowinDownload1, "ShowinDownload1", "Show in Download", &TVideoRobotPage::ShowinDownload1Click);
  item(CopyURL1, "CopyURL1", "Copy URL", &TVideoRobotPage::CopyURL1Click);
  connect(menu, &QMenu::aboutToShow, this, &TVideoRobotPage::PMenuFlvFileListPopup);
  connect(FlvFilesListVST, &QWidget::customContextMenuRequested, this,
          [this, menu](const QPoint& at) { menu->exec(FlvFilesListVST->viewport()->mapToGlobal(at)); });

  connect(ButtCrawSelectedCategory, &QPushButton::clicked, this, &TVideoRobotPage::ButtCrawSelectedCategoryClick);
  connect(ButtStopPrasing, &QPushButton::clicked, this, &TVideoRobotPage::ButtStopPrasingClick);
  connect(SelectAll1, &QAction::triggered, this, &TVideoRobotPage::SelectAll1Click);
  connect(UnselectAll1, &QAction::triggered, this, &TVideoRobotPage::UnselectAll1Click);
  connect(FlvFilesListVST, &QTreeWidget::itemDoubleClicked, this, [this] { FlvFilesListVSTDblClick(); });
  connect(FlvFilesListVST, &QTreeWidget::itemSelectionChanged, this, &TVideoRobotPage::FlvFilesListVSTChange);
  FillHarvoTree();
}

// --- The category tree ----------------------------------------------------------------------------

void TVideoRobotPage::ShowCategoryState(QTreeWidgetItem* node, const TYoutubeSiteCategory& c) {
  node->setText(1, Q(HarvoCategoryStateText(c)));
  if (c.IsFeed == 0 || !ImageList2) return;
  const int image = HarvoCategoryImageIndex(c.State);
  const QIcon icon = image >= 0 && image < static_cast<int>(ImageList2->size())
                         ? (*ImageList2)[static_cast<size_t>(image)]
                         : QIcon();
  if (node->icon(0).cacheKey() != icon.cacheKey()) node->setIcon(0, icon);
}

void TVideoRobotPage::FillHarvoTree() {
  FLVCateVST->clear();
  std::lock_guard<std::recursive_mutex> g(HarvoLock);
  const int n = static_cast<int>(HarvoCategories.size());
  // Children by their parent's id, each group once (a cycle of ids adds nothing twice).
  std::vector<bool> placed(static_cast<size_t>(n) + 1, false);
  std::function<void(QTreeWidgetItem*, int)> add = [&](QTreeWidgetItem* parent, int i) {
    if (placed[static_cast<size_t>(i)]) return;
    placed[static_cast<size_t>(i)] = true;
    const TYoutubeSiteCategory& c = HarvoCategory(i);
    auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(FLVCateVST);
    node->setText(0, Q(c.Name));
    ShowCategoryState(node, c);
    node->setData(0, Qt::UserRole, i);
    node->setFlags(node->flags() & ~Qt::ItemIsUserCheckable);
    if (c.IsFeed != 0) {
      node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
      node->setCheckState(0, Qt::Unchecked);
      return;
    }
    for (int k = 1; k <= n; ++k)
      if (HarvoCategory(k).ParentId == c.Id && k != i) add(node, k);
  };
  for (int i = 1; i <= n; ++i)
    if (HarvoCategory(i).ParentId == 0) add(nullptr, i);
  if (FLVCateVST->topLevelItemCount() > 0) FLVCateVST->expandRecursively(FLVCateVST->model()->index(0, 0));
  categoriesShown_ = n;
}

void TVideoRobotPage::RefreshCategories() {
  int n;
  {
    std::lock_guard<std::recursive_mutex> g(HarvoLock);
    n = static_cast<int>(HarvoCategories.size());
  }
  if (n != categoriesShown_) {
    FillHarvoTree();
    return;
  }
  std::lock_guard<std::recursive_mutex> g(HarvoLock);
  for (QTreeWidgetItemIterator it(FLVCateVST); *it; ++it) {
    const int i = NodeIndex(*it);
    if (i >= 1 && i <= n) ShowCategoryState(*it, HarvoCategory(i));
  }
}

void TVideoRobotPage::CheckAllFeeds(bool on) {
  for (QTreeWidgetItemIterator it(FLVCateVST); *it; ++it)
    if ((*it)->flags() & Qt::ItemIsUserCheckable) (*it)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
}

void TVideoRobotPage::SelectAll1Click() { CheckAllFeeds(true); }
void TVideoRobotPage::UnselectAll1Click() { CheckAllFeeds(false); }

void TVideoRobotPage::ButtCrawSelectedCategoryClick() {
  {
    std::lock_guard<std::recursive_mutex> g(HarvoLock);
    // Without categories and without the list that brings them there is nothing to crawl.
    if (HarvoCategories.empty() && Trim(CategoryListAddress).empty()) {
      MessageBox(0, kHarvoNoCategoryListText, "", MB_OK | MB_ICONINFORMATION);
      return;
    }
    const int n = static_cast<int>(HarvoCategories.size());
    for (QTreeWidgetItemIterator it(FLVCateVST); *it; ++it) {
      const int i = NodeIndex(*it);
      if (i < 1 || i > n || (*it)->checkState(0) != Qt::Checked) continue;
      TYoutubeSiteCategory& c = HarvoCategory(i);
      if (c.IsFeed == 0 || (c.State != hcIdle && c.State != hcFailed)) continue;
      c.Attempts = 0;
      c.State = hcQueued;
      HarvoCrawlQueue.Add(IntToStr(i));
    }
  }
  RefreshCategories();
  Post(WM_START_HARVO_CRAWL);
}

void TVideoRobotPage::ButtStopPrasingClick() {
  {
    std::lock_guard<std::recursive_mutex> g(HarvoLock);
    for (const std::string& e : HarvoCrawlQueue.Snapshot()) {
      int32_t i = 0;
      if (!TryStrToInt(Trim(e), i) || i < 1 || i > static_cast<int>(HarvoCategories.size())) continue;
      if (HarvoCategory(i).State != hcCrawling) HarvoCategory(i).State = hcIdle;
    }
    HarvoCrawlQueue.Clear();
  }
  // The category being crawled: its request ends, and the crawl settles it.
  StopHarvoCrawl();
  RefreshCategories();
  Post(WM_STOP_HARVO_PARSE);
}

// --- The item list --------------------------------------------------------------------------------

void TVideoRobotPage::RefreshItems() {
  std::vector<TFlvLinkInfo> items;
  {
    std::lock_guard<std::recursive_mutex> g(HarvoLock);
    items = FlvLinks;
  }
  const int shown = FlvFilesListVST->topLevelItemCount();
  for (int i = shown + 1; i <= static_cast<int>(items.size()); ++i) {
    auto* node = new QTreeWidgetItem(FlvFilesListVST);
    node->setData(0, Qt::UserRole, i);
  }
  for (int k = 0; k < FlvFilesListVST->topLevelItemCount(); ++k) {
    QTreeWidgetItem* node = FlvFilesListVST->topLevelItem(k);
    const int i = NodeIndex(node);
    if (i < 1 || i > static_cast<int>(items.size())) continue;
    const TFlvLinkInfo& l = items[static_cast<size_t>(i - 1)];
    node->setText(0, Q(l.Title));
    node->setText(1, Q(l.Category));
    node->setText(2, Q(RobotItemSizeText(i)));
    node->setText(3, Q(RobotItemStatusText(i)));
  }
}

std::vector<int> TVideoRobotPage::SelectedItems() const {
  std::vector<int> out;
  for (int k = 0; k < FlvFilesListVST->topLevelItemCount(); ++k)
    if (FlvFilesListVST->topLevelItem(k)->isSelected()) out.push_back(NodeIndex(FlvFilesListVST->topLevelItem(k)));
  return out;
}

bool TVideoRobotPage::QueueItems(const std::vector<int>& items) {
  bool changed = false;
  std::lock_guard<std::recursive_mutex> g(HarvoLock);
  for (int i : items) {
    if (i < 1 || i > FlvLinkCount()) continue;
    TFlvLinkInfo& l = FlvLink(i);
    if (l.State != 0 && l.State != tsError) continue;
    l.State = hcQueued;
    RobotQueue.Add(IntToStr(i));
    changed = true;
  }
  return changed;
}

void TVideoRobotPage::StopItems(const std::vector<int>& items) {
  std::vector<int> running;
  {
    std::lock_guard<std::recursive_mutex> g(HarvoLock);
    for (int i : items) {
      if (i < 1 || i > FlvLinkCount()) continue;
      TFlvLinkInfo& l = FlvLink(i);
      if (l.State == hcQueued) {
        l.State = 0;
        RobotQueue.RemoveAll(IntToStr(i));
      }
      const int t = l.TaskIndex;
      if (ValidTaskIndex(t) && Task(t).State == tsRunning) running.push_back(t);
    }
  }
  // RequestStopTask sets the task's StopRequested and asks every connection to stop.
  for (int t : running) RequestStopTask(t, 0);
  RefreshItems();
}

void TVideoRobotPage::PMenuFlvFilesStartClick() {
  if (QueueItems(SelectedItems())) {
    RefreshItems();
    Post(WM_START_QUEUED_TASKS);
  }
}

void TVideoRobotPage::DownloadAllFlv1Click() {
  std::vector<int> all;
  for (int i = 1; i <= FlvLinkCount(); ++i) all.push_back(i);
  if (QueueItems(all)) {
    RefreshItems();
    Post(WM_START_QUEUED_TASKS);
  }
}

void TVideoRobotPage::PMenuFlvFilesStopClick() { StopItems(SelectedItems()); }

void TVideoRobotPage::StopSelectedDownloading1Click() {
  std::vector<int> all;
  for (int i = 1; i <= FlvLinkCount(); ++i) all.push_back(i);
  StopItems(all);
}

void TVideoRobotPage::FlvFilesListVSTDblClick() {
  const std::vector<int> sel = SelectedItems();
  if (sel.empty()) return;
  const int t = ItemTask(sel.front());
  if (t == 0 || Task(t).State != tsFinished || !FileExists(Task(t).LocalFile)) return;
  // The file is handed to the desktop as one argument, never through a shell.
  ShellOpen(Task(t).LocalFile);
}

void TVideoRobotPage::FlvFilesListVSTChange() {
  const std::vector<int> sel = SelectedItems();
  if (sel.empty()) return;
  const int i = sel.front();
  uint8_t thumb;
  {
    std::lock_guard<std::recursive_mutex> g(HarvoLock);
    if (i < 1 || i > FlvLinkCount()) return;
    thumb = FlvLink(i).ThumbState;
  }
  const std::string file = HarvoThumbnailFile(i);
  if (thumb == 2 && FileExists(file)) FlvImage->setPixmap(QPixmap(Q(file)));
}

void TVideoRobotPage::PMenuHarvoOpenContainingFolderClick() {
  const std::vector<int> sel = SelectedItems();
  const int t = sel.empty() ? 0 : ItemTask(sel.front());
  const std::string folder = t > 0 ? ExtractFileDir(Task(t).LocalFile) : std::string();
  if (!folder.empty() && DirectoryExists(folder))
    ShellExplore(folder);
  else
    ShellExplore("");
}

void TVideoRobotPage::ShowinDownload1Click() {
  const std::vector<int> sel = SelectedItems();
  if (sel.empty()) return;
  const int i = sel.front();
  std::lock_guard<std::recursive_mutex> g(HarvoLock);
  if (i < 1 || i > FlvLinkCount()) return;
  const TFlvLinkInfo& l = FlvLink(i);
  if (l.State == tsRunning && l.TaskIndex > 0) LocateTask(l.TaskIndex, 0, 0);
}

void TVideoRobotPage::CopyURL1Click() {
  std::string text;
  {
    std::lock_guard<std::recursive_mutex> g(HarvoLock);
    for (int i : SelectedItems()) {
      if (i < 1 || i > FlvLinkCount()) continue;
      if (!text.empty()) text += "\r\n";
      text += FlvLink(i).Link;
    }
  }
  SetClipboardText(Trim(text));
}

void TVideoRobotPage::PMenuFlvFileListPopup() {
  const std::vector<int> sel = SelectedItems();
  const bool any = !sel.empty();
  PMenuFlvFilesStart->setEnabled(any);
  PMenuFlvFilesStop->setEnabled(any);
  CopyURL1->setEnabled(any);
  const int t = any ? ItemTask(sel.front()) : 0;
  PMenuHarvoOpenContainingFolder->setEnabled(any);
  ShowinDownload1->setEnabled(t > 0 && Task(t).State == tsRunning);
  DownloadAllFlv1->setEnabled(FlvLinkCount() > 0);
  StopSelectedDownloading1->setEnabled(FlvLinkCount() > 0);
}

bool TVideoRobotPage::ShowInHarvo(int taskIndex) {
  RefreshItems();
  for (int k = 0; k < FlvFilesListVST->topLevelItemCount(); ++k) {
    QTreeWidgetItem* node = FlvFilesListVST->topLevelItem(k);
    if (ItemTask(NodeIndex(node)) != taskIndex || taskIndex <= 0) continue;
    FlvFilesListVST->clearSelection();
    node->setSelected(true);
    FlvFilesListVST->scrollToItem(node);
    FlvFilesListVST->setCurrentItem(node);
    return true;
  }
  return false;
}
