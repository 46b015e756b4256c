// The podcast page of the main window (page 2): the subscribed list with its episodes, the
// finished episodes and the podcast directory, one above the other, chosen by the tabs of
// PodTabSet. The page draws; what its commands do is app/core/PodcastCommands.
#pragma once

#include <QTimer>
#include <QWidget>

#include <vector>

#include "app/core/PodcastCommands.h"
#include "app/ui/main/RowRepaint.h"

class QAction;
class QMenu;
class QSplitter;
class QStackedWidget;
class QTabBar;
class QTreeView;
class QTreeWidget;
class TPodcastListModel;
class TPodcastPropertyWin;

class TPodcastPage : public QWidget {
  Q_OBJECT

 public:
  explicit TPodcastPage(QWidget* parent = nullptr);
  ~TPodcastPage() override;

  // The show handler's part: the directory, the subscribed list and the finished list are filled,
  // the two tabs set and the subscribed list brought to the front.
  void FillAll();

  // Filling (the page's part of UPodcastPublic).
  void FillPodcastDirectoryTree();
  void FillPodcastItemsTree(int categoryId);
  void FillPodcastTree();
  void FillFinishedEpisodesList();
  void ShowTaskInPodcastPage(int taskIndex);

  // Commands of PMPodcastManager.
  void PMenuPodcastAddClick();
  void PMenuPodcastDeleteClick();
  void PMenuPodcastPropertiesClick();
  void PMenuUpdatepodcastClick();
  void PMenuPodcastGetClick();
  void PMenuPodcastReGetClick();
  void PMenuPodcastStopClick();
  void PMenuPodcateFullExpandClick();
  void PMenuPodcateFullCollapseClick();
  void PMenuShowdescribtionClick();
  void PMenuPodcastGotoClick();
  void PMenuPodcastOpenContainingFolderClick();
  void PMPodcastManagerPopup();
  void PodcastListVSTDblClick();
  void PodcastListVSTColumnClick(int column);
  void PodcastListVSTChange();
  // Commands of PMenuFinishedEpisodesList.
  void SetFinishedEpisodeFilter(uint8_t filter);
  void PMenuFinishedShowinPodcastClick();
  void FinishedEpisodesListDblClick();
  void PMenuFinishedOpenContainingFolderClick();
  void PMenuFinishedEpisodesListPopup();
  // The directory.
  void PMenuPrePodcastPropertiesClick();
  void PMenuAddtoSubscribedPodcastClick();
  void PodTabSetChange(int index);

  // The selected nodes of the subscribed list, in list order.
  std::vector<TPodcastNode> SelectedNodes() const;
  // Repaints after changes made elsewhere (the feed reader, the engine's state changes).
  void RefreshPodcastList();

  uint8_t FinishedEpisodeFilter = 0;

  QStackedWidget* PodcastViews = nullptr;
  QTreeView* PodcastListVST = nullptr;
  TPodcastListModel* PodcastListModel = nullptr;
  QTreeWidget* FinishedEpisodesList = nullptr;
  QSplitter* PodcastDirectoryPanel = nullptr;
  QTreeWidget* PodcastCategoryVST = nullptr;
  QTreeWidget* PodcastItemsVST = nullptr;
  QTabBar* PodTabSet = nullptr;

  QMenu* PMPodcastManager = nullptr;
  QAction* PMenuPodcastAdd = nullptr;
  QAction* PMenuPodcastDelete = nullptr;
  QAction* PMenuPodcastProperties = nullptr;
  QAction* PMenuUpdatepodcast = nullptr;
  QAction* PMenuPodcastGet = nullptr;
  QAction* PMenuPodcastReGet = nullptr;
  QAction* PMenuPodcastStop = nullptr;
  QAction* PMenuPodcateFullExpand = nullptr;
  QAction* PMenuPodcateFullCollapse = nullptr;
  QAction* PMenuShowdescribtion = nullptr;
  QAction* PMenuPodcastGoto = nullptr;
  QAction* PMenuPodcastOpenContainingFolder = nullptr;

  QMenu* PMenuFinishedEpisodesList = nullptr;
  QAction* PMenuFinishedShowinPodcast = nullptr;
  std::vector<QAction*> FinishedFilterItems;
  QAction* PMenuFinishedOpenContainingFolder = nullptr;

  QMenu* PMPrePodcastList = nullptr;
  QAction* PMenuPrePodcastProperties = nullptr;
  QAction* PMenuAddtoSubscribedPodcast = nullptr;

  TPodcastPropertyWin* PodcastPropertyWin = nullptr;

  // The page's tick (each second while it shows): the shown rows whose texts changed are
  // repainted, and the finished list is filled again when its count changed.
  void RepaintTimerTimer();

 protected:
  // While the page shows, its progress texts and the finished list follow the tasks.
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  QTimer repaintTimer_;
  // What the shown rows of the podcast list showed at the last tick.
  TRowRepaint podcastRows_;
  size_t finishedShown_ = 0;
  // The episode tasks that the finished list is filled from and checked against each second.
  TEpisodeTasks episodeTasks_;
  void BuildMenus();
  // Opens the subscription dialog; true when it was accepted.
  bool Subscribe(const std::string& url, const std::string& name, const std::string& description);
  int FirstSelectedFinishedTask() const;
  std::vector<int> SelectedDirectoryFeeds() const;
};
