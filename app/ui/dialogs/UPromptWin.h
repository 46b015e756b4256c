// A message window with an "Online Help" button: the caller sets the text and the help page and
// shows it modally.
#pragma once

#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <string>

class TPromptWin : public QDialog {
  Q_OBJECT
 public:
  explicit TPromptWin(QWidget* parent = nullptr);

  QPlainTextEdit* PromptMemo = nullptr;
  QPushButton* ButtHelp = nullptr;
  std::string HelpUrl;

  // Opens HelpUrl in the desktop's browser (nothing when it is empty).
  void ButtHelpClick();
};
