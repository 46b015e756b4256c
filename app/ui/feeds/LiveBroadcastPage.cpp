/*
 * Shows the live broadcasts as a tree beside a list of the recordings that belong to the selected
 * entry. A tree node stores just an entry index and a link flag; its texts, icon and hint are read
 * again from the records. Adding, dropping and deleting change the records first and then rebuild
 * the tree, and a rebuild leaves nothing selected until the caller selects again. A selection
 * change sets LiveCategoryKey, which decides the rows of the list, and an empty key means no rows.
 * While the page is visible a one-second timer rereads both sides, and filling_ mutes the
 * selection and collapse handlers during a rebuild.
 */
#include "app/ui/feeds/LiveBroadcastPage.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "app/core/InterfaceTexts.h"
#include "app/core/LiveBroadcastRecords.h"
#include "app/core/Settings.h"
#include "app/core/TaskStore.h"
#include "app/core/TaskView.h"
#include "app/ui/dialogs/UVKPropertiesWin.h"
#include "app/ui/feeds/ULiveBroadcaseGroupWin.h"
#include "app/ui/feeds/ULiveBroadcaseInfowin.h"
#include "app/ui/feeds/ULiveRecordWins.h"
#include "app/ui/feeds/USearchLBWin.h"
#include "app/ui/main/CategoryTreeRules.h"
#include "app/ui/main/TaskCommands.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/Strings.h"
#include "platform/UiHooks.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The mark of a drag that started in a live tree: the tree's address, so that a drag of another
// control or another program is never taken for one.
constexpr char kLiveDragMime[] = "application/x-strevant-live-nodes";

}  // namespace

// The icons are built on the first call and then shared, so the returned reference stays valid.
// The first call needs a running QApplication, because the icons come from its style.
const std::vector<QIcon>& LBImageList() {
  static const std::vector<QIcon> images = [] {
    QStyle* st = QApplication::style();
    // Every slot starts with the volume icon, so the positions not assigned below (6, 7, 8 and 11)
    // still give a usable icon.
    std::vector<QIcon> v(13, st->standardIcon(QStyle::SP_MediaVolume));
    v[0] = st->standardIcon(QStyle::SP_DirClosedIcon);
    v[1] = st->standardIcon(QStyle::SP_MediaPlay);
    v[2] = st->standardIcon(QStyle::SP_FileIcon);
    v[3] = st->standardIcon(QStyle::SP_MediaPlay);
    v[4] = st->standardIcon(QStyle::SP_MediaSeekForward);
    v[5] = st->standardIcon(QStyle::SP_MediaSkipForward);
    v[9] = st->standardIcon(QStyle::SP_DialogYesButton);
    v[10] = st->standardIcon(QStyle::SP_MediaVolume);
    v[12] = st->standardIcon(QStyle::SP_ComputerIcon);
    return v;
  }();
  return images;
}

// --- The tree ----------------------------------------------------------------------------------------

TLiveBroadcastTree::TLiveBroadcastTree(TLiveBroadcastPage* page) : QTreeWidget(page), page_(page) {
  setDragEnabled(true);
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setDropIndicatorShown(true);
  setDefaultDropAction(Qt::MoveAction);
}

// The address is compared as decimal text and never turned back into a pointer. Null data, or a
// drag from a second tree of this class, gives false.
bool TLiveBroadcastTree::IsOwnDrag(const QMimeData* data) const {
  return data && data->hasFormat(kLiveDragMime) &&
         data->data(kLiveDragMime) == QByteArray::number(reinterpret_cast<quintptr>(this));
}

// Splits a row into a top quarter, a middle and a bottom quarter. A row 20 pixels high with its
// top at 40 gives Before for 40 to 44, OnNode for 45 to 54 and After for 55 to 59; a point below
// the last row gives None.
TLiveAttach TLiveBroadcastTree::AttachAt(const QPoint& pos) const {
  QTreeWidgetItem* node = itemAt(pos);
  if (!node) return TLiveAttach::None;
  const QRect r = visualItemRect(node);
  // At least one pixel is kept for each edge, even when a row is lower than four pixels.
  const int quarter = std::max(1, r.height() / 4);
  if (pos.y() < r.top() + quarter) return TLiveAttach::Before;
  // QRect::bottom() is the last pixel inside the row (top + height - 1), hence the + 1.
  if (pos.y() >= r.bottom() - quarter + 1) return TLiveAttach::After;
  return TLiveAttach::OnNode;
}

QStringList TLiveBroadcastTree::mimeTypes() const { return {kLiveDragMime}; }

// The data names only the source tree and carries no nodes. The page takes the selection at the
// moment of the drop as the dragged nodes.
QMimeData* TLiveBroadcastTree::mimeData(const QList<QTreeWidgetItem*>&) const {
  auto* data = new QMimeData;
  data->setData(kLiveDragMime, QByteArray::number(reinterpret_cast<quintptr>(this)));
  return data;
}

// CopyAction has to be offered here because dropEvent reports it at the end, and Qt accepts only
// an action that the drag allows.
Qt::DropActions TLiveBroadcastTree::supportedDropActions() const {
  return Qt::MoveAction | Qt::CopyAction | Qt::LinkAction;
}

void TLiveBroadcastTree::dragEnterEvent(QDragEnterEvent* e) {
  if (IsOwnDrag(e->mimeData()))
    e->acceptProposedAction();
  else
    e->ignore();
}

void TLiveBroadcastTree::dragMoveEvent(QDragMoveEvent* e) {
  // The base class goes first because it also accepts or ignores the event by its own rules; the
  // page's answer below must be the last word.
  QTreeWidget::dragMoveEvent(e);  // the drop indicator
  const QPoint pos = e->position().toPoint();
  if (page_->LiveBroadcaseVSTDragOver(IsOwnDrag(e->mimeData()), itemAt(pos)))
    e->accept();
  else
    e->ignore();
}

