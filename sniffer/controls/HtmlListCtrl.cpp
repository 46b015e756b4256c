/*
 * Draws and runs a scrolling list whose rows may differ in height and may hold text in a small
 * HTML subset. DrawHtmlText both measures and paints, so a row's height and its picture come from
 * the same line breaking. Rows are separate heap objects owned by rows_; totalHeight_ is the sum
 * of their heights, and each row's rect is in viewport coordinates, so it goes stale whenever the
 * scroll position, a height or the order changes. Changes to the rows therefore end in Renumber
 * where the order changed, then UpdateScrollInfo or UpdateRects, then a repaint. Mouse and key
 * handlers change focus, selection and check marks and report them through SendNotify.
 */
#include "sniffer/controls/HtmlListCtrl.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QMenu>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cctype>
#include <map>

#include "sniffer/controls/SkinImages.h"

namespace sniffer {

// --- DrawHtmlText ---------------------------------------------------------------------------

namespace {

enum HtmlTag { TagNone, TagBold, TagBreak, TagItalic, TagFont, TagPara, TagSub, TagSup, TagUnderline };
// Bits, so that styles combine; the combined value is also the key of the font cache in
// DrawHtmlText.
enum Style { StBold = 1, StItalic = 2, StUnderline = 4, StSup = 8, StSub = 16 };

// A block tag swallows the white space around it. An entry with params may carry text between its
// name and ">" in the start tag; for the others ">" must follow the name at once.
struct TagEntry {
  const char* name;
  HtmlTag tag;
  bool block;
  bool params;
};
// Tried from the last entry to the first, so that "br" is tried before "b" and "strong" before "sub".
const TagEntry kTags[] = {
    {"b", TagBold, false, false},   {"br", TagBreak, true, false},     {"em", TagItalic, false, false},
    {"font", TagFont, false, true}, {"i", TagItalic, false, false},    {"p", TagPara, true, false},
    {"strong", TagBold, false, false}, {"sub", TagSub, false, false}, {"sup", TagSup, false, false},
    {"u", TagUnderline, false, false},
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Compares without regard to ASCII case. The casts matter: std::tolower is undefined for negative
// values, which bytes of UTF-8 text can be where char is signed.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) return false;
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;  // a bad digit counts 0
}

// The colour of a font tag's parameters (after the name): " color=" with an optional quote and "#".
bool FontColour(std::string_view params, QColor& colour) {
  // Seven characters are the least that can match: one blank and the six of "color=". On a
  // mismatch the caller's colour is left as it was.
  if (params.size() < 7 || !IsBlank(params[0]) || !StartsWithNoCase(params.substr(1), "color=")) return false;
  std::string_view v = params.substr(7);
  if (!v.empty() && (v[0] == '"' || v[0] == '\'')) v.remove_prefix(1);
  if (!v.empty() && v[0] == '#') v.remove_prefix(1);
  // Digits that are missing count as 0: "#ff" gives 255, 0, 0 and "#12345" gives 18, 52, 80. An
  // empty value gives black.
  int d[6] = {0, 0, 0, 0, 0, 0};
  for (size_t i = 0; i < 6 && i < v.size() && v[i] != '>'; ++i) d[i] = HexDigit(v[i]);
  colour = QColor(d[0] * 16 + d[1], d[2] * 16 + d[3], d[4] * 16 + d[5]);
  return true;
}

}  // namespace

// Goes through the text once, taking either a tag, which changes the state, or a word, which is
// placed at x, y. With DT_CALCRECT nothing is painted and rect is set to the size used. The result
// is the top of the last line relative to the start, not the height: one line returns 0.
int DrawHtmlText(QPainter* dc, std::string_view text, int length, QRect* rect, unsigned format) {
  if (!dc) return 0;
  // length counts bytes of the UTF-8 text, and a negative one means all of it.
  if (length >= 0 && static_cast<size_t>(length) < text.size()) text = text.substr(0, length);
  int left = 0, top = 0, width = 0;
  if (rect) {
    left = rect->left();
    top = rect->top();
    width = rect->width();
  } else {
    QScreen* screen = QGuiApplication::primaryScreen();
    width = screen ? screen->geometry().width() : 1024;
  }
  // Centring, right alignment and tab stops are dropped: text is laid out from the left edge.
  format = (format & ~(DT_CENTER | DT_RIGHT | DT_TABSTOP)) | DT_NOPREFIX;
  const bool calc = format & DT_CALCRECT;
  const bool single = format & DT_SINGLELINE;

  dc->save();
  const QFont base = dc->font();
  // The height of a line of "Åy": the font's full height, accents and descenders included.
  const int lineHeight = QFontMetrics(base).height();
  // One font per combination of style bits, made on first use. A std::map keeps its elements in
  // place, so the returned reference survives later insertions.
  std::map<int, QFont> fonts;
  auto fontFor = [&](int style) -> const QFont& {
    auto it = fonts.find(style);
    if (it != fonts.end()) return it->second;
    QFont f = base;
    f.setWeight((style & StBold) ? QFont::Bold : QFont::Normal);
    f.setItalic(style & StItalic);
    f.setUnderline(style & StUnderline);
    if (style & (StSup | StSub)) {
      // A font set in pixels reports no point size, so the unit the base font uses has to be
      // scaled. 11 pixels become 77 / 10 = 7; the lower bound keeps tiny fonts valid.
      if (base.pixelSize() > 0) f.setPixelSize(std::max(1, base.pixelSize() * 7 / 10));
      else f.setPointSizeF(std::max(1.0, base.pointSizeF() * 7 / 10));
    }
    return fonts.emplace(style, f).first->second;
  };

  QColor colour = dc->pen().color();
  // Colours to go back to at the end of a font tag.
  QColor stack[8];
  int stackCount = 0;
  int style = 0;
  int x = 0, y = 0, widest = 0;
  // Stays true until a tag or word has been handled, so that a paragraph tag at the very start
  // adds no empty space above the text.
  bool firstToken = true;
  // White space seen since the last word: the next word is drawn a space apart, also when tags
  // stand between them ("<b>File: </b>name"). Block tags clear it.
  bool whiteSpace = false;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    // blankBefore concerns only the blanks right before this token, while whiteSpace lasts across
    // tags until a word uses it up.
    bool blankBefore = false;
    while (i < n && IsBlank(text[i])) {
      ++i;
      blankBefore = true;
    }
    if (i >= n) break;
    whiteSpace = whiteSpace || blankBefore;
    // A tag?
    if (text[i] == '<') {
      const bool isEnd = i + 1 < n && text[i + 1] == '/';
      size_t nameStart = i + 1 + (isEnd ? 1 : 0);
      size_t nameEnd = nameStart;
      while (nameEnd < n && !IsBlank(text[nameEnd]) && text[nameEnd] != '<' && text[nameEnd] != '>') ++nameEnd;
      std::string_view name = text.substr(nameStart, nameEnd - nameStart);
      const TagEntry* entry = nullptr;
      if (!name.empty())
        for (int t = static_cast<int>(std::size(kTags)) - 1; t >= 0; --t)
          if (StartsWithNoCase(name, kTags[t].name)) {
            entry = &kTags[t];
            break;
          }
      size_t after = nameEnd;  // where the tag ends (one past its ">")
      bool known = entry != nullptr;
      if (known) {
        // A font start tag runs to the next ">"; without one it is treated as text. Other tags
        // need ">" right after the name, so "<b x>" is not a tag and is drawn as the words "<b"
        // and "x>".
        if (entry->params && !isEnd) {
          size_t close = text.find('>', nameEnd);
          if (close == std::string_view::npos) known = false;
          else after = close + 1;
        } else if (nameEnd < n && text[nameEnd] == '>') {
          after = nameEnd + 1;
        } else {
          known = false;
        }
      }
      if (!known && isEnd) {
        // An unknown end tag vanishes.
        i = (nameEnd < n && text[nameEnd] == '>') ? nameEnd + 1 : nameEnd;
        firstToken = false;
        continue;
      }
      if (known) {
        i = after;
        // Blanks behind a block tag are eaten before whiteSpace is cleared, or they would count as
        // a gap before the next word. Clearing also applies in single-line mode, where "a <br> b"
        // is drawn as "ab".
        if (entry->block || blankBefore)
          while (i < n && IsBlank(text[i])) ++i;
        if (entry->block) whiteSpace = false;
        switch (entry->tag) {
          case TagBreak:
            if (!isEnd && !single) {
              x = 0;
              y += lineHeight;
            }
            break;
          case TagPara:
            if (!isEnd && !single) {
              // A paragraph starts one and a half lines further down: with a line height of 14 the
              // step is 21. The end tag moves nothing.
              if (!firstToken) y += lineHeight * 3 / 2;
              x = 0;
            }
            break;
          case TagFont:
            if (!isEnd) {
              QColor c;
              // after - 1 is the place of the ">", so the piece passed holds what lies between the
              // name and that sign. A tag without a colour neither changes nor stores one.
              if (FontColour(text.substr(nameEnd, after - 1 - nameEnd), c)) {
                // The bound keeps the write inside the array; a tag nested deeper still changes
                // the colour, but the one before it is not stored.
                if (stackCount < 8) stack[stackCount++] = colour;
                colour = c;
              }
            } else if (stackCount > 0) {
              colour = stack[--stackCount];
            } else {
              colour = stack[0];
            }
            break;
          // Styles are switches, not counters: in "<b><b>x</b>y</b>" the first end tag already
          // turns bold off for y.
          case TagBold: style = isEnd ? (style & ~StBold) : (style | StBold); break;
          case TagItalic: style = isEnd ? (style & ~StItalic) : (style | StItalic); break;
          case TagUnderline: style = isEnd ? (style & ~StUnderline) : (style | StUnderline); break;
          case TagSup: style = isEnd ? (style & ~StSup) : (style | StSup); break;
          case TagSub: style = isEnd ? (style & ~StSub) : (style | StSub); break;
          case TagNone: break;
        }
        firstToken = false;
        continue;
      }
      // An unknown start tag is drawn as a word, from its "<".
    }
    // Starts one past i, so the "<" of an unknown tag belongs to the word and the loop always
    // moves forward by at least a byte.
    size_t wordEnd = i + 1;
    while (wordEnd < n && !IsBlank(text[wordEnd]) && text[wordEnd] != '<') ++wordEnd;
    const QString word = QString::fromUtf8(text.data() + i, static_cast<int>(wordEnd - i));
    i = wordEnd;
    firstToken = false;

    const QFont& f = fontFor(style);
    QFontMetrics fm(f);
    const int wordWidth = fm.horizontalAdvance(word);
    const int spaceWidth = fm.horizontalAdvance(QLatin1Char(' '));
    // A word is never split. One wider than the rectangle widens the limit for the rest of the
    // text, so later lines may also use that width.
    if (wordWidth > width) width = wordWidth;
    int gap = whiteSpace ? spaceWidth : 0;
    whiteSpace = false;
    // Breaks before a word that would cross the limit: at x 80 with a gap of 3 and a word of 20,
    // 103 exceeds a width of 100. A word at the start of a line stays there however long it is,
    // and a line never begins with a gap.
    if (x > 0 && x + gap + wordWidth > width && (format & DT_WORDBREAK) && !single) {
      x = 0;
      y += lineHeight;
      gap = 0;
    } else if (x == 0) {
      gap = 0;
    }
    if (!calc) {
      dc->setFont(f);
      dc->setPen(colour);
      // The gap is otherwise left unpainted, so an underlined space is drawn to join the
      // underlines of two words.
      if (gap > 0 && (style & StUnderline) && x >= spaceWidth) {
        dc->drawText(QRect(left + x, top + y, gap, lineHeight), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     QStringLiteral(" "));
      }
      const QRect box(left + x + gap, top + y, std::max(0, width - x - gap), lineHeight);
      // Superscript needs no case of its own: its smaller font at the top of the line already sits
      // high. Subscript is put at the bottom.
      const int align = (style & StSub) ? (Qt::AlignLeft | Qt::AlignBottom) : (Qt::AlignLeft | Qt::AlignTop);
      dc->drawText(box, align | Qt::TextSingleLine | Qt::TextDontClip, word);
    }
    x += gap + wordWidth;
    if (x > widest) widest = x;
  }
  dc->restore();
  if (calc && rect) {
    // QRect's right and bottom are the last pixels inside, hence the - 1: widest 50 from left 0
    // gives right 49 and width 50. Empty text still counts as one line high.
    rect->setRight(left + widest - 1);
    rect->setBottom(top + y + lineHeight - 1);
  }
  return y;
}

