// The options dialog: thirteen pages chosen from a tree, filled from the settings each time it is
// shown (FormShow) and handed back by OK (ButtOKClick), which stores every control's value in its
// setting, writes the keys into "vk.ini" when the file exists, sets or removes the autostart
// entry, applies a changed interface font and the page buttons to the main window and lets
// queued tasks start when the task limit rose. Cancel applies nothing; site deletions and the
// site dialog take effect at once.
#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QTreeWidget>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/core/Settings.h"
#include "app/ui/dialogs/OptionsLogic.h"

class TFileTypesWin;

class TVKPropertiesWin : public QDialog {
  Q_OBJECT
 public:
  explicit TVKPropertiesWin(QWidget* parent = nullptr);

  // --- Hand-over state ---------------------------------------------------------------------------
  int OpenPage = 0;             // the page to show (table of FormShow); 0 after every close
  bool OpenSiteDialog = false;  // showing also opens the site dialog for a new site
  int OldMaxDownTaskQuan = 0;   // the task limit when OK was pressed
  int EditCharset = 0;          // the interface font as chosen in the dialog
  std::string EditFontName;
  int EditFontSize = 0;

  // --- Components --------------------------------------------------------------------------------
  QTreeWidget* OptionTree = nullptr;
  QLabel* OptionTitle = nullptr;
  QStackedWidget* Panels = nullptr;
  QPushButton* ButtOK = nullptr;
  QPushButton* ButtCancel = nullptr;

