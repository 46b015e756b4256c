#include "sniffer/controls/PlaylistCtrl.h"

#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/UiHooks.h"
#include "sniffer/controls/SkinControls.h"
#include "sniffer/core/SnifferTexts.h"

namespace sniffer {

// --- The file -----------------------------------------------------------------------------

namespace {

void Put16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
uint32_t Get16(const std::string& in, size_t at) {
  return static_cast<uint8_t>(in[at]) | (static_cast<uint8_t>(in[at + 1]) << 8);
}
uint32_t Get32(const std::string& in, size_t at) { return Get16(in, at) | (Get16(in, at + 2) << 16); }

// Entry: length (path length + 11), unplayable, size, modification time, path length, path.
constexpr size_t kEntryFixed = 11;
// The longest path an entry can hold (its length field is 16 bits).
constexpr size_t kMaxPath = 0xFFFF - kEntryFixed;

}  // namespace

std::string EncodePlaylist(const std::vector<PlaylistEntry>& entries) {
  std::string out(4, '\0');
  for (const PlaylistEntry& e : entries) {
    const std::string path = e.path.substr(0, kMaxPath);
    Put16(out, static_cast<uint32_t>(path.size() + kEntryFixed));
    out.push_back(static_cast<char>(e.unplayable));
    Put32(out, static_cast<uint32_t>(e.size));
    Put32(out, static_cast<uint32_t>(e.modified));
    Put16(out, static_cast<uint32_t>(path.size()));
    out += path;
  }
  // The total is written last.
  std::string total;
  Put32(total, static_cast<uint32_t>(out.size()));
  out.replace(0, 4, total);
  return out;
}

std::vector<PlaylistEntry> DecodePlaylist(const std::string& bytes, bool* ok) {
  std::vector<PlaylistEntry> entries;
  bool good = bytes.size() >= 4 && Get32(bytes, 0) == bytes.size();
  const size_t end = bytes.size();
  size_t at = 4;
  while (good && at < end) {
    if (end - at < 2 + kEntryFixed) {
      good = false;
      break;
    }
    const size_t length = Get16(bytes, at);
    if (length < kEntryFixed || end - at - 2 < length) {
      good = false;
      break;
    }
    PlaylistEntry e;
    e.unplayable = static_cast<uint8_t>(bytes[at + 2]);
    e.size = static_cast<int32_t>(Get32(bytes, at + 3));
    e.modified = static_cast<int32_t>(Get32(bytes, at + 7));
    const size_t pathLength = Get16(bytes, at + 11);
    if (pathLength != length - kEntryFixed || e.unplayable > 1) {
      good = false;
      break;
    }
    e.path = bytes.substr(at + 13, pathLength);
    entries.push_back(std::move(e));
    at += 2 + length;
  }
  if (ok) *ok = good;
  return entries;
}

PlaylistEntry MakePlaylistEntry(const std::string& path) {
  PlaylistEntry e;
  e.path = path;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    e.size = static_cast<int32_t>(std::min<int64_t>(st.st_size, INT32_MAX));
    e.modified = static_cast<int32_t>(st.st_mtime);
  }
  e.unplayable = st.st_size <= 13 ? 1 : 0;
  return e;
}

bool IsPlayableMediaFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  unsigned char h[14] = {};
  in.read(reinterpret_cast<char*>(h), sizeof h);
  if (in.gcount() < static_cast<std::streamsize>(sizeof h)) return false;  // 13 bytes or fewer
  if (h[0] == 'F' && h[1] == 'L' && h[2] == 'V') return true;
  if (std::memcmp(h + 4, "ftyp", 4) == 0) return true;
  if (h[0] == 'I' && h[1] == 'D' && h[2] == '3') return true;
  if (h[0] == 0xFF && (h[1] & 0xE0) == 0xE0) return true;  // an MPEG audio frame
  return false;
}

// --- The list -----------------------------------------------------------------------------

CPlaylistCtrl::CPlaylistCtrl(QWidget* parent) : CHTMLListCtrl(parent) {}

CPlaylistCtrl::~CPlaylistCtrl() {
  for (int i = 0; i < GetItemCount(); ++i) FreeItemData(*Item(i));
}

void CPlaylistCtrl::FreeItemData(HtmlListItem& item) {
  auto* entry = reinterpret_cast<PlaylistEntry*>(item.data);
  if (entry && entry == playing_) playing_ = nullptr;
  delete entry;
  item.data = 0;
}

std::string CPlaylistCtrl::RowText(const std::string& shownPath, int32_t size) {
  return "<b>File:</b> " + shownPath + "<br>\t\t\t\t\t<b>Size:</b> " + FormatSize(size);
}

int CPlaylistCtrl::AddItem(int position, const PlaylistEntry& entry, int image, int kind) {
  const int before = GetItemCount();
  InsertItem(position, RowText(entry.path, entry.size), image, kind, 0);
  const int row = (position >= 0 && position < before) ? position : before;
  SetItemData(row, reinterpret_cast<uintptr_t>(new PlaylistEntry(entry)));
  return row;
}

int CPlaylistCtrl::AddFile(const std::string& path) {
  const PlaylistEntry e = MakePlaylistEntry(path);
  return AddItem(-1, e, e.unplayable ? kPlaylistUnplayableImage : kPlaylistImage);
}

const PlaylistEntry* CPlaylistCtrl::Entry(int row) const {
  return reinterpret_cast<const PlaylistEntry*>(GetItemData(row));
}

std::vector<PlaylistEntry> CPlaylistCtrl::Entries() const {
  std::vector<PlaylistEntry> entries;
  for (int i = 0; i < GetItemCount(); ++i)
    if (const PlaylistEntry* e = Entry(i)) entries.push_back(*e);
  return entries;
}