// --- CHTMLListCtrl --------------------------------------------------------------------------

namespace {

// A painter for measuring only, when no paint is in progress.
class MeasurePainter {
 public:
  explicit MeasurePainter(const QFont& font) : image_(1, 1, QImage::Format_ARGB32), painter_(&image_) {
    painter_.setFont(font);
  }
  QPainter* get() { return &painter_; }

 private:
  // Declared before painter_ so that it is built first and destroyed last; the painter must not
  // outlive the image it paints on.
  QImage image_;
  QPainter painter_;
};

}  // namespace

CHTMLListCtrl::CHTMLListCtrl(QWidget* parent) : QAbstractScrollArea(parent) {
  setObjectName(QStringLiteral("HTMLListCtrl"));
  font_ = QFont(QStringLiteral("Tahoma"));
  font_.setPixelSize(11);
  font_.setWeight(QFont::Normal);
  checkImages_[0] = CheckBoxImage(false);
  checkImages_[1] = CheckBoxImage(true);
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setFrameShape(QFrame::NoFrame);
  // Moves then arrive with no button down too, which lets mouseMoveEvent end a drag whose button
  // is no longer held.
  viewport()->setMouseTracking(true);
  // Qt no longer clears the background, so paintEvent has to fill the whole area it is asked for.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  verticalScrollBar()->setRange(0, 0);
  // The bar's own steps follow the rows: each action is replaced by the list's own scroll step.
  connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this](int action) {
    // Setting the slider position below can raise this same signal again; the flag stops that
    // inner call.
    if (adjustingScroll_) return;
    QScrollBar* bar = verticalScrollBar();
    const int before = bar->value();
    int target = -1;
    adjustingScroll_ = true;
    // Silent while the position is set back and stepped, so valueChanged does not fire for
    // in-between values. VScroll updates the rects and the repaint itself.
    bar->blockSignals(true);
    switch (action) {
      case QAbstractSlider::SliderSingleStepSub: SetScrollPos(before); VScroll(LineUp); break;
      case QAbstractSlider::SliderSingleStepAdd: SetScrollPos(before); VScroll(LineDown); break;
      case QAbstractSlider::SliderPageStepSub: SetScrollPos(before); VScroll(PageUp); break;
      case QAbstractSlider::SliderPageStepAdd: SetScrollPos(before); VScroll(PageDown); break;
      default: break;
    }
    target = bar->value();
    bar->blockSignals(false);
    // Qt takes the slider position over as the bar's value once this slot returns. Without this
    // line its own step would replace the row-based one.
    bar->setSliderPosition(target);
    adjustingScroll_ = false;
  });
  connect(verticalScrollBar(), &QAbstractSlider::valueChanged, this, [this](int) {
    UpdateRects();
    viewport()->update();
  });
}