  // General
  QWidget* GeneralPanel = nullptr;
  QCheckBox *DispSizeUnit = nullptr, *StartVKWhenWindowsStart = nullptr, *MinimizeAtStart = nullptr,
            *ConfirmWhenDropURL = nullptr, *CBoxDisableBalloon = nullptr, *CBoxPreventStandby = nullptr;
  QRadioButton *RButSundayIsFirstDay = nullptr, *RButMondayIsFirstDay = nullptr;
  QCheckBox *CBoxDispDownloadModule = nullptr, *CBoxDispPodcastModule = nullptr, *CBoxDispHarvoModule = nullptr,
            *CBoxDispLiveManagerModule = nullptr, *CBoxDispSnifferModule = nullptr,
            *CBoxDispHistoryModule = nullptr, *CBoxDispConverterModule = nullptr;
  // Connection
  QWidget* ConnectionPanel = nullptr;
  QSpinBox *MaxDownTaskQuan = nullptr, *MaxReConnQuan = nullptr, *ConnectTimeout = nullptr,
           *GetDataTimeOut = nullptr, *RetryWaitTime = nullptr;
  QCheckBox* LimitRetryQuan = nullptr;
  // Protocol
  QWidget* ProtocolPanel = nullptr;
  QLineEdit *Ftp_AsciiFileType = nullptr, *FtpLoginEmail = nullptr, *UserDefineAgent = nullptr;
  QCheckBox *DownloadFTPEntireFolder = nullptr, *PassiveMode = nullptr;
  QGroupBox* HttpGroup = nullptr;  // hidden
  QComboBox* AgentList = nullptr;
  // Integration
  QWidget* IntegrationPanel = nullptr;
  QCheckBox *MonitorIE = nullptr, *UseFuncKey = nullptr, *MonitorFirefox = nullptr, *MonitorOpera = nullptr,
            *MonitorNetscape = nullptr, *MonitorClip = nullptr;
  QPlainTextEdit* MonitorFiletype = nullptr;
  QPushButton* ButtFileTypes = nullptr;
  // Display
  QWidget* Displaypanel = nullptr;
  QSpinBox* MaxFluxValue = nullptr;
  QPushButton *ClientCommColor = nullptr, *ServerCommColor = nullptr, *StatusColor = nullptr, *ErrorColor = nullptr;
  QGroupBox* VKFontGroupBox = nullptr;
  QLabel* FontLabel = nullptr;
  QPushButton* ButtSelectFont = nullptr;
  // Proxy Server
  QWidget* ProxyPanel = nullptr;
  QCheckBox *UseProxyInHTTP = nullptr, *UseProxyInHTTPS = nullptr, *UseProxyInFTP = nullptr,
            *UseProxyInMMS = nullptr, *UseProxyInRTSP = nullptr;
  QLineEdit *HTTPProxyServer = nullptr, *HTTPProxyPort = nullptr, *HTTPProxyUser = nullptr, *HTTPProxyPass = nullptr;
  QLineEdit *HTTPSProxyServer = nullptr, *HTTPSProxyPort = nullptr, *HTTPSProxyUser = nullptr,
            *HTTPSProxyPass = nullptr;
  QLineEdit *FTPProxyServer = nullptr, *FTPProxyPort = nullptr, *FTPProxyUser = nullptr, *FTPProxyPass = nullptr;
  QLineEdit *MMSProxyServer = nullptr, *MMSProxyPort = nullptr, *MMSProxyUser = nullptr, *MMSProxyPass = nullptr;
  QLineEdit *RTSPProxyServer = nullptr, *RTSPProxyPort = nullptr, *RTSPProxyUser = nullptr, *RTSPProxyPass = nullptr;
  // Stream Media
  QWidget* StreamMediaPanel = nullptr;
  QComboBox* StreamBandWidth = nullptr;
  QSpinBox *MMSServerPort = nullptr, *RTSPServerPort = nullptr, *StreamMediaFinishRate = nullptr;
  QListWidget *WMProtocolsList = nullptr, *RMProtocolsList = nullptr;
  QPushButton *ButtWMUP = nullptr, *ButtWMDown = nullptr, *ButtRMUP = nullptr, *ButtRMDown = nullptr;
  QCheckBox *CBoxReadCookie = nullptr, *CBoxDownloadYoutubeInHighQuality = nullptr;
  // Program Locations
  QWidget* ProgramLocationsPanel = nullptr;
  QLineEdit *ScanProgram = nullptr, *ScanParameters = nullptr, *VirusCheckFilesExtName = nullptr,
            *Viewerprogram = nullptr, *Mmsplayerprogram = nullptr, *Realplayerprogram = nullptr,
            *WinampProgram = nullptr, *QuickTimeProgram = nullptr, *Pictureviewerprogram = nullptr;
  QCheckBox* VirusCheckFiles = nullptr;
  // Default
  QWidget* DefaultPanel = nullptr;
  QComboBox* DefaultCategoryTree = nullptr;
  QLineEdit *DefaultDownToPath = nullptr, *DefaultAuthName = nullptr, *DefaultAuthPassword = nullptr;
  QPushButton* MultiButtSelectFolderList = nullptr;
  QSpinBox* DefaultPellsQuan = nullptr;
  QCheckBox *Defaultauthentication = nullptr, *AutoDownloadRAMURLs = nullptr,
            *CheckCreatelocalfolderrefertoURL = nullptr, *CheckSplitTagSongs = nullptr;
  QRadioButton *RButDefaultDown1 = nullptr, *RButDefaultDown2 = nullptr;
  QButtonGroup* DefaultDownGroup = nullptr;
  // Site Manager
  QWidget* SitePanel = nullptr;
  QTreeWidget* SiteList = nullptr;  // columns Host, Threads, UserName, Password, ArrayID
  QPushButton *ButtSiteAdd = nullptr, *ButtSiteDelete = nullptr, *ButtSiteEdit = nullptr;
  // Podcast
  QWidget* PodcastPanel = nullptr;
  QComboBox *CBoxCheckNewEpisodes = nullptr, *CBoxDownloadPodcastsMode = nullptr;
  // Save to
  QWidget* SavetoPanel = nullptr;
  QCheckBox *CBoxAddDateToLocalFileName = nullptr, *CBoxAddTimeToLocalFileName = nullptr;
  QGroupBox* SaveToGroup = nullptr;  // hidden
  QLineEdit* SaveToParentFolder = nullptr;
  QPushButton* SpeedButton1 = nullptr;
  QCheckBox *CBoxCreateSaveToFolderMode = nullptr, *CBoxCreateSubFolder_1 = nullptr, *CBoxCreateSubFolder_2 = nullptr,
            *CBoxCreateSubFolder_3 = nullptr, *CBoxCreateSubFolder_4 = nullptr;
  QLineEdit* CustomFolderMacro = nullptr;
  // Harvo
  QWidget* HarvoPanel = nullptr;
  QCheckBox *DownloadImmeFlv = nullptr, *Canceldiskspacemonitor = nullptr, *CBoxShowrealtimemsg = nullptr;
  // The panels without a node.
  QWidget* SnifferPanel = nullptr;
  QWidget* SchedulerPanel = nullptr;
  QCheckBox *CheckEnableScheStart = nullptr, *CheckEnableScheStop = nullptr;
  QTimeEdit *SchedulerStartTimer = nullptr, *SchedulerStopTimer = nullptr;
  QCheckBox* ScheludeWeek[7] = {};  // ScheludeWeek1 (Monday) .. ScheludeWeek7 (Sunday)
  QWidget* SearchPanel = nullptr;
  QSpinBox *MaxSearchWebsitesCount = nullptr, *MaxSearchRecords = nullptr;
  QCheckBox* SearchAllRecords = nullptr;
  QTreeWidget* AllAdapterList = nullptr;

