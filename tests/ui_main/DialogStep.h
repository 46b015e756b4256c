// Runs a step on the add-task dialog each time it is shown. The dialog is modal: the step runs
// inside its loop, as the user's clicks would, and should close it (OK or Cancel).
#pragma once

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <functional>

#include "app/ui/adddlg/UAddDownTaskWin.h"

namespace mwtest {

class TDialogStep : public QObject {
 public:
  explicit TDialogStep(std::function<void(TAddDownTaskWin&)> step) : step_(std::move(step)) {
    qApp->installEventFilter(this);
  }
  ~TDialogStep() override { qApp->removeEventFilter(this); }
  // How often the dialog was shown.
  int Shown() const { return shown_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Show && watched == AddDownTaskWin) {
      ++shown_;
      QTimer::singleShot(0, AddDownTaskWin, [this] { step_(*AddDownTaskWin); });
    }
    return false;
  }

 private:
  std::function<void(TAddDownTaskWin&)> step_;
  int shown_ = 0;
};

}  // namespace mwtest
