// Small forms of the main program that the main window creates at start: the properties of an
// entry of the history list (THistoryPropertiesWin, opened from that list), and the forms with
// little or no behaviour of their own: TSchedulerWin, TReleaseResourceWin ("Exiting", which asks
// the main window to stop the video robot's parse when it shows), TClipvaneWin (View >
// Clipvane), TReadFileInformationWin and TInformationWin.
#pragma once

#include <QDialog>

#include "platform/Types.h"

class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

class THistoryPropertiesWin : public QDialog {
 public:
  explicit THistoryPropertiesWin(QWidget* parent = nullptr);
  // The 1-based task index of the one history entry chosen (0: none, or more than one); set by
  // the opener before showing.
  int32_t TaskIndex = 0;
  // The task's file name, date, folder, size, time length, URL and comment, all read only; the
  // fields stay empty for an index that is not a task.
  void FormShow();
  QLineEdit* EditFileName = nullptr;
  QLineEdit* EditDate = nullptr;
  QLineEdit* EditFolder = nullptr;
  QLineEdit* EditSize = nullptr;
  QLineEdit* EditTimeLength = nullptr;
  QLineEdit* EditURL = nullptr;
  QPlainTextEdit* EditComment = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
};

class TSchedulerWin : public QDialog {
 public:
  explicit TSchedulerWin(QWidget* parent = nullptr);
  void Button1Click();
  QGroupBox* GroupBox1 = nullptr;
  QTreeWidget* ListView1 = nullptr;  // one column, "URL"
  QPushButton* Button1 = nullptr;    // "Cancel"
};

class TReleaseResourceWin : public QDialog {
 public:
  explicit TReleaseResourceWin(QWidget* parent = nullptr);
  // Posts WM_USER+49 to MainWindow (when set).
  void FormShow();
  void Button1Click();
  HWND MainWindow = 0;
  QPushButton* Button1 = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
};

class TClipvaneWin : public QDialog {
 public:
  explicit TClipvaneWin(QWidget* parent = nullptr);
  void Button1Click();  // does nothing
  QPushButton* Button1 = nullptr;  // "Video"
  QPushButton* Button2 = nullptr;  // "Category"
  QPushButton* Button3 = nullptr;  // "Channel"
  QTreeWidget* ListView1 = nullptr;  // "File Name", "Size", "Status"
};

class TReadFileInformationWin : public QDialog {
 public:
  explicit TReadFileInformationWin(QWidget* parent = nullptr);
  void ButtAddClick();     // does nothing
  void ButtCancelClick();  // does nothing
  QTreeWidget* FileList = nullptr;
  QPushButton* ButtAdd = nullptr;
  QPushButton* ButtCancel = nullptr;
};

class TInformationWin : public QDialog {
 public:
  explicit TInformationWin(QWidget* parent = nullptr);
};
