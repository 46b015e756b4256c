/*
 * Adds, edits and deletes download categories. Records are addressed by a 1-based position in
 * FileCategories, while parent links use the category id, so the two must not be mixed up. The
 * edit dialog suggests a folder from the parent's folder and the typed name until the user changes
 * the folder, then checks the input, creates the folder and stores the record. Deletion sets a
 * mark on the records instead of removing them, which keeps positions stable, and changes are
 * saved by way of SavePending.
 */
#include "app/ui/dialogs/UCategoryWin.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <functional>
#include <set>

#include "app/core/Categories.h"
#include "app/core/InterfaceTexts.h"
#include "app/core/Settings.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/core/TaskView.h"
#include "app/ui/dialogs/DialogButtons.h"
#include "platform/Files.h"
#include "platform/Strings.h"
#include "platform/UiHooks.h"

TCategoryWin* CategoryWin = nullptr;
TDeleteCategoriesWin* DeleteCategoriesWin = nullptr;

namespace {

// Turns a position into its record, or null when there is none, so callers must test the result.
// The pointer leads into FileCategories and should not be used after that list has grown.
const VKFileCategory* RecordAt(int position) {
  if (position <= 0 || position > CategoryCount) return nullptr;
  return &FileCategories[position - 1];
}

// An empty text becomes "/"; callers for which a blank must stay blank test for it first.
std::string WithTrailingSlash(const std::string& s) {
  if (s.empty() || s.back() != '/') return s + "/";
  return s;
}

// The top folder of an absolute path ("/media" of "/media/x/"): what stands for the drive here.
std::string TopFolder(const std::string& path) {
  // The search starts at 1 to skip the leading slash. A path without a second slash, such as
  // "/media", is returned whole.
  const size_t next = path.find('/', 1);
  return next == std::string::npos ? path : path.substr(0, next);
}

}  // namespace

// --- TCategoryWin ------------------------------------------------------------------------------------

TCategoryWin::TCategoryWin(QWidget* parent) : QDialog(parent) {
  setObjectName("CategoryWin");
  setWindowTitle("Category");
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  LabelName = new QLabel("Name", this);
  LabelName->setObjectName("LabelName");
  CategoryName = new QLineEdit(this);
  CategoryName->setObjectName("CategoryName");
  LabelFolder = new QLabel("Folder", this);
  LabelFolder->setObjectName("LabelFolder");
  CategoryFolder = new QLineEdit(this);
  CategoryFolder->setObjectName("CategoryFolder");
  SpeedButton1 = new QToolButton(this);
  SpeedButton1->setObjectName("SpeedButton1");
  SpeedButton1->setText("...");
  grid->addWidget(LabelName, 0, 0);
  grid->addWidget(CategoryName, 0, 1, 1, 2);
  grid->addWidget(LabelFolder, 1, 0);
  grid->addWidget(CategoryFolder, 1, 1);
  grid->addWidget(SpeedButton1, 1, 2);
  // OkCancelRow supplies ButtOK and ButtCancel, so the tab order and the OK connection below have
  // to come after it.
  QHBoxLayout* buttons = OkCancelRow(this, ButtOK, ButtCancel);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  setTabOrder(CategoryName, CategoryFolder);
  setTabOrder(CategoryFolder, ButtOK);
  setTabOrder(ButtOK, ButtCancel);
  connect(CategoryName, &QLineEdit::textChanged, this, [this] { CategoryNameChange(); });
  connect(CategoryFolder, &QLineEdit::textChanged, this, [this] { CategoryFolderChange(); });
  connect(CategoryFolder, &QLineEdit::editingFinished, this, [this] { CategoryFolderExit(); });
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
  connect(ButtOK, &QPushButton::clicked, this, [this] { ButtOKClick(); });
  resize(420, 120);
}

void TCategoryWin::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

// Changes the folder box without counting as an edit by the user. setText emits textChanged before
// it returns, so the flag is up exactly while CategoryFolderChange runs.
void TCategoryWin::SetFolderText(const std::string& text) {
  settingFolder_ = true;
  CategoryFolder->setText(QString::fromStdString(text));
  settingFolder_ = false;
}

