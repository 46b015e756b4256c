#include "app/ui/main/UDelvoraMain.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QSysInfo>
#include <QSystemTrayIcon>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "app/core/AppVersion.h"
#include "app/core/CaptureFilters.h"
#include "app/core/Categories.h"
#include "app/core/EventLog.h"
#include "app/core/InterfaceTexts.h"
#include "app/core/ProgramStart.h"
#include "app/core/Settings.h"
#include "app/core/TaskList.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/core/WindowMessages.h"
#include "app/engine/SystemLibraries.h"
#include "app/engine/WorkerHooks.h"
#include "app/media/ConvertThread.h"
#include "app/ui/adddlg/UAddDownTaskWin.h"
#include "app/ui/feeds/LiveBroadcastPage.h"
#include "app/ui/feeds/PodcastPage.h"
#include "app/ui/media/VideoRobotPage.h"
#include "app/ui/media/VideoSearchPage.h"
#include "app/media/VideoRobot.h"
#include "app/ui/feeds/RssReaderPage.h"
#include "app/ui/main/MainIcons.h"
#include "app/ui/main/QtMessagePump.h"
#include "app/ui/main/CaptureControl.h"
#include "app/ui/main/SnifferPage.h"
#include "app/ui/main/TaskListModel.h"
#include "app/ui/main/TaskListTexts.h"
#include "platform/Messages.h"
#include "platform/Strings.h"
#include "platform/Sync.h"
#include "platform/UiHooks.h"

TDelvoramain* Delvoramain = nullptr;
int32_t CaptureIconStep = 0;
int32_t ConvertIconStep = 0;

namespace {

// WM_SYSCOMMAND command codes.
constexpr WPARAM kScMinimize = 0xF020;
constexpr WPARAM kScClose = 0xF060;

// The watchdog's period as the window stores it; the show handler sets the working period.
constexpr int kStoredWatchdogPeriodMs = 5000;
constexpr int kWatchdogPeriodMs = 2000;
// The periods of the timers whose handlers do nothing.
constexpr int kDrawChartPeriodMs = 1000;
constexpr int kSchedulerPeriodMs = 950;
constexpr int kDownloadIconPeriodMs = 1000;
// The statistics period (seconds).
constexpr int kStatisticsPeriodSeconds = 1;
// The exit path waits this long for the connection threads.
constexpr uint32_t kExitWaitMs = 2000;

QWidget* PagePlaceholder(const QString& objectName, const QString& caption) {
  auto* w = new QWidget;
  w->setObjectName(objectName);
  auto* l = new QVBoxLayout(w);
  auto* label = new QLabel(caption, w);
  label->setAlignment(Qt::AlignCenter);
  label->setEnabled(false);
  l->addWidget(label);
  return w;
}

}  // namespace

TDelvoramain::TDelvoramain(QWidget* parent) : QMainWindow(parent) {
  setObjectName("Delvoramain");
  Delvoramain = this;
  FormCreate();
}

TDelvoramain::~TDelvoramain() {
  // FormDestroy: the displays and the handle go with the window.
  qApp->removeEventFilter(this);
  if (&TaskViewInstance() == static_cast<ITaskView*>(this)) SetTaskView(nullptr);
  // The add-task dialog outlives the window: it lends it nothing any more.
  AddDialogHooks = TAddDialogHooks{};
  SnifferPageHooks = TSnifferPageHooks{};
  CaptureHooks = TCaptureHooks{};
  StopZipHeaderLookup();
  ShutdownHarvo();
  engine_.reset();
  if (Delvoramain == this) Delvoramain = nullptr;
}

HWND TDelvoramain::Handle() const { return engine_ ? engine_->Handle() : 0; }

// --- Create ------------------------------------------------------------------------------------------

