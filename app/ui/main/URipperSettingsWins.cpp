#include "app/ui/main/URipperSettingsWins.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/core/CaptureFilters.h"
#include "app/core/Settings.h"
#include "app/ui/main/RipperSettings.h"
#include "platform/UiHooks.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

QDialogButtonBox* OkCancel(QDialog* d) {
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, d);
  box->button(QDialogButtonBox::Ok)->setObjectName("ButtOK");
  box->button(QDialogButtonBox::Cancel)->setObjectName("ButtCancel");
  return box;
}

}  // namespace

TQuilloSettingsWin::TQuilloSettingsWin(QWidget* parent) : QDialog(parent) {
  setObjectName("QuilloSettingsWin");
  setWindowTitle("Settings");
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  auto* folderRow = new QHBoxLayout;
  SaveToFolder = new QLineEdit(this);
  SaveToFolder->setObjectName("SaveToFolder");
  auto* choose = new QPushButton("...", this);
  choose->setObjectName("ButtSelectFolder");
  connect(choose, &QPushButton::clicked, this, [this] { ButtSelectFolderClick(); });
  folderRow->addWidget(SaveToFolder, 1);
  folderRow->addWidget(choose);
  form->addRow("Save files to:", folderRow);
  CBoxAllowRipswf = new QCheckBox("Grab .swf file", this);
  CBoxAllowRipswf->setObjectName("CBoxAllowRipswf");
  form->addRow(CBoxAllowRipswf);
  FileExtofRipAuto = new QLineEdit(this);
  FileExtofRipAuto->setObjectName("FileExtofRipAuto");
  form->addRow("Rip automatically:", FileExtofRipAuto);
  layout->addLayout(form);
  // The save-mode group is part of the form but hidden in this edition.
  auto* mode = new QGroupBox("Save mode", this);
  mode->setObjectName("SaveModeGroup");
  auto* ml = new QHBoxLayout(mode);
  Offline = new QRadioButton("Offline", mode);
  Online = new QRadioButton("Online", mode);
  ml->addWidget(Offline);
  ml->addWidget(Online);
  mode->hide();
  layout->addWidget(mode);
  RecordedSites = new QPlainTextEdit(this);
  RecordedSites->setObjectName("RecordedSites");
  RecordedSites->setReadOnly(true);
  layout->addWidget(RecordedSites, 1);
  auto* box = OkCancel(this);
  connect(box, &QDialogButtonBox::accepted, this, [this] { ButtOKClick(); });
  connect(box, &QDialogButtonBox::rejected, this, [this] { ButtCancelClick(); });
  layout->addWidget(box);
}

void TQuilloSettingsWin::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

void TQuilloSettingsWin::FormShow() {
  const TQuilloSettingsForm f = PrepareQuilloSettings();
  (f.Offline ? Offline : Online)->setChecked(true);
  Offline->setEnabled(f.SaveModeEnabled);
  Online->setEnabled(f.SaveModeEnabled);
  SaveToFolder->setText(Q(f.SaveToFolder));
  CBoxAllowRipswf->setChecked(f.AllowRipswf);
  FileExtofRipAuto->setText(Q(f.FileExtofRipAuto));
  RecordedSites->clear();
  for (const std::string& s : f.RecordedSites) RecordedSites->appendPlainText(Q(s));
  RecordedSites->setEnabled(f.RecordedSitesEnabled);
}

void TQuilloSettingsWin::ButtSelectFolderClick() {
  std::string folder = SaveToFolder->text().toStdString();
  if (ChooseFolder(0, folder, "Save files to", "/")) SaveToFolder->setText(Q(folder));
}

void TQuilloSettingsWin::ButtOKClick() {
  TQuilloSettingsForm f;
  f.SaveToFolder = SaveToFolder->text().toStdString();
  f.AllowRipswf = CBoxAllowRipswf->isChecked();
  f.FileExtofRipAuto = FileExtofRipAuto->text().toStdString();
  SaveQuilloSettings(f);
  accept();
}

TPreferencesWin::TPreferencesWin(QWidget* parent) : QDialog(parent) {
  setObjectName("PreferencesWin");
  setWindowTitle("Preferences");
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  SaveToFolder = new QLineEdit(this);
  SaveToFolder->setObjectName("SaveToFolder");
  form->addRow("Save files to:", SaveToFolder);
  CBoxAllowRipswf = new QCheckBox("Grab .swf file", this);
  CBoxAllowRipswf->setObjectName("CBoxAllowRipswf");
  form->addRow(CBoxAllowRipswf);
  layout->addLayout(form);
  auto* box = OkCancel(this);
  connect(box, &QDialogButtonBox::accepted, this, [this] { ButtOKClick(); });
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(box);
}

void TPreferencesWin::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

void TPreferencesWin::FormShow() {
  SaveToFolder->setText(Q(DefaultDownToPath));
  CBoxAllowRipswf->setChecked(AllowRipswf != 0);
}

void TPreferencesWin::ButtOKClick() {
  if (!SavePreferences(SaveToFolder->text().toStdString(), CBoxAllowRipswf->isChecked())) {
    SaveToFolder->setFocus();
    return;
  }
  accept();
}
