/*
 * Builds the podcast page, three views that a tab bar at the bottom switches between: the tree of
 * subscribed feeds and their episodes, the list of finished episodes, and the podcast directory.
 * The tree's model stores just task indices and episode numbers and reads its texts from the task
 * records when a cell is asked for. Menu commands turn the selection into nodes of task index and
 * episode number and hand these to the podcast functions of the core. Changes come back through
 * PodcastViewHooks.EpisodesChanged, which refills the lists and restores the selection. The
 * constructor creates the widgets and menus without content, so FillAll has to run before there
 * are tabs or rows. While the page shows, a one-second timer keeps the displayed texts and the
 * finished list up to date.
 */
#include "app/ui/feeds/PodcastPage.h"

#include <QAbstractItemModel>
#include <QActionGroup>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "app/core/PodcastPublic.h"
#include "app/core/Settings.h"
#include "app/core/TaskStore.h"
#include "app/core/TaskView.h"
#include "app/ui/feeds/UPodcastInfoWin.h"
#include "app/ui/feeds/UPodcastPropertiesWin.h"
#include "app/ui/feeds/UPodcastPropertyWin.h"
#include "app/ui/main/TaskCommands.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/UiHooks.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The rows of PodcastListVST: a top-level row per feed and a child per shown episode, computed
// from the task records when asked.
constexpr quintptr kFeedRow = 0;

}  // namespace

// An index carries its place in the tree in internalId: 0 for a feed row, the feed's row plus 1
// for an episode. The third episode of the second feed thus has row 2 and internalId 2, and its
// parent is row 1 with internalId 0. The plus 1 keeps the episodes of the first feed apart from
// the feed rows.
class TPodcastListModel : public QAbstractItemModel {
 public:
  using QAbstractItemModel::QAbstractItemModel;

  // Takes a new snapshot of the feeds and their shown episodes. The reset invalidates the view's
  // indexes and drops its selection and expansion, so callers restore these: FillPodcastTree the
  // expansion, RefreshPodcastList the selection as well.
  void Refill() {
    beginResetModel();
    feeds_ = PodcastFeedTasks();
    episodes_.clear();
    for (int f : feeds_) episodes_.push_back(PodcastShownEpisodes(f));
    endResetModel();
  }
  // Episode 0 in the result means the feed itself; episodes are numbered from 1. TaskIndex is the
  // feed's task in both cases, not the task that downloads the episode.
  TPodcastNode NodeOf(const QModelIndex& i) const {
    if (!i.isValid()) return {};
    if (i.internalId() == kFeedRow) return {feeds_[i.row()], 0};
    const size_t f = i.internalId() - 1;
    return {feeds_[f], episodes_[f][i.row()]};
  }
  // The reverse of NodeOf, found by searching the snapshot. The result is invalid when the feed is
  // gone or the episode is not among the shown ones, so callers test it before use.
  QModelIndex IndexOf(const TPodcastNode& n) const {
    for (size_t k = 0; k < feeds_.size(); ++k) {
      if (feeds_[k] != n.TaskIndex) continue;
      if (n.Episode == 0) return index(static_cast<int>(k), 0);
      const auto& e = episodes_[k];
      const auto it = std::find(e.begin(), e.end(), n.Episode);
      if (it != e.end()) return index(static_cast<int>(it - e.begin()), 0, index(static_cast<int>(k), 0));
    }
    return {};
  }

