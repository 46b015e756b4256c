// The main window `TDelvoramain`: its pages, the task list and category tree frames, menus, tool
// bars, tray icon and timers, the create and show handlers (library loading, the deferred
// start-up posts), the one exit path, hiding to the tray and restoring, page switching and the
// URL entry of the video page.
//
// The window owns the non-visual half of the main window (TMainWindowEngine), which owns the
// window handle and the message table; the window registers the handlers of its own messages in
// that table and implements the displays the engine and the task model call (IMainEngineView,
// ITaskView).
//
// The task list (`PelloryTaskVST`) and the category tree (`DownTaskTreeByFileTypeVST`) are tree
// views whose models the task list code sets; a node of the category tree carries the 1-based
// position of its record in FileCategories under kCategoryPositionRole.
#pragma once

#include <QMainWindow>
#include <QTimer>

#include <atomic>
#include <functional>
#include <map>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "app/core/TaskView.h"
#include "app/engine/WorkerHooks.h"
#include "app/ui/main/MainWindowEngine.h"
#include "app/ui/main/RowRepaint.h"
#include "platform/Types.h"

// The 1-based task index of an entry of the history list (HistoryListView), on its first column.
constexpr int kHistoryTaskIndexRole = Qt::UserRole + 7;

class QAction;
class QCheckBox;
class QComboBox;
class QActionGroup;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QSystemTrayIcon;
class QTabWidget;
class QToolBar;
class QTreeView;
class QTreeWidget;
class QLabel;
class QMimeData;
class TTaskListModel;
class TCategoryTreeModel;
class TPodcastPage;
class TLiveBroadcastPage;
class TVideoRobotPage;
class TVideoSearchPage;
class TRssReaderPage;
class TSnifferPage;
struct TSplitTrackRow;

// The role under which a category tree node keeps the 1-based position of its category record.
constexpr int kCategoryPositionRole = Qt::UserRole;
// The role under which a node of the task list keeps the 1-based index of its task.
constexpr int kTaskIndexRole = Qt::UserRole;

class TDelvoramain : public QMainWindow, public ITaskView, public IMainEngineView {
  Q_OBJECT

 public:
  // Runs the create handler (FormCreate). The window is not shown.
  explicit TDelvoramain(QWidget* parent = nullptr);
  // FormDestroy: the handle and the displays go with the window.
  ~TDelvoramain() override;

  HWND Handle() const;
  TMainWindowEngine& Engine() { return *engine_; }

  // Shows the window for the first time in the placement the create handler chose (minimised,
  // maximised or centred); the show handler runs then.
  void ShowAtStart();

  // --- Handlers (named after their components and events) ---------------------------------------
  void FormCreate();
  void FormShow();
  bool FormCloseQuery();
  void AppMinimize();
  void AppRestore();

  // The exit path and its entries.
  void DownButExitClick();
  void PMenuExitClick();
  void PMExitClick();

  // Page buttons.
  void ButtSelDownloadClick();
  void ButtSelHarvoClick();
  void ButtSelPodcastClick();
  void ButtSelLiveManagerClick();
  void ButtSelSniiferClick();
  void ButtSeliPodHelperClick();
  void ButtSelHistoryClick();
  void ButtSelConverterClick();
  // The video search's tool button: page 4, with the task list's add and delete buttons hidden
  // while it shows.
  void ButtSearchResourceClick();

  // Tray icon and window.
  void JWTrayIconClick();
  void PMOpenHideMainwinClick();
  void JWTrayIconMouseMove();
  void BringMainWindowToFront();
  // WM_SYSCOMMAND: closing and minimising hide the window to the tray.
  void WMSysCommand(WPARAM command);
  // WM_USER+17 and WM_USER+23 are registered by the window: they open the add-task dialog on the
  // prepared URL list (ZipEntryList 0 and 1).

