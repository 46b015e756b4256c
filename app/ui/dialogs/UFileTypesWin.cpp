#include "app/ui/dialogs/UFileTypesWin.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/ui/dialogs/DialogButtons.h"

TAddFileTypeWin::TAddFileTypeWin(QWidget* parent) : QDialog(parent) {
  setObjectName("AddFileTypeWin");
  setWindowTitle("File Type");
  MimetypeEdit = new QLineEdit(this);
  MimetypeEdit->setObjectName("MimetypeEdit");
  FileExtEdit = new QLineEdit(this);
  FileExtEdit->setObjectName("FileExtEdit");
  auto* top = new QVBoxLayout(this);
  top->addWidget(new QLabel("MIME Type", this));
  top->addWidget(MimetypeEdit);
  top->addWidget(new QLabel("File Extension", this));
  top->addWidget(FileExtEdit);
  top->addLayout(OkCancelRow(this, ButtOK, ButtCancel));
  connect(ButtOK, &QPushButton::clicked, this, [this] { ButtOKClick(); });
}

void TAddFileTypeWin::ButtOKClick() {
  if (List) {
    const QString ext = FileExtEdit->text().trimmed();
    const QString mime = MimetypeEdit->text().trimmed();
    if (!EditMode) {
      auto* row = new QTreeWidgetItem(List, QStringList{ext, mime});
      row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
      row->setCheckState(0, Qt::Checked);
    } else if (QTreeWidgetItem* row = List->currentItem()) {
      row->setText(0, ext);
      row->setText(1, mime);
    }
  }
  accept();
}

TFileTypesWin::TFileTypesWin(QWidget* parent) : QDialog(parent) {
  setObjectName("FileTypesWin");
  setWindowTitle("File Types");
  FileTypeList = new QTreeWidget(this);
  FileTypeList->setObjectName("FileTypeList");
  FileTypeList->setRootIsDecorated(false);
  FileTypeList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FileTypeList->setSelectionBehavior(QAbstractItemView::SelectRows);
  FileTypeList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FileTypeList->setHeaderLabels({"Extension", "Mimetype"});
  FileTypeList->setColumnWidth(0, 100);
  FileTypeList->setColumnWidth(1, 220);
  Button1 = new QPushButton("OK", this);
  Button2 = new QPushButton("Cancel", this);
  Button3 = new QPushButton("Add", this);
  Button4 = new QPushButton("Delete", this);
  Button5 = new QPushButton("Edit", this);
  const char* names[] = {"Button1", "Button2", "Button3", "Button4", "Button5"};
  QPushButton* buttons[] = {Button1, Button2, Button3, Button4, Button5};
  for (int i = 0; i < 5; ++i) buttons[i]->setObjectName(names[i]);
  auto* top = new QVBoxLayout(this);
  top->addWidget(new QLabel("Automatically start downloading the following extensions:", this));
  top->addWidget(FileTypeList);
  auto* row = new QHBoxLayout;
  row->addWidget(Button3);
  row->addWidget(Button4);
  row->addWidget(Button5);
  row->addStretch();
  row->addWidget(Button1);
  row->addWidget(Button2);
  top->addLayout(row);
  AddFileTypeWin = new TAddFileTypeWin(this);
  AddFileTypeWin->List = FileTypeList;
  connect(Button1, &QPushButton::clicked, this, [this] { accept(); });
  connect(Button2, &QPushButton::clicked, this, [this] { reject(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
  connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
}

void TFileTypesWin::Button3Click() {
  AddFileTypeWin->EditMode = false;
  AddFileTypeWin->FileExtEdit->clear();
  AddFileTypeWin->MimetypeEdit->clear();
  AddFileTypeWin->exec();
}

void TFileTypesWin::Button4Click() { qDeleteAll(FileTypeList->selectedItems()); }

void TFileTypesWin::Button5Click() {
  const QList<QTreeWidgetItem*> rows = FileTypeList->selectedItems();
  if (rows.isEmpty()) return;
  QTreeWidgetItem* row = FileTypeList->currentItem();
  if (!row || !row->isSelected()) {
    row = rows.front();
    FileTypeList->setCurrentItem(row);
  }
  AddFileTypeWin->EditMode = true;
  AddFileTypeWin->FileExtEdit->setText(row->text(0));
  AddFileTypeWin->MimetypeEdit->setText(row->text(1));
  AddFileTypeWin->exec();
}
