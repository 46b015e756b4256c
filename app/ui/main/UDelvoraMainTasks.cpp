// The main window's download page: the task list `PelloryTaskVST`, the category tree
// `DownTaskTreeByFileTypeVST`, their popup menus and commands, and the statistics and watchdog
// timers. What the rows and nodes show comes from TaskListTexts and CategoryTreeRules; what the
// commands do to tasks from TaskCommands.
#include <QAction>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QToolBar>
#include <QTreeView>

#include <algorithm>

#include "app/core/Categories.h"
#include "app/core/InterfaceTexts.h"
#include "app/core/ProgramStart.h"
#include "app/core/Settings.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/engine/FileUtils.h"
#include "app/media/VideoRobot.h"
#include "app/ui/adddlg/UAddDownTaskWin.h"
#include "app/ui/main/CategoryTreeRules.h"
#include "app/ui/main/ConnectionWatchdog.h"
#include "app/ui/main/MainIcons.h"
#include "app/ui/main/StatisticsTimer.h"
#include "app/ui/main/CaptureControl.h"
#include "app/ui/main/SnifferPage.h"
#include "app/ui/main/TaskCommands.h"
#include "app/ui/main/TaskListModel.h"
#include "app/ui/main/TaskListTexts.h"
#include "app/ui/dialogs/UVKPropertiesWin.h"
#include "app/ui/main/UDelvoraMain.h"

#include "app/ui/feeds/LiveBroadcastPage.h"
#include "app/ui/feeds/PodcastPage.h"
#include "app/ui/feeds/RssReaderPage.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/Strings.h"
#include "platform/UiHooks.h"

namespace {

// The columns a category change switches: shown for every category but Downloaded.
constexpr int kProgressColumns[] = {tcRate, tcSpeed, tcUsedTime, tcNeedTime, tcResumable};

bool OpenPath(const std::string& path) {
  return TaskCommandHooks.OpenFile ? TaskCommandHooks.OpenFile(path) : ShellOpen(path);
}

bool ExplorePath(const std::string& path) {
  return TaskCommandHooks.ExploreFolder ? TaskCommandHooks.ExploreFolder(path) : ShellExplore(path);
}

bool RunProgram(const std::string& program, const std::vector<std::string>& args) {
  return StartOutsideProgram(program, args);
}

}  // namespace

// --- Building ---------------------------------------------------------------------------------------

