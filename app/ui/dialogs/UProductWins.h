// The about windows of the program's other brands (TAboutMoravelWin, TAboutPirrowWin,
// TAboutCandeoOstrevoWin) and the windows that present the maker's other products
// (TTreviskInfoWin, TSondrelWin, TTaskellInfoWin, TKestrumInfoWin, TYarrowVideoConverterInfoWin
// and TWhatIsSebrinMediaConverterWin, which presents one of seven). The Help menu opens them.
//
// Web pages are the maker's addresses in "vk.ini" [General] (MakerPages.h): a product's page is
// its key + "PageUrl", its installer its key + "InstallerUrl"; nothing is built in. A product
// window's download button hands the installer's address and the product's one-line description
// to the main window (WM_COPYDATA, wParam 0), which takes no action on it, and closes.
#pragma once

#include <QDialog>

#include <string>

#include "platform/Types.h"

class QLabel;
class QPushButton;
class QTextBrowser;

// One of the maker's other products.
struct TMakerProduct {
  const char* Name;         // as shown ("Yarrow Video Converter")
  const char* Key;          // of its addresses in vk.ini ("YarrowVideoConverter")
  const char* Description;  // one line
};
// The seven products that TWhatIsSebrinMediaConverterWin presents, numbered 1 to 7.
const TMakerProduct* WhatIsProduct(int number);
constexpr int kWhatIsProductCount = 7;

// The block that a product window's download button sends with WM_COPYDATA: the installer's
// address, a line feed, the description.
std::string ProductDownloadText(const TMakerProduct& p);
// Sends it to the window (nothing when the handle is 0).
void SendProductDownload(HWND mainWindow, const TMakerProduct& p);

class TAboutMoravelWin : public QDialog {
 public:
  explicit TAboutMoravelWin(QWidget* parent = nullptr);
  void FormShow();
  void ButtCloseClick();
  void ButtWebsiteClick();
  void ButtHelpClick();
  QLabel* TitleLabel = nullptr;
  QPushButton* ButtClose = nullptr;
  QPushButton* ButtWebsite = nullptr;
  QPushButton* ButtHelp = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
};

// The skinned about box: a fixed size, dragged by its background; its image buttons are plain
// buttons here.
class TAboutPirrowWin : public QDialog {
 public:
  explicit TAboutPirrowWin(QWidget* parent = nullptr);
  void FormShow();
  void Image_CloseButtonClick();
  void Image_CancelButtonClick();
  void Image_WebsiteButtonClick();
  QLabel* VersionLabel = nullptr;
  QPushButton* Image_CloseButton = nullptr;
  QPushButton* Image_CancelButton = nullptr;
  QPushButton* Image_WebsiteButton = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
};

class TAboutCandeoOstrevoWin : public QDialog {
 public:
  explicit TAboutCandeoOstrevoWin(QWidget* parent = nullptr);
  void FormShow();
  void ButtCloseClick();
  void ButtWebsiteClick();
  QLabel* VerLabel = nullptr;
  QPushButton* ButtClose = nullptr;
  QPushButton* ButtWebsite = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
};

// A window that presents one product: its name and description, a button to its web page and
// one that hands its installer to the main window and closes.
class TProductInfoWin : public QDialog {
 public:
  TProductInfoWin(const TMakerProduct& product, const char* objectName, QWidget* parent = nullptr);
  void ButtWebsiteClick();
  void ButtDownloadClick();
  const TMakerProduct& Product;
  HWND MainWindow = 0;  // where the download button sends the installer
  QLabel* DescriptionLabel = nullptr;
  QPushButton* ButtWebsite = nullptr;
  QPushButton* ButtDownload = nullptr;
};

class TTreviskInfoWin : public TProductInfoWin {
 public:
  explicit TTreviskInfoWin(QWidget* parent = nullptr);
};
class TSondrelWin : public TProductInfoWin {
 public:
  explicit TSondrelWin(QWidget* parent = nullptr);
};
class TTaskellInfoWin : public TProductInfoWin {
 public:
  explicit TTaskellInfoWin(QWidget* parent = nullptr);
};
class TKestrumInfoWin : public TProductInfoWin {
 public:
  explicit TKestrumInfoWin(QWidget* parent = nullptr);
};
class TYarrowVideoConverterInfoWin : public TProductInfoWin {
 public:
  explicit TYarrowVideoConverterInfoWin(QWidget* parent = nullptr);
};

// "What is ...": the product chosen by ProductNumber (1 to 7, set before showing); its
// description file (the name without blanks + ".rtf", in the program folder) shows as text when
// it is there, else the window says where the text would come from.
class TWhatIsSebrinMediaConverterWin : public QDialog {
 public:
  explicit TWhatIsSebrinMediaConverterWin(QWidget* parent = nullptr);
  void FormShow();
  void ButtDetailsClick();
  void ButtDownloadClick();
  int ProductNumber = 1;
  HWND MainWindow = 0;
  QTextBrowser* DescriptionView = nullptr;
  QLabel* SourceNote = nullptr;  // shown while the description file is missing
  QPushButton* ButtDetails = nullptr;
  QPushButton* ButtDownload = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
};
