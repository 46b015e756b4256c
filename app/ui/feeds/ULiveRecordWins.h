// The two small windows of the recorded-files list: TUpdateLBRecordedFilesMemo ("Properties") edits
// the download mode, connections and memo of one recording; TShowLiveBroadcastLogWin ("Show Log of
// Download Live broadcast") shows the log of its first connection and copies lines of it.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;

class TUpdateLBRecordedFilesMemo : public QDialog {
  Q_OBJECT

 public:
  explicit TUpdateLBRecordedFilesMemo(QWidget* parent = nullptr);

  int32_t TaskIndex = 0;  // set by the opener before every showing

  void FormShow();
  int ShowModal();
  void LBThreadsChange();
  void DownloadStreamFlagEnter();
  // The choice of a download mode; refused choices go back to the remembered one.
  void DownloadStreamFlagChange(int row);
  void ButtOKClick();
  void ButtCancelClick();

  QLineEdit* LiveBroadcaseLocation = nullptr;
  QComboBox* DownloadStreamFlag = nullptr;
  QSpinBox* LBThreads = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QPushButton* ButtOK = nullptr;
  QPushButton* ButtCancel = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  uint8_t previousMode_ = 0;
};

class TShowLiveBroadcastLogWin : public QDialog {
  Q_OBJECT

 public:
  explicit TShowLiveBroadcastLogWin(QWidget* parent = nullptr);

  int32_t TaskIndex = 0;  // set by the opener before every showing

  void FormShow();
  int ShowModal();
  // The selected lines, in list order, as time, four blanks, text and CRLF each, to the clipboard.
  void ButtCopyLogClick();

  QTreeWidget* LogList = nullptr;
  QPushButton* ButtCopyLog = nullptr;
  QPushButton* Button1 = nullptr;
};

// What Copy Selected Log puts on the clipboard for these (time, text) lines.
std::string LiveLogCopyText(const std::vector<std::pair<std::string, std::string>>& lines);
// The "Download Mode" choices: "" when the mode may be chosen for the URL, else the message.
std::string RecordedFileModeRefusal(const std::string& url, int mode);