void TLiveBroadcastTree::dropEvent(QDropEvent* e) {
  const QPoint pos = e->position().toPoint();
  // The base dropEvent is not called, since it would move items by itself. The page changes the
  // records instead, and the target and the attach zone are worked out before it rebuilds the
  // nodes.
  page_->LiveBroadcaseVSTDragDrop(IsOwnDrag(e->mimeData()), itemAt(pos), AttachAt(pos), e->modifiers());
  // The page rebuilt the nodes itself: a move reported back would make the view remove rows.
  e->setDropAction(Qt::CopyAction);
  e->accept();
}

void TLiveBroadcastTree::keyPressEvent(QKeyEvent* e) {
  // True means the page has used the key; otherwise the view's own navigation keys must still
  // work.
  if (page_->LiveBroadcaseVSTKeyDown(e->key(), e->modifiers())) return;
  QTreeWidget::keyPressEvent(e);
}

namespace {

// The recordings list: Ctrl+F and Ctrl+N as on the tree.
class TRecordsList : public QTreeWidget {
 public:
  explicit TRecordsList(TLiveBroadcastPage* page) : QTreeWidget(page), page_(page) {}

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (page_->LiveBroadcaseVSTKeyDown(e->key(), e->modifiers())) return;
    QTreeWidget::keyPressEvent(e);
  }

 private:
  TLiveBroadcastPage* page_;
};

}  // namespace

// --- The page ------------------------------------------------------------------------------------------

TLiveBroadcastPage::TLiveBroadcastPage(QWidget* parent) : QWidget(parent) {
  setObjectName("LiveBroadcastPanel");
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  LBRecordersSplitter = new QSplitter(Qt::Horizontal, this);
  LBRecordersSplitter->setObjectName("LBRecordersSplitter");

  LiveBroadcaseVST = new TLiveBroadcastTree(this);
  LiveBroadcaseVST->setObjectName("LiveBroadcaseVST");
  LiveBroadcaseVST->setSelectionMode(QAbstractItemView::ExtendedSelection);
  LiveBroadcaseVST->setSelectionBehavior(QAbstractItemView::SelectRows);
  LiveBroadcaseVST->setColumnCount(lcColumnCount);
  QStringList headers;
  for (int c = 0; c < lcColumnCount; ++c) headers << LiveColumnHeader(c);
  LiveBroadcaseVST->setHeaderLabels(headers);
  for (int c = 0; c < lcColumnCount; ++c) LiveBroadcaseVST->setColumnWidth(c, LiveColumnWidth(c));
  LiveBroadcaseVST->header()->setSectionsMovable(true);
  LiveBroadcaseVST->setMouseTracking(true);
  LiveBroadcaseVST->setContextMenuPolicy(Qt::CustomContextMenu);

  PanelLBRecorders = new QWidget(LBRecordersSplitter);
  PanelLBRecorders->setObjectName("PanelLBRecorders");
  auto* pl = new QVBoxLayout(PanelLBRecorders);
  pl->setContentsMargins(0, 0, 0, 0);
  ToolBar2 = new QToolBar(PanelLBRecorders);
  ToolBar2->setObjectName("ToolBar2");
  ToolBar2->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  ButtLiveStop = ToolBar2->addAction("Stop");
  ButtLiveStop->setToolTip("Stop");
  ButtLiveDel = ToolBar2->addAction("Delete");
  pl->addWidget(ToolBar2);
  // The list is created with the page as its argument because it forwards its keys there; only
  // afterwards does it move under the panel.
  LBRecordsVST = new TRecordsList(this);
  LBRecordsVST->setParent(PanelLBRecorders);
  LBRecordsVST->setObjectName("LBRecordsVST");
  LBRecordsVST->setRootIsDecorated(false);
  LBRecordsVST->setSelectionMode(QAbstractItemView::ExtendedSelection);
  LBRecordsVST->setSelectionBehavior(QAbstractItemView::SelectRows);
  LBRecordsVST->setSortingEnabled(true);
  LBRecordsVST->setColumnCount(rcColumnCount);
  QStringList rh;
  for (int c = 0; c < rcColumnCount; ++c) rh << QString::fromUtf8(RecordedFileColumnHeader(c));
  LBRecordsVST->setHeaderLabels(rh);
  for (int c = 0; c < rcColumnCount; ++c) {
    // A width of zero or less leaves the column at Qt's default width.
    if (RecordedFileColumnWidth(c) > 0) LBRecordsVST->setColumnWidth(c, RecordedFileColumnWidth(c));
    LBRecordsVST->setColumnHidden(c, !RecordedFileColumnVisible(c));
  }
  LBRecordsVST->setContextMenuPolicy(Qt::CustomContextMenu);
  pl->addWidget(LBRecordsVST, 1);

  // The panel was created as a child of the splitter and so already sits in it. Adding the tree
  // and then the panel again fixes the order, tree left and list right, which the two sizes below
  // rely on.
  LBRecordersSplitter->addWidget(LiveBroadcaseVST);
  LBRecordersSplitter->addWidget(PanelLBRecorders);
  LBRecordersSplitter->setSizes({420, 480});
  root->addWidget(LBRecordersSplitter);

  BuildMenus();

  connect(LiveBroadcaseVST, &QTreeWidget::itemSelectionChanged, this, [this] {
    // Clearing and refilling the tree can raise this signal many times; FillLiveBroadcastTree
    // calls the handler once itself when it is done.
    if (!filling_) LiveBroadcaseVSTChange();
  });
  connect(LiveBroadcaseVST, &QTreeWidget::itemCollapsed, this,
          [this](QTreeWidgetItem* node) { LiveBroadcaseVSTCollapsed(node); });
  connect(LiveBroadcaseVST, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    // The captions are refreshed before each opening, so a program path changed in the options
    // shows at once. The position is relative to the viewport and is mapped from there.
    PMLiveBroadcastPopup();
    PMLiveBroadcast->popup(LiveBroadcaseVST->viewport()->mapToGlobal(p));
  });
  connect(LBRecordsVST, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    PMLBRecordsVSTPopup();
    PMLBRecordsVST->popup(LBRecordsVST->viewport()->mapToGlobal(p));
  });
  connect(LBRecordsVST, &QTreeWidget::itemDoubleClicked, this, [this] { LBRecordsVSTDblClick(); });
  connect(ButtLiveStop, &QAction::triggered, this, &TLiveBroadcastPage::ButtLiveStopClick);
  connect(ButtLiveDel, &QAction::triggered, this, &TLiveBroadcastPage::ButtLiveDelClick);

  // The interval is only set here; showEvent starts the timer and hideEvent stops it, so a hidden
  // page does no repainting.
  repaintTimer_.setInterval(1000);
  connect(&repaintTimer_, &QTimer::timeout, this, [this] {
    RefreshRecordRows();
    RepaintLiveTree();
  });
  // A playlist expanded by the driver adds entries: the tree shows them.
  LiveManagerHooks.TreeChanged = [this] { FillLiveBroadcastTree(); };
}

