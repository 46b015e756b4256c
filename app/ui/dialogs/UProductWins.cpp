#include "app/ui/dialogs/UProductWins.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "app/core/InterfaceTexts.h"
#include "app/core/ProgramStart.h"
#include "app/core/RtfText.h"
#include "app/ui/dialogs/DialogButtons.h"
#include "app/ui/dialogs/MakerPages.h"
#include "app/ui/feeds/SafeTextBrowser.h"
#include "platform/Files.h"
#include "platform/Messages.h"
#include "platform/Strings.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

bool OpenProductPage(const TMakerProduct& p) { return OpenMakerPage((std::string(p.Key) + "PageUrl").c_str()); }

// The description files are small texts; a larger file is read only as far as this.
constexpr size_t kDescriptionFileLimit = 1 << 20;

const TMakerProduct kTrevisk{"Trevisk", "Trevisk", "Trevisk finds and downloads the videos of a web page."};
const TMakerProduct kSondrel{"Sondrel", "Sondrel", "Sondrel records internet radio stations track by track."};
const TMakerProduct kTaskell{"Taskell", "Taskell", "Taskell schedules downloads for the hours you choose."};
const TMakerProduct kKestrum{"Kestrum", "Kestrum", "Kestrum keeps the podcasts you follow up to date."};
const TMakerProduct kYarrow{"Yarrow Video Converter", "YarrowVideoConverter",
                            "Yarrow Video Converter turns videos into the formats of phones and players."};
const TMakerProduct kWhatIs[kWhatIsProductCount] = {
    {"Sebrin Media Converter", "SebrinMediaConverter", "Sebrin Media Converter converts audio and video files."},
    kTrevisk,
    kSondrel,
    kTaskell,
    kKestrum,
    kYarrow,
    {"Pirrow", "Pirrow", "Pirrow saves the streams that a web page plays."},
};

}  // namespace

const TMakerProduct* WhatIsProduct(int number) {
  return number >= 1 && number <= kWhatIsProductCount ? &kWhatIs[number - 1] : nullptr;
}

std::string ProductDownloadText(const TMakerProduct& p) {
  return MakerPageAddress((std::string(p.Key) + "InstallerUrl").c_str()) + "\n" + p.Description;
}

void SendProductDownload(HWND mainWindow, const TMakerProduct& p) {
  if (mainWindow == 0) return;
  const std::string text = ProductDownloadText(p);
  SendCopyData(mainWindow, 0, 0, text.data(), static_cast<DWORD>(text.size()));
}

// --- TAboutMoravelWin ----------------------------------------------------------------------------

TAboutMoravelWin::TAboutMoravelWin(QWidget* parent) : QDialog(parent) {
  setObjectName("AboutMoravelWin");
  setWindowTitle("About Moravel");
  auto* l = new QVBoxLayout(this);
  TitleLabel = new QLabel(this);
  TitleLabel->setObjectName("TitleLabel");
  ButtWebsite = NamedButton(this, "ButtWebsite", "Website");
  ButtHelp = NamedButton(this, "ButtHelp", "Help");
  ButtClose = NamedButton(this, "ButtClose", "Close");
  ButtClose->setDefault(true);
  connect(ButtWebsite, &QPushButton::clicked, this, [this] { ButtWebsiteClick(); });
  connect(ButtHelp, &QPushButton::clicked, this, [this] { ButtHelpClick(); });
  connect(ButtClose, &QPushButton::clicked, this, [this] { ButtCloseClick(); });
  l->addWidget(TitleLabel);
  l->addLayout(ButtonRow({ButtWebsite, ButtHelp, ButtClose}));
}

void TAboutMoravelWin::showEvent(QShowEvent* e) {
  FormShow();
  QDialog::showEvent(e);
}

void TAboutMoravelWin::FormShow() { TitleLabel->setText(Q("Moravel - " + TxtVersion + " 2.3")); }
void TAboutMoravelWin::ButtCloseClick() { accept(); }
void TAboutMoravelWin::ButtWebsiteClick() { OpenMakerPage("HomePageUrl"); }
void TAboutMoravelWin::ButtHelpClick() { OpenMakerPage("SupportPageUrl"); }

