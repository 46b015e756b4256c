// TAddRssFeedWin ("Rss Feed"): adds a feed to the RSS reader or changes a feed's address.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

class TAddRssFeedWin : public QDialog {
  Q_OBJECT

 public:
  explicit TAddRssFeedWin(QWidget* parent = nullptr);

  bool EditMode = false;
  int ParentGroupId = 0;
  int RecordIndex = 0;
  int AddedIndex = 0;

  void FormShow(int selectedRecord);
  void ButtOKClick();

  QLineEdit* EditRssFeedURL = nullptr;
  QPushButton* ButtOK = nullptr;
  QPushButton* ButtCancel = nullptr;
};