// The hook captured this page, so it must be emptied before the page goes; a later call would
// reach a destroyed object.
TLiveBroadcastPage::~TLiveBroadcastPage() { LiveManagerHooks.TreeChanged = nullptr; }

void TLiveBroadcastPage::BuildMenus() {
  PMLiveBroadcast = new QMenu(this);
  PMLiveBroadcast->setObjectName("PMLiveBroadcast");
  // Adds one menu entry. A null handler leaves the action unconnected, and visible = false creates
  // it hidden while its member pointer stays usable.
  auto item = [this](QMenu* m, const char* caption, void (TLiveBroadcastPage::*handler)(), bool visible = true) {
    QAction* a = m->addAction(caption);
    a->setVisible(visible);
    if (handler) connect(a, &QAction::triggered, this, handler);
    return a;
  };
  TButAddLiveGroup = item(PMLiveBroadcast, "Add Live Group", &TLiveBroadcastPage::TButAddLiveGroupClick);
  TButAddLive = item(PMLiveBroadcast, "Add Live", &TLiveBroadcastPage::TButAddLiveClick);
  TButLiveUpdate = item(PMLiveBroadcast, "Properties", &TLiveBroadcastPage::TButLiveUpdateClick);
  TButDeleteLive = item(PMLiveBroadcast, "Delete", &TLiveBroadcastPage::TButDeleteLiveClick);
  PMLiveBroadcast->addSeparator();
  DownButFindBroadcast = item(PMLiveBroadcast, "Find", &TLiveBroadcastPage::DownButFindBroadcastClick, false);
  TButtStartRecord = item(PMLiveBroadcast, "Start record", &TLiveBroadcastPage::TButtStartRecordClick);
  TButtStopRecord = item(PMLiveBroadcast, "Stop record", &TLiveBroadcastPage::TButtStopRecordClick, false);
  PMLiveBroadcast->addSeparator();
  PMAddtoFavoriteBroadcasts =
      item(PMLiveBroadcast, "Add to Favorite Broadcasts", &TLiveBroadcastPage::PMAddtoFavoriteBroadcastsClick);
  PMenuGotoLiveBroadcastNode =
      item(PMLiveBroadcast, "Goto Live Broadcast Node", &TLiveBroadcastPage::PMenuGotoLiveBroadcastNodeClick);
  PMLiveBroadcast->addSeparator();
  PMLBColumns = item(PMLiveBroadcast, "Columns...", nullptr, false);
  PMOpenURLwithprogram = PMLiveBroadcast->addMenu("Play the URL with program ->");
  // A submenu's entry in its parent menu is the menuAction, so that is what has to be hidden, not
  // the QMenu.
  PMOpenURLwithprogram->menuAction()->setVisible(false);
  PMenuLBWindowsMediaPlayer =
      item(PMOpenURLwithprogram, "Windows Media Player", &TLiveBroadcastPage::PMenuLBWindowsMediaPlayerClick);
  PMenuLBRealPlayer = item(PMOpenURLwithprogram, "RealPlayer/RealOne", &TLiveBroadcastPage::PMenuLBRealPlayerClick);
  PMenuLBWinamp = item(PMOpenURLwithprogram, "WinAmp", &TLiveBroadcastPage::PMenuLBWinampClick);
  PMenuLBQuickTime = item(PMOpenURLwithprogram, "QuickTime", &TLiveBroadcastPage::PMenuLBQuickTimeClick);
  PMLiveBroadcast->addSeparator();
  PMLB_ClearAllLB = item(PMLiveBroadcast, "Clear All Live Broadcast", nullptr, false);

  PMLBRecordsVST = new QMenu(this);
  PMLBRecordsVST->setObjectName("PMLBRecordsVST");
  PMLBRecordsVST_Delete = item(PMLBRecordsVST, "Delete", &TLiveBroadcastPage::PMLBRecordsVST_DeleteClick);
  PMLBRecordsVST_Properties = item(PMLBRecordsVST, "Properties", &TLiveBroadcastPage::PMLBRecordsVST_PropertiesClick);
  Viewfileinfo1 = item(PMLBRecordsVST, "View file info ...", nullptr, false);
  PMLBRecordsVST_ShowLog = item(PMLBRecordsVST, "Show Log", &TLiveBroadcastPage::PMLBRecordsVST_ShowLogClick);
  PMLBRecordsVST->addSeparator();
  PMLBOpenContainingFolder =
      item(PMLBRecordsVST, "Open Containing Folder", &TLiveBroadcastPage::PMLBOpenContainingFolderClick);
  PMenuGotodownloadcategory =
      item(PMLBRecordsVST, "Show in download category", &TLiveBroadcastPage::PMenuGotodownloadcategoryClick);
}

// --- Dialogs, created on first use -----------------------------------------------------------------

TLiveBroadcaseGroupWin& TLiveBroadcastPage::GroupWin() {
  // The top-level window becomes the parent and owns the dialog. The same instance serves every
  // later call and keeps its fields, so callers set them anew before each showing.
  if (!groupWin_) groupWin_ = new TLiveBroadcaseGroupWin(window());
  return *groupWin_;
}
TLiveBroadcaseInfowin& TLiveBroadcastPage::InfoWin() {
  if (!infoWin_) {
    infoWin_ = new TLiveBroadcaseInfowin(window());
    infoWin_->setObjectName("LiveBroadcaseInfowin");
  }
  return *infoWin_;
}
TSearchLBWin& TLiveBroadcastPage::SearchWin() {
  if (!searchWin_) {
    searchWin_ = new TSearchLBWin(window());
    // Lets the search window select a found entry in this tree through the index it passes back.
    searchWin_->SelectInManager = [this](int index) { SelectEntryNode(index); };
  }
  return *searchWin_;
}
TUpdateLBRecordedFilesMemo& TLiveBroadcastPage::RecordPropertiesWin() {
  if (!propertiesWin_) propertiesWin_ = new TUpdateLBRecordedFilesMemo(window());
  return *propertiesWin_;
}
TShowLiveBroadcastLogWin& TLiveBroadcastPage::RecordLogWin() {
  if (!logWin_) logWin_ = new TShowLiveBroadcastLogWin(window());
  return *logWin_;
}

