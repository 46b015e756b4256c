/*
 * Shows the feed records as a tree, the items of the chosen feed as a table and the current item's
 * description below it. Choosing a tree node stores its record number in CurrentRssFeed and
 * refills the item model; a change of row then finds the item in RssFeeds through that same
 * number. Record and item numbers count from 1, so 0 means none and the vectors are read at number
 * minus one. The model holds item numbers, not texts, so they must belong to CurrentRssFeed.
 * RssViewHooks.ItemsChanged carries changes of a feed back into tree and table.
 */
#include "app/ui/feeds/RssReaderPage.h"

#include <QAbstractTableModel>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QSplitter>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/core/RssFeeds.h"
#include "app/core/TaskStore.h"
#include "app/ui/feeds/SafeTextBrowser.h"
#include "app/ui/feeds/UAddRssFeedWin.h"
#include "app/ui/feeds/UAddRssGroupWin.h"

namespace {

// The bytes are taken as UTF-8.
QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// The items of the chosen feed, computed from its record when asked (a feed may hold thousands).
class TRssItemsModel : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;

  // The model reset makes the view drop its selection and current row along with the rows.
  void Clear() {
    beginResetModel();
    feed_ = 0;
    items_.clear();
    endResetModel();
  }
  // Appends to what is already listed, so a caller that wants a fresh list calls Clear first;
  // otherwise the same items would show twice.
  void Add(int feed, const std::vector<int>& items) {
    beginResetModel();
    feed_ = feed;
    items_.insert(items_.end(), items.begin(), items.end());
    endResetModel();
  }
  // Turns a view row into a 1-based item number, or 0 for a row outside the list. With items_
  // holding 5, 3, 1, row 2 gives 1, which data() reads as Items[0].
  int ItemAt(int row) const { return row >= 0 && row < static_cast<int>(items_.size()) ? items_[row] : 0; }

  // The list is flat: a valid parent has no rows, so the tree view finds nothing to nest under an
  // item.
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
  }
  int columnCount(const QModelIndex& = {}) const override { return 4; }
  // The feed comes from CurrentRssFeed at the moment of the call. Both numbers are checked against
  // the present vector sizes each time, because the records can change while the view still holds
  // older item numbers; a number out of range gives an empty cell.
  QVariant data(const QModelIndex& i, int role) const override {
    if (role != Qt::DisplayRole || ProgramExiting || CurrentRssFeed < 1) return {};
    const int item = ItemAt(i.row());
    if (item < 1 || CurrentRssFeed > static_cast<int>(RssFeeds.size())) return {};
    const TRssFeedInfo& f = RssFeeds[CurrentRssFeed - 1];
    if (item > static_cast<int>(f.Items.size())) return {};
    const TRssDetailInfo& d = f.Items[item - 1];
    switch (i.column()) {
      case 0: return Q(d.Title);
      case 1: return Q(d.PubDate);
      case 2: return Q(d.Author);
      case 3: return Q(FeedDescriptionText(d.Description));
      default: return {};
    }
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    static const char* const kNames[] = {"Title", "Date", "Author", "Describtion"};
    if (o != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 3) return {};
    return QString(kNames[section]);
  }

 private:
  int feed_ = 0;
  std::vector<int> items_;
};

