// The skinned slider, button and labels, the skin's images and the tray icon, through their events.
#include <gtest/gtest.h>

#include <QAction>
#include <QTest>

#include "sniffer/controls/ControlMessages.h"
#include "sniffer/controls/SkinControls.h"
#include "sniffer/controls/SkinImages.h"
#include "sniffer/controls/SystemTray.h"
#include "tests/sniffer_controls/ControlsTestSupport.h"
#include "tests/support/UiFakes.h"

using namespace sniffer;
using testsupport::TRecordingUi;

namespace {

struct SliderMessages {
  explicit SliderMessages(CSkinSlider& s) {
    QObject::connect(&s, &CSkinSlider::SliderMessage, [this](UINT m, int id, int pos) { seen.push_back({m, id, pos}); });
  }
  struct M {
    UINT message;
    int id, pos;
  };
  std::vector<M> seen;
  int Count(UINT m) const {
    int n = 0;
    for (auto& s : seen) n += s.message == m;
    return n;
  }
};

// A 200x20 slider with a 20x10 thumb and margins 10, 0, 10, 0: the thumb centre runs 20..180.
void SetUpSlider(CSkinSlider& s) {
  QPixmap channel(200, 20), thumb(20, 10);
  channel.fill(Qt::darkGray);
  thumb.fill(Qt::white);
  ASSERT_TRUE(s.SetChannelPixmaps(channel, QPixmap(), false, 0, 0, 0));
  ASSERT_TRUE(s.SetThumbPixmaps(thumb, QPixmap(), false, 0, 0, 0));
  s.SetMargin(10, 0, 10, 0);
  s.SetRange(0, 100);
  s.show();
}

}  // namespace

TEST(SkinSlider, GeometryAndClamping) {
  CSkinSlider s(nullptr, 1022);
  SetUpSlider(s);
  EXPECT_EQ(s.size(), QSize(200, 20));  // the channel sets the size
  struct Case {
    int pos, pixel;
  };
  // pixel = 10 + trunc(pos / 100 * (200 - 10 - 20 - 10)) + 10
  for (const Case c : {Case{0, 20}, Case{50, 100}, Case{100, 180}, Case{33, 72}}) EXPECT_EQ(s.PixelOf(c.pos), c.pixel) << c.pos;
  EXPECT_EQ(s.PosOf(100), 50);
  EXPECT_EQ(s.PosOf(20), 0);
  s.SetPos(150);
  EXPECT_EQ(s.GetPos(), 100);
  s.SetPos(-5);
  EXPECT_EQ(s.GetPos(), 0);
  // An empty range does not divide by zero.
  s.SetRange(0, 0);
  EXPECT_EQ(s.PixelOf(0), 20);
  EXPECT_EQ(s.PosOf(150), 0);
}

TEST(SkinSlider, DraggingPostsMovingThenMovedAndStopsAtTheMargin) {
  CSkinSlider s(nullptr, 1023);
  SetUpSlider(s);
  SliderMessages m(s);
  QTest::mousePress(&s, Qt::LeftButton, {}, QPoint(100, 5));  // far from the thumb at 20: jumps
  EXPECT_EQ(s.GetPos(), 50);
  QTest::mouseMove(&s, QPoint(140, 5));
  EXPECT_EQ(s.GetPos(), 75);
  QTest::mouseMove(&s, QPoint(400, 5));  // past the channel's end
  EXPECT_EQ(s.GetPos(), 100);
  EXPECT_EQ(s.PixelOf(s.GetPos()), 180);
  QTest::mouseRelease(&s, Qt::LeftButton, {}, QPoint(400, 5));
  EXPECT_EQ(m.Count(WM_SLIDER_MOVING), 3);
  ASSERT_EQ(m.seen.back().message, WM_SLIDER_MOVED);
  EXPECT_EQ(m.seen.back().id, 1023);
  EXPECT_EQ(m.seen.back().pos, 100);
  // A press on the thumb keeps its offset: no jump, no message.
  m.seen.clear();
  QTest::mousePress(&s, Qt::LeftButton, {}, QPoint(175, 5));
  EXPECT_EQ(s.GetPos(), 100);
  EXPECT_EQ(m.Count(WM_SLIDER_MOVING), 0);
  QTest::mouseRelease(&s, Qt::LeftButton, {}, QPoint(175, 5));
  // Disabled: ignored.
  s.setEnabled(false);
  m.seen.clear();
  QTest::mouseClick(&s, Qt::LeftButton, {}, QPoint(30, 5));
  EXPECT_TRUE(m.seen.empty());
  EXPECT_EQ(s.GetPos(), 100);
}

