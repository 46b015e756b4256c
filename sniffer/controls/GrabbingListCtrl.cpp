/*
 * Keeps one HTML row per stream, its text built from figures that the callback source_ supplies
 * afresh on each refresh. A row owns a heap copy of its GrabItemRecord, stored as an integer in
 * the base list's item data, and that copy ties the row to a stream when it is double-clicked.
 * Menu commands are not carried out here: OnCommand turns them into ParentMessage signals holding
 * a row number. The properties dialog is separate and copies its values once, when it is built.
 */
#include "sniffer/controls/GrabbingListCtrl.h"

#include <QContextMenuEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <cstdio>

#include "platform/UiHooks.h"
#include "sniffer/controls/SkinControls.h"

namespace sniffer {

namespace {
// Fills the "%s" places from left to right. The search resumes behind the text just put in, so a
// "%s" inside a file name stays plain text. Arguments left over when no place remains are ignored,
// which is why callers may pad with "".
std::string Format(const char* fmt, const std::string& a, const std::string& b, const std::string& c,
                   const std::string& d, const std::string& e, const std::string& f) {
  std::string out = fmt;
  const std::string* args[] = {&a, &b, &c, &d, &e, &f};
  size_t at = 0;
  for (const std::string* arg : args) {
    at = out.find("%s", at);
    if (at == std::string::npos) break;
    out.replace(at, 2, *arg);
    at += arg->size();
  }
  return out;
}
}  // namespace

CGrabbingListCtrl::CGrabbingListCtrl(QWidget* parent) : CHTMLListCtrl(parent) {}

CGrabbingListCtrl::~CGrabbingListCtrl() {
  // The records must go here, while the rows still exist: once the base destructor runs, a call to
  // FreeItemData no longer reaches this class.
  for (int i = 0; i < GetItemCount(); ++i) FreeItemData(*Item(i));
}

void CGrabbingListCtrl::FreeItemData(HtmlListItem& item) {
  delete reinterpret_cast<GrabItemRecord*>(item.data);
  // Cleared so that a second call deletes null, which does nothing.
  item.data = 0;
}

std::string CGrabbingListCtrl::SizeText(int64_t bytes) {
  char buf[64];
  // Each unit starts exactly at its power of 1024: 1023 gives "1023", 1536 gives "1.50 K" and
  // 1048576 gives "1.00 M".
  if (bytes < 1024) std::snprintf(buf, sizeof buf, "%d", static_cast<int>(bytes));
  else if (bytes < 1048576) std::snprintf(buf, sizeof buf, "%.2f K", bytes / 1024.0);
  else if (bytes < 1073741824) std::snprintf(buf, sizeof buf, "%.2f M", bytes / 1048576.0);
  else std::snprintf(buf, sizeof buf, "%.2f G", bytes / 1073741824.0);
  return buf;
}

int CGrabbingListCtrl::AddStreamItem(int position, const GrabItemRecord& record, int image, int kind, int height) {
  std::string name;
  GrabStreamInfo info;
  if (source_ && source_(record.streamIndex, info)) name = info.ShownName();
  const std::string text = Format("<b>%s </b>%s <b>%s </b>0     <b>%s </b>0B/S", "File:", name, "Grabbed:", "Rate:", "", "");
  const int before = GetItemCount();
  InsertItem(position, text, image, kind, height);
  // InsertItem returns the position as it was passed, even when it appends, so the real row is
  // worked out from the count taken before the insertion. With 3 rows, position -1 or 7 means row
  // 3.
  const int row = (position >= 0 && position < before) ? position : before;
  // The row gets its own copy, released through FreeItemData. A record of kind 3 is not stored, so
  // its row has nothing to link it to a stream.
  if (record.kind != 3) SetItemData(row, reinterpret_cast<uintptr_t>(new GrabItemRecord(record)));
  return row;
}

const GrabItemRecord* CGrabbingListCtrl::RowRecord(int row) const {
  return reinterpret_cast<const GrabItemRecord*>(GetItemData(row));
}

std::string CGrabbingListCtrl::StreamItemText(int streamIndex) const {
  GrabStreamInfo info;
  if (!source_ || !source_(streamIndex, info)) return std::string();
  std::string grabbed = SizeText(info.storedBytes);
  // Adds a percentage to the size already in grabbed. With 512000 of 1024000 bytes done, "500.00
  // K" becomes "500.00 K (50.00%)"; more than the expected size shows as 100.
  auto withPercent = [&](int64_t done) {
    double percent = info.expectedSize > 0 ? static_cast<double>(done) * 100 / info.expectedSize : 0;
    if (done > info.expectedSize) percent = 100;
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s (%0.2f%%)", grabbed.c_str(), percent);
    grabbed = buf;
  };
  // While rebuilding, the size shown is still the stored one but the percentage follows the bytes
  // written out. A rebuilt stream (2) gets no percentage, nor does one whose expected size is
  // unknown (0).
  if (info.state == 7) {
    if (info.expectedSize > 0) withPercent(info.writtenBytes);
  } else if (info.state != 2) {
    if (info.expectedSize > 0) withPercent(info.storedBytes);
  }
  return Format("<b>%s </b>%s <b>%s </b>%s  <b>%s </b>%s", "File:", info.ShownName(), "Grabbed:", grabbed, "Total:",
                SizeText(info.expectedSize));
}

void CGrabbingListCtrl::UpdateStreamItem(int row, int streamIndex) {
  if (streamIndex < 1) return;
  // The row keeps its height, so a frequent refresh repaints one row instead of laying out the
  // list. If the stream cannot be read, the row's text becomes empty.
  SetItemText(row, StreamItemText(streamIndex), false);
}

QMenu* CGrabbingListCtrl::BuildContextMenu(const QPoint& point) {
  const bool onRow = HitTest(point) >= 0;
  QMenu* menu = CommandMenu({
      {ID_GRAB_STOP, "Stop the grabbing item(s)"},   {ID_GRAB_DELETE, "Delete the selected item(s)"},
      {ID_GRAB_PROPERTIES, "Properties"},            {ID_GRAB_RENAME, "Rename Local File"},
      {ID_GRAB_ADD_TO_PLAYLIST, "Add to Playlist"}, {ID_GRAB_OPEN_FOLDER, "Open Containing Folder"},
  });
  for (QAction* a : menu->actions()) a->setEnabled(onRow);
  // One of the last two items goes. "Add to Playlist" stays: it is the way from a grabbed file
  // to the playlist and its player, while a rebuilt file's folder is also opened from the
  // playlist ("Open Folder"). Both commands are still handled.
  QAction* folder = menu->actions().at(5);
  // The index 5 above depends on the order of the entries in CommandMenu's list. Removing an
  // action does not destroy it, hence the delete.
  menu->removeAction(folder);
  delete folder;
  return menu;
}

void CGrabbingListCtrl::OnCommand(int id) {
  const int count = GetItemCount();
  auto eachSelected = [&](UINT message, bool ascending) {
    if (ascending) {
      for (int i = 0; i < count; ++i)
        if (GetItemSelected(i)) emit ParentMessage(message, 0, i);
    } else {
      // Runs from the bottom up so that a receiver may remove the row it is told about. With rows
      // 1 and 3 selected, removing 3 first leaves 1 valid; the other way round, old row 3 would
      // have become 2.
      for (int i = count - 1; i >= 0; --i)
        if (GetItemSelected(i)) emit ParentMessage(message, 0, i);
    }
  };
  switch (id) {
    case ID_GRAB_STOP: eachSelected(MSG_GRAB_STOP_ITEM, true); break;
    case ID_GRAB_DELETE: eachSelected(MSG_GRAB_DELETE_ITEM, false); break;
    case ID_GRAB_PROPERTIES: emit ParentMessage(MSG_GRAB_PROPERTIES, 0, GetFocusItem()); break;
    case ID_GRAB_RENAME: emit ParentMessage(MSG_GRAB_RENAME, 0, GetFocusItem()); break;
    case ID_GRAB_ADD_TO_PLAYLIST: eachSelected(MSG_GRAB_ADD_TO_PLAYLIST, true); break;
    case ID_GRAB_OPEN_FOLDER: emit ParentMessage(MSG_GRAB_OPEN_FOLDER, 0, GetFocusItem()); break;
    default: break;
  }
}

void CGrabbingListCtrl::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    const GrabItemRecord* record = RowRecord(HitTest(e->position().toPoint()));
    GrabStreamInfo info;
    if (record && record->streamIndex >= 1 && source_ && source_(record->streamIndex, info)) {
      // Streams still being captured, stopped or being rebuilt give a message, and a rebuilt one
      // is opened. Other states do nothing.
      if (info.state == 1 || info.state == 6 || info.state == 7) {
        MessageBox(0, "Cannot play the grabbing item.", "", MB_OK);
      } else if (info.state == 2) {
        OpenWithShell(FileUrl(info.FullPath()));
      }
    }
  }
  // Called in either case, so that HLN_DBLCLK still goes out.
  CHTMLListCtrl::mouseDoubleClickEvent(e);
}

