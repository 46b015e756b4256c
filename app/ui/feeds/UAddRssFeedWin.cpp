/*
 * Edits one feed address: FormShow fills the field and works out the parent record, then
 * ButtOKClick checks the address and changes the record or appends a new one. EditMode and
 * RecordIndex have to be set before FormShow runs.
 */
#include "app/ui/feeds/UAddRssFeedWin.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/core/RssFeeds.h"
#include "app/core/TaskStore.h"
#include "platform/Strings.h"
#include "platform/UiHooks.h"

TAddRssFeedWin::TAddRssFeedWin(QWidget* parent) : QDialog(parent) {
  setObjectName("AddRssFeedWin");
  setWindowTitle("Rss Feed");
  auto* root = new QVBoxLayout(this);
  EditRssFeedURL = new QLineEdit(this);
  EditRssFeedURL->setObjectName("EditRssFeedURL");
  root->addWidget(new QLabel("Feed's URL", this));
  root->addWidget(EditRssFeedURL);
  auto* row = new QHBoxLayout;
  ButtOK = new QPushButton("OK", this);
  ButtOK->setObjectName("ButtOK");
  ButtOK->setDefault(true);
  ButtCancel = new QPushButton("Cancel", this);
  ButtCancel->setObjectName("ButtCancel");
  row->addStretch(1);
  row->addWidget(ButtOK);
  row->addWidget(ButtCancel);
  root->addLayout(row);
  connect(ButtOK, &QPushButton::clicked, this, &TAddRssFeedWin::ButtOKClick);
  connect(ButtCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TAddRssFeedWin::FormShow(int selectedRecord) {
  AddedIndex = 0;
  if (EditMode && ValidRssRecord(RecordIndex))
    EditRssFeedURL->setText(QString::fromStdString(RssFeeds[RecordIndex - 1].Url));
  else
    EditRssFeedURL->clear();
  // With no node selected (0) record 1 is the parent. ParentGroupId takes the record's Id, not its
  // position, and is 0 when that record does not exist.
  const int parent = selectedRecord >= 1 ? selectedRecord : 1;
  ParentGroupId = ValidRssRecord(parent) ? RssFeeds[parent - 1].Id : 0;
}

void TAddRssFeedWin::ButtOKClick() {
  const std::string url = Trim(EditRssFeedURL->text().toStdString());
  // An empty answer means the address is accepted; otherwise the dialog stays open and keeps the
  // typed text.
  if (const std::string why = CheckRssFeedUrl(url); !why.empty()) {
    ShowMessage(why);
    EditRssFeedURL->setFocus();
    return;
  }
  if (EditMode) {
    if (ValidRssRecord(RecordIndex)) {
      RssFeeds[RecordIndex - 1].Url = url;
      SavePending = 1;
    }
  } else {
    // The leading 1 makes the record a feed; the group dialog passes 0.
    AddedIndex = AddRssRecord(1, ParentGroupId, "", url, "");
  }
  accept();
}
