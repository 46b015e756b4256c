// CPlaylistCtrl: the main dialog's list of local media files to play. It keeps its entries in the
// file "playlist.dat" (written after every change), starts playback in the player panel and marks
// the row being played.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sniffer/controls/HtmlListCtrl.h"

namespace sniffer {

struct PlaylistEntry {
  std::string path;
  int32_t size = 0;        // bytes
  int32_t modified = 0;    // seconds since 1970-01-01 UTC
  uint8_t unplayable = 0;  // 1 when the file holds 13 bytes or fewer
};

// Images of the playlist's rows (indexes into the lists' image list).
constexpr int kPlaylistImage = 2;
constexpr int kPlaylistUnplayableImage = 3;
constexpr int kPlaylistPlayingImage = 4;

// An entry for a file on disk: its size, modification time and whether it is too short to play.
PlaylistEntry MakePlaylistEntry(const std::string& path);
// The bytes of "playlist.dat" for these entries, and the entries read back from such bytes.
// Reading stops at the first damaged entry; ok tells whether everything was read.
std::string EncodePlaylist(const std::vector<PlaylistEntry>& entries);
std::vector<PlaylistEntry> DecodePlaylist(const std::string& bytes, bool* ok = nullptr);
// Whether the player can play a file: an FLV, MP4 or MP3 file of more than 13 bytes.
bool IsPlayableMediaFile(const std::string& path);

class CPlaylistCtrl : public CHTMLListCtrl {
  Q_OBJECT
 public:
  explicit CPlaylistCtrl(QWidget* parent = nullptr);
  ~CPlaylistCtrl() override;

  // Where the list is kept; every change is written there.
  void SetPlaylistPath(const std::string& path) { path_ = path; }
  const std::string& PlaylistPath() const { return path_; }
  // Plays a file in the player panel (which shows itself when hidden).
  void SetPlayer(std::function<void(const std::string& path)> play) { play_ = std::move(play); }

  int AddItem(int position, const PlaylistEntry& entry, int image, int kind = HLK_HTML);
  // Adds a file with the image its entry calls for; the row.
  int AddFile(const std::string& path);
  bool SavePlaylist(const std::string& path) const;
  bool SavePlaylist() const { return !path_.empty() && SavePlaylist(path_); }
  // Replaces the rows by the entries of the file; false when it is missing or damaged (the entries
  // before the damage are kept).
  bool LoadPlaylist(const std::string& path);
  const PlaylistEntry* Entry(int row) const;
  std::vector<PlaylistEntry> Entries() const;
  void PlayItem(int row);
  int PlayingRow() const;

  QMenu* BuildContextMenu(const QPoint& point) override;
  void OnCommand(int id) override;

 signals:
  // WM_COMMAND to the main dialog (the add-files command 1003).
  void ParentCommand(int id);

 protected:
  void FreeItemData(HtmlListItem& item) override;
  void OnRowsMoved() override;
  void DrawItem(QPainter& dc, const QRect& rect, const HtmlListItem& item, bool isFocus, bool isSelected) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  static std::string RowText(const std::string& shownPath, int32_t size);
  void DeleteSelectedAsked();
  void CleanAllAsked();

  std::string path_;
  std::function<void(const std::string&)> play_;
  const PlaylistEntry* playing_ = nullptr;
};

// The "Play URL" dialog: OK only while the URL field (1082) is not empty.
class CPlayUrlDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CPlayUrlDlg(QWidget* parent = nullptr);
  std::string Url() const { return edit_->text().toStdString(); }
  QLineEdit* UrlField() const { return edit_; }
  QPushButton* OkButton() const { return ok_; }

 private:
  QLineEdit* edit_;
  QPushButton* ok_;
};
// Asks for a URL; empty when cancelled.
std::string AskPlayUrl(QWidget* parent);

}  // namespace sniffer