  // --- The add-task dialog's openers (UDelvoraMainDialogs.cpp) ------------------------------------
  // "Add" of the tool bar and of the main menu: the dialog for one new task (brought to the
  // front when it is showing already).
  void DownButAddTaskClick();
  void PMAddNewTaskClick();
  // "Properties" of the tool bar and of the main menu: the dialog on the first selected task of
  // the task list.
  void ButtPropertiesClick();
  void PMenuPropertiesClick();
  // "Options": the options dialog, on the page of the page shown (Podcast 4, Harvo 5, Search 6,
  // Sniffer 7, else 0).
  void PMenuOptionsClick();
  // WM_USER+44: the site dialog for a new site (host from SiteToAdd), over the options dialog.
  void WMShowSiteWin();
  // The first selected task of the task list (in list order), 0 when none is selected.
  int FirstSelectedTaskIndex() const;
  // The properties of task i (a valid index): a live-broadcast recording's own window, else the
  // add dialog in its edit mode. The tool bar's and the popup's Properties both come here.
  void ShowPropertiesOfTask(int i);
  // WM_DRAWCLIPBOARD, the clipboard monitor: while the monitor is on (ClipboardWatchEnabled and
  // the MonitorClip setting) a copied URL of a known scheme opens the dialog with it.
  void WMDrawClipboard();
  // WM_USER+1: a caught URL (lParam points to a TCaughtUrlRecord) opens the dialog with it.
  void WMAddCaughtUrl(LPARAM l);
  // The "Download" command of a task's zip preview list: the checked entries (indexes into the
  // task's ZipPreviewItems) go to the dialog as a list of zip entries; focusedItem names the
  // entry whose name and byte range the dialog shows.
  // The entries' local headers are read first (on a thread, from the archive's server): the
  // dialog opens when they are in, with the entries whose header could be read.
  void ZipPreviewDownload(int taskIndex, const std::vector<int>& checkedItems, int focusedItem);
  // The look-up's end (main thread): failed names the first entry that could not be read.
  void ZipHeadersRead(int taskIndex, const std::vector<int>& checkedItems, int focusedItem,
                      const std::map<int, int64_t>& localDataOffsets, const std::string& failed);
  // Opens the dialog on the entries with their local data offsets (ZipEntryRange).
  void OpenZipEntriesDialog(int taskIndex, const std::vector<int>& checkedItems, int focusedItem,
                            const std::map<int, int64_t>& localDataOffsets);
  // Whether a look-up of local headers runs.
  bool ZipHeaderLookupRunning() const { return zipHeaders_ != nullptr; }

  // Timers.
  void ChangeIconTimerTimer();
  void ConvertTimerTimer();
  void DrawChartTimerTimer() {}
  void DownloadIconTimerTimer() {}
  void SchedulerTimerTimer() {}

  // View toggles.
  void PMenuGridClick();
  void PMenuShowToolbarClick();
  void PMenuShowHintClick();
  void PMenuShowcaptionClick();
  void PMenuAutoShutDownClick();

  // The URL entry of the video page.
  void ButtDownloadYoutubeClick();

  // Diagnostic entries.
  void Locale1Click();
  void ReadVersionInfo1Click();

  // --- The task list (PelloryTaskVST) and its commands ---------------------------------------------
  void PelloryTaskVSTChange();
  void PelloryTaskVSTDblClick();
  void PMNStartDownClick();
  void PMNStopDownClick();
  void PMNRestartDownClick();
  void MergeRealMediaData1Click();
  void PMNAllDownClick();
  void PMNAllStopClick();
  void PMStopAllClick();
  void DownButStartClick();
  void DownButStopClick();
  void DownButDelTaskClick();
  void PMNDeleteClick();
  void PMenuFindClick();
  void JWOpenContainingFolderClick();
  void JWUseViausScanClick();
  void JWUseViewerClick();
  void JWUseMMSPlayerClick();
  void JWUseRealPlayerClick();
  void JWUseWinampClick();
  void JWUseQuickTimeClick();
  void JWUsePictureViewerClick();
  void JWFullExpendClick();
  void JWFullCollapseClick();
  void JWNodeExpendClick();
  // The task indexes of the selected nodes, in selection order.
  std::vector<int> SelectedTasks() const;

