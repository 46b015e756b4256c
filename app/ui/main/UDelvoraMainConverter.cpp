// The converter controls of the main window: the strip with "Convert to below format" and the
// profile selector, the convert commands of the tool bar and the task menu, "Select local files
// to convert". The commands themselves live in app/media.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStandardItemModel>
#include <QToolBar>
#include <QTreeView>

#include <algorithm>

#include "app/core/Settings.h"
#include "app/media/ConvertCommands.h"
#include "app/media/ConvertProfiles.h"
#include "app/media/ConvertThread.h"
#include "app/ui/main/TaskListModel.h"
#include "app/ui/main/UDelvoraMain.h"

namespace {

// The selector's item data: the profile number (its state index); 0 for a group.
constexpr int kProfileNumberRole = Qt::UserRole + 1;

}  // namespace

void TDelvoramain::BuildConverterControls() {
  ConverterBar = new QToolBar("Converter", this);
  ConverterBar->setObjectName("ConverterBar");
  ConverterBar->setMovable(false);
  CBoxNeedConvert = new QCheckBox("Convert to below format", ConverterBar);
  CBoxNeedConvert->setObjectName("CBoxNeedConvert");
  connect(CBoxNeedConvert, &QCheckBox::clicked, this, [this] { CBoxNeedConvertClick(); });
  ConvertFmtList = new QComboBox(ConverterBar);
  ConvertFmtList->setObjectName("ConvertFmtList");
  ConvertFmtList->setModel(new QStandardItemModel(ConvertFmtList));
  ConvertFmtList->setMinimumContentsLength(36);
  connect(ConvertFmtList, &QComboBox::activated, this, [this](int row) {
    auto* model = static_cast<QStandardItemModel*>(ConvertFmtList->model());
    const QStandardItem* item = model->item(row);
    const bool profile = item && item->data(kProfileNumberRole).toInt() > 0;
    if (!ConvertFmtListCanSelectNode(profile, profile ? item->data(kProfileNumberRole).toInt() : 0))
      ShowConvertProfileSelection();
  });
  ConverterBar->addWidget(CBoxNeedConvert);
  ConverterBar->addWidget(ConvertFmtList);
  addToolBar(Qt::BottomToolBarArea, ConverterBar);

  WZ_ToolButConvert->setToolTip("Convert selected files");
  connect(WZ_ToolButConvert, &QAction::triggered, this, &TDelvoramain::WZ_ToolButConvertClick);

  auto item = [this](QMenu* menu, const char* name, const char* caption, void (TDelvoramain::*fn)()) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, fn);
    return a;
  };
  PMenuPellory->addSeparator();
  PMenuConvert = item(PMenuPellory, "PMenuConvert", "Convert selected files", &TDelvoramain::PMenuConvertClick);
  PMenuItemConvert =
      item(PMenuPellory, "PMenuItemConvert", "Convert selected files", &TDelvoramain::PMenuItemConvertClick);
  PMenuItemConvert->setVisible(false);

  // The file menu offers the local files, before its exit item.
  PMenuQuilloConvertLocalFiles = new QAction("Select local files to convert", this);
  PMenuQuilloConvertLocalFiles->setObjectName("PMenuQuilloConvertLocalFiles");
  connect(PMenuQuilloConvertLocalFiles, &QAction::triggered, this, &TDelvoramain::PMenuQuilloConvertLocalFilesClick);
  for (QAction* a : menuBar()->actions())
    if (a->menu() && a->menu()->actions().contains(PMenuExit)) a->menu()->insertAction(PMenuExit, PMenuQuilloConvertLocalFiles);
}

void TDelvoramain::ShowConverterControls() {
  InitConvertFmtGroups();
  InitConvertFmtInfos();
  FillConvertProfileCombo();
  CBoxNeedConvert->setChecked(NeedConvert);
}

void TDelvoramain::FillConvertProfileCombo() {
  auto* model = static_cast<QStandardItemModel*>(ConvertFmtList->model());
  model->clear();
  int group = -1, child = -1;
  const std::vector<TConvertProfileNode> tree = ConvertProfileTree(group, child);
  for (const TConvertProfileNode& g : tree) {
    // A group shows as a heading that cannot be chosen; its profiles stand indented under it.
    auto* heading = new QStandardItem(QString::fromStdString(g.Text));
    heading->setFlags(Qt::NoItemFlags);
    heading->setData(0, kProfileNumberRole);
    model->appendRow(heading);
    for (const TConvertProfileNode& p : g.Children) {
      auto* row = new QStandardItem("    " + QString::fromStdString(p.Text));
      row->setData(p.StateIndex, kProfileNumberRole);
      model->appendRow(row);
    }
  }
  ShowConvertProfileSelection();
}

void TDelvoramain::ShowConvertProfileSelection() {
  auto* model = static_cast<QStandardItemModel*>(ConvertFmtList->model());
  int selected = -1;
  for (int r = 0; r < model->rowCount() && selected < 0; ++r)
    if (ConvID > 0 && model->item(r)->data(kProfileNumberRole).toInt() == ConvID) selected = r;
  ConvertFmtList->setCurrentIndex(selected);
}

void TDelvoramain::CBoxNeedConvertClick() { NeedConvert = CBoxNeedConvert->isChecked(); }

bool TDelvoramain::ConvertFmtListCanSelectNode(bool hasParent, int stateIndex) {
  return SelectConvertProfileNode(hasParent, stateIndex);
}

std::vector<int> TDelvoramain::SelectedTasksInListOrder() const {
  // A node's place in the list: the rows from its top-level node down to it.
  std::vector<std::pair<std::vector<int>, int>> nodes;
  if (PelloryTaskVST->selectionModel())
    for (const QModelIndex& ix : PelloryTaskVST->selectionModel()->selectedRows(0)) {
      std::vector<int> place;
      for (QModelIndex p = ix; p.isValid(); p = p.parent()) place.insert(place.begin(), p.row());
      const int i = TaskListModel->TaskAt(ix);
      if (i > 0) nodes.push_back({place, i});
    }
  std::sort(nodes.begin(), nodes.end());
  std::vector<int> out;
  for (const auto& n : nodes)
    if (std::find(out.begin(), out.end(), n.second) == out.end()) out.push_back(n.second);
  return out;
}

void TDelvoramain::PMenuConvertClick() { ConvertSelectedFilesCommand(SelectedTasksInListOrder()); }
void TDelvoramain::WZ_ToolButConvertClick() { PMenuConvertClick(); }
void TDelvoramain::PMenuItemConvertClick() { PMenuConvertClick(); }

void TDelvoramain::PMenuQuilloConvertLocalFilesClick() {
  const QStringList files = QFileDialog::getOpenFileNames(this, "Select local files to convert", QString(),
                                                          "Media files (*.flv *.mp4 *.m4v *.m4a *.mov *.3gp *.avi "
                                                          "*.wmv *.asf *.wma *.mkv *.webm *.mpg *.mpeg *.rm *.rmvb "
                                                          "*.mp3 *.wav *.aac *.ac3 *.ogg);;All files (*)");
  std::vector<std::string> picked;
  for (const QString& f : files) picked.push_back(f.toStdString());
  ConvertLocalFilesCommand(picked);
}