void TDelvoramain::BuildTaskViews() {
  // The image list of both trees: the six task-state pictures at 0..5, then the desktop's own
  // pictures for the categories and the conversion states.
  TaskStateImages.clear();
  for (const char* name : {"NormalIcon", "DownloadIcon", "FinishedIcon", "ErrorIcon", "QueueIcon", "RecordIcon"})
    TaskStateImages.push_back(ResourceIcon(name));
  ImageList2 = TaskStateImages;
  QStyle* st = style();
  ImageList2.resize(65, st->standardIcon(QStyle::SP_DirIcon));
  const std::pair<int, QStyle::StandardPixmap> pictures[] = {
      {6, QStyle::SP_FileDialogDetailedView}, {9, QStyle::SP_MediaPause},      {11, QStyle::SP_DirHomeIcon},
      {12, QStyle::SP_DirClosedIcon},         {13, QStyle::SP_DirOpenIcon},    {14, QStyle::SP_BrowserReload},
      {15, QStyle::SP_FileDialogListView},     {16, QStyle::SP_FileIcon},       {18, QStyle::SP_FileDialogInfoView},
      {19, QStyle::SP_FileDialogInfoView},     {20, QStyle::SP_FileDialogInfoView}, {21, QStyle::SP_DirIcon},
      {22, QStyle::SP_ComputerIcon},           {26, QStyle::SP_TrashIcon},      {27, QStyle::SP_FileDialogContentsView},
      {28, QStyle::SP_MediaVolume},            {30, QStyle::SP_FileDialogListView}, {53, QStyle::SP_MediaPlay},
      {54, QStyle::SP_FileDialogContentsView}, {64, QStyle::SP_FileLinkIcon},
  };
  for (const auto& [k, p] : pictures) ImageList2[static_cast<size_t>(k)] = st->standardIcon(p);
  // The Downloading category's picture is the download arrow.
  ImageList2[5] = TaskStateImages[1];

  // The task list.
  TaskListModel = new TTaskListModel(this);
  TaskListModel->SetImages(ImageList2);
  PelloryTaskVST->setModel(TaskListModel);
  QFont font("Arial");
  font.setPointSize(8);
  PelloryTaskVST->setFont(font);
  PelloryTaskVST->header()->setFont(font);
  // The information area below it in the same small type, so that its rows fit.
  InfoPageControl->setFont(font);
  PelloryTaskVST->setRootIsDecorated(true);
  PelloryTaskVST->setUniformRowHeights(true);
  PelloryTaskVST->setSelectionMode(QAbstractItemView::ExtendedSelection);
  PelloryTaskVST->setSelectionBehavior(QAbstractItemView::SelectRows);
  PelloryTaskVST->setExpandsOnDoubleClick(false);
  PelloryTaskVST->setSortingEnabled(false);
  PelloryTaskVST->setDragEnabled(true);
  PelloryTaskVST->setDragDropMode(QAbstractItemView::DragOnly);
  PelloryTaskVST->setDefaultDropAction(Qt::MoveAction);
  PelloryTaskVST->setContextMenuPolicy(Qt::CustomContextMenu);
  PelloryTaskVST->header()->setSectionsClickable(true);
  PelloryTaskVST->header()->setStretchLastSection(false);
  for (int c = 0; c < kTaskListColumnCount; ++c)
    if (TaskColumnWidth(c) > 0) PelloryTaskVST->setColumnWidth(c, TaskColumnWidth(c));
  // The look of this edition: the saved widths of the first three columns, the others hidden.
  PelloryTaskVST->setColumnWidth(tcFile, Column1 > 0 ? Column1 : 250);
  PelloryTaskVST->setColumnWidth(tcStatus, Column2 > 0 ? Column2 : 400);
  PelloryTaskVST->setColumnWidth(tcConvert, Column3 > 0 ? Column3 : 150);
  for (int c = tcTimeLength; c < kTaskListColumnCount; ++c) PelloryTaskVST->setColumnHidden(c, true);
  connect(PelloryTaskVST->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { PelloryTaskVSTChange(); });
  connect(PelloryTaskVST, &QTreeView::doubleClicked, this, [this] { PelloryTaskVSTDblClick(); });

  // The category tree.
  CategoryTreeModel = new TCategoryTreeModel(this);
  CategoryTreeModel->SetImages(ImageList2);
  DownTaskTreeByFileTypeVST->setModel(CategoryTreeModel);
  DownTaskTreeByFileTypeVST->setHeaderHidden(false);
  DownTaskTreeByFileTypeVST->setColumnWidth(0, 135);
  DownTaskTreeByFileTypeVST->setDragEnabled(true);
  DownTaskTreeByFileTypeVST->setAcceptDrops(true);
  DownTaskTreeByFileTypeVST->setDropIndicatorShown(true);
  DownTaskTreeByFileTypeVST->setDragDropMode(QAbstractItemView::DragDrop);
  DownTaskTreeByFileTypeVST->setDefaultDropAction(Qt::MoveAction);
  DownTaskTreeByFileTypeVST->setContextMenuPolicy(Qt::CustomContextMenu);
  CategoryTreeModel->DragStarted = [this] { DownTaskTreeByFileTypeVSTStartDrag(); };
  CategoryTreeModel->CanDrop = [this](const QMimeData* d, int p) { return DownTaskTreeByFileTypeVSTDragOver(d, p); };
  CategoryTreeModel->Drop = [this](const QMimeData* d, int p) {
    if (!DownTaskTreeByFileTypeVSTDragOver(d, p)) return false;
    DownTaskTreeByFileTypeVSTDragDrop(d, p);
    return true;
  };
  connect(DownTaskTreeByFileTypeVST->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            if (current.isValid()) DownTaskTreeByFileTypeVSTChange(CategoryTreeModel->PositionAt(current));
          });
  connect(DownTaskTreeByFileTypeVST, &QTreeView::expanded, this,
          [this](const QModelIndex& ix) { CategoryTreeModel->SetExpanded(ix, true); });
  connect(DownTaskTreeByFileTypeVST, &QTreeView::collapsed, this, [this](const QModelIndex& ix) {
    // The top nodes of the tree cannot be collapsed.
    if (!ix.parent().isValid()) {
      DownTaskTreeByFileTypeVST->expand(ix);
      return;
    }
    CategoryTreeModel->SetExpanded(ix, false);
  });
  auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), DownTaskTreeByFileTypeVST);
  find->setContext(Qt::WidgetShortcut);
  connect(find, &QShortcut::activated, this, &TDelvoramain::PMenuFindClick);
  auto* add = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), DownTaskTreeByFileTypeVST);
  add->setContext(Qt::WidgetShortcut);
  connect(add, &QShortcut::activated, this, &TDelvoramain::DownButAddTaskClick);

  BuildTaskMenus();

  // Tool bar, tray and status bar.
  DownButStart = new QAction(TaskStateImages[1], "Start", this);
  DownButStart->setObjectName("DownButStart");
  DownButStop = new QAction(TaskStateImages[0], "Stop", this);
  DownButStop->setObjectName("DownButStop");
  MainToolBar->insertAction(DownButDelTask, DownButStart);
  MainToolBar->insertAction(DownButDelTask, DownButStop);
  connect(DownButStart, &QAction::triggered, this, &TDelvoramain::DownButStartClick);
  connect(DownButStop, &QAction::triggered, this, &TDelvoramain::DownButStopClick);
  connect(DownButDelTask, &QAction::triggered, this, &TDelvoramain::DownButDelTaskClick);
  QAction* trayStopAll = new QAction(TxtStopAll.c_str(), this);
  trayStopAll->setObjectName("PMStopAll");
  TrayPopupMenu->insertAction(PMExit, trayStopAll);
  connect(trayStopAll, &QAction::triggered, this, &TDelvoramain::PMStopAllClick);
  SpeedLabel = new QLabel(this);
  SpeedLabel->setObjectName("SpeedLabel");
  statusBar()->addPermanentWidget(SpeedLabel);

  // Timers: the show handler starts them.
  ResetStatistics();
  connect(&StatTimer, &QTimer::timeout, this, &TDelvoramain::StatTimerTimer);
  connect(&CheckTimeoutThreadID, &QTimer::timeout, this, &TDelvoramain::CheckTimeoutThreadIDTimer);
}

