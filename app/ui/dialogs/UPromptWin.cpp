#include "app/ui/dialogs/UPromptWin.h"

#include <QVBoxLayout>

#include "platform/Process.h"

TPromptWin::TPromptWin(QWidget* parent) : QDialog(parent) {
  setObjectName("PromptWin");
  setWindowTitle("Prompt");
  auto* layout = new QVBoxLayout(this);
  PromptMemo = new QPlainTextEdit(this);
  PromptMemo->setObjectName("PromptMemo");
  PromptMemo->setReadOnly(true);
  ButtHelp = new QPushButton("Online Help", this);
  ButtHelp->setObjectName("ButtHelp");
  layout->addWidget(PromptMemo);
  layout->addWidget(ButtHelp, 0, Qt::AlignRight);
  connect(ButtHelp, &QPushButton::clicked, this, [this] { ButtHelpClick(); });
  resize(380, 160);
}

void TPromptWin::ButtHelpClick() {
  if (!HelpUrl.empty()) ShellOpen(HelpUrl);
}
