/*
 * Adds a group to LiveBroadcasts or edits one in place. ShowModal runs FormShow before the modal
 * loop, so the opener has to set EditMode, EntryIndex and the Selected values first. ButtOKClick
 * accepts the dialog only after the entry is written; a refusal returns false and leaves it open.
 */
#include "app/ui/feeds/ULiveBroadcaseGroupWin.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/core/InterfaceTexts.h"
#include "app/core/LiveBroadcastCommands.h"
#include "app/core/LiveBroadcastRecords.h"
#include "app/core/TaskStore.h"
#include "app/ui/feeds/ULiveBroadcaseInfowin.h"
#include "platform/Strings.h"
#include "platform/UiHooks.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

}  // namespace

TLiveBroadcaseGroupWin::TLiveBroadcaseGroupWin(QWidget* parent) : QDialog(parent) {
  setObjectName("LiveBroadcaseGroupWin");
  setWindowTitle("Live Broadcast Group");
  setModal(true);
  auto* root = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  LiveBroadcaseGroup = new QLineEdit(this);
  LiveBroadcaseGroup->setObjectName("LiveBroadcaseGroup");
  LiveBroadcaseGroupMemo = new QPlainTextEdit(this);
  LiveBroadcaseGroupMemo->setObjectName("LiveBroadcaseGroupMemo");
  LiveBroadcastURL = new QLineEdit(this);
  LiveBroadcastURL->setObjectName("LiveBroadcastURL");
  // The address is there to be read: ButtOKClick does not write this field back.
  LiveBroadcastURL->setReadOnly(true);
  LiveBroadcastURL->setStyleSheet("background-color: palette(button);");
  form->addRow("Group Name", LiveBroadcaseGroup);
  form->addRow("Memo", LiveBroadcaseGroupMemo);
  form->addRow("URL", LiveBroadcastURL);
  root->addLayout(form);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  ButtOK = new QPushButton("OK", this);
  ButtOK->setObjectName("ButtOK");
  ButtOK->setDefault(true);
  ButtCancel = new QPushButton("Cancel", this);
  ButtCancel->setObjectName("ButtCancel");
  buttons->addWidget(ButtOK);
  buttons->addWidget(ButtCancel);
  root->addLayout(buttons);
  connect(ButtOK, &QPushButton::clicked, this, [this] { ButtOKClick(); });
  connect(ButtCancel, &QPushButton::clicked, this, &TLiveBroadcaseGroupWin::ButtCancelClick);
}

int TLiveBroadcaseGroupWin::ShowModal() {
  FormShow();
  return exec();
}

void TLiveBroadcaseGroupWin::FormShow() {
  AddedIndex = 0;
  // Entries count from 1. An index outside 1 to LiveBroadcastCount shows the same blank fields as
  // add mode.
  if (EditMode == 1 && EntryIndex >= 1 && EntryIndex <= LiveBroadcastCount) {
    const TLiveBroadcaseInfo& e = LiveBroadcasts.Item(EntryIndex);
    LiveBroadcaseGroup->setText(Q(e.Name));
    LiveBroadcaseGroupMemo->setPlainText(Q(e.Comment));
    LiveBroadcastURL->setText(Q(e.URL));
  } else {
    LiveBroadcaseGroup->clear();
    LiveBroadcaseGroupMemo->clear();
    LiveBroadcastURL->clear();
  }
}

bool TLiveBroadcaseGroupWin::ButtOKClick() {
  const std::string name = Trim(S(LiveBroadcaseGroup->text()));
  const std::string memo = Trim(S(LiveBroadcaseGroupMemo->toPlainText()));
  // The name is trimmed first, so one made of blanks counts as missing.
  if (name.empty()) {
    ShowMessage(TxtPleaseInputName);
    LiveBroadcaseGroup->setFocus();
    return false;
  }
  if (EditMode == 1) {
    // Tested again before Item is called, since FormShow does not stop the dialog from opening
    // with an index out of range.
    if (EntryIndex < 1 || EntryIndex > LiveBroadcastCount) return false;
    TLiveBroadcaseInfo& e = LiveBroadcasts.Item(EntryIndex);
    e.Name = name;
    e.Comment = memo;
    SavePending = 1;
    accept();
    return true;
  }
  // At INT32_MAX there is no higher 32-bit id left for a new entry. Both conditions are tested
  // before anything is added.
  if (MaxLiveBroadcastId() >= INT32_MAX || !TreeHasNodes) {
    ShowMessage(kCannotCreateGroupText);
    return false;
  }
  // A selected group becomes the parent, a selected broadcast passes on its own parent, and a link
  // or no selection gives id 1. An index of 0 means that nothing was added.
  AddedIndex = AddLiveGroup(name, memo, ChooseLiveParentId(SelectedIndex, SelectedIsLink));
  if (AddedIndex == 0) {
    ShowMessage(kCannotCreateGroupText);
    return false;
  }
  accept();
  return true;
}

void TLiveBroadcaseGroupWin::ButtCancelClick() { reject(); }
