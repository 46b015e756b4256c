// The HTML list and DrawHtmlText, driven offscreen through real mouse, key and wheel events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include "sniffer/controls/HtmlListCtrl.h"
#include "tests/sniffer_controls/ControlsTestSupport.h"

using namespace sniffer;

namespace {

// Draws text on white and tells which colours and how many dark pixels it left.
struct Drawn {
  QImage image;
  int CountColour(QRgb c) const {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if ((image.pixel(x, y) & 0xFFFFFF) == (c & 0xFFFFFF)) ++n;
    return n;
  }
  int Ink() const {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (qGray(image.pixel(x, y)) < 128) ++n;
    return n;
  }
};

QFont ListFont() {
  QFont f(QStringLiteral("Tahoma"));
  f.setPixelSize(11);
  return f;
}

Drawn Draw(const std::string& html, int width = 300) {
  Drawn d{QImage(width, 60, QImage::Format_RGB32)};
  d.image.fill(Qt::white);
  QPainter p(&d.image);
  p.setFont(ListFont());
  p.setPen(Qt::black);
  QRect r(0, 0, width, 60);
  DrawHtmlText(&p, html, -1, &r, DT_WORDBREAK);
  return d;
}

QRect Measure(const std::string& html, int width = 300) {
  QImage img(1, 1, QImage::Format_RGB32);
  QPainter p(&img);
  p.setFont(ListFont());
  QRect r(0, 0, width, 0);
  DrawHtmlText(&p, html, -1, &r, DT_CALCRECT | DT_WORDBREAK);
  return r;
}

}  // namespace

TEST(DrawHtmlText, NullPainterReturnsZero) {
  QRect r(0, 0, 10, 10);
  EXPECT_EQ(DrawHtmlText(nullptr, "x", -1, &r, 0), 0);
}

TEST(DrawHtmlText, TagsAreMatchedByPrefixWithoutCase) {
  const int plain = Measure("word word").width();
  // Bold text is wider than plain; capitals and "big" (prefix "b") both make it bold.
  EXPECT_GT(Measure("<b>word word</b>").width(), plain);
  EXPECT_EQ(Measure("<B>word word</B>").width(), Measure("<b>word word</b>").width());
  EXPECT_EQ(Measure("<big>word word</big>").width(), Measure("<b>word word</b>").width());
  // "br" is tried before "b": a break, not bold.
  const QRect two = Measure("word<br>word");
  EXPECT_EQ(two.height(), 2 * Measure("word").height());
  // An unknown start tag is drawn as a word; its end tag vanishes.
  EXPECT_GT(Measure("<table>word</table>").width(), Measure("word").width());
  EXPECT_EQ(Measure("word</table>").width(), Measure("word").width());
  // A tag followed by a blank before ">" is not a tag.
  EXPECT_GT(Measure("<b >word").width(), Measure("<b>word").width());
}

TEST(DrawHtmlText, WhiteSpaceBeforeATagSeparatesTheWordsAroundIt) {
  // "<b>File: </b>name": the blank inside the bold part parts the two words as one after the
  // tag would.
  const int apart = Measure("<b>File:</b> name").width();
  EXPECT_GT(apart, Measure("<b>File:</b>name").width());
  EXPECT_EQ(Measure("<b>File: </b>name").width(), apart);
  EXPECT_EQ(Measure("<b>File: </b> name").width(), apart);
  EXPECT_EQ(Measure("a </table>b").width(), Measure("a b").width());
}

TEST(DrawHtmlText, FontColourDrawsPureRedAndPopsBack) {
  const Drawn red = Draw("<font color=#FF0000>red words</font>");
  EXPECT_GT(red.CountColour(qRgb(255, 0, 0)), 0);
  const Drawn quoted = Draw("<font color=\"#FF0000\">red</font> black");
  EXPECT_GT(quoted.CountColour(qRgb(255, 0, 0)), 0);
  EXPECT_GT(quoted.CountColour(qRgb(0, 0, 0)), 0);  // after the end tag the colour is black again
  const Drawn none = Draw("<font size=3>plain</font>");
  EXPECT_EQ(none.CountColour(qRgb(255, 0, 0)), 0);
}