void TDelvoramain::FormCreate() {
  // The non-visual half: the window handle (MainWindowHandle) and the message table.
  engine_ = std::make_unique<TMainWindowEngine>(this);
  // Broadcasts due today start recording at their start time; the watchdog ends them.
  engine_->EnableLiveSchedule();
  // The podcast feeds are checked for new episodes as Options > Podcast says.
  engine_->EnablePodcastSchedule();
  // The video robot lends the scheduler and the task store its items.
  InstallVideoRobotHooks(engine_->Hooks);

  // 1.-3. Components, caption, pictures.
  BuildComponents();
  BuildMenus();
  BuildTray();
  BuildTaskViews();
  LiveBroadcastPage->ImageList2 = &ImageList2;
  HarvoPage->ImageList2 = &ImageList2;
  LiveBroadcastPage->FindCommand = [this] { PMenuFindClick(); };
  LiveBroadcastPage->AddCommand = [this] { DownButAddTaskClick(); };
  LiveBroadcastPage->BringToFront = [this] { ButtSelLiveManagerClick(); };
  BuildConverterControls();
  BuildPopupCommands();
  setWindowTitle("Strevant");
  qApp->setApplicationName("Strevant");
  qApp->setApplicationDisplayName("Strevant");
  qApp->setWindowIcon(ResourceIcon("AppIcon"));
  setWindowIcon(ResourceIcon("TrayIcon"));

  // 5. The name of a file whose URL ends in "/".
  DefaultMediaName = "svmedia";

  // 6. The clipboard monitor learns of every change of the clipboard.
  connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
    if (Handle()) SendMessage(Handle(), WM_DRAWCLIPBOARD, 0, 0);
  });

  // 8.-9. Timers, the connections per task.
  StatTimer.setInterval(kStatisticsPeriodSeconds * 1000);
  CheckTimeoutThreadID.setInterval(kStoredWatchdogPeriodMs);
  DefaultPellsQuan = std::clamp<int32_t>(DefaultPellsQuan, 1, 10);
  DrawChartTimer.setInterval(kDrawChartPeriodMs);
  SchedulerTimer.setInterval(kSchedulerPeriodMs);
  DownloadIconTimer.setInterval(kDownloadIconPeriodMs);
  connect(&DrawChartTimer, &QTimer::timeout, this, &TDelvoramain::DrawChartTimerTimer);
  connect(&SchedulerTimer, &QTimer::timeout, this, &TDelvoramain::SchedulerTimerTimer);
  connect(&DownloadIconTimer, &QTimer::timeout, this, &TDelvoramain::DownloadIconTimerTimer);
  ChangeIconTimer.setInterval(100);
  connect(&ChangeIconTimer, &QTimer::timeout, this, &TDelvoramain::ChangeIconTimerTimer);
  ConvertTimer.setInterval(150);
  connect(&ConvertTimer, &QTimer::timeout, this, &TDelvoramain::ConvertTimerTimer);
  TrayIconTimer.setInterval(400);
  connect(&TrayIconTimer, &QTimer::timeout, this, [this] {
    trayImage_ = (trayImage_ + 1) % static_cast<int>(trayImages_.size());
    JWTrayIcon->setIcon(trayImages_[trayImage_]);
  });

  // 12. Size.
  resize(MainWinWidth > 0 ? MainWinWidth : 700, MainWinHeight > 0 ? MainWinHeight : 450);

  // 14. Placement: minimised at start only when nothing was handed over on the command line.
  const bool noArgument = CmdLineListFile.empty() && PendingUrlCount == 0;
  if (MinimizeAtStart == 1 && noArgument)
    startPlacement_ = 1;
  else if (RunWindowsStats != 0)
    startPlacement_ = 2;
  else
    startPlacement_ = 0;

  RegisterWindowMessages();
  InstallAddDialogHooks();
  InstallSmallDialogHooks();
  InstallInfoWindows();
  InstallOtherWindows();
  InstallMediaCommands();
  SetTaskView(this);
  qApp->installEventFilter(this);
}

