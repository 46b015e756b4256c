// The shutdown countdown shown when every download is done and "Shut Down When Done" is set:
// 30 seconds, then the computer is shut down. The system call goes through ShutdownAction
// alone, which only the program itself installs (tests never do, so nothing they run can shut
// a machine down).
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <string>

// The system call; empty: shutting down only writes a line to standard error.
extern std::function<void()> ShutdownAction;
// Installs the real system call (the desktop's power-off through systemd's logind).
void InstallSystemShutdown();
// "Quillo will shutdown windows in N seconds".
std::string ShutdownWaitText(int seconds);

class TShutdownWin : public QDialog {
  Q_OBJECT
 public:
  explicit TShutdownWin(QWidget* parent = nullptr);

  QLabel* WaitInfo = nullptr;
  QPushButton* ButtClose = nullptr;
  QPushButton* ButtCancel = nullptr;
  QTimer Timer1;

  int32_t SecondsLeft = 0;

  void FormShow();
  void Timer1Timer();
  void ButtCloseClick();
  void ButtCancelClick();

 protected:
  void showEvent(QShowEvent* e) override;
  void reject() override;

 private:
  void Shutdown();
};

extern TShutdownWin* ShutdownWin;
