/*
 * Draws a slider, a button, a link label and a plain label, turns mouse and key input into their
 * state, and hands link targets to the desktop. The slider converts between positions and pixels
 * with PixelOf and PosOf; drags and keys go through SetPos and then out as SliderMessage. The
 * button keeps its own check state beside Qt's pressed state, and ShownImage combines the two to
 * choose what paintEvent draws. A click on a link runs Open, which reaches the desktop through
 * OpenWithShell and a replaceable opener that the whole process shares under one lock.
 */
#include "sniffer/controls/SkinControls.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <algorithm>
#include <mutex>

#include "platform/Process.h"
#include "platform/UiHooks.h"
#include "sniffer/controls/ControlMessages.h"
#include "sniffer/controls/SkinImages.h"

namespace sniffer {

// --- Shell --------------------------------------------------------------------------------

namespace {
// Guards gOpener. Both functions below touch the opener only while holding this lock.
std::mutex gOpenerLock;
ShellOpener gOpener;
}  // namespace

// After the swap the parameter holds the previous opener, so the caller gets it back and can
// restore it later. An empty function brings back the platform's own ShellOpen.
ShellOpener SetShellOpener(ShellOpener opener) {
  std::lock_guard<std::mutex> lock(gOpenerLock);
  std::swap(gOpener, opener);
  return opener;
}

bool OpenWithShell(const std::string& target) {
  // The opener is copied under the lock and called after the lock is released. The mutex is not
  // recursive, so an opener that itself called SetShellOpener would otherwise deadlock.
  ShellOpener opener;
  {
    std::lock_guard<std::mutex> lock(gOpenerLock);
    opener = gOpener;
  }
  return opener ? opener(target) : ShellOpen(target);
}

std::string FileUrl(const std::string& path) {
  return QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded).toStdString();
}

namespace {

// A copy of an image whose pixels of the transparent colour are see-through.
QPixmap Transparent(const QPixmap& pixmap, QRgb colour, int x, int y) {
  // ARGB32 gives every pixel an alpha channel and one 32-bit word, which the loop below relies on
  // when it reads a scan line as QRgb values.
  QImage img = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
  QRgb key = colour;
  // kColourOfPixel has the same value as opaque black, so a caller who wants black itself as the
  // key has to pass it with another alpha, such as 0x000000. Coordinates outside the image are
  // moved to its nearest edge pixel.
  if (colour == kColourOfPixel) key = img.pixel(std::clamp(x, 0, img.width() - 1), std::clamp(y, 0, img.height() - 1));
  // Alpha is dropped from the key and from each pixel, so only red, green and blue are compared,
  // and they must match exactly.
  key &= 0xFFFFFF;
  for (int j = 0; j < img.height(); ++j) {
    QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(j));
    for (int i = 0; i < img.width(); ++i)
      if ((line[i] & 0xFFFFFF) == key) line[i] = 0;
  }
  return QPixmap::fromImage(img);
}

}  // namespace

// --- CSkinSlider --------------------------------------------------------------------------

CSkinSlider::CSkinSlider(QWidget* parent, int id) : QWidget(parent), id_(id) {
  // Tab and mouse clicks both give the slider the focus, which it needs to receive the keys
  // handled in keyPressEvent.
  setFocusPolicy(Qt::StrongFocus);
  // The cached size is what Length() and the geometry use. It follows the widget while there is no
  // channel image and is the image's size once there is one.
  width_ = width();
  height_ = height();
}

// Changes the limit only. pos_ stays as it is until the next SetPos, which brings it into the new
// range.
void CSkinSlider::SetRangeMax(int v, bool redraw) {
  max_ = v;
  if (redraw) update();
}
void CSkinSlider::SetRangeMin(int v, bool redraw) {
  min_ = v;
  if (redraw) update();
}
void CSkinSlider::SetRange(int min, int max, bool redraw) {
  min_ = min;
  max_ = max;
  if (redraw) update();
}

// Clamps and repaints but emits nothing, so a program can move the thumb without getting its own
// change back as a message. The lower limit is applied last and wins when the range is reversed:
// with min 10 and max 0, a position of 5 first becomes 0 and then 10.
void CSkinSlider::SetPos(int p) {
  if (p > max_) p = max_;
  if (p < min_) p = min_;
  pos_ = p;
  update();
}