TEST(DrawHtmlText, WordsWrapAtTheWidthAndParagraphsAddHalfALine) {
  const int line = Measure("x").height();
  EXPECT_EQ(Measure("aaaa bbbb cccc dddd", 40).height() > line, true);
  EXPECT_EQ(Measure("aaaa bbbb cccc dddd", 400).height(), line);
  // "p" adds one and a half lines when it is not the first token.
  EXPECT_EQ(Measure("<p>a").height(), line);
  EXPECT_EQ(Measure("a<p>b").height(), line + line * 3 / 2);
  // Single line: breaks are ignored.
  QImage img(1, 1, QImage::Format_RGB32);
  QPainter p(&img);
  p.setFont(ListFont());
  QRect r(0, 0, 300, 0);
  DrawHtmlText(&p, "a<br>b", -1, &r, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(r.height(), line);
}

TEST(DrawHtmlText, LengthLimitsTheText) {
  EXPECT_EQ(Measure("abc").width(), [] {
    QImage img(1, 1, QImage::Format_RGB32);
    QPainter p(&img);
    p.setFont(ListFont());
    QRect r(0, 0, 300, 0);
    DrawHtmlText(&p, "abcdef", 3, &r, DT_CALCRECT);
    return r.width();
  }());
}

// --- The list ---

class HtmlListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    list.Create(QRect(0, 0, 300, 200), nullptr, 77);
    list.resize(300, 200);
    list.show();
    QCoreApplication::processEvents();
    QObject::connect(&list, &CHTMLListCtrl::Notify, [this](const NmHtmlList& n) { notes.push_back(n); });
  }
  // Rows of fixed heights so that geometry is exact.
  void AddRows(int n, int height = 30) {
    for (int i = 0; i < n; ++i) list.InsertItem(-1, "row " + std::to_string(i), 0, HLK_TEXT, height);
  }
  QPoint RowPoint(int row) { return list.GetItemRect(row).center() + QPoint(20, 0); }
  std::vector<int> Codes() const {
    std::vector<int> c;
    for (auto& n : notes) c.push_back(n.code);
    return c;
  }
  std::vector<std::string> Order() const {
    std::vector<std::string> o;
    for (int i = 0; i < list.GetItemCount(); ++i) o.push_back(list.GetItemText(i));
    return o;
  }
  CHTMLListCtrl list;
  std::vector<NmHtmlList> notes;
};

TEST_F(HtmlListTest, EmptyListPaintsNormalBackAndReportsNoRow) {
  const QImage shot = list.viewport()->grab().toImage();
  EXPECT_EQ(shot.pixel(10, 10) & 0xFFFFFF, CHTMLListCtrl::NormalBack().rgb() & 0xFFFFFF);
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(50, 50));
  ASSERT_EQ(Codes(), (std::vector<int>{HLN_LBUTTONDOWN, HLN_SELCHANGED}));
  EXPECT_EQ(notes[1].row, -1);
  EXPECT_EQ(notes[0].controlId, 77);
  EXPECT_EQ(list.GetFocusItem(), -1);
}

TEST_F(HtmlListTest, InsertMeasuresAndPlacesRows) {
  list.InsertItem(0, "measured plain text");
  const int measured = list.GetItemHeight(0);
  EXPECT_EQ(measured, QFontMetrics(list.ListFont()).height() + 10);
  EXPECT_EQ(list.InsertItem(0, "fixed", 0, HLK_TEXT, 25), 0);  // before row 0
  EXPECT_EQ(list.InsertItem(99, "last", 0, HLK_HTML, 0), 99);    // past the end: appended
  EXPECT_EQ(Order(), (std::vector<std::string>{"fixed", "measured plain text", "last"}));
  EXPECT_EQ(list.TotalHeight(), 25 + measured + list.GetItemHeight(2));
  EXPECT_EQ(list.GetItemRect(1).top(), 25);
  EXPECT_TRUE(list.DeleteItem(0));
  EXPECT_FALSE(list.DeleteItem(5));
  EXPECT_EQ(list.TotalHeight(), measured + list.GetItemHeight(1));
  // A long HTML row wraps into more lines than a short one.
  list.InsertItem(-1, "<b>File:</b> " + std::string(40, 'a') + " " + std::string(40, 'b') + " " + std::string(40, 'c'), 0, HLK_HTML, 0);
  EXPECT_GT(list.GetItemHeight(2), list.GetItemHeight(1));
}

