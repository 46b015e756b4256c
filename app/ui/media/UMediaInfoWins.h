// The media information windows of a task: its properties memo, its MP3 tag (with the ID3v1
// editor), the tracks of a split SHOUTcast recording and its file information. Each keeps the
// 1-based index of its task, set by the opener before it is shown.
#pragma once

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

class TMediaPropertiesWin : public QDialog {
  Q_OBJECT
 public:
  explicit TMediaPropertiesWin(QWidget* parent = nullptr);
  int TaskIndex = 0;
  void FormShow();
  void ButtCloseClick();
  QPlainTextEdit* Memo = nullptr;
  QPushButton* ButtClose = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
};

class TMP3InfoWin : public QDialog {
  Q_OBJECT
 public:
  explicit TMP3InfoWin(QWidget* parent = nullptr);
  int TaskIndex = 0;
  int TrackNo = 0;  // 0 the task's own file, else its split track (1-based)
  void FormShow();
  // Save: writes the edits as an ID3v1 tag; closes on success, stays open on failure.
  void Button1Click();
  void Button2Click();
  QLineEdit *EditTitle = nullptr, *EditArtist = nullptr, *EditAlbum = nullptr, *EditYear = nullptr,
            *EditComment = nullptr, *EditGenre = nullptr, *EditTrack = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
};

class TMP3StreamsInfo : public QDialog {
  Q_OBJECT
 public:
  explicit TMP3StreamsInfo(QWidget* parent = nullptr);
  int TaskIndex = 0;
  void FormShow();
  QTreeWidget* TrackList = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
};

class TViewFileInfoWin : public QDialog {
  Q_OBJECT
 public:
  explicit TViewFileInfoWin(QWidget* parent = nullptr);
  int TaskIndex = 0;
  void FormShow();
  QPlainTextEdit* InfoMemo = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
};