void TDelvoramain::BuildComponents() {
  PageStack = new QStackedWidget(this);
  PageStack->setObjectName("PageStack");
  setCentralWidget(PageStack);

  // Page 0: the category tree beside the task list.
  DownloadPanel = new QWidget;
  DownloadPanel->setObjectName("DownloadPanel");
  auto* dl = new QHBoxLayout(DownloadPanel);
  dl->setContentsMargins(0, 0, 0, 0);
  DownloadSplitter = new QSplitter(Qt::Horizontal, DownloadPanel);
  DownTaskTreeByFileTypeVST = new QTreeView(DownloadSplitter);
  DownTaskTreeByFileTypeVST->setObjectName("DownTaskTreeByFileTypeVST");
  DownTaskTreeByFileTypeVST->setHeaderHidden(true);
  // Beside the tree, one of two views: the task list above the information area, or the RSS
  // reader while the "RSS Reader" category is chosen. Both take the whole place.
  DownloadViews = new QStackedWidget(DownloadSplitter);
  DownloadViews->setObjectName("DownloadViews");
  TaskInfoSplitter = new QSplitter(Qt::Vertical, DownloadViews);
  TaskInfoSplitter->setObjectName("TaskInfoSplitter");
  PelloryTaskVST = new QTreeView(TaskInfoSplitter);
  PelloryTaskVST->setObjectName("PelloryTaskVST");
  PelloryTaskVST->setRootIsDecorated(false);
  PelloryTaskVST->setUniformRowHeights(true);
  PelloryTaskVST->setSelectionMode(QAbstractItemView::ExtendedSelection);
  BuildInfoArea();
  TaskInfoSplitter->addWidget(PelloryTaskVST);
  TaskInfoSplitter->addWidget(InfoPageControl);
  TaskInfoSplitter->setStretchFactor(0, 3);
  TaskInfoSplitter->setStretchFactor(1, 2);
  TaskInfoSplitter->setChildrenCollapsible(false);
  RssReaderPanel = new TRssReaderPage(DownloadViews);
  DownloadViews->addWidget(TaskInfoSplitter);
  DownloadViews->addWidget(RssReaderPanel);
  DownloadSplitter->addWidget(DownTaskTreeByFileTypeVST);
  DownloadSplitter->addWidget(DownloadViews);
  DownloadSplitter->setStretchFactor(1, 1);
  DownloadSplitter->setSizes({180, 520});
  dl->addWidget(DownloadSplitter);

  // Page 1: the video robot's files, with the URL entry of the video page.
  HarvoPanel = new QWidget;
  HarvoPanel->setObjectName("HarvoPanel");
  auto* hl = new QVBoxLayout(HarvoPanel);
  auto* urlRow = new QHBoxLayout;
  YoutubeURL = new QLineEdit(HarvoPanel);
  YoutubeURL->setObjectName("YoutubeURL");
  YoutubeURL->setPlaceholderText("http://");
  YoutubeURL->setAcceptDrops(true);
  YoutubeURL->installEventFilter(this);
  ButtDownloadYoutube = new QPushButton("Download", HarvoPanel);
  ButtDownloadYoutube->setObjectName("ButtDownloadYoutube");
  connect(ButtDownloadYoutube, &QPushButton::clicked, this, &TDelvoramain::ButtDownloadYoutubeClick);
  urlRow->addWidget(new QLabel("URL:", HarvoPanel));
  urlRow->addWidget(YoutubeURL, 1);
  urlRow->addWidget(ButtDownloadYoutube);
  hl->addLayout(urlRow);
  HarvoPage = new TVideoRobotPage(HarvoPanel);
  hl->addWidget(HarvoPage, 1);

  PodcastPanel = PodcastPage = new TPodcastPage;
  LiveBroadcastPanel = LiveBroadcastPage = new TLiveBroadcastPage;
  SearchPanel = SearchPage = new TVideoSearchPage;
  SnifferPanel = SnifferPage = new TSnifferPage;
  SnifferPanel->setObjectName("SnifferPanel");
  iPodHelperPanel = PagePlaceholder("iPodHelperPanel", "Portable Player");

  // Page 7: the event history.
  HistoryPanel = new QWidget;
  HistoryPanel->setObjectName("HistoryPanel");
  auto* hil = new QVBoxLayout(HistoryPanel);
  hil->setContentsMargins(0, 0, 0, 0);
  HistoryListView = new QTreeWidget(HistoryPanel);
  HistoryListView->setObjectName("HistoryListView");
  HistoryListView->setRootIsDecorated(false);
  HistoryListView->setHeaderLabels({"Time", "URL", "Event"});
  HistoryListView->header()->setStretchLastSection(true);
  hil->addWidget(HistoryListView);

  ConverterPanel = PagePlaceholder("ConverterPanel", "Converter");

  // The stack index of each panel is its page number.
  for (QWidget* p : {DownloadPanel, HarvoPanel, PodcastPanel, LiveBroadcastPanel, SearchPanel, SnifferPanel,
                     iPodHelperPanel, HistoryPanel, ConverterPanel})
    PageStack->addWidget(p);

  // The main tool bar.
  MainToolBar = new QToolBar("Tools", this);
  MainToolBar->setObjectName("MainToolBar");
  MainToolBar->setMovable(false);
  MainToolBar->setIconSize(QSize(24, 24));
  captureImages_ = CaptureButtonImages();
  convertImages_ = ConvertButtonImages();
  DownButAddTask = MainToolBar->addAction(ResourceIcon("DownloadIcon"), "Add");
  DownButAddTask->setObjectName("DownButAddTask");
  DownButDelTask = MainToolBar->addAction(ResourceIcon("ErrorIcon"), "Delete");
  DownButDelTask->setObjectName("DownButDelTask");
  ButtProperties = MainToolBar->addAction(ResourceIcon("NormalIcon"), "Properties");
  ButtProperties->setObjectName("ButtProperties");
  connect(DownButAddTask, &QAction::triggered, this, &TDelvoramain::DownButAddTaskClick);
  connect(ButtProperties, &QAction::triggered, this, &TDelvoramain::ButtPropertiesClick);
  MainToolBar->addSeparator();
  WZ_ToolButStartMonitor = MainToolBar->addAction(captureImages_[0], "Capture");
  WZ_ToolButStartMonitor->setObjectName("WZ_ToolButStartMonitor");
  WZ_ToolButConvert = MainToolBar->addAction(convertImages_[0], "Convert");
  WZ_ToolButConvert->setObjectName("WZ_ToolButConvert");
  MainToolBar->addSeparator();
  DownButExit = MainToolBar->addAction(ResourceIcon("RecordIcon"), "Exit");
  DownButExit->setObjectName("DownButExit");
  connect(DownButExit, &QAction::triggered, this, &TDelvoramain::DownButExitClick);
  addToolBar(Qt::TopToolBarArea, MainToolBar);

  // The page buttons of the left tool bar.
  PageToolBar = new QToolBar("Pages", this);
  PageToolBar->setObjectName("PageToolBar");
  PageToolBar->setMovable(false);
  PageToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  PageToolBar->setIconSize(QSize(16, 16));
  PageButtons = new QActionGroup(this);
  PageButtons->setExclusive(true);
  auto pageButton = [this](const char* name, const char* caption, const char* icon, void (TDelvoramain::*fn)()) {
    QAction* a = PageToolBar->addAction(ResourceIcon(icon), caption);
    a->setObjectName(name);
    a->setCheckable(true);
    PageButtons->addAction(a);
    connect(a, &QAction::triggered, this, fn);
    return a;
  };
  ButtSelDownload = pageButton("ButtSelDownload", "Downloads", "DownloadIcon", &TDelvoramain::ButtSelDownloadClick);
  ButtSelHarvo = pageButton("ButtSelHarvo", "Video Robot", "QueueIcon", &TDelvoramain::ButtSelHarvoClick);
  ButtSearchResource =
      pageButton("ButtSearchResource", "Video Search", "NormalIcon", &TDelvoramain::ButtSearchResourceClick);
  ButtSelPodcast = pageButton("ButtSelPodcast", "Podcasts", "FinishedIcon", &TDelvoramain::ButtSelPodcastClick);
  ButtSelLiveManager =
      pageButton("ButtSelLiveManager", "Live Broadcasts", "RecordIcon", &TDelvoramain::ButtSelLiveManagerClick);
  ButtSelSniifer = pageButton("ButtSelSniifer", "Sniffer", "NormalIcon", &TDelvoramain::ButtSelSniiferClick);
  ButtSeliPodHelper =
      pageButton("ButtSeliPodHelper", "Portable Player", "NormalIcon", &TDelvoramain::ButtSeliPodHelperClick);
  ButtSelHistory = pageButton("ButtSelHistory", "History", "QueueIcon", &TDelvoramain::ButtSelHistoryClick);
  ButtSelConverter = pageButton("ButtSelConverter", "Converter", "FinishedIcon", &TDelvoramain::ButtSelConverterClick);
  addToolBar(Qt::LeftToolBarArea, PageToolBar);
}