void TCategoryWin::FormShow() {
  if (!EditMode) {
    // Clearing can trigger CategoryNameChange with the BaseFolder of the last showing; the folder
    // text it writes is replaced just below, so keep this first.
    CategoryName->clear();
    const VKFileCategory* sel = RecordAt(SelectedPosition);
    // Without a parent that can hold categories the folder stays empty, and the empty BaseFolder
    // then keeps CategoryNameChange from suggesting one.
    if (!sel || sel->CategoryId < ciDownloaded)
      SetFolderText("");
    else
      SetFolderText(sel->FolderPath.empty() ? DefaultDownToPath : sel->FolderPath);
    CategoryName->setReadOnly(false);
    BaseFolder = CategoryFolder->text().toStdString();
    FolderEdited = false;
  } else if (const VKFileCategory* r = RecordAt(EditIndex)) {
    CategoryName->setText(QString::fromStdString(r->DisplayName));
    // The Downloaded category has a fixed name, and its folder lives in DefaultDownToPath rather
    // than in its record.
    const bool downloaded = r->CategoryId == ciDownloaded;
    CategoryName->setReadOnly(downloaded);
    SetFolderText(downloaded ? DefaultDownToPath : r->FolderPath);
  }
  CategoryName->setFocus();
}

// Keeps the suggested folder in step with the name while adding: with the base "/data/dl" the name
// "Music" gives "/data/dl/Music". It stops once the user has changed the folder, and does nothing
// when editing.
void TCategoryWin::CategoryNameChange() {
  if (EditMode || FolderEdited || BaseFolder.empty()) return;
  const std::string name = CategoryName->text().toStdString();
  SetFolderText(WithTrailingSlash(BaseFolder) + name);
  FolderEdited = false;
}

void TCategoryWin::CategoryFolderChange() {
  // textChanged also fires for texts set by the code, and the flag tells the two apart.
  if (!settingFolder_) FolderEdited = true;
}

void TCategoryWin::CategoryFolderExit() {
  const std::string f = Trim(CategoryFolder->text().toStdString());
  // A blank box stays blank; adding the slash would turn it into the root folder.
  SetFolderText(f.empty() ? f : WithTrailingSlash(f));
}

void TCategoryWin::SpeedButton1Click() {
  std::string start = Trim(CategoryFolder->text().toStdString());
  if (start.empty()) start = DefaultDownToPath;
  std::string folder = start;
  // folder goes in as the starting point and is read back as the choice. On false the box keeps
  // its text.
  if (!::BrowseForFolder(this, folder, TxtSelectFolder, "", 0x25)) return;
  SetFolderText(WithTrailingSlash(folder));
  // SetFolderText hides the change from CategoryFolderChange, so a chosen folder must be marked as
  // an edit here, or the next letter of the name would overwrite it.
  FolderEdited = true;
}

void TCategoryWin::ButtCancelClick() { reject(); }

// Qt does not support exceptions that leave a slot, so a failure in Accept ends here with a
// message and a closed dialog.
void TCategoryWin::ButtOKClick() {
  try {
    Accept();
  } catch (...) {
    ShowMessage("Error occured");
    reject();
  }
}

// Accepting, in order; a message ends the click with the window left open.
void TCategoryWin::Accept() {
  // 1. The folder box trimmed, with its trailing separator.
  std::string folder = WithTrailingSlash(Trim(CategoryFolder->text().toStdString()));
  SetFolderText(folder);
  // 2. A name.
  const std::string name = Trim(CategoryName->text().toStdString());
  if (name.empty()) {
    ShowMessage(TxtCategoryNameError);
    CategoryName->setFocus();
    return;
  }
  // 3. An absolute folder (the drive-letter rule of the folder on this platform).
  if (folder.size() < 2 || folder[0] != '/') {
    ShowMessage(TxtCategoryFolderError);
    CategoryFolder->setFocus();
    return;
  }
  // 4. Its top folder (the drive) exists.
  if (!DriveExists(folder)) {
    ShowMessage(TopFolder(folder) + " " + TxtDiskNotExist);
    CategoryFolder->setFocus();
    return;
  }
  // 5. The folder exists or is made.
  if (!DirectoryExists(folder) && !ForceDirectories(ExcludeTrailingPathDelimiter(folder))) {
    ShowMessage(TxtFailedCreateFolder + ": " + folder);
    return;
  }
  // 6. Stored only below a selected category of id 30 or more.
  const VKFileCategory* sel = RecordAt(SelectedPosition);
  // The dialog still closes as accepted here, with no record stored; a folder made in step 5
  // stays.
  if (!sel || sel->CategoryId < ciDownloaded) {
    accept();
    return;
  }
  // 7. The record worked on.
  int position = EditIndex;
  if (!EditMode) {
    VKFileCategory r;
    // The id is one above the highest in use, so it cannot match an existing category.
    r.CategoryId = MaxCategoryId() + 1;
    // sel is read before push_back, which may move the records it points into.
    r.ParentCategoryId = sel->CategoryId;
    FileCategories.push_back(r);
    // The new record is the last one, so its 1-based position is the count, which has to include
    // it by now.
    position = CategoryCount;
  }
  // Guards the edit path, where EditIndex may name no record.
  if (position <= 0 || position > CategoryCount) {
    accept();
    return;
  }
  // 8. Name and folder (Downloaded keeps its folder in the setting).
  VKFileCategory& r = FileCategories[position - 1];
  // Storing a record also makes it live again if it was marked as deleted.
  r.DeleteMark = 0;
  r.DisplayName = name;
  if (r.CategoryId == ciDownloaded)
    DefaultDownToPath = folder;
  else
    r.FolderPath = folder;
  SavePending = 1;
  // 9. The opener refills the category tree.
  accept();
}

