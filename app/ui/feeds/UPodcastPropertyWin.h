// TPodcastPropertyWin ("Podcast"): subscribes to a feed or edits a subscription. The values go
// through TPodcastForm to ApplyPodcastForm (app/core/PodcastCommands), which checks and writes.
#pragma once

#include <QDialog>

#include <string>

#include "app/core/PodcastCommands.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTimeEdit;

class TPodcastPropertyWin : public QDialog {
  Q_OBJECT

 public:
  explicit TPodcastPropertyWin(QWidget* parent = nullptr);

  uint8_t IsEdit = 0;
  int TaskIndex = 0;
  std::string PresetUrl, PresetName, PresetDescription;
  uint8_t Accepted = 0;

  // Fills the form by the mode fields (FormShow) and shows it modally; FormClose empties the
  // presets afterwards.
  int ShowModal();
  void FormShow();
  void ButtOKClick();
  void ButtCancelClick();
  void FormClose();
  // The form's values as the dialog holds them.
  TPodcastForm FormValues() const;

  QTabWidget* PodcastPage = nullptr;
  QWidget* FeedSheet = nullptr;
  QWidget* AdvanceSheet = nullptr;
  QLineEdit* PodcastURL = nullptr;
  QLineEdit* PodcastName = nullptr;
  QPlainTextEdit* PodcastComment = nullptr;
  QLineEdit* PodcastSaveto = nullptr;
  QCheckBox* CBoxLoginPod = nullptr;
  QLineEdit* PodcastUsername = nullptr;
  QLineEdit* PodcastPassword = nullptr;
  QSpinBox* PellsQuan = nullptr;
  QCheckBox* CBoxUseDefaultPodScheduler = nullptr;
  QCheckBox* AddPodNameToFile = nullptr;
  QCheckBox* AddPodDateToFile = nullptr;
  QCheckBox* CBoxUpdateimmediately = nullptr;
  QPushButton* ButtOK = nullptr;
  QPushButton* ButtCancel = nullptr;

 private:
  // The schedule values of the hidden sheets: kept from the record and written back unchanged.
  TPodcastForm schedule_;
};
