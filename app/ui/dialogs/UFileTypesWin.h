// The file-type list ("Automatically start downloading the following extensions:") and its row
// editor. The list lives only in the dialog: nothing fills, stores or reads it, and the options
// dialog keeps its "File Types ..." button disabled.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

class TAddFileTypeWin : public QDialog {
  Q_OBJECT
 public:
  explicit TAddFileTypeWin(QWidget* parent = nullptr);

  bool EditMode = false;  // false adds a row, true changes the selected row
  QTreeWidget* List = nullptr;  // the list the row goes to
  QLineEdit* MimetypeEdit = nullptr;
  QLineEdit* FileExtEdit = nullptr;
  QPushButton* ButtOK = nullptr;
  QPushButton* ButtCancel = nullptr;

  void ButtOKClick();
};

class TFileTypesWin : public QDialog {
  Q_OBJECT
 public:
  explicit TFileTypesWin(QWidget* parent = nullptr);

  QTreeWidget* FileTypeList = nullptr;  // columns "Extension", "Mimetype"
  QPushButton* Button1 = nullptr;       // OK
  QPushButton* Button2 = nullptr;       // Cancel
  QPushButton* Button3 = nullptr;       // Add
  QPushButton* Button4 = nullptr;       // Delete
  QPushButton* Button5 = nullptr;       // Edit
  TAddFileTypeWin* AddFileTypeWin = nullptr;

  void Button3Click();
  void Button4Click();
  void Button5Click();
};