TEST(SkinSlider, KeysMoveAndPostMoved) {
  CSkinSlider s(nullptr, 7);
  SetUpSlider(s);
  SliderMessages m(s);
  s.SetPos(50);
  struct Case {
    Qt::Key key;
    int pos;
  };
  for (const Case c : {Case{Qt::Key_PageUp, 30}, Case{Qt::Key_PageDown, 50}, Case{Qt::Key_Right, 51}, Case{Qt::Key_Up, 50},
                       Case{Qt::Key_End, 100}, Case{Qt::Key_Down, 100}, Case{Qt::Key_Home, 0}, Case{Qt::Key_Left, 0}}) {
    QTest::keyClick(&s, c.key);
    EXPECT_EQ(s.GetPos(), c.pos) << c.key;
  }
  EXPECT_EQ(m.Count(WM_SLIDER_MOVED), 8);
  EXPECT_EQ(m.Count(WM_SLIDER_MOVING), 0);
}

TEST(SkinSlider, ThumbBackgroundIsSavedOnlyOverASeeThroughChannel) {
  CSkinSlider opaque;
  SetUpSlider(opaque);
  opaque.grab();
  EXPECT_EQ(opaque.SavedBackgroundOrigin(), QPoint(-1, -1));
  CSkinSlider seeThrough;
  ASSERT_TRUE(seeThrough.SetChannelBitmaps(220, 221, true, kColourOfPixel, 0, 0));
  ASSERT_TRUE(seeThrough.SetThumbBitmaps(219, 225, true, kColourOfPixel, 0, 0));
  seeThrough.SetMargin(7, 2, 7, 2);
  seeThrough.show();
  seeThrough.grab();
  EXPECT_EQ(seeThrough.SavedBackgroundOrigin(), QPoint(7, 2));  // thumb centre 7 + 14/2, less half a thumb
  // An image the skin does not have fails and drops its partner.
  EXPECT_FALSE(seeThrough.SetChannelBitmaps(99999, 221, true, kColourOfPixel, 0, 0));
  EXPECT_TRUE(seeThrough.SetChannelBitmaps(0, 0, false, 0, 0, 0));
}

TEST(SkinButton, ImagesFollowHoverPressAndDisable) {
  QWidget parent;
  parent.resize(200, 100);
  CSkinButton b(&parent, 1013);
  b.setGeometry(10, 10, 49, 49);
  b.SetSkin(194, 196, 195, 0, 0, 197, 1, false, 0);
  parent.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(b.ShownImage(), 'n');
  QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(30, 30));
  QApplication::sendEvent(&b, &enter);
  EXPECT_EQ(b.ShownImage(), 'o');
  QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(24, 24));
  EXPECT_EQ(b.ShownImage(), 'd');
  int clicks = 0;
  QObject::connect(&b, &QAbstractButton::clicked, [&] { ++clicks; });
  QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(24, 24));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(b.GetCheck(), 0);  // a push button is never checked
  b.SetCheck(1);
  EXPECT_EQ(b.GetCheck(), 0);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&b, &leave);
  EXPECT_EQ(b.ShownImage(), 'n');
  b.setEnabled(false);
  EXPECT_EQ(b.ShownImage(), 'x');
  // The round mask shapes the button: its corners are not part of it.
  EXPECT_FALSE(b.mask().contains(QPoint(1, 1)));
  EXPECT_TRUE(b.mask().contains(QPoint(24, 24)));
  // The pressed image differs from the normal one.
  EXPECT_NE(SkinBitmap(194).toImage(), SkinBitmap(196).toImage());
  EXPECT_NE(SkinBitmap(194).toImage(), SkinBitmap(195).toImage());
}