// Margins are in pixels and shorten the thumb's travel along the slider; across it, the left
// margin (vertical) or the top margin (horizontal) places the thumb. Nothing is repainted here.
void CSkinSlider::SetMargin(int left, int top, int right, int bottom) {
  marginLeft_ = left;
  marginTop_ = top;
  marginRight_ = right;
  marginBottom_ = bottom;
}

void CSkinSlider::SetDrawFocusRect(bool v, bool redraw) {
  drawFocusRect_ = v;
  if (redraw) update();
}

bool CSkinSlider::SetChannelBitmaps(int id, int activeId, bool transparent, QRgb colour, int x, int y) {
  if (id == 0) return SetChannelPixmaps(QPixmap(), QPixmap(), false, 0, 0, 0);
  const QPixmap channel = SkinBitmap(id);
  const QPixmap active = activeId ? SkinBitmap(activeId) : QPixmap();
  // The active image counts as missing only when a number was given for it. In that case both
  // images go, so the slider never shows a new channel beside an old active part.
  if (channel.isNull() || (activeId && active.isNull())) {
    SetChannelPixmaps(QPixmap(), QPixmap(), false, 0, 0, 0);
    return false;
  }
  return SetChannelPixmaps(channel, active, transparent, colour, x, y);
}

// Works like SetChannelBitmaps, except that removing the thumb also zeroes its size, so the whole
// length between the margins becomes travel.
bool CSkinSlider::SetThumbBitmaps(int id, int activeId, bool transparent, QRgb colour, int x, int y) {
  if (id == 0) return SetThumbPixmaps(QPixmap(), QPixmap(), false, 0, 0, 0);
  const QPixmap thumb = SkinBitmap(id);
  const QPixmap active = activeId ? SkinBitmap(activeId) : QPixmap();
  if (thumb.isNull() || (activeId && active.isNull())) {
    SetThumbPixmaps(QPixmap(), QPixmap(), false, 0, 0, 0);
    return false;
  }
  return SetThumbPixmaps(thumb, active, transparent, colour, x, y);
}

bool CSkinSlider::SetChannelPixmaps(const QPixmap& channel, const QPixmap& active, bool transparent, QRgb colour,
                                    int x, int y) {
  if (channel.isNull()) {
    channel_ = activeChannel_ = QPixmap();
    channelSet_ = false;
    transparentChannel_ = false;
    // Without an image the slider's length is that of the widget again.
    width_ = width();
    height_ = height();
    return true;
  }
  transparentChannel_ = transparent;
  // When the key is taken from a pixel, each image is sampled on its own at the same (x, y), so
  // the two may use different key colours.
  channel_ = transparent ? Transparent(channel, colour, x, y) : channel;
  activeChannel_ = active.isNull() ? QPixmap() : (transparent ? Transparent(active, colour, x, y) : active);
  channelSet_ = true;
  width_ = channel.width();
  height_ = channel.height();
  // The widget takes the size of the channel image, so mouse coordinates, PixelOf and the image's
  // own pixels all share one scale. paintEvent depends on this when it splits the channel at the
  // thumb.
  resize(width_, height_);
  update();
  return true;
}

bool CSkinSlider::SetThumbPixmaps(const QPixmap& thumb, const QPixmap& active, bool transparent, QRgb colour, int x,
                                  int y) {
  if (thumb.isNull()) {
    thumb_ = activeThumb_ = QPixmap();
    thumbSet_ = false;
    transparentThumb_ = false;
    thumbW_ = thumbH_ = 0;
    return true;
  }
  transparentThumb_ = transparent;
  thumb_ = transparent ? Transparent(thumb, colour, x, y) : thumb;
  activeThumb_ = active.isNull() ? QPixmap() : (transparent ? Transparent(active, colour, x, y) : active);
  thumbSet_ = true;
  thumbW_ = thumb.width();
  thumbH_ = thumb.height();
  if (!channelSet_) {
    width_ = width();
    height_ = height();
  }
  update();
  return true;
}

// Gives the centre of the thumb, not its edge. With a channel 186 wide, a thumb 14 wide, no
// margins and a range of 0 to 100, the travel is 172 pixels: position 50 gives 86 + 7 = 93 and
// position 100 gives 172 + 7 = 179. The division is done in double because an integer one would
// give 0 for every position below the maximum.
int CSkinSlider::PixelOf(int pos) const {
  const int lead = vertical_ ? marginTop_ : marginLeft_;
  const int trail = vertical_ ? marginBottom_ : marginRight_;
  const int thumb = vertical_ ? thumbH_ : thumbW_;
  if (max_ == min_) return lead + thumb / 2;  // an empty range keeps the thumb at its start
  return lead + static_cast<int>(static_cast<double>(pos - min_) / (max_ - min_) * (Length() - trail - thumb - lead)) +
         thumb / 2;
}

