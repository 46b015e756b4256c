#include "app/ui/dialogs/USiteWin.h"

#include <QFormLayout>
#include <QShowEvent>
#include <QHBoxLayout>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/core/TaskStore.h"
#include "app/ui/dialogs/DialogButtons.h"
#include "app/ui/dialogs/UVKPropertiesWin.h"
#include "platform/Strings.h"
#include "platform/UiHooks.h"

TSiteWin* SiteWin = nullptr;

std::string CheckSiteEntry(const std::string& hostText, int maxThreads, int editIndex, int& focus) {
  const std::string host = Trim(hostText);
  if (host.empty()) {
    focus = 0;
    return "Please input the Host Name";
  }
  if (maxThreads < 1) {
    focus = 1;
    return "<Limit maximum threads in downloading a file> value must be greater than 1";
  }
  for (int i = 1; i <= SiteCount; ++i) {
    if (i == editIndex) continue;
    const TVKSiteInfo& s = Sites.Item(i);
    if (s.Removed == 0 && SameText(s.Host, host)) {
      focus = 0;
      return "The site information is exists";
    }
  }
  return std::string();
}

std::string SiteOfUrl(const std::string& url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  const size_t slash = url.find('/', scheme + 3);
  return slash == std::string::npos ? url : url.substr(0, slash);
}

TSiteWin::TSiteWin(QWidget* parent) : QDialog(parent) {
  setObjectName("SiteWin");
  setWindowTitle("Site");
  auto* form = new QFormLayout;
  SiteURL = new QLineEdit(this);
  SiteURL->setObjectName("SiteURL");
  SiteEnabled = new QCheckBox("Enabled the settings of site", this);
  SiteEnabled->setObjectName("SiteEnabled");
  SiteUsername = new QLineEdit(this);
  SiteUsername->setObjectName("SiteUsername");
  SitePassword = new QLineEdit(this);
  SitePassword->setObjectName("SitePassword");
  SitePassword->setEchoMode(QLineEdit::Password);
  SiteUnlimitedTasks = new QCheckBox("Unlimited", this);
  SiteUnlimitedTasks->setObjectName("SiteUnlimitedTasks");
  SiteNumberOfSimuTasks = new QSpinBox(this);
  SiteNumberOfSimuTasks->setObjectName("SiteNumberOfSimuTasks");
  SiteNumberOfSimuTasks->setRange(0, 999);
  SiteUnlimitedThrds = new QCheckBox("Limit maximum threads in downloading a file", this);
  SiteUnlimitedThrds->setObjectName("SiteUnlimitedThrds");
  SiteNumberOfThrdsEachFile = new QSpinBox(this);
  SiteNumberOfThrdsEachFile->setObjectName("SiteNumberOfThrdsEachFile");
  SiteNumberOfThrdsEachFile->setRange(0, 99);
  form->addRow("Host", SiteURL);
  form->addRow(SiteEnabled);
  form->addRow("User", SiteUsername);
  form->addRow("Password", SitePassword);
  auto* tasks = new QHBoxLayout;
  tasks->addWidget(SiteNumberOfSimuTasks);
  tasks->addWidget(SiteUnlimitedTasks);
  form->addRow("Simultaneous tasks", tasks);
  form->addRow(SiteUnlimitedThrds);
  form->addRow("Threads", SiteNumberOfThrdsEachFile);
  auto* top = new QVBoxLayout(this);
  top->addLayout(form);
  top->addLayout(OkCancelRow(this, ButtOK, ButtCancel));
  connect(ButtOK, &QPushButton::clicked, this, [this] { ButtOKClick(); });
  connect(SiteUnlimitedTasks, &QCheckBox::toggled, this, [this] { SiteUnlimitedTasksClick(); });
  connect(SiteUnlimitedThrds, &QCheckBox::toggled, this, [this] { SiteUnlimitedThrdsClick(); });
}

void TSiteWin::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!e->spontaneous()) FormShow();
}