  // Rows outside the snapshot give an invalid index, which is what lets NodeOf use the row and
  // internalId without further range checks. Episodes have no children.
  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override {
    if (row < 0 || column < 0 || column >= pcColumnCount) return {};
    if (!parent.isValid()) return row < static_cast<int>(feeds_.size()) ? createIndex(row, column, kFeedRow) : QModelIndex();
    if (parent.internalId() != kFeedRow) return {};
    if (row >= static_cast<int>(episodes_[parent.row()].size())) return {};
    return createIndex(row, column, static_cast<quintptr>(parent.row()) + 1);
  }
  // The parent is given in column 0 because the children hang on that column alone; rowCount
  // answers 0 for the others.
  QModelIndex parent(const QModelIndex& i) const override {
    if (!i.isValid() || i.internalId() == kFeedRow) return {};
    return createIndex(static_cast<int>(i.internalId() - 1), 0, kFeedRow);
  }
  int rowCount(const QModelIndex& parent = {}) const override {
    if (!parent.isValid()) return static_cast<int>(feeds_.size());
    if (parent.internalId() != kFeedRow || parent.column() != 0) return 0;
    return static_cast<int>(episodes_[parent.row()].size());
  }
  int columnCount(const QModelIndex& = {}) const override { return pcColumnCount; }
  // The texts are read from the records at each call, so a changed task needs a repaint of its row
  // and no refill. Once ProgramExiting is set the records are no longer touched.
  QVariant data(const QModelIndex& i, int role) const override {
    if (!i.isValid() || ProgramExiting) return {};
    const TPodcastNode n = NodeOf(i);
    if (role == Qt::DisplayRole) return Q(PodcastColumnText(n, i.column()));
    if (role == Qt::ToolTipRole) return Q(PodcastNodeHint(n));
    if (role == Qt::ForegroundRole && n.Episode > 0) {
      const DownTaskInfo& t = Task(n.TaskIndex);
      // The episode number dates from the last Refill while Episodes is read now, so the number is
      // checked against the present size first. Episode 3 is Episodes[2]. Episodes whose ItemState
      // is not 2 are drawn in the palette's disabled text colour.
      if (n.Episode <= static_cast<int>(t.Episodes.size()) && t.Episodes[n.Episode - 1].ItemState != 2)
        return QApplication::palette().color(QPalette::Disabled, QPalette::Text);
    }
    return {};
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    // The section number indexes this table directly, so the names must stay in the order of the
    // pc columns, with one for each of them.
    static const char* const kNames[] = {"Podcast", "Status", "Schedule", "Time", "Release Date",
                                         "Description", "URL", "PodDateTime"};
    if (o != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= pcColumnCount) return {};
    return QString(kNames[section]);
  }

 private:
  // Task indices of the feeds, in row order.
  std::vector<int> feeds_;
  // Runs parallel to feeds_: episodes_[k] holds the shown episode numbers, counted from 1, of the
  // feed feeds_[k].
  std::vector<std::vector<int>> episodes_;
};