// --- Filling --------------------------------------------------------------------------------------

TLiveNodeData TLiveBroadcastPage::NodeData(const QTreeWidgetItem* node) {
  if (!node) return {};
  // Both values live in column 0. Index is a position in LiveBroadcasts, usable from 1 to
  // LiveBroadcastCount, and has to be checked before Item is called; the entry's Id is a separate
  // value.
  return {node->data(0, kLiveIndexRole).toInt(), node->data(0, kLiveLinkRole).toBool()};
}

// Brings one node up to date from its record. It reads the index from the node, so the roles must
// be set before the call.
void TLiveBroadcastPage::SetLiveNodeTexts(QTreeWidgetItem* node) {
  const int i = NodeData(node).Index;
  for (int c = 0; c < lcColumnCount; ++c) {
    const QString text = Q(LiveColumnText(i, c));
    // The timer comes through here every second for each node, so unchanged texts are not written
    // again and cause no needless repaint.
    if (node->text(c) != text) node->setText(c, text);
  }
  const int image = LiveImageIndex(i);
  // The role remembers the image shown as image + 1, because an unset role reads as 0. Image 0 is
  // stored as 1, so a fresh node still gets its first icon, while a node already showing it is
  // left alone.
  if (image >= 0 && image < static_cast<int>(LBImageList().size()) && node->data(0, Qt::UserRole + 2).toInt() != image + 1) {
    node->setIcon(0, LBImageList()[static_cast<size_t>(image)]);
    node->setData(0, Qt::UserRole + 2, image + 1);
  }
  const QString hint = Q(LiveNodeHint(i));
  for (int c = 0; c < lcColumnCount; ++c) node->setToolTip(c, hint);
}

// Builds the nodes depth first; a null parent puts them at the top level. openIds holds the Ids of
// the entries whose branches were open before the rebuild.
void TLiveBroadcastPage::AddLiveNodes(QTreeWidgetItem* parent, const std::vector<TLiveTreeNode>& nodes,
                                      const std::vector<int>& openIds) {
  for (const TLiveTreeNode& n : nodes) {
    auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(LiveBroadcaseVST);
    node->setData(0, kLiveIndexRole, n.Data.Index);
    node->setData(0, kLiveLinkRole, n.Data.IsLink);
    SetLiveNodeTexts(node);
    AddLiveNodes(node, n.Children, openIds);
    // A link shares its index, and so its Id, with the entry's own node. Leaving links out keeps a
    // link from being opened just because the real node was.
    if (!n.Data.IsLink && std::find(openIds.begin(), openIds.end(), LiveBroadcasts.Item(n.Data.Index).Id) != openIds.end())
      node->setExpanded(true);
  }
}

// Rebuilds all nodes from the records and keeps the open branches, but not the selection. Node
// pointers taken before the call are dangling afterwards.
void TLiveBroadcastPage::FillLiveBroadcastTree() {
  std::vector<int> openIds;
  for (QTreeWidgetItemIterator it(LiveBroadcaseVST); *it; ++it) {
    const TLiveNodeData d = NodeData(*it);
    // Open branches are remembered by Id and not by index, since positions may differ after the
    // change. The range check matters because a node can still hold an index above a count that
    // has since fallen.
    if ((*it)->isExpanded() && !d.IsLink && d.Index >= 1 && d.Index <= LiveBroadcastCount)
      openIds.push_back(LiveBroadcasts.Item(d.Index).Id);
  }
  // Without this flag the selection handler would run in the middle of the rebuild, with only part
  // of the nodes in place.
  filling_ = true;
  LiveBroadcaseVST->clear();
  AddLiveNodes(nullptr, LiveBroadcastTreeLayout(), openIds);
  filling_ = false;
  // Nothing is selected at this point, so this call empties the recordings list, clears
  // LiveCategoryKey and disables Delete.
  LiveBroadcaseVSTChange();
}

// Updates texts, icons and hints in place; nodes are neither added nor removed, so selection and
// open branches stay.
void TLiveBroadcastPage::RepaintLiveTree() {
  for (QTreeWidgetItemIterator it(LiveBroadcaseVST); *it; ++it) SetLiveNodeTexts(*it);
}

// Returns the first match from the top of the tree, or null. With links = false, nodes that merely
// point to the entry are passed over.
QTreeWidgetItem* TLiveBroadcastPage::FindLiveNode(int index, bool links) const {
  for (QTreeWidgetItemIterator it(LiveBroadcaseVST); *it; ++it) {
    const TLiveNodeData d = NodeData(*it);
    if (d.Index == index && (links || !d.IsLink)) return *it;
  }
  return nullptr;
}

// Links count as well, so an entry that is also linked higher up in the tree is selected there.
// False means that no node shows the entry.
bool TLiveBroadcastPage::SelectEntryNode(int index) {
  QTreeWidgetItem* node = FindLiveNode(index, true);
  if (!node) return false;
  LiveBroadcaseVST->clearSelection();
  // Every ancestor is opened, since a node in a closed branch could not be scrolled into view.
  for (QTreeWidgetItem* p = node->parent(); p; p = p->parent()) p->setExpanded(true);
  // Selecting runs LiveBroadcaseVSTChange at once, so the recordings list already belongs to this
  // entry when the method returns.
  LiveBroadcaseVST->setCurrentItem(node);
  node->setSelected(true);
  LiveBroadcaseVST->scrollToItem(node);
  return true;
}

// An index of 0 rebuilds only and leaves nothing selected.
void TLiveBroadcastPage::RebuildAndSelect(int index) {
  FillLiveBroadcastTree();
  if (index > 0) SelectEntryNode(index);
}

