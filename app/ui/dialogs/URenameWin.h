// The rename dialog: edits the name, without folder, that a task's finished file gets.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

class TRenameWin : public QDialog {
  Q_OBJECT
 public:
  explicit TRenameWin(QWidget* parent = nullptr);

  QLabel* Label1 = nullptr;
  QLineEdit* LocalFileName = nullptr;
  QPushButton* ButtOK = nullptr;

  // 1-based index of the task edited; set before showing, 0 after closing.
  int32_t TaskIndex = 0;

  void FormShow();
  void ButtOKClick();

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;
};

// The message shown for a name with a character that file names cannot hold.
extern const char* const RenameForbiddenMessage;

extern TRenameWin* RenameWin;