TPodcastPage::TPodcastPage(QWidget* parent) : QWidget(parent) {
  setObjectName("PodcastPanel");
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  PodcastViews = new QStackedWidget(this);

  PodcastListVST = new QTreeView(PodcastViews);
  PodcastListVST->setObjectName("PodcastListVST");
  PodcastListModel = new TPodcastListModel(PodcastListVST);
  // The model has to be set before selectionModel() is connected below, since setModel gives the
  // view a new selection model.
  PodcastListVST->setModel(PodcastListModel);
  PodcastListVST->setSelectionMode(QAbstractItemView::ExtendedSelection);
  PodcastListVST->setSelectionBehavior(QAbstractItemView::SelectRows);
  PodcastListVST->setUniformRowHeights(true);
  PodcastListVST->setContextMenuPolicy(Qt::CustomContextMenu);
  // One width per pc column; a new column needs an entry here and a name in headerData.
  const int widths[] = {260, 220, 30, 80, 100, 200, 130, 80};
  for (int c = 0; c < pcColumnCount; ++c) PodcastListVST->setColumnWidth(c, widths[c]);
  PodcastListVST->setColumnHidden(pcUrl, true);
  PodcastListVST->setColumnHidden(pcPodDateTime, true);

  FinishedEpisodesList = new QTreeWidget(PodcastViews);
  FinishedEpisodesList->setObjectName("FinishedEpisodesList");
  FinishedEpisodesList->setRootIsDecorated(false);
  FinishedEpisodesList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FinishedEpisodesList->setHeaderLabels({"Podcast", "Time", "Size", "Date", "ArrayID"});
  const int fw[] = {330, 80, 80, 150, 0};
  for (int c = 0; c < 5; ++c) FinishedEpisodesList->setColumnWidth(c, fw[c]);
  // The hidden column carries the task index as text. Sorting moves whole rows, so the index stays
  // with its episode, and FirstSelectedFinishedTask reads it back from there.
  FinishedEpisodesList->setColumnHidden(4, true);
  FinishedEpisodesList->setSortingEnabled(true);
  FinishedEpisodesList->setContextMenuPolicy(Qt::CustomContextMenu);

  PodcastDirectoryPanel = new QSplitter(Qt::Horizontal, PodcastViews);
  PodcastDirectoryPanel->setObjectName("PodcastDirectoryPanel");
  PodcastCategoryVST = new QTreeWidget(PodcastDirectoryPanel);
  PodcastCategoryVST->setObjectName("PodcastCategoryVST");
  PodcastCategoryVST->setHeaderLabels({"Categoory"});
  PodcastCategoryVST->setRootIsDecorated(false);
  PodcastItemsVST = new QTreeWidget(PodcastDirectoryPanel);
  PodcastItemsVST->setObjectName("PodcastItemsVST");
  PodcastItemsVST->setHeaderLabels({"Title", "Description"});
  PodcastItemsVST->setRootIsDecorated(false);
  PodcastItemsVST->setColumnWidth(0, 160);
  PodcastItemsVST->setColumnWidth(1, 500);
  PodcastItemsVST->setSelectionMode(QAbstractItemView::ExtendedSelection);
  PodcastItemsVST->setContextMenuPolicy(Qt::CustomContextMenu);

  PodcastViews->addWidget(PodcastListVST);
  PodcastViews->addWidget(FinishedEpisodesList);
  PodcastViews->addWidget(PodcastDirectoryPanel);
  root->addWidget(PodcastViews, 1);
  PodTabSet = new QTabBar(this);
  PodTabSet->setObjectName("PodTabSet");
  PodTabSet->setShape(QTabBar::RoundedSouth);
  root->addWidget(PodTabSet);
  PodcastPropertyWin = new TPodcastPropertyWin(this);
  BuildMenus();

  connect(PodTabSet, &QTabBar::currentChanged, this, &TPodcastPage::PodTabSetChange);
  // The actions are enabled or disabled for the present selection before the menu opens.
  connect(PodcastListVST, &QTreeView::customContextMenuRequested, this, [this](const QPoint& p) {
    PMPodcastManagerPopup();
    PMPodcastManager->popup(PodcastListVST->viewport()->mapToGlobal(p));
  });
  connect(PodcastListVST, &QTreeView::doubleClicked, this, &TPodcastPage::PodcastListVSTDblClick);
  connect(PodcastListVST->header(), &QHeaderView::sectionClicked, this, &TPodcastPage::PodcastListVSTColumnClick);
  connect(PodcastListVST->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TPodcastPage::PodcastListVSTChange);
  // The open state is kept in the feed's task record, from which FillPodcastTree opens the node
  // again after a model reset.
  connect(PodcastListVST, &QTreeView::expanded, this, [this](const QModelIndex& i) {
    const TPodcastNode n = PodcastListModel->NodeOf(i);
    if (ValidTaskIndex(n.TaskIndex)) Task(n.TaskIndex).NodeExpanded = 1;
  });
  connect(PodcastListVST, &QTreeView::collapsed, this, [this](const QModelIndex& i) {
    const TPodcastNode n = PodcastListModel->NodeOf(i);
    if (ValidTaskIndex(n.TaskIndex)) Task(n.TaskIndex).NodeExpanded = 0;
    // The collapsed feed becomes the whole selection, so episodes that are now hidden do not stay
    // selected for the menu commands.
    PodcastListVST->selectionModel()->select(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  });
  connect(FinishedEpisodesList, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    PMenuFinishedEpisodesListPopup();
    PMenuFinishedEpisodesList->popup(FinishedEpisodesList->viewport()->mapToGlobal(p));
  });
  connect(FinishedEpisodesList, &QTreeWidget::itemDoubleClicked, this, &TPodcastPage::FinishedEpisodesListDblClick);
  // The signal may come without an item, hence the test. The stored number is the category's
  // position in PodcastDirectory plus 1, while FillPodcastItemsTree wants the category's Id.
  connect(PodcastCategoryVST, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (item) FillPodcastItemsTree(PodcastDirectory[item->data(0, Qt::UserRole).toInt() - 1].Id);
  });
  connect(PodcastItemsVST, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    const size_t n = SelectedDirectoryFeeds().size();
    PMenuPrePodcastProperties->setEnabled(n == 1);
    PMenuAddtoSubscribedPodcast->setEnabled(n > 0);
    PMPrePodcastList->popup(PodcastItemsVST->viewport()->mapToGlobal(p));
  });

  // The hook captures this page, so the destructor has to clear it. Its argument is not used: the
  // whole list is rebuilt whichever feed changed.
  PodcastViewHooks.EpisodesChanged = [this](int) { RefreshPodcastList(); };
  // The timer is only set up here; showEvent starts it and hideEvent stops it, so a hidden page
  // does no periodic work.
  repaintTimer_.setInterval(1000);
  connect(&repaintTimer_, &QTimer::timeout, this, &TPodcastPage::RepaintTimerTimer);
}

void TPodcastPage::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  repaintTimer_.start();
}

