// TAddRssGroupWin ("Rss Feed Group"): creates a group of the RSS reader or edits one.
#pragma once

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TAddRssGroupWin : public QDialog {
  Q_OBJECT

 public:
  explicit TAddRssGroupWin(QWidget* parent = nullptr);

  bool EditMode = false;
  int ParentGroupId = 0;
  int RecordIndex = 0;
  // The record of the new group after OK, 0 otherwise.
  int AddedIndex = 0;

  // selectedRecord: the record of the tree's selected node, 0 when none is selected (the new
  // record then goes under the root).
  void FormShow(int selectedRecord);
  void ButtOKClick();

  QLineEdit* EditRssGroupName = nullptr;
  QPlainTextEdit* EditRssGroupComment = nullptr;
  QPushButton* ButtOK = nullptr;
  QPushButton* Button2 = nullptr;
};