void TDelvoramain::BuildMenus() {
  QMenu* file = menuBar()->addMenu("&File");
  PMAddNewTask = file->addAction("Add");
  PMAddNewTask->setObjectName("PMAddNewTask");
  connect(PMAddNewTask, &QAction::triggered, this, &TDelvoramain::PMAddNewTaskClick);
  PMenuProperties = file->addAction("Properties");
  PMenuProperties->setObjectName("PMenuProperties");
  connect(PMenuProperties, &QAction::triggered, this, &TDelvoramain::PMenuPropertiesClick);
  PMenuFind = file->addAction("Search");
  PMenuFind->setObjectName("PMenuFind");
  connect(PMenuFind, &QAction::triggered, this, &TDelvoramain::PMenuFindClick);
  PMenuOptions = file->addAction("Options");
  PMenuOptions->setObjectName("PMenuOptions");
  connect(PMenuOptions, &QAction::triggered, this, &TDelvoramain::PMenuOptionsClick);
  file->addSeparator();
  PMenuExit = file->addAction("Exit");
  PMenuExit->setObjectName("PMenuExit");
  connect(PMenuExit, &QAction::triggered, this, &TDelvoramain::PMenuExitClick);

  QMenu* view = menuBar()->addMenu("&View");
  auto toggle = [this, view](const char* name, const char* caption, void (TDelvoramain::*fn)()) {
    QAction* a = view->addAction(caption);
    a->setObjectName(name);
    a->setCheckable(true);
    connect(a, &QAction::triggered, this, fn);
    return a;
  };
  PMenuGrid = toggle("PMenuGrid", "Grid", &TDelvoramain::PMenuGridClick);
  PMenuShowToolbar = toggle("PMenuShowToolbar", "Show Toolbar", &TDelvoramain::PMenuShowToolbarClick);
  PMenuShowHint = toggle("PMenuShowHint", "Show Hint", &TDelvoramain::PMenuShowHintClick);
  PMenuShowcaption = toggle("PMenuShowcaption", "Show caption", &TDelvoramain::PMenuShowcaptionClick);
  view->addSeparator();
  PMenuAutoShutDown = toggle("PMenuAutoShutDown", "Shut Down When Done", &TDelvoramain::PMenuAutoShutDownClick);

  QMenu* help = menuBar()->addMenu("&Help");
  Locale1 = help->addAction("Locale");
  Locale1->setObjectName("Locale1");
  connect(Locale1, &QAction::triggered, this, &TDelvoramain::Locale1Click);
  ReadVersionInfo1 = help->addAction("Read Version Info");
  ReadVersionInfo1->setObjectName("ReadVersionInfo1");
  connect(ReadVersionInfo1, &QAction::triggered, this, &TDelvoramain::ReadVersionInfo1Click);
}

void TDelvoramain::BuildTray() {
  trayImages_ = {ResourceIcon("TrayIcon"), ResourceIcon("DownloadIcon")};
  JWTrayIcon = new QSystemTrayIcon(this);
  JWTrayIcon->setObjectName("JWTrayIcon");
  JWTrayIcon->setIcon(trayImages_[0]);
  JWTrayIcon->setToolTip("Strevant");
  TrayPopupMenu = new QMenu(this);
  TrayPopupMenu->setObjectName("TrayPopupMenu");
  PMOpenHideMainwin = TrayPopupMenu->addAction("Show/Hide Strevant");
  PMOpenHideMainwin->setObjectName("PMOpenHideMainwin");
  connect(PMOpenHideMainwin, &QAction::triggered, this, &TDelvoramain::PMOpenHideMainwinClick);
  TrayPopupMenu->addSeparator();
  PMExit = TrayPopupMenu->addAction("Exit");
  PMExit->setObjectName("PMExit");
  connect(PMExit, &QAction::triggered, this, &TDelvoramain::PMExitClick);
  JWTrayIcon->setContextMenu(TrayPopupMenu);
  connect(JWTrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
    if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick) JWTrayIconClick();
  });
  JWTrayIcon->show();
}