TEST(SkinButton, CheckBoxTogglesAndRadioUnchecksItsGroup) {
  QWidget parent;
  CSkinButton check(&parent, 1, CSkinButton::CheckBox);
  CSkinButton r1(&parent, 2, CSkinButton::RadioButton), r2(&parent, 3, CSkinButton::RadioButton),
      r3(&parent, 4, CSkinButton::RadioButton);
  r3.SetGroup(1);  // another group
  for (CSkinButton* b : {&check, &r1, &r2, &r3}) b->resize(20, 20);
  parent.show();
  QTest::mouseClick(&check, Qt::LeftButton);
  EXPECT_EQ(check.GetCheck(), 1);
  EXPECT_EQ(check.ShownImage(), 'd');  // checked shows the down image
  QTest::mouseClick(&check, Qt::LeftButton);
  EXPECT_EQ(check.GetCheck(), 0);
  check.setFocus();
  QTest::keyClick(&check, Qt::Key_Space);
  EXPECT_EQ(check.GetCheck(), 1);
  r3.SetCheck(1);
  QTest::mouseClick(&r1, Qt::LeftButton);
  EXPECT_EQ(r1.GetCheck(), 1);
  QTest::mouseClick(&r2, Qt::LeftButton);
  EXPECT_EQ(r2.GetCheck(), 1);
  EXPECT_EQ(r1.GetCheck(), 0);
  EXPECT_EQ(r3.GetCheck(), 1);
  // A release outside the button does nothing.
  QTest::mousePress(&r1, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseRelease(&r1, Qt::LeftButton, {}, QPoint(50, 50));
  EXPECT_EQ(r1.GetCheck(), 0);
}

TEST(SkinImages, ShapesCutBlackAndMasksKeepNonWhite) {
  const QRegion shape = RegionFromImage(SkinBitmap(IDB_MAIN_SHAPE).toImage(), qRgb(0, 0, 0));
  EXPECT_FALSE(shape.contains(QPoint(0, 0)));        // a rounded corner is cut away
  EXPECT_TRUE(shape.contains(QPoint(280, 195)));
  EXPECT_EQ(shape.boundingRect(), QRect(0, 0, 560, 390));
  QImage mask(4, 1, QImage::Format_RGB32);
  mask.setPixel(0, 0, qRgb(255, 255, 255));
  mask.setPixel(1, 0, qRgb(0, 0, 0));
  mask.setPixel(2, 0, qRgb(250, 250, 250));
  mask.setPixel(3, 0, qRgb(255, 255, 255));
  EXPECT_EQ(RegionFromMask(mask), QRegion(QRect(1, 0, 2, 1)));
  EXPECT_TRUE(SkinBitmap(123456).isNull());
  EXPECT_EQ(ListImages().size(), 6);
  EXPECT_EQ(CheckBoxImage(true).size(), QSize(16, 16));
}

TEST(LinkStatic, ColoursUnderlineAndOpening) {
  CLinkStatic link;
  link.SetURL("http://127.0.0.1/home");
  link.show();
  EXPECT_EQ(link.TextColour(), QColor(0, 0, 238));
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QApplication::sendEvent(&link, &enter);
  EXPECT_TRUE(link.Over());
  EXPECT_EQ(link.TextColour(), QColor(255, 0, 0));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&link, &leave);
  EXPECT_FALSE(link.Over());

  std::vector<std::string> opened;
  bool answer = false;
  ShellOpener previous = SetShellOpener([&](const std::string& t) {
    opened.push_back(t);
    return answer;
  });
  TRecordingUi ui;
  QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_FALSE(link.Visited());
  ASSERT_EQ(ui.Count(TRecordingUi::TCallKind::MessageBox), 1u);
  EXPECT_EQ(ui.Calls(TRecordingUi::TCallKind::MessageBox)[0].Text,
            "Unable to open hyperlink:\n\nThere is no application associated\nwith the given filename extension.");
  answer = true;
  QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_TRUE(link.Visited());
  EXPECT_EQ(link.TextColour(), QColor(85, 26, 139));
  EXPECT_EQ(opened, (std::vector<std::string>{"http://127.0.0.1/home", "http://127.0.0.1/home"}));
  SetShellOpener(previous);
  EXPECT_EQ(CLinkStatic::ErrorText(2), "The specified file was not found.");
  EXPECT_EQ(CLinkStatic::ErrorText(99), "Unknown Error (99) occurred.");
}

