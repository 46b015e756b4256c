// Two small editors of the add dialog's lists: TMultiUrlDownloadUpdateWin changes one row of the
// URL-list page (address, name, description, stream kind) and TMirrorURLWindow adds or changes
// one mirror URL of the mirror page. Both check their input on OK and stay open on a refusal.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <string>
#include <vector>

class TMultiUrlDownloadUpdateWin : public QDialog {
  Q_OBJECT
 public:
  explicit TMultiUrlDownloadUpdateWin(QWidget* parent = nullptr);

  QLineEdit* Url = nullptr;
  QLineEdit* LocalFile = nullptr;
  QLineEdit* Memo = nullptr;
  QComboBox* DownloadStreamFlag = nullptr;  // the add dialog's stream kinds
  QPushButton* ButtOK = nullptr;
  QPushButton* ButtCancel = nullptr;

  // OK: refuses an address of another scheme ("URL error: ...", focus to Url); else accepts.
  void ButtOKClick();
};

class TMirrorURLWindow : public QDialog {
  Q_OBJECT
 public:
  explicit TMirrorURLWindow(QWidget* parent = nullptr);

  int UpdateMode = 0;                // 0 adds a row, 1 changes the selected one
  std::vector<std::string> Listed;   // the mirror page's rows, for the duplicate test
  QLineEdit* URLEdit = nullptr;
  QPushButton* ButtOK = nullptr;

  // OK: the checks of CheckMirrorUrl (the message shown, the window kept open); else accepts.
  void ButtOKClick();
};
