/*
 * Lays out two small URL editors and checks the address when OK is clicked. The check gets the
 * trimmed text; on a refusal a message is shown, the focus returns to the address field and the
 * dialog stays open, otherwise accept closes it.
 */
#include "app/ui/dialogs/UUrlRowWins.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/core/InterfaceTexts.h"
#include "app/ui/adddlg/UrlListEdits.h"
#include "app/ui/dialogs/DialogButtons.h"
#include "platform/Strings.h"
#include "platform/UiHooks.h"

TMultiUrlDownloadUpdateWin::TMultiUrlDownloadUpdateWin(QWidget* parent) : QDialog(parent) {
  setObjectName("MultiUrlDownloadUpdateWin");
  setWindowTitle("Update");
  auto* form = new QFormLayout;
  Url = new QLineEdit(this);
  Url->setObjectName("Url");
  LocalFile = new QLineEdit(this);
  LocalFile->setObjectName("LocalFile");
  Memo = new QLineEdit(this);
  Memo->setObjectName("Memo");
  DownloadStreamFlag = new QComboBox(this);
  DownloadStreamFlag->setObjectName("DownloadStreamFlag");
  form->addRow("URL", Url);
  form->addRow("Stream", DownloadStreamFlag);
  form->addRow("Save as", LocalFile);
  form->addRow("Description", Memo);
  auto* top = new QVBoxLayout(this);
  top->addLayout(form);
  top->addLayout(OkCancelRow(this, ButtOK, ButtCancel));
  connect(ButtOK, &QPushButton::clicked, this, [this] { ButtOKClick(); });
}

void TMultiUrlDownloadUpdateWin::ButtOKClick() {
  // Only the tested copy is trimmed. The field keeps what was typed, so code that reads Url after
  // acceptance gets any outer blanks too.
  if (!RowEditorAcceptsUrl(Trim(Url->text().toStdString()))) {
    ShowMessage(TxtUrlError);
    Url->setFocus();
    return;
  }
  accept();
}

TMirrorURLWindow::TMirrorURLWindow(QWidget* parent) : QDialog(parent) {
  setObjectName("MirrorURLWindow");
  setWindowTitle("Mirror URL");
  URLEdit = new QLineEdit(this);
  URLEdit->setObjectName("URLEdit");
  ButtOK = new QPushButton("OK", this);
  ButtOK->setObjectName("ButtOK");
  ButtOK->setDefault(true);
  auto* form = new QFormLayout;
  form->addRow("URL", URLEdit);
  auto* top = new QVBoxLayout(this);
  top->addLayout(form);
  top->addWidget(ButtOK, 0, Qt::AlignRight);
  connect(ButtOK, &QPushButton::clicked, this, [this] { ButtOKClick(); });
  resize(420, 90);
}

void TMirrorURLWindow::ButtOKClick() {
  // CheckMirrorUrl answers with the message to show, and an empty string means the address passed.
  // Listed has to be filled before OK, because the duplicate test compares against it.
  const std::string message = CheckMirrorUrl(Trim(URLEdit->text().toStdString()), Listed);
  if (!message.empty()) {
    ShowMessage(message);
    URLEdit->setFocus();
    return;
  }
  accept();
}