// --- Stream properties ----------------------------------------------------------------------------

CStreamPropertiesDlg::CStreamPropertiesDlg(const GrabStreamInfo& info, QWidget* parent) : QDialog(parent) {
  setWindowTitle("Information");
  setObjectName("StreamPropertiesDlg");
  auto field = [this](const std::string& text, const char* name) {
    auto* e = new QLineEdit(QString::fromStdString(text), this);
    e->setObjectName(name);
    e->setReadOnly(true);
    // Shows the start of a long path or URL rather than its end.
    e->setCursorPosition(0);
    return e;
  };
  FileField = field(info.FullPath(), "File1087");
  char size[16];
  std::snprintf(size, sizeof size, "%d", static_cast<int>(info.expectedSize));
  SizeField = field(size, "Size1088");
  UrlField = field(info.url, "Url1089");
  auto* ok = new QPushButton("OK", this);
  auto* grid = new QGridLayout(this);
  int row = 0;
  for (auto [label, edit] : {std::pair{"File", FileField}, {"Size", SizeField}, {"URL", UrlField}}) {
    grid->addWidget(new QLabel(label, this), row, 0);
    // The row number goes up only here, after the label has used it, so label and field share a
    // row and the button lands below the last one.
    grid->addWidget(edit, row++, 1);
  }
  grid->addWidget(ok, row, 1, Qt::AlignRight);
  grid->setColumnMinimumWidth(1, 360);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace sniffer
