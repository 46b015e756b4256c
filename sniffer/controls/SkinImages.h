// The sniffer's skin: every bitmap its windows and controls are drawn from, painted here in code
// (no image comes from anywhere else). Images are named by the resource numbers the windows use
// (button faces in their normal, hover, pressed and disabled looks, masks, slider channels and
// thumbs, window shapes and backgrounds, list icons).
#pragma once

#include <QImage>
#include <QList>
#include <QPixmap>
#include <QRegion>

namespace sniffer {

// The skin image of a resource number; a null pixmap for a number the skin does not know.
QPixmap SkinBitmap(int id);
// The two 16x16 check box images of the HTML list.
QPixmap CheckBoxImage(bool checked);
// A window shape: every pixel of the given colour is cut out of the image's rectangle.
QRegion RegionFromImage(const QImage& image, QRgb cutColour);
// A button's shape: the union of the mask's pixels that are not white.
QRegion RegionFromMask(const QImage& mask);

// The lists' six 16x16 row images in order: stream, stopped stream, playlist file, unplayable
// file, playing file, failed stream.
QList<QPixmap> ListImages();

// Resource numbers of the list icons and the tray icon.
constexpr int IDI_LIST_STREAM = 278;
constexpr int IDI_TRAY = 272;
constexpr int IDI_APP = 128;
// The shapes and backgrounds of the main dialog and the player panel.
constexpr int IDB_MAIN_BACKGROUND = 275;
constexpr int IDB_MAIN_SHAPE = 276;
constexpr int IDB_PLAYER_SHAPE = 189;
constexpr int IDB_PLAYER_BACKGROUND = 190;
constexpr int IDB_TIME_PANEL = 234;

}  // namespace sniffer