  // --- Handlers ----------------------------------------------------------------------------------
  void FormShow();
  void FormCloseQuery();
  void ButtOKClick();
  void ButtCancelClick();
  void OptionTreeChange();
  void CheckEnableScheStartClick();
  void CheckEnableScheStopClick();
  // The corrections on leaving a number box.
  void SpinExit(QSpinBox* box, TOptionSpin rule);
  void AgentListChange();
  void MonitorIEClick();
  void LimitRetryQuanClick();
  void DefaultauthenticationClick();
  void MultiButtSelectFolderListClick();
  void SpeedButton1Click();
  void ButtWMUPClick();
  void ButtWMDownClick();
  void ButtRMUPClick();
  void ButtRMDownClick();
  void WMProtocolsListClickCheck();
  void RMProtocolsListClickCheck();
  void ClientCommColorClick(QPushButton* panel);
  void ButtSelectFontClick();
  void ButtSiteAddClick();
  void ButtSiteEditClick();
  void ButtSiteDeleteClick();
  void ButtFileTypesClick();
  void CBoxCreateSubFolder_2Click();
  void CBoxCreateSubFolder_3Click();
  void CBoxCreateSaveToFolderModeClick();
  void SearchAllRecordsClick();

  // The colour a panel shows.
  static TColor PanelColor(const QPushButton* panel);
  static void SetPanelColor(QPushButton* panel, TColor color);
  // The entries of a protocol list as they stand.
  static std::vector<TProtocolEntry> ProtocolEntries(const QListWidget* list);
  // The text of a site row's columns (also used by the site dialog).
  static void FillSiteRow(QTreeWidgetItem* row, int siteIndex);

  // Whether the last OK ran to its end (false: it stopped at a write error).
  bool LastOkCompleted() const { return lastOkCompleted_; }

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 public:
  void done(int r) override;

 private:
  void BuildForm();
  QWidget* AddPanel(const char* name);
  // Links a setting with its control for the plain load and take.
  void Bind(SettingId id, QWidget* control);
  void LoadSetting(SettingId id);
  void TakeSetting(SettingId id);
  void FillProtocolList(QListWidget* list, const std::vector<TProtocolEntry>& entries);
  void MoveProtocol(QListWidget* list, int delta);
  void ProtocolListCheck(QListWidget* list, const char* message);
  void FillSiteList();
  void SetEditable(QLineEdit* e, bool on);
  void SetEditable(QSpinBox* e, bool on);
  void SetPickerEnabled(QTimeEdit* e, bool on);
  void ApplyFontToMainWindow();
  void ApplyPageButtons();
  // Runs step 6 of OK: the autostart entry. False when it cannot be written (the message shown).
  bool WriteAutostart();

  std::map<SettingId, QWidget*> bound_;
  TFileTypesWin* fileTypes_ = nullptr;
  bool filling_ = false;
  bool lastOkCompleted_ = false;
};

// The one instance, created on first use and kept until exit.
extern TVKPropertiesWin* VKPropertiesWin;
TVKPropertiesWin* EnsureVKPropertiesWin();
void FreeVKPropertiesWin();
// The openers: create the dialog when needed, set OpenPage (and OpenSiteDialog), show it
// modally.
void ShowOptionsDialog(int openPage, bool openSiteDialog = false);
// The name of the autostart entry.
extern const char* const kAutostartName;
