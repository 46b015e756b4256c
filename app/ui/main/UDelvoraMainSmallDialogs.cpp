// The main window's side of the task dialogs: the delete confirmation, rename, the category
// dialogs and find. Each dialog is made once, owned by the window, and lent to the commands
// through TaskCommandHooks; a hook a test installed before the window was made stays as it is.
#include <QMenu>
#include <QPointer>

#include "app/core/Categories.h"
#include "app/core/ProgramStart.h"
#include "app/core/TaskStore.h"
#include "app/core/WindowMessages.h"
#include "app/protocols/http/UpdateCheck.h"
#include "app/ui/main/MainWindowEngine.h"
#include "app/ui/dialogs/UAddPatchTasksWin.h"
#include "app/ui/dialogs/UBatchUpdateWin.h"
#include "app/ui/dialogs/UCategoryWin.h"
#include "app/ui/dialogs/UCheckNewVersionWin.h"
#include "app/ui/dialogs/UDeleteWin.h"
#include "app/ui/dialogs/UFindWin.h"
#include "app/ui/dialogs/URenameWin.h"
#include "app/ui/dialogs/USelectLanguageWin.h"
#include "app/ui/dialogs/UShutdownWin.h"
#include "app/ui/main/TaskCommands.h"
#include "app/ui/main/TaskListModel.h"
#include "app/ui/main/UDelvoraMain.h"

namespace {

// Makes the window's one instance of a dialog and clears the global when it goes.
template <class T>
T* MakeDialog(T*& global, QWidget* owner) {
  global = new T(owner);
  QObject::connect(global, &QObject::destroyed, [&global] { global = nullptr; });
  return global;
}

}  // namespace

void TDelvoramain::InstallSmallDialogHooks() {
  QPointer<TDeleteWin> del = MakeDialog(DeleteWin, this);
  QPointer<TRenameWin> rename = MakeDialog(RenameWin, this);
  QPointer<TCategoryWin> category = MakeDialog(CategoryWin, this);
  QPointer<TDeleteCategoriesWin> deleteCategories = MakeDialog(DeleteCategoriesWin, this);
  QPointer<TFindWin> find = MakeDialog(FindWin, this);
  QPointer<TDelvoramain> self(this);

  if (!TaskCommandHooks.ShowDeleteDialog)
    TaskCommandHooks.ShowDeleteDialog = [del](bool& deleteFiles) {
      deleteFiles = false;
      return del && del->Ask(deleteFiles);
    };
  if (!TaskCommandHooks.ShowCategoryDialog)
    TaskCommandHooks.ShowCategoryDialog = [category, self](bool edit, int index) {
      if (!category || !self) return;
      category->EditMode = edit;
      category->EditIndex = edit ? index : 0;
      category->SelectedPosition = self->FocusedCategoryPosition();
      category->exec();
    };
  if (!TaskCommandHooks.ShowDeleteCategoriesDialog)
    TaskCommandHooks.ShowDeleteCategoriesDialog = [deleteCategories, self] {
      if (!deleteCategories || !self) return;
      deleteCategories->SelectedPosition = self->FocusedCategoryPosition();
      if (deleteCategories->exec() == QDialog::Accepted) self->TaskListModel->Clear();
    };
  if (!TaskCommandHooks.ShowFindDialog)
    TaskCommandHooks.ShowFindDialog = [find](int page) {
      // The live-broadcast page searches its broadcasts with a search of its own.
      if (!find || page == 3) return;
      find->Mode = SelectedCategoryId;
      find->exec();
    };

  // Rename: the name the selected task's finished file gets.
  PMenuItemRename = PMenuPellory->addAction("Rename");
  PMenuItemRename->setObjectName("PMenuItemRename");
  connect(PMenuItemRename, &QAction::triggered, this, &TDelvoramain::PMenuItemRenameClick);
  JWBatchupdate = PMenuPellory->addAction("Update Batch URLs");
  JWBatchupdate->setObjectName("JWBatchupdate");
  connect(JWBatchupdate, &QAction::triggered, this, &TDelvoramain::JWBatchupdateClick);

  // The update window: the check's label, the found version, and the Help menu's command.
  QPointer<TCheckNewVersionWin> update = MakeDialog(CheckNewVersionWin, this);
  UpdateCheckLabel = [update](const std::string& text) {
    if (update) update->CheckInfoLabel->setText(QString::fromStdString(text));
  };
  engine_->Table().Register(WM_NEW_VERSION_FOUND, [update](WPARAM, LPARAM) -> LRESULT {
    if (update) update->NewVersionFound();
    return 0;
  });
  if (auto* help = qobject_cast<QMenu*>(Locale1->parent())) {
    MM_CheckNewVersion = help->addAction("Check New Version");
    MM_CheckNewVersion->setObjectName("MM_CheckNewVersion");
    connect(MM_CheckNewVersion, &QAction::triggered, this, [update] {
      if (update) update->exec();
    });
  }

  // All downloads done with "Shut Down When Done": the countdown.
  engine_->Table().Register(WM_SHOW_SHUTDOWN_WIN, [this](WPARAM, LPARAM) -> LRESULT {
    if (!ShutdownWin) MakeDialog(ShutdownWin, this);
    ShutdownWin->exec();
    return 0;
  });
  // The language choice, in the Help menu.
  QPointer<TSelectLanguageWin> language = MakeDialog(SelectLanguageWin, this);
  if (auto* help = qobject_cast<QMenu*>(Locale1->parent())) {
    Language1 = help->addAction("Language");
    Language1->setObjectName("Language1");
    connect(Language1, &QAction::triggered, this, [language] {
      if (language) language->exec();
    });
  }

  // Add batch: below Add in the File menu.
  if (auto* file = qobject_cast<QMenu*>(PMAddNewTask->parent())) {
    PMenuAddBatch = new QAction("Add batch", file);
    PMenuAddBatch->setObjectName("PMenuAddBatch");
    file->insertAction(PMenuProperties, PMenuAddBatch);
    connect(PMenuAddBatch, &QAction::triggered, this, &TDelvoramain::PMenuAddBatchClick);
  }
}

void TDelvoramain::PMenuAddBatchClick() {
  if (!AddPatchTasksWin) MakeDialog(AddPatchTasksWin, this);
  AddPatchTasksWin->exec();
}

void TDelvoramain::JWBatchupdateClick() {
  // Not while the task list is being rebuilt.
  if (TreeRebuilding) return;
  const std::vector<int> selected = SelectedTasksInListOrder();
  if (selected.empty()) return;
  if (!BatchUpdateWin) MakeDialog(BatchUpdateWin, this);
  BatchUpdateWin->Tasks = selected;
  BatchUpdateWin->exec();
}

void TDelvoramain::PMenuItemRenameClick() {
  const int i = FirstSelectedTaskIndex();
  if (!RenameWin || i <= 0 || !ValidTaskIndex(i)) return;
  RenameWin->TaskIndex = i;
  RenameWin->exec();
}
