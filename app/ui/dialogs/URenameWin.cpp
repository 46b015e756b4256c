#include "app/ui/dialogs/URenameWin.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/core/TaskStore.h"
#include "platform/Strings.h"
#include "platform/UiHooks.h"

TRenameWin* RenameWin = nullptr;

const char* const RenameForbiddenMessage =
    "A file name cannot contain any of the following characters:\r\n\\ / : * ? \" < > |";

TRenameWin::TRenameWin(QWidget* parent) : QDialog(parent) {
  setObjectName("RenameWin");
  setWindowTitle("Rename ...");
  auto* layout = new QVBoxLayout(this);
  Label1 = new QLabel("Rename local file to", this);
  LocalFileName = new QLineEdit(this);
  LocalFileName->setObjectName("LocalFileName");
  ButtOK = new QPushButton("OK", this);
  ButtOK->setObjectName("ButtOK");
  ButtOK->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ButtOK);
  layout->addWidget(Label1);
  layout->addWidget(LocalFileName);
  layout->addLayout(buttons);
  connect(ButtOK, &QPushButton::clicked, this, [this] { ButtOKClick(); });
  resize(360, 110);
}

void TRenameWin::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

void TRenameWin::FormShow() {
  if (TaskIndex > 0 && ValidTaskIndex(TaskIndex))
    LocalFileName->setText(QString::fromStdString(Task(TaskIndex).LocalName));
}

void TRenameWin::ButtOKClick() {
  const std::string text = LocalFileName->text().toStdString();
  if (text.find_first_of("/\\:*?\"<>|") != std::string::npos) {
    ShowMessage(RenameForbiddenMessage);
    return;
  }
  if (TaskIndex > 0 && ValidTaskIndex(TaskIndex)) {
    Task(TaskIndex).LocalName = Trim(text);
    SavePending = 1;
  }
  accept();
}

void TRenameWin::done(int r) {
  TaskIndex = 0;
  QDialog::done(r);
}
