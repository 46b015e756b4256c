#include "tests/sniffer_controls/ControlsTestSupport.h"

#include <gtest/gtest.h>

namespace controlstest {

QApplication& App() {
  static int argc = 1;
  static char name[] = "test_sniffer_controls";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    return new QApplication(argc, argv);
  }();
  return *app;
}

namespace {
// The application exists before any test builds a widget.
struct AppEnvironment : ::testing::Environment {
  void SetUp() override { App(); }
};
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new AppEnvironment);
}  // namespace

}  // namespace controlstest

#include <QWheelEvent>
#include <QWidget>

namespace controlstest {
void Wheel(QWidget* widget, const QPoint& at, int delta) {
  QWheelEvent e(QPointF(at), QPointF(widget->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &e);
}
}  // namespace controlstest
