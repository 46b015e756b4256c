// The ripper edition's settings windows: TQuilloSettingsWin (save folder, ".swf" catching, the
// automatic-ripping extensions, the recorded sites) and TPreferencesWin (save folder and ".swf"
// catching). Their values go to the settings registry key (RipperSettings.h).
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

class TQuilloSettingsWin : public QDialog {
 public:
  explicit TQuilloSettingsWin(QWidget* parent = nullptr);
  void FormShow();
  void ButtOKClick();
  void ButtCancelClick() { reject(); }
  void ButtSelectFolderClick();

  QLineEdit* SaveToFolder = nullptr;
  QCheckBox* CBoxAllowRipswf = nullptr;
  QLineEdit* FileExtofRipAuto = nullptr;
  QRadioButton* Offline = nullptr;  // the save-mode group, hidden
  QRadioButton* Online = nullptr;
  QPlainTextEdit* RecordedSites = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
};

class TPreferencesWin : public QDialog {
 public:
  explicit TPreferencesWin(QWidget* parent = nullptr);
  void FormShow();
  void ButtOKClick();

  QLineEdit* SaveToFolder = nullptr;
  QCheckBox* CBoxAllowRipswf = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
};
