// The about and information windows of the main program: the about boxes (TStrevantAboutWin,
// TVKAboutWin), the maker's news window on "news.ini" (TOrlentiDirectWin), the help on rtmpe://
// streams (THowDownloadRTMPEWin), a sniffer row's properties (TURLPropertiesWin) and the passive
// "New Version" form (TNewVersionWin). They keep no state beyond their controls; the maker's
// pages they open are the addresses of MakerPages.h.
#pragma once

#include <QDialog>

#include <string>

#include "app/ui/main/CaptureControl.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;

class TStrevantAboutWin : public QDialog {
 public:
  explicit TStrevantAboutWin(QWidget* parent = nullptr);
  void ButtHelpClick();
  QLabel* VersionLabel = nullptr;
  QPushButton* ButtOK = nullptr;
  QPushButton* ButtHelp = nullptr;
};

class TVKAboutWin : public QDialog {
 public:
  explicit TVKAboutWin(QWidget* parent = nullptr);
  // The edition label, the notices and the version history of the program folder (the English
  // file unless the desktop's language is Chinese).
  void FormShow();
  void Label2Click();
  QLabel* EditionLabel = nullptr;
  QPlainTextEdit* NoticeText = nullptr;
  QTabWidget* HistoryTabs = nullptr;
  QPlainTextEdit* EnglishHistory = nullptr;
  QPlainTextEdit* ChineseHistory = nullptr;
  // Shown while the history file is missing: where the history comes from.
  QLabel* HistorySourceNote = nullptr;
  QPushButton* Label2 = nullptr;  // the home page link
  QPushButton* ButtClose = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
};

// The maker's news: "news.ini" of the program folder. Each section is one entry of NewsTree,
// captioned by its key "Title" (the section's name when that is missing), under the entry whose
// section its key "Parent" names; its key "Text" is shown as rich text when the entry is chosen
// (nothing is loaded from files or the net).
class TOrlentiDirectWin : public QDialog {
 public:
  explicit TOrlentiDirectWin(QWidget* parent = nullptr);
  void FormShow();
  // Empties the tree and fills it from the file; a missing file leaves it empty.
  void LoadNewsFile(const std::string& path);
  void NewsTreeChange();
  QTreeWidget* NewsTree = nullptr;
  QTextBrowser* NewsText = nullptr;
  // Shown while the news file is missing: where the news come from.
  QLabel* NewsSourceNote = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
};

class THowDownloadRTMPEWin : public QDialog {
 public:
  explicit THowDownloadRTMPEWin(QWidget* parent = nullptr);
  void Button1Click();
  QPlainTextEdit* Memo1 = nullptr;
  QPushButton* Button1 = nullptr;  // "More details"
};

// A row of the sniffer page's list, field by field (read only).
class TURLPropertiesWin : public QDialog {
 public:
  explicit TURLPropertiesWin(QWidget* parent = nullptr);
  void ShowRow(const TFoundStream& row);
  QLineEdit* EditName = nullptr;
  QLineEdit* EditURL = nullptr;
  QLineEdit* EditContentType = nullptr;
  QLineEdit* EditStatus = nullptr;
  QLineEdit* EditReferer = nullptr;
  QLineEdit* EditLocation = nullptr;
  QPlainTextEdit* EditCookie = nullptr;
};

// "New Version": a gauge and a button without a command.
class TNewVersionWin : public QDialog {
 public:
  explicit TNewVersionWin(QWidget* parent = nullptr);
  QProgressBar* Gauge1 = nullptr;
  QPushButton* ButtDownload = nullptr;
};
