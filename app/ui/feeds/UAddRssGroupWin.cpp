/*
 * Creates a group record in RssFeeds or changes the name and comment of one. FormShow loads the
 * fields and derives the parent from the tree selection, and ButtOKClick uses that parent later,
 * so FormShow has to run before each use of the dialog.
 */
#include "app/ui/feeds/UAddRssGroupWin.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/core/RssFeeds.h"
#include "app/core/TaskStore.h"
#include "platform/Strings.h"

TAddRssGroupWin::TAddRssGroupWin(QWidget* parent) : QDialog(parent) {
  setObjectName("AddRssGroupWin");
  setWindowTitle("Rss Feed Group");
  auto* root = new QVBoxLayout(this);
  EditRssGroupName = new QLineEdit(this);
  EditRssGroupName->setObjectName("EditRssGroupName");
  EditRssGroupComment = new QPlainTextEdit(this);
  EditRssGroupComment->setObjectName("EditRssGroupComment");
  root->addWidget(new QLabel("Please enter the rss feed group name", this));
  root->addWidget(EditRssGroupName);
  root->addWidget(new QLabel("Comment", this));
  root->addWidget(EditRssGroupComment);
  auto* row = new QHBoxLayout;
  ButtOK = new QPushButton("OK", this);
  ButtOK->setObjectName("ButtOK");
  ButtOK->setDefault(true);
  Button2 = new QPushButton("Cancel", this);
  Button2->setObjectName("Button2");
  row->addStretch(1);
  row->addWidget(ButtOK);
  row->addWidget(Button2);
  root->addLayout(row);
  connect(ButtOK, &QPushButton::clicked, this, &TAddRssGroupWin::ButtOKClick);
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

void TAddRssGroupWin::FormShow(int selectedRecord) {
  // Cleared on each show, so that after Cancel the index of an earlier add is not mistaken for a
  // new group.
  AddedIndex = 0;
  // RecordIndex counts from 1 and RssFeeds from 0, so record 4 is RssFeeds[3]. An index without a
  // record gives empty fields.
  if (EditMode && ValidRssRecord(RecordIndex)) {
    EditRssGroupName->setText(QString::fromStdString(RssFeeds[RecordIndex - 1].Name));
    EditRssGroupComment->setPlainText(QString::fromStdString(RssFeeds[RecordIndex - 1].Comment));
  } else {
    EditRssGroupName->clear();
    EditRssGroupComment->clear();
  }
  const int parent = selectedRecord >= 1 ? selectedRecord : 1;
  // The link to the parent is its Id, not its position: with record 5 selected, the Id of
  // RssFeeds[4] is taken.
  ParentGroupId = ValidRssRecord(parent) ? RssFeeds[parent - 1].Id : 0;
}

void TAddRssGroupWin::ButtOKClick() {
  const std::string name = Trim(EditRssGroupName->text().toStdString());
  const std::string comment = Trim(EditRssGroupComment->toPlainText().toStdString());
  if (EditMode) {
    if (ValidRssRecord(RecordIndex)) {
      RssFeeds[RecordIndex - 1].Name = name;
      RssFeeds[RecordIndex - 1].Comment = comment;
      SavePending = 1;
    }
  } else {
    // The leading 0 makes the record a group; the feed dialog passes 1.
    AddedIndex = AddRssRecord(0, ParentGroupId, name, "", comment);
  }
  accept();
}
