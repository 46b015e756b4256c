// The category dialogs of the category tree: TCategoryWin creates a sub-category of the selected
// category or edits the name and folder of the selected one; TDeleteCategoriesWin deletes the
// selected user category with all its sub-categories and marks their tasks deleted.
//
// Both work on the table in memory (FileCategories); the task list file keeps it. The opener
// sets SelectedPosition, the 1-based table position of the category selected in the tree, before
// each showing (0: none selected).
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <string>
#include <vector>

class TCategoryWin : public QDialog {
  Q_OBJECT
 public:
  explicit TCategoryWin(QWidget* parent = nullptr);

  QLabel* LabelName = nullptr;
  QLineEdit* CategoryName = nullptr;
  QLabel* LabelFolder = nullptr;
  QLineEdit* CategoryFolder = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  QPushButton* ButtOK = nullptr;
  QPushButton* ButtCancel = nullptr;

  // false: create a sub-category of the selected category; true: edit the record at EditIndex.
  bool EditMode = false;
  int32_t EditIndex = 0;
  // In create mode the folder box's text right after opening: the new folder is built on it.
  std::string BaseFolder;
  // True once the folder box was changed other than by the folder-follows-name rule.
  bool FolderEdited = false;
  int32_t SelectedPosition = 0;

  void FormShow();
  void CategoryNameChange();
  void CategoryFolderChange();
  void CategoryFolderExit();
  void SpeedButton1Click();
  void ButtOKClick();
  void ButtCancelClick();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void Accept();
  void SetFolderText(const std::string& text);
  bool settingFolder_ = false;
};

class TDeleteCategoriesWin : public QDialog {
  Q_OBJECT
 public:
  explicit TDeleteCategoriesWin(QWidget* parent = nullptr);

  QLabel* DeleteFileCount = nullptr;
  QCheckBox* chkDeleteFile = nullptr;  // unticked at creation; keeps its state between openings
  QPushButton* ButtOK = nullptr;
  QPushButton* ButtCancel = nullptr;

  int32_t SelectedPosition = 0;

  void ButtOKClick();
  void ButtCancelClick();
};

// The live sub-categories of the category at a 1-based table position, depth first: each child
// in table order (the order of the tree), that child's own sub-tree before the next sibling.
std::vector<int> GatherSubCategories(int position);
// Deletes the user category at the position with all its sub-categories: their tasks are marked
// deleted (with deleteFiles their local files go too), every one of the records is marked deleted
// and the add dialog's preset category falls back to Downloaded when it was one of them. Nothing
// happens for Downloaded and the fixed categories.
void DeleteCategoryTree(int position, bool deleteFiles);

extern TCategoryWin* CategoryWin;
extern TDeleteCategoriesWin* DeleteCategoriesWin;