CHTMLListCtrl::~CHTMLListCtrl() {
  // Derived lists free their data in their own destructors (FreeItemData is not virtual here).
  rows_.clear();
}

bool CHTMLListCtrl::Create(const QRect& rect, QWidget* parent, int id) {
  if (parent && parentWidget() != parent) setParent(parent);
  controlId_ = id;
  setGeometry(rect);
  UpdateScrollInfo();
  return true;
}

// The bounds check that the index-based methods lean on: an index outside the list gives null. The
// pointer stays good when rows are inserted or reordered, since only the owning pointers move, and
// ends with its row.
HtmlListItem* CHTMLListCtrl::Item(int index) const {
  if (index < 0 || index >= static_cast<int>(rows_.size())) return nullptr;
  return rows_[index].get();
}

QSize CHTMLListCtrl::ImageSize() const {
  if (!(extendedStyle_ & HLS_IMAGES) || imageList_.isEmpty()) return QSize();
  return imageList_.front().size();
}

// Sets the height from the text wrapped to the width left beside the check box and image. The 10
// added are 5 pixels above and below, so one line of 13 gives a row of 23. Rows with a fixed
// height are left alone, and an unknown kind gets height 0.
void CHTMLListCtrl::Measure(HtmlListItem& item) {
  if (item.fixedHeight) return;
  const int leftOffset = (extendedStyle_ & HLS_CHECKBOXES) ? 24 : 5;
  int imageWidth = 0;
  if ((extendedStyle_ & HLS_IMAGES) && !imageList_.isEmpty() && item.image >= 0 && item.image < imageList_.size())
    imageWidth = imageList_[item.image].width() + 10;
  // Kept at 1 or more, because the viewport may be narrower than the offsets before the list has
  // its real size.
  const int available = std::max(1, viewport()->width() - leftOffset - imageWidth);
  const QFontMetrics fm(font_);
  int h = 0;
  switch (item.kind) {
    case HLK_TEXT:
      // The rectangle is made very tall so that only its width limits the wrapping.
      h = fm.boundingRect(QRect(0, 0, available, 1 << 20), Qt::TextWordWrap, QString::fromStdString(item.text)).height();
      break;
    case HLK_PATH: h = fm.height(); break;
    case HLK_HTML: {
      MeasurePainter mp(font_);
      QRect r(0, 0, available, 0);
      DrawHtmlText(mp.get(), item.text, -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_EXTERNALLEADING);
      h = r.height();
      break;
    }
    default: item.height = 0; return;
  }
  item.height = h + 10;
}