// Inverse of PixelOf, cut down to a whole position. In the same example pixel 93 gives 86 / 172 *
// 100 = 50. The way there and back can lose one: position 1 lies at pixel 8, and pixel 8 gives
// 0.58, so 0.
int CSkinSlider::PosOf(int pixel) const {
  const int lead = vertical_ ? marginTop_ : marginLeft_;
  const int trail = vertical_ ? marginBottom_ : marginRight_;
  const int thumb = vertical_ ? thumbH_ : thumbW_;
  const int span = Length() - trail - lead - thumb;
  // No room for the thumb to travel, or an empty range: there is nothing to divide by, so the
  // answer is the start of the range.
  if (span <= 0 || max_ == min_) return min_;
  return static_cast<int>(static_cast<double>(pixel - thumb / 2 - lead) / span * (max_ - min_) + min_);
}

void CSkinSlider::paintEvent(QPaintEvent*) {
  if (!channelSet_) {
    width_ = width();
    height_ = height();
  }
  QPainter p(this);
  // 1. A see-through channel shows what lies beneath; otherwise the background colour.
  if (!transparentChannel_) p.fillRect(rect(), palette().window());
  const int pixel = PixelOf(pos_);
  // 3. The channel: the part before the thumb from the active image while enabled.
  if (channelSet_) {
    if (!activeChannel_.isNull() && isEnabled()) {
      if (vertical_) {
        // Source and target rectangles are equal, so both images are copied unscaled and meet
        // exactly at the centre of the thumb, which then covers the seam.
        p.drawPixmap(QRect(0, pixel, width_, height_ - pixel), channel_, QRect(0, pixel, width_, height_ - pixel));
        p.drawPixmap(QRect(0, 0, width_, pixel), activeChannel_, QRect(0, 0, width_, pixel));
      } else {
        p.drawPixmap(QRect(pixel, 0, width_ - pixel, height_), channel_, QRect(pixel, 0, width_ - pixel, height_));
        p.drawPixmap(QRect(0, 0, pixel, height_), activeChannel_, QRect(0, 0, pixel, height_));
      }
    } else {
      p.drawPixmap(0, 0, channel_);
    }
  }
  // 4./5. The thumb. Where the channel does not cover the picture beneath, the place under the
  // thumb is remembered; the window system puts the parent's picture back there on the next paint
  // (a see-through widget is drawn over its parent's own drawing), so no pixels need copying.
  savedOrigin_ = QPoint(-1, -1);
  // A disabled slider is drawn without a thumb, and without the active part above.
  if (thumbSet_ && isEnabled()) {
    const QPixmap& t = (buttonDown_ && !activeThumb_.isNull()) ? activeThumb_ : thumb_;
    const QPoint at = vertical_ ? QPoint(marginLeft_, pixel - thumbH_ / 2) : QPoint(pixel - thumbW_ / 2, marginTop_);
    if (transparentChannel_ || !channelSet_) savedOrigin_ = at;
    p.drawPixmap(at, t);
  }
  // 6. The focus rectangle.
  if (drawFocusRect_ && focus_ && isEnabled()) {
    p.setPen(QPen(palette().windowText().color(), 1, Qt::DotLine));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

void CSkinSlider::DragTo(int coordinate) {
  const int lead = vertical_ ? marginTop_ : marginLeft_;
  const int trail = vertical_ ? marginBottom_ : marginRight_;
  const int thumb = vertical_ ? thumbH_ : thumbW_;
  int pixel = coordinate - mouseOffset_;
  // Limits for the centre of the thumb, 7 and 179 in the example at PixelOf. When the thumb does
  // not fit, hi falls below lo; std::max then pins the thumb to lo, since std::clamp needs ordered
  // limits.
  const int lo = lead + thumb / 2, hi = Length() - thumb / 2 - trail;
  pixel = std::clamp(pixel, lo, std::max(lo, hi));
  // Compares pixels rather than positions. A press that does not move the thumb therefore changes
  // nothing, although PosOf(PixelOf(pos_)) may be one lower than pos_. Where several pixels share
  // one position, a message can repeat the last position.
  if (pixel != PixelOf(pos_)) {
    SetPos(PosOf(pixel));
    emit SliderMessage(WM_SLIDER_MOVING, id_, pos_);
  }
}

void CSkinSlider::mousePressEvent(QMouseEvent* e) {
  if (!isEnabled() || e->button() != Qt::LeftButton) return;
  setFocus(Qt::MouseFocusReason);
  buttonDown_ = true;
  const int c = vertical_ ? e->position().toPoint().y() : e->position().toPoint().x();
  const int d = c - PixelOf(pos_);
  const int half = (vertical_ ? thumbH_ : thumbW_) / 2;
  // Grabbing the thumb off centre keeps that distance during the drag, so it does not jump. With
  // the thumb centred at 93 and 14 wide, a press at 97 stores 4 and leaves it in place; a press at
  // 150 is outside, stores 0 and centres the thumb there, at position 83.
  mouseOffset_ = std::abs(d) <= half ? d : 0;
  DragTo(c);
  update();
}

void CSkinSlider::mouseMoveEvent(QMouseEvent* e) {
  if (!isEnabled() || !buttonDown_) return;
  DragTo(vertical_ ? e->position().toPoint().y() : e->position().toPoint().x());
}

void CSkinSlider::mouseReleaseEvent(QMouseEvent* e) {
  if (!isEnabled() || !buttonDown_ || e->button() != Qt::LeftButton) return;
  buttonDown_ = false;
  update();
  // Sent at the end of each press, even when the thumb has not moved, so a receiver can take it as
  // the end of a drag.
  emit SliderMessage(WM_SLIDER_MOVED, id_, pos_);
}

void CSkinSlider::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    // SetPos does the clamping for every key: from position 10 with a page of 20, Page Up ends at
    // 0. A key that meets the end of the range still sends its message.
    case Qt::Key_PageUp: SetPos(pos_ - page_); break;
    case Qt::Key_PageDown: SetPos(pos_ + page_); break;
    case Qt::Key_End: SetPos(max_); break;
    case Qt::Key_Home: SetPos(min_); break;
    case Qt::Key_Right:
    case Qt::Key_Down: SetPos(pos_ + 1); break;
    case Qt::Key_Left:
    case Qt::Key_Up: SetPos(pos_ - 1); break;
    // Other keys go to the base class and return before the emit below.
    default: QWidget::keyPressEvent(e); return;
  }
  emit SliderMessage(WM_SLIDER_MOVED, id_, pos_);
}