// The items come in tree order, not in the order they were clicked. Commands that use only the
// first one therefore act on the topmost selected node.
std::vector<QTreeWidgetItem*> TLiveBroadcastPage::SelectedLiveItems() const {
  std::vector<QTreeWidgetItem*> r;
  for (QTreeWidgetItemIterator it(LiveBroadcaseVST, QTreeWidgetItemIterator::Selected); *it; ++it) r.push_back(*it);
  return r;
}

std::vector<TLiveNodeData> TLiveBroadcastPage::SelectedLiveNodes() const {
  std::vector<TLiveNodeData> r;
  for (QTreeWidgetItem* n : SelectedLiveItems()) r.push_back(NodeData(n));
  return r;
}

// Follows the rows as they are currently sorted, from top to bottom, and returns task indexes
// rather than row numbers.
std::vector<int> TLiveBroadcastPage::SelectedRecordTasks() const {
  std::vector<int> r;
  for (int k = 0; k < LBRecordsVST->topLevelItemCount(); ++k) {
    const QTreeWidgetItem* row = LBRecordsVST->topLevelItem(k);
    if (row->isSelected()) r.push_back(row->data(0, kRecordTaskRole).toInt());
  }
  return r;
}

// --- Selection, collapse, keys ----------------------------------------------------------------------

void TLiveBroadcastPage::LiveBroadcaseVSTChange() {
  // The rows go first, so that a selection of none or of several nodes leaves the list empty.
  LBRecordsVST->clear();
  const std::vector<QTreeWidgetItem*> selected = SelectedLiveItems();
  if (selected.size() == 1) {
    const TLiveNodeData d = NodeData(selected[0]);
    if (d.Index > 0 && d.Index <= LiveBroadcastCount) {
      // The key must be set before the rows are filled, because FillRecordRows and SetRecordRow
      // both return on an empty key.
      LiveCategoryKey = LiveCategoryKeyOf(d.Index);
      FillRecordRows();
      PMenuGotoLiveBroadcastNode->setEnabled(d.IsLink);
    }
    // Entries with an Id below 10 cannot be deleted: Id 9 disables the command, Id 10 enables it.
    // The range check stands first so that Item is never asked for an index outside the records.
    TButDeleteLive->setEnabled(d.Index > 0 && d.Index <= LiveBroadcastCount && LiveBroadcasts.Item(d.Index).Id >= 10);
    return;
  }
  // With an empty key the timer refresh and AddLiveRecordRow do nothing, so no row slips into the
  // list while several nodes are selected.
  LiveCategoryKey.clear();
  if (selected.empty()) {
    TButDeleteLive->setEnabled(false);
    return;
  }
  QTreeWidgetItem* first = LiveBroadcaseVST->topLevelItem(0);
  QTreeWidgetItem* second = LiveBroadcaseVST->topLevelItem(1);
  // In a multiple selection it is enough that one of the first two top-level nodes is included to
  // block deletion.
  const bool builtIn = (first && first->isSelected()) || (second && second->isSelected());
  TButDeleteLive->setEnabled(!builtIn);
}

// Closing a branch moves the selection to the closed node, so the selection cannot stay hidden
// inside it. When nothing was selected, closing selects nothing.
void TLiveBroadcastPage::LiveBroadcaseVSTCollapsed(QTreeWidgetItem* node) {
  if (filling_ || !node || SelectedLiveItems().empty()) return;
  LiveBroadcaseVST->clearSelection();
  LiveBroadcaseVST->setCurrentItem(node);
  node->setSelected(true);
}

bool TLiveBroadcastPage::LiveBroadcaseVSTKeyDown(int key, Qt::KeyboardModifiers keys) {
  // Other flags, such as the one for the numeric keypad, are masked out. Ctrl must be the only one
  // of the three held: Ctrl+Shift+F returns false and goes on to the view.
  const Qt::KeyboardModifiers held = keys & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
  if (held != Qt::ControlModifier) return false;
  if (key == Qt::Key_F) {
    if (FindCommand)
      FindCommand();
    else
      DownButFindBroadcastClick();
    return true;
  }
  if (key == Qt::Key_N) {
    // Ctrl+N counts as used even when no AddCommand is set, so the view does not get it.
    if (AddCommand) AddCommand();
    return true;
  }
  return false;
}

// --- Drag and drop ----------------------------------------------------------------------------------

bool TLiveBroadcastPage::LiveBroadcaseVSTDragOver(bool ownDrag, QTreeWidgetItem* target) const {
  if (!ownDrag || !target) return false;
  const TLiveNodeData d = NodeData(target);
  // A link cannot take children, so only an entry's own node is a target. LiveBroadcaseVSTDragDrop
  // repeats this test.
  return !d.IsLink && d.Index > 0;
}

bool TLiveBroadcastPage::LiveBroadcaseVSTDragDrop(bool ownDrag, QTreeWidgetItem* target, TLiveAttach attach,
                                                  Qt::KeyboardModifiers keys) {
  if (!ownDrag || !target || attach == TLiveAttach::None) return false;
  // A drop with the modifiers for a copy is refused here and changes nothing.
  if (LiveDropIsCopy(keys & Qt::ControlModifier, keys & Qt::AltModifier, keys & Qt::ShiftModifier)) return false;
  const TLiveNodeData t = NodeData(target);
  if (t.IsLink || t.Index <= 0) return false;
  // The selection is read before the rebuild, which would destroy the nodes.
  const std::vector<TLiveNodeData> dragged = SelectedLiveNodes();
  // The records change here. An empty result means that no entry was altered, and then the tree
  // stays as it is.
  const std::vector<int> changed = DropLiveNodes(dragged, t.Index);
  if (changed.empty()) return false;
  // The tree is rebuilt from the records: a node dropped beside a group shows as the group's child
  // at once, as it will after every later rebuild.
  FillLiveBroadcastTree();
  // The old target pointer is dead after the rebuild, so the target is looked up again by its
  // index.
  if (QTreeWidgetItem* node = FindLiveNode(t.Index, false)) node->setExpanded(true);
  LiveBroadcaseVST->clearSelection();
  // With the entry of Id 2 as the target, the search also accepts link nodes; for other targets it
  // finds the entry's own node. Each changed entry is selected again with its ancestors opened.
  for (int i : changed)
    if (QTreeWidgetItem* n = FindLiveNode(i, LiveBroadcasts.Item(t.Index).Id == 2)) {
      for (QTreeWidgetItem* p = n->parent(); p; p = p->parent()) p->setExpanded(true);
      n->setSelected(true);
    }
  return true;
}

