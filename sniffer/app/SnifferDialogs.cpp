#include "sniffer/app/SnifferDialogs.h"

#include <pcap/pcap.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

#include <cstring>

#include "libs/rtmprecord/RecordTexts.h"
#include "platform/Files.h"
#include "platform/Messages.h"
#include "platform/UiHooks.h"
#include "sniffer/app/SnifferProgram.h"
#include "sniffer/app/SnifferSettings.h"
#include "sniffer/core/SnifferEngine.h"
#include "sniffer/core/SnifferMessages.h"
#include "sniffer/core/SnifferTexts.h"

namespace sniffer {

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

// --- Settings -----------------------------------------------------------------------------------

TSettingsDlg::TSettingsDlg(TSnifferEngine& engine, bool grabbing, QWidget* parent) : QDialog(parent), engine_(engine) {
  setWindowTitle("Settings");
  setObjectName("SettingsDlg");
  resize(320, 150);
  auto* form = new QFormLayout;
  auto* folderRow = new QHBoxLayout;
  SaveFolderEdit = new QLineEdit(Q(engine.SaveFolder()), this);
  SaveFolderEdit->setObjectName("SaveFolderEdit");
  BrowseButton = new QPushButton("...", this);
  BrowseButton->setEnabled(!grabbing);
  folderRow->addWidget(SaveFolderEdit);
  folderRow->addWidget(BrowseButton);
  form->addRow("Save Folder", folderRow);
  const TSnifferSettings current = engine.Settings();
  form->addRow("Adapter", new QLabel(Q(current.AdapterDescription.empty() ? current.Adapter : current.AdapterDescription), this));
  SwfCheck = new QCheckBox("Grab Flash(.SWF) Files", this);
  SwfCheck->setObjectName("SwfCheck");
  SwfCheck->setChecked(engine.Settings().AllowRipswf != 0);
  form->addRow(SwfCheck);
  ClearCacheButton = new QPushButton("Clear IE Cache", this);
  form->addRow(ClearCacheButton);
  OkButton = new QPushButton("OK", this);
  CancelButton = new QPushButton("Cancel", this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OkButton);
  buttons->addWidget(CancelButton);
  auto* all = new QVBoxLayout(this);
  all->addLayout(form);
  all->addLayout(buttons);
  connect(BrowseButton, &QPushButton::clicked, this, &TSettingsDlg::OnBrowse);
  connect(ClearCacheButton, &QPushButton::clicked, this, &TSettingsDlg::OnClearCache);
  connect(OkButton, &QPushButton::clicked, this, &TSettingsDlg::OnOK);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TSettingsDlg::OnBrowse() {
  std::string folder = SaveFolderEdit->text().toStdString();
  if (ChooseFolder(0, folder, "Please choose storage path:", "")) SaveFolderEdit->setText(Q(folder));
}

void TSettingsDlg::OnClearCache() {
  // There is no browser cache of that browser on this system: nothing is deleted, and the box
  // says so rather than report a clearing that did not happen.
  MessageBox(0, "There is no Internet Explorer cache on this system; nothing was cleared.", "Strevant",
             MB_OK | MB_ICONINFORMATION);
}

void TSettingsDlg::OnOK() {
  TSnifferSettings s = engine_.Settings();
  std::string folder = SaveFolderEdit->text().trimmed().toStdString();
  if (folder.empty() || folder == "/") folder = DefaultSaveFolder();
  if (folder.back() != '/') folder += '/';
  s.SaveFolder = folder;
  s.AllowRipswf = SwfCheck->isChecked() ? 1 : 0;
  engine_.SetSettings(s);
  SaveSettings();
  accept();
}

// --- Adapter ----------------------------------------------------------------------------------

TAdapterDlg::TAdapterDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Select adapter");
  setObjectName("AdapterDlg");
  List = new QTreeWidget(this);
  List->setColumnCount(4);
  List->setHeaderLabels({"Description", "IP Address", "NetMark", "Interface"});
  List->setRootIsDecorated(false);
  List->setSelectionBehavior(QAbstractItemView::SelectRows);
  const int widths[] = {350, 80, 100, 300};
  for (int i = 0; i < 4; ++i) List->header()->resizeSection(i, widths[i]);
  char err[PCAP_ERRBUF_SIZE] = {};
  pcap_if_t* all = nullptr;
  for (auto& row : AdapterTable) row = {};
  size_t rows = 0;
  if (pcap_findalldevs(&all, err) == 0) {
    for (pcap_if_t* d = all; d; d = d->next) {
      const std::string description = ravelin::AdapterOwnDescription(d->description ? d->description : "");
      std::string address = "N/A", mask = "N/A";
      for (pcap_addr_t* a = d->addresses; a; a = a->next) {
        if (!a->addr || a->addr->sa_family != AF_INET) continue;
        address = ravelin::AddressText(reinterpret_cast<const uint8_t*>(&reinterpret_cast<sockaddr_in*>(a->addr)->sin_addr));
        if (a->netmask && a->netmask->sa_family == AF_INET)
          mask = ravelin::AddressText(reinterpret_cast<const uint8_t*>(&reinterpret_cast<sockaddr_in*>(a->netmask)->sin_addr));
        break;
      }
      new QTreeWidgetItem(List, {Q(description), Q(address), Q(mask), Q(d->name)});
      if (rows < AdapterTable.size()) AdapterTable[rows++] = {d->name, description, address, mask};
    }
    pcap_freealldevs(all);
  }
  OkButton = new QPushButton("OK", this);
  OkButton->setEnabled(false);
  auto* cancel = new QPushButton("Cancel", this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OkButton);
  buttons->addWidget(cancel);
  auto* all2 = new QVBoxLayout(this);
  all2->addWidget(List);
  all2->addLayout(buttons);
  connect(List, &QTreeWidget::itemClicked, this, [this] { OkButton->setEnabled(true); });
  connect(List, &QTreeWidget::itemDoubleClicked, this, [this] { OnOK(); });
  connect(OkButton, &QPushButton::clicked, this, &TAdapterDlg::OnOK);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TAdapterDlg::OnOK() {
  QTreeWidgetItem* item = List->currentItem();
  if (!item) return;
  description_ = item->text(0).toStdString();
  address_ = item->text(1).toStdString();
  netmask_ = item->text(2).toStdString();
  adapter_ = item->text(3).toStdString();
  accept();
}

// --- IP address -------------------------------------------------------------------------------

TIpAddressDlg::TIpAddressDlg(const std::string& addresses, QWidget* parent) : QDialog(parent) {
  setWindowTitle("IP Address");
  setObjectName("IpAddressDlg");
  List = new QListWidget(this);
  size_t from = 0;
  for (int n = 0; n < 20 && from <= addresses.size(); ++n) {
    size_t end = addresses.find('|', from);
    if (end == std::string::npos) end = addresses.size();
    const std::string a = addresses.substr(from, end - from);
    if (!a.empty()) List->insertItem(0, Q(a));  // the later ones above the earlier ones
    from = end + 1;
  }
  SelectButton = new QPushButton("Select", this);
  SelectButton->setEnabled(false);
  auto* cancel = new QPushButton("Cancel", this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(SelectButton);
  buttons->addWidget(cancel);
  auto* all = new QVBoxLayout(this);
  all->addWidget(List);
  all->addLayout(buttons);
  connect(List, &QListWidget::itemClicked, this, [this] { SelectButton->setEnabled(true); });
  connect(SelectButton, &QPushButton::clicked, this, [this] {
    if (QListWidgetItem* item = List->currentItem()) chosen_ = item->text().toStdString();
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// --- Rename -----------------------------------------------------------------------------------

TRenameDlg::TRenameDlg(TSnifferEngine& engine, int index, HWND mainDialog, QWidget* parent)
    : QDialog(parent), engine_(engine), index_(index), main_(mainDialog) {
  setWindowTitle("Rename Local File");
  setObjectName("RenameDlg");
  const TStreamRecord& r = engine.Streams.Record(index);
  std::string shown;
  {
    std::lock_guard<std::mutex> names(r.NameLock);
    shown = r.TitleLength > 0 ? r.Title : r.OutputName;
  }
  NameEdit = new QLineEdit(QString::fromUtf8(shown), this);
  OkButton = new QPushButton("OK", this);
  auto* cancel = new QPushButton("Cancel", this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OkButton);
  buttons->addWidget(cancel);
  auto* all = new QVBoxLayout(this);
  all->addWidget(NameEdit);
  all->addLayout(buttons);
  connect(OkButton, &QPushButton::clicked, this, &TRenameDlg::OnOK);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TRenameDlg::OnOK() {
  TStreamRecord& r = engine_.Streams.Record(index_);
  // The new name is a file name in the save folder: it passes the one sanitiser.
  std::string name = SanitizePathComponent(NameEdit->text().trimmed().toStdString(), "");
  if (name.size() > 30) name = name.substr(name.size() - 30);
  if (name.empty() || name == "_") {
    reject();
    return;
  }
  if (r.State == kStreamRebuilt) {
    std::string folder, old;
    {
      std::lock_guard<std::mutex> names(r.NameLock);
      folder = r.OutputFolder[0] ? r.OutputFolder : engine_.SaveFolder();
      old = folder + (r.TitleLength > 0 ? r.Title : r.OutputName);
    }
    if (!RenameFile(old, folder + name)) {
      MessageBox(0, "Failed to rename local file", "Strevant", MB_OK | MB_ICONWARNING);
      reject();
      return;
    }
  }
  {
    std::lock_guard<std::mutex> names(r.NameLock);
    ravelin::CopyField(r.Title, sizeof r.Title, name);
    r.TitleLength = int32_t(std::strlen(r.Title));
  }
  SendMessage(main_, WM_RECORD_RENAMED, WPARAM(index_), 0);
  accept();
}

// --- About ----------------------------------------------------------------------

TAboutDlg::TAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("About Strevant");
  setObjectName("AboutDlg");
  auto* label = new QLabel(Q(std::string("Strevant version: ") + kProgramVersion), this);
  label->setObjectName("VersionLabel");
  auto* ok = new QPushButton("OK", this);
  auto* all = new QVBoxLayout(this);
  all->addWidget(label);
  all->addWidget(ok);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace sniffer
