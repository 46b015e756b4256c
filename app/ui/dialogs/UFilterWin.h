// The URL filter of the add dialog's URL-list page: host and extension check lists with their
// tri-state "Select All" boxes, specific strings and the six stream kinds. OK decides for each row
// whether it stays checked (Passes).
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <vector>

#include "app/ui/adddlg/UrlListEdits.h"

class TFilterWin : public QDialog {
  Q_OBJECT
 public:
  explicit TFilterWin(QWidget* parent = nullptr);

  // The rows of the list the filter works on (set by the opener), and the verdict of OK per row.
  std::vector<TUrlListRow> Rows;
  std::vector<bool> Passes;

  QListWidget* HostNameList = nullptr;
  QListWidget* FileExtentionList = nullptr;
  QCheckBox* HostNameSelectAll = nullptr;
  QCheckBox* FileExtentionSelectAll = nullptr;
  QCheckBox* CBoxSpecificStrings = nullptr;
  QPlainTextEdit* SpecificStringsList = nullptr;
  QListWidget* StreamsList = nullptr;
  QPushButton* ButtOK = nullptr;
  QPushButton* ButtCancel = nullptr;
  // Which list control last got the focus: 0 HostNameList, 1 HostNameSelectAll, 2
  // FileExtentionList, 3 FileExtentionSelectAll.
  int FocusMarker = -1;

  void FormShow();
  void HostNameSelectAllClick();
  void FileExtentionSelectAllClick();
  void HostNameListClickCheck();
  void FileExtentionListClickCheck();
  void ButtOKClick();
  // The choices as they stand.
  TUrlFilterChoice Choice() const;

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void SelectAll(QListWidget* list, QCheckBox* box);
  void ListChecked(QListWidget* list, QCheckBox* box);
  bool filling_ = false;
};