// --- Commands of PMLiveBroadcast ---------------------------------------------------------------------

void TLiveBroadcastPage::GiveSelection(int& index, bool& isLink, bool& hasNodes) const {
  const std::vector<TLiveNodeData> s = SelectedLiveNodes();
  index = s.empty() ? 0 : s[0].Index;
  isLink = !s.empty() && s[0].IsLink;
  hasNodes = LiveBroadcaseVST->topLevelItemCount() > 0;
}

void TLiveBroadcastPage::TButAddLiveGroupClick() {
  TLiveBroadcaseGroupWin& w = GroupWin();
  w.EditMode = 0;
  w.EntryIndex = 0;
  GiveSelection(w.SelectedIndex, w.SelectedIsLink, w.TreeHasNodes);
  // The tree is rebuilt only when the dialog was accepted and really added something; AddedIndex
  // then names the entry to select.
  if (w.ShowModal() == QDialog::Accepted && w.AddedIndex > 0) RebuildAndSelect(w.AddedIndex);
}

void TLiveBroadcastPage::TButAddLiveClick() { OpenEntryDialog("", ""); }

void TLiveBroadcastPage::OpenEntryDialog(const std::string& name, const std::string& url) {
  TLiveBroadcaseInfowin& w = InfoWin();
  // All the input fields are set before FormShow and exec, since the reused window would otherwise
  // keep the values of its last showing.
  w.EditMode = false;
  w.EntryIndex = 0;
  w.PresetName = name;
  w.PresetURL = url;
  GiveSelection(w.SelectedIndex, w.SelectedIsLink, w.TreeHasNodes);
  w.FormShow();
  if (w.exec() == QDialog::Accepted && w.AddedIndex > 0) RebuildAndSelect(w.AddedIndex);
}

void TLiveBroadcastPage::TButLiveUpdateClick() {
  const std::vector<QTreeWidgetItem*> s = SelectedLiveItems();
  // The first top-level node has no properties. With several nodes selected, only the topmost is
  // edited.
  if (s.empty() || s[0] == LiveBroadcaseVST->topLevelItem(0)) return;
  const TLiveNodeData d = NodeData(s[0]);
  if (d.Index <= 0 || d.Index > LiveBroadcastCount) return;
  // Kind 1 opens the entry dialog; any other kind is edited as a group.
  if (LiveBroadcasts.Item(d.Index).Kind == 1) {
    TLiveBroadcaseInfowin& w = InfoWin();
    w.EditMode = true;
    w.EntryIndex = d.Index;
    w.FormShow();
    w.exec();
  } else {
    TLiveBroadcaseGroupWin& w = GroupWin();
    w.EditMode = 1;
    w.EntryIndex = d.Index;
    w.ShowModal();
  }
  // Refreshing the texts is enough after an edit, and unlike a rebuild it keeps the selection and
  // the open branches.
  RepaintLiveTree();
}

void TLiveBroadcastPage::TButDeleteLiveClick() {
  const std::vector<TLiveNodeData> s = SelectedLiveNodes();
  if (s.empty()) return;
  // One entry alone with an Id below 10 gets this message, even if the menu state let the command
  // through. Several nodes go straight to the question.
  if (s.size() == 1 && s[0].Index >= 1 && s[0].Index <= LiveBroadcastCount && LiveBroadcasts.Item(s[0].Index).Id < 10) {
    ShowMessage(TxtCannotDeleteGroup);
    return;
  }
  if (MessageBox(0, TxtAreYouSureDelete, "", MB_YESNO | MB_ICONQUESTION) == IDNO) return;
  // The nodes were copied out before the question, and the records go first; the list and the tree
  // then follow from what is left.
  DeleteLiveNodes(s);
  LBRecordsVST->clear();
  FillLiveBroadcastTree();
  if (QTreeWidgetItem* first = LiveBroadcaseVST->topLevelItem(0)) first->setExpanded(true);
  RepaintCategoryTree();
}

void TLiveBroadcastPage::DownButFindBroadcastClick() {
  TSearchLBWin& w = SearchWin();
  w.exec();
}

void TLiveBroadcastPage::TButtStartRecordClick() {
  for (const TLiveNodeData& d : SelectedLiveNodes()) {
    if (d.Index <= 0) continue;
    // A result of -1 ends the whole loop with a message. Recordings started for earlier nodes keep
    // running, and the next timer tick shows them.
    if (StartBroadcastRecording(d.Index, Now()) == -1) {
      ShowMessage(TxtBadRuleUrl);
      return;
    }
  }
  RepaintLiveTree();
}

void TLiveBroadcastPage::PMLiveBroadcastPopup() {
  auto caption = [](const char* head, const std::string& path) {
    // The head brings the opening bracket and the closing one is added here, so "WinAmp(" and the
    // path /opt/amp give "WinAmp(/opt/amp)". An empty path shows the "not selected" text instead.
    return Q(std::string(head) + (path.empty() ? TxtHaveNotSelected : path) + ")");
  };
  PMenuLBWindowsMediaPlayer->setText(caption("Optional MMS Player(", Mmsplayerprogram));
  PMenuLBRealPlayer->setText(caption("Optional RealPlayer(", Realplayerprogram));
  PMenuLBWinamp->setText(caption("WinAmp(", Winampprogram));
  PMenuLBQuickTime->setText(caption("QuickTime(", QuickTimeprogram));
}

