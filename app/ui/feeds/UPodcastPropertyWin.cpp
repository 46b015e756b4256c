/*
 * Edits a podcast subscription as a TPodcastForm, for a new feed or an existing one. The opener
 * sets IsEdit, TaskIndex and the presets and calls ShowModal, which loads the form, runs the
 * dialog and clears the presets. OK gathers the controls into a form again and passes it to
 * ApplyPodcastForm; a refusal keeps the dialog open. Accepted tells the opener afterwards how it
 * ended.
 */
#include "app/ui/feeds/UPodcastPropertyWin.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/UiHooks.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

}  // namespace

TPodcastPropertyWin::TPodcastPropertyWin(QWidget* parent) : QDialog(parent) {
  setObjectName("PodcastPropertyWin");
  setWindowTitle("Podcast");
  setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
  auto* root = new QVBoxLayout(this);
  PodcastPage = new QTabWidget(this);
  PodcastPage->setObjectName("PodcastPage");

  // Created without a parent; addTab below hands the page to the tab widget, which then owns it.
  FeedSheet = new QWidget;
  FeedSheet->setObjectName("FeedSheet");
  auto* feed = new QVBoxLayout(FeedSheet);
  PodcastURL = new QLineEdit(FeedSheet);
  PodcastURL->setObjectName("PodcastURL");
  PodcastName = new QLineEdit(FeedSheet);
  PodcastName->setObjectName("PodcastName");
  PodcastComment = new QPlainTextEdit(FeedSheet);
  PodcastComment->setObjectName("PodcastComment");
  feed->addWidget(new QLabel("Podcast's URL(*)", FeedSheet));
  feed->addWidget(PodcastURL);
  feed->addWidget(new QLabel("Name", FeedSheet));
  feed->addWidget(PodcastName);
  feed->addWidget(new QLabel("Description", FeedSheet));
  feed->addWidget(PodcastComment);
  PodcastPage->addTab(FeedSheet, "Feed");

  AdvanceSheet = new QWidget;
  AdvanceSheet->setObjectName("AdvanceSheet");
  auto* adv = new QVBoxLayout(AdvanceSheet);
  PodcastSaveto = new QLineEdit(AdvanceSheet);
  PodcastSaveto->setObjectName("PodcastSaveto");
  adv->addWidget(new QLabel("Save to", AdvanceSheet));
  adv->addWidget(PodcastSaveto);
  auto* login = new QGroupBox(AdvanceSheet);
  auto* lf = new QFormLayout(login);
  CBoxLoginPod = new QCheckBox("Login", login);
  CBoxLoginPod->setObjectName("CBoxLoginPod");
  PodcastUsername = new QLineEdit(login);
  PodcastUsername->setObjectName("PodcastUsername");
  PodcastPassword = new QLineEdit(login);
  PodcastPassword->setObjectName("PodcastPassword");
  // Hides the characters on screen only; text() still returns what was typed, which FormValues
  // relies on.
  PodcastPassword->setEchoMode(QLineEdit::Password);
  lf->addRow(CBoxLoginPod);
  lf->addRow("User name", PodcastUsername);
  lf->addRow("Password", PodcastPassword);
  adv->addWidget(login);
  auto* threads = new QHBoxLayout;
  PellsQuan = new QSpinBox(AdvanceSheet);
  PellsQuan->setObjectName("PellsQuan");
  // Episode tasks take this count: the limit of every task, 1 to 8.
  PellsQuan->setRange(1, 8);
  PellsQuan->setValue(2);
  threads->addWidget(new QLabel("Threads", AdvanceSheet));
  threads->addWidget(PellsQuan);
  threads->addStretch(1);
  adv->addLayout(threads);
  CBoxUseDefaultPodScheduler = new QCheckBox("Schedule to download the podcast", AdvanceSheet);
  CBoxUseDefaultPodScheduler->setObjectName("CBoxUseDefaultPodScheduler");
  AddPodNameToFile = new QCheckBox("Rename the local files based on podcast title", AdvanceSheet);
  AddPodNameToFile->setObjectName("AddPodNameToFile");
  AddPodDateToFile = new QCheckBox("Add the release date to local files", AdvanceSheet);
  AddPodDateToFile->setObjectName("AddPodDateToFile");
  adv->addWidget(CBoxUseDefaultPodScheduler);
  adv->addWidget(AddPodNameToFile);
  adv->addWidget(AddPodDateToFile);
  adv->addStretch(1);
  PodcastPage->addTab(AdvanceSheet, "Advance");
  root->addWidget(PodcastPage);

  auto* buttons = new QHBoxLayout;
  CBoxUpdateimmediately = new QCheckBox("Update immediately", this);
  CBoxUpdateimmediately->setObjectName("CBoxUpdateimmediately");
  ButtOK = new QPushButton("OK", this);
  ButtOK->setObjectName("ButtOK");
  ButtOK->setDefault(true);
  ButtCancel = new QPushButton("Cancel", this);
  ButtCancel->setObjectName("ButtCancel");
  buttons->addWidget(CBoxUpdateimmediately);
  buttons->addStretch(1);
  buttons->addWidget(ButtOK);
  buttons->addWidget(ButtCancel);
  root->addLayout(buttons);
  connect(ButtOK, &QPushButton::clicked, this, &TPodcastPropertyWin::ButtOKClick);
  connect(ButtCancel, &QPushButton::clicked, this, &TPodcastPropertyWin::ButtCancelClick);
  // Esc and the title bar's close button end in reject without passing through ButtCancelClick, so
  // Accepted is cleared here for them as well.
  connect(this, &QDialog::rejected, this, [this] { Accepted = 0; });
}