void TDelvoramain::RegisterWindowMessages() {
  engine_->Table().Register(WM_SYSCOMMAND, [this](WPARAM w, LPARAM) -> LRESULT {
    WMSysCommand(w);
    return 0;
  });
  // The prepared URL list (command line, batch adding, notices) goes to the add-task dialog.
  engine_->Table().Register(WM_SHOW_ADD_TASK_WIN, [](WPARAM, LPARAM) -> LRESULT {
    ShowUrlListDialog(0);
    return 0;
  });
  engine_->Table().Register(WM_SHOW_ADD_TASK_WIN_ALT, [](WPARAM, LPARAM) -> LRESULT {
    ShowUrlListDialog(1);
    return 0;
  });
  RegisterDialogMessages();
}

// --- Show --------------------------------------------------------------------------------------------

void TDelvoramain::ShowAtStart() {
  switch (startPlacement_) {
    case 1: showMinimized(); break;
    case 2: showMaximized(); break;
    default: {
      if (QScreen* s = screen()) {
        const QRect area = s->availableGeometry();
        move(area.center() - rect().center());
      }
      show();
      break;
    }
  }
}

void TDelvoramain::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  if (shownOnce_) return;
  shownOnce_ = true;
  FormShow();
}

void TDelvoramain::FormShow() {
  // The clipboard monitor works from the first showing on.
  ClipboardWatchEnabled = 1;
  // 4. A default category that names no category becomes Downloaded ("30").
  if (DefaultCategoryTree != "30") {
    int32_t id = 0;
    if (!TryStrToInt(DefaultCategoryTree, id) || IntToStr(id) != DefaultCategoryTree || CategoryIndexById(id) == 0)
      DefaultCategoryTree = "30";
  }
  // 5. The catch filters.
  InitCatchContentTypes();
  InitIgnoredPageExtensions();
  InitMediaExtensions();
  InitIgnoredAdHosts();
  // 6. The edition's look.
  ApplyEditionLook(3);
  // 7. The view menu follows the display settings.
  PMenuGrid->setChecked(DispGrid != 0);
  PMenuShowToolbar->setChecked(ShowToolbar != 0);
  PMenuShowHint->setChecked(ShowHint != 0);
  PMenuShowcaption->setChecked(showCaptions_);
  PMenuAutoShutDown->setChecked(AutoShutDown != 0);
  // 8. The converter's profiles and its check box.
  ShowConverterControls();
  // 9. The page trees.
  UpdateCategoryCounts(0);
  ::FillCategoryTree();
  PodcastPage->FillAll();
  RssReaderPanel->FillRssFeedTree();
  LiveBroadcastPage->FillLiveBroadcastTree();
  // 10. The downloads page, the timers.
  DownloadPanel->setFocus();
  ButtSelDownloadClick();
  DrawChartTimer.start();
  SchedulerTimer.start();
  CheckTimeoutThreadID.setInterval(kWatchdogPeriodMs);
  CheckTimeoutThreadID.start();
  // 11. What the command line handed over goes to the add dialog.
  if (!CmdLineListFile.empty() || PendingUrlCount > 0) PostMessage(Handle(), WM_SHOW_ADD_TASK_WIN, 0, 0);
  // 12. Display options.
  ::ApplyDisplayOptions();
  // 13. The libraries the engine calls by name.
  LoadSystemLibraries();
  // 14. The task list of the unfinished tasks, and the robot's tree; with no category yet the
  // robot's worker reads the category list first.
  ::FillTaskList("1", nullptr);
  HarvoPage->FillHarvoTree();
  if (HarvoPage->FLVCateVST->topLevelItemCount() == 0 && !Trim(CategoryListAddress).empty())
    PostMessage(Handle(), WM_START_HARVO_CRAWL, 0, 0);
  // 15. The daily update check.
  CheckDailyUpdate();
  // 17. Statistics.
  StatTimer.start();
  ShowHandlerDone = 1;
}

void TDelvoramain::CheckDailyUpdate() {
  if (AutoCheckNewVer == 0) return;
  if (FormatDateTime("yyyymmdd", Date()) == LastCheckDate) return;
  PostMessage(Handle(), WM_CHECK_NEW_VERSION, 1, 0);
}

