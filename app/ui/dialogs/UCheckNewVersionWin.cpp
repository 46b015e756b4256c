#include "app/ui/dialogs/UCheckNewVersionWin.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/core/InterfaceTexts.h"
#include "app/core/TaskStore.h"
#include "app/core/TaskView.h"
#include "app/core/WindowMessages.h"
#include "app/protocols/http/UpdateCheck.h"
#include "app/protocols/http/VKGetDataFromServerThread.h"
#include "app/ui/dialogs/MakerPages.h"
#include "platform/IniFiles.h"
#include "platform/Messages.h"
#include "platform/Process.h"
#include "platform/Files.h"
#include "platform/Strings.h"

TCheckNewVersionWin* CheckNewVersionWin = nullptr;


TCheckNewVersionWin::TCheckNewVersionWin(QWidget* parent) : QDialog(parent) {
  setObjectName("CheckNewVersionWin");
  setWindowTitle("Update");
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  UpdateImage = new QLabel(this);
  UpdateImage->setObjectName("UpdateImage");
  CheckInfoLabel = new QLabel(this);
  CheckInfoLabel->setObjectName("CheckInfoLabel");
  CheckInfoLabel->setWordWrap(true);
  top->addWidget(UpdateImage);
  top->addWidget(CheckInfoLabel, 1);
  ButtDownloadNewVersion = new QPushButton("New version is available, Download it.", this);
  ButtDownloadNewVersion->setObjectName("ButtDownloadNewVersion");
  ButtWhatIsNew = new QPushButton("What is New", this);
  ButtWhatIsNew->setObjectName("ButtWhatIsNew");
  ButtClose = new QPushButton("Close", this);
  ButtClose->setObjectName("ButtClose");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ButtDownloadNewVersion);
  buttons->addStretch();
  buttons->addWidget(ButtWhatIsNew);
  buttons->addWidget(ButtClose);
  layout->addLayout(top);
  layout->addLayout(buttons);
  connect(ButtClose, &QPushButton::clicked, this, [this] { ButtCloseClick(); });
  connect(ButtWhatIsNew, &QPushButton::clicked, this, [this] { ButtWhatIsNewClick(); });
  connect(ButtDownloadNewVersion, &QPushButton::clicked, this, [this] { ButtDownloadNewVersionClick(); });
  setFixedSize(454, 134);
}

void TCheckNewVersionWin::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

void TCheckNewVersionWin::FormShow() {
  ::ApplyLanguageToForm(this, "CheckNewVersionWin");
  UpdateImage->setPixmap(windowIcon().pixmap(32, 32));
  if (VersionFound) {
    CheckInfoLabel->setText(QString::fromStdString("Find Strevant lastest version " + NewVersionText));
    ButtWhatIsNew->show();
    ButtDownloadNewVersion->show();
    return;
  }
  ButtWhatIsNew->hide();
  ButtDownloadNewVersion->hide();
  CheckInfoLabel->setText(QString::fromStdString(TxtConnectingServer));
  if (UpdateCheckBusy == 0) PostMessage(MainWindowHandle, WM_CHECK_NEW_VERSION, 2, 0);
}

void TCheckNewVersionWin::NewVersionFound() {
  if (isVisible()) {
    CheckInfoLabel->setText(QString::fromStdString("Find Strevant latest version: " + NewVersionText));
    ButtWhatIsNew->show();
    ButtDownloadNewVersion->show();
    return;
  }
  VersionFound = true;
  exec();
}

void TCheckNewVersionWin::ButtCloseClick() {
  // Only a check this window started is given up; the daily one goes on.
  if (UpdateCheckDaily == 2 && UpdateCheckThread) UpdateCheckThread->Client.Abort();
  reject();
}

void TCheckNewVersionWin::ButtWhatIsNewClick() { OpenMakerPage("NewsPageUrl"); }

void TCheckNewVersionWin::ButtDownloadNewVersionClick() {
  OpenMakerPage("DownloadPageUrl");
  accept();
}

void TCheckNewVersionWin::done(int r) {
  VersionFound = false;
  QDialog::done(r);
}