// HitTest, painting and block moves read the stored index instead of searching, so it must match
// the position again after every insertion, removal or move.
void CHTMLListCtrl::Renumber() {
  for (size_t i = 0; i < rows_.size(); ++i) rows_[i]->index = static_cast<int>(i);
}

int CHTMLListCtrl::ScrollLimit() const { return std::max(0, totalHeight_ - viewport()->height()); }
int CHTMLListCtrl::ScrollPos() const { return verticalScrollBar()->value(); }

void CHTMLListCtrl::SetScrollPos(int pos) {
  pos = std::clamp(pos, 0, ScrollLimit());
  verticalScrollBar()->setValue(pos);
  // Called directly because the bar sends no valueChanged when the value stays the same or its
  // signals are blocked.
  UpdateRects();
}

void CHTMLListCtrl::UpdateScrollInfo() {
  QScrollBar* bar = verticalScrollBar();
  const int page = viewport()->height();
  bar->setPageStep(std::max(1, page));
  bar->setSingleStep(1);
  // Needs totalHeight_ to be up to date. Setting the range also pulls the position back when the
  // list has become shorter, so the rects are worked out only afterwards.
  bar->setRange(0, ScrollLimit());
  UpdateRects();
}

void CHTMLListCtrl::UpdateRects() {
  // Rows above the view get negative tops. With heights 20 and 30 and a scroll position of 25, row
  // 0 starts at -25 and row 1 at -5.
  int top = -ScrollPos();
  const int w = viewport()->width();
  for (auto& row : rows_) {
    row->rect = QRect(0, top, w, row->height);
    top += row->height;
  }
}

void CHTMLListCtrl::RelayoutAll() {
  totalHeight_ = 0;
  for (auto& row : rows_) {
    Measure(*row);
    totalHeight_ += row->height;
  }
  // Comes after the sum is complete, because a bar that appears or vanishes changes the viewport's
  // width, and viewportEvent then starts another layout.
  UpdateScrollInfo();
  viewport()->update();
}

// Height 0 means measure the text now and on each layout; any other value is kept as a fixed
// height. A position outside the list appends. The return value is the position as passed, not the
// row's index.
int CHTMLListCtrl::InsertItem(int position, const std::string& text, int image, int kind, int height) {
  auto item = std::make_unique<HtmlListItem>();
  item->text = text;
  item->image = image;
  item->kind = kind;
  if (height == 0) {
    item->fixedHeight = 0;
    Measure(*item);
  } else {
    item->fixedHeight = 1;
    item->height = height;
  }
  totalHeight_ += item->height;
  if (position >= 0 && position < static_cast<int>(rows_.size())) {
    rows_.insert(rows_.begin() + position, std::move(item));
    // Keeps the focus on the same row: with focus on 2, an insertion at 2 moves it to 3.
    if (focusIndex_ >= position) ++focusIndex_;
  } else {
    rows_.push_back(std::move(item));
  }
  Renumber();
  UpdateScrollInfo();
  viewport()->update();
  return position;
}

void CHTMLListCtrl::SetItemText(int index, const std::string& text, bool remeasure) {
  HtmlListItem* item = Item(index);
  if (!item) return;
  item->text = text;
  if (remeasure) {
    // Asking for a new measurement also ends a fixed height for good. Without it the height stays
    // and only this row is repainted, even if the new text needs more lines.
    item->fixedHeight = 0;
    RelayoutAll();
  } else {
    viewport()->update(item->rect);
  }
}

std::string CHTMLListCtrl::GetItemText(int index) const {
  HtmlListItem* item = Item(index);
  return item ? item->text : std::string();
}