void TDelvoramain::ApplyEditionLook(int code) {
  // Code 3 is this program's own look: its title, the pages the options switch on and the
  // titles of the three task list columns it shows (the form leaves the status column untitled
  // and calls the conversion column "Size").
  (void)code;
  setWindowTitle("Strevant");
  TaskListModel->SetColumnHeader(tcFile, QString::fromStdString(TxtColumnFile));
  TaskListModel->SetColumnHeader(tcStatus, QString::fromStdString(TxtInfoStatus));
  TaskListModel->SetColumnHeader(tcConvert, QString::fromStdString(TxtColumnConvert));
  ButtSelDownload->setVisible(DispDownloadModule != 0);
  ButtSelSniifer->setVisible(DispSnifferModule != 0);
  ButtSelPodcast->setVisible(DispPodcastModule != 0);
  ButtSelHistory->setVisible(DispHistoryModule != 0);
  ButtSelHarvo->setVisible(DispHarvoModule != 0);
  ButtSelLiveManager->setVisible(DispLiveManagerModule != 0);
  ButtSelConverter->setVisible(DispConverterModule != 0);
}

// --- Exit ----------------------------------------------------------------------------------------------

void TDelvoramain::DownButExitClick() {
  if (ExitInProgress == 1) return;
  ExitInProgress = 1;

  // 2. Ask while links are being grabbed or recorded. The running count includes the
  // recordings, which are named on their own line: each task is counted once. The counters are
  // derived from the task states, and a connection that just ended may not have had its
  // recount handled yet: they are counted now, so that no finished task is asked about.
  RecountTaskCounters();
  const int recording = RecordingTaskCount;
  const int grabbing = std::max(0, static_cast<int>(RunningTaskCount) - recording);
  if (grabbing + recording > 0) {
    std::string question;
    if (grabbing > 0) question = IntToStr(grabbing) + " link(s) are grabbing";
    if (!question.empty()) question += "\r\n";
    if (recording > 0) question += IntToStr(recording) + " link(s) are recording";
    question += "\r\n" + String_56;
    if (MessageBox(Handle(), question, "", MB_YESNO | MB_ICONQUESTION) != IDYES) {
      ExitInProgress = 0;
      return;
    }
  }

  // 3.-5. Stop the engine.
  ProgramExiting = true;
  SchedulerTimer.stop();
  DrawChartTimer.stop();
  CheckTimeoutThreadID.stop();
  StatTimer.stop();
  TrayIconTimer.stop();
  JWTrayIcon->hide();
  StopAllTasks(ssAll);

  // 6.-8. Let the connection threads end, then keep what the next run needs.
  WaitForConnectionThreads(kExitWaitMs);
  SaveTaskList(TaskListFile, false);
  // The next start opens the window at the size it has now (its normal size when maximised).
  // A settings store that cannot be written is passed over: the exit goes on.
  try {
    SaveConverterSettings();
    const QSize size = isMaximized() ? normalGeometry().size() : this->size();
    if (!size.isEmpty()) SaveMainWindowSize(size.width(), size.height(), isMaximized());
  } catch (const std::exception&) {
  }

  // 9. The close is let through now; it ends the message loop.
  closeAllowed_ = true;
  close();
}

void TDelvoramain::WaitForConnectionThreads(uint32_t limitMs) {
  // Done when every task has left the running list and every worker thread has finished its end
  // on this thread (a thread's last step is a call here), so that none is left running when the
  // process ends. What the ending connections post and send is handled meanwhile.
  PumpMessagesUntil([] { return RunningList.Empty() && LiveWorkerObjects() == 0; }, limitMs);
}

void TDelvoramain::PMenuExitClick() { DownButExitClick(); }

void TDelvoramain::PMExitClick() { PMenuExitClick(); }

bool TDelvoramain::FormCloseQuery() {
  // The converter stops with the window: what is still encoding leaves no output.
  StopAllConversions();
  return true;
}

void TDelvoramain::closeEvent(QCloseEvent* e) {
  // Only the exit path's own close, after the save, ends the program: a close that comes while
  // its question is open or while it waits for the connections must not end the loop before the
  // task list is saved (or after the user has declined).
  if (ExitInProgress != 1 || !closeAllowed_) {
    // The close box and the system menu hide the window; only the exit path ends the program.
    e->ignore();
    WMSysCommand(kScClose);
    return;
  }
  if (!FormCloseQuery()) {
    e->ignore();
    return;
  }
  e->accept();
  QCoreApplication::quit();
}

void TDelvoramain::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  if (e->type() == QEvent::WindowStateChange && isMinimized() && ExitInProgress != 1) AppMinimize();
}

void TDelvoramain::WMSysCommand(WPARAM command) {
  // The command code's low four bits are used by the system.
  const WPARAM c = command & 0xFFF0;
  if (c == kScClose || c == kScMinimize) HideToTray();
}

