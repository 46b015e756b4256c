// The live-broadcast manager page of the main window (page 3): the tree of groups and broadcasts
// (LiveBroadcaseVST) on the left, the recordings of the selected broadcast (LBRecordsVST) on the
// right. The page draws and asks; what its commands do to the records is
// app/core/LiveBroadcastCommands.
#pragma once

#include <QIcon>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "app/core/LiveBroadcastCommands.h"

class QAction;
class QMenu;
class QSplitter;
class QToolBar;
class TLiveBroadcastPage;
class TLiveBroadcaseGroupWin;
class TLiveBroadcaseInfowin;
class TSearchLBWin;
class TShowLiveBroadcastLogWin;
class TUpdateLBRecordedFilesMemo;

// The pictures of the tree (LBImageList): 0 group, 1 broadcast, 2..5 file, Windows Media,
// RealMedia and QuickTime streams, 9 the favourites group, 10 MP3 streams, 12 Flash video.
const std::vector<QIcon>& LBImageList();

// Roles of a node of LiveBroadcaseVST: its entry index and whether it is a favourites link.
constexpr int kLiveIndexRole = Qt::UserRole;
constexpr int kLiveLinkRole = Qt::UserRole + 1;
// The role of a row of LBRecordsVST: its task index.
constexpr int kRecordTaskRole = Qt::UserRole;

// Where a drop attaches the dragged nodes to the node under the pointer.
enum class TLiveAttach { None, Before, OnNode, After };

// The tree of the page: the class library's own drag and drop inside the tree, nothing from
// outside.
class TLiveBroadcastTree : public QTreeWidget {
 public:
  explicit TLiveBroadcastTree(TLiveBroadcastPage* page);
  // The data of a drag that started in this tree (the tree's own mime data carries its mark).
  bool IsOwnDrag(const QMimeData* data) const;
  // The attach mode at a point of the viewport: the upper quarter of a row inserts before it,
  // the lower quarter after it, the rest drops on it.
  TLiveAttach AttachAt(const QPoint& pos) const;

 protected:
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
  Qt::DropActions supportedDropActions() const override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  TLiveBroadcastPage* page_;
};

class TLiveBroadcastPage : public QWidget {
  Q_OBJECT

 public:
  explicit TLiveBroadcastPage(QWidget* parent = nullptr);
  ~TLiveBroadcastPage() override;

  // What the main window lends the page. Empty: Find opens the page's own search, Add does
  // nothing, and the page is not brought to the front.
  std::function<void()> FindCommand;   // the main window's Find (Ctrl+F)
  std::function<void()> AddCommand;    // the main window's Add (Ctrl+N)
  std::function<void()> BringToFront;  // switch the main window to this page
  // The main window's picture list of task states (ImageList2); may stay null.
  const std::vector<QIcon>* ImageList2 = nullptr;

  // Rebuilds the tree from LiveBroadcasts (FillLiveBroadcastTree); expanded groups stay open.
  void FillLiveBroadcastTree();
  // Selects the first node of entry `index` alone and scrolls to it; false when there is none.
  bool SelectEntryNode(int index);
  // ShowLiveBroadcastItem: the broadcast's node and the recording's row selected, the page
  // brought to the front.
  void ShowLiveBroadcastItem(int b, int taskIndex);
  // The entry dialog for a new broadcast with these presets (the task list's "Add to Live
  // Broadcast Manager" gives a task's host and URL); the new broadcast's node is selected.
  void OpenEntryDialog(const std::string& name, const std::string& url);

  // --- The tree -----------------------------------------------------------------------------
  void LiveBroadcaseVSTChange();
  void LiveBroadcaseVSTCollapsed(QTreeWidgetItem* node);
  // Whether a drag from the tree itself (ownDrag) may drop on `target`.
  bool LiveBroadcaseVSTDragOver(bool ownDrag, QTreeWidgetItem* target) const;
  // The drop; true when the records changed.
  bool LiveBroadcaseVSTDragDrop(bool ownDrag, QTreeWidgetItem* target, TLiveAttach attach, Qt::KeyboardModifiers keys);
  // Ctrl+F and Ctrl+N of both lists; true when the key was used.
  bool LiveBroadcaseVSTKeyDown(int key, Qt::KeyboardModifiers keys);

  // --- PMLiveBroadcast -------------------------------------------------------------------------
  void TButAddLiveGroupClick();
  void TButAddLiveClick();
  void TButLiveUpdateClick();
  void TButDeleteLiveClick();
  void DownButFindBroadcastClick();
  void TButtStartRecordClick();
  void TButtStopRecordClick() {}
  void PMLiveBroadcastPopup();
  void PMenuLBWindowsMediaPlayerClick();
  void PMenuLBRealPlayerClick();
  void PMenuLBWinampClick();
  void PMenuLBQuickTimeClick();
  void PMAddtoFavoriteBroadcastsClick();
  void PMenuGotoLiveBroadcastNodeClick();

