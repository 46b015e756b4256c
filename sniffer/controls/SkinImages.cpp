/*
 * Draws the skin's images in code instead of loading them, and turns mask images into window
 * regions. SkinBitmap looks a resource number up in Table and passes its Entry to the drawer for
 * that kind: DrawFace, DrawMask, DrawSlider, DrawBackground or DrawIcon. Nothing drawn is cached,
 * so each call paints a new pixmap, and an unknown number gives a null one. The colours are a
 * contract with the users of the images: sliders are keyed by the colour of pixel (0, 0), and
 * RegionFromMask cuts pure white away.
 */
#include "sniffer/controls/SkinImages.h"

#include <QBitmap>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <map>

namespace sniffer {

namespace {

// State a face is drawn in. It selects the gradient through FaceTop, and DrawFace also uses it for
// the glyph's colour and offset.
enum class Look { Normal, Hover, Pressed, Disabled };
enum class Glyph {
  None, Play, Pause, Stop, Adjust, Open, FullScreen, Speaker, SpeakerMuted, Record, Gear, Info, Menu,
  Minimise, Close, Switch, Chevron, AddUrl, AddFile, TabPlaylist, TabGrabbing,
};
// Selects the drawer in SkinBitmap. A new kind needs a case there, or its images come out null.
enum class Kind { Face, RoundMask, RectMask, Channel, ActiveChannel, Thumb, ActiveThumb, Background, Icon };

// Recipe for one image. The rows of Table fill it by position, so the order of the fields matters.
// DrawSlider and DrawMask look only at the kind and the size.
struct Entry {
  Kind kind;
  int w, h;
  Glyph glyph;
  Look look;
  int variant;  // icons: which picture; faces: 1 = round
};

// Colours of a face by its look.
QColor FaceTop(Look l) {
  // Base colour only; DrawFace makes the lighter top, the darker bottom and the outline from it.
  switch (l) {
    case Look::Normal: return QColor(86, 132, 196);
    case Look::Hover: return QColor(120, 170, 232);
    case Look::Pressed: return QColor(46, 86, 146);
    case Look::Disabled: return QColor(160, 164, 172);
  }
  // Reached only for a value outside the enumeration; it keeps every path returning a colour.
  return Qt::gray;
}

void DrawGlyph(QPainter& p, Glyph g, const QRectF& r, const QColor& c) {
  // The pen grows with the box but never gets thinner than one pixel, so glyphs stay visible on
  // the smallest faces.
  p.setPen(QPen(c, std::max(1.0, r.width() / 12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(c);
  // s is half the shorter side, and the shapes below are given as fractions of it around the
  // centre, so one description serves every face size. On a 49 by 49 face the box is 48 - 2 * 8.82
  // = 30.36 wide, so s is about 15.
  const qreal cx = r.center().x(), cy = r.center().y(), s = std::min(r.width(), r.height()) / 2;
  switch (g) {
    case Glyph::None: break;
    case Glyph::Play: p.drawPolygon(QPolygonF({QPointF(cx - s * 0.4, cy - s * 0.55), QPointF(cx + s * 0.55, cy), QPointF(cx - s * 0.4, cy + s * 0.55)})); break;
    case Glyph::Pause:
      p.drawRect(QRectF(cx - s * 0.45, cy - s * 0.5, s * 0.3, s));
      p.drawRect(QRectF(cx + s * 0.15, cy - s * 0.5, s * 0.3, s));
      break;
    case Glyph::Stop: p.drawRect(QRectF(cx - s * 0.4, cy - s * 0.4, s * 0.8, s * 0.8)); break;
    // The red fill replaces the colour passed in, so the dot stays red on a disabled face too;
    // only its outline follows c.
    case Glyph::Record: p.setBrush(QColor(220, 40, 40)); p.drawEllipse(QPointF(cx, cy), s * 0.45, s * 0.45); break;
    case Glyph::Adjust:
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QPointF(cx, cy), s * 0.3, s * 0.3);
      for (int i = 0; i < 8; ++i) {
        QTransform t;
        // QTransform applies the last operation first: a point is turned about the origin and then
        // moved to the centre. In the other order the rays would swing around the corner of the
        // image.
        t.translate(cx, cy).rotate(i * 45);
        p.drawLine(t.map(QPointF(0, s * 0.45)), t.map(QPointF(0, s * 0.65)));
      }
      break;
    case Glyph::Open:
      p.drawPolygon(QPolygonF({QPointF(cx - s * 0.5, cy + s * 0.05), QPointF(cx, cy - s * 0.5), QPointF(cx + s * 0.5, cy + s * 0.05)}));
      p.drawRect(QRectF(cx - s * 0.5, cy + s * 0.25, s, s * 0.2));
      break;
    case Glyph::FullScreen:
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRectF(cx - s * 0.5, cy - s * 0.4, s, s * 0.8));
      p.drawLine(QPointF(cx - s * 0.2, cy), QPointF(cx + s * 0.2, cy));
      break;
    case Glyph::Speaker:
    case Glyph::SpeakerMuted:
      p.drawPolygon(QPolygonF({QPointF(cx - s * 0.6, cy - s * 0.2), QPointF(cx - s * 0.3, cy - s * 0.2), QPointF(cx, cy - s * 0.55),
                               QPointF(cx, cy + s * 0.55), QPointF(cx - s * 0.3, cy + s * 0.2), QPointF(cx - s * 0.6, cy + s * 0.2)}));
      if (g == Glyph::SpeakerMuted) {
        // The cross has its own red pen, so it stands out from the speaker whatever colour the
        // face asked for.
        p.setPen(QPen(QColor(230, 60, 60), std::max(1.5, s / 5)));
        p.drawLine(QPointF(cx + s * 0.15, cy - s * 0.35), QPointF(cx + s * 0.65, cy + s * 0.35));
        p.drawLine(QPointF(cx + s * 0.15, cy + s * 0.35), QPointF(cx + s * 0.65, cy - s * 0.35));
      } else {
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree from three o'clock, so this is a 120
        // degree arc from -60 to +60, open towards the speaker.
        p.drawArc(QRectF(cx - s * 0.3, cy - s * 0.45, s * 0.8, s * 0.9), -60 * 16, 120 * 16);
      }
      break;
    case Glyph::Gear:
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QPointF(cx, cy), s * 0.35, s * 0.35);
      for (int i = 0; i < 6; ++i) {
        QTransform t;
        t.translate(cx, cy).rotate(i * 60);
        // The teeth start on the rim of the circle, at 0.35 of s, so they join it without a gap.
        p.drawLine(t.map(QPointF(0, s * 0.35)), t.map(QPointF(0, s * 0.6)));
      }
      break;
    case Glyph::Info: {
      QFont f(QStringLiteral("Sans"));
      f.setBold(true);
      f.setPixelSize(std::max(6, static_cast<int>(s * 1.2)));
      p.setFont(f);
      p.drawText(r, Qt::AlignCenter, QStringLiteral("i"));
      break;
    }
    case Glyph::Menu:
      for (int i = -1; i <= 1; ++i) p.drawLine(QPointF(cx - s * 0.5, cy + i * s * 0.35), QPointF(cx + s * 0.5, cy + i * s * 0.35));
      break;
    case Glyph::Minimise: p.drawLine(QPointF(cx - s * 0.45, cy + s * 0.35), QPointF(cx + s * 0.45, cy + s * 0.35)); break;
    case Glyph::Close:
      p.drawLine(QPointF(cx - s * 0.4, cy - s * 0.4), QPointF(cx + s * 0.4, cy + s * 0.4));
      p.drawLine(QPointF(cx - s * 0.4, cy + s * 0.4), QPointF(cx + s * 0.4, cy - s * 0.4));
      break;
    case Glyph::Switch:
      p.drawLine(QPointF(cx - s * 0.5, cy - s * 0.2), QPointF(cx + s * 0.5, cy - s * 0.2));
      p.drawLine(QPointF(cx + s * 0.5, cy - s * 0.2), QPointF(cx + s * 0.2, cy - s * 0.5));
      p.drawLine(QPointF(cx - s * 0.5, cy + s * 0.2), QPointF(cx + s * 0.5, cy + s * 0.2));
      p.drawLine(QPointF(cx - s * 0.5, cy + s * 0.2), QPointF(cx - s * 0.2, cy + s * 0.5));
      break;
    case Glyph::Chevron:
      p.setBrush(Qt::NoBrush);
      p.drawPolyline(QPolygonF({QPointF(cx - s * 0.3, cy - s * 0.3), QPointF(cx + s * 0.3, cy), QPointF(cx - s * 0.3, cy + s * 0.3)}));
      break;
    case Glyph::AddUrl:
    case Glyph::AddFile:
      // Both add buttons show the same plus sign; the glyph alone does not tell them apart.
      p.drawLine(QPointF(cx - s * 0.5, cy), QPointF(cx + s * 0.5, cy));
      p.drawLine(QPointF(cx, cy - s * 0.5), QPointF(cx, cy + s * 0.5));
      break;
    case Glyph::TabPlaylist:
    case Glyph::TabGrabbing: {
      QFont f(QStringLiteral("Sans"));
      // The lower limit matters for the tabs: a face 14 high leaves a box of 13 - 2 * 2.52 = 7.96,
      // of which 0.7 is 5.57, cut to 5 and raised to 6 pixels.
      f.setPixelSize(std::max(6, static_cast<int>(r.height() * 0.7)));
      p.setFont(f);
      p.drawText(r, Qt::AlignCenter, g == Glyph::TabPlaylist ? QStringLiteral("Playlist") : QStringLiteral("Grabbing list"));
      break;
    }
  }
}

QPixmap DrawFace(const Entry& e) {
  QImage img(e.w, e.h, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);  // outside the face: what lies beneath shows
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel offset puts the centre of the one-pixel outline in the middle of the edge
  // pixels, so it is sharp and not cut off at the border.
  QRectF r(0.5, 0.5, e.w - 1, e.h - 1);
  QLinearGradient grad(0, 0, 0, e.h);
  const QColor top = FaceTop(e.look);
  grad.setColorAt(0, top.lighter(125));
  grad.setColorAt(1, top.darker(130));
  p.setBrush(grad);
  p.setPen(QPen(top.darker(170), 1));
  // DrawMask uses the same ellipse and the same corner radius, a fifth of the shorter side. Change
  // both together, or the mask will cut into the face or leave a rim around it.
  if (e.variant == 1) p.drawEllipse(r);
  else p.drawRoundedRect(r, std::min(e.w, e.h) / 5.0, std::min(e.w, e.h) / 5.0);
  const QColor glyph = e.look == Look::Disabled ? QColor(220, 220, 220) : Qt::white;
  const qreal inset = std::min(e.w, e.h) * 0.18;
  QRectF g = r.adjusted(inset, inset, -inset, -inset);
  // A pressed face moves its glyph one pixel down and right, as CSkinButton does with its text.
  if (e.look == Look::Pressed) g.translate(1, 1);
  DrawGlyph(p, e.glyph, g, glyph);
  return QPixmap::fromImage(img);
}

QPixmap DrawMask(const Entry& e) {
  QImage img(e.w, e.h, QImage::Format_RGB32);
  // White is the part to cut away and black the part to keep, as RegionFromMask expects.
  img.fill(Qt::white);
  QPainter p(&img);
  // No antialiasing is switched on here, so that pixels are pure black or pure white. A grey edge
  // pixel would count as part of the shape, because only exact white is cut.
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  if (e.kind == Kind::RoundMask) p.drawEllipse(QRectF(0, 0, e.w, e.h));
  else p.drawRoundedRect(QRectF(0, 0, e.w, e.h), std::min(e.w, e.h) / 5.0, std::min(e.w, e.h) / 5.0);
  return QPixmap::fromImage(img);
}

QPixmap DrawSlider(const Entry& e) {
  QImage img(e.w, e.h, QImage::Format_RGB32);
  // Pixel (0, 0) holds the transparent colour of the slider bitmaps.
  img.fill(QColor(255, 0, 255));
  QPainter p(&img);
  // Hard edges keep the bar from blending with the key colour, since a blended pixel would no
  // longer match the key and would stay visible.
  p.setRenderHint(QPainter::Antialiasing, false);
  switch (e.kind) {
    case Kind::Channel:
    case Kind::ActiveChannel: {
      const QColor c = e.kind == Kind::Channel ? QColor(70, 74, 84) : QColor(80, 170, 240);
      // The bar takes a third of the height, at least 2 pixels, and is centred: for a height of 14
      // it is 4 high and starts at row 5. It begins at column 1, so pixel (0, 0) keeps the key
      // colour.
      const int th = std::max(2, e.h / 3);
      p.fillRect(QRect(1, (e.h - th) / 2, e.w - 2, th), c);
      p.setPen(c.darker(150));
      p.drawLine(1, (e.h - th) / 2, e.w - 2, (e.h - th) / 2);
      break;
    }
    case Kind::Thumb:
    case Kind::ActiveThumb: {
      p.setRenderHint(QPainter::Antialiasing);
      const QColor c = e.kind == Kind::Thumb ? QColor(220, 224, 232) : QColor(255, 255, 255);
      p.setBrush(c);
      p.setPen(QPen(QColor(40, 60, 90), 1));
      // The rounded corner leaves pixel (0, 0) unpainted, so it can still be read as the key.
      p.drawRoundedRect(QRectF(1, 1, e.w - 2, e.h - 2), 3, 3);
      break;
    }
    default: break;
  }
  return QPixmap::fromImage(img);
}

// The number is passed beside the entry because the entries of this kind differ only in size; the
// number decides between a shape, the time panel and a window picture.
QPixmap DrawBackground(int id, const Entry& e) {
  QImage img(e.w, e.h, QImage::Format_RGB32);
  img.fill(Qt::black);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // A shape is the window body in plain white on black. This is the reverse of the button masks,
  // where white is cut, so a shape has to be turned into a region with black as the cut colour.
  const bool shape = id == IDB_MAIN_SHAPE || id == IDB_PLAYER_SHAPE;
  QLinearGradient grad(0, 0, 0, e.h);
  grad.setColorAt(0, QColor(44, 62, 92));
  grad.setColorAt(1, QColor(22, 30, 46));
  p.setPen(Qt::NoPen);
  p.setBrush(shape ? QBrush(Qt::white) : QBrush(grad));
  if (id == IDB_TIME_PANEL) {
    // The time panel is a full rectangle with a thin frame, so it returns before the rounded body
    // and the title strip are drawn.
    p.fillRect(img.rect(), QColor(16, 24, 36));
    p.setPen(QColor(70, 90, 120));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(0.5, 0.5, e.w - 1, e.h - 1), 4, 4);
    return QPixmap::fromImage(img);
  }
  // The window body: rounded corners (black outside them is cut away from the window's shape).
  p.drawRoundedRect(QRectF(0, 0, e.w, e.h), 14, 14);
  if (!shape) {
    // With an alpha of 24 out of 255, the white only lightens the gradient a little and forms the
    // strip along the top.
    p.setBrush(QColor(255, 255, 255, 24));
    p.drawRoundedRect(QRectF(4, 4, e.w - 8, 22), 8, 8);
    p.setPen(QColor(200, 214, 236));
    QFont f(QStringLiteral("Sans"));
    f.setBold(true);
    f.setPixelSize(12);
    p.setFont(f);
    if (id == IDB_MAIN_BACKGROUND) p.drawText(QRect(52, 4, 300, 22), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Strevant"));
    if (id == IDB_PLAYER_BACKGROUND) {
      p.fillRect(QRect(19, 30, 305, 306), QColor(8, 8, 10));
    }
  }
  return QPixmap::fromImage(img);
}

QPixmap DrawIcon(const Entry& e) {
  QImage img(e.w, e.h, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // The list icons: stream (film), stopped, rebuilt, failed, playing, unplayable.
  static const QColor colours[] = {QColor(60, 130, 220), QColor(230, 160, 30), QColor(40, 170, 70),
                                   QColor(210, 50, 50), QColor(120, 80, 200), QColor(140, 140, 140)};
  // The variant indexes the six colours; the clamp keeps a wrong number in the table from reading
  // past the array.
  const QColor c = colours[std::clamp(e.variant, 0, 5)];
  p.setBrush(c);
  p.setPen(QPen(c.darker(160), 1));
  p.drawRoundedRect(QRectF(1.5, 2.5, e.w - 3, e.h - 5), 2, 2);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  if (e.variant == 4) p.drawPolygon(QPolygonF({QPointF(6, 5), QPointF(11.5, 8), QPointF(6, 11)}));
  else if (e.variant == 3 || e.variant == 5) {
    p.setPen(QPen(Qt::white, 1.6));
    p.drawLine(QPointF(5, 5), QPointF(11, 11));
    p.drawLine(QPointF(5, 11), QPointF(11, 5));
  } else {
    // The remaining variants get two columns of square holes at y 4, 7 and 10. The right column is
    // measured from the width: 11.5 to 13 in an icon 16 wide.
    for (int y = 4; y <= 11; y += 3) {
      p.drawRect(QRectF(3, y, 1.5, 1.5));
      p.drawRect(QRectF(e.w - 4.5, y, 1.5, 1.5));
    }
  }
  return QPixmap::fromImage(img);
}

const std::map<int, Entry>& Table() {
  using K = Kind;
  using G = Glyph;
  using L = Look;
  // Built once, on the first call, and only read afterwards. When a number appears twice in the
  // list, std::map keeps the first entry and silently ignores the second, so check that a new
  // number is free.
  static const std::map<int, Entry> table = {
      // Player panel buttons (normal, down, over; masks).
      {194, {K::Face, 49, 49, G::Play, L::Normal, 1}}, {196, {K::Face, 49, 49, G::Play, L::Pressed, 1}},
      {195, {K::Face, 49, 49, G::Play, L::Hover, 1}}, {191, {K::Face, 49, 49, G::Pause, L::Normal, 1}},
      {193, {K::Face, 49, 49, G::Pause, L::Pressed, 1}}, {192, {K::Face, 49, 49, G::Pause, L::Hover, 1}},
      {197, {K::RoundMask, 49, 49, G::None, L::Normal, 0}},
      {200, {K::Face, 37, 37, G::Stop, L::Normal, 1}}, {198, {K::Face, 37, 37, G::Stop, L::Pressed, 1}},
      {199, {K::Face, 37, 37, G::Stop, L::Hover, 1}}, {201, {K::Face, 37, 37, G::Stop, L::Disabled, 1}},
      {202, {K::RoundMask, 37, 37, G::None, L::Normal, 0}},
      {212, {K::Face, 37, 37, G::Adjust, L::Normal, 1}}, {211, {K::Face, 37, 37, G::Adjust, L::Pressed, 1}},
      {210, {K::Face, 37, 37, G::Adjust, L::Hover, 1}},
      {208, {K::Face, 28, 28, G::Open, L::Normal, 1}}, {205, {K::Face, 28, 28, G::Open, L::Pressed, 1}},
      {204, {K::Face, 28, 28, G::Open, L::Hover, 1}}, {231, {K::RoundMask, 28, 28, G::None, L::Normal, 0}},
      {206, {K::Face, 28, 28, G::FullScreen, L::Normal, 1}}, {203, {K::Face, 28, 28, G::FullScreen, L::Pressed, 1}},
      {207, {K::Face, 28, 28, G::FullScreen, L::Hover, 1}},
      {209, {K::Face, 21, 19, G::Speaker, L::Normal, 0}}, {214, {K::Face, 21, 19, G::SpeakerMuted, L::Pressed, 0}},
      {213, {K::Face, 21, 19, G::Speaker, L::Hover, 0}}, {233, {K::RectMask, 21, 19, G::None, L::Normal, 0}},
      // Player panel sliders.
      {220, {K::Channel, 186, 14, G::None, L::Normal, 0}}, {221, {K::ActiveChannel, 186, 14, G::None, L::Normal, 0}},
      {219, {K::Thumb, 14, 10, G::None, L::Normal, 0}}, {225, {K::ActiveThumb, 14, 10, G::None, L::Normal, 0}},
      {223, {K::Channel, 96, 10, G::None, L::Normal, 0}}, {222, {K::ActiveChannel, 96, 10, G::None, L::Normal, 0}},
      {230, {K::Thumb, 12, 10, G::None, L::Normal, 0}}, {228, {K::ActiveThumb, 12, 10, G::None, L::Normal, 0}},
      // Shapes and backgrounds.
      {IDB_PLAYER_SHAPE, {K::Background, 345, 460, G::None, L::Normal, 0}},
      {IDB_PLAYER_BACKGROUND, {K::Background, 345, 460, G::None, L::Normal, 0}},
      {IDB_TIME_PANEL, {K::Background, 310, 21, G::None, L::Normal, 0}},
      {IDB_MAIN_BACKGROUND, {K::Background, 560, 390, G::None, L::Normal, 0}},
      {IDB_MAIN_SHAPE, {K::Background, 560, 390, G::None, L::Normal, 0}},
      // Main dialog buttons (normal, hover, pressed, disabled).
      {281, {K::Face, 42, 42, G::Record, L::Normal, 1}}, {282, {K::Face, 42, 42, G::Record, L::Hover, 1}},
      {283, {K::Face, 42, 42, G::Record, L::Pressed, 1}}, {284, {K::Face, 42, 42, G::Record, L::Disabled, 1}},
      {291, {K::Face, 42, 42, G::Stop, L::Normal, 1}}, {294, {K::Face, 42, 42, G::Stop, L::Hover, 1}},
      {293, {K::Face, 42, 42, G::Stop, L::Pressed, 1}}, {292, {K::Face, 42, 42, G::Stop, L::Disabled, 1}},
      {286, {K::Face, 42, 42, G::Gear, L::Normal, 1}}, {287, {K::Face, 42, 42, G::Gear, L::Hover, 1}},
      {289, {K::Face, 42, 42, G::Gear, L::Pressed, 1}}, {290, {K::Face, 42, 42, G::Gear, L::Disabled, 1}},
      {295, {K::Face, 42, 42, G::Info, L::Normal, 1}}, {297, {K::Face, 42, 42, G::Info, L::Hover, 1}},
      {296, {K::Face, 42, 42, G::Info, L::Pressed, 1}}, {285, {K::RoundMask, 42, 42, G::None, L::Normal, 0}},
      {145, {K::Face, 29, 28, G::AddUrl, L::Normal, 0}}, {147, {K::Face, 29, 28, G::AddUrl, L::Hover, 0}},
      {146, {K::Face, 29, 28, G::AddUrl, L::Pressed, 0}}, {144, {K::Face, 29, 28, G::AddUrl, L::Disabled, 0}},
      {152, {K::Face, 29, 29, G::AddFile, L::Normal, 0}}, {183, {K::Face, 29, 29, G::AddFile, L::Hover, 0}},
      {153, {K::Face, 29, 29, G::AddFile, L::Pressed, 0}}, {151, {K::Face, 29, 29, G::AddFile, L::Disabled, 0}},
      {134, {K::RectMask, 29, 29, G::None, L::Normal, 0}},
      {298, {K::Face, 19, 19, G::Menu, L::Normal, 0}}, {300, {K::Face, 19, 19, G::Menu, L::Hover, 0}},
      {299, {K::Face, 19, 19, G::Menu, L::Pressed, 0}},
      {301, {K::Face, 19, 19, G::Minimise, L::Normal, 0}}, {303, {K::Face, 19, 19, G::Minimise, L::Hover, 0}},
      {302, {K::Face, 19, 19, G::Minimise, L::Pressed, 0}},
      {304, {K::Face, 19, 19, G::Close, L::Normal, 0}}, {306, {K::Face, 19, 19, G::Close, L::Hover, 0}},
      {305, {K::Face, 19, 19, G::Close, L::Pressed, 0}},
      {419, {K::Face, 19, 19, G::Switch, L::Normal, 0}}, {421, {K::Face, 19, 19, G::Switch, L::Hover, 0}},
      {420, {K::Face, 19, 19, G::Switch, L::Pressed, 0}},
      {177, {K::Face, 8, 41, G::Chevron, L::Normal, 0}}, {179, {K::Face, 8, 41, G::Chevron, L::Hover, 0}},
      {178, {K::Face, 8, 41, G::Chevron, L::Pressed, 0}},
      {163, {K::Face, 76, 14, G::TabPlaylist, L::Normal, 0}}, {164, {K::Face, 76, 14, G::TabPlaylist, L::Hover, 0}},
      {166, {K::Face, 76, 14, G::TabPlaylist, L::Pressed, 0}}, {187, {K::RectMask, 76, 14, G::None, L::Normal, 0}},
      {168, {K::Face, 90, 14, G::TabGrabbing, L::Normal, 0}}, {167, {K::Face, 90, 14, G::TabGrabbing, L::Hover, 0}},
      {160, {K::Face, 90, 14, G::TabGrabbing, L::Pressed, 0}}, {186, {K::RectMask, 90, 14, G::None, L::Normal, 0}},
      // Icons: the list's image list (stream, stopped, playlist file, unplayable, playing, failed), tray, program.
      {278, {K::Icon, 16, 16, G::None, L::Normal, 0}}, {280, {K::Icon, 16, 16, G::None, L::Normal, 1}},
      {255, {K::Icon, 16, 16, G::None, L::Normal, 2}}, {279, {K::Icon, 16, 16, G::None, L::Normal, 5}},
      {254, {K::Icon, 16, 16, G::None, L::Normal, 4}}, {277, {K::Icon, 16, 16, G::None, L::Normal, 3}},
      {IDI_TRAY, {K::Icon, 16, 16, G::None, L::Normal, 0}}, {IDI_APP, {K::Icon, 32, 32, G::None, L::Normal, 0}},
  };
  return table;
}

}  // namespace

// Every call draws the image again, so callers should keep the result if they paint with it often.
// A null pixmap means the number is not in the table, which the slider's setters test for.
QPixmap SkinBitmap(int id) {
  const auto& table = Table();
  auto it = table.find(id);
  if (it == table.end()) return QPixmap();
  const Entry& e = it->second;
  switch (e.kind) {
    case Kind::Face: return DrawFace(e);
    case Kind::RoundMask:
    case Kind::RectMask: return DrawMask(e);
    case Kind::Channel:
    case Kind::ActiveChannel:
    case Kind::Thumb:
    case Kind::ActiveThumb: return DrawSlider(e);
    case Kind::Background: return DrawBackground(id, e);
    case Kind::Icon: return DrawIcon(e);
  }
  return QPixmap();
}

QList<QPixmap> ListImages() {
  QList<QPixmap> images;
  // The order is the contract, since lists refer to these images by index: 255 is index 2, 279
  // index 3 and 254 index 4, matching kPlaylistImage, kPlaylistUnplayableImage and
  // kPlaylistPlayingImage. Add new images at the end.
  for (int id : {278, 280, 255, 279, 254, 277}) images.push_back(SkinBitmap(id));
  return images;
}

QPixmap CheckBoxImage(bool checked) {
  QImage img(16, 16, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setPen(QColor(28, 81, 128));
  p.setBrush(Qt::white);
  // The box is drawn before antialiasing is switched on, so its straight sides stay sharp while
  // the slanted tick is smoothed.
  p.drawRect(2, 2, 12, 12);
  if (checked) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(33, 161, 33), 2));
    p.drawPolyline(QPolygonF({QPointF(4.5, 8), QPointF(7, 11), QPointF(12, 5)}));
  }
  return QPixmap::fromImage(img);
}

