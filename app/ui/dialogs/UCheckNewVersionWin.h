// The update window: starts a check (WM_USER+18 with wParam 2) and waits for its result, or
// reports the newer version the check found (the main window's WM_USER+43).
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>

class TCheckNewVersionWin : public QDialog {
  Q_OBJECT
 public:
  explicit TCheckNewVersionWin(QWidget* parent = nullptr);

  QLabel* UpdateImage = nullptr;
  QLabel* CheckInfoLabel = nullptr;
  QPushButton* ButtClose = nullptr;
  QPushButton* ButtWhatIsNew = nullptr;
  QPushButton* ButtDownloadNewVersion = nullptr;

  // True when opened to report a found version; reset on closing.
  bool VersionFound = false;

  void FormShow();
  void ButtCloseClick();
  void ButtWhatIsNewClick();
  void ButtDownloadNewVersionClick();
  // WM_USER+43: the check found LatestVersion (NewVersionText). A visible window shows it, a
  // hidden one opens to show it.
  void NewVersionFound();

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;
};

extern TCheckNewVersionWin* CheckNewVersionWin;