  // --- LBRecordsVST ------------------------------------------------------------------------------
  // Adds the row of a new recording of the broadcast shown (AddTask's notice).
  void AddLiveRecordRow(int taskIndex);
  // The texts and pictures of the rows follow their tasks.
  void RefreshRecordRows();
  void LBRecordsVSTDblClick();
  void PMLBRecordsVSTPopup();
  void PMLBRecordsVST_DeleteClick();
  void ButtLiveDelClick() { PMLBRecordsVST_DeleteClick(); }
  void ButtLiveStopClick();
  void PMLBOpenContainingFolderClick();
  void PMenuGotodownloadcategoryClick();
  void PMLBRecordsVST_PropertiesClick();
  void PMLBRecordsVST_ShowLogClick();

  // The selected nodes of the tree in tree order, and the selected rows' tasks in list order.
  std::vector<TLiveNodeData> SelectedLiveNodes() const;
  std::vector<QTreeWidgetItem*> SelectedLiveItems() const;
  std::vector<int> SelectedRecordTasks() const;
  // The first selected row's task, 0 when none.
  int FirstSelectedRecordTask() const;
  // The first node of entry `index` in tree order (links too when `links`), nullptr when none.
  QTreeWidgetItem* FindLiveNode(int index, bool links) const;
  static TLiveNodeData NodeData(const QTreeWidgetItem* node);

  TLiveBroadcastTree* LiveBroadcaseVST = nullptr;
  QSplitter* LBRecordersSplitter = nullptr;
  QWidget* PanelLBRecorders = nullptr;
  QToolBar* ToolBar2 = nullptr;
  QAction* ButtLiveStop = nullptr;
  QAction* ButtLiveDel = nullptr;
  QTreeWidget* LBRecordsVST = nullptr;

  QMenu* PMLiveBroadcast = nullptr;
  QAction* TButAddLiveGroup = nullptr;
  QAction* TButAddLive = nullptr;
  QAction* TButLiveUpdate = nullptr;
  QAction* TButDeleteLive = nullptr;
  QAction* DownButFindBroadcast = nullptr;
  QAction* TButtStartRecord = nullptr;
  QAction* TButtStopRecord = nullptr;
  QAction* PMAddtoFavoriteBroadcasts = nullptr;
  QAction* PMenuGotoLiveBroadcastNode = nullptr;
  QAction* PMLBColumns = nullptr;
  QMenu* PMOpenURLwithprogram = nullptr;
  QAction* PMenuLBWindowsMediaPlayer = nullptr;
  QAction* PMenuLBRealPlayer = nullptr;
  QAction* PMenuLBWinamp = nullptr;
  QAction* PMenuLBQuickTime = nullptr;
  QAction* PMLB_ClearAllLB = nullptr;

  QMenu* PMLBRecordsVST = nullptr;
  QAction* PMLBRecordsVST_Delete = nullptr;
  QAction* PMLBRecordsVST_Properties = nullptr;
  QAction* Viewfileinfo1 = nullptr;
  QAction* PMLBRecordsVST_ShowLog = nullptr;
  QAction* PMLBOpenContainingFolder = nullptr;
  QAction* PMenuGotodownloadcategory = nullptr;

  // Created on first use and kept.
  TLiveBroadcaseGroupWin& GroupWin();
  TLiveBroadcaseInfowin& InfoWin();
  TSearchLBWin& SearchWin();
  TUpdateLBRecordedFilesMemo& RecordPropertiesWin();
  TShowLiveBroadcastLogWin& RecordLogWin();

 protected:
  // While the page shows, the recordings' texts follow their tasks.
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  void BuildMenus();
  void FillRecordRows();
  void SetRecordRow(QTreeWidgetItem* row);
  void PlayWithProgram(const std::string& program, int optionsPage);
  void GiveSelection(int& index, bool& isLink, bool& hasNodes) const;
  void AddLiveNodes(QTreeWidgetItem* parent, const std::vector<TLiveTreeNode>& nodes, const std::vector<int>& openIds);
  void SetLiveNodeTexts(QTreeWidgetItem* node);
  void RepaintLiveTree();
  void RebuildAndSelect(int index);
  QTimer repaintTimer_;
  bool filling_ = false;
  TLiveBroadcaseGroupWin* groupWin_ = nullptr;
  TLiveBroadcaseInfowin* infoWin_ = nullptr;
  TSearchLBWin* searchWin_ = nullptr;
  TUpdateLBRecordedFilesMemo* propertiesWin_ = nullptr;
  TShowLiveBroadcastLogWin* logWin_ = nullptr;
};