  // --- Popup preparation, copy, order and option commands (UDelvoraMainPopup.cpp) -------------------
  void BuildPopupCommands();
  // Before the task popup opens: the items that depend on the selected task.
  void PMenuPelloryPopup();
  void PMenuCopyURLClick();
  void PMCopyToClipClick();
  void PMCopyToClip2Click();
  void PMSelectAllClick();
  void DownButMoveUpClick();
  void DownButMoveDownClick();
  void PMenuMovetoTopClick();
  void PMenuMovetoBottomClick();
  void PMMonitorClipBoardClick();
  void PMDisablebrowsermonitoringClick();
  void PMDetailClick();
  void PMenuAutocheckClick();
  // The capture tool button: stops capture while it runs, else starts it (WM_USER+63 / +61).
  void WZ_ToolButStartMonitorClick();
  // Capture started or stopped: the tool button's animation.
  void CaptureStateChanged(bool running);
  QAction* PMenuCopyURL = nullptr;
  QAction* DownButMoveUp = nullptr;
  QAction* DownButMoveDown = nullptr;
  QAction* PMMonitorClipBoard = nullptr;
  QAction* PMDisablebrowsermonitoring = nullptr;
  QAction* PMDetail = nullptr;
  QAction* PMenuAutocheck = nullptr;
  QMenu* PMLogList = nullptr;  // the log list's popup menu
  QAction* PMCopyToClip = nullptr;
  QAction* PMCopyToClip2 = nullptr;
  QAction* PMSelectAll = nullptr;

  // --- The popup's page items and the menu's data and window commands (UDelvoraMainPopupItems.cpp)
  void BuildPopupItems();
  // The part of the popup's preparation for these items (TaskPopupRules).
  void PreparePopupItems();
  void PMenuItemPropertiesClick();
  void PMenuAddtositemanagerClick();
  void PMAddtoLiveBroadcastmanagerClick();
  void PMenuGototheiteminLBMClick();
  void PMenuShowInPodcastClick();
  void PMNStartZipPreviewClick();
  void PMNStopZipPreviewClick();
  void PMGotoZipFileClick();
  void PMenuClearAllDataClick();
  void PMenuSettingsClick();
  void PMenuPreferencesClick();
  // Switches to the live-broadcast page for the broadcast (an index of LiveBroadcasts) and its
  // recording task (0: none).
  void ShowLiveBroadcastItem(int broadcastIndex, int taskIndex);
  // Makes the category with this id the current one and selects its node, without refilling the
  // task list.
  void SelectCategoryQuietly(int id);
  // A podcast task (category "16") on the podcast page: the category chosen, the feed or episode
  // selected, the page shown.
  void ShowTaskInPodcastPage(int taskIndex);
  QAction* PMenuItemProperties = nullptr;
  QAction* PMenuAddtositemanager = nullptr;
  QAction* PMAddtoLiveBroadcastmanager = nullptr;
  QAction* PMenuGototheiteminLBM = nullptr;
  QAction* PMenuShowInPodcast = nullptr;
  QAction* PMNStartZipPreview = nullptr;
  QAction* PMNStopZipPreview = nullptr;
  QAction* PMGotoZipFile = nullptr;
  QAction* PMenuSettings = nullptr;
  QAction* PMenuClearAllData = nullptr;
  QAction* PMenuPreferences = nullptr;
  class TLiveBroadcaseInfowin* LiveBroadcastEntryWin = nullptr;

  // --- The message, about and news windows (UDelvoraMainWindows.cpp) ----------------------------
  void InstallInfoWindows();
  // The message window, made on first use.
  class TNotifyWin* EnsureNotifyWin();
  // Shows the message window, or closes it when it is open.
  void MM_NotifyWinClick();
  void PMenuNotifywindowClick();
  void MM_AboutClick();
  void MM_VersionHistoryClick();
  void MM_NewsClick();
  // ITaskView: the news window's tree from the file.
  void LoadNewsFile(const std::string& path) override;
  QAction* MM_NotifyWin = nullptr;
  QAction* PMenuNotifywindow = nullptr;
  QAction* MM_About = nullptr;
  QAction* MM_VersionHistory = nullptr;
  QAction* MM_News = nullptr;
  class TNotifyWin* NotifyWin = nullptr;
  class TNewVersionWin* NewVersionWin = nullptr;
  class TStrevantAboutWin* StrevantAboutWin = nullptr;
  class TVKAboutWin* VKAboutWin = nullptr;
  class TOrlentiDirectWin* OrlentiDirectWin = nullptr;
  class TQuilloSettingsWin* QuilloSettingsWin = nullptr;
  class TPreferencesWin* PreferencesWin = nullptr;

