// The add-task dialog: creates one download task, one task per listed URL, or edits the
// properties of a task. Each opener writes the hand-over fields and shows the one instance
// modally; FormShow fills the controls for the mode, the field handlers keep the choices
// consistent while the user edits, and ButtOKClick hands the controls to AcceptAddDialog
// (AddDlgLogic.h).
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTreeWidget>
#include <cstdint>
#include <string>

#include "app/ui/adddlg/AddDlgLogic.h"

class TAddDownTaskWin : public QDialog {
  Q_OBJECT
 public:
  explicit TAddDownTaskWin(QWidget* parent = nullptr);

  // --- Hand-over state (written by the openers, reset by the close handler) -------------------
  int OpenMode = 0;               // 0 single task, 2 URL list, 1 nothing filled
  int EditMode = 0;               // 1: edit EditTaskIndex
  int EditTaskIndex = 0;
  std::string InitialUrl;
  std::string InitialMemo;
  int OpenedByClipboard = 0;
  uint8_t ZipEntryList = 0;       // 1: the list rows are entries of a zip archive
  std::string ZipEntryName;
  std::string ZipEntryPassword;
  int64_t ZipRangeStart = 0;      // the focused zip entry's byte range
  int64_t ZipRangeEnd = 0;
  int CapturedHeaderState = -1;   // 0: the captured request headers below go into the task
  std::string CapturedUserAgent, CapturedAccept, CapturedAcceptLanguage, CapturedAcceptEncoding,
      CapturedAcceptCharset, CapturedKeepAlive, CapturedCookie, CapturedConnection, CapturedReferer;
  uint8_t Modified = 0;
  uint8_t FolderTyped = 0;
  uint8_t NameTyped = 0;
  uint8_t LastStreamKind = 0;
  int FixedConnCount = 0;

  // --- Components ------------------------------------------------------------------------------
  QTabWidget* AddParamPage = nullptr;
  QCheckBox* CheckAtOnceDownload = nullptr;
  QPushButton* SaveToDefault = nullptr;
  QPushButton* ButtOK = nullptr;
  QPushButton* ButtCancel = nullptr;
  QPushButton* ButtOnlineHelp = nullptr;
  QCheckBox* CBoxFromTrevisk = nullptr;
  QWidget* UrlPanel = nullptr;
  QLabel* LabelURL = nullptr;
  QLineEdit* DownURL = nullptr;
  QPushButton* ButtAddSiteManager = nullptr;

  QWidget* AllUrlsSheet = nullptr;
  QTreeWidget* MultiUrlList = nullptr;
  QLabel* LabelSelectedCount = nullptr;
  QPushButton* ButtFilter = nullptr;
  QMenu* PMAddMultiUrls = nullptr;
  QAction* ButtSelectAll = nullptr;
  QAction* ButtUnselectAll = nullptr;
  QAction* ButtUpdate = nullptr;

  QWidget* AddCommonParamWin = nullptr;
  QComboBox* DownloadStreamFlag = nullptr;
  QComboBox* CategoryComboBox = nullptr;
  QComboBox* DownToPathList = nullptr;
  QPushButton* ButtSelectFolder = nullptr;
  QPushButton* DefaultDir = nullptr;
  QLabel* LabelFreeSpace = nullptr;
  QLineEdit* SaveAsName = nullptr;
  QPlainTextEdit* DownMemo = nullptr;

  QWidget* MultiUrlDownloadSheet = nullptr;
  QComboBox* MultiURLsCategoryComboBox = nullptr;
  QComboBox* MultiDownToPathList = nullptr;
  QPushButton* MultiButtSelectFolderList = nullptr;
  QPushButton* MultiGetDirOfCategory = nullptr;
  QLabel* MultiLabelFreeSpace = nullptr;

  QWidget* AdvanceSheet = nullptr;
  QCheckBox* authentication = nullptr;
  QLineEdit* AuthName = nullptr;
  QLineEdit* AuthPassword = nullptr;
  QComboBox* AgentList = nullptr;
  QLineEdit* Referer = nullptr;
  QLabel* LabelPellsQuan = nullptr;
  QSpinBox* PellsQuan = nullptr;
  QCheckBox* AutoDownloadUrls = nullptr;
  QCheckBox* CBoxRealMediaStreamingResponse = nullptr;
  QCheckBox* CheckSplitTagSongs = nullptr;
  QCheckBox* CheckOptimalImageQuality = nullptr;

  QWidget* SchedulerSheet = nullptr;
  QCheckBox* CheckDownloadScheduler = nullptr;
  QSpinBox* PlanDownYear = nullptr;
  QSpinBox* PlanDownMonth = nullptr;
  QSpinBox* PlanDownDay = nullptr;
  QTimeEdit* PlanDownTime = nullptr;
  QGroupBox* GBoxZipPreview = nullptr;
  QLineEdit* ZipPassword = nullptr;
  QGroupBox* GBoxProxy = nullptr;
  QCheckBox* CheckUseMultiProxyServer = nullptr;

  QWidget* MirrorSheet = nullptr;
  QTreeWidget* MirrorURLList = nullptr;
  QPushButton* ButtAddMirrorURL = nullptr;
  QPushButton* ButtUpdateMirrorURL = nullptr;
  QPushButton* ButtDeleteMirrorURL = nullptr;

