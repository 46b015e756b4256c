// The skinned controls: CSkinSlider (a slider drawn from channel and thumb images), CSkinButton
// (a button drawn from normal, down, over, disabled and focus images and shaped by a mask),
// CLinkStatic (a hyperlink label) and CTransparentStatic2 (white text over the parent's picture).
// Images come from the skin (SkinImages.h) by resource number, or are given directly.
#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <QWidget>
#include <functional>
#include <string>

#include "platform/Types.h"

namespace sniffer {

// A colour argument that means "the colour of pixel (x, y)".
constexpr QRgb kColourOfPixel = 0xFF000000u;

class CSkinSlider : public QWidget {
  Q_OBJECT
 public:
  explicit CSkinSlider(QWidget* parent = nullptr, int id = 0);

  int Id() const { return id_; }
  void SetRangeMax(int v, bool redraw = false);
  void SetRangeMin(int v, bool redraw = false);
  void SetRange(int min, int max, bool redraw = false);
  int GetRangeMin() const { return min_; }
  int GetRangeMax() const { return max_; }
  void SetPos(int p);
  int GetPos() const { return pos_; }
  void SetPage(int page) { page_ = page; }
  void SetMargin(int left, int top, int right, int bottom);
  void SetDrawFocusRect(bool v, bool redraw = false);
  void SetVertical(bool v) { vertical_ = v; }
  // Resource number 0 removes the images (true); an image the skin does not have gives false and
  // drops its partner too.
  bool SetChannelBitmaps(int id, int activeId, bool transparent, QRgb colour, int x, int y);
  bool SetThumbBitmaps(int id, int activeId, bool transparent, QRgb colour, int x, int y);
  bool SetChannelPixmaps(const QPixmap& channel, const QPixmap& active, bool transparent, QRgb colour, int x, int y);
  bool SetThumbPixmaps(const QPixmap& thumb, const QPixmap& active, bool transparent, QRgb colour, int x, int y);

  // The geometry: the pixel of a position along the slider and the position of a pixel.
  int PixelOf(int pos) const;
  int PosOf(int pixel) const;
  int ThumbWidth() const { return thumbW_; }
  int ThumbHeight() const { return thumbH_; }
  // Where the picture under the thumb had to be kept at the last paint (-1, -1 when nothing was:
  // an opaque channel covers it).
  QPoint SavedBackgroundOrigin() const { return savedOrigin_; }

 signals:
  // WM_SLIDER_MOVING while the thumb is dragged and the position changes; WM_SLIDER_MOVED at
  // button release and after a key. Both carry the control id and the position.
  void SliderMessage(UINT message, int id, int pos);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  int Length() const { return vertical_ ? height_ : width_; }
  void DragTo(int coordinate);

  int id_;
  int max_ = 100, min_ = 0, pos_ = 0, page_ = 20;
  int width_ = 0, height_ = 0, thumbW_ = 0, thumbH_ = 0;
  int marginLeft_ = 0, marginTop_ = 0, marginRight_ = 0, marginBottom_ = 0;
  int mouseOffset_ = 0;
  bool vertical_ = false;
  bool transparentChannel_ = false, transparentThumb_ = false;
  bool channelSet_ = false, thumbSet_ = false;
  bool buttonDown_ = false, focus_ = false, drawFocusRect_ = true;
  QPixmap channel_, activeChannel_, thumb_, activeThumb_;
  QPoint savedOrigin_{-1, -1};
};

class CSkinButton : public QAbstractButton {
  Q_OBJECT
 public:
  enum Kind { PushButton = 0, CheckBox = 2, RadioButton = 4 };
  explicit CSkinButton(QWidget* parent = nullptr, int id = 0, Kind kind = PushButton);

  int Id() const { return id_; }
  Kind ButtonKind() const { return kind_; }
  // Replaces all six images by resource number (0 leaves one empty; a missing disabled image takes
  // the normal one); drawMode 0 as is, 1 stretched, 2 tiled (clamped); a negative margin is 0.
  void SetSkin(int normal, int down, int over, int disabled, int focus, int mask, int drawMode, bool border, int margin);
  void SetSkinPixmaps(const QPixmap& normal, const QPixmap& down, const QPixmap& over, const QPixmap& disabled,
                      const QPixmap& focus, const QPixmap& mask, int drawMode, bool border, int margin);
  void SetToolTipText(const std::string& text);
  // BM_SETCHECK / BM_GETCHECK: a push button is never checked; checking a radio button unchecks the
  // other radio buttons of its group (siblings with the same group number).
  void SetCheck(int checked);
  int GetCheck() const { return checked_; }
  void SetGroup(int group) { group_ = group; }
  int Group() const { return group_; }
  void SetTextColour(const QColor& c) { textColour_ = c; update(); }
  bool MouseOver() const { return mouseOver_; }
  // Which image the button shows now: 'n'ormal, 'd'own, 'o'ver, 'x' disabled, 'f'ocus.
  char ShownImage() const;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  void Uncheck();
  void OnClicked();

  int id_;
  Kind kind_;
  int checked_ = 0;
  int group_ = 0;
  bool mouseOver_ = false;
  int margin_ = 0;
  bool border_ = false;
  int drawMode_ = 1;
  QColor textColour_;
  QPixmap normal_, down_, disabled_, mask_, over_, focus_;
};

class CLinkStatic : public QWidget {
  Q_OBJECT
 public:
  explicit CLinkStatic(QWidget* parent = nullptr);
  void SetURL(const std::string& url);
  std::string URL() const { return url_; }
  void SetText(const std::string& text);
  void SetVisited(bool v);
  bool Visited() const { return visited_; }
  // -1 underline while hovered, 0 never, 1 always.
  void SetUnderline(int mode);
  bool Over() const { return over_; }
  QColor TextColour() const;
  // Opens the link: true when the shell took it (it is then visited); otherwise a beep and the
  // message "Unable to open hyperlink:" with the reason.
  bool Open();
  static std::string ErrorText(int result);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void Fit();
  std::string url_;
  QString text_;
  bool over_ = false, visited_ = false, adjustToFit_ = true;
  int underline_ = -1;
};

class CTransparentStatic2 : public QWidget {
  Q_OBJECT
 public:
  explicit CTransparentStatic2(QWidget* parent = nullptr);
  void SetText(const std::string& text);
  std::string Text() const { return text_.toStdString(); }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QString text_;
};

// How the controls hand a file URL or web address to the desktop: the platform's open call with
// the target as one argument. Tests replace it to record what would be opened.
using ShellOpener = std::function<bool(const std::string& target)>;
ShellOpener SetShellOpener(ShellOpener opener);
bool OpenWithShell(const std::string& target);
// A local path as a "file://" URL (the form the desktop opens without reading it as options).
std::string FileUrl(const std::string& path);

}  // namespace sniffer