int TPodcastPropertyWin::ShowModal() {
  FormShow();
  const int r = exec();
  // Runs after OK and Cancel alike, and leaves Accepted alone so the opener can still read it.
  FormClose();
  return r;
}

// Resets what must not carry over from an earlier showing: the result, the update choice and the
// open tab. A new feed starts from the presets, an edited one from its task; in edit mode with a
// TaskIndex below 1 the form keeps its default values.
void TPodcastPropertyWin::FormShow() {
  Accepted = 0;
  CBoxUpdateimmediately->setChecked(false);
  PodcastPage->setCurrentWidget(FeedSheet);
  TPodcastForm f;
  if (IsEdit == 0) {
    f = NewPodcastForm(PresetUrl, PresetName, PresetDescription);
  } else if (TaskIndex >= 1) {
    f = PodcastFormOf(TaskIndex);
  }
  // Keeps the whole form, since it may hold values that no control here shows; FormValues starts
  // from this copy.
  schedule_ = f;
  PodcastName->setText(Q(f.Name));
  PodcastURL->setText(Q(f.Url));
  PodcastComment->setPlainText(Q(f.Comment));
  CBoxUseDefaultPodScheduler->setChecked(f.ScheduledCheck);
  AddPodNameToFile->setChecked(f.RenameByTitle);
  AddPodDateToFile->setChecked(f.AddReleaseDate);
  PodcastSaveto->setText(Q(f.SaveTo));
  PodcastUsername->setText(Q(f.UserName));
  PodcastPassword->setText(Q(f.Password));
  CBoxLoginPod->setChecked(f.Login);
}

// Lays the controls' values over the form saved by FormShow, so fields without a control go back
// unchanged. User name and password are taken even when Login is unchecked.
TPodcastForm TPodcastPropertyWin::FormValues() const {
  TPodcastForm f = schedule_;
  f.Url = S(PodcastURL->text());
  f.Name = S(PodcastName->text());
  f.Comment = S(PodcastComment->toPlainText());
  f.SaveTo = S(PodcastSaveto->text());
  f.Login = CBoxLoginPod->isChecked();
  f.UserName = S(PodcastUsername->text());
  f.Password = S(PodcastPassword->text());
  f.Threads = PellsQuan->value();
  f.ScheduledCheck = CBoxUseDefaultPodScheduler->isChecked();
  f.RenameByTitle = AddPodNameToFile->isChecked();
  f.AddReleaseDate = AddPodDateToFile->isChecked();
  f.UpdateImmediately = CBoxUpdateimmediately->isChecked();
  return f;
}

void TPodcastPropertyWin::ButtOKClick() {
  int feed = 0;
  // Index 0 stands for a new feed, so a TaskIndex left from an earlier edit is not passed on in
  // add mode. An empty answer means the form was applied.
  const std::string why = ApplyPodcastForm(FormValues(), IsEdit != 0 ? TaskIndex : 0, feed);
  if (!why.empty()) {
    ShowMessage(why);
    // The refusal is only a text, so the URL is checked again to learn whether it is at fault. If
    // it is, the Feed tab comes forward with the cursor in the URL; for other refusals the user
    // stays on the current tab.
    if (CheckPodcastUrl(S(PodcastURL->text())) != "") {
      PodcastPage->setCurrentWidget(FeedSheet);
      PodcastURL->setFocus();
    }
    return;
  }
  Accepted = 1;
  accept();
}

void TPodcastPropertyWin::ButtCancelClick() {
  Accepted = 0;
  reject();
}

// The presets serve one showing only; without this the next new feed would start with the old URL,
// name and description unless the opener set all three.
void TPodcastPropertyWin::FormClose() {
  PresetUrl.clear();
  PresetName.clear();
  PresetDescription.clear();
}
