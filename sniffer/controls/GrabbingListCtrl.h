// CGrabbingListCtrl: the main dialog's list of captured streams, one HTML row per stream of the
// stream table. It writes the rows' texts from the streams' counters, forwards its menu commands
// to the main dialog as messages with the row, and opens a rebuilt file on double click.
// CStreamPropertiesDlg shows one stream's file, size and URL.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <cstdint>
#include <functional>
#include <string>

#include "sniffer/controls/HtmlListCtrl.h"

namespace sniffer {

// The item data of a row: kind 1 for a stream row, a reserved 0 and the 1-based stream index.
struct GrabItemRecord {
  int32_t kind = 1;
  int32_t reserved = 0;
  int32_t streamIndex = 0;
};
static_assert(sizeof(GrabItemRecord) == 12);

// What the list shows of one stream.
struct GrabStreamInfo {
  int state = 0;  // 1 capturing, 2 rebuilt, 6 stopped, 7 rebuilding, ...
  int64_t storedBytes = 0;
  int64_t expectedSize = 0;
  int64_t writtenBytes = 0;
  std::string title;        // shown when titleLength >= 1
  int titleLength = 0;
  std::string outputName;   // else this
  std::string outputFolder; // ends in "/": where the file is (or goes)
  std::string url;
  std::string ShownName() const { return titleLength >= 1 ? title : outputName; }
  std::string FullPath() const { return outputFolder + ShownName(); }
};
// Reads stream index (1-based) of the stream table; false when there is no such stream.
using StreamInfoSource = std::function<bool(int streamIndex, GrabStreamInfo& info)>;

class CGrabbingListCtrl : public CHTMLListCtrl {
  Q_OBJECT
 public:
  explicit CGrabbingListCtrl(QWidget* parent = nullptr);
  ~CGrabbingListCtrl() override;

  void SetStreamSource(StreamInfoSource source) { source_ = std::move(source); }
  int AddStreamItem(int position, const GrabItemRecord& record, int image = 0, int kind = HLK_HTML, int height = 0);
  void UpdateStreamItem(int row, int streamIndex);
  std::string StreamItemText(int streamIndex) const;
  // The record of a row, null for a row without one.
  const GrabItemRecord* RowRecord(int row) const;
  // Sizes as the list writes them: "%d", "%.2f K", "%.2f M", "%.2f G".
  static std::string SizeText(int64_t bytes);

  // The context menu for a point of the viewport (its actions carry the command ids as data).
  QMenu* BuildContextMenu(const QPoint& point) override;
  void OnCommand(int id) override;

 signals:
  // A message to the main dialog (sent: handled before this returns); wParam is 0, lParam the row.
  void ParentMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // Selected rows were dragged to a new place.
  void RowsMoved();

 protected:
  void FreeItemData(HtmlListItem& item) override;
  void OnRowsMoved() override { emit RowsMoved(); }
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  StreamInfoSource source_;
};

// Template 266, "Information": the stream's full path (1087), its expected size (1088, "%d")
// and its URL (1089), read-only, and "OK".
class CStreamPropertiesDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CStreamPropertiesDlg(const GrabStreamInfo& info, QWidget* parent = nullptr);
  QLineEdit* FileField = nullptr;  // 1087
  QLineEdit* SizeField = nullptr;  // 1088
  QLineEdit* UrlField = nullptr;   // 1089
};

}  // namespace sniffer