void TPodcastPage::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  repaintTimer_.stop();
}

void TPodcastPage::RepaintTimerTimer() {
  // Only the shown rows whose cells now read differently are repainted.
  podcastRows_.RepaintChanged(*PodcastListVST);
  // The finished list is refilled only when the number of matching rows differs from the number
  // last filled in; 5 shown and 6 found leads to a refill. On other ticks the list keeps its
  // selection and scroll position. Date() is taken anew each time, so the rows are always computed
  // for the current day.
  if (FinishedEpisodeRows(FinishedEpisodeFilter, Date(), episodeTasks_).size() != finishedShown_)
    FillFinishedEpisodesList();
}

TPodcastPage::~TPodcastPage() { PodcastViewHooks.EpisodesChanged = nullptr; }

// Creates the three context menus. The enabled states are not set here but each time a menu is
// about to open.
void TPodcastPage::BuildMenus() {
  PMPodcastManager = new QMenu(this);
  auto add = [this](QMenu* m, const char* caption, void (TPodcastPage::*fn)()) {
    QAction* a = m->addAction(caption);
    connect(a, &QAction::triggered, this, fn);
    return a;
  };
  PMenuPodcastAdd = add(PMPodcastManager, "Add", &TPodcastPage::PMenuPodcastAddClick);
  PMenuPodcastDelete = add(PMPodcastManager, "Delete", &TPodcastPage::PMenuPodcastDeleteClick);
  PMenuPodcastProperties = add(PMPodcastManager, "Properties", &TPodcastPage::PMenuPodcastPropertiesClick);
  PMPodcastManager->addSeparator();
  PMenuUpdatepodcast = add(PMPodcastManager, "Update podcast", &TPodcastPage::PMenuUpdatepodcastClick);
  PMenuPodcastGet = add(PMPodcastManager, "Get the episode", &TPodcastPage::PMenuPodcastGetClick);
  PMenuPodcastReGet = add(PMPodcastManager, "Renew the episode", &TPodcastPage::PMenuPodcastReGetClick);
  PMenuPodcastStop = add(PMPodcastManager, "Stop", &TPodcastPage::PMenuPodcastStopClick);
  PMPodcastManager->addSeparator();
  PMenuPodcateFullExpand = add(PMPodcastManager, "Full Expand", &TPodcastPage::PMenuPodcateFullExpandClick);
  PMenuPodcateFullCollapse = add(PMPodcastManager, "Full Collapse", &TPodcastPage::PMenuPodcateFullCollapseClick);
  PMPodcastManager->addSeparator();
  PMenuShowdescribtion = add(PMPodcastManager, "Show description", &TPodcastPage::PMenuShowdescribtionClick);
  PMenuPodcastGoto = add(PMPodcastManager, "Show in download category", &TPodcastPage::PMenuPodcastGotoClick);
  PMenuPodcastOpenContainingFolder =
      add(PMPodcastManager, "Open Containing Folder", &TPodcastPage::PMenuPodcastOpenContainingFolderClick);

  PMenuFinishedEpisodesList = new QMenu(this);
  PMenuFinishedShowinPodcast =
      add(PMenuFinishedEpisodesList, "Show in Podcast", &TPodcastPage::PMenuFinishedShowinPodcastClick);
  PMenuFinishedEpisodesList->addSeparator();
  // The group is exclusive, so checking one filter unchecks the one before.
  auto* group = new QActionGroup(this);
  const char* const filters[] = {"Show Finished Episodes(All)", "Show Finished Episodes(Today)",
                                 "Show Finished Episodes(Yesterday)", "Show Finished Episodes(Last week)"};
  // The position k is at once the value stored in FinishedEpisodeFilter and the index into
  // FinishedFilterItems, so the captions must keep the order of the filter values.
  for (int k = 0; k < 4; ++k) {
    QAction* a = PMenuFinishedEpisodesList->addAction(filters[k]);
    a->setCheckable(true);
    group->addAction(a);
    connect(a, &QAction::triggered, this, [this, k] { SetFinishedEpisodeFilter(static_cast<uint8_t>(k)); });
    FinishedFilterItems.push_back(a);
  }
  PMenuFinishedEpisodesList->addSeparator();
  PMenuFinishedOpenContainingFolder =
      add(PMenuFinishedEpisodesList, "Open Containing Folder", &TPodcastPage::PMenuFinishedOpenContainingFolderClick);

  PMPrePodcastList = new QMenu(this);
  PMenuPrePodcastProperties = add(PMPrePodcastList, "Properties", &TPodcastPage::PMenuPrePodcastPropertiesClick);
  PMenuAddtoSubscribedPodcast =
      add(PMPrePodcastList, "Add to Subscribed Podcast List", &TPodcastPage::PMenuAddtoSubscribedPodcastClick);
}

