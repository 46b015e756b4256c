// The main window's side of its small forms and of the maker's other windows: the forms created
// at start, the history list's popup with the entry's properties, View > Clipvane, and the Help
// menu's about boxes of the other brands and windows of the other products.
#include <QMenu>
#include <QMenuBar>
#include <QTreeWidget>

#include "app/ui/dialogs/UProductWins.h"
#include "app/ui/dialogs/USmallForms.h"
#include "app/ui/main/UDelvoraMain.h"

namespace {

// Shows the window modally, creating it on first use.
template <class W>
void ShowOnce(W*& w, QWidget* parent, HWND main) {
  if (!w) w = new W(parent);
  if constexpr (requires { w->MainWindow; }) w->MainWindow = main;
  w->exec();
}

}  // namespace

void TDelvoramain::InstallOtherWindows() {
  // The forms created at start; none shows until something opens it.
  HistoryPropertiesWin = new THistoryPropertiesWin(this);
  SchedulerWin = new TSchedulerWin(this);
  ReleaseResourceWin = new TReleaseResourceWin(this);
  ReleaseResourceWin->MainWindow = Handle();
  ClipvaneWin = new TClipvaneWin(this);
  ReadFileInformationWin = new TReadFileInformationWin(this);
  InformationWin = new TInformationWin(this);

  // The history list: its popup's Properties, and a double click, show the entry's task.
  PMHistoryList = new QMenu(this);
  PMHistoryList->setObjectName("PMHistoryList");
  HistoryProperties = PMHistoryList->addAction("Properties");
  HistoryProperties->setObjectName("HistoryProperties");
  connect(HistoryProperties, &QAction::triggered, this, &TDelvoramain::HistoryPropertiesClick);
  HistoryListView->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(HistoryListView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    HistoryProperties->setEnabled(HistoryListView->selectedItems().size() == 1);
    PMHistoryList->popup(HistoryListView->viewport()->mapToGlobal(at));
  });
  connect(HistoryListView, &QTreeWidget::itemDoubleClicked, this, [this] { HistoryPropertiesClick(); });

  auto add = [this](QMenu* menu, const char* name, const char* caption, auto fn) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, fn);
    return a;
  };
  if (auto* view = qobject_cast<QMenu*>(PMenuGrid->parent()))
    Clipvane1 = add(view, "Clipvane1", "Clipvane", [this] { Clipvane1Click(); });

  auto* help = qobject_cast<QMenu*>(Locale1->parent());
  if (!help) return;
  // The about boxes of the program's other brands.
  help->addSeparator();
  add(help, "MM_AboutMoravel", "About Moravel", [this] { ShowOnce(AboutMoravelWin, this, Handle()); });
  add(help, "MM_AboutPirrow", "About Pirrow", [this] { ShowOnce(AboutPirrowWin, this, Handle()); });
  add(help, "MM_AboutCandeoOstrevo", "About Candeo Ostrevo",
      [this] { ShowOnce(AboutCandeoOstrevoWin, this, Handle()); });
  // The maker's other products.
  MM_OtherProducts = help->addMenu("Other Products");
  MM_OtherProducts->setObjectName("MM_OtherProducts");
  add(MM_OtherProducts, "MM_Trevisk", "Trevisk", [this] { ShowOnce(TreviskInfoWin, this, Handle()); });
  add(MM_OtherProducts, "MM_Sondrel", "Sondrel", [this] { ShowOnce(SondrelWin, this, Handle()); });
  add(MM_OtherProducts, "MM_Taskell", "Taskell", [this] { ShowOnce(TaskellInfoWin, this, Handle()); });
  add(MM_OtherProducts, "MM_Kestrum", "Kestrum", [this] { ShowOnce(KestrumInfoWin, this, Handle()); });
  add(MM_OtherProducts, "MM_YarrowVideoConverter", "Yarrow Video Converter",
      [this] { ShowOnce(YarrowVideoConverterInfoWin, this, Handle()); });
  MM_OtherProducts->addSeparator();
  for (int k = 1; k <= kWhatIsProductCount; ++k) {
    const std::string name = "MM_WhatIs" + std::to_string(k);
    const std::string caption = std::string("What is ") + WhatIsProduct(k)->Name + "?";
    add(MM_OtherProducts, name.c_str(), caption.c_str(), [this, k] {
      if (!WhatIsSebrinMediaConverterWin) WhatIsSebrinMediaConverterWin = new TWhatIsSebrinMediaConverterWin(this);
      WhatIsSebrinMediaConverterWin->ProductNumber = k;
      ShowOnce(WhatIsSebrinMediaConverterWin, this, Handle());
    });
  }
}

void TDelvoramain::Clipvane1Click() { ClipvaneWin->exec(); }

void TDelvoramain::HistoryPropertiesClick() {
  const QList<QTreeWidgetItem*> chosen = HistoryListView->selectedItems();
  HistoryPropertiesWin->TaskIndex = chosen.size() == 1 ? chosen.front()->data(0, kHistoryTaskIndexRole).toInt() : 0;
  HistoryPropertiesWin->exec();
}