TEST(TransparentStatic, DrawsWhiteTextOverWhatLiesBeneath) {
  QWidget parent;
  parent.resize(100, 20);
  parent.setAutoFillBackground(true);
  QPalette pal = parent.palette();
  pal.setColor(QPalette::Window, QColor(10, 20, 30));
  parent.setPalette(pal);
  CTransparentStatic2 label(&parent);
  label.setGeometry(0, 0, 100, 20);
  label.SetText("IIIIIIII");
  parent.show();
  const QImage shot = parent.grab().toImage();
  bool white = false;
  for (int x = 0; x < 60 && !white; ++x)
    for (int y = 0; y < 20 && !white; ++y) white = qGray(shot.pixel(x, y)) > 200;
  EXPECT_TRUE(white);
  EXPECT_EQ(shot.pixel(99, 19) & 0xFFFFFF, qRgb(10, 20, 30) & 0xFFFFFF);  // the parent shows through
}

TEST(FileUrls, PathsBecomeEscapedFileUrls) {
  EXPECT_EQ(FileUrl("/tmp/a b/#1.flv"), "file:///tmp/a%20b/%231.flv");
  EXPECT_EQ(FileUrl("/tmp/-x.flv"), "file:///tmp/-x.flv");
}

TEST(SystemTray, MenuCommandsAndDoubleClick) {
  CSystemTray tray;
  QWidget window;
  ASSERT_TRUE(tray.Create(&window, std::string(80, 'x'), QIcon(SkinBitmap(IDI_TRAY)), 239, false));
  EXPECT_EQ(tray.TooltipText().size(), 63u);
  std::vector<std::string> texts;
  for (QAction* a : tray.Menu()->actions()) texts.push_back(a->text().toStdString());
  EXPECT_EQ(texts, (std::vector<std::string>{"Show/Hide Strevant", "Startup Grabber", "Stop Grabber", "About Grabber", "Exit"}));
  std::vector<int> commands;
  QObject::connect(&tray, &CSystemTray::Command, [&](int id) { commands.push_back(id); });
  tray.Menu()->actions()[2]->trigger();
  tray.Menu()->actions()[4]->trigger();
  tray.OnActivated(QSystemTrayIcon::DoubleClick);
  tray.OnActivated(QSystemTrayIcon::Trigger);
  EXPECT_EQ(commands, (std::vector<int>{ID_TRAY_STOP, ID_TRAY_EXIT, ID_TRAY_SHOWHIDE}));
  window.show();
  tray.MinimiseToTray(&window);
  EXPECT_FALSE(window.isVisible());
  tray.MaximiseFromTray(&window);
  EXPECT_TRUE(window.isVisible());
  tray.RemoveIcon();
  EXPECT_TRUE(tray.Removed());
  EXPECT_FALSE(tray.Visible());
}