void CSkinSlider::focusInEvent(QFocusEvent*) {
  focus_ = true;
  update();
}
void CSkinSlider::focusOutEvent(QFocusEvent*) {
  focus_ = false;
  update();
}

// --- CSkinButton --------------------------------------------------------------------------

CSkinButton::CSkinButton(QWidget* parent, int id, Kind kind) : QAbstractButton(parent), id_(id), kind_(kind) {
  setMouseTracking(true);
  setAttribute(Qt::WA_Hover);
  textColour_ = palette().buttonText().color();
  // Clicks reach the check state through this connection. Qt's own checkable mode is not switched
  // on, so checked_ is the state to read and not isChecked().
  connect(this, &QAbstractButton::clicked, this, &CSkinButton::OnClicked);
}

void CSkinButton::SetSkin(int normal, int down, int over, int disabled, int focus, int mask, int drawMode, bool border,
                          int margin) {
  auto load = [](int id) { return id ? SkinBitmap(id) : QPixmap(); };
  SetSkinPixmaps(load(normal), load(down), load(over), load(disabled), load(focus), load(mask), drawMode, border, margin);
}

void CSkinButton::SetSkinPixmaps(const QPixmap& normal, const QPixmap& down, const QPixmap& over,
                                 const QPixmap& disabled, const QPixmap& focus, const QPixmap& mask, int drawMode,
                                 bool border, int margin) {
  normal_ = normal;
  down_ = down;
  over_ = over;
  disabled_ = disabled.isNull() ? normal : disabled;
  focus_ = focus;
  mask_ = mask;
  drawMode_ = std::clamp(drawMode, 0, 2);
  border_ = border;
  margin_ = std::max(0, margin);
  if (!mask_.isNull()) {
    // Only unscaled drawing takes its size from the mask. In the stretched and tiled modes the
    // widget keeps its own size, while the mask region keeps that of the image.
    if (drawMode_ == 0) resize(mask_.size());
    // The mask shapes the widget itself, so mouse events outside it do not reach the button
    // either.
    setMask(RegionFromMask(mask_.toImage()));
  } else {
    clearMask();
  }
  update();
}