void TSiteWin::FormShow() {
  if (EditMode == 0 || EditIndex < 1 || !Sites.Valid(EditIndex)) {
    SiteURL->setText(QString::fromStdString(SiteToAdd));
    SiteEnabled->setChecked(true);
    SiteUsername->clear();
    SitePassword->clear();
    SiteUnlimitedTasks->setChecked(true);
    SiteNumberOfSimuTasks->setValue(1);
    SiteUnlimitedThrds->setChecked(true);
    SiteNumberOfThrdsEachFile->setValue(1);
  } else {
    const TVKSiteInfo& s = Sites.Item(EditIndex);
    SiteURL->setText(QString::fromStdString(s.Host));
    SiteEnabled->setChecked(s.LoginEnabled != 0);
    SiteUsername->setText(QString::fromStdString(s.UserName));
    SitePassword->setText(QString::fromStdString(s.Password));
    SiteUnlimitedTasks->setChecked(s.UnlimitedTasks != 0);
    SiteNumberOfSimuTasks->setValue(s.MaxTasks);
    SiteUnlimitedThrds->setChecked(s.LimitThreads != 0);
    SiteNumberOfThrdsEachFile->setValue(s.MaxThreads);
  }
  SiteUnlimitedTasksClick();
  SiteUnlimitedThrdsClick();
  SiteURL->setFocus();
}

void TSiteWin::SiteUnlimitedTasksClick() { SiteNumberOfSimuTasks->setEnabled(!SiteUnlimitedTasks->isChecked()); }
void TSiteWin::SiteUnlimitedThrdsClick() { SiteNumberOfThrdsEachFile->setEnabled(SiteUnlimitedThrds->isChecked()); }

void TSiteWin::ButtOKClick() {
  int focus = 0;
  const int editIndex = EditMode != 0 ? EditIndex : 0;
  const std::string message =
      CheckSiteEntry(SiteURL->text().toStdString(), SiteNumberOfThrdsEachFile->value(), editIndex, focus);
  if (!message.empty()) {
    MessageBox(0, message, "", MB_OK | MB_ICONINFORMATION);
    if (focus == 0)
      SiteURL->setFocus();
    else
      SiteNumberOfThrdsEachFile->setFocus();
    return;
  }
  auto fill = [this](TVKSiteInfo& s) {
    s.Host = Trim(SiteURL->text().toStdString());
    s.LoginEnabled = SiteEnabled->isChecked() ? 1 : 0;
    s.UserName = SiteUsername->text().toStdString();
    s.Password = SitePassword->text().toStdString();
    s.LimitThreads = SiteUnlimitedThrds->isChecked() ? 1 : 0;
    s.MaxThreads = SiteNumberOfThrdsEachFile->value();
    s.MaxTasks = SiteNumberOfSimuTasks->value();
    s.UnlimitedTasks = SiteUnlimitedTasks->isChecked() ? 1 : 0;
  };
  if (editIndex == 0) {
    // The entry is complete before it joins the table, which the engine reads.
    TVKSiteInfo s;
    s.Removed = 0;
    s.RunningCount = 0;
    fill(s);
    const int32_t index = Sites.Append(std::move(s));
    if (SiteListView) {
      auto* row = new QTreeWidgetItem(SiteListView);
      TVKPropertiesWin::FillSiteRow(row, index);
    }
  } else if (Sites.Valid(editIndex)) {
    fill(Sites.Item(editIndex));
    if (SiteListView && SiteListView->currentItem())
      TVKPropertiesWin::FillSiteRow(SiteListView->currentItem(), editIndex);
  }
  accept();
}

void TSiteWin::ButtCancelClick() { reject(); }

void TSiteWin::FormClose() { SiteToAdd.clear(); }

void TSiteWin::done(int r) {
  FormClose();
  QDialog::done(r);
}

TSiteWin* EnsureSiteWin() {
  if (!SiteWin) SiteWin = new TSiteWin(nullptr);
  return SiteWin;
}

void FreeSiteWin() {
  delete SiteWin;
  SiteWin = nullptr;
}

void ShowSiteDialog(int editIndex, QTreeWidget* list) {
  TSiteWin* w = EnsureSiteWin();
  w->EditMode = editIndex > 0 ? 1 : 0;
  w->EditIndex = editIndex;
  w->SiteListView = list;
  w->exec();
  w->SiteListView = nullptr;
}
