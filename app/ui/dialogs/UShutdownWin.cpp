#include "app/ui/dialogs/UShutdownWin.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cstdio>

#include "app/core/InterfaceTexts.h"
#include "platform/Process.h"

TShutdownWin* ShutdownWin = nullptr;
std::function<void()> ShutdownAction;

void InstallSystemShutdown() {
  ShutdownAction = [] { StartProcess("systemctl", {"poweroff"}); };
}

std::string ShutdownWaitText(int seconds) {
  return "Quillo will shutdown windows in " + std::to_string(seconds) + " " + TxtSeconds;
}

TShutdownWin::TShutdownWin(QWidget* parent) : QDialog(parent) {
  setObjectName("ShutdownWin");
  setWindowTitle("Shutdown");
  auto* layout = new QVBoxLayout(this);
  WaitInfo = new QLabel(this);
  WaitInfo->setObjectName("WaitInfo");
  ButtClose = new QPushButton("Shut down at once", this);
  ButtClose->setObjectName("ButtClose");
  ButtCancel = new QPushButton("Cancel", this);
  ButtCancel->setObjectName("ButtCancel");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ButtClose);
  buttons->addWidget(ButtCancel);
  layout->addWidget(WaitInfo);
  layout->addLayout(buttons);
  Timer1.setInterval(1000);
  connect(&Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  connect(ButtClose, &QPushButton::clicked, this, [this] { ButtCloseClick(); });
  connect(ButtCancel, &QPushButton::clicked, this, [this] { ButtCancelClick(); });
}

void TShutdownWin::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

void TShutdownWin::FormShow() {
  SecondsLeft = 30;
  Timer1.start();
}

void TShutdownWin::Shutdown() {
  if (ShutdownAction)
    ShutdownAction();
  else
    fprintf(stderr, "shutdown: no system call is installed, the computer stays on\n");
}

void TShutdownWin::Timer1Timer() {
  --SecondsLeft;
  WaitInfo->setText(QString::fromStdString(ShutdownWaitText(SecondsLeft)));
  if (SecondsLeft <= 0) {
    Timer1.stop();
    Shutdown();
  }
}

void TShutdownWin::ButtCloseClick() {
  Timer1.stop();
  Shutdown();
}

void TShutdownWin::ButtCancelClick() { reject(); }

void TShutdownWin::reject() {
  Timer1.stop();
  QDialog::reject();
}