TRssReaderPage::TRssReaderPage(QWidget* parent) : QWidget(parent) {
  setObjectName("RssReaderPanel");
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  RssReaderTopPanel = new QWidget(this);
  RssReaderTopPanel->setObjectName("RssReaderTopPanel");
  auto* top = new QHBoxLayout(RssReaderTopPanel);
  top->setContentsMargins(0, 0, 0, 0);
  EditAddress = new QLineEdit(RssReaderTopPanel);
  EditAddress->setObjectName("EditAddress");
  EditAddress->setReadOnly(true);
  top->addWidget(EditAddress);
  RssReaderTopPanel->hide();
  root->addWidget(RssReaderTopPanel);

  auto* split = new QSplitter(Qt::Horizontal, this);
  RssReaderCateVST = new QTreeWidget(split);
  RssReaderCateVST->setObjectName("RssReaderCateVST");
  RssReaderCateVST->setHeaderLabels({"Rss Feed Category"});
  RssReaderCateVST->setColumnWidth(0, 120);
  RssReaderCateVST->setSelectionMode(QAbstractItemView::SingleSelection);
  RssReaderCateVST->setContextMenuPolicy(Qt::CustomContextMenu);
  // Mouse events of an item view arrive at its viewport, so a filter on the tree itself would miss
  // the presses.
  RssReaderCateVST->viewport()->installEventFilter(this);

  auto* right = new QSplitter(Qt::Vertical, split);
  RssFeedsItemsVST = new QTreeView(right);
  RssFeedsItemsVST->setObjectName("RssFeedsItemsVST");
  RssItemsModel = new TRssItemsModel(RssFeedsItemsVST);
  RssFeedsItemsVST->setModel(RssItemsModel);
  RssFeedsItemsVST->setRootIsDecorated(false);
  // With equal row heights the view need not measure each row, which matters for long feeds.
  RssFeedsItemsVST->setUniformRowHeights(true);
  RssFeedsItemsVST->setSelectionMode(QAbstractItemView::ExtendedSelection);
  RssFeedsItemsVST->setSelectionBehavior(QAbstractItemView::SelectRows);
  RssFeedsItemsVST->setColumnWidth(0, 260);
  RssFeedsItemsVST->setColumnWidth(1, 130);

  auto* below = new QWidget(right);
  auto* bl = new QVBoxLayout(below);
  bl->setContentsMargins(0, 0, 0, 0);
  RssTitlePanel = new QWidget(below);
  RssTitlePanel->setObjectName("RssTitlePanel");
  auto* tl = new QVBoxLayout(RssTitlePanel);
  tl->setContentsMargins(4, 2, 4, 2);
  LabelRssItemFeed = new QLabel("Feed:", RssTitlePanel);
  LabelRssItemFeed->setObjectName("LabelRssItemFeed");
  LabelRssItemTitle = new QLabel("Title:", RssTitlePanel);
  LabelRssItemTitle->setObjectName("LabelRssItemTitle");
  // The title comes from the feed, so it is shown literally and markup in it is not rendered.
  LabelRssItemTitle->setTextFormat(Qt::PlainText);
  // QLabel has no clicked signal; eventFilter turns the mouse release into LabelRssItemTitleClick.
  LabelRssItemTitle->installEventFilter(this);
  tl->addWidget(LabelRssItemFeed);
  tl->addWidget(LabelRssItemTitle);
  bl->addWidget(RssTitlePanel);
  RssFeedItemDesc = new TSafeTextBrowser(below);
  RssFeedItemDesc->setObjectName("RssFeedItemDesc");
  bl->addWidget(RssFeedItemDesc, 1);
  right->addWidget(RssFeedsItemsVST);
  right->addWidget(below);
  split->addWidget(RssReaderCateVST);
  split->addWidget(right);
  split->setStretchFactor(1, 1);
  root->addWidget(split, 1);

  PMenuRssReaderCateVST = new QMenu(this);
  PMenuAddRssFeed = PMenuRssReaderCateVST->addAction("Add Rss Feed");
  PMenuRssAddCategory = PMenuRssReaderCateVST->addAction("Add Category");
  // "Delete" and "Stop" have no action: nothing of the reader deletes a record or stops a
  // download of a feed.
  PMenuDeleteRssCate = PMenuRssReaderCateVST->addAction("Delete");
  PMenuRssCateProperties = PMenuRssReaderCateVST->addAction("Properties");
  PMenuRssReaderCateVST->addSeparator();
  Start2 = PMenuRssReaderCateVST->addAction("Refresh");
  Stop2 = PMenuRssReaderCateVST->addAction("Stop");
  connect(PMenuAddRssFeed, &QAction::triggered, this, &TRssReaderPage::PMenuAddRssFeedClick);
  connect(PMenuRssAddCategory, &QAction::triggered, this, &TRssReaderPage::PMenuRssAddCategoryClick);
  connect(PMenuRssCateProperties, &QAction::triggered, this, &TRssReaderPage::PMenuRssCatePropertiesClick);
  connect(Start2, &QAction::triggered, this, &TRssReaderPage::Start2Click);
  // The enabled states are set before popup(), so the menu opens with those that fit the selected
  // node.
  connect(RssReaderCateVST, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    PMenuRssReaderCateVSTPopup();
    PMenuRssReaderCateVST->popup(RssReaderCateVST->viewport()->mapToGlobal(p));
  });
  connect(RssReaderCateVST, &QTreeWidget::itemSelectionChanged, this, &TRssReaderPage::RssReaderCateVSTChange);
  // The selection model exists for this model only after setModel; connecting earlier, or setting
  // another model later, would leave the handler unattached.
  connect(RssFeedsItemsVST->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TRssReaderPage::RssFeedsItemsVSTChange);

  AddRssGroupWin = new TAddRssGroupWin(this);
  AddRssFeedWin = new TAddRssFeedWin(this);
  // The hook captures this page, so it may stay set only as long as the page lives; the destructor
  // empties it.
  RssViewHooks.ItemsChanged = [this](int feed) {
    // The new count shows in the tree; the list of the chosen feed grows.
    for (QTreeWidgetItemIterator it(RssReaderCateVST); *it; ++it)
      if ((*it)->data(0, Qt::UserRole).toInt() == feed) {
        (*it)->setText(0, Q(RssRecordText(feed)));
        (*it)->setToolTip(0, Q(RssRecordHint(feed)));
      }
    // Other feeds need no more than their new tree text, as their items are not in the table.
    // Clear comes first because FillRssItemList appends.
    if (feed == CurrentRssFeed) {
      RssItemsModel->Clear();
      FillRssItemList(feed);
      ShowFeedLabel(feed);
    }
  };
}

