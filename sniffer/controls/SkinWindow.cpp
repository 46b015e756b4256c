#include "sniffer/controls/SkinWindow.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "sniffer/controls/SkinImages.h"

namespace sniffer {

CSkinWindow::CSkinWindow(int shapeId, int backgroundId, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags | Qt::FramelessWindowHint), shape_(SkinBitmap(shapeId)), background_(SkinBitmap(backgroundId)) {
  if (!shape_.isNull()) setFixedSize(shape_.size());
  ApplyShape();
}

void CSkinWindow::ApplyShape() {
  if (!shape_.isNull()) setMask(RegionFromImage(shape_.toImage(), qRgb(0, 0, 0)));
}

void CSkinWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!background_.isNull()) p.drawPixmap(0, 0, background_);
}

void CSkinWindow::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  emit BodyPressed();
  // The window manager moves the window with the mouse (the caption drag of a captioned window).
  if (QWindow* w = window()->windowHandle()) w->startSystemMove();
}

}  // namespace sniffer