bool CHTMLListCtrl::DeleteItem(int index) {
  HtmlListItem* item = Item(index);
  if (!item) return false;
  // Focus is lost with its own row and moves up by one when a row above it goes.
  if (focusIndex_ == index) focusIndex_ = -1;
  else if (focusIndex_ > index) --focusIndex_;
  totalHeight_ -= item->height;
  // Has to come before the erase, which destroys the item and with it the only link to its data.
  FreeItemData(*item);
  rows_.erase(rows_.begin() + index);
  Renumber();
  UpdateScrollInfo();
  viewport()->update();
  return true;
}

void CHTMLListCtrl::DeleteAllItems() {
  for (auto& row : rows_) FreeItemData(*row);
  rows_.clear();
  focusIndex_ = -1;
  totalHeight_ = 0;
  UpdateScrollInfo();
  viewport()->update();
}

void CHTMLListCtrl::DeleteSelectedItems() {
  for (int i = 0; i < static_cast<int>(rows_.size());) {
    // The index stands still after a removal, because the next row has moved into its place.
    if (rows_[i]->selected) DeleteItem(i);
    else ++i;
  }
}

int CHTMLListCtrl::GetSelectedCount() const {
  return static_cast<int>(std::count_if(rows_.begin(), rows_.end(), [](const auto& r) { return r->selected != 0; }));
}

int CHTMLListCtrl::GetItemSelected(int index) const { return Field(index, &HtmlListItem::selected); }

void CHTMLListCtrl::SelectRange(int from, int to, int value) {
  // Works in either direction. A range past the end is cut off, while a negative end selects
  // nothing. Rows outside the range keep their state.
  const int lo = std::min(from, to), hi = std::max(from, to);
  if (lo < 0) return;
  for (int i = lo; i <= hi && i < static_cast<int>(rows_.size()); ++i) rows_[i]->selected = value;
  viewport()->update();
}

void CHTMLListCtrl::ClearSelection() {
  for (auto& row : rows_) row->selected = 0;
  viewport()->update();
}

uintptr_t CHTMLListCtrl::GetItemData(int index) const { return Field(index, &HtmlListItem::data); }

void CHTMLListCtrl::SetItemData(int index, uintptr_t data) {
  // The value that was there before is not released, so a caller that replaces owned data must
  // free it first.
  if (HtmlListItem* item = Item(index)) item->data = data;
}

int CHTMLListCtrl::GetItemCheck(int index) const { return Field(index, &HtmlListItem::checked); }
void CHTMLListCtrl::SetItemCheck(int index, int value) { SetShownField(index, &HtmlListItem::checked, value); }
int CHTMLListCtrl::GetItemImage(int index) const { return Field(index, &HtmlListItem::image); }
void CHTMLListCtrl::SetItemImage(int index, int image) { SetShownField(index, &HtmlListItem::image, image); }
int CHTMLListCtrl::GetItemHeight(int index) const { return Field(index, &HtmlListItem::height); }

// Repaints the one row but does not lay it out again, so this suits only values that leave the
// height unchanged.
void CHTMLListCtrl::SetShownField(int index, int HtmlListItem::*field, int value) {
  if (HtmlListItem* item = Item(index)) {
    item->*field = value;
    viewport()->update(item->rect);
  }
}

QMenu* CHTMLListCtrl::CommandMenu(const std::vector<std::pair<int, const char*>>& items) {
  auto* menu = new QMenu(this);
  // The command id travels in the action's data, and the menu's triggered signal brings it to
  // OnCommand, which is virtual, so a derived list receives its own ids.
  for (const auto& [id, text] : items) menu->addAction(QString::fromUtf8(text))->setData(id);
  connect(menu, &QMenu::triggered, this, [this](QAction* a) { OnCommand(a->data().toInt()); });
  return menu;
}

void CHTMLListCtrl::contextMenuEvent(QContextMenuEvent* e) {
  // The event's position is relative to the list, while row rects and HitTest use the viewport.
  QMenu* menu = BuildContextMenu(viewport()->mapFrom(this, e->pos()));
  if (!menu) return;
  // popup returns while the menu is still open, so the menu has to delete itself when it closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(e->globalPos());
}

QRect CHTMLListCtrl::GetItemRect(int index) const {
  HtmlListItem* item = Item(index);
  return item ? item->rect : QRect();
}

int CHTMLListCtrl::HitTest(const QPoint& point) const {
  // Depends on the rects being current. A row of height 0 has an empty rect and is never hit.
  for (const auto& row : rows_)
    if (row->rect.contains(point)) return row->index;
  return -1;
}

void CHTMLListCtrl::SetExtendedStyle(unsigned style) {
  extendedStyle_ = style;
  RelayoutAll();
}

void CHTMLListCtrl::SetImageList(const QList<QPixmap>& images) {
  imageList_ = images;
  RelayoutAll();
}

void CHTMLListCtrl::SendNotify(int code, int row) {
  NmHtmlList record;
  record.controlId = controlId_;
  record.code = code;
  record.row = row;
  // A row that does not exist is reported as -1 with the text and data left at their defaults,
  // which is how clicks on empty space are sent.
  if (HtmlListItem* item = Item(row)) {
    record.text = item->text;
    record.data = item->data;
    record.checked = item->checked;
  } else {
    record.row = -1;
  }
  emit Notify(record);
}

// --- Painting ---