void TDelvoramain::BuildTaskMenus() {
  PMenuPellory = new QMenu(this);
  PMenuPellory->setObjectName("PMenuPellory");
  auto item = [this](QMenu* menu, const char* name, const char* caption, void (TDelvoramain::*fn)()) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, fn);
    return a;
  };
  PMNStartDown = item(PMenuPellory, "PMNStartDown", "Start", &TDelvoramain::PMNStartDownClick);
  PMNStopDown = item(PMenuPellory, "PMNStopDown", "Stop", &TDelvoramain::PMNStopDownClick);
  PMNAllDown = item(PMenuPellory, "PMNAllDown", "Download All", &TDelvoramain::PMNAllDownClick);
  PMNAllStop = item(PMenuPellory, "PMNAllStop", "Stop All", &TDelvoramain::PMNAllStopClick);
  PMenuPellory->addSeparator();
  PMNDelete = item(PMenuPellory, "PMNDelete", "Delete", &TDelvoramain::PMNDeleteClick);
  PMNDelete->setVisible(false);
  PMenuPellory->addSeparator();
  PMNRestartDown = item(PMenuPellory, "PMNRestartDown", "Download Again", &TDelvoramain::PMNRestartDownClick);
  MergeRealMediaData1 =
      item(PMenuPellory, "MergeRealMediaData1", "Merge RealMedia Data", &TDelvoramain::MergeRealMediaData1Click);
  MergeRealMediaData1->setVisible(false);
  PMenuPellory->addSeparator();
  PMenuMovetoTop = PMenuPellory->addAction("Move to top");
  PMenuMovetoTop->setObjectName("PMenuMovetoTop");
  PMenuMovetoTop->setEnabled(false);
  PMenuMovetoBottom = PMenuPellory->addAction("Move to Bottom");
  PMenuMovetoBottom->setObjectName("PMenuMovetoBottom");
  PMenuMovetoBottom->setEnabled(false);
  PMenuPellory->addSeparator();
  JWOpenContainingFolder =
      item(PMenuPellory, "JWOpenContainingFolder", "Open Containing Folder", &TDelvoramain::JWOpenContainingFolderClick);
  JWOpenWithMenu = PMenuPellory->addMenu("Open with program ->");
  JWOpenWithMenu->setObjectName("JWOpenWithMenu");
  JWUseViausScan = item(JWOpenWithMenu, "JWUseViausScan", "Virus Scanner", &TDelvoramain::JWUseViausScanClick);
  JWUseViewer = item(JWOpenWithMenu, "JWUseViewer", "Viewer", &TDelvoramain::JWUseViewerClick);
  JWUseMMSPlayer = item(JWOpenWithMenu, "JWUseMMSPlayer", "Windows Media Player", &TDelvoramain::JWUseMMSPlayerClick);
  JWUseRealPlayer = item(JWOpenWithMenu, "JWUseRealPlayer", "RealPlayer", &TDelvoramain::JWUseRealPlayerClick);
  JWUseWinamp = item(JWOpenWithMenu, "JWUseWinamp", "Winamp", &TDelvoramain::JWUseWinampClick);
  JWUseQuickTime = item(JWOpenWithMenu, "JWUseQuickTime", "QuickTime", &TDelvoramain::JWUseQuickTimeClick);
  JWUsePictureViewer =
      item(JWOpenWithMenu, "JWUsePictureViewer", "Picture Viewer", &TDelvoramain::JWUsePictureViewerClick);
  PMenuPellory->addSeparator();
  QMenu* expend = PMenuPellory->addMenu("Expend");
  JWFullExpend = item(expend, "JWFullExpend", "Full Expand", &TDelvoramain::JWFullExpendClick);
  JWNodeExpend = item(expend, "JWNodeExpend", "Node Expend", &TDelvoramain::JWNodeExpendClick);
  JWFullCollapse = item(PMenuPellory, "JWFullCollapse", "Full Collapse", &TDelvoramain::JWFullCollapseClick);
  connect(PelloryTaskVST, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    PMenuPellory->popup(PelloryTaskVST->viewport()->mapToGlobal(at));
  });

  PMenuCategory = new QMenu(this);
  PMenuCategory->setObjectName("PMenuCategory");
  PMenuCateNew = item(PMenuCategory, "PMenuCateNew", "New Category", &TDelvoramain::PMenuCateNewClick);
  PMenuCateDelete = item(PMenuCategory, "PMenuCateDelete", "Delete", &TDelvoramain::PMenuCateDeleteClick);
  PMenuCateProperties =
      item(PMenuCategory, "PMenuCateProperties", "Properties", &TDelvoramain::PMenuCatePropertiesClick);
  PMenuCategory->addSeparator();
  PMStopAllOfCategory =
      item(PMenuCategory, "PMStopAllOfCategory", TxtStopAll.c_str(), &TDelvoramain::PMStopAllOfCategoryClick);
  connect(DownTaskTreeByFileTypeVST, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    PMenuCategoryPopup();
    PMenuCategory->popup(DownTaskTreeByFileTypeVST->viewport()->mapToGlobal(at));
  });
}

