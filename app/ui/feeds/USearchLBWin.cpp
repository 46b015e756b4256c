#include "app/ui/feeds/USearchLBWin.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "app/core/LiveBroadcastCommands.h"
#include "app/core/TaskStore.h"
#include "app/ui/feeds/LiveBroadcastPage.h"
#include "platform/Strings.h"

uint8_t BroadcastSearchRunning = 0;
TStringList BroadcastSearchResults;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

}  // namespace

TSearchLBWin::TSearchLBWin(QWidget* parent) : QDialog(parent) {
  setObjectName("SearchLBWin");
  setWindowTitle("Search");
  setSizeGripEnabled(true);
  auto* root = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  FindBroadcastName = new QLineEdit(this);
  BroadcastComment = new QLineEdit(this);
  BroadcastURL = new QLineEdit(this);
  BroadcastCountry = new QLineEdit(this);
  form->addRow("Live Broadcast Name", FindBroadcastName);
  form->addRow("Comment", BroadcastComment);
  form->addRow("URL", BroadcastURL);
  form->addRow("Country", BroadcastCountry);
  form->setRowVisible(BroadcastCountry, false);
  root->addLayout(form);
  auto* buttons = new QHBoxLayout;
  ButtStartSearchLB = new QPushButton("Search", this);
  ButtStartSearchLB->setDefault(true);
  ButtStopSearchLB = new QPushButton("Stop", this);
  ButtClear = new QPushButton("Clear", this);
  buttons->addWidget(ButtStartSearchLB);
  buttons->addWidget(ButtStopSearchLB);
  buttons->addWidget(ButtClear);
  buttons->addStretch(1);
  root->addLayout(buttons);
  FindBroadcastVST = new QTreeWidget(this);
  FindBroadcastVST->setObjectName("FindBroadcastVST");
  FindBroadcastVST->setRootIsDecorated(false);
  FindBroadcastVST->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FindBroadcastVST->setSelectionBehavior(QAbstractItemView::SelectRows);
  FindBroadcastVST->setHeaderLabels(
      {"Live Broadcast Name", "Bit rate", "Comment", "Player Location", "Country", "Media Types", "Records"});
  FindBroadcastVST->setColumnWidth(0, 200);
  FindBroadcastVST->setColumnWidth(2, 160);
  FindBroadcastVST->setColumnWidth(3, 250);
  // Bit rate, country and media types are fields no operation fills.
  for (int c : {1, 4, 5}) FindBroadcastVST->setColumnHidden(c, true);
  root->addWidget(FindBroadcastVST, 1);
  FindBroadcastResultCount = new QLabel(this);
  FindBroadcastResultCount->setObjectName("FindBroadcastResultCount");
  root->addWidget(FindBroadcastResultCount);
  resize(640, 420);
  connect(ButtStartSearchLB, &QPushButton::clicked, this, &TSearchLBWin::ButtStartSearchLBClick);
  connect(ButtStopSearchLB, &QPushButton::clicked, this, &TSearchLBWin::ButtStopSearchLBClick);
  connect(ButtClear, &QPushButton::clicked, this, &TSearchLBWin::ButtClearClick);
  connect(FindBroadcastVST, &QTreeWidget::itemDoubleClicked, this, [this] { FindBroadcastVSTDblClick(); });
  FormCreate();
}

void TSearchLBWin::FormCreate() {
  ButtStopSearchLB->setEnabled(false);
  ButtStartSearchLB->setEnabled(true);
  ButtClear->setEnabled(true);
}

void TSearchLBWin::ButtStartSearchLBClick() { SearchBroadcasts(); }

void TSearchLBWin::SearchBroadcasts() {
  ButtStopSearchLB->setEnabled(true);
  ButtStartSearchLB->setEnabled(false);
  ButtClear->setEnabled(false);
  BroadcastSearchRunning = 1;
  BroadcastSearchResults.Clear();
  FindBroadcastVST->clear();
  const std::string name = S(FindBroadcastName->text()), comment = S(BroadcastComment->text()),
                    url = S(BroadcastURL->text());
  for (int i = 2; i <= LiveBroadcastCount && BroadcastSearchRunning == 1; ++i) {
    if (!LiveEntryMatches(LiveBroadcasts.Item(i), name, comment, url)) continue;
    BroadcastSearchResults.Add(IntToStr(i));
    auto* node = new QTreeWidgetItem(FindBroadcastVST);
    node->setData(0, kFoundBroadcastIndexRole, i);
    for (int c = 0; c < 7; ++c) node->setText(c, Q(FoundBroadcastColumnText(i, c)));
    if (const auto& images = LBImageList(); !images.empty())
      node->setIcon(0, images[LiveBroadcasts.Item(i).Kind == 0 ? 0 : 1]);
    FindBroadcastResultCount->setText(Q(IntToStr(i) + "/" + IntToStr(LiveBroadcastCount)));
    QCoreApplication::processEvents();
  }
  BroadcastSearchRunning = 0;
  ButtStopSearchLB->setEnabled(false);
  ButtStartSearchLB->setEnabled(true);
  ButtClear->setEnabled(true);
  FindBroadcastResultCount->setText(Q(" Find: " + IntToStr(BroadcastSearchResults.Count())));
}

void TSearchLBWin::ButtStopSearchLBClick() { BroadcastSearchRunning = 0; }

void TSearchLBWin::ButtClearClick() {
  if (BroadcastSearchRunning != 0) return;
  FindBroadcastName->clear();
  BroadcastComment->clear();
  BroadcastURL->clear();
  BroadcastCountry->clear();
  FindBroadcastVST->clear();
  FindBroadcastResultCount->clear();
}

void TSearchLBWin::FindBroadcastVSTDblClick() {
  QList<QTreeWidgetItem*> selected = FindBroadcastVST->selectedItems();
  if (selected.isEmpty()) return;
  std::sort(selected.begin(), selected.end(), [this](QTreeWidgetItem* a, QTreeWidgetItem* b) {
    return FindBroadcastVST->indexOfTopLevelItem(a) < FindBroadcastVST->indexOfTopLevelItem(b);
  });
  const int index = selected.first()->data(0, kFoundBroadcastIndexRole).toInt();
  if (index > 0 && SelectInManager) SelectInManager(index);
}