  // --- The small forms and the maker's other windows (UDelvoraMainForms.cpp) ------------------
  // Creates the small forms, the history list's popup, View > Clipvane and the Help menu's
  // items of the other brands and products.
  void InstallOtherWindows();
  void Clipvane1Click();
  // The history list's "Properties": the task of the one entry chosen.
  void HistoryPropertiesClick();
  QAction* Clipvane1 = nullptr;
  QAction* HistoryProperties = nullptr;
  QMenu* PMHistoryList = nullptr;
  QMenu* MM_OtherProducts = nullptr;
  class THistoryPropertiesWin* HistoryPropertiesWin = nullptr;
  class TSchedulerWin* SchedulerWin = nullptr;
  class TReleaseResourceWin* ReleaseResourceWin = nullptr;
  class TClipvaneWin* ClipvaneWin = nullptr;
  class TReadFileInformationWin* ReadFileInformationWin = nullptr;
  class TInformationWin* InformationWin = nullptr;
  class TAboutMoravelWin* AboutMoravelWin = nullptr;
  class TAboutPirrowWin* AboutPirrowWin = nullptr;
  class TAboutCandeoOstrevoWin* AboutCandeoOstrevoWin = nullptr;
  class TTreviskInfoWin* TreviskInfoWin = nullptr;
  class TSondrelWin* SondrelWin = nullptr;
  class TTaskellInfoWin* TaskellInfoWin = nullptr;
  class TKestrumInfoWin* KestrumInfoWin = nullptr;
  class TYarrowVideoConverterInfoWin* YarrowVideoConverterInfoWin = nullptr;
  class TWhatIsSebrinMediaConverterWin* WhatIsSebrinMediaConverterWin = nullptr;

  // --- The category tree (DownTaskTreeByFileTypeVST) -------------------------------------------------
  void DownTaskTreeByFileTypeVSTChange(int position);
  void DownTaskTreeByFileTypeVSTStartDrag();
  // Whether what is dragged may be dropped on the node at the position.
  bool DownTaskTreeByFileTypeVSTDragOver(const QMimeData* data, int position);
  void DownTaskTreeByFileTypeVSTDragDrop(const QMimeData* data, int position);
  void PMenuCategoryPopup();
  void PMenuCateNewClick();
  void PMenuCateDeleteClick();
  void PMenuCatePropertiesClick();
  void PMStopAllOfCategoryClick();
  // The 1-based FileCategories position of the focused node, 0 when none.
  int FocusedCategoryPosition() const;

  // --- The information area (UDelvoraMainInfo.cpp) ----------------------------------------------------
  // The captions of the information rows, with empty values.
  void InitTaskInfoRows();
  // Switching the sheet of the information area.
  void InfoPageControlChange(int tabIndex);
  // A connection button of the log sheet: its connection's log is shown.
  void LogsToolBarClick(int conn);
  // The page code of a sheet of the information area (its tab index), -1 for none.
  static int InfoPageCode(int tabIndex);
  // The task's mirror list or split tracks changed (the download's notices, main thread).
  void InfoPaneMirrorsChanged(int taskIndex);
  void InfoPaneTrackRow(const TSplitTrackRow& row);
  // The zip preview sheet (page code 3, UDelvoraMainZipPreview.cpp): item 0 refills the list
  // from the task's entries, item n adds entry n; only for the task shown.
  void ShowZipPreviewItem(int taskIndex, int item) override;
  void ZipPreviewCancelled(int taskIndex) override;
  // Shows the task on the zip preview sheet.
  void ShowZipPreviewSheet(int taskIndex);
  // Starts the task's preview when its rules allow one (WM_USER+27) and shows the sheet.
  void StartZipPreviewOf(int taskIndex);
  // "Download" of the sheet: the checked entries, the current one focused.
  void PMZipPreviewDownloadClick();
  QWidget* ZipPreviewSheet = nullptr;
  QLabel* ZipPreviewStatus = nullptr;
  QTreeWidget* ZipPreviewListView = nullptr;  // one checkable row per file entry
  QAction* ButtStartZipPreview = nullptr;
  QAction* ButtStopZipPreview = nullptr;
  QAction* PMZipPreviewDownload = nullptr;