void CSkinButton::SetToolTipText(const std::string& text) { setToolTip(QString::fromStdString(text)); }

void CSkinButton::SetCheck(int checked) {
  checked_ = kind_ == PushButton ? 0 : checked;
  if (kind_ == RadioButton && checked_ && parentWidget()) {
    // Only direct children of the same parent are searched. The group number starts at 0, so radio
    // buttons that were never given a group exclude one another.
    for (CSkinButton* other : parentWidget()->findChildren<CSkinButton*>(QString(), Qt::FindDirectChildrenOnly))
      if (other != this && other->kind_ == RadioButton && other->group_ == group_) other->Uncheck();
  }
  update();
}

void CSkinButton::Uncheck() {
  checked_ = 0;
  update();
}

// A check box toggles, while a radio button can only be switched on by a click; it goes off when
// another of its group is checked.
void CSkinButton::OnClicked() {
  if (kind_ == CheckBox) SetCheck(checked_ ? 0 : 1);
  else if (kind_ == RadioButton) SetCheck(1);
}

// The order of the tests is the priority: disabled, then pressed or checked, then hover, then
// focus. A checked button therefore looks pressed even under the mouse.
char CSkinButton::ShownImage() const {
  if (!isEnabled()) return 'x';
  if (isDown() || checked_) return 'd';
  if (mouseOver_ && !over_.isNull()) return 'o';
  if (hasFocus() && !focus_.isNull()) return 'f';
  return 'n';
}

void CSkinButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  auto drawImage = [&](const QPixmap& img) {
    if (img.isNull()) {
      p.fillRect(r, palette().button());
      return;
    }
    switch (drawMode_) {
      case 0: p.drawPixmap(0, 0, img); break;
      case 1: p.drawPixmap(r, img); break;
      default: p.drawTiledPixmap(r, img); break;
    }
  };
  // The light and dark sides change places between raised and sunken, which makes the button seem
  // to move in when pressed.
  auto edge = [&](bool raised) {
    if (!border_) return;
    p.setPen(raised ? palette().light().color() : palette().dark().color());
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(raised ? palette().dark().color() : palette().light().color());
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
  };
  const QRect textRect = r.adjusted(margin_ + 2, 0, -(margin_ + 2), 0);
  const char shown = ShownImage();
  if (shown == 'x') {
    drawImage(disabled_);
    edge(true);
    if (!text().isEmpty()) {
      // Disabled text is drawn twice, first in a highlight colour and then in grey one pixel up
      // and to the left, for an engraved look.
      p.setPen(palette().highlightedText().color());
      p.drawText(textRect, Qt::AlignCenter, text());
      p.setPen(palette().color(QPalette::Disabled, QPalette::ButtonText));
      p.drawText(textRect.translated(-1, -1), Qt::AlignCenter, text());
    }
    return;
  }
  if (shown == 'd') {
    drawImage(down_);
    edge(false);
    p.setPen(textColour_);
    p.drawText(textRect.translated(1, 1), Qt::AlignCenter, text());
    return;
  }
  drawImage(shown == 'o' ? over_ : shown == 'f' ? focus_ : normal_);
  edge(true);
  // The dotted rectangle lies on the margin, so a button with margin 0 shows its focus only
  // through a focus image.
  if (hasFocus() && margin_ > 0) {
    p.setPen(QPen(palette().windowText().color(), 1, Qt::DotLine));
    p.drawRect(r.adjusted(margin_, margin_, -margin_ - 1, -margin_ - 1));
  }
  p.setPen(textColour_);
  p.drawText(textRect, Qt::AlignCenter, text());
}

void CSkinButton::enterEvent(QEnterEvent* e) {
  mouseOver_ = true;
  update();
  QAbstractButton::enterEvent(e);
}

void CSkinButton::leaveEvent(QEvent* e) {
  mouseOver_ = false;
  update();
  QAbstractButton::leaveEvent(e);
}

void CSkinButton::mouseDoubleClickEvent(QMouseEvent* e) {
  // A double click acts as a press.
  mousePressEvent(e);
}

void CSkinButton::focusOutEvent(QFocusEvent* e) {
  // Losing the focus while held down releases the button. setDown emits no click, so the action is
  // dropped.
  setDown(false);
  QAbstractButton::focusOutEvent(e);
}

