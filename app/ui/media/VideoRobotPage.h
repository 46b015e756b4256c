// The video robot's page: the category tree (feeds with check boxes, their crawl state) and the
// item list (title, category, the size and progress of the item's task), with the commands that
// crawl categories, queue items for download, stop them and open their files.
//
// The robot's worker threads change the tables; the page reads them when it paints, so that a
// repaint request of "FLVCateVST" or "FlvFilesListVST" shows the new texts and rows.
#pragma once

#include <QIcon>
#include <QLabel>
#include <QTreeWidget>
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

class QAction;
class QPushButton;
class TVideoRobotPage;
struct TYoutubeSiteCategory;

// What "Crawl" says when the robot has no categories and no address to read them from.
inline constexpr const char* kHarvoNoCategoryListText =
    "The video robot has no categories: the address of its category list is not set "
    "(\"vk.ini\" [Harvo] CategoryListAddress).";

// A tree that brings its texts up to date from the robot's tables before it paints.
class TRobotTree : public QTreeWidget {
 public:
  TRobotTree(TVideoRobotPage* page, bool categories);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  TVideoRobotPage* page_;
  bool categories_;
};

class TVideoRobotPage : public QWidget {
  Q_OBJECT
 public:
  explicit TVideoRobotPage(QWidget* parent = nullptr);

  // Rebuilds the category tree from the table: roots are the categories without a parent, a
  // group holds its children, a feed has a check box; the first node is expanded fully.
  void FillHarvoTree();
  // Brings the texts of both trees up to date, adds the rows of new items and rebuilds the
  // category tree when the table changed size.
  void RefreshCategories();
  void RefreshItems();

  // The 1-based indexes of the selected items, in list order.
  std::vector<int> SelectedItems() const;
  // Selects the item made into the task and shows it (the task menu's "Show in the robot").
  bool ShowInHarvo(int taskIndex);

  void ButtCrawSelectedCategoryClick();
  void ButtStopPrasingClick();
  void PMenuFlvFilesStartClick();
  void DownloadAllFlv1Click();
  void PMenuFlvFilesStopClick();
  void StopSelectedDownloading1Click();
  void FlvFilesListVSTDblClick();
  void FlvFilesListVSTChange();
  void PMenuHarvoOpenContainingFolderClick();
  void ShowinDownload1Click();
  void SelectAll1Click();
  void UnselectAll1Click();
  void CopyURL1Click();
  void PMenuFlvFileListPopup();

  // The main window's picture list (ImageList2): the feeds show their state by it; may stay null.
  const std::vector<QIcon>* ImageList2 = nullptr;

  TRobotTree* FLVCateVST = nullptr;
  TRobotTree* FlvFilesListVST = nullptr;
  QPushButton* ButtCrawSelectedCategory = nullptr;
  QPushButton* ButtStopPrasing = nullptr;
  QWidget* FlvImagesPanel = nullptr;
  QLabel* FlvImage = nullptr;
  QAction* PMenuFlvFilesStart = nullptr;
  QAction* PMenuFlvFilesStop = nullptr;
  QAction* DownloadAllFlv1 = nullptr;
  QAction* StopSelectedDownloading1 = nullptr;
  QAction* PMenuHarvoOpenContainingFolder = nullptr;
  QAction* ShowinDownload1 = nullptr;
  QAction* CopyURL1 = nullptr;
  QAction* SelectAll1 = nullptr;
  QAction* UnselectAll1 = nullptr;

 private:
  // Items in state 0 or 3 of the list are queued (state 5); true when any changed.
  bool QueueItems(const std::vector<int>& items);
  void StopItems(const std::vector<int>& items);
  void CheckAllFeeds(bool on);
  void ShowCategoryState(QTreeWidgetItem* node, const TYoutubeSiteCategory& c);
  int categoriesShown_ = -1;
};

// The picture of a feed in the category tree by its state (0 none: -1; 1: 5, 2: 8, 3: 4, 5: 30).
int HarvoCategoryImageIndex(uint8_t state);

// "Size" and "Status" of an item's task: the size in bytes below 1024, else "%0.2f" with K, M or
// G; the received bytes likewise with " (" + percent + "%)"; both empty without a task or size.
std::string RobotItemSizeText(int item);
std::string RobotItemStatusText(int item);