  // --- The converter's controls (UDelvoraMainConverter.cpp) -----------------------------------------
  void CBoxNeedConvertClick();
  // A group node (no parent) is refused; a profile node sets ConvID. True when selectable.
  bool ConvertFmtListCanSelectNode(bool hasParent, int stateIndex);
  void FillConvertProfileCombo();
  void PMenuConvertClick();
  void WZ_ToolButConvertClick();
  void PMenuItemConvertClick();
  void PMenuQuilloConvertLocalFilesClick();
  // The task indexes of the selected nodes, in list order.
  std::vector<int> SelectedTasksInListOrder() const;

  // --- Statistics and watchdog timers ----------------------------------------------------------------
  void StatTimerTimer();
  void CheckTimeoutThreadIDTimer();

  // --- Displays -----------------------------------------------------------------------------------
  // ITaskView: the task list and the category tree.
  void RefreshTaskInList(int taskIndex) override;
  TTaskNode* FindTaskNode(int taskIndex) override;
  void RepaintTaskNode(int taskIndex) override;
  void AddTaskNode(int taskIndex) override;
  void FillTaskList(const std::string& categoryKey, void* tree) override;
  void LocateTask(int taskIndex, int a, int b) override;
  void FillCategoryTree() override;
  void RepaintCategoryTree() override;
  // ITaskView
  void ShowEventLog(int kind) override;
  void ToggleDisplayOption(int option, bool flag) override;
  void ApplyDisplayOptions() override;
  // The information area shows the task (0: none). Cheap when the task stays: only what changed
  // since the last call is redrawn (the statistics timer calls it every tick).
  void ShowTaskInfo(int taskIndex) override;
  // Fills listView (a QTreeWidget; nullptr or LogListView: the information area's log sheet)
  // with the log of one connection, the time in the first column, the text in the second.
  void ShowConnectionLog(int taskIndex, int conn, void* listView) override;
  // A new recording of the broadcast shown on the live page gets its row there.
  void AddLiveRecordRow(int taskIndex) override;
  // The folder chooser of the user interface (platform/UiHooks.h).
  bool BrowseForFolder(void* owner, std::string& folder, const std::string& title, const std::string& root,
                       int flags) override;
  // IMainEngineView
  void StartTrayAnimation() override;
  void StopTrayAnimation() override;

  // The image index the capture and convert tool buttons show.
  int CaptureImageIndex() const { return captureImage_; }
  int ConvertImageIndex() const { return convertImage_; }
  // Whether the tool buttons show their captions (view toggle 6, not stored).
  bool ShowCaptions() const { return showCaptions_; }

  // --- Components -----------------------------------------------------------------------------------
  QStackedWidget* PageStack = nullptr;  // one panel per page, at the index of its page number
  QWidget* DownloadPanel = nullptr;
  QWidget* HarvoPanel = nullptr;
  QWidget* PodcastPanel = nullptr;
  QWidget* LiveBroadcastPanel = nullptr;
  QWidget* SearchPanel = nullptr;
  QWidget* SnifferPanel = nullptr;
  QWidget* iPodHelperPanel = nullptr;
  QWidget* HistoryPanel = nullptr;
  QWidget* ConverterPanel = nullptr;

