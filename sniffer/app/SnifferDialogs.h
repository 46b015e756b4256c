// The dialogs the sniffer's main dialog opens: settings, adapter choice, address choice,
// renaming of a stream's file and the about box.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include <string>

#include "platform/Types.h"

namespace sniffer {

class TSnifferEngine;

// Dialog 244, "Settings": the save folder (with its browse button), the SWF switch and "Clear IE
// Cache". OK stores both settings in the engine and the registry store.
class TSettingsDlg : public QDialog {
  Q_OBJECT
 public:
  TSettingsDlg(TSnifferEngine& engine, bool grabbing, QWidget* parent = nullptr);
  QLineEdit* SaveFolderEdit = nullptr;
  QPushButton* BrowseButton = nullptr;
  QCheckBox* SwfCheck = nullptr;
  QPushButton* ClearCacheButton = nullptr;
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;
  void OnOK();
  void OnBrowse();
  void OnClearCache();

 private:
  TSnifferEngine& engine_;
};

// Dialog 262, "Select adapter": the capture devices; OK or a double click takes the chosen one.
class TAdapterDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TAdapterDlg(QWidget* parent = nullptr);
  QTreeWidget* List = nullptr;
  QPushButton* OkButton = nullptr;
  const std::string& Adapter() const { return adapter_; }
  const std::string& Description() const { return description_; }
  const std::string& Address() const { return address_; }
  const std::string& Netmask() const { return netmask_; }
  void OnOK();

 private:
  std::string adapter_, description_, address_, netmask_;
};

// Dialog 429, "IP Address": one row per address of a "|"-separated text, later ones first, at
// most 20; "Select" returns the chosen row.
class TIpAddressDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TIpAddressDlg(const std::string& addresses, QWidget* parent = nullptr);
  QListWidget* List = nullptr;
  QPushButton* SelectButton = nullptr;
  const std::string& Chosen() const { return chosen_; }

 private:
  std::string chosen_;
};

// Dialog 354, "Rename Local File": renames a rebuilt record's file and gives the record its new
// title; tells the main dialog with 32853.
class TRenameDlg : public QDialog {
  Q_OBJECT
 public:
  TRenameDlg(TSnifferEngine& engine, int index, HWND mainDialog, QWidget* parent = nullptr);
  QLineEdit* NameEdit = nullptr;
  QPushButton* OkButton = nullptr;
  void OnOK();

 private:
  TSnifferEngine& engine_;
  int index_;
  HWND main_;
};

// Dialog 271: "Strevant version: " + the version.
class TAboutDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TAboutDlg(QWidget* parent = nullptr);
};

}  // namespace sniffer