void CHTMLListCtrl::paintEvent(QPaintEvent* e) {
  QPainter dc(viewport());
  const QRect clip = e->rect();
  dc.fillRect(clip, NormalBack());
  dc.setFont(font_);
  UpdateRects();
  for (const auto& row : rows_) {
    if (!row->rect.intersects(clip)) continue;
    // Gives each row a fresh painter state, so the pen, brush and font left by one row do not
    // reach the next.
    dc.save();
    dc.setClipRect(clip);
    DrawItem(dc, row->rect, *row, row->index == focusIndex_, row->selected != 0);
    dc.restore();
  }
}

void CHTMLListCtrl::DrawItem(QPainter& dc, const QRect& rect, const HtmlListItem& item, bool isFocus, bool isSelected) {
  dc.fillRect(rect, isSelected ? SelectedBack() : NormalBack());
  if (extendedStyle_ & HLS_FLATEDGE) {
    // A flat sunken edge: a shadow line on the left and at the bottom.
    dc.setPen(QColor(160, 160, 160));
    dc.drawLine(rect.left(), rect.top(), rect.left(), rect.bottom());
    dc.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
  }
  const int mid = rect.top() + rect.height() / 2;
  // The place must agree with InCheckBox, or clicks would miss the box.
  if (extendedStyle_ & HLS_CHECKBOXES) dc.drawPixmap(rect.left() + 3, mid - 8, checkImages_[item.checked ? 1 : 0]);
  QSize imageSize;
  if ((extendedStyle_ & HLS_IMAGES) && !imageList_.isEmpty()) {
    // The first image's size sets the indent for every row, so texts line up even where a row has
    // no image. With images 16 wide and check boxes, text starts at 16 + 10 + 21 = 47.
    imageSize = imageList_.front().size();
    if (item.image >= 0 && item.image < imageList_.size()) {
      const int x = rect.left() + 5 + ((extendedStyle_ & HLS_CHECKBOXES) ? 16 : 0);
      dc.drawPixmap(x, mid - imageSize.height() / 2, imageList_[item.image]);
    }
  }
  QRect textRect = rect;
  if (imageSize.isValid()) textRect.setLeft(textRect.left() + imageSize.width() + 10);
  textRect.setLeft(textRect.left() + ((extendedStyle_ & HLS_CHECKBOXES) ? 21 : 5));
  // The upper half of the 10 pixels that Measure adds. A row of fixed height has no such margin,
  // and its text starts at the top edge.
  if (!item.fixedHeight) textRect.setTop(textRect.top() + 5);
  dc.setPen(Qt::black);
  dc.setFont(font_);
  switch (item.kind) {
    case HLK_TEXT:
      dc.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, QString::fromStdString(item.text));
      break;
    case HLK_HTML: DrawHtmlText(&dc, item.text, -1, &textRect, DT_WORDBREAK); break;
    case HLK_PATH: {
      // The path compacted to the width, keeping its end (the file name) in view.
      const QString full = QString::fromStdString(item.text.substr(0, 259));
      const QString shown = QFontMetrics(font_).elidedText(full, Qt::ElideMiddle, textRect.width());
      dc.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown.isEmpty() ? full : shown);
      break;
    }
    default: break;
  }
  if (hasFocus_ && isFocus) {
    dc.setPen(QPen(Qt::black, 1, Qt::DotLine));
    dc.setBrush(Qt::NoBrush);
    // One pixel smaller each way, since drawRect paints its right and bottom lines just outside
    // the rectangle given.
    dc.drawRect(rect.adjusted(0, 0, -1, -1));
  }
}

void CHTMLListCtrl::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  RelayoutAll();
}

bool CHTMLListCtrl::viewportEvent(QEvent* e) {
  // The scroll area would resize the viewport without telling the list; keep the layout in step.
  if (e->type() == QEvent::Resize) {
    const bool r = QAbstractScrollArea::viewportEvent(e);
    RelayoutAll();
    return r;
  }
  return QAbstractScrollArea::viewportEvent(e);
}

// --- Mouse ---

bool CHTMLListCtrl::InCheckBox(const HtmlListItem& item, const QPoint& p) const {
  if (!(extendedStyle_ & HLS_CHECKBOXES)) return false;
  const int mid = item.rect.top() + item.rect.height() / 2;
  // A field of 15 by 15 pixels over the box drawn by DrawItem: x from 3 to 17, y from mid - 8 to
  // mid + 6.
  return p.x() >= item.rect.left() + 3 && p.x() < item.rect.left() + 18 && p.y() >= mid - 8 && p.y() < mid + 7;
}