  TPodcastPage* PodcastPage = nullptr;             // the podcast page (PodcastPanel)
  TLiveBroadcastPage* LiveBroadcastPage = nullptr; // the live-broadcast manager (LiveBroadcastPanel)
  TSnifferPage* SnifferPage = nullptr;             // the sniffer page (SnifferPanel)
  TVideoSearchPage* SearchPage = nullptr;          // the video search page (SearchPanel)
  TVideoRobotPage* HarvoPage = nullptr;            // the video robot's trees (in HarvoPanel)
  // The RSS reader: shown in place of the task list while the "RSS Reader" category is chosen.
  TRssReaderPage* RssReaderPanel = nullptr;
  QSplitter* DownloadSplitter = nullptr;
  QStackedWidget* DownloadViews = nullptr;  // the task list and information area, or the RSS reader
  QTreeView* DownTaskTreeByFileTypeVST = nullptr;  // category tree
  QTreeView* PelloryTaskVST = nullptr;             // task list
  QTreeWidget* HistoryListView = nullptr;          // event history

  // The information area below the task list: one sheet per page code (InfoPaneTab): 0 the
  // information rows, 2 the connection logs, 4 the mirror URLs, 5 the split MP3 streams.
  QSplitter* TaskInfoSplitter = nullptr;           // the task list above the information area
  QTabWidget* InfoPageControl = nullptr;
  QWidget* InfoSheet = nullptr;
  QTreeWidget* InfoListView = nullptr;             // the twelve information rows
  QWidget* LogSheet = nullptr;
  QToolBar* LogsToolBar = nullptr;                 // one button per connection of the task
  std::vector<QAction*> LogButtons;                // LogsToolBar's buttons, connection k at k - 1
  QTreeWidget* LogListView = nullptr;              // the log of the chosen connection
  QWidget* MirrorSheet = nullptr;
  QTreeWidget* MirrorURLList = nullptr;
  QWidget* Mp3StreamsSheet = nullptr;
  QTreeWidget* Mp3StreamsList = nullptr;           // the tracks split from an MP3 stream

  QLineEdit* YoutubeURL = nullptr;
  QPushButton* ButtDownloadYoutube = nullptr;

  QToolBar* MainToolBar = nullptr;
  QAction* DownButAddTask = nullptr;
  QAction* DownButDelTask = nullptr;
  QAction* ButtProperties = nullptr;
  QAction* WZ_ToolButStartMonitor = nullptr;
  QAction* WZ_ToolButConvert = nullptr;
  QAction* DownButExit = nullptr;

  QToolBar* PageToolBar = nullptr;
  QActionGroup* PageButtons = nullptr;
  QAction* ButtSelDownload = nullptr;
  QAction* ButtSelHarvo = nullptr;
  QAction* ButtSelPodcast = nullptr;
  QAction* ButtSelLiveManager = nullptr;
  QAction* ButtSelSniifer = nullptr;
  QAction* ButtSeliPodHelper = nullptr;
  QAction* ButtSelHistory = nullptr;
  QAction* ButtSelConverter = nullptr;
  QAction* ButtSearchResource = nullptr;

  QAction* PMAddNewTask = nullptr;
  QAction* PMenuProperties = nullptr;
  QAction* PMenuOptions = nullptr;
  QAction* PMenuFind = nullptr;  // "Search": the find window (the broadcast search on page 3)
  QAction* PMenuExit = nullptr;
  QAction* PMenuGrid = nullptr;
  QAction* PMenuShowToolbar = nullptr;
  QAction* PMenuShowHint = nullptr;
  QAction* PMenuShowcaption = nullptr;
  QAction* PMenuAutoShutDown = nullptr;
  QAction* Locale1 = nullptr;
  QAction* ReadVersionInfo1 = nullptr;

  TTaskListModel* TaskListModel = nullptr;          // the rows of PelloryTaskVST
  TCategoryTreeModel* CategoryTreeModel = nullptr;  // the nodes of DownTaskTreeByFileTypeVST
  QLabel* SpeedLabel = nullptr;                     // the overall speed, in the status bar
  // The image list of both trees (ImageList2): the task-state icons first.
  std::vector<QIcon> ImageList2;
  // Set by the category tree's start drag for a user category.
  bool CategoryDragAllowed = false;

