/*
 * Tests how categories are added, edited and deleted, both through the dialog and through
 * DeleteCategoryTree. Everything works on the global table FileCategories, where a category has a
 * lasting id and a 1-based position: CategoryIndexById turns the first into the second, and the
 * tests subtract 1 to index the vector. Deleting marks a row instead of removing it, so positions
 * taken earlier stay valid. The dialog needs its mode and selected position set before FormShow,
 * and stores its result in ButtOKClick.
 */
#include "app/ui/dialogs/UCategoryWin.h"

#include "app/core/InterfaceTexts.h"
#include "tests/ui_dialogs/DialogFixture.h"

namespace {

class CategoryWinTest : public dlgtest::DialogTest {
 protected:
  // A user category under parent; returns its 1-based position.
  int AddCategory(int id, int parent, const std::string& name) {
    VKFileCategory c;
    c.CategoryId = id;
    c.ParentCategoryId = parent;
    c.DisplayName = name;
    c.FolderPath = saveDir + name + "/";
    FileCategories.push_back(c);
    // The row was appended last and positions start at 1, so the count is also its position.
    return CategoryCount;
  }
  // Opens the dialog as the category menu does, types and presses OK.
  void Create(int selectedPosition, const std::string& name, const std::string* folder = nullptr) {
    TCategoryWin w;
    w.EditMode = false;
    w.EditIndex = 0;
    w.SelectedPosition = selectedPosition;
    w.FormShow();
    w.CategoryName->setText(QString::fromStdString(name));
    // The folder comes after the name, because changing the name rewrites a folder that has not
    // been edited yet.
    if (folder) w.CategoryFolder->setText(QString::fromStdString(*folder));
    w.ButtOKClick();
  }
};

TEST_F(CategoryWinTest, NewCategoriesTakeTheNextIdEvenAfterADelete) {
  const int downloaded = CategoryIndexById(ciDownloaded);
  // CategoryIndexById answers 0 for an unknown id, which would index the vector at -1 further
  // down.
  ASSERT_GT(downloaded, 0);
  Create(downloaded, "Music");
  const int first = CategoryIndexById(31);
  ASSERT_GT(first, 0);
  EXPECT_EQ(FileCategories[first - 1].ParentCategoryId, ciDownloaded);
  EXPECT_EQ(FileCategories[first - 1].DisplayName, "Music");
  // The folder followed the name: the default folder + the name, made on disk.
  EXPECT_EQ(FileCategories[first - 1].FolderPath, saveDir + "Music/");
  EXPECT_TRUE(DirectoryExists(saveDir + "Music"));

  // The deleted row keeps its id in the table, so 31 can no longer be looked up and the next
  // category still gets 32.
  DeleteCategoryTree(first, false);
  EXPECT_EQ(CategoryIndexById(31), 0);
  Create(downloaded, "Video");
  EXPECT_GT(CategoryIndexById(32), 0) << "ids are never reused";
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(CategoryWinTest, FolderStopsFollowingTheNameOnceTyped) {
  TCategoryWin w;
  w.SelectedPosition = CategoryIndexById(ciDownloaded);
  w.FormShow();
  EXPECT_EQ(w.BaseFolder, saveDir);
  w.CategoryName->setText("Mu");
  EXPECT_EQ(w.CategoryFolder->text().toStdString(), saveDir + "Mu");
  // The dialog filling in the folder by itself does not count as an edit; a text set from outside,
  // as below, does, and from then on the name no longer changes it.
  EXPECT_FALSE(w.FolderEdited);
  w.CategoryFolder->setText("/tmp/own/");
  EXPECT_TRUE(w.FolderEdited);
  w.CategoryName->setText("Music");
  EXPECT_EQ(w.CategoryFolder->text().toStdString(), "/tmp/own/");
}

TEST_F(CategoryWinTest, RefusedInputKeepsTheWindowAndTheTable) {
  // The name is judged without its spaces. A folder must be absolute, and its top folder must
  // exist: the message for the last case names only that first part of the path.
  struct Case {
    std::string name, folder, message;
  } cases[] = {
      {"  ", saveDir, TxtCategoryNameError},
      {"A", "", TxtCategoryFolderError},
      {"A", "relative/dir", TxtCategoryFolderError},
      {"A", "/no-such-top-folder-xyz/a", "/no-such-top-folder-xyz " + TxtDiskNotExist},
  };
  for (const Case& c : cases) {
    ui.Clear();
    const int before = CategoryCount;
    Create(CategoryIndexById(ciDownloaded), c.name, &c.folder);
    EXPECT_EQ(Boxes(), std::vector<std::string>{c.message}) << c.folder;
    EXPECT_EQ(CategoryCount, before);
  }
}

TEST_F(CategoryWinTest, BelowAFixedCategoryNothingIsStored) {
  const std::string folder = saveDir + "made/";
  const int before = CategoryCount;
  Create(CategoryIndexById(ciError), "X", &folder);
  // The refusal for a fixed parent comes after the folder checks, which is why the table is
  // unchanged while the folder exists.
  EXPECT_EQ(CategoryCount, before);
  EXPECT_TRUE(DirectoryExists(saveDir + "made")) << "the folder is still made by the checks";
}

TEST_F(CategoryWinTest, PropertiesOfDownloadedChangeTheDefaultFolder) {
  const int downloaded = CategoryIndexById(ciDownloaded);
  const std::string oldPath = FileCategories[downloaded - 1].FolderPath;
  TCategoryWin w;
  w.EditMode = true;
  w.EditIndex = downloaded;
  w.SelectedPosition = downloaded;
  w.FormShow();
  EXPECT_TRUE(w.CategoryName->isReadOnly());
  EXPECT_EQ(w.CategoryFolder->text().toStdString(), saveDir);
  w.CategoryFolder->setText(QString::fromStdString(saveDir + "other"));
  w.ButtOKClick();
  // The default folder is kept in DefaultDownToPath, with a closing slash added, and the
  // category's own FolderPath is left as it was.
  EXPECT_EQ(DefaultDownToPath, saveDir + "other/");
  EXPECT_EQ(FileCategories[downloaded - 1].FolderPath, oldPath);
}

TEST_F(CategoryWinTest, DeleteTakesTheWholeSubTreeAndLeavesNoOrphan) {
  // 31 { 32 { 33 }, 34 }, 35 stays.
  const int p31 = AddCategory(31, ciDownloaded, "a");
  // The rows go in out of id order: 34 stands before 33 in the table, so the expected 32, 33, 34
  // shows that a child's own children come before its next sibling.
  const int p35 = AddCategory(35, ciDownloaded, "keep");
  const int p32 = AddCategory(32, 31, "b");
  const int p34 = AddCategory(34, 31, "d");
  const int p33 = AddCategory(33, 32, "c");
  EXPECT_EQ(GatherSubCategories(p31), (std::vector<int>{p32, p33, p34})) << "depth first, table order";

  std::vector<int> tasks;
  for (const char* key : {"31", "32", "33", "34", "35"}) tasks.push_back(RawTask("http://h/x", key));
  WriteFile(saveDir + "c.bin", "x");
  // The file belongs to the task in 33, two levels below the deleted category.
  Task(tasks[2]).SaveDir = saveDir;
  Task(tasks[2]).LocalFile = saveDir + "c.bin";
  // The default category is inside the tree being deleted, so it has to fall back to "30".
  DefaultCategoryTree = "33";

  DeleteCategoryTree(p31, false);
  // The rows are still in the vector with their mark set, but a lookup by id passes over them.
  for (int p : {p31, p32, p33, p34}) {
    EXPECT_EQ(FileCategories[p - 1].DeleteMark, 1) << p;
    EXPECT_EQ(CategoryIndexById(FileCategories[p - 1].CategoryId), 0) << p;
  }
  EXPECT_EQ(FileCategories[p35 - 1].DeleteMark, 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Task(tasks[i]).State, tsDeleted) << i;
  EXPECT_EQ(Task(tasks[4]).State, tsStopped);
  EXPECT_EQ(DefaultCategoryTree, "30");
  EXPECT_TRUE(FileExists(saveDir + "c.bin")) << "the box was unticked";
  // Of the five tasks only the one in category 35 is left.
  EXPECT_EQ(UndeletedTaskCount, 1);
}

TEST_F(CategoryWinTest, DeleteNeverTouchesDownloadedOrFixedCategories) {
  const int tasks = RawTask("http://h/x", "30");
  // Passing true asks for the files to be deleted too; even so both categories stay and the task
  // in "30" keeps its state.
  for (int id : {ciDownloaded, ciError}) DeleteCategoryTree(CategoryIndexById(id), true);
  EXPECT_GT(CategoryIndexById(ciDownloaded), 0);
  EXPECT_GT(CategoryIndexById(ciError), 0);
  EXPECT_EQ(Task(tasks).State, tsStopped);
}

}  // namespace