bool CPlaylistCtrl::SavePlaylist(const std::string& path) const {
  // A new file beside the old one, renamed over it once complete: a failed write leaves the old
  // file as it was.
  const std::string bytes = EncodePlaylist(Entries());
  const std::string temp = path + ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      out.close();
      ::unlink(temp.c_str());
      return false;
    }
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

bool CPlaylistCtrl::LoadPlaylist(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  bool ok = false;
  const std::vector<PlaylistEntry> entries = DecodePlaylist(bytes, &ok);
  DeleteAllItems();
  for (const PlaylistEntry& e : entries) AddItem(-1, e, e.unplayable ? kPlaylistUnplayableImage : kPlaylistImage);
  return ok;
}

int CPlaylistCtrl::PlayingRow() const {
  for (int i = 0; i < GetItemCount(); ++i)
    if (playing_ && Entry(i) == playing_) return i;
  return -1;
}

void CPlaylistCtrl::PlayItem(int row) {
  const PlaylistEntry* entry = Entry(row);
  if (!entry || entry->unplayable) return;
  if (!IsPlayableMediaFile(entry->path)) {
    MessageBox(0, "The file is not flv file, failed to play.", "", MB_OK);
    return;
  }
  if (play_) play_(entry->path);
  const int before = PlayingRow();
  if (before >= 0) SetItemImage(before, kPlaylistImage);
  playing_ = entry;
  SetItemImage(row, kPlaylistPlayingImage);
}

void CPlaylistCtrl::OnRowsMoved() { SavePlaylist(); }

void CPlaylistCtrl::DrawItem(QPainter& dc, const QRect& rect, const HtmlListItem& item, bool isFocus, bool isSelected) {
  const PlaylistEntry* entry = reinterpret_cast<const PlaylistEntry*>(item.data);
  if (!entry || entry->path.size() <= 35) {
    CHTMLListCtrl::DrawItem(dc, rect, item, isFocus, isSelected);
    return;
  }
  // A long path is shown by its end.
  HtmlListItem shown = item;
  shown.text = RowText("..." + entry->path.substr(entry->path.size() - 32), entry->size);
  CHTMLListCtrl::DrawItem(dc, rect, shown, isFocus, isSelected);
}

QMenu* CPlaylistCtrl::BuildContextMenu(const QPoint& point) {
  const bool onRow = HitTest(point) >= 0;
  QMenu* menu = CommandMenu({
      {ID_PL_PLAY, "Play the file"},          {ID_PL_OPEN_FOLDER, "Open Folder"},
      {ID_PL_ADD_FILES, "Add Files"},         {ID_PL_DELETE, "Delete Selected Files"},
      {ID_PL_CLEAN, "Clean all items"},
  });
  for (QAction* a : menu->actions()) {
    const int id = a->data().toInt();
    if (id == ID_PL_PLAY || id == ID_PL_OPEN_FOLDER || id == ID_PL_DELETE) a->setEnabled(onRow);
  }
  return menu;
}

void CPlaylistCtrl::DeleteSelectedAsked() {
  if (GetSelectedCount() == 0) return;
  if (MessageBox(0, "Delete these?", "Playlist", MB_ICONWARNING | MB_YESNO) != IDYES) return;
  DeleteSelectedItems();  // frees the entries; the playing mark goes with its row
  SavePlaylist();
}

void CPlaylistCtrl::CleanAllAsked() {
  if (MessageBox(0, "Clean all?", "Playlist", MB_ICONWARNING | MB_YESNO) != IDYES) return;
  DeleteAllItems();
  playing_ = nullptr;
  SavePlaylist();
}

void CPlaylistCtrl::OnCommand(int id) {
  switch (id) {
    case ID_PL_PLAY: PlayItem(GetFocusItem()); break;
    case ID_PL_OPEN_FOLDER:
      if (const PlaylistEntry* e = Entry(GetFocusItem())) {
        const size_t slash = e->path.rfind('/');
        if (slash != std::string::npos) OpenWithShell(FileUrl(e->path.substr(0, slash + 1)));
      }
      break;
    case ID_PL_ADD_FILES: emit ParentCommand(ID_MAIN_ADD_FILES); break;
    case ID_PL_DELETE: DeleteSelectedAsked(); break;
    case ID_PL_CLEAN: CleanAllAsked(); break;
    default: break;
  }
}

void CPlaylistCtrl::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) PlayItem(HitTest(e->position().toPoint()));
  CHTMLListCtrl::mouseDoubleClickEvent(e);
}

void CPlaylistCtrl::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Delete) {
    DeleteSelectedAsked();
    return;
  }
  if (e->key() == Qt::Key_A && (e->modifiers() & Qt::ControlModifier)) {
    SelectRange(0, GetItemCount() - 1, 1);
    return;
  }
  CHTMLListCtrl::keyPressEvent(e);
}

// --- Play URL -----------------------------------------------------------------------------

CPlayUrlDlg::CPlayUrlDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Play URL"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Enter URL"), this));
  edit_ = new QLineEdit(this);
  edit_->setObjectName(QStringLiteral("1082"));
  edit_->setMinimumWidth(320);
  layout->addWidget(edit_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  ok_->setText(QStringLiteral("OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
  ok_->setEnabled(false);
  connect(edit_, &QLineEdit::textChanged, ok_, [this](const QString& t) { ok_->setEnabled(!t.isEmpty()); });
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

std::string AskPlayUrl(QWidget* parent) {
  CPlayUrlDlg dlg(parent);
  return dlg.exec() == QDialog::Accepted ? dlg.Url() : std::string();
}

}  // namespace sniffer