// --- TAboutPirrowWin -----------------------------------------------------------------------------

TAboutPirrowWin::TAboutPirrowWin(QWidget* parent) : QDialog(parent) {
  setObjectName("AboutPirrowWin");
  setWindowTitle("About Pirrow");
  auto* l = new QVBoxLayout(this);
  VersionLabel = new QLabel(this);
  VersionLabel->setObjectName("VersionLabel");
  Image_WebsiteButton = NamedButton(this, "Image_WebsiteButton", "Website");
  Image_CancelButton = NamedButton(this, "Image_CancelButton", "Cancel");
  Image_CloseButton = NamedButton(this, "Image_CloseButton", "Close");
  connect(Image_WebsiteButton, &QPushButton::clicked, this, [this] { Image_WebsiteButtonClick(); });
  connect(Image_CancelButton, &QPushButton::clicked, this, [this] { Image_CancelButtonClick(); });
  connect(Image_CloseButton, &QPushButton::clicked, this, [this] { Image_CloseButtonClick(); });
  l->addWidget(VersionLabel);
  l->addLayout(ButtonRow({Image_WebsiteButton, Image_CancelButton, Image_CloseButton}));
  // The skinned box keeps its size.
  setFixedSize(360, 140);
}

void TAboutPirrowWin::showEvent(QShowEvent* e) {
  FormShow();
  QDialog::showEvent(e);
}

void TAboutPirrowWin::FormShow() { VersionLabel->setText("Pirrow - Version: 1.1"); }
void TAboutPirrowWin::Image_CloseButtonClick() { accept(); }
void TAboutPirrowWin::Image_CancelButtonClick() { reject(); }
void TAboutPirrowWin::Image_WebsiteButtonClick() { OpenMakerPage("PirrowPageUrl"); }

// --- TAboutCandeoOstrevoWin ----------------------------------------------------------------------

TAboutCandeoOstrevoWin::TAboutCandeoOstrevoWin(QWidget* parent) : QDialog(parent) {
  setObjectName("AboutCandeoOstrevoWin");
  setWindowTitle("About Candeo Ostrevo");
  auto* l = new QVBoxLayout(this);
  VerLabel = new QLabel(this);
  VerLabel->setObjectName("VerLabel");
  ButtWebsite = NamedButton(this, "ButtWebsite", "Website");
  ButtClose = NamedButton(this, "ButtClose", "Close");
  ButtClose->setDefault(true);
  connect(ButtWebsite, &QPushButton::clicked, this, [this] { ButtWebsiteClick(); });
  connect(ButtClose, &QPushButton::clicked, this, [this] { ButtCloseClick(); });
  l->addWidget(VerLabel);
  l->addLayout(ButtonRow({ButtWebsite, ButtClose}));
}

void TAboutCandeoOstrevoWin::showEvent(QShowEvent* e) {
  FormShow();
  QDialog::showEvent(e);
}

void TAboutCandeoOstrevoWin::FormShow() { VerLabel->setText("Candeo Ostrevo - Version: 1.8"); }
void TAboutCandeoOstrevoWin::ButtCloseClick() { accept(); }
void TAboutCandeoOstrevoWin::ButtWebsiteClick() { OpenMakerPage("CandeoOstrevoPageUrl"); }

// --- The product windows -------------------------------------------------------------------------

TProductInfoWin::TProductInfoWin(const TMakerProduct& product, const char* objectName, QWidget* parent)
    : QDialog(parent), Product(product) {
  setObjectName(objectName);
  setWindowTitle(Q(product.Name));
  auto* l = new QVBoxLayout(this);
  auto* title = new QLabel(Q(std::string("<b>") + product.Name + "</b>"), this);
  title->setObjectName("TitleLabel");
  DescriptionLabel = new QLabel(Q(product.Description), this);
  DescriptionLabel->setObjectName("DescriptionLabel");
  DescriptionLabel->setWordWrap(true);
  ButtWebsite = NamedButton(this, "ButtWebsite", "More details");
  ButtDownload = NamedButton(this, "ButtDownload", "Download");
  connect(ButtWebsite, &QPushButton::clicked, this, [this] { ButtWebsiteClick(); });
  connect(ButtDownload, &QPushButton::clicked, this, [this] { ButtDownloadClick(); });
  l->addWidget(title);
  l->addWidget(DescriptionLabel, 1);
  l->addLayout(ButtonRow({ButtWebsite, ButtDownload}));
  resize(380, 160);
}