// --- CLinkStatic --------------------------------------------------------------------------

CLinkStatic::CLinkStatic(QWidget* parent) : QWidget(parent) {
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
}

// The URL serves as the label only while there is no text yet, so a later SetURL changes the
// target and the tooltip but keeps the label.
void CLinkStatic::SetURL(const std::string& url) {
  url_ = url;
  if (text_.isEmpty()) text_ = QString::fromStdString(url);
  setToolTip(QString::fromStdString(url_));
  Fit();
}

void CLinkStatic::SetText(const std::string& text) {
  text_ = QString::fromStdString(text);
  // The first text also becomes the target when none is set; a later SetURL replaces it. Empty
  // text falls back to the URL on the next line.
  if (url_.empty()) url_ = text;
  if (text_.isEmpty()) text_ = QString::fromStdString(url_);
  setToolTip(QString::fromStdString(url_));
  Fit();
}

void CLinkStatic::SetVisited(bool v) {
  visited_ = v;
  update();
}

void CLinkStatic::SetUnderline(int mode) {
  if (mode == underline_) return;
  underline_ = mode;
  update();
}

// Hover wins over visited, so a visited link still turns red under the mouse.
QColor CLinkStatic::TextColour() const {
  if (over_) return QColor(255, 0, 0);
  return visited_ ? QColor(85, 26, 139) : QColor(0, 0, 238);
}

QSize CLinkStatic::sizeHint() const {
  QFontMetrics fm(font());
  return QSize(fm.horizontalAdvance(text_) + 2, fm.height());
}

// Runs after each change of text or target, so the clickable area stays as large as the label.
void CLinkStatic::Fit() {
  if (adjustToFit_) resize(sizeHint());
  update();
}

void CLinkStatic::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QFont f = font();
  f.setUnderline(underline_ == 1 || (underline_ == -1 && over_));
  p.setFont(f);
  p.setPen(TextColour());
  p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text_);
}

void CLinkStatic::enterEvent(QEnterEvent* e) {
  over_ = true;
  update();
  QWidget::enterEvent(e);
}

void CLinkStatic::leaveEvent(QEvent* e) {
  over_ = false;
  update();
  QWidget::leaveEvent(e);
}

void CLinkStatic::mouseReleaseEvent(QMouseEvent* e) {
  // The link opens on release and only inside the label, so a press can be cancelled by sliding
  // off before letting go.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) Open();
}

std::string CLinkStatic::ErrorText(int result) {
  switch (result) {
    case 0: return "The operating system is out\nof memory or resources.";
    case 2: return "The specified file was not found.";
    case 3: return "The specified path was not found.";
    case 5: return "The operating system denied\naccess to the specified file.";
    case 8: return "There was not enough memory to complete the operation.";
    case 11: return "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).";
    case 26: return "A sharing violation occurred. ";
    case 27: return "The filename association is\nincomplete or invalid.";
    case 28: return "The DDE transaction could not\nbe completed because the request timed out.";
    case 29: return "The DDE transaction failed.";
    case 30: return "The DDE transaction could not\nbe completed because other DDE transactions\nwere being processed.";
    case 31: return "There is no application associated\nwith the given filename extension.";
    case 32: return "The specified dynamic-link library was not found.";
    default: return "Unknown Error (" + std::to_string(result) + ") occurred.";
  }
}

bool CLinkStatic::Open() {
  if (OpenWithShell(url_)) {
    SetVisited(true);
    return true;
  }
  // The desktop has no program for the link (or no opener at all).
  QApplication::beep();
  // OpenWithShell reports only success or failure, so the reason shown is always the text for code
  // 31, no associated application.
  MessageBox(0, "Unable to open hyperlink:\n\n" + ErrorText(31), "", MB_ICONEXCLAMATION | MB_OK);
  return false;
}

// --- CTransparentStatic2 ------------------------------------------------------------------

CTransparentStatic2::CTransparentStatic2(QWidget* parent) : QWidget(parent) {
  // Nothing is filled: the parent's picture shows through under the text.
  setAttribute(Qt::WA_NoSystemBackground);
}

void CTransparentStatic2::SetText(const std::string& text) {
  text_ = QString::fromStdString(text);
  // Paints at once instead of queueing an update, so the new text of a visible label shows even if
  // the caller keeps the event loop busy.
  repaint();
}

void CTransparentStatic2::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(Qt::white);
  p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text_);
}

}  // namespace sniffer