// Collects the pixels that differ from cutColour, one rectangle for each unbroken run in a row. In
// a row of 8 pixels where 0, 1, 6 and 7 have the cut colour, the run is 2 to 5 and gives a
// rectangle at x 2, 4 wide and 1 high. An image entirely in the cut colour gives an empty region.
QRegion RegionFromImage(const QImage& image, QRgb cutColour) {
  QRegion region;
  const QImage img = image.convertToFormat(QImage::Format_RGB32);
  // Alpha is removed here and in the comparisons, so the cut colour may be given with or without
  // it.
  const QRgb cut = cutColour & 0xFFFFFF;
  for (int y = 0; y < img.height(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    int x = 0;
    while (x < img.width()) {
      while (x < img.width() && (line[x] & 0xFFFFFF) == cut) ++x;
      const int start = x;
      while (x < img.width() && (line[x] & 0xFFFFFF) != cut) ++x;
      // A row that ends in cut pixels leaves start at the image width with no run after it; the
      // test keeps that from adding an empty rectangle.
      if (x > start) region += QRect(start, y, x - start, 1);
    }
  }
  return region;
}

// Partner of DrawMask and the form CSkinButton uses: everything that is not pure white belongs to
// the button.
QRegion RegionFromMask(const QImage& mask) { return RegionFromImage(mask, qRgb(255, 255, 255)); }

}  // namespace sniffer