  QMenu* PMenuPellory = nullptr;  // the task list's popup menu
  // The streaming checker's and the media information windows' commands (UDelvoraMainMedia.cpp).
  void PMenuMediaCheckerClick();
  void ChecktheURLsinformation1Click();
  void ShowinHarvo1Click();
  QAction* ShowinHarvo1 = nullptr;
  QAction* PMenuMediaChecker = nullptr;
  QAction* ChecktheURLsinformation1 = nullptr;
  QMenu* PMenuMediaInformation = nullptr;
  QAction* PMenuMediaProperties = nullptr;
  QAction* PMenuMp3Tag = nullptr;
  QAction* PMenuMp3Streams = nullptr;
  QAction* PMenuFileInfo = nullptr;
  QAction* PMNStartDown = nullptr;
  QAction* PMNStopDown = nullptr;
  QAction* PMNAllDown = nullptr;
  QAction* PMNAllStop = nullptr;
  QAction* PMNDelete = nullptr;
  QAction* PMNRestartDown = nullptr;
  QAction* MergeRealMediaData1 = nullptr;  // hidden
  QAction* PMenuMovetoTop = nullptr;
  QAction* PMenuMovetoBottom = nullptr;
  QAction* JWOpenContainingFolder = nullptr;
  QMenu* JWOpenWithMenu = nullptr;
  QAction* JWUseViausScan = nullptr;
  QAction* JWUseViewer = nullptr;
  QAction* JWUseMMSPlayer = nullptr;
  QAction* JWUseRealPlayer = nullptr;
  QAction* JWUseWinamp = nullptr;
  QAction* JWUseQuickTime = nullptr;
  QAction* JWUsePictureViewer = nullptr;
  QAction* JWFullExpend = nullptr;
  QAction* JWNodeExpend = nullptr;
  QAction* JWFullCollapse = nullptr;
  QAction* DownButStart = nullptr;  // tool bar
  QAction* DownButStop = nullptr;

  QMenu* PMenuCategory = nullptr;  // the category tree's popup menu
  QAction* PMenuCateNew = nullptr;
  QAction* PMenuCateDelete = nullptr;
  QAction* PMenuCateProperties = nullptr;
  QAction* PMStopAllOfCategory = nullptr;

  QToolBar* ConverterBar = nullptr;  // the converter strip at the bottom
  QCheckBox* CBoxNeedConvert = nullptr;
  QComboBox* ConvertFmtList = nullptr;
  QAction* PMenuConvert = nullptr;
  QAction* PMenuItemConvert = nullptr;  // hidden
  QAction* PMenuQuilloConvertLocalFiles = nullptr;

  QSystemTrayIcon* JWTrayIcon = nullptr;
  QMenu* TrayPopupMenu = nullptr;
  QAction* PMOpenHideMainwin = nullptr;
  QAction* PMExit = nullptr;

  // The statistics timer and the connection watchdog: the window creates, starts and stops
  // them; their handlers are connected by the code of the statistics and the watchdog.
  QTimer StatTimer;             // statistics, every period setting x 1000 ms
  QTimer CheckTimeoutThreadID;  // connection watchdog, every 2000 ms from the show handler on
  // Their handlers do nothing; each keeps a period of its own so that, while enabled, it wakes
  // the loop once a second rather than on every turn (a timer without a period fires at once).
  QTimer DrawChartTimer;        // every 1000 ms from the show handler on
  QTimer SchedulerTimer;        // every 950 ms from the show handler on
  QTimer DownloadIconTimer;     // 1000 ms, never enabled
  QTimer ChangeIconTimer;       // capture button animation while capture is on
  QTimer ConvertTimer;          // convert button animation while converting
  QTimer TrayIconTimer;         // tray animation while downloads run

  // The task-state icons of the task list, in state-icon order: normal, download, finished,
  // error, queue, record.
  std::vector<QIcon> TaskStateImages;

