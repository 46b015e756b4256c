#include "app/ui/media/UMediaInfoWins.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/core/Mp3Tags.h"
#include "app/core/TaskStore.h"
#include "app/media/MediaInfo.h"
#include "platform/UiHooks.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

QPlainTextEdit* ReadOnlyMemo(QWidget* parent, const char* name) {
  auto* m = new QPlainTextEdit(parent);
  m->setObjectName(name);
  m->setReadOnly(true);
  return m;
}

}  // namespace

// --- Properties ---------------------------------------------------------------------------------

TMediaPropertiesWin::TMediaPropertiesWin(QWidget* parent) : QDialog(parent) {
  setObjectName("MediaPropertiesWin");
  setWindowTitle("Properties");
  auto* root = new QVBoxLayout(this);
  Memo = ReadOnlyMemo(this, "Memo");
  root->addWidget(Memo);
  ButtClose = new QPushButton("Close", this);
  ButtClose->setObjectName("ButtClose");
  root->addWidget(ButtClose, 0, Qt::AlignRight);
  connect(ButtClose, &QPushButton::clicked, this, &TMediaPropertiesWin::ButtCloseClick);
}

void TMediaPropertiesWin::showEvent(QShowEvent* e) {
  FormShow();
  QDialog::showEvent(e);
}

void TMediaPropertiesWin::FormShow() {
  Memo->setPlainText(ValidTaskIndex(TaskIndex) ? Q(MediaPropertiesText(Task(TaskIndex))) : QString());
}

void TMediaPropertiesWin::ButtCloseClick() { close(); }

// --- MP3 tag ------------------------------------------------------------------------------------

TMP3InfoWin::TMP3InfoWin(QWidget* parent) : QDialog(parent) {
  setObjectName("MP3InfoWin");
  setWindowTitle("MP3 Information");
  auto* root = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  auto edit = [&](const char* name, const char* label, int maxLength) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    if (maxLength > 0) e->setMaxLength(maxLength);
    form->addRow(label, e);
    return e;
  };
  // The field widths of an ID3v1.1 block.
  EditTitle = edit("EditTitle", "Title", 30);
  EditArtist = edit("EditArtist", "Artist", 30);
  EditAlbum = edit("EditAlbum", "Album", 30);
  EditYear = edit("EditYear", "Year", 4);
  EditComment = edit("EditComment", "Comment", 28);
  EditGenre = edit("EditGenre", "Genre", 3);
  EditTrack = edit("EditTrack", "Track", 3);
  root->addLayout(form);
  auto* buttons = new QHBoxLayout;
  Button1 = new QPushButton("Save", this);
  Button1->setObjectName("Button1");
  Button2 = new QPushButton("Close", this);
  Button2->setObjectName("Button2");
  buttons->addStretch();
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  root->addLayout(buttons);
  connect(Button1, &QPushButton::clicked, this, &TMP3InfoWin::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TMP3InfoWin::Button2Click);
}

void TMP3InfoWin::showEvent(QShowEvent* e) {
  FormShow();
  QDialog::showEvent(e);
}

void TMP3InfoWin::FormShow() {
  TMp3TagTexts tag;
  if (ValidTaskIndex(TaskIndex)) ReadMp3Tag(TaskIndex, TrackNo, tag);
  EditTitle->setText(Q(tag.Title));
  EditArtist->setText(Q(tag.Artist));
  EditAlbum->setText(Q(tag.Album));
  EditYear->setText(Q(tag.Year));
  EditComment->setText(Q(tag.Comment));
  EditGenre->setText(Q(tag.Genre));
  EditTrack->setText(Q(tag.Track));
}

void TMP3InfoWin::Button1Click() {
  const int r = WriteId3v1Tag(TaskIndex, TrackNo, S(EditTitle->text()), S(EditArtist->text()), S(EditAlbum->text()),
                              S(EditYear->text()), S(EditComment->text()), S(EditGenre->text()), S(EditTrack->text()));
  if (r == kTagWritten) {
    ShowMessage("Update MP3 ID3v1 information OK.");
    close();
  } else {
    ShowMessage("Update MP3 ID3v1 information Failed.");
  }
}

void TMP3InfoWin::Button2Click() { close(); }

// --- Split tracks -------------------------------------------------------------------------------

TMP3StreamsInfo::TMP3StreamsInfo(QWidget* parent) : QDialog(parent) {
  setObjectName("MP3StreamsInfo");
  auto* root = new QVBoxLayout(this);
  TrackList = new QTreeWidget(this);
  TrackList->setObjectName("TrackList");
  TrackList->setRootIsDecorated(false);
  TrackList->setHeaderLabels({"Title", "Size", "Folder", "File", "Index"});
  root->addWidget(TrackList);
}

void TMP3StreamsInfo::showEvent(QShowEvent* e) {
  FormShow();
  QDialog::showEvent(e);
}

void TMP3StreamsInfo::FormShow() {
  TrackList->clear();
  if (!ValidTaskIndex(TaskIndex)) return;
  const DownTaskInfo& t = Task(TaskIndex);
  setWindowTitle(Q(Mp3StreamsCaption(t)));
  for (const TMp3StreamRow& r : Mp3StreamRows(t))
    new QTreeWidgetItem(TrackList, {Q(r.Title), Q(r.Size), Q(r.Folder), Q(r.File), QString::number(r.TrackIndex)});
}

// --- File information ---------------------------------------------------------------------------

TViewFileInfoWin::TViewFileInfoWin(QWidget* parent) : QDialog(parent) {
  setObjectName("ViewFileInfoWin");
  setWindowTitle("File Information");
  auto* root = new QVBoxLayout(this);
  InfoMemo = ReadOnlyMemo(this, "InfoMemo");
  root->addWidget(InfoMemo);
}

void TViewFileInfoWin::showEvent(QShowEvent* e) {
  FormShow();
  QDialog::showEvent(e);
}

void TViewFileInfoWin::FormShow() {
  InfoMemo->setPlainText(ValidTaskIndex(TaskIndex) ? Q(TaskFileInfoText(Task(TaskIndex))) : QString());
}
