// The delete confirmation: asks before tasks (or split MP3 stream files) are deleted and whether
// their local files go too. The box "Delete local file(s)" opens unticked every time, so that
// files are removed only when the user asks for it.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

class TDeleteWin : public QDialog {
  Q_OBJECT
 public:
  explicit TDeleteWin(QWidget* parent = nullptr);

  QLabel* DeleteFileCount = nullptr;
  QCheckBox* chkDeleteFile = nullptr;
  QPushButton* ButtOK = nullptr;
  QPushButton* ButtCancel = nullptr;

  bool Confirmed = false;
  bool DeleteLocalFiles = false;

  void FormShow();
  void ButtOKClick();
  void ButtCancelClick();
  // Shows the window modally; true when confirmed, deleteFiles then holds the box's state.
  bool Ask(bool& deleteFiles);

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;
};

extern TDeleteWin* DeleteWin;
