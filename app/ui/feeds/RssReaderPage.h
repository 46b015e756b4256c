// The RSS reader page: the tree of groups and feeds (RssReaderCateVST) beside the items of the
// chosen feed (RssFeedsItemsVST), and below them the chosen item's title and description. The
// description is feed text: it shows without scripts and loads nothing; the title's link opens
// in the user's browser, and only when it is an http or https address. The main window shows the
// page in place of the task list while the "RSS Reader" category is chosen.
#pragma once

#include <QWidget>

#include <set>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;
class TAddRssFeedWin;
class TAddRssGroupWin;
class TRssItemsModel;
class TSafeTextBrowser;

class TRssReaderPage : public QWidget {
  Q_OBJECT

 public:
  explicit TRssReaderPage(QWidget* parent = nullptr);
  ~TRssReaderPage() override;

  // Rebuilds the category tree (the root record is made when the list is empty).
  void FillRssFeedTree();
  void AddRssChildNodes(int parentId, QTreeWidgetItem* parentNode);
  // Adds the feed's items that are not deleted to the item list.
  void FillRssItemList(int feedIndex);

  void PMenuRssReaderCateVSTPopup();
  void PMenuAddRssFeedClick();
  void PMenuRssAddCategoryClick();
  void PMenuRssCatePropertiesClick();
  void Start2Click();
  void RssReaderCateVSTChange();
  void RssFeedsItemsVSTChange();
  void LabelRssItemTitleClick();

  // The record index of the selected node; 0 without one.
  int SelectedRecord() const;
  // The item indexes of the selected rows.
  std::vector<int> SelectedItems() const;

  QWidget* RssReaderTopPanel = nullptr;
  QLineEdit* EditAddress = nullptr;
  QTreeWidget* RssReaderCateVST = nullptr;
  QTreeView* RssFeedsItemsVST = nullptr;
  TRssItemsModel* RssItemsModel = nullptr;
  QWidget* RssTitlePanel = nullptr;
  QLabel* LabelRssItemFeed = nullptr;
  QLabel* LabelRssItemTitle = nullptr;
  TSafeTextBrowser* RssFeedItemDesc = nullptr;

  QMenu* PMenuRssReaderCateVST = nullptr;
  QAction* PMenuAddRssFeed = nullptr;
  QAction* PMenuRssAddCategory = nullptr;
  QAction* PMenuDeleteRssCate = nullptr;
  QAction* PMenuRssCateProperties = nullptr;
  QAction* Start2 = nullptr;
  QAction* Stop2 = nullptr;

  TAddRssGroupWin* AddRssGroupWin = nullptr;
  TAddRssFeedWin* AddRssFeedWin = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowNewRecord(int index);
  // "Feed: " and the chosen feed's name, with how its latest refresh went when that says something.
  void ShowFeedLabel(int index);
  std::set<int> shown_;  // the records the tree filling has shown
};