// --- The task list ------------------------------------------------------------------------------------

std::vector<int> TDelvoramain::SelectedTasks() const {
  std::vector<int> out;
  if (!PelloryTaskVST->selectionModel()) return out;
  for (const QModelIndex& ix : PelloryTaskVST->selectionModel()->selectedRows(0)) {
    const int i = TaskListModel->TaskAt(ix);
    if (i > 0 && std::find(out.begin(), out.end(), i) == out.end()) out.push_back(i);
  }
  return out;
}

void TDelvoramain::PelloryTaskVSTChange() {
  const QModelIndexList rows = PelloryTaskVST->selectionModel()->selectedRows(0);
  const int i = rows.size() == 1 ? TaskListModel->TaskAt(rows.first()) : 0;
  CurrentTaskIndex = i > 0 ? i : 0;
  // The information area follows the selection at once, not only at the next statistics tick.
  ShowTaskInfo(CurrentTaskIndex);
}

void TDelvoramain::PelloryTaskVSTDblClick() {
  if (TreeRebuilding) return;
  const std::vector<int> selected = SelectedTasks();
  if (selected.empty()) return;
  const int i = selected.front();
  if (!ValidTaskIndex(i)) return;
  switch (TaskDoubleClickAction(Task(i))) {
    case TTaskDoubleClick::Start:
      PMNStartDownClick();
      break;
    case TTaskDoubleClick::Stop:
      PMNStopDownClick();
      break;
    case TTaskDoubleClick::ToggleExpanded: {
      const QModelIndex ix = TaskListModel->IndexOfTask(i);
      PelloryTaskVST->setExpanded(ix, !PelloryTaskVST->isExpanded(ix));
      break;
    }
    case TTaskDoubleClick::OpenLocalFile:
      OpenTaskFile(i, false);
      break;
    case TTaskDoubleClick::OpenLocalFile2:
      OpenTaskFile(i, true);
      break;
    case TTaskDoubleClick::None:
      break;
  }
}

