// TLiveBroadcaseInfowin ("Properties"): adds a broadcast to the live-broadcast manager or edits
// one: its address and stream kind, the recording schedule, where the recordings go, the login
// and the URL rule of the day. OK refuses what cannot be recorded and writes nothing then.
#pragma once

#include <QDialog>

#include <array>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTimeEdit;

class TLiveBroadcaseInfowin : public QDialog {
  Q_OBJECT

 public:
  explicit TLiveBroadcaseInfowin(QWidget* parent = nullptr);

  // Hand-over from the opener.
  bool EditMode = false;
  int EntryIndex = 0;          // edit mode: the entry edited
  std::string PresetName, PresetURL;
  // The manager tree's first selected node: its entry (0 none) and whether it is a favourites
  // link; and whether the tree has any node at all.
  int SelectedIndex = 0;
  bool SelectedIsLink = false;
  bool TreeHasNodes = true;
  // After OK in add mode: the new entry's index, else 0.
  int AddedIndex = 0;

  void FormShow();
  // True when the entry was written and the dialog closed.
  bool ButtOKClick();
  void DownloadStreamFlagChange(int row);
  void SaveLiveToFolderExit();
  void SaveLocalFileExit();
  void LBPellsQuanExit();
  void UpdateRulePreview();
  // The connections, song splitting and login become the defaults of new tasks ("vk.ini").
  void SaveToDefaultClick();

  QTabWidget* LiveBroadcasePageControl = nullptr;
  QLineEdit* LiveBroadcaseName = nullptr;
  QLineEdit* LiveBroadcaseLocation = nullptr;
  QPlainTextEdit* LiveBroadcaseMemo = nullptr;
  QComboBox* DownloadStreamFlag = nullptr;
  QRadioButton* CheckDoNotRecord = nullptr;
  QRadioButton* CheckRecordOnceOn = nullptr;
  QRadioButton* CheckRecordRepeating = nullptr;
  QSpinBox* RecordOnceOnYear = nullptr;
  QSpinBox* RecordOnceOnMonth = nullptr;
  QSpinBox* RecordOnceOnDay = nullptr;
  std::array<QCheckBox*, 7> CBoxWeek{};
  QTimeEdit* SchedulerStartTimer = nullptr;
  QComboBox* EndDaysList = nullptr;
  QTimeEdit* SchedulerEndTimer = nullptr;
  QLineEdit* SaveLiveToFolder = nullptr;
  QLineEdit* SaveLocalFile = nullptr;
  QSpinBox* LBPellsQuan = nullptr;
  QCheckBox* LBAuthentication = nullptr;
  QLineEdit* LBAuthName = nullptr;
  QLineEdit* LBAuthPassword = nullptr;
  QCheckBox* CheckSplitTagSongs = nullptr;
  QCheckBox* CBoxContinueDownloadLive = nullptr;
  QCheckBox* AutoChangeLiveBroadcastURL = nullptr;
  QLineEdit* LiveBroadcaseLocationRule1 = nullptr;
  QLineEdit* LiveBroadcaseLocationRule2 = nullptr;
  std::array<QComboBox*, 3> DateTimeRule{};
  std::array<QSpinBox*, 3> DateTimeRuleLen{};
  std::array<QComboBox*, 3> DateTimeRuleSeparator{};
  QSpinBox* LBLocationRuleDateOffset = nullptr;
  QLineEdit* EditLocationRuleDate = nullptr;
  QPlainTextEdit* TestRuleLable = nullptr;
  QPushButton* ButtOK = nullptr;
  QPushButton* ButtCancel = nullptr;
  QPushButton* SaveToDefault = nullptr;

 private:
  void Refuse(const std::string& text, int page, QWidget* focus);
  int previousStreamKind_ = 0;
  int shownPage_ = 0;
  bool formReady_ = false;
};

// The rules of the dialog, without its controls.
// The folder stored for the folder text: empty stays empty, an absolute folder stays as it is, any
// other is taken under the default save folder (DefaultDownToPath).
std::string ResolveLiveSaveFolder(const std::string& text);
// The folder edit on leaving it: blanks and the characters * ? " < > | dropped, a trailing "/"
// added; empty becomes DefaultDownToPath.
std::string CleanLiveSaveFolder(const std::string& text);
// The file-name edit on leaving it: blanks and the characters / \ : * ? " < > | dropped.
std::string CleanLiveFileName(const std::string& text);
// The parent group of a new broadcast for the tree's selected entry: a group is the parent
// itself, a broadcast's own group otherwise; the root group (1) for no selection, a favourites
// link or the favourites group.
int ChooseLiveParentId(int selectedIndex, bool selectedIsLink);
// The message OK shows for the end time: "the same day" with an end not after the start.
extern const char* const kLiveEndBeforeStartText;
extern const char* const kCannotCreateGroupText;
