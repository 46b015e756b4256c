#include "app/ui/main/UNetworkCardListWin.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TNetworkCardListWin::TNetworkCardListWin(const std::vector<TAdapterInfo>& adapters, QWidget* parent)
    : QDialog(parent) {
  setObjectName("NetworkCardListWin");
  setWindowTitle("Select a network adapter");
  auto* root = new QVBoxLayout(this);
  root->addWidget(new QLabel("Capture on the network adapter:", this));
  AdapterList = new QListWidget(this);
  AdapterList->setObjectName("AdapterList");
  for (const TAdapterInfo& a : adapters) {
    // The name says which interface it is; the description and address help to tell them apart.
    QString text = QString::fromStdString(a.Name);
    if (!a.Description.empty() && a.Description != a.Name) text += "  " + QString::fromStdString(a.Description);
    if (!a.Address.empty()) text += "  (" + QString::fromStdString(a.Address) + ")";
    AdapterList->addItem(text);
  }
  if (AdapterList->count() > 0) AdapterList->setCurrentRow(0);
  root->addWidget(AdapterList);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  ButtOK = new QPushButton("OK", this);
  ButtOK->setObjectName("ButtOK");
  ButtOK->setDefault(true);
  ButtCancel = new QPushButton("Cancel", this);
  ButtCancel->setObjectName("ButtCancel");
  buttons->addWidget(ButtOK);
  buttons->addWidget(ButtCancel);
  root->addLayout(buttons);
  connect(ButtOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(ButtCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(AdapterList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    AdapterList->setCurrentItem(item);
    accept();
  });
}

int TNetworkCardListWin::ChosenAdapter() const {
  if (result() != QDialog::Accepted) return 0;
  const int row = AdapterList->currentRow();
  return row < 0 ? 0 : row + 1;
}

int ChooseCaptureAdapter(QWidget* parent, const std::vector<TAdapterInfo>& adapters) {
  TNetworkCardListWin w(adapters, parent);
  w.exec();
  return w.ChosenAdapter();
}