  QWidget* MediaClipSheet = nullptr;
  QCheckBox* CBoxtSaveFractionMedia = nullptr;
  QTimeEdit* DownloadFrom = nullptr;
  QTimeEdit* DownloadTo = nullptr;
  QPushButton* Button1 = nullptr;

  // --- Handlers ----------------------------------------------------------------------------------
  void FormShow();
  void FormClose();
  void ButtOKClick();
  void ButtCancelClick();
  void PellsQuanExit();
  void PellsQuanChange();
  void DownURLChange();
  void DownloadStreamFlagEnter();
  void DownloadStreamFlagChange();
  void ButtSelectFolderClick();
  void MultiButtSelectFolderListClick();
  void DownToPathListChange();
  void MultiDownToPathListChange();
  void DownToPathListExit();
  void MultiDownToPathListExit();
  void SaveAsNameExit();
  void CategoryComboBoxChange();
  void MultiURLsCategoryComboBoxChange();
  void DefaultDirClick();
  void MultiGetDirOfCategoryClick();
  void authenticationClick();
  void CheckDownloadSchedulerClick();
  void CheckAtOnceDownloadClick();
  void CBoxtSaveFractionMediaClick();
  void MultiUrlListClick();
  // "Save as default": the current choices become the presets of new tasks (and "vk.ini").
  void SaveToDefaultClick();
  // "Add to site manager": the options dialog on its site page, the site dialog over it with the
  // URL's scheme and host.
  void ButtAddSiteManagerClick();
  // "Check the Streaming Media Information": the streaming checker on the dialog's URL (the
  // scheme and stream-kind refusals first).
  void Button1Click();
  // The URL-list page: the Update entry follows the selection; the filter window; the row editor.
  void MultiUrlListChange();
  void ButtFilterClick();
  void ButtUpdateClick();
  // The mirror page.
  void MirrorURLListChange();
  void ButtAddMirrorURLClick();
  void ButtUpdateMirrorURLClick();

  // The controls as OK reads them.
  TAddDialogInput GatherInput() const;
  // The rows of MultiUrlList.
  std::vector<TUrlListRow> ListRows() const;

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 public:
  void done(int r) override;

 private:
  void BuildForm();
  void InstallKeyPreview();
  void SetStreamKindIndex(int index);
  void FillStreamKinds();
  void SetLoginState(bool on, const std::string& name, const std::string& password);
  void SetScheduleEnabled(bool on);
  // The schedule pickers at the day and time.
  void SetScheduleDay(const QDate& day, const QTime& at);
  void SetClipEnabled(bool on);
  // The folder box, its buttons and the name box, which a task with data of its own keeps.
  void SetNameAndFolderEnabled(bool on);
  void ShowFreeSpace(QComboBox* folder, QLabel* label);
  void FolderOfCategory(QComboBox* combo, QComboBox* folder, bool guarded);
  void SelectFolder(QComboBox* folder, QLabel* label);
  void CleanFolderBox(QComboBox* folder);
  void ShowTaskProperties(int taskIndex);
  void ShowNewSingleTask();
  void ShowUrlList();
  void ApplyStartDefaults();
  void AddListRow(const TUrlListRow& row);

  bool filling_ = false;  // FormShow is filling the controls
};

// The one instance, created by the first opener and kept until exit (nullptr before).
extern TAddDownTaskWin* AddDownTaskWin;
TAddDownTaskWin* EnsureAddDownTaskWin();
// Destroys the instance at the end of the program's run (nothing when there is none).
void FreeAddDownTaskWin();

// --- Openers: each writes the hand-over fields; the Show forms then show the dialog modally -------
// "Add": one new task (brought to the front when already visible).
void PrepareAddTaskDialog(TAddDownTaskWin& w);
void ShowAddTaskDialog();
// "Properties" of a task whose category key does not begin with "!".
void PrepareTaskProperties(TAddDownTaskWin& w, int taskIndex);
void ShowTaskPropertiesDialog(int taskIndex);
// The prepared list of PendingUrls (zipEntryList 1: rows of a zip archive).
void PrepareUrlListDialog(TAddDownTaskWin& w, uint8_t zipEntryList);
void ShowUrlListDialog(uint8_t zipEntryList);
// One caught URL with its information text (as one PendingUrls entry).
void PrepareCaughtUrlDialog(TAddDownTaskWin& w, const std::string& url, const std::string& text);
void ShowCaughtUrlDialog(const std::string& url, const std::string& text);
// A URL copied to the clipboard: a dialog already showing only receives the URL.
void PrepareClipboardDialog(TAddDownTaskWin& w, const std::string& clipboardText);
void ShowClipboardDialog(const std::string& clipboardText);
// Checked entries of a zip preview in PendingUrls (texts 5 and 6: each entry's byte range);
// name, password and range of the focused entry.
void PrepareZipEntriesDialog(TAddDownTaskWin& w, const std::string& entryName, const std::string& password,
                             int64_t rangeStart, int64_t rangeEnd);
void ShowZipEntriesDialog(const std::string& entryName, const std::string& password, int64_t rangeStart,
                          int64_t rangeEnd);
