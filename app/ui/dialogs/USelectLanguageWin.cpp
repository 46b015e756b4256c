#include "app/ui/dialogs/USelectLanguageWin.h"

#include <QVBoxLayout>

#include "app/core/InterfaceTexts.h"
#include "app/core/Settings.h"
#include "platform/Files.h"
#include "platform/Exceptions.h"
#include "platform/IniFiles.h"
#include "platform/UiHooks.h"

TSelectLanguageWin* SelectLanguageWin = nullptr;

TSelectLanguageWin::TSelectLanguageWin(QWidget* parent) : QDialog(parent) {
  setObjectName("SelectLanguageWin");
  setWindowTitle("Language");
  auto* layout = new QVBoxLayout(this);
  LanguageList = new QListWidget(this);
  LanguageList->setObjectName("LanguageList");
  ButtOK = new QPushButton("OK", this);
  ButtOK->setObjectName("ButtOK");
  layout->addWidget(LanguageList);
  layout->addWidget(ButtOK, 0, Qt::AlignRight);
  connect(ButtOK, &QPushButton::clicked, this, [this] { ButtOKClick(); });
  connect(LanguageList, &QListWidget::itemDoubleClicked, this, [this] { ButtOKClick(); });
  resize(260, 240);
}

void TSelectLanguageWin::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

void TSelectLanguageWin::FormShow() {
  LanguageFiles = ListLanguageFiles();
  LanguageList->clear();
  // A file that gives itself no display name is listed by its own name, never as an empty row.
  for (const std::string& name : LanguageFiles) {
    const std::string shown = LanguageDisplayName(LanguageFolder() + name + ".ini");
    LanguageList->addItem(QString::fromStdString(shown.empty() ? name : shown));
  }
}

void TSelectLanguageWin::ButtOKClick() {
  const int row = LanguageList->currentRow();
  if (row >= 0 && row < static_cast<int>(LanguageFiles.size())) {
    Language = LanguageFiles[static_cast<size_t>(row)];
    // The same settings file the start-up reads the language from.
    try {
      WriteSettingsIni({SettingId::Language}, IniCreate::Always);
    } catch (const EIniFileException& e) {
      ShowMessage(e.what());
    }
  }
  accept();
}
