// The language choice: lists the language files of the program folder by their display names
// and stores the chosen file's name for the next start.
#pragma once

#include <QDialog>
#include <QListWidget>
#include <QPushButton>

#include <string>
#include <vector>

class TSelectLanguageWin : public QDialog {
  Q_OBJECT
 public:
  explicit TSelectLanguageWin(QWidget* parent = nullptr);

  QListWidget* LanguageList = nullptr;
  QPushButton* ButtOK = nullptr;
  // The file names (without ".ini") in the order of the list.
  std::vector<std::string> LanguageFiles;

  void FormShow();
  void ButtOKClick();

 protected:
  void showEvent(QShowEvent* e) override;
};

extern TSelectLanguageWin* SelectLanguageWin;
