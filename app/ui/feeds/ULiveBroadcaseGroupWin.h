// TLiveBroadcaseGroupWin ("Live Broadcast Group"): adds a group of broadcasts to the manager's tree
// or renames one and changes its memo.
#pragma once

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TLiveBroadcaseGroupWin : public QDialog {
  Q_OBJECT

 public:
  explicit TLiveBroadcaseGroupWin(QWidget* parent = nullptr);

  // Hand-over from the opener.
  uint8_t EditMode = 0;  // 0 add, 1 edit
  int EntryIndex = 0;    // edit mode: the 1-based entry edited
  // The manager tree's first selected node (its entry, 0 none; whether it is a favourites link)
  // and whether the tree has any node.
  int SelectedIndex = 0;
  bool SelectedIsLink = false;
  bool TreeHasNodes = true;
  // After OK in add mode: the new group's index, else 0.
  int AddedIndex = 0;

  void FormShow();
  // True when the entry was written and the dialog closed.
  bool ButtOKClick();
  void ButtCancelClick();
  // FormShow, then the modal loop; the dialog's result.
  int ShowModal();

  QLineEdit* LiveBroadcaseGroup = nullptr;
  QPlainTextEdit* LiveBroadcaseGroupMemo = nullptr;
  QLineEdit* LiveBroadcastURL = nullptr;
  QPushButton* ButtOK = nullptr;
  QPushButton* ButtCancel = nullptr;
};
