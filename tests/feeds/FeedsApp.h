// The one offscreen QApplication of the feeds test program, made by the first test that needs
// widgets.
#pragma once

#include <QApplication>

inline void EnsureFeedsApp() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "test_feeds";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}
