// What the control tests share: the application object for offscreen widgets.
#pragma once

#include <QApplication>

namespace controlstest {
QApplication& App();
}

class QWidget;
class QPoint;
namespace controlstest {
// A vertical wheel turn of delta (120 = one notch away from the user) at a point of the widget.
void Wheel(QWidget* widget, const QPoint& at, int delta);
}
