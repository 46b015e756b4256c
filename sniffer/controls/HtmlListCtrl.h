// CHTMLListCtrl: the sniffer's self-painted list of rows of varying height, each with an optional
// check box, an optional image and a text that is plain, a compacted path or a small HTML subset
// drawn by DrawHtmlText. It reports to the window that holds it only through its notification
// signal; the grabbing list and the playlist derive from it.
#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sniffer/controls/ControlMessages.h"

class QMenu;
class QPainter;

namespace sniffer {

// Draws text with the tags b/strong, br, em/i, font color=, p, sub, sup and u (names matched by
// prefix, without regard to case) into rect with the painter's font; with DT_CALCRECT it only
// measures and sets rect's right and bottom. length < 0 means the whole text. Returns the
// vertical offset of the last line; 0 for a null painter.
int DrawHtmlText(QPainter* dc, std::string_view text, int length, QRect* rect, unsigned format);

// Row kinds.
constexpr int HLK_HTML = 1;
constexpr int HLK_TEXT = 2;
constexpr int HLK_PATH = 3;

struct HtmlListItem {
  int index = 0;
  int height = 0;
  int kind = HLK_TEXT;
  std::string text;
  uintptr_t data = 0;
  QRect rect;        // at the last layout, in viewport coordinates
  int checked = 0;
  int fixedHeight = 0;
  int image = 0;
  int selected = 0;
};

// The notification record: the control's id, the code and the row it is about (-1 for none).
struct NmHtmlList {
  int controlId = 0;
  int code = 0;
  int row = -1;
  std::string text;
  uintptr_t data = 0;
  int checked = 0;
};

class CHTMLListCtrl : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit CHTMLListCtrl(QWidget* parent = nullptr);
  ~CHTMLListCtrl() override;

  // Stores the id and size (the window itself exists from construction). False without a parent
  // size to take.
  bool Create(const QRect& rect, QWidget* parent, int id);
  int ControlId() const { return controlId_; }

  int InsertItem(int position, const std::string& text, int image = 0, int kind = HLK_TEXT, int height = 0);
  void SetItemText(int index, const std::string& text, bool remeasure);
  std::string GetItemText(int index) const;
  bool DeleteItem(int index);
  void DeleteAllItems();
  void DeleteSelectedItems();
  int GetItemCount() const { return static_cast<int>(rows_.size()); }
  int GetSelectedCount() const;
  int GetItemSelected(int index) const;
  void SelectRange(int from, int to, int value);
  void ClearSelection();
  uintptr_t GetItemData(int index) const;
  void SetItemData(int index, uintptr_t data);
  int GetItemCheck(int index) const;
  void SetItemCheck(int index, int value);
  int GetItemImage(int index) const;
  void SetItemImage(int index, int image);
  int GetItemHeight(int index) const;
  QRect GetItemRect(int index) const;
  int GetFocusItem() const { return focusIndex_; }
  int HitTest(const QPoint& point) const;
  void SetExtendedStyle(unsigned style);
  unsigned GetExtendedStyle() const { return extendedStyle_; }
  void SetImageList(const QList<QPixmap>& images);
  int TotalHeight() const { return totalHeight_; }
  int ScrollPos() const;
  // One scroll step of the vertical bar (the SB_* behaviour); trackPos for the thumb codes.
  enum ScrollCode { LineUp, LineDown, PageUp, PageDown, ThumbPosition, ThumbTrack };
  void VScroll(ScrollCode code, int trackPos = 0);
  // Scrolls a row into view: aligned to the top when above the view, to the bottom when below.
  void EnsureVisible(int index);
  // The context menu for a point of the viewport (null: none) and the commands of its items.
  virtual QMenu* BuildContextMenu(const QPoint& point) { return nullptr; }
  virtual void OnCommand(int id) {}

  static QColor SelectedBack() { return QColor(127, 202, 254); }
  static QColor NormalBack() { return QColor(246, 246, 248); }
  const QFont& ListFont() const { return font_; }

 signals:
  // Sent (synchronously) for every notification; the record lives only during the call.
  void Notify(const sniffer::NmHtmlList& record);

 protected:
  // Paints one row; derived lists may draw their own.
  virtual void DrawItem(QPainter& dc, const QRect& rect, const HtmlListItem& item, bool isFocus, bool isSelected);
  // A row's caller data is going away (the row is deleted); derived lists free what they own.
  virtual void FreeItemData(HtmlListItem& item) {}
  // Selected rows were dragged to a new place.
  virtual void OnRowsMoved() {}
  void SendNotify(int code, int row);
  HtmlListItem* Item(int index) const;
  template <typename T>
  T Field(int index, T HtmlListItem::*field) const {
    const HtmlListItem* item = Item(index);
    return item ? item->*field : T();
  }
  // Sets a field that shows in the row and repaints the row.
  void SetShownField(int index, int HtmlListItem::*field, int value);
  // A menu of (command, text) items whose choice runs OnCommand.
  QMenu* CommandMenu(const std::vector<std::pair<int, const char*>>& items);
  void contextMenuEvent(QContextMenuEvent* e) override;
  void RelayoutAll();

  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  bool viewportEvent(QEvent* e) override;

 private:
  void Measure(HtmlListItem& item);
  void Renumber();
  void UpdateScrollInfo();
  void UpdateRects();
  void SetScrollPos(int pos);
  int ScrollLimit() const;
  int RowAtTop() const;
  bool InCheckBox(const HtmlListItem& item, const QPoint& p) const;
  void MoveSelectedBlock(int target);
  QSize ImageSize() const;

  std::vector<std::unique_ptr<HtmlListItem>> rows_;
  int controlId_ = 0;
  int totalHeight_ = 0;
  int focusIndex_ = -1;
  bool hasFocus_ = false;
  unsigned extendedStyle_ = 0;
  QFont font_;
  QPixmap checkImages_[2];
  QList<QPixmap> imageList_;
  bool adjustingScroll_ = false;
  // Dragging.
  QPoint lastPoint_;
  bool dragging_ = false;
  bool pendingSingleSelection_ = false;
  bool leftDown_ = false;
};

}  // namespace sniffer
