// The small progress window of long loops (adding a long URL list, applying a changed font):
// the caller shows it without making it modal, sets its caption, label and gauge while it works,
// and closes it.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QProgressBar>

class TPleaseWaitWin : public QDialog {
  Q_OBJECT
 public:
  explicit TPleaseWaitWin(QWidget* parent = nullptr);

  QLabel* ProcessInfo = nullptr;      // "Processing..."
  QProgressBar* PrecentGauge = nullptr;  // 0..100
};