TEST_F(HtmlListTest, ClickSelectionWithModifiers) {
  AddRows(6);
  struct Step {
    int row;
    Qt::KeyboardModifiers mods;
    std::vector<int> selected;
    int focus;
  };
  const Step steps[] = {
      {1, {}, {1}, 1},
      {3, Qt::ShiftModifier, {1, 2, 3}, 1},                    // range from the focus row, focus kept
      {5, Qt::ControlModifier, {1, 2, 3, 5}, 5},               // toggles one row
      {2, Qt::ControlModifier, {1, 3, 5}, 2},
      {4, Qt::ControlModifier | Qt::ShiftModifier, {1, 2, 3, 4, 5}, 4},  // range added
      {0, {}, {0}, 0},
  };
  for (const Step& s : steps) {
    QTest::mouseClick(list.viewport(), Qt::LeftButton, s.mods, RowPoint(s.row));
    std::vector<int> sel;
    for (int i = 0; i < list.GetItemCount(); ++i)
      if (list.GetItemSelected(i)) sel.push_back(i);
    EXPECT_EQ(sel, s.selected) << "click on row " << s.row;
    EXPECT_EQ(list.GetFocusItem(), s.focus) << "click on row " << s.row;
  }
  // Every click sends "left button" (row -1), then "selection changed" for the row.
  ASSERT_GE(notes.size(), 2u);
  EXPECT_EQ(notes[0].code, HLN_LBUTTONDOWN);
  EXPECT_EQ(notes[0].row, -1);
  EXPECT_EQ(notes[1].code, HLN_SELCHANGED);
  EXPECT_EQ(notes[1].row, 1);
  EXPECT_EQ(notes[1].text, "row 1");
}

TEST_F(HtmlListTest, CtrlShiftClickWithoutFocusSelectsOnlyTheRow) {
  AddRows(4);
  QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier, RowPoint(2));
  EXPECT_EQ(list.GetSelectedCount(), 1);
  EXPECT_EQ(list.GetItemSelected(2), 1);
}

TEST_F(HtmlListTest, ClickOnASelectedRowNarrowsTheSelectionAtRelease) {
  AddRows(4);
  list.SelectRange(0, 2, 1);
  QTest::mousePress(list.viewport(), Qt::LeftButton, {}, RowPoint(1));
  EXPECT_EQ(list.GetSelectedCount(), 3);  // pending until the button comes up
  QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, RowPoint(1));
  EXPECT_EQ(list.GetSelectedCount(), 1);
  EXPECT_EQ(list.GetItemSelected(1), 1);
}

TEST_F(HtmlListTest, RightClickSelectsAnUnselectedRowAndDoubleClickNotifies) {
  AddRows(3);
  list.SelectRange(0, 1, 1);
  QTest::mouseClick(list.viewport(), Qt::RightButton, {}, RowPoint(1));
  EXPECT_EQ(list.GetSelectedCount(), 2);  // a selected row keeps the selection
  QTest::mouseClick(list.viewport(), Qt::RightButton, {}, RowPoint(2));
  EXPECT_EQ(list.GetSelectedCount(), 1);
  EXPECT_EQ(list.GetFocusItem(), 2);
  EXPECT_EQ(Codes(), (std::vector<int>{HLN_RBUTTONDOWN, HLN_SELCHANGED, HLN_RBUTTONDOWN, HLN_SELCHANGED}));
  notes.clear();
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, RowPoint(0));
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes.back().code, HLN_DBLCLK);
  EXPECT_EQ(notes.back().row, 0);
  notes.clear();
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, QPoint(10, 190));
  EXPECT_EQ(notes.back().code, HLN_DBLCLK);
  EXPECT_EQ(notes.back().row, -1);
  EXPECT_EQ(notes.back().text, "");
}