void TLiveBroadcastPage::PlayWithProgram(const std::string& program, int optionsPage) {
  // This points at the setting itself, not at a copy. The options dialog may fill the setting in,
  // and the second check then sees the new path, so callers must pass the global variable and not
  // a temporary.
  const std::string* path = &program;
  if (path->empty()) {
    if (MessageBox(0, TxtSelectProgram, "", MB_YESNO | MB_ICONQUESTION) == IDNO) return;
    if (TaskCommandHooks.ShowOptionsDialog)
      TaskCommandHooks.ShowOptionsDialog(optionsPage);
    else
      ShowOptionsDialog(optionsPage);
  }
  // Still empty means that the dialog was left without choosing a program, and nothing is started.
  if (path->empty()) return;
  const std::vector<TLiveNodeData> s = SelectedLiveNodes();
  if (!s.empty() && s[0].Index > 0 && s[0].Index <= LiveBroadcastCount && LiveBroadcasts.Item(s[0].Index).Kind == 1)
    // The address goes to the player as one argument: nothing in it is read by a shell.
    StartOutsideProgram(*path, {LiveBroadcasts.Item(s[0].Index).URL});
  RepaintLiveTree();
}

// The number is the options page that opens when the path is empty; it has to fit the program
// passed with it.
void TLiveBroadcastPage::PMenuLBWindowsMediaPlayerClick() { PlayWithProgram(Mmsplayerprogram, 22); }
void TLiveBroadcastPage::PMenuLBRealPlayerClick() { PlayWithProgram(Realplayerprogram, 23); }
void TLiveBroadcastPage::PMenuLBWinampClick() { PlayWithProgram(Winampprogram, 26); }
void TLiveBroadcastPage::PMenuLBQuickTimeClick() { PlayWithProgram(QuickTimeprogram, 27); }

void TLiveBroadcastPage::PMAddtoFavoriteBroadcastsClick() {
  // Returns the entries that were really added; when there are none, the command ends without a
  // message.
  const std::vector<int> added = AddLiveFavourites(SelectedLiveNodes());
  if (added.empty()) return;
  QTreeWidgetItem* f = LiveBroadcaseVST->topLevelItem(0);
  if (f) {
    // The links are added directly under the first top-level node. No rebuild is needed, so the
    // user's selection stays.
    for (int i : added) {
      auto* link = new QTreeWidgetItem(f);
      link->setData(0, kLiveIndexRole, i);
      link->setData(0, kLiveLinkRole, true);
      SetLiveNodeTexts(link);
    }
    f->setExpanded(true);
  }
  ShowMessage(IntToStr(static_cast<int>(added.size())) + " " + TxtAddedToFavorites);
}

void TLiveBroadcastPage::PMenuGotoLiveBroadcastNodeClick() {
  const std::vector<TLiveNodeData> s = SelectedLiveNodes();
  if (s.empty() || !s[0].IsLink || s[0].Index < 1 || s[0].Index > LiveBroadcastCount) return;
  const int32_t id = LiveBroadcasts.Item(s[0].Index).Id;
  // Looks for the first node with the same Id that is not a link, which is the entry's own place
  // in the tree. The range test stands before Item in the condition for the same reason as
  // elsewhere.
  for (QTreeWidgetItemIterator it(LiveBroadcaseVST); *it; ++it) {
    const TLiveNodeData d = NodeData(*it);
    if (d.IsLink || d.Index < 1 || d.Index > LiveBroadcastCount || LiveBroadcasts.Item(d.Index).Id != id) continue;
    LiveBroadcaseVST->clearSelection();
    for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent()) p->setExpanded(true);
    LiveBroadcaseVST->setCurrentItem(*it);
    (*it)->setSelected(true);
    LiveBroadcaseVST->scrollToItem(*it);
    return;
  }
}

void TLiveBroadcastPage::ShowLiveBroadcastItem(int b, int taskIndex) {
  // Selecting the entry refills the recordings list at once, so the loop below already searches
  // the right rows. With b at 0 the current selection and its rows are used.
  if (b > 0) SelectEntryNode(b);
  for (int k = 0; k < LBRecordsVST->topLevelItemCount(); ++k) {
    QTreeWidgetItem* row = LBRecordsVST->topLevelItem(k);
    if (row->data(0, kRecordTaskRole).toInt() != taskIndex) continue;
    LBRecordsVST->clearSelection();
    row->setSelected(true);
    LBRecordsVST->scrollToItem(row);
    break;
  }
  // The page comes to the front even when no row matched the task.
  if (BringToFront) BringToFront();
}

// --- The recorded-files list ----------------------------------------------------------------------

void TLiveBroadcastPage::SetRecordRow(QTreeWidgetItem* row) {
  const int i = row->data(0, kRecordTaskRole).toInt();
  // A row can outlive its task, so the index is checked on every refresh. With no key or during
  // program exit the row stays as it was.
  if (i < 1 || !ValidTaskIndex(i) || ProgramExiting || LiveCategoryKey.empty()) return;
  const DownTaskInfo& t = Task(i);
  std::vector<std::string> texts;
  {
    // The recording's thread writes its text fields (the added time, the file name) under
    // EngineLock; the main thread does not wait for it: the next refresh shows them.
    std::unique_lock<TCriticalSection> lock(EngineLock, std::try_to_lock);
    // When the lock is busy the row keeps its old texts and icon until the next tick.
    if (!lock.owns_lock()) return;
    // Column 0 gets no text, so the text of column c lands at texts[c - 1]: column 1 is texts[0].
    for (int c = 1; c < rcColumnCount; ++c) texts.push_back(RecordedFileColumnText(t, c));
  }
  // The widgets are written after the lock has been released, so repainting never holds up the
  // recording threads.
  for (int c = 1; c < rcColumnCount; ++c) {
    const QString text = Q(texts[static_cast<size_t>(c - 1)]);
    if (row->text(c) != text) row->setText(c, text);
  }
  // The same image + 1 marker as in the tree, under a role of its own. ImageList2 may be null, and
  // then no icon is set.
  const int image = RecordedFileImage(t, row->isExpanded());
  if (ImageList2 && image >= 0 && image < static_cast<int>(ImageList2->size()) &&
      row->data(0, Qt::UserRole + 1).toInt() != image + 1) {
    row->setIcon(0, (*ImageList2)[static_cast<size_t>(image)]);
    row->setData(0, Qt::UserRole + 1, image + 1);
  }
}