void TProductInfoWin::ButtWebsiteClick() { OpenProductPage(Product); }

void TProductInfoWin::ButtDownloadClick() {
  SendProductDownload(MainWindow, Product);
  accept();
}

TTreviskInfoWin::TTreviskInfoWin(QWidget* parent) : TProductInfoWin(kTrevisk, "TreviskInfoWin", parent) {}
TSondrelWin::TSondrelWin(QWidget* parent) : TProductInfoWin(kSondrel, "SondrelWin", parent) {}
TTaskellInfoWin::TTaskellInfoWin(QWidget* parent) : TProductInfoWin(kTaskell, "TaskellInfoWin", parent) {}
TKestrumInfoWin::TKestrumInfoWin(QWidget* parent) : TProductInfoWin(kKestrum, "KestrumInfoWin", parent) {}
TYarrowVideoConverterInfoWin::TYarrowVideoConverterInfoWin(QWidget* parent)
    : TProductInfoWin(kYarrow, "YarrowVideoConverterInfoWin", parent) {}

// --- TWhatIsSebrinMediaConverterWin --------------------------------------------------------------

TWhatIsSebrinMediaConverterWin::TWhatIsSebrinMediaConverterWin(QWidget* parent) : QDialog(parent) {
  setObjectName("WhatIsSebrinMediaConverterWin");
  auto* l = new QVBoxLayout(this);
  DescriptionView = new TSafeTextBrowser(this);
  DescriptionView->setObjectName("DescriptionView");
  SourceNote = new QLabel(this);
  SourceNote->setObjectName("SourceNote");
  SourceNote->setWordWrap(true);
  ButtDetails = NamedButton(this, "ButtDetails", "Details");
  ButtDownload = NamedButton(this, "ButtDownload", "Download");
  connect(ButtDetails, &QPushButton::clicked, this, [this] { ButtDetailsClick(); });
  connect(ButtDownload, &QPushButton::clicked, this, [this] { ButtDownloadClick(); });
  l->addWidget(DescriptionView, 1);
  l->addWidget(SourceNote);
  l->addLayout(ButtonRow({ButtDetails, ButtDownload}));
  resize(460, 320);
}

void TWhatIsSebrinMediaConverterWin::showEvent(QShowEvent* e) {
  FormShow();
  QDialog::showEvent(e);
}

void TWhatIsSebrinMediaConverterWin::FormShow() {
  const TMakerProduct* p = WhatIsProduct(ProductNumber);
  if (!p) p = WhatIsProduct(1);
  std::string file = p->Name;
  file.erase(std::remove(file.begin(), file.end(), ' '), file.end());
  const std::string path = AppDir() + file + ".rtf";
  DescriptionView->clear();
  std::string text;
  bool read = false;
  if (FileExists(path)) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(kDescriptionFileLimit, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    read = !in.bad();
    if (read) text = RtfPlainText(bytes);
  }
  DescriptionView->setPlainText(Q(text));
  SourceNote->setText(Q("The description of " + std::string(p->Name) + " comes from the file " + path +
                        ", which is not there."));
  SourceNote->setVisible(!read);
  setWindowTitle(Q(std::string("What is ") + p->Name));
  ButtDownload->setText(Q(std::string("Download <") + p->Name + ">"));
}

void TWhatIsSebrinMediaConverterWin::ButtDetailsClick() {
  if (const TMakerProduct* p = WhatIsProduct(ProductNumber)) OpenProductPage(*p);
}

void TWhatIsSebrinMediaConverterWin::ButtDownloadClick() {
  if (const TMakerProduct* p = WhatIsProduct(ProductNumber)) SendProductDownload(MainWindow, *p);
  accept();
}