 protected:
  // True when the tray icon can bring the window back, so that hiding it is safe.
  virtual bool TrayReachable() const;
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void BuildComponents();
  void BuildInfoArea();
  void InstallInfoPaneHooks();
  // Brings the sheet shown up to date for InfoPaneTask; refill: the task or sheet changed.
  void RefreshInfoPage(bool refill);
  void UpdateInfoRows(int taskIndex);
  void UpdateLogSheet(int taskIndex, bool refill);
  void UpdateMirrorSheet(int taskIndex);
  void FillMp3Sheet(int taskIndex);
  void BuildZipPreviewSheet();
  void UpdateZipPreviewSheet(int taskIndex, bool refill);
  void SetLogButtonCount(int count);
  void BuildTaskViews();
  void BuildTaskMenus();
  void OpenTaskFile(int taskIndex, bool second);
  void OpenWithProgram(const std::string& program, const char* caption, bool scanner, int optionsPage);
  // Runs f while the task list is rebuilt (TreeRebuilding set, updates held back).
  void RebuildTaskList(const std::function<void()>& f);
  void BuildMenus();
  void BuildConverterControls();
  // The show handler's part: the profile table, the selector and the check box.
  void ShowConverterControls();
  void ShowConvertProfileSelection();
  void BuildTray();
  void RegisterWindowMessages();
  void RegisterDialogMessages();
  void InstallAddDialogHooks();
  // The delete confirmation, rename, category and find dialogs (UDelvoraMainSmallDialogs.cpp).
  void InstallSmallDialogHooks();
  void InstallMediaCommands();
  void MediaCommandsPopup();
  void PMenuItemRenameClick();
  void PMenuAddBatchClick();
  void JWBatchupdateClick();
  QAction* PMenuItemRename = nullptr;
  QAction* PMenuAddBatch = nullptr;
  QAction* JWBatchupdate = nullptr;
  QAction* MM_CheckNewVersion = nullptr;
  QAction* Language1 = nullptr;
  // Restores the window from the tray or the task bar and puts it in front.
  void RestoreToFront();
  void ShowPage(int page, QAction* button);
  void SetTaskButtonsEnabled(bool enabled);
  void HideToTray();
  void ApplyEditionLook(int code);
  void CheckDailyUpdate();
  void WaitForConnectionThreads(uint32_t limitMs);

  std::unique_ptr<TMainWindowEngine> engine_;
  // The look-up of zip entries' local headers while it runs.
  struct TZipHeaderLookup {
    TAbortHook Hook;
    std::atomic<bool> Stopping{false};
    std::thread Thread;
  };
  std::unique_ptr<TZipHeaderLookup> zipHeaders_;
  void StopZipHeaderLookup();
  // The zip preview sheet: how many entries it lists.
  size_t zipListed_ = 0;
  // The category key the task list was last filled with.
  std::string taskListKey_;
  // What the shown rows of the task list showed at the last statistics tick.
  TRowRepaint taskRows_;
  std::vector<QIcon> captureImages_;
  std::vector<QIcon> convertImages_;
  std::vector<QIcon> trayImages_;
  int captureImage_ = 0;
  int convertImage_ = 0;
  int trayImage_ = 0;
  bool showCaptions_ = true;
  bool shownOnce_ = false;
  bool closeAllowed_ = false;  // the exit path has saved and closes the window
  // Placement chosen by the create handler: 0 centred, 1 minimised, 2 maximised.
  int startPlacement_ = 0;
  // What the information area shows now: the values of the information rows, the log lines
  // listed (task, connection, log generation, line count) and whether the MP3 sheet still waits
  // for a fill that found the task busy.
  std::vector<std::string> infoValues_;
  int logTask_ = -1;
  int logConn_ = 0;
  uint64_t logGeneration_ = 0;
  size_t logCount_ = 0;
  bool mp3Pending_ = false;
};

// The main window while it exists.
extern TDelvoramain* Delvoramain;
// Animation steps of the capture (1..24) and convert (1..7) tool buttons.
extern int32_t CaptureIconStep;
extern int32_t ConvertIconStep;

// The zip preview sheet's status line for a task's URL and ZipPreviewState.
std::string ZipPreviewStatusText(const std::string& url, int state);