void TDelvoramain::OpenTaskFile(int i, bool second) {
  DownTaskInfo& t = Task(i);
  const std::string path = second ? t.LocalFile2 : t.LocalFile;
  if (!path.empty() && FileExists(path)) {
    OpenPath(path);
    return;
  }
  if (MessageBox(Handle(), "The downloaded file is missing, brower for it?", "", MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  std::string chosen;
  if (TaskCommandHooks.ChooseFile)
    chosen = TaskCommandHooks.ChooseFile();
  else
    chosen = QFileDialog::getOpenFileName(this, "find downloaded file", QString(), "All files(*.*)").toStdString();
  if (chosen.empty()) return;
  (second ? t.LocalFile2 : t.LocalFile) = chosen;
  SavePending = 1;
  TaskListModel->RepaintTask(i);
  ShowMessage("The downloaded file is changed to: " + chosen);
}

void TDelvoramain::PMNStartDownClick() { StartTasksCommand(SelectedTasks()); }
void TDelvoramain::PMNStopDownClick() { StopTasksCommand(SelectedTasks()); }
void TDelvoramain::PMNRestartDownClick() { RestartTasksCommand(SelectedTasks()); }
void TDelvoramain::MergeRealMediaData1Click() { MergeTaskDataCommand(CurrentTaskIndex); }
void TDelvoramain::PMNAllDownClick() { DownloadAllCommand(TaskListModel->AllTasks()); }
void TDelvoramain::PMNAllStopClick() { StopAllCommand(true); }
void TDelvoramain::PMStopAllClick() { StopAllCommand(false); }

void TDelvoramain::DownButStartClick() {
  // The robot, podcast, live-broadcast, search and sniffer pages start their own items.
  if (CurrentPage == 2) PodcastPage->PMenuPodcastGetClick();
  if (CurrentPage == 3) LiveBroadcastPage->TButtStartRecordClick();
  if (CurrentPage >= 1 && CurrentPage <= 5) return;
  PMNStartDownClick();
}

void TDelvoramain::DownButStopClick() {
  if (CurrentPage == 2) PodcastPage->PMenuPodcastStopClick();
  if (CurrentPage == 1 || CurrentPage == 2 || CurrentPage == 5) return;
  PMNStopDownClick();
}

void TDelvoramain::DownButDelTaskClick() {
  // The podcast and live-broadcast pages delete their own items.
  if (CurrentPage == 2) PodcastPage->PMenuPodcastDeleteClick();
  if (CurrentPage == 3) LiveBroadcastPage->TButDeleteLiveClick();
  if (CurrentPage == 2 || CurrentPage == 3) return;
  const std::vector<int> selected = SelectedTasks();
  if (selected.empty()) return;
  if (!DeleteTasksCommand(selected)) return;
  RebuildTaskList([&] {
    for (int i : TaskListModel->AllTasks())
      if (ValidTaskIndex(i) && Task(i).State == tsDeleted) TaskListModel->RemoveTask(i);
  });
}

void TDelvoramain::PMNDeleteClick() { DownButDelTaskClick(); }

void TDelvoramain::PMenuFindClick() {
  // The live-broadcast page finds broadcasts.
  if (CurrentPage == 3) {
    LiveBroadcastPage->DownButFindBroadcastClick();
    return;
  }
  if (TaskCommandHooks.ShowFindDialog) TaskCommandHooks.ShowFindDialog(CurrentPage);
}

void TDelvoramain::JWOpenContainingFolderClick() {
  const int i = CurrentTaskIndex;
  if (i <= 0 || !ValidTaskIndex(i)) {
    ExplorePath("");
    return;
  }
  const DownTaskInfo& t = Task(i);
  const std::string file = t.State == tsFinished ? t.LocalFile.str() : t.LocalFile + ".sv@";
  if (!t.LocalFile.empty() && FileExists(file)) {
    ExplorePath(file);
  } else if (!t.LocalFile.empty() && DirectoryExists(ExtractFileDir(file))) {
    ExplorePath(ExtractFilePath(file));
  } else {
    ExplorePath("");
  }
}

void TDelvoramain::OpenWithProgram(const std::string& program, const char* caption, bool scanner, int optionsPage) {
  if (program.empty() || !FileExists(program)) {
    const std::string question =
        std::string("You have not selected the program, do you wish to select ") + caption + "?";
    if (MessageBox(Handle(), question, "", MB_YESNO | MB_ICONQUESTION) == IDYES) {
      if (TaskCommandHooks.ShowOptionsDialog)
        TaskCommandHooks.ShowOptionsDialog(optionsPage);
      else
        ::ShowOptionsDialog(optionsPage);
    }
    return;
  }
  for (int i : SelectedTasks()) {
    if (!ValidTaskIndex(i)) continue;
    const DownTaskInfo& t = Task(i);
    std::string file;
    if (t.Percent == 100 && FileExists(t.LocalFile))
      file = t.LocalFile;
    else if (t.Percent != 100 && FileExists(t.LocalFile + ".sv@"))
      file = t.LocalFile + ".sv@";
    if (file.empty()) continue;
    if (scanner && !IsVirusCheckFileType(LowerCase(ExtractFileExt(t.LocalFile)))) continue;
    RunProgram(program, {file});
  }
}

void TDelvoramain::JWUseViausScanClick() { OpenWithProgram(ScanProgram, "Virus Scanner", true, 25); }
void TDelvoramain::JWUseViewerClick() { OpenWithProgram(Viewerprogram, "Viewer", false, 21); }
void TDelvoramain::JWUseMMSPlayerClick() { OpenWithProgram(Mmsplayerprogram, "Windows Media Player", false, 22); }
void TDelvoramain::JWUseRealPlayerClick() { OpenWithProgram(Realplayerprogram, "RealPlayer", false, 23); }
void TDelvoramain::JWUseWinampClick() { OpenWithProgram(Winampprogram, "Winamp", false, 26); }
void TDelvoramain::JWUseQuickTimeClick() { OpenWithProgram(QuickTimeprogram, "QuickTime", false, 27); }
void TDelvoramain::JWUsePictureViewerClick() { OpenWithProgram(Pictureviewerprogram, "Picture Viewer", false, 24); }

void TDelvoramain::JWFullExpendClick() {
  if (TaskTreeExpandable) PelloryTaskVST->expandAll();
}

void TDelvoramain::JWFullCollapseClick() {
  if (TaskTreeExpandable) PelloryTaskVST->collapseAll();
}

void TDelvoramain::JWNodeExpendClick() {
  if (!TaskTreeExpandable) return;
  for (const QModelIndex& ix : PelloryTaskVST->selectionModel()->selectedRows(0)) PelloryTaskVST->expandRecursively(ix);
}

void TDelvoramain::RebuildTaskList(const std::function<void()>& f) {
  const bool was = TreeRebuilding;
  TreeRebuilding = true;
  PelloryTaskVST->setUpdatesEnabled(false);
  f();
  PelloryTaskVST->setUpdatesEnabled(true);
  TreeRebuilding = was;
}

// --- ITaskView: the task list ----------------------------------------------------------------------

void TDelvoramain::FillTaskList(const std::string& categoryKey, void* tree) {
  if (tree != nullptr && tree != PelloryTaskVST) return;
  taskListKey_ = categoryKey;
  RebuildTaskList([&] { TaskListModel->Fill(TasksOfCategoryKey(categoryKey)); });
  PelloryTaskVSTChange();
}

void TDelvoramain::AddLiveRecordRow(int taskIndex) { LiveBroadcastPage->AddLiveRecordRow(taskIndex); }

void TDelvoramain::RefreshTaskInList(int taskIndex) {
  if (taskIndex <= 0 || taskListKey_.empty()) return;
  const bool belongs = TaskInCategoryKey(taskIndex, taskListKey_);
  const bool listed = TaskListModel->IndexOfTask(taskIndex).isValid();
  if (belongs && !listed)
    TaskListModel->AddTask(taskIndex);
  else if (!belongs && listed)
    TaskListModel->RemoveTask(taskIndex);
  else if (listed)
    TaskListModel->RepaintTask(taskIndex);
}

TTaskNode* TDelvoramain::FindTaskNode(int taskIndex) {
  const QModelIndex ix = TaskListModel->IndexOfTask(taskIndex);
  return ix.isValid() ? static_cast<TTaskNode*>(ix.internalPointer()) : nullptr;
}

void TDelvoramain::RepaintTaskNode(int taskIndex) { TaskListModel->RepaintTask(taskIndex); }

void TDelvoramain::AddTaskNode(int taskIndex) {
  if (taskIndex > 0 && !taskListKey_.empty() && TaskInCategoryKey(taskIndex, taskListKey_))
    TaskListModel->AddTask(taskIndex);
}

void TDelvoramain::LocateTask(int taskIndex, int, int) {
  if (!ValidTaskIndex(taskIndex)) return;
  const DownTaskInfo& t = Task(taskIndex);
  // The category that lists the task: its own for a finished one, else the one of its state.
  int id = ciUnfinished;
  switch (t.State.Load()) {
    case tsFinished: id = CategoryIdOfKey(t.CategoryText) >= ciDownloaded ? CategoryIdOfKey(t.CategoryText) : ciHistory; break;
    case tsDeleted: id = ciDeleted; break;
    case tsRunning: id = ciDownloading; break;
    case tsWaiting:
    case tsQueued: id = ciQueue; break;
    case tsError: id = ciError; break;
    case tsMerging: id = ciMerging; break;
    default: id = ciUnfinished; break;
  }
  const QModelIndex node = CategoryTreeModel->IndexOfPosition(CategoryIndexById(id));
  if (node.isValid()) DownTaskTreeByFileTypeVST->setCurrentIndex(node);
  const QModelIndex row = TaskListModel->IndexOfTask(taskIndex);
  if (!row.isValid()) return;
  PelloryTaskVST->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  PelloryTaskVST->scrollTo(row);
}

// --- The category tree ------------------------------------------------------------------------------

void TDelvoramain::FillCategoryTree() {
  QItemSelectionModel* sel = DownTaskTreeByFileTypeVST->selectionModel();
  const bool blocked = sel->blockSignals(true);
  CategoryTreeModel->Fill();
  DownTaskTreeByFileTypeVST->expandAll();
  const QModelIndex shown = CategoryTreeModel->IndexOfPosition(CategoryIndexById(SelectedCategoryId));
  if (shown.isValid()) sel->setCurrentIndex(shown, QItemSelectionModel::ClearAndSelect);
  sel->blockSignals(blocked);
}

void TDelvoramain::RepaintCategoryTree() {
  CategoryTreeModel->RepaintAll();
  DownTaskTreeByFileTypeVST->viewport()->update();
}

int TDelvoramain::FocusedCategoryPosition() const {
  return CategoryTreeModel->PositionAt(DownTaskTreeByFileTypeVST->currentIndex());
}

void TDelvoramain::DownTaskTreeByFileTypeVSTChange(int position) {
  if (ShowHandlerDone == 0) return;
  // 1.
  PMenuMovetoTop->setEnabled(false);
  PMenuMovetoBottom->setEnabled(false);
  CurrentTaskIndex = 0;
  ::ShowTaskInfo(0);
  TaskListModel->Clear();
  // 2. The sheet shown starts again empty: the row captions, a log list with only the first
  // connection's button, an empty mirror or MP3 list.
  RefreshInfoPage(true);
  // 3.
  const VKFileCategory* r = CategoryAt(position);
  SelectedCategoryId = r ? r->CategoryId : 0;
  // The RSS Reader category shows the reader in place of the task list.
  DownloadViews->setCurrentWidget(SelectedCategoryId == ciRssReader ? static_cast<QWidget*>(RssReaderPanel)
                                                                     : TaskInfoSplitter);
  TaskTreeExpandable = false;
  // 4. Downloaded shows the Date column instead of the progress columns.
  const bool downloaded = CategoryShowsDateColumn(SelectedCategoryId);
  for (int c : kProgressColumns) PelloryTaskVST->setColumnHidden(c, downloaded);
  PelloryTaskVST->setColumnHidden(tcDate, !downloaded);
  // 5.
  FillTaskList(IntToStr(SelectedCategoryId), PelloryTaskVST);
}

void TDelvoramain::DownTaskTreeByFileTypeVSTStartDrag() {
  const VKFileCategory* r = CategoryAt(FocusedCategoryPosition());
  if (!r) return;
  CategoryDragAllowed = r->CategoryId >= ciFirstUser;
}

bool TDelvoramain::DownTaskTreeByFileTypeVSTDragOver(const QMimeData* data, int position) {
  const VKFileCategory* target = CategoryAt(position);
  // Tasks from the task list are judged on their own: the flag belongs to drags of categories.
  if (!DraggedTasks(data).empty()) return AcceptsTaskDrop(target, SelectedCategoryId);
  if (DraggedCategory(data) > 0) return CategoryDragAllowed && AcceptsCategoryDrop(target);
  return false;
}

void TDelvoramain::DownTaskTreeByFileTypeVSTDragDrop(const QMimeData* data, int position) {
  const VKFileCategory* target = CategoryAt(position);
  if (!target) return;
  const int c = target->CategoryId;
  const std::vector<int> tasks = DraggedTasks(data);
  if (!tasks.empty()) {
    for (int i : tasks) {
      if (!ValidTaskIndex(i)) continue;
      // The count of the category the task leaves is the one of its own key: a list such as
      // History shows tasks of several categories.
      const int own = CategoryIdOfKey(Task(i).CategoryText);
      MoveTaskToCategory(i, own > 0 ? own : SelectedCategoryId, c);
      // The row goes unless the list still shows the task (History lists every finished one).
      RefreshTaskInList(i);
    }
    RepaintCategoryTree();
    return;
  }
  // A user category goes below the target, unless that would put it below itself.
  const VKFileCategory* moved = CategoryAt(DraggedCategory(data));
  if (!moved || moved->CategoryId < ciFirstUser || c < ciDownloaded || CategoryLiesBelow(c, moved->CategoryId)) return;
  FileCategories[DraggedCategory(data) - 1].ParentCategoryId = c;
  SavePending = 1;
  FillCategoryTree();
}

void TDelvoramain::PMenuCategoryPopup() {
  PMenuCateDelete->setEnabled(SelectedCategoryId >= ciFirstUser && TaskCommandHooks.ShowDeleteCategoriesDialog);
  PMenuCateNew->setEnabled(SelectedCategoryId >= ciDownloaded && TaskCommandHooks.ShowCategoryDialog);
  const VKFileCategory* r = CategoryAt(FocusedCategoryPosition());
  PMenuCateProperties->setEnabled(r && r->CategoryId >= ciDownloaded && TaskCommandHooks.ShowCategoryDialog);
  const TStopAllItem item = StopAllOfCategoryItem(r);
  PMStopAllOfCategory->setText(QString::fromStdString(item.Caption));
  PMStopAllOfCategory->setEnabled(item.Enabled);
}

void TDelvoramain::PMenuCateNewClick() {
  if (!TaskCommandHooks.ShowCategoryDialog) return;
  TaskCommandHooks.ShowCategoryDialog(false, 0);
  FillCategoryTree();
}

void TDelvoramain::PMenuCatePropertiesClick() {
  const int p = FocusedCategoryPosition();
  const VKFileCategory* r = CategoryAt(p);
  if (!r || r->CategoryId < ciDownloaded || !TaskCommandHooks.ShowCategoryDialog) return;
  TaskCommandHooks.ShowCategoryDialog(true, p);
  FillCategoryTree();
}

void TDelvoramain::PMenuCateDeleteClick() {
  if (RunningTaskCount >= 1) {
    ShowMessage(TxtCannotDeleteCategories);
    return;
  }
  const VKFileCategory* r = CategoryAt(FocusedCategoryPosition());
  if (!r || r->CategoryId <= ciDownloaded || !TaskCommandHooks.ShowDeleteCategoriesDialog) return;
  TaskCommandHooks.ShowDeleteCategoriesDialog();
  FillCategoryTree();
}

void TDelvoramain::PMStopAllOfCategoryClick() {
  const VKFileCategory* r = CategoryAt(FocusedCategoryPosition());
  if (!r) return;
  StopAllTasks(StopAllScopeOfCategory(r->CategoryId));
  RepaintCategoryTree();
}

// --- Timers -------------------------------------------------------------------------------------------

void TDelvoramain::StatTimerTimer() {
  const int interval = StatTimer.interval();
  const std::string label = StatTimerTick(interval / 1000, interval);
  if (!label.empty()) SpeedLabel->setText(QString::fromStdString(label));
  if (SnifferRunning && !label.empty()) SnifferPage->ShowCaptureStatus(CapturePageStatus());
  // Only the shown rows whose cells now read differently are repainted.
  taskRows_.RepaintChanged(*PelloryTaskVST);
}

void TDelvoramain::CheckTimeoutThreadIDTimer() {
  if (ExitInProgress == 1) return;
  const uint64_t tick = GetTickCount64();
  CheckConnectionTimeouts(tick, Now());
  CheckHarvoTimeouts(tick);
}