// Loads the directory, fills the views and builds the tabs anew, ending on the subscribed list.
// The finished list must be filled before the tabs are added, because the caption of the second
// tab takes its count from that list.
void TPodcastPage::FillAll() {
  PodcastDirectoryCount = 0;
  InitPodcastDirectory();
  FillPodcastDirectoryTree();
  FillPodcastTree();
  FillFinishedEpisodesList();
  PodcastViews->setCurrentWidget(PodcastListVST);
  // Removing and adding tabs changes the current index and would call PodTabSetChange in between.
  // With the signals blocked, the first view has to be made current by hand, as the line above
  // does.
  QSignalBlocker b(PodTabSet);
  while (PodTabSet->count() > 0) PodTabSet->removeTab(0);
  PodTabSet->addTab("Subscribed Podcast List");
  PodTabSet->addTab(Q(FinishedEpisodesCaption(FinishedEpisodeFilter, FinishedEpisodesList->topLevelItemCount())));
  PodTabSet->addTab("Podcast Directory");
  PodTabSet->setCurrentIndex(0);
  // A tab bar that gets its tabs while its page is hidden does not ask its layout for room:
  // without this it keeps the height it had without tabs (none).
  PodTabSet->updateGeometry();
}

// PodcastDirectory holds categories and feeds in one list: entries of Kind 0 are shown here, those
// of Kind 1 in PodcastItemsVST.
void TPodcastPage::FillPodcastDirectoryTree() {
  PodcastCategoryVST->clear();
  for (size_t k = 0; k < PodcastDirectory.size(); ++k) {
    if (PodcastDirectory[k].Kind != 0) continue;
    auto* item = new QTreeWidgetItem(PodcastCategoryVST, {Q(Trim(PodcastDirectory[k].Name))});
    // The position is stored counted from 1, so PodcastDirectory[0] is kept as 1 and readers
    // subtract 1.
    item->setData(0, Qt::UserRole, static_cast<int>(k + 1));
  }
}

// Shows the feeds whose ParentId equals categoryId, which is a category's Id and not its position
// in PodcastDirectory.
void TPodcastPage::FillPodcastItemsTree(int categoryId) {
  PodcastItemsVST->clear();
  for (size_t k = 0; k < PodcastDirectory.size(); ++k) {
    const TPodcastCategory& c = PodcastDirectory[k];
    if (c.Kind != 1 || c.ParentId != categoryId) continue;
    auto* item = new QTreeWidgetItem(PodcastItemsVST, {Q(Trim(c.Name)), Q(Trim(c.Description))});
    item->setData(0, Qt::UserRole, static_cast<int>(k + 1));
  }
}

// After the reset all nodes are closed, so the feeds whose record says open are expanded again.
// The expanded signal then writes the same flag back, which changes nothing.
void TPodcastPage::FillPodcastTree() {
  PodcastListModel->Refill();
  for (int r = 0; r < PodcastListModel->rowCount(); ++r) {
    const QModelIndex i = PodcastListModel->index(r, 0);
    const TPodcastNode n = PodcastListModel->NodeOf(i);
    if (Task(n.TaskIndex).NodeExpanded != 0) PodcastListVST->expand(i);
  }
}