void CHTMLListCtrl::mousePressEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  const bool shift = e->modifiers() & Qt::ShiftModifier;
  if (e->button() == Qt::LeftButton) {
    setFocus(Qt::MouseFocusReason);
    SendNotify(HLN_LBUTTONDOWN, -1);
    dragging_ = false;
    pendingSingleSelection_ = false;
    leftDown_ = true;
    lastPoint_ = p;
    const int row = HitTest(p);
    if (HtmlListItem* item = Item(row)) {
      // A click on the box toggles it and then goes on to select the row as well.
      if (InCheckBox(*item, p)) {
        item->checked = !item->checked;
        SendNotify(HLN_CHECKCHANGED, row);
      }
      // Sent before the selection and focus change below, so a directly connected receiver still
      // sees the old ones. It must leave the row in place, because item is used afterwards.
      SendNotify(HLN_SELCHANGED, row);
      if (ctrl && shift) {
        SelectRange(focusIndex_ < 0 ? row : focusIndex_, row, 1);
      } else if (ctrl) {
        item->selected = !item->selected;
      } else if (shift) {
        ClearSelection();
        SelectRange(focusIndex_ < 0 ? row : focusIndex_, row, 1);
      } else if (item->selected) {
        // Pressing a row that is already selected keeps the whole selection, so the block can be
        // dragged. If no drag follows, mouseReleaseEvent reduces it to this row.
        pendingSingleSelection_ = true;
      } else {
        ClearSelection();
        item->selected = 1;
      }
      // The focus row is the anchor of a range, so Shift alone leaves it. With focus on 2, Shift
      // and a click on 5 selects 2 to 5, and another on 3 then selects 2 to 3.
      if (!shift || ctrl) focusIndex_ = row;
    } else {
      focusIndex_ = -1;
      SendNotify(HLN_SELCHANGED, -1);
      if (!ctrl && !shift) ClearSelection();
    }
    viewport()->update();
  } else if (e->button() == Qt::RightButton) {
    SendNotify(HLN_RBUTTONDOWN, -1);
    const int row = HitTest(p);
    if (HtmlListItem* item = Item(row)) {
      if (InCheckBox(*item, p)) {
        item->checked = !item->checked;
        SendNotify(HLN_CHECKCHANGED, row);
      }
      SendNotify(HLN_SELCHANGED, row);
      // A row that is part of the selection leaves it whole, so a menu command can apply to all
      // selected rows. Another button held at the same time also prevents the change.
      if (e->buttons() == Qt::RightButton && !item->selected) {
        ClearSelection();
        item->selected = 1;
      }
      focusIndex_ = row;
    } else {
      focusIndex_ = -1;
      SendNotify(HLN_SELCHANGED, -1);
    }
    viewport()->update();
  }
}

void CHTMLListCtrl::mouseMoveEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  // A drag needs a left press seen by this list and a focused row; when that ends, the drag state
  // and its cursor are dropped.
  if (!(e->buttons() & Qt::LeftButton) || !leftDown_ || focusIndex_ < 0) {
    if (dragging_) {
      dragging_ = false;
      viewport()->unsetCursor();
    }
    return;
  }
  // A move event without a real change of place must not count as a drag, or a plain click would
  // no longer reduce the selection.
  if (p == lastPoint_) return;
  lastPoint_ = p;
  dragging_ = true;
  const int row = HitTest(p);
  const HtmlListItem* item = Item(row);
  // Only a row that is not selected accepts the drop, the same test that mouseReleaseEvent makes.
  viewport()->setCursor(!item || item->selected ? Qt::ForbiddenCursor : Qt::DragMoveCursor);
  // Within 15 pixels of the upper or lower edge, each move also scrolls by one row.
  if (p.y() < 15) VScroll(LineUp);
  else if (p.y() > viewport()->height() - 15) VScroll(LineDown);
}

// Gathers the selected rows into one block, in their order, and puts it beside the target. If a
// selected row stood above the target, the block goes behind it: A B C D with A and B dropped on C
// gives C A B D. Otherwise it goes before it: D dropped on B gives A D B C.
void CHTMLListCtrl::MoveSelectedBlock(int target) {
  HtmlListItem* targetItem = Item(target);
  if (!targetItem || targetItem->selected) return;
  bool anyAbove = false;
  std::vector<std::unique_ptr<HtmlListItem>> block, rest;
  for (auto& row : rows_) {
    if (row->selected) {
      if (row->index < target) anyAbove = true;
      block.push_back(std::move(row));
    } else {
      rest.push_back(std::move(row));
    }
  }
  // The target is found by its address, as its index in rest differs from the old one; moving the
  // owning pointers leaves the items where they are.
  auto at = std::find_if(rest.begin(), rest.end(), [&](const auto& r) { return r.get() == targetItem; });
  if (anyAbove) ++at;
  const auto pos = at - rest.begin();
  rest.insert(rest.begin() + pos, std::make_move_iterator(block.begin()), std::make_move_iterator(block.end()));
  rows_ = std::move(rest);
  Renumber();
  focusIndex_ = targetItem->index;
  // The total height has not changed, so the scroll range can stay as it is.
  UpdateRects();
}

void CHTMLListCtrl::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const QPoint p = e->position().toPoint();
  const int row = HitTest(p);
  HtmlListItem* item = Item(row);
  if (dragging_) {
    if (item && !item->selected) {
      MoveSelectedBlock(row);
      // Called once order and indexes are final, so a derived list can read the new arrangement.
      OnRowsMoved();
    }
  } else if (pendingSingleSelection_ && item && item->selected) {
    ClearSelection();
    item->selected = 1;
  }
  dragging_ = false;
  pendingSingleSelection_ = false;
  leftDown_ = false;
  viewport()->unsetCursor();
  viewport()->update();
}

void CHTMLListCtrl::mouseDoubleClickEvent(QMouseEvent* e) {
  // Qt sends the second press of a double click here instead of to mousePressEvent, so it neither
  // toggles a check box nor starts a drag.
  if (e->button() != Qt::LeftButton) return;
  SendNotify(HLN_DBLCLK, HitTest(e->position().toPoint()));
}

// --- Scrolling ---

int CHTMLListCtrl::RowAtTop() const {
  // The first row with at least one pixel at or below the upper edge; one whose last pixel is at
  // -1 is already out of view.
  for (const auto& row : rows_)
    if (row->rect.bottom() >= 0) return row->index;
  return -1;
}