TEST_F(HtmlListTest, CheckBoxesToggleByClickAndSpace) {
  list.SetExtendedStyle(HLS_CHECKBOXES);
  AddRows(2);
  const QRect r = list.GetItemRect(0);
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(r.left() + 8, r.top() + r.height() / 2));
  EXPECT_EQ(list.GetItemCheck(0), 1);
  EXPECT_EQ(Codes(), (std::vector<int>{HLN_LBUTTONDOWN, HLN_CHECKCHANGED, HLN_SELCHANGED}));
  EXPECT_EQ(notes[1].checked, 1);
  notes.clear();
  QTest::keyClick(&list, Qt::Key_Space);
  EXPECT_EQ(list.GetItemCheck(0), 0);
  EXPECT_EQ(Codes(), (std::vector<int>{HLN_CHECKCHANGED}));
  // A click beside the box does not toggle it.
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(r.left() + 60, r.top() + r.height() / 2));
  EXPECT_EQ(list.GetItemCheck(0), 0);
}

TEST_F(HtmlListTest, ArrowKeysMoveTheFocusAndScrollItIntoView) {
  AddRows(20);  // 600 pixels in a 200 pixel view
  list.setFocus();
  QTest::keyClick(&list, Qt::Key_Down);  // from none to the last row
  EXPECT_EQ(list.GetFocusItem(), 19);
  EXPECT_EQ(list.ScrollPos(), list.TotalHeight() - list.viewport()->height());
  ASSERT_EQ(notes.back().code, HLN_SELCHANGED);
  EXPECT_EQ(notes.back().row, 19);
  EXPECT_EQ(list.GetSelectedCount(), 0);  // keys do not select
  for (int i = 0; i < 7; ++i) QTest::keyClick(&list, Qt::Key_Up);
  EXPECT_EQ(list.GetFocusItem(), 12);
  EXPECT_EQ(list.GetItemRect(12).top(), 0);  // it was above the view: aligned to the top
  list.VScroll(CHTMLListCtrl::ThumbPosition, 0);
  QTest::keyClick(&list, Qt::Key_Down);
  EXPECT_EQ(list.GetFocusItem(), 13);
  EXPECT_EQ(list.GetItemRect(13).bottom() + 1, list.viewport()->height());  // below: aligned to the bottom
}

TEST_F(HtmlListTest, WheelAndScrollCodes) {
  AddRows(10, 30);  // 300 pixels, view 200: limit 100
  const int limit = list.TotalHeight() - list.viewport()->height();
  ASSERT_EQ(limit, 100);
  controlstest::Wheel(list.viewport(), QPoint(50, 50), -120);  // towards the user: down 40
  EXPECT_EQ(list.ScrollPos(), 40);
  for (int i = 0; i < 4; ++i) controlstest::Wheel(list.viewport(), QPoint(50, 50), -120);
  EXPECT_EQ(list.ScrollPos(), limit);
  controlstest::Wheel(list.viewport(), QPoint(50, 50), 120);
  EXPECT_EQ(list.ScrollPos(), limit - 40);

  struct Case {
    int from;
    CHTMLListCtrl::ScrollCode code;
    int to;
  };
  const Case cases[] = {
      {0, CHTMLListCtrl::LineUp, 0},       {0, CHTMLListCtrl::LineDown, 30},  {90, CHTMLListCtrl::LineDown, 100},
      {60, CHTMLListCtrl::LineUp, 30},     {100, CHTMLListCtrl::PageUp, 0},   {0, CHTMLListCtrl::PageDown, 100},
      {100, CHTMLListCtrl::PageDown, 100},
  };
  for (const Case& c : cases) {
    list.VScroll(CHTMLListCtrl::ThumbPosition, c.from);
    list.VScroll(c.code);
    EXPECT_EQ(list.ScrollPos(), c.to) << "from " << c.from << " code " << c.code;
  }
  // The scroll bar's own arrows and page areas take the same steps.
  list.VScroll(CHTMLListCtrl::ThumbPosition, 0);
  list.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(list.ScrollPos(), 30);
  list.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(list.ScrollPos(), 100);
  list.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(list.ScrollPos(), 70);
  // The row rectangles follow the scroll position (rows above the view have negative tops).
  list.VScroll(CHTMLListCtrl::ThumbPosition, 45);
  EXPECT_EQ(list.GetItemRect(1).top(), -15);
  EXPECT_EQ(list.HitTest(QPoint(10, 0)), 1);
}