TRssReaderPage::~TRssReaderPage() { RssViewHooks.ItemsChanged = nullptr; }

bool TRssReaderPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == LabelRssItemTitle && event->type() == QEvent::MouseButtonRelease) {
    LabelRssItemTitleClick();
    return true;
  }
  // A right click selects the node under the mouse before the menu shows.
  if (watched == RssReaderCateVST->viewport() && event->type() == QEvent::MouseButtonPress) {
    auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() == Qt::RightButton) {
      // The press position is relative to the viewport, as itemAt expects. The selection also
      // fires RssReaderCateVSTChange, so a right click switches the item list too.
      if (QTreeWidgetItem* item = RssReaderCateVST->itemAt(me->position().toPoint())) item->setSelected(true);
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Rebuilds the whole tree from the records. Record 1 is made the root node, so EnsureRssRoot has
// to run before its text is read. shown_ must be emptied too, or a second fill would skip the
// records of the first.
void TRssReaderPage::FillRssFeedTree() {
  EnsureRssRoot();
  RssReaderCateVST->clear();
  shown_.clear();
  auto* root = new QTreeWidgetItem(RssReaderCateVST, {Q(RssRecordText(1))});
  root->setData(0, Qt::UserRole, 1);
  AddRssChildNodes(0, root);
  RssReaderCateVST->expandAll();
}

// Takes a record's Id, while the numbers it loops over are positions in RssFeeds. If position 3
// has Id 7, the node stores 3, and its children are looked up with 7.
void TRssReaderPage::AddRssChildNodes(int parentId, QTreeWidgetItem* parentNode) {
  for (int i : RssChildRecords(parentId)) {
    // A record shows once: a loaded list whose parents run in a circle cannot recurse for ever.
    if (!shown_.insert(i).second) continue;
    auto* node = new QTreeWidgetItem(parentNode, {Q(RssRecordText(i))});
    node->setData(0, Qt::UserRole, i);
    node->setToolTip(0, Q(RssRecordHint(i)));
    // Id 0 is the parent of the top level. Descending with it would hang the remaining top-level
    // records under this node.
    if (RssFeeds[i - 1].Id != 0) AddRssChildNodes(RssFeeds[i - 1].Id, node);
  }
}

void TRssReaderPage::FillRssItemList(int feedIndex) {
  if (feedIndex < 1) return;
  RssItemsModel->Add(feedIndex, RssFeedItemIndexes(feedIndex));
}

// Gives 0 when nothing is selected; callers test for that before indexing RssFeeds.
int TRssReaderPage::SelectedRecord() const {
  const QList<QTreeWidgetItem*> items = RssReaderCateVST->selectedItems();
  return items.isEmpty() ? 0 : items[0]->data(0, Qt::UserRole).toInt();
}

std::vector<int> TRssReaderPage::SelectedItems() const {
  std::vector<int> out;
  for (const QModelIndex& i : RssFeedsItemsVST->selectionModel()->selectedRows()) out.push_back(RssItemsModel->ItemAt(i.row()));
  return out;
}

// RssMenuState receives the current enabled flags besides the selection, and its answer is written
// back to the same four actions. Refresh is not among them, so Start2Click checks the record
// itself.
void TRssReaderPage::PMenuRssReaderCateVSTPopup() {
  const bool hasNode = !RssReaderCateVST->selectedItems().isEmpty();
  TRssMenuState previous;
  previous.AddFeed = PMenuAddRssFeed->isEnabled();
  previous.AddCategory = PMenuRssAddCategory->isEnabled();
  previous.Delete = PMenuDeleteRssCate->isEnabled();
  previous.Properties = PMenuRssCateProperties->isEnabled();
  const TRssMenuState s = RssMenuState(hasNode, SelectedRecord(), previous);
  PMenuAddRssFeed->setEnabled(s.AddFeed);
  PMenuRssAddCategory->setEnabled(s.AddCategory);
  PMenuDeleteRssCate->setEnabled(s.Delete);
  PMenuRssCateProperties->setEnabled(s.Properties);
}

// An index below 1 means that no record was added, and the tree stays as it is. Otherwise the
// rebuild replaces every node, so the tree selection is lost.
void TRssReaderPage::ShowNewRecord(int index) {
  if (index < 1) return;
  FillRssFeedTree();
}

void TRssReaderPage::PMenuAddRssFeedClick() {
  // The dialog object is reused for adding and editing, so the mode is set before each FormShow;
  // otherwise it would keep the mode of the last use.
  AddRssFeedWin->EditMode = false;
  AddRssFeedWin->FormShow(SelectedRecord());
  if (AddRssFeedWin->exec() == QDialog::Accepted) ShowNewRecord(AddRssFeedWin->AddedIndex);
}

void TRssReaderPage::PMenuRssAddCategoryClick() {
  AddRssGroupWin->EditMode = false;
  AddRssGroupWin->FormShow(SelectedRecord());
  if (AddRssGroupWin->exec() == QDialog::Accepted) ShowNewRecord(AddRssGroupWin->AddedIndex);
}

void TRssReaderPage::PMenuRssCatePropertiesClick() {
  const int i = SelectedRecord();
  if (i < 1 || !ValidRssRecord(i)) return;
  QTreeWidgetItem* node = RssReaderCateVST->selectedItems().value(0);
  // Kind 1 opens the feed dialog, any other kind the group dialog.
  if (RssFeeds[i - 1].Kind == 1) {
    AddRssFeedWin->EditMode = true;
    AddRssFeedWin->RecordIndex = i;
    AddRssFeedWin->FormShow(i);
    AddRssFeedWin->exec();
  } else {
    AddRssGroupWin->EditMode = true;
    AddRssGroupWin->RecordIndex = i;
    AddRssGroupWin->FormShow(i);
    AddRssGroupWin->exec();
  }
  // The dialog's result need not be checked: the texts are read from the record again, and an
  // unchanged record gives the same ones.
  if (node) {
    node->setText(0, Q(RssRecordText(i)));
    node->setToolTip(0, Q(RssRecordHint(i)));
  }
}

void TRssReaderPage::Start2Click() {
  const int i = SelectedRecord();
  if (IsRssFeed(i)) RefreshRssFeed(i);
}

void TRssReaderPage::RssReaderCateVSTChange() {
  // An empty selection, as when the tree is cleared for a refill, keeps the chosen feed and its
  // listed items.
  if (RssReaderCateVST->selectedItems().isEmpty()) return;
  const int i = SelectedRecord();
  if (i < 1) {
    CurrentRssFeed = 0;
    return;
  }
  // Set before the list is filled, because data() looks the new item numbers up in this record. A
  // category is stored here too, but its list stays empty.
  CurrentRssFeed = i;
  EditAddress->setText(Q("Address: " + (i <= static_cast<int>(RssFeeds.size()) ? RssFeeds[i - 1].Url : "")));
  RssItemsModel->Clear();
  if (IsRssFeed(i)) FillRssItemList(i);
  ShowFeedLabel(i);
}

// A feed named News with the refresh text "10 min" shows as "Feed: News (10 min)"; with an empty
// refresh text the brackets are left out.
void TRssReaderPage::ShowFeedLabel(int index) {
  if (!IsRssFeed(index)) {
    LabelRssItemFeed->setText("Feed:");
    return;
  }
  const std::string refresh = RssFeedRefreshText(index);
  LabelRssItemFeed->setText(Q("Feed: " + RssFeeds[index - 1].Name + (refresh.empty() ? "" : " (" + refresh + ")")));
}

// Follows the current row, not the whole selection, so with several rows selected one description
// shows. The underline and hand cursor mark the title as clickable only while an item is found.
void TRssReaderPage::RssFeedsItemsVSTChange() {
  const QModelIndex cur = RssFeedsItemsVST->currentIndex();
  const int item = cur.isValid() ? RssItemsModel->ItemAt(cur.row()) : 0;
  QFont f = LabelRssItemTitle->font();
  // Both numbers are checked before use: feed 3 with item 2 reads RssFeeds[2].Items[1].
  if (CurrentRssFeed >= 1 && item >= 1 && CurrentRssFeed <= static_cast<int>(RssFeeds.size()) &&
      item <= static_cast<int>(RssFeeds[CurrentRssFeed - 1].Items.size())) {
    const TRssDetailInfo& d = RssFeeds[CurrentRssFeed - 1].Items[item - 1];
    RssFeedItemDesc->setHtml(Q(d.Description));
    LabelRssItemTitle->setText(Q("Title: " + d.Title));
    f.setUnderline(true);
    LabelRssItemTitle->setCursor(Qt::PointingHandCursor);
  } else {
    RssFeedItemDesc->clear();
    f.setUnderline(false);
    LabelRssItemTitle->unsetCursor();
  }
  LabelRssItemTitle->setFont(f);
}

// Opens the link only when exactly one row is selected; with none or several the click does
// nothing. The numbers are checked again, since the records may have changed since the row was
// chosen.
void TRssReaderPage::LabelRssItemTitleClick() {
  const std::vector<int> items = SelectedItems();
  if (items.size() != 1 || CurrentRssFeed < 1 || items[0] < 1) return;
  if (CurrentRssFeed > static_cast<int>(RssFeeds.size())) return;
  const TRssFeedInfo& feed = RssFeeds[CurrentRssFeed - 1];
  if (items[0] > static_cast<int>(feed.Items.size())) return;
  TSafeTextBrowser::OpenInBrowser(feed.Items[items[0] - 1].Link);
}
