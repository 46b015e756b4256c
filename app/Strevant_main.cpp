// The main program. Until the start-up sequence is in place it shows its main window only.
#include <QApplication>
#include <QMainWindow>

#include "app/core/AppVersion.h"
#include "app/ui/main/QtMessagePump.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QtMessagePump pump;
  QMainWindow win;
  win.setWindowTitle(QString::fromStdString(std::string("Strevant ") + kAppVersion));
  win.resize(700, 450);
  win.show();
  return app.exec();
}
