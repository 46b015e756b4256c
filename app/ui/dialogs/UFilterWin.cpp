#include "app/ui/dialogs/UFilterWin.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

#include "app/ui/dialogs/DialogButtons.h"

namespace {

// A "Select All" box that a click moves on as the class library's three-state boxes do:
// unchecked, checked, grayed, unchecked again.
class TSelectAllBox : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;

 protected:
  void nextCheckState() override {
    switch (checkState()) {
      case Qt::Unchecked: setCheckState(Qt::Checked); break;
      case Qt::Checked: setCheckState(Qt::PartiallyChecked); break;
      default: setCheckState(Qt::Unchecked); break;
    }
  }
};

const char* const kStreamKinds[6] = {"General File Download", "Windows Media Streaming", "RealMedia Streaming",
                                     "Apple Quicktime Streaming", "MP3 Streaming(Shoutcast,IceCast)",
                                     "Flash Streaming"};

std::vector<TFilterEntry> EntriesOf(const QListWidget* list) {
  std::vector<TFilterEntry> out;
  for (int i = 0; i < list->count(); ++i)
    out.push_back({list->item(i)->text().toStdString(), list->item(i)->checkState() == Qt::Checked});
  return out;
}

void Fill(QListWidget* list, const std::vector<TFilterEntry>& entries) {
  list->clear();
  for (const auto& e : entries) {
    auto* item = new QListWidgetItem(QString::fromStdString(e.Text), list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(e.Checked ? Qt::Checked : Qt::Unchecked);
  }
}

}  // namespace

TFilterWin::TFilterWin(QWidget* parent) : QDialog(parent) {
  setObjectName("FilterWin");
  setWindowTitle("Filter");
  auto* hosts = new QGroupBox("Host Name", this);
  auto* hl = new QVBoxLayout(hosts);
  HostNameList = new QListWidget(hosts);
  HostNameList->setObjectName("HostNameList");
  HostNameSelectAll = new TSelectAllBox("Select All", hosts);
  HostNameSelectAll->setObjectName("HostNameSelectAll");
  HostNameSelectAll->setTristate(true);
  hl->addWidget(HostNameList);
  hl->addWidget(HostNameSelectAll);
  auto* exts = new QGroupBox("File Extention", this);
  auto* el = new QVBoxLayout(exts);
  FileExtentionList = new QListWidget(exts);
  FileExtentionList->setObjectName("FileExtentionList");
  FileExtentionSelectAll = new TSelectAllBox("Select All", exts);
  FileExtentionSelectAll->setObjectName("FileExtentionSelectAll");
  FileExtentionSelectAll->setTristate(true);
  el->addWidget(FileExtentionList);
  el->addWidget(FileExtentionSelectAll);
  CBoxSpecificStrings = new QCheckBox("Included the specific strings", this);
  CBoxSpecificStrings->setObjectName("CBoxSpecificStrings");
  SpecificStringsList = new QPlainTextEdit(this);
  SpecificStringsList->setObjectName("SpecificStringsList");
  StreamsList = new QListWidget(this);
  StreamsList->setObjectName("StreamsList");
  for (const char* k : kStreamKinds) {
    auto* item = new QListWidgetItem(k, StreamsList);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
  }
  auto* grid = new QGridLayout(this);
  grid->addWidget(hosts, 0, 0);
  grid->addWidget(exts, 0, 1);
  grid->addWidget(CBoxSpecificStrings, 1, 0);
  grid->addWidget(StreamsList, 1, 1, 2, 1);
  grid->addWidget(SpecificStringsList, 2, 0);
  grid->addLayout(OkCancelRow(this, ButtOK, ButtCancel), 3, 0, 1, 2);

  for (QWidget* w : std::initializer_list<QWidget*>{HostNameList, HostNameSelectAll, FileExtentionList,
                                                   FileExtentionSelectAll})
    w->installEventFilter(this);
  connect(HostNameSelectAll, &QCheckBox::clicked, this, [this] { HostNameSelectAllClick(); });
  connect(FileExtentionSelectAll, &QCheckBox::clicked, this, [this] { FileExtentionSelectAllClick(); });
  connect(HostNameList, &QListWidget::itemChanged, this, [this] { HostNameListClickCheck(); });
  connect(FileExtentionList, &QListWidget::itemChanged, this, [this] { FileExtentionListClickCheck(); });
  connect(ButtOK, &QPushButton::clicked, this, [this] { ButtOKClick(); });
}

bool TFilterWin::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::FocusIn) {
    if (watched == HostNameList) FocusMarker = 0;
    if (watched == HostNameSelectAll) FocusMarker = 1;
    if (watched == FileExtentionList) FocusMarker = 2;
    if (watched == FileExtentionSelectAll) FocusMarker = 3;
  }
  return QDialog::eventFilter(watched, e);
}

void TFilterWin::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!e->spontaneous()) FormShow();
}

void TFilterWin::FormShow() {
  filling_ = true;
  std::vector<TFilterEntry> hosts, exts;
  GatherFilterEntries(Rows, hosts, exts);
  Fill(HostNameList, hosts);
  Fill(FileExtentionList, exts);
  HostNameSelectAll->setCheckState(Qt::Checked);
  FileExtentionSelectAll->setCheckState(Qt::Unchecked);
  for (int i = 0; i < StreamsList->count(); ++i) StreamsList->item(i)->setCheckState(Qt::Checked);
  filling_ = false;
}

void TFilterWin::SelectAll(QListWidget* list, QCheckBox* box) {
  filling_ = true;
  const Qt::CheckState to = box->checkState() == Qt::Checked ? Qt::Checked : Qt::Unchecked;
  for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(to);
  filling_ = false;
}

void TFilterWin::ListChecked(QListWidget* list, QCheckBox* box) {
  const int state = SelectAllState(EntriesOf(list));
  box->setCheckState(state == 0 ? Qt::Unchecked : (state == 1 ? Qt::Checked : Qt::PartiallyChecked));
}

void TFilterWin::HostNameSelectAllClick() {
  if (FocusMarker == 1) SelectAll(HostNameList, HostNameSelectAll);
}

void TFilterWin::FileExtentionSelectAllClick() {
  if (FocusMarker == 3) SelectAll(FileExtentionList, FileExtentionSelectAll);
}

void TFilterWin::HostNameListClickCheck() {
  if (!filling_ && FocusMarker == 0) ListChecked(HostNameList, HostNameSelectAll);
}

void TFilterWin::FileExtentionListClickCheck() {
  if (!filling_ && FocusMarker == 2) ListChecked(FileExtentionList, FileExtentionSelectAll);
}

TUrlFilterChoice TFilterWin::Choice() const {
  TUrlFilterChoice c;
  c.Hosts = EntriesOf(HostNameList);
  c.Extensions = EntriesOf(FileExtentionList);
  c.UseStrings = CBoxSpecificStrings->isChecked();
  for (const QString& l : SpecificStringsList->toPlainText().split('\n')) c.Strings.push_back(l.toStdString());
  for (int k = 0; k < 6 && k < StreamsList->count(); ++k) c.Streams[k] = StreamsList->item(k)->checkState() == Qt::Checked;
  return c;
}

void TFilterWin::ButtOKClick() {
  const TUrlFilterChoice c = Choice();
  Passes.clear();
  for (const TUrlListRow& r : Rows) Passes.push_back(UrlPassesFilter(r, c));
  accept();
}