TEST_F(HtmlListTest, PageScrollsAlignRowsToTheEdges) {
  AddRows(20, 45);  // 900 pixels; a 200 pixel page cuts rows
  list.VScroll(CHTMLListCtrl::PageDown);
  // The row cut by the bottom edge (starting at 180) moves to the top.
  EXPECT_EQ(list.ScrollPos(), 180);
  list.VScroll(CHTMLListCtrl::PageDown);
  EXPECT_EQ(list.ScrollPos(), 360);
  list.VScroll(CHTMLListCtrl::PageUp);
  // The row one page above the view (the one holding y = -200) ends at the top edge.
  EXPECT_EQ(list.ScrollPos(), 180);
}

TEST_F(HtmlListTest, DraggingABlockMovesItAfterOrBeforeTheTarget) {
  AddRows(6);
  // Rows 1 and 2 dragged onto row 4 (below them): after it.
  list.SelectRange(1, 2, 1);
  QTest::mousePress(list.viewport(), Qt::LeftButton, {}, RowPoint(1));
  QTest::mouseMove(list.viewport(), RowPoint(3));
  QTest::mouseMove(list.viewport(), RowPoint(4));
  QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, RowPoint(4));
  EXPECT_EQ(Order(), (std::vector<std::string>{"row 0", "row 3", "row 4", "row 1", "row 2", "row 5"}));
  EXPECT_EQ(list.GetFocusItem(), 2);  // the target
  EXPECT_EQ(list.GetSelectedCount(), 2);
  // Row 5 dragged onto row 0 (above it): before it.
  list.ClearSelection();
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, RowPoint(5));
  QTest::mousePress(list.viewport(), Qt::LeftButton, {}, RowPoint(5));
  QTest::mouseMove(list.viewport(), RowPoint(2));
  QTest::mouseMove(list.viewport(), RowPoint(0));
  QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, RowPoint(0));
  EXPECT_EQ(Order(), (std::vector<std::string>{"row 5", "row 0", "row 3", "row 4", "row 1", "row 2"}));
  // Dropping onto a selected row or no row changes nothing.
  QTest::mousePress(list.viewport(), Qt::LeftButton, {}, RowPoint(0));
  QTest::mouseMove(list.viewport(), QPoint(20, 195));
  QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, QPoint(20, 195));
  EXPECT_EQ(list.GetItemText(0), "row 5");
}

TEST_F(HtmlListTest, DeletingAdjustsFocusAndSelectionHelpers) {
  AddRows(5);
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, RowPoint(3));
  list.DeleteItem(1);
  EXPECT_EQ(list.GetFocusItem(), 2);  // still the same row
  list.DeleteItem(2);
  EXPECT_EQ(list.GetFocusItem(), -1);
  list.SelectRange(2, 0, 1);  // either order
  EXPECT_EQ(list.GetSelectedCount(), 3);
  list.SelectRange(-1, 2, 0);  // nothing when the lower index is negative
  EXPECT_EQ(list.GetSelectedCount(), 3);
  list.DeleteSelectedItems();
  EXPECT_EQ(list.GetItemCount(), 0);
  EXPECT_EQ(list.TotalHeight(), 0);
  // Operations on missing rows do nothing.
  list.SetItemCheck(4, 1);
  EXPECT_EQ(list.GetItemCheck(4), 0);
  EXPECT_EQ(list.GetItemData(4), 0u);
}

TEST_F(HtmlListTest, SelectedRowsPaintTheSelectedBackground) {
  AddRows(2);
  list.SelectRange(1, 1, 1);
  const QImage shot = list.viewport()->grab().toImage();
  const QRect r0 = list.GetItemRect(0), r1 = list.GetItemRect(1);
  EXPECT_EQ(shot.pixel(r0.right() - 3, r0.center().y()) & 0xFFFFFF, CHTMLListCtrl::NormalBack().rgb() & 0xFFFFFF);
  EXPECT_EQ(shot.pixel(r1.right() - 3, r1.center().y()) & 0xFFFFFF, CHTMLListCtrl::SelectedBack().rgb() & 0xFFFFFF);
}