// The selection is saved as nodes because model indexes do not survive the reset. Nodes that are
// no longer in the list are dropped from it.
void TPodcastPage::RefreshPodcastList() {
  const std::vector<TPodcastNode> selected = SelectedNodes();
  FillPodcastTree();
  for (const TPodcastNode& n : selected) {
    const QModelIndex i = PodcastListModel->IndexOf(n);
    // Select adds to the selection instead of replacing it, so several rows can be restored one
    // after the other.
    if (i.isValid()) PodcastListVST->selectionModel()->select(i, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  FillFinishedEpisodesList();
}

void TPodcastPage::FillFinishedEpisodesList() {
  // Sorting is off during the fill, otherwise the tree would place each new row in sorted order as
  // it is added.
  FinishedEpisodesList->setSortingEnabled(false);
  FinishedEpisodesList->clear();
  // A fill walks the whole list again.
  episodeTasks_.Reset();
  const std::vector<TFinishedEpisodeRow> rows = FinishedEpisodeRows(FinishedEpisodeFilter, Date(), episodeTasks_);
  finishedShown_ = rows.size();
  for (const TFinishedEpisodeRow& r : rows) {
    new QTreeWidgetItem(FinishedEpisodesList,
                        {Q(r.Caption), Q(r.Time), Q(r.Size), Q(r.Date), QString::number(r.TaskIndex)});
  }
  FinishedEpisodesList->setSortingEnabled(true);
  // Each fill sorts by the Date column again, in the direction the header shows.
  FinishedEpisodesList->sortByColumn(3, FinishedEpisodesList->header()->sortIndicatorOrder());
  // FillAll fills this list before the tabs exist, so there may be no caption to update yet.
  if (PodTabSet->count() > 1)
    PodTabSet->setTabText(1, Q(FinishedEpisodesCaption(FinishedEpisodeFilter, static_cast<int>(rows.size()))));
  // setChecked does not emit triggered, so marking the filter does not start another fill.
  if (FinishedEpisodeFilter < FinishedFilterItems.size()) FinishedFilterItems[FinishedEpisodeFilter]->setChecked(true);
}

// Returns the selection in tree order, whatever order the rows were selected in; commands that use
// a single node rely on this to get the topmost one.
std::vector<TPodcastNode> TPodcastPage::SelectedNodes() const {
  std::vector<TPodcastNode> out;
  QModelIndexList rows = PodcastListVST->selectionModel()->selectedRows();
  // Rows are compared by feed row first, then by a key that is 0 for the feed itself and the row
  // plus 1 for an episode. The feed in row 1 has the key (1, 0) and its first episode (1, 1), so a
  // feed comes before its own episodes.
  std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) {
    const QModelIndex pa = a.parent().isValid() ? a.parent() : a, pb = b.parent().isValid() ? b.parent() : b;
    if (pa.row() != pb.row()) return pa.row() < pb.row();
    return (a.parent().isValid() ? a.row() + 1 : 0) < (b.parent().isValid() ? b.row() + 1 : 0);
  });
  for (const QModelIndex& i : rows) out.push_back(PodcastListModel->NodeOf(i));
  return out;
}

// Opens the subscription dialog with presets and returns whether it was accepted. The same window
// also edits existing feeds, so TaskIndex and IsEdit are set to 0 here to mark a new one. The list
// is refreshed after a cancelled dialog too.
bool TPodcastPage::Subscribe(const std::string& url, const std::string& name, const std::string& description) {
  PodcastPropertyWin->PresetUrl = url;
  PodcastPropertyWin->PresetName = name;
  PodcastPropertyWin->PresetDescription = description;
  PodcastPropertyWin->TaskIndex = 0;
  PodcastPropertyWin->IsEdit = 0;
  PodcastPropertyWin->ShowModal();
  RefreshPodcastList();
  return PodcastPropertyWin->Accepted != 0;
}

void TPodcastPage::PMenuPodcastAddClick() { Subscribe("", "", ""); }