void TLiveBroadcastPage::FillRecordRows() {
  LBRecordsVST->clear();
  if (LiveCategoryKey.empty()) return;
  // With sorting on, each new row could move while its texts are being set. Switching it on again
  // at the end sorts once.
  LBRecordsVST->setSortingEnabled(false);
  for (int i : TasksOfCategoryKey(LiveCategoryKey)) {
    auto* row = new QTreeWidgetItem(LBRecordsVST);
    row->setData(0, kRecordTaskRole, i);
    SetRecordRow(row);
  }
  LBRecordsVST->setSortingEnabled(true);
}

void TLiveBroadcastPage::AddLiveRecordRow(int taskIndex) {
  // A task outside the shown category is ignored; its row appears when its entry is selected.
  if (taskIndex <= 0 || LiveCategoryKey.empty() || !TaskInCategoryKey(taskIndex, LiveCategoryKey)) return;
  // A task that already has a row is not added twice.
  for (int k = 0; k < LBRecordsVST->topLevelItemCount(); ++k)
    if (LBRecordsVST->topLevelItem(k)->data(0, kRecordTaskRole).toInt() == taskIndex) return;
  auto* row = new QTreeWidgetItem(LBRecordsVST);
  row->setData(0, kRecordTaskRole, taskIndex);
  SetRecordRow(row);
}

void TLiveBroadcastPage::RefreshRecordRows() {
  for (int k = 0; k < LBRecordsVST->topLevelItemCount(); ++k) SetRecordRow(LBRecordsVST->topLevelItem(k));
}

void TLiveBroadcastPage::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // The first refresh comes a second after showing, not immediately.
  repaintTimer_.start();
}

void TLiveBroadcastPage::hideEvent(QHideEvent* e) {
  repaintTimer_.stop();
  QWidget::hideEvent(e);
}

void TLiveBroadcastPage::LBRecordsVSTDblClick() {
  // Acts on the first selected row whose task is still valid and then stops. If that recording is
  // unfinished or its file is missing, nothing opens, and later rows are not tried.
  for (int i : SelectedRecordTasks()) {
    if (i <= 0 || !ValidTaskIndex(i)) continue;
    const DownTaskInfo& t = Task(i);
    if (t.State != tsFinished || !FileExists(t.LocalFile)) return;
    if (TaskCommandHooks.OpenFile)
      TaskCommandHooks.OpenFile(t.LocalFile);
    else
      ShellOpen(t.LocalFile);
    return;
  }
}

void TLiveBroadcastPage::PMLBRecordsVSTPopup() {
  const std::vector<int> s = SelectedRecordTasks();
  bool enable = false;
  // Exactly one valid task must be selected, and only in one of these four states; a finished
  // recording leaves the command disabled.
  if (s.size() == 1 && s[0] >= 1 && ValidTaskIndex(s[0])) {
    const int32_t st = Task(s[0]).State;
    enable = st == tsStopped || st == tsRunning || st == tsWaiting || st == tsQueued;
  }
  PMenuGotodownloadcategory->setEnabled(enable);
}

void TLiveBroadcastPage::PMLBRecordsVST_DeleteClick() {
  // The tasks are noted before the question, so the answer applies to the rows selected when the
  // command was given.
  const std::vector<int> tasks = SelectedRecordTasks();
  if (tasks.empty()) return;
  if (MessageBox(0, TxtAreYouSureDelete, "", MB_YESNO | MB_ICONQUESTION) == IDNO) return;
  // The recordings are deleted on behalf of the entry selected in the tree; without a valid one
  // nothing is removed.
  const std::vector<TLiveNodeData> s = SelectedLiveNodes();
  if (s.empty() || s[0].Index < 1) return;
  DeleteRecordedFiles(s[0].Index, tasks);
  // Runs from the last row up, because taking a row out shifts those below it: going down,
  // removing row 2 would turn row 3 into row 2 and skip it. takeTopLevelItem gives up ownership,
  // hence the delete.
  for (int k = LBRecordsVST->topLevelItemCount() - 1; k >= 0; --k)
    if (LBRecordsVST->topLevelItem(k)->isSelected()) delete LBRecordsVST->takeTopLevelItem(k);
  RepaintLiveTree();
  RepaintCategoryTree();
}

void TLiveBroadcastPage::ButtLiveStopClick() { StopRecordedFile(SelectedRecordTasks()); }

void TLiveBroadcastPage::PMLBOpenContainingFolderClick() {
  const int i = FirstSelectedRecordTask();
  // The folder stays empty when no valid recording is selected or the directory no longer exists;
  // the explorer is then called with an empty path.
  std::string folder = i > 0 ? ExtractFilePath(Task(i).LocalFile) : "";
  if (!folder.empty() && !DirectoryExists(folder)) folder.clear();
  if (TaskCommandHooks.ExploreFolder)
    TaskCommandHooks.ExploreFolder(folder);
  else
    ShellExplore(folder);
}

// Returns 0 when no selected row has a valid task; task indexes start at 1, so 0 can serve as
// "none".
int TLiveBroadcastPage::FirstSelectedRecordTask() const {
  for (int i : SelectedRecordTasks())
    if (i > 0 && ValidTaskIndex(i)) return i;
  return 0;
}

void TLiveBroadcastPage::PMenuGotodownloadcategoryClick() {
  if (const int i = FirstSelectedRecordTask()) LocateTask(i, 0, 0);
}

void TLiveBroadcastPage::PMLBRecordsVST_PropertiesClick() {
  const int i = FirstSelectedRecordTask();
  if (i == 0) return;
  // Both calls reach the same reused window, so the task index set here is the one that ShowModal
  // works with.
  RecordPropertiesWin().TaskIndex = i;
  RecordPropertiesWin().ShowModal();
  // Shows changed properties at once instead of waiting for the next tick.
  RefreshRecordRows();
}

void TLiveBroadcastPage::PMLBRecordsVST_ShowLogClick() {
  const int i = FirstSelectedRecordTask();
  if (i == 0) return;
  // The window keeps the index of its last showing, so it must be set before each ShowModal.
  RecordLogWin().TaskIndex = i;
  RecordLogWin().ShowModal();
}
