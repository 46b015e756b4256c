/*
 * Paints the icons with QPainter on transparent square pixmaps, so no picture is loaded from a
 * file. Badge lays down the coloured disc and hands its painter to a glyph function, which draws
 * the sign on top; ResourceIcon picks colour and glyph by name. The button lists are filled from
 * CaptureFrame and ConvertFrame, which turn a step number into a rotated picture. Nothing is
 * cached: each call paints anew, and QPixmap needs a running QGuiApplication.
 */
#include "app/ui/main/MainIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace {

constexpr int kSize = 32;

QPixmap Blank() {
  QPixmap p(kSize, kSize);
  p.fill(Qt::transparent);
  return p;
}

// A round badge in colour with a white glyph drawn by glyph().
template <typename Glyph>
QIcon Badge(QColor colour, Glyph glyph) {
  QPixmap p = Blank();
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  g.setPen(QPen(colour.darker(140), 2));
  g.setBrush(colour);
  g.drawEllipse(QRectF(2, 2, kSize - 4, kSize - 4));
  // Glyphs start with a white pen and a white brush; one that wants an outline has to clear the
  // brush itself.
  g.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  g.setBrush(Qt::white);
  glyph(g);
  return QIcon(p);
}

QIcon Arrow(QColor colour) {
  return Badge(colour, [](QPainter& g) {
    g.drawLine(QPointF(16, 8), QPointF(16, 21));
    QPainterPath head;
    head.moveTo(10, 17);
    head.lineTo(16, 24);
    head.lineTo(22, 17);
    // With the white brush still set, drawPath would fill the open arrowhead as a triangle.
    g.setBrush(Qt::NoBrush);
    g.drawPath(head);
  });
}

// The capture button: a lens with a sweep that turns one step per frame (0 = at rest).
QIcon CaptureFrame(int step) {
  QPixmap p = Blank();
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  g.setPen(QPen(QColor(40, 90, 160), 2));
  g.setBrush(QColor(220, 232, 248));
  g.drawEllipse(QRectF(3, 3, kSize - 6, kSize - 6));
  if (step > 0) {
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(40, 160, 70));
    // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock. Step 1
    // starts at 75 degrees and each step goes 15 degrees clockwise, so step 24 ends the full turn
    // and step 1 follows without a jump.
    const int start = (90 - step * 15) * 16;
    g.drawPie(QRectF(5, 5, kSize - 10, kSize - 10), start, 60 * 16);
  }
  g.setBrush(QColor(40, 90, 160));
  g.drawEllipse(QPointF(16, 16), 4, 4);
  return QIcon(p);
}

// The converter button: two arrows chasing each other, turned by step (1..7).
QIcon ConvertFrame(int step) {
  QPixmap p = Blank();
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  g.translate(16, 16);
  // The origin now lies in the centre, so the drawing turns in place. Seven steps of about 51.4
  // degrees make a full turn; step 1 is unrotated.
  g.rotate((step - 1) * (360.0 / 7));
  g.setPen(QPen(QColor(190, 110, 20), 3, Qt::SolidLine, Qt::RoundCap));
  g.setBrush(Qt::NoBrush);
  g.drawArc(QRectF(-11, -11, 22, 22), 20 * 16, 140 * 16);
  g.drawArc(QRectF(-11, -11, 22, 22), 200 * 16, 140 * 16);
  g.setBrush(QColor(190, 110, 20));
  // The dots sit on the starts of the arcs: 0.35 radians is about 20 degrees, and y is negated
  // because it grows downwards.
  g.drawEllipse(QPointF(11 * std::cos(0.35), -11 * std::sin(0.35)), 2.5, 2.5);
  g.drawEllipse(QPointF(-11 * std::cos(0.35), 11 * std::sin(0.35)), 2.5, 2.5);
  return QIcon(p);
}

}  // namespace

QIcon ResourceIcon(const std::string& name) {
  if (name == "NormalIcon")
    return Badge(QColor(150, 150, 150), [](QPainter& g) { g.drawRect(QRectF(11, 11, 10, 10)); });
  if (name == "DownloadIcon") return Arrow(QColor(40, 120, 210));
  if (name == "FinishedIcon")
    return Badge(QColor(50, 160, 70), [](QPainter& g) {
      g.setBrush(Qt::NoBrush);
      g.drawPolyline(QPolygonF({QPointF(9, 16), QPointF(14, 21), QPointF(23, 11)}));
    });
  if (name == "ErrorIcon")
    return Badge(QColor(200, 50, 40), [](QPainter& g) {
      g.drawLine(QPointF(11, 11), QPointF(21, 21));
      g.drawLine(QPointF(21, 11), QPointF(11, 21));
    });
  if (name == "QueueIcon")
    return Badge(QColor(220, 160, 30), [](QPainter& g) {
      g.setBrush(Qt::NoBrush);
      g.drawEllipse(QRectF(9, 9, 14, 14));
      g.drawLine(QPointF(16, 16), QPointF(16, 11));
      g.drawLine(QPointF(16, 16), QPointF(20, 16));
    });
  if (name == "RecordIcon")
    return Badge(QColor(120, 30, 30), [](QPainter& g) {
      g.setPen(Qt::NoPen);
      g.setBrush(QColor(255, 70, 60));
      g.drawEllipse(QPointF(16, 16), 6, 6);
    });
  if (name == "AppIcon" || name == "TrayIcon") return Arrow(QColor(30, 150, 140));
  return QIcon();
}

std::vector<QIcon> CaptureButtonImages() {
  // The first four are the button at rest.
  std::vector<QIcon> images(28, CaptureFrame(0));
  // Image 4 gets step 1 and image 27 step 24; step 0 would draw no sweep.
  for (int k = 4; k <= 27; ++k) images[k] = CaptureFrame(k - 3);
  return images;
}

std::vector<QIcon> ConvertButtonImages() {
  // Image 0 is the button at rest, which shows the first step.
  std::vector<QIcon> images(8);
  for (int k = 1; k <= 7; ++k) images[k] = ConvertFrame(k);
  images[0] = images[1];
  return images;
}
