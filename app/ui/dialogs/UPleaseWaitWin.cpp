#include "app/ui/dialogs/UPleaseWaitWin.h"

#include <QVBoxLayout>

TPleaseWaitWin::TPleaseWaitWin(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint) {
  setObjectName("PleaseWaitWin");
  setWindowTitle("Please wait");
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  ProcessInfo = new QLabel("Processing...", this);
  ProcessInfo->setObjectName("ProcessInfo");
  PrecentGauge = new QProgressBar(this);
  PrecentGauge->setObjectName("PrecentGauge");
  PrecentGauge->setRange(0, 100);
  PrecentGauge->setValue(0);
  layout->addWidget(ProcessInfo);
  layout->addWidget(PrecentGauge);
  resize(320, 80);
}