// --- TDeleteCategoriesWin -------------------------------------------------------------------------

TDeleteCategoriesWin::TDeleteCategoriesWin(QWidget* parent) : QDialog(parent) {
  setObjectName("DeleteCategoriesWin");
  setWindowTitle("Delete categories");
  auto* layout = new QVBoxLayout(this);
  DeleteFileCount = new QLabel("Do you want to permanently delete the category and its sub-category?", this);
  DeleteFileCount->setObjectName("DeleteFileCount");
  chkDeleteFile = new QCheckBox("Delete local file(s) in those categories", this);
  chkDeleteFile->setObjectName("chkDeleteFile");
  chkDeleteFile->setChecked(false);
  QHBoxLayout* buttons = OkCancelRow(this, ButtOK, ButtCancel);
  layout->addWidget(DeleteFileCount);
  layout->addWidget(chkDeleteFile);
  layout->addLayout(buttons);
  connect(ButtOK, &QPushButton::clicked, this, [this] { ButtOKClick(); });
}

void TDeleteCategoriesWin::ButtOKClick() {
  DeleteCategoryTree(SelectedPosition, chkDeleteFile->isChecked());
  accept();
}

void TDeleteCategoriesWin::ButtCancelClick() { reject(); }

// Walks the tree depth first and returns positions, not ids, without the root's own. If 101 and
// 102 lie under 100, and 103 under 101, the order is 101, 103, 102 for records stored by id.
std::vector<int> GatherSubCategories(int position) {
  std::vector<int> out;
  const VKFileCategory* root = RecordAt(position);
  if (!root) return out;
  // The root's id is entered at the start, so a chain that leads back to it does not list it as
  // its own sub-category.
  std::set<int> seen{root->CategoryId};
  // A std::function, because the lambda has to call itself by name.
  std::function<void(int)> walk = [&](int parentId) {
    for (int p = 1; p <= CategoryCount; ++p) {
      const VKFileCategory& c = FileCategories[p - 1];
      // The walk does not descend into a skipped record, so whatever hangs below a marked category
      // is passed over too.
      if (c.DeleteMark != 0 || c.ParentCategoryId != parentId || c.CategoryId < ciFirstUser) continue;
      if (!seen.insert(c.CategoryId).second) continue;  // a broken parent chain must not loop
      out.push_back(p);
      walk(c.CategoryId);
    }
  };
  walk(root->CategoryId);
  return out;
}

void DeleteCategoryTree(int position, bool deleteFiles) {
  const VKFileCategory* root = RecordAt(position);
  // Built-in categories up to and including Downloaded are refused, and so is one already marked,
  // which makes a second call do nothing.
  if (!root || root->CategoryId <= ciDownloaded || root->DeleteMark != 0) return;
  DeleteCategoryTasks(position, deleteFiles);
  // The list is gathered before the first sub-category is marked, because the walk does not go
  // below marked records.
  CategoryDeleteList = GatherSubCategories(position);
  CategoryDeleteCount = static_cast<int32_t>(CategoryDeleteList.size());
  for (int p : CategoryDeleteList) {
    DeleteCategoryTasks(p, deleteFiles);
    // The sub-categories go with their category: a record left live would still be found by
    // its id (and its tasks' key) while no node shows it.
    FileCategories[p - 1].DeleteMark = 1;
    // The setting holds a category id as text. If it names a category that is going away, it falls
    // back to Downloaded.
    if (DefaultCategoryTree == std::to_string(FileCategories[p - 1].CategoryId)) DefaultCategoryTree = "30";
  }
  VKFileCategory& r = FileCategories[position - 1];
  // The root is marked last, after its tasks and sub-categories have been dealt with. The record
  // stays in the list, so other positions do not shift.
  r.DeleteMark = 1;
  if (DefaultCategoryTree == std::to_string(r.CategoryId)) DefaultCategoryTree = "30";
  SavePending = 1;
}