bool TDelvoramain::TrayReachable() const {
  return JWTrayIcon && JWTrayIcon->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

void TDelvoramain::HideToTray() {
  if (TrayReachable()) {
    hide();
  } else if (!isMinimized()) {
    // Without a tray the window could not be brought back: it is minimised instead.
    showMinimized();
  }
}

void TDelvoramain::AppMinimize() {
  // The window leaves the task bar and stays reachable by its tray icon; hidden once the state
  // change has been handled.
  if (TrayReachable()) QTimer::singleShot(0, this, [this] {
      if (isMinimized()) hide();
    });
}

void TDelvoramain::AppRestore() {
  if (TrayReachable()) show();
}

// --- Tray ------------------------------------------------------------------------------------------------

void TDelvoramain::JWTrayIconClick() {
  if (ShowHandlerDone == 1) BringMainWindowToFront();
}

void TDelvoramain::PMOpenHideMainwinClick() { BringMainWindowToFront(); }

void TDelvoramain::JWTrayIconMouseMove() { JWTrayIcon->setToolTip("Strevant"); }

void TDelvoramain::BringMainWindowToFront() {
  const bool onTop = isVisible() && !isMinimized() && isActiveWindow();
  if (onTop) {
    HideToTray();
    return;
  }
  RestoreToFront();
}

void TDelvoramain::RestoreToFront() {
  if (windowState() & Qt::WindowMaximized)
    showMaximized();
  else
    showNormal();
  raise();
  activateWindow();
}

void TDelvoramain::StartTrayAnimation() {
  trayImage_ = 0;
  JWTrayIcon->setIcon(trayImages_[0]);
  TrayIconTimer.start();
}

void TDelvoramain::StopTrayAnimation() {
  TrayIconTimer.stop();
  trayImage_ = 0;
  JWTrayIcon->setIcon(trayImages_[0]);
}

// --- Pages -----------------------------------------------------------------------------------------------

void TDelvoramain::ShowPage(int page, QAction* button) {
  CurrentPage = page;
  PageStack->setCurrentIndex(page);
  if (button) button->setChecked(true);
  // The video search hides the add and delete buttons; every other page has them back.
  DownButAddTask->setVisible(page != 4);
  DownButDelTask->setVisible(page != 4);
}

void TDelvoramain::SetTaskButtonsEnabled(bool enabled) {
  DownButAddTask->setEnabled(enabled);
  DownButDelTask->setEnabled(enabled);
  ButtProperties->setEnabled(enabled);
}

void TDelvoramain::ButtSelDownloadClick() {
  ShowPage(0, ButtSelDownload);
  // The category shown: the first selected node, else the first node of the tree.
  if (QAbstractItemModel* m = DownTaskTreeByFileTypeVST->model()) {
    QModelIndex node;
    if (QItemSelectionModel* sel = DownTaskTreeByFileTypeVST->selectionModel()) {
      QModelIndexList rows = sel->selectedRows();
      std::sort(rows.begin(), rows.end());
      if (!rows.isEmpty()) node = rows.first();
    }
    if (!node.isValid()) node = m->index(0, 0);
    if (node.isValid()) {
      DownTaskTreeByFileTypeVST->setCurrentIndex(node);
      const int position = node.data(kCategoryPositionRole).toInt();
      if (position >= 1 && position <= FileCategories.Count())
        SelectedCategoryId = FileCategories[position - 1].CategoryId;
    }
  }
  SetTaskButtonsEnabled(true);
}

void TDelvoramain::ButtSelHarvoClick() {
  ShowPage(1, ButtSelHarvo);
  SetTaskButtonsEnabled(false);
}

void TDelvoramain::ButtSelPodcastClick() {
  ShowPage(2, ButtSelPodcast);
  SetTaskButtonsEnabled(true);
}

void TDelvoramain::ButtSelLiveManagerClick() {
  ShowPage(3, ButtSelLiveManager);
  SetTaskButtonsEnabled(true);
}

void TDelvoramain::ButtSelSniiferClick() {
  ShowPage(5, ButtSelSniifer);
  SetTaskButtonsEnabled(false);
}

void TDelvoramain::ButtSeliPodHelperClick() { ShowPage(6, ButtSeliPodHelper); }

void TDelvoramain::ButtSelHistoryClick() {
  const bool refill = CurrentPage != 7;
  ShowPage(7, ButtSelHistory);
  if (refill) ::ShowEventLog(-1);
}

void TDelvoramain::ButtSelConverterClick() { ShowPage(8, ButtSelConverter); }

void TDelvoramain::ButtSearchResourceClick() { ShowPage(4, ButtSearchResource); }

void TDelvoramain::ShowEventLog(int kind) {
  HistoryListView->clear();
  for (const THistoryInfo& h : EventLogEntries(kind)) {
    auto* item = new QTreeWidgetItem(HistoryListView);
    item->setText(0, QString::fromStdString(h.TimeText));
    item->setText(1, QString::fromStdString(MaskUrlPassword(h.Url)));
    item->setText(2, QString::fromStdString(h.EventText));
    item->setData(0, kHistoryTaskIndexRole, h.TaskIndex);
  }
}

// --- Timers ------------------------------------------------------------------------------------------------

void TDelvoramain::ChangeIconTimerTimer() {
  CaptureIconStep += 1;
  if (CaptureIconStep >= 25 || CaptureIconStep < 1) CaptureIconStep = 1;
  captureImage_ = CaptureIconStep + 3;
  WZ_ToolButStartMonitor->setIcon(captureImages_[captureImage_]);
}

void TDelvoramain::ConvertTimerTimer() {
  ConvertIconStep += 1;
  if (ConvertIconStep >= 8 || ConvertIconStep < 1) ConvertIconStep = 1;
  convertImage_ = ConvertIconStep;
  WZ_ToolButConvert->setIcon(convertImages_[convertImage_]);
}

// --- View toggles ------------------------------------------------------------------------------------------

void TDelvoramain::PMenuGridClick() { ::ToggleDisplayOption(3, DispGrid != 0); }
void TDelvoramain::PMenuShowToolbarClick() { ::ToggleDisplayOption(4, ShowToolbar != 0); }
void TDelvoramain::PMenuShowHintClick() { ::ToggleDisplayOption(5, ShowHint != 0); }
void TDelvoramain::PMenuShowcaptionClick() { ::ToggleDisplayOption(6, showCaptions_); }

void TDelvoramain::PMenuAutoShutDownClick() {
  AutoShutDown = AutoShutDown != 0 ? 0 : 1;
  PMenuAutoShutDown->setChecked(AutoShutDown != 0);
}

void TDelvoramain::ToggleDisplayOption(int option, bool flag) {
  const uint8_t value = flag ? 0 : 1;
  switch (option) {
    case 1:
      DispLogArea = value;
      WriteSettingsIni({SettingId::DispLogArea}, IniCreate::OnlyIfExists);
      break;
    case 2:
      DispCategoryInfo = value;
      WriteSettingsIni({SettingId::DispCategoryInfo}, IniCreate::OnlyIfExists);
      ::RepaintCategoryTree();
      break;
    case 3:
      DispGrid = value;
      PMenuGrid->setChecked(value != 0);
      WriteSettingsIni({SettingId::DispGrid}, IniCreate::OnlyIfExists);
      break;
    case 4:
      ShowToolbar = value;
      PMenuShowToolbar->setChecked(value != 0);
      WriteSettingsIni({SettingId::ShowToolbar}, IniCreate::OnlyIfExists);
      break;
    case 5:
      ShowHint = value;
      PMenuShowHint->setChecked(value != 0);
      WriteSettingsIni({SettingId::ShowHint}, IniCreate::OnlyIfExists);
      break;
    case 6:
      // The captions under the tool buttons are kept for this run only.
      showCaptions_ = value != 0;
      PMenuShowcaption->setChecked(showCaptions_);
      break;
    default: return;
  }
  ApplyDisplayOptions();
}

void TDelvoramain::ApplyDisplayOptions() {
  MainToolBar->setVisible(ShowToolbar != 0);
  MainToolBar->setToolButtonStyle(showCaptions_ ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
  PageToolBar->setToolButtonStyle(showCaptions_ ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
  // The lists draw their grid lines from DispGrid when they paint.
  PelloryTaskVST->viewport()->update();
  DownTaskTreeByFileTypeVST->viewport()->update();
}

bool TDelvoramain::eventFilter(QObject* watched, QEvent* e) {
  // Hints are shown only while the option is on.
  if (e->type() == QEvent::ToolTip && ShowHint == 0) return true;
  if (watched == YoutubeURL) {
    if (e->type() == QEvent::DragEnter) {
      auto* d = static_cast<QDragEnterEvent*>(e);
      if (d->mimeData()->hasUrls() || d->mimeData()->hasText()) {
        d->acceptProposedAction();
        return true;
      }
    } else if (e->type() == QEvent::Drop) {
      // A dropped link becomes the text of the URL field; the download button takes it from there.
      auto* d = static_cast<QDropEvent*>(e);
      QString text;
      if (d->mimeData()->hasUrls() && !d->mimeData()->urls().isEmpty())
        text = d->mimeData()->urls().first().toString();
      else
        text = d->mimeData()->text().section('\n', 0, 0);
      YoutubeURL->setText(text.trimmed());
      d->acceptProposedAction();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, e);
}

// --- The URL entry -------------------------------------------------------------------------------------------

void TDelvoramain::ButtDownloadYoutubeClick() {
  const std::string url = Trim(YoutubeURL->text().toStdString());
  if (url.empty()) {
    ShowMessage("Please enter URL");
    return;
  }
  if (!StartsText("http://", url)) {
    ShowMessage("Invalid URL");
    return;
  }
  TAddTaskParams p;
  p.URL = url;
  p.SaveDir = DefaultDownToPath;
  p.Queue = true;
  AddTask(p);
}

// --- Diagnostics -----------------------------------------------------------------------------------------------

void TDelvoramain::Locale1Click() {
  const std::string text = "System: " + QSysInfo::prettyProductName().toStdString() + "\r\nKernel: " +
                           QSysInfo::kernelType().toStdString() + " " + QSysInfo::kernelVersion().toStdString() +
                           "\r\nSystem locale: " + QLocale::system().name().toStdString() +
                           "\r\nUser locale: " + QLocale().name().toStdString();
  ShowMessage(text);
}

void TDelvoramain::ReadVersionInfo1Click() {
  const std::string version = kAppVersion ? kAppVersion : "";
  if (version.empty()) {
    ShowMessage("No version information found");
    return;
  }
  ShowMessage("Strevant\r\nVersion: " + version);
}