void TPodcastPage::PMenuPodcastDeleteClick() {
  if (MessageBox(0, "Are you sure to delete?", "", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  DeletePodcastNodes(SelectedNodes());
  RefreshPodcastList();
}

// Acts on the topmost selected node: a feed opens the editing dialog, an episode its description.
// A feed selected together with its own episodes counts as the feed, because SelectedNodes puts it
// first.
void TPodcastPage::PMenuPodcastPropertiesClick() {
  const std::vector<TPodcastNode> nodes = SelectedNodes();
  if (nodes.empty() || !ValidTaskIndex(nodes[0].TaskIndex)) return;
  if (nodes[0].Episode == 0) {
    PodcastPropertyWin->TaskIndex = nodes[0].TaskIndex;
    PodcastPropertyWin->IsEdit = 1;
    PodcastPropertyWin->ShowModal();
    RefreshPodcastList();
  } else {
    PMenuShowdescribtionClick();
  }
}

void TPodcastPage::PMenuUpdatepodcastClick() { UpdatePodcastFeeds(SelectedNodes()); }
void TPodcastPage::PMenuPodcastGetClick() { GetPodcastEpisodes(SelectedNodes()); }

void TPodcastPage::PMenuPodcastReGetClick() {
  if (MessageBox(0, "If you renew the episode, the old data will be lost, do you continue?", "",
                 MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  RenewPodcastEpisodes(SelectedNodes());
}

void TPodcastPage::PMenuPodcastStopClick() { StopPodcastNodes(SelectedNodes()); }
void TPodcastPage::PMenuPodcateFullExpandClick() { PodcastListVST->expandAll(); }
void TPodcastPage::PMenuPodcateFullCollapseClick() { PodcastListVST->collapseAll(); }

// Shows the first selected episode and skips feeds; with only feeds selected nothing happens. The
// window is created on first use as a child of the page, found again by findChild and reused for
// later episodes.
void TPodcastPage::PMenuShowdescribtionClick() {
  for (const TPodcastNode& n : SelectedNodes()) {
    if (n.Episode == 0) continue;
    auto* win = findChild<TPodcastInfoWin*>();
    if (!win) win = new TPodcastInfoWin(this);
    win->ShowEpisode(n.TaskIndex, n.Episode);
    return;
  }
}

void TPodcastPage::PMenuPodcastGotoClick() {
  for (const TPodcastNode& n : SelectedNodes()) {
    if (n.Episode == 0) continue;
    // EpisodeTaskIndex gives the episode's own download task, in contrast to n.TaskIndex, which is
    // the feed's. With 0 there is nothing to locate, and later selected episodes are not tried.
    if (const int i = EpisodeTaskIndex(n.TaskIndex, n.Episode)) LocateTask(i, 0, 0);
    return;
  }
}

void TPodcastPage::PMenuPodcastOpenContainingFolderClick() {
  for (const TPodcastNode& n : SelectedNodes()) {
    if (n.Episode == 0) continue;
    if (const int i = EpisodeTaskIndex(n.TaskIndex, n.Episode)) ShellExplore(Task(i).LocalFile);
    return;
  }
}

void TPodcastPage::PMPodcastManagerPopup() {
  const std::vector<TPodcastNode> nodes = SelectedNodes();
  bool feed = false, episode = false;
  // The conditional picks which flag to set, so a mixed selection sets both: one feed and two
  // episodes enable the feed commands as well as the episode commands.
  for (const TPodcastNode& n : nodes) (n.Episode == 0 ? feed : episode) = true;
  PMenuPodcastDelete->setEnabled(!nodes.empty());
  PMenuPodcastProperties->setEnabled(!nodes.empty());
  PMenuUpdatepodcast->setEnabled(feed);
  PMenuPodcastGet->setEnabled(episode);
  PMenuPodcastReGet->setEnabled(episode);
  PMenuPodcastStop->setEnabled(!nodes.empty());
  PMenuShowdescribtion->setEnabled(episode);
  PMenuPodcastGoto->setEnabled(episode);
  PMenuPodcastOpenContainingFolder->setEnabled(episode);
}

// Opens the file of the topmost selected episode once its task is finished. Feeds are left to the
// tree's own double-click handling.
void TPodcastPage::PodcastListVSTDblClick() {
  const std::vector<TPodcastNode> nodes = SelectedNodes();
  if (nodes.empty() || nodes[0].Episode == 0) return;
  const int i = EpisodeTaskIndex(nodes[0].TaskIndex, nodes[0].Episode);
  if (i > 0 && Task(i).State == tsFinished) ShellOpen(Task(i).LocalFile);
}

void TPodcastPage::PodcastListVSTColumnClick(int column) {
  if (column != pcSchedule || (QApplication::keyboardModifiers() & (Qt::ShiftModifier | Qt::ControlModifier))) return;
  for (const TPodcastNode& n : SelectedNodes()) {
    if (n.Episode != 0) continue;
    TogglePodcastScheduledCheck(n.TaskIndex);
    return;
  }
}

// CurrentTaskIndex names a task only while exactly one row is selected, and is 0 for none or
// several. For an episode it is the feed's task, since a node's TaskIndex always refers to the
// feed.
void TPodcastPage::PodcastListVSTChange() {
  const std::vector<TPodcastNode> nodes = SelectedNodes();
  CurrentTaskIndex = nodes.size() == 1 ? nodes[0].TaskIndex : 0;
}

void TPodcastPage::SetFinishedEpisodeFilter(uint8_t filter) {
  FinishedEpisodeFilter = filter;
  FillFinishedEpisodesList();
}

// Gives a task only when exactly one row is selected, otherwise 0. The index is checked again
// because it was written when the list was filled and the task records may have changed since.
int TPodcastPage::FirstSelectedFinishedTask() const {
  const QList<QTreeWidgetItem*> items = FinishedEpisodesList->selectedItems();
  if (items.size() != 1) return 0;
  const int i = items[0]->text(4).toInt();
  return ValidTaskIndex(i) ? i : 0;
}

void TPodcastPage::PMenuFinishedShowinPodcastClick() {
  if (const int i = FirstSelectedFinishedTask()) ShowTaskInPodcastPage(i);
}

void TPodcastPage::FinishedEpisodesListDblClick() {
  const int i = FirstSelectedFinishedTask();
  if (i == 0) return;
  // The record of a finished episode can outlast its file, so the file is looked for before it is
  // opened.
  if (!FileExists(Task(i).LocalFile)) {
    ShowMessage("Can not find the episode local file");
    return;
  }
  ShellOpen(Task(i).LocalFile);
}

void TPodcastPage::PMenuFinishedOpenContainingFolderClick() {
  if (const int i = FirstSelectedFinishedTask()) ShellExplore(Task(i).LocalFile);
}

void TPodcastPage::PMenuFinishedEpisodesListPopup() {
  const bool one = FinishedEpisodesList->selectedItems().size() == 1;
  PMenuFinishedShowinPodcast->setEnabled(one);
  PMenuFinishedOpenContainingFolder->setEnabled(one);
}

// The results are positions in PodcastDirectory counted from 1, as FillPodcastItemsTree stored
// them; position 4 is PodcastDirectory[3].
std::vector<int> TPodcastPage::SelectedDirectoryFeeds() const {
  std::vector<int> out;
  for (QTreeWidgetItem* item : PodcastItemsVST->selectedItems()) out.push_back(item->data(0, Qt::UserRole).toInt());
  return out;
}

void TPodcastPage::PMenuPrePodcastPropertiesClick() {
  const std::vector<int> feeds = SelectedDirectoryFeeds();
  if (feeds.size() != 1) return;
  TPodcastPropertiesWin win(this);
  // The window passes back a position counted from 1 and learns from the result whether the
  // subscription was accepted.
  win.ShowEntry(feeds[0], [this](int k) {
    const TPodcastCategory& c = PodcastDirectory[k - 1];
    return Subscribe(c.Url, c.Name, c.Description);
  });
}

void TPodcastPage::PMenuAddtoSubscribedPodcastClick() {
  const std::vector<int> feeds = SelectedDirectoryFeeds();
  if (feeds.empty()) return;
  const TPodcastCategory& c = PodcastDirectory[feeds[0] - 1];
  Subscribe(c.Url, c.Name, c.Description);
}

// The indices follow the order in which FillAll adds the tabs. The last branch takes index 2 and
// also -1, which a tab bar reports when it has no tabs.
void TPodcastPage::PodTabSetChange(int index) {
  if (index == 0)
    PodcastViews->setCurrentWidget(PodcastListVST);
  else if (index == 1)
    PodcastViews->setCurrentWidget(FinishedEpisodesList);
  else
    PodcastViews->setCurrentWidget(PodcastDirectoryPanel);
}

// Selects the row of a podcast task and switches to the subscribed list. Tasks whose CategoryText
// is not "16" are ignored without changing the page.
void TPodcastPage::ShowTaskInPodcastPage(int taskIndex) {
  if (taskIndex < 1 || !ValidTaskIndex(taskIndex) || Task(taskIndex).CategoryText != "16") return;
  const DownTaskInfo& t = Task(taskIndex);
  PodcastListVST->clearSelection();
  QModelIndex target;
  // A task with a SourceTaskId is an episode of the feed with that id; one without is a feed
  // itself. For SourceTaskId 40 and TaskId 57, the feed with id 40 is searched for the shown
  // episode whose ItemTaskId is 57; if that is episode 3, the row wanted is the one for {feed, 3}.
  if (t.SourceTaskId != 0) {
    const int feed = TaskIndexById(t.SourceTaskId);
    for (int k : PodcastShownEpisodes(feed)) {
      if (Task(feed).Episodes[k - 1].ItemTaskId == t.TaskId) {
        target = PodcastListModel->IndexOf({feed, k});
        break;
      }
    }
  } else {
    target = PodcastListModel->IndexOf({taskIndex, 0});
  }
  // When the episode is not shown there is no row to select; the selection then stays empty and
  // the page still changes to the list.
  if (target.isValid()) {
    PodcastListVST->selectionModel()->select(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // scrollTo also expands the feed when the episode lies under a closed node.
    PodcastListVST->scrollTo(target);
  }
  // Changing the tab runs PodTabSetChange, which makes the tree the visible view before it gets
  // the focus.
  PodTabSet->setCurrentIndex(0);
  PodcastListVST->setFocus();
}
