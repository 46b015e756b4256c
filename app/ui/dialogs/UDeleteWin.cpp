#include "app/ui/dialogs/UDeleteWin.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/core/ProgramStart.h"
#include "app/core/TaskView.h"
#include "app/ui/dialogs/DialogButtons.h"

TDeleteWin* DeleteWin = nullptr;

TDeleteWin::TDeleteWin(QWidget* parent) : QDialog(parent) {
  setObjectName("DeleteWin");
  setWindowTitle("Delete");
  auto* layout = new QVBoxLayout(this);
  DeleteFileCount = new QLabel("Do you want to permanently delete these items?", this);
  DeleteFileCount->setObjectName("DeleteFileCount");
  chkDeleteFile = new QCheckBox("Delete local file(s)", this);
  chkDeleteFile->setObjectName("chkDeleteFile");
  QHBoxLayout* buttons = OkCancelRow(this, ButtOK, ButtCancel);
  layout->addWidget(DeleteFileCount);
  layout->addWidget(chkDeleteFile);
  layout->addLayout(buttons);
  connect(ButtOK, &QPushButton::clicked, this, [this] { ButtOKClick(); });
  setFixedSize(376, 195);
}

void TDeleteWin::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

void TDeleteWin::FormShow() {
  ::ApplyLanguageToForm(this, "DeleteWin");
  Confirmed = false;
  DeleteLocalFiles = false;
  chkDeleteFile->setChecked(false);
}

void TDeleteWin::ButtOKClick() {
  Confirmed = true;
  DeleteLocalFiles = chkDeleteFile->isChecked();
  accept();
}

void TDeleteWin::ButtCancelClick() {
  Confirmed = false;
  reject();
}

void TDeleteWin::done(int r) {
  // The clipboard monitor is back on whichever way the window closes.
  ClipboardWatchEnabled = 1;
  QDialog::done(r);
}

bool TDeleteWin::Ask(bool& deleteFiles) {
  Confirmed = false;
  DeleteLocalFiles = false;
  exec();
  deleteFiles = Confirmed && DeleteLocalFiles;
  return Confirmed;
}
