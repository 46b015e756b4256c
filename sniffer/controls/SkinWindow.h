// CSkinWindow: a caption-less window shaped by a picture of the skin (every black pixel is cut
// away), painted from a background picture and dragged by a press on its body.
#pragma once

#include <QPixmap>
#include <QWidget>

namespace sniffer {

class CSkinWindow : public QWidget {
  Q_OBJECT
 public:
  // shapeId and backgroundId are skin picture numbers; the window takes the shape's size.
  CSkinWindow(int shapeId, int backgroundId, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::Window);
  // Cuts the shape again (after the window had no shape, as in full screen).
  void ApplyShape();
  const QPixmap& Background() const { return background_; }

 signals:
  // A press on the body, before the window starts moving with the mouse.
  void BodyPressed();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  QPixmap shape_, background_;
};

}  // namespace sniffer