void CHTMLListCtrl::VScroll(ScrollCode code, int trackPos) {
  UpdateRects();
  const int pos = ScrollPos();
  const int limit = ScrollLimit();
  const int page = viewport()->height();
  switch (code) {
    case LineUp:
      if (pos > 0) {
        const HtmlListItem* top = Item(RowAtTop());
        // The step is the height of the row at the upper edge: from 50 with a row of 30 the
        // position becomes 20. At least 1 is taken, so a row of height 0 cannot hold the list
        // still.
        SetScrollPos(std::max(0, pos - (top ? std::max(1, top->height) : 1)));
      }
      break;
    case LineDown:
      if (pos < limit) {
        const HtmlListItem* top = Item(RowAtTop());
        // Limited to the distance that is left, so the end is reached exactly.
        SetScrollPos(pos + std::min(top ? std::max(1, top->height) : 1, limit - pos));
      }
      break;
    case PageUp:
      if (pos > 0) {
        if (pos <= page) {
          SetScrollPos(0);
        } else {
          // The row one page above the view ends at the top edge.
          int bottom = 0;
          for (const auto& row : rows_)
            if (row->rect.top() <= -page && row->rect.bottom() + 1 > -page) bottom = row->rect.bottom() + 1;
          // bottom is negative for a row above the view. With a page of 100 and a position of 250,
          // a row ending at -90 gives 160, and the row after it comes first. A 0 means that no row
          // crosses that line, or that it ends right at the upper edge; then a whole page is
          // taken.
          SetScrollPos(bottom != 0 ? pos + bottom : pos - page);
        }
      }
      break;
    case PageDown:
      if (pos < limit) {
        if (limit - pos > page) {
          int cutTop = 0;
          for (const auto& row : rows_)
            if (row->rect.top() < page && row->rect.bottom() + 1 > page) cutTop = row->rect.top();
          // The row cut by the lower edge becomes the first one: if it starts at 80 in a page of
          // 100, the step is 80. When no row is cut, or the cut row already starts at or above the
          // upper edge, the step is a whole page, or the list would not advance.
          SetScrollPos(pos + (cutTop > 0 ? cutTop : page));
        } else {
          SetScrollPos(limit);
        }
      }
      break;
    case ThumbPosition:
    case ThumbTrack: SetScrollPos(trackPos); break;
  }
  viewport()->update();
}

void CHTMLListCtrl::wheelEvent(QWheelEvent* e) {
  const int delta = e->angleDelta().y();
  // Each event moves 40 pixels whatever the size of delta; a purely sideways turn moves nothing.
  if (delta < 0) SetScrollPos(std::min(ScrollLimit(), ScrollPos() + 40));
  else if (delta > 0) SetScrollPos(std::max(0, ScrollPos() - 40));
  viewport()->update();
  // Accepted even at either end, so the wheel does not go on to scroll a parent widget.
  e->accept();
}

void CHTMLListCtrl::EnsureVisible(int index) {
  HtmlListItem* item = Item(index);
  if (!item) return;
  UpdateRects();
  // Moves no further than needed: a row above the view is brought to the upper edge, one below it
  // to the lower edge, and a row in full view causes no scrolling.
  if (item->rect.top() < 0) SetScrollPos(ScrollPos() + item->rect.top());
  else if (item->rect.bottom() + 1 > viewport()->height())
    SetScrollPos(ScrollPos() + item->rect.bottom() + 1 - viewport()->height());
  viewport()->update();
}

// --- Keys and focus ---

void CHTMLListCtrl::keyPressEvent(QKeyEvent* e) {
  const int count = static_cast<int>(rows_.size());
  switch (e->key()) {
    case Qt::Key_Up:
      if (count == 0) break;
      // With no focus yet, Up starts at the first row and Down at the last. The arrows move only
      // the focus; the selected rows stay as they are, although HLN_SELCHANGED is sent.
      focusIndex_ = focusIndex_ < 0 ? 0 : std::max(0, focusIndex_ - 1);
      EnsureVisible(focusIndex_);
      SendNotify(HLN_SELCHANGED, focusIndex_);
      break;
    case Qt::Key_Down:
      if (count == 0) break;
      focusIndex_ = focusIndex_ < 0 ? count - 1 : std::min(count - 1, focusIndex_ + 1);
      EnsureVisible(focusIndex_);
      SendNotify(HLN_SELCHANGED, focusIndex_);
      break;
    case Qt::Key_Space:
      if ((extendedStyle_ & HLS_CHECKBOXES) && Item(focusIndex_)) {
        Item(focusIndex_)->checked = !Item(focusIndex_)->checked;
        SendNotify(HLN_CHECKCHANGED, focusIndex_);
      }
      break;
    // Keys not handled here go to the scroll area, and the repaint below is skipped.
    default: QAbstractScrollArea::keyPressEvent(e); return;
  }
  viewport()->update();
}

void CHTMLListCtrl::focusInEvent(QFocusEvent* e) {
  // DrawItem shows the dotted frame only while this is set, hence the repaint on both gaining and
  // losing focus.
  hasFocus_ = true;
  viewport()->update();
  QAbstractScrollArea::focusInEvent(e);
}

void CHTMLListCtrl::focusOutEvent(QFocusEvent* e) {
  hasFocus_ = false;
  viewport()->update();
  QAbstractScrollArea::focusOutEvent(e);
}

}  // namespace sniffer
