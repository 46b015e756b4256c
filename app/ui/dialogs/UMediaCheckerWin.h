// The streaming checker: probes a stream address through a probe task of the download engine
// (it saves nothing), shows the stream's time length, size and whether it is live, and adds
// tasks that save chosen time ranges of the stream, or the whole stream cut into several files.
// TDispURLinMetaFilesWin lists the addresses of a probed metafile and probes one of them.
//
// The probe's connection reports through the driver's hooks, which InstallMediaCheckerHooks
// carries to the main thread before they touch the window.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTreeWidget>
#include <functional>
#include <string>

class TDispURLinMetaFilesWin;

class TMediaCheckerWin : public QDialog {
  Q_OBJECT
 public:
  explicit TMediaCheckerWin(QWidget* parent = nullptr);
  ~TMediaCheckerWin() override;

  std::string CheckUrl;      // probed as soon as the window is shown; cleared when it closes
  int CurrentCheckInfo = 0;  // 1-based entry of CheckMediaInfos shown, 0 none

  QLineEdit* DownURL = nullptr;
  QPushButton* ButtCheck = nullptr;
  QGroupBox* BGoxStatus = nullptr;
  QLabel* LabelStatusInfo = nullptr;
  QPushButton* ButtDispURLsinMetaFile = nullptr;
  QGroupBox* GBoxInfo = nullptr;
  QLabel* LabelTimeLength = nullptr;
  QLabel* LabelSize = nullptr;
  QLabel* LabelLive = nullptr;
  QWidget* SelDownloadFileCountPanel = nullptr;
  QLabel* LabelFilesCount = nullptr;
  QSpinBox* FilesCount = nullptr;
  QLabel* LabelAverageTimeLength = nullptr;
  QPushButton* ButtDownloadToMultiFile = nullptr;
  QGroupBox* GBoxRange = nullptr;
  QTimeEdit* StartTime = nullptr;
  QTimeEdit* EndTime = nullptr;
  QPushButton* ButtAdd = nullptr;
  QTreeWidget* RangeList = nullptr;  // checked rows "From", "To"
  QPushButton* ButtDelete = nullptr;
  QPushButton* ButtDownloadSelectedRange = nullptr;
  QCheckBox* CBoxDownloadImmediately = nullptr;
  QPushButton* ButtHelp = nullptr;

  // The window's handlers (the controls' signals call them).
  void FormShow();
  void FormClose();
  void ButtCheckClick();
  void StartTimeChange();
  void ButtAddClick();
  void ButtDeleteClick();
  void FilesCountChange();
  void ButtDownloadToMultiFileClick();
  void ButtDownloadSelectedRangeClick();
  void ButtDispURLsinMetaFileClick();

  // The probe start; changeCaption: the Check button becomes the stop button's "Cancel".
  void StartProbe(bool changeCaption);
  // What the probe reports (main thread).
  void ShowStatus(const std::string& text);
  void SetCheckCaption(const std::string& caption);
  void ShowFacts(int index);
  void ShowMetaFileUrls();

  TDispURLinMetaFilesWin* MetaFilesWin();

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;

 private:
  void ResetRangeControls();
  TDispURLinMetaFilesWin* metaWin_ = nullptr;
};

class TDispURLinMetaFilesWin : public QDialog {
  Q_OBJECT
 public:
  explicit TDispURLinMetaFilesWin(TMediaCheckerWin* checker);

  QTreeWidget* URLsList = nullptr;
  QPushButton* ButtCheck = nullptr;  // "Continue to Check"
  QPushButton* ButtHelp = nullptr;

  void FormShow();
  void URLsListChange();
  void PMenuCopyURLClick();
  void ButtCheckClick();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  TMediaCheckerWin* checker_;
};

// The checker window (created on first use, owned by the application).
TMediaCheckerWin* MediaCheckerWin();
// Shows the checker modally; with a url the probe starts at once. MediaCheckerOpener, when set,
// is called instead (tests).
void ShowMediaChecker(QWidget* parent, const std::string& url);
extern std::function<void(QWidget* owner, const std::string& url)> MediaCheckerOpener;
// Routes the probe's reports to the window on the main thread (installed with the window).
void InstallMediaCheckerHooks();
