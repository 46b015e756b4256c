#include "app/ui/dialogs/UNotifyWin.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/core/ProgramStart.h"
#include "app/core/Settings.h"
#include "app/core/TaskStore.h"
#include "app/core/WindowMessages.h"
#include "platform/Messages.h"
#include "platform/Strings.h"
#include "platform/UiHooks.h"

std::vector<TJWNotify> Notifications;
int32_t NotificationCount = 0;

namespace {

constexpr int kMinWidth = 500;
constexpr int kMinHeight = 340;
constexpr int colMessage = 2;
constexpr int colTask = 4;

QString Q(const std::string& s) { return QString::fromStdString(s); }

bool IsDownloadableUrl(const std::string& text) {
  static const char* const kSchemes[] = {"HTTP://", "FTP://", "RTSP://", "PNM://", "MMS://", "MMST://", "MMSU://"};
  const std::string upper = UpperCase(text);
  for (const char* s : kSchemes)
    if (upper.rfind(s, 0) == 0) return true;
  return false;
}

}  // namespace

TNotifyWin::TNotifyWin(QWidget* parent) : QDialog(parent) {
  setObjectName("NotifyWin");
  setWindowTitle("Message");
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setModal(false);
  resize(542, 356);
  setMinimumSize(kMinWidth, kMinHeight);

  NotifyList = new QTreeWidget(this);
  NotifyList->setObjectName("NotifyList");
  NotifyList->setRootIsDecorated(false);
  NotifyList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  NotifyList->setSelectionBehavior(QAbstractItemView::SelectRows);
  NotifyList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  NotifyList->setHeaderLabels({"Time", "Status", "Messages", "ZipPreviewName", "Category"});
  NotifyList->header()->setSectionsClickable(false);
  NotifyList->setColumnWidth(0, 80);
  NotifyList->setColumnWidth(1, 80);
  NotifyList->setColumnWidth(2, 200);
  NotifyList->setColumnWidth(3, 150);
  NotifyList->setColumnHidden(colTask, true);
  NotifyList->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(NotifyList, &QTreeWidget::itemDoubleClicked, this, [this] { NotifyListDblClick(); });
  connect(NotifyList, &QTreeWidget::itemSelectionChanged, this, [this] { NotifyListSelectItem(); });

  PMNotify = new QMenu(this);
  PMNotify->setObjectName("PMNotify");
  PMDownload = PMNotify->addAction("Download");
  PMDownload->setObjectName("PMDownload");
  QAction* n2 = PMNotify->addSeparator();
  PMCopyNotify = PMNotify->addAction("Copy");
  PMCopyNotify->setObjectName("PMCopyNotify");
  PMClearNotify = PMNotify->addAction("Delete");
  PMClearNotify->setObjectName("PMClearNotify");
  (void)n2;
  PMDownload->setEnabled(false);
  PMCopyNotify->setEnabled(false);
  connect(PMDownload, &QAction::triggered, this, [this] { PMDownloadClick(); });
  connect(PMCopyNotify, &QAction::triggered, this, [this] { PMCopyNotifyClick(); });
  connect(PMClearNotify, &QAction::triggered, this, [this] { PMClearNotifyClick(); });
  connect(PMNotify, &QMenu::aboutToShow, this, [this] { PMNotifyPopup(); });
  connect(NotifyList, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PMNotify->popup(NotifyList->viewport()->mapToGlobal(at)); });

  ButtGoto = new QPushButton("Go to", this);
  ButtGoto->setObjectName("ButtGoto");
  ButtClose = new QPushButton("Close", this);
  ButtClose->setObjectName("ButtClose");
  NeedDispNotifyBox = new QCheckBox("Always display message windows", this);
  NeedDispNotifyBox->setObjectName("NeedDispNotify");
  connect(ButtGoto, &QPushButton::clicked, this, [this] { ButtGotoClick(); });
  connect(ButtClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(NeedDispNotifyBox, &QCheckBox::clicked, this, [this] { NeedDispNotifyClick(); });

  auto* l = new QVBoxLayout(this);
  l->addWidget(NotifyList, 1);
  auto* row = new QHBoxLayout;
  row->addWidget(NeedDispNotifyBox);
  row->addStretch();
  row->addWidget(ButtGoto);
  row->addWidget(ButtClose);
  l->addLayout(row);
}

void TNotifyWin::showEvent(QShowEvent* e) {
  FormShow();
  QDialog::showEvent(e);
}

void TNotifyWin::hideEvent(QHideEvent* e) {
  QDialog::hideEvent(e);
  if (!e->spontaneous()) FormClose();
}

void TNotifyWin::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  const QSize s = e->size();
  if (s.width() < kMinWidth || s.height() < kMinHeight)
    resize(std::max(s.width(), kMinWidth), std::max(s.height(), kMinHeight));
}

void TNotifyWin::FormShow() {
  try {
    ClipboardWatchEnabled = 0;
    if (ShownChanged) ShownChanged(true);
    NotifyList->setUpdatesEnabled(false);
    NotifyList->clear();
    const QIcon picture = style()->standardIcon(QStyle::SP_MessageBoxInformation);
    for (const TJWNotify& n : Notifications) {
      auto* item = new QTreeWidgetItem({Q(Trim(n.NotifyTime)), Q(Trim(n.NotifyStatus)), Q(Trim(n.NotifyMessage)),
                                        Q(Trim(n.ZipPreviewName)), QString::number(n.NotifyTaskIndex)});
      // One picture in the image list: value 1 shows it, 10 none.
      if (n.NotifyPicture == 1) item->setIcon(0, picture);
      NotifyList->addTopLevelItem(item);
    }
    NotifyList->setUpdatesEnabled(true);
    if (NotifyList->topLevelItemCount() > 0)
      NotifyList->scrollToItem(NotifyList->topLevelItem(NotifyList->topLevelItemCount() - 1));
  } catch (...) {
    NotifyList->setUpdatesEnabled(true);
  }
  NeedDispNotifyBox->setChecked(NeedDispNotify != 0);
}

void TNotifyWin::FormClose() {
  ClipboardWatchEnabled = 1;
  if (ShownChanged) ShownChanged(false);
  NeedDispNotifyBox->setChecked(NeedDispNotify != 0);
  try {
    WriteSettingsIni({SettingId::NeedDispNotify}, IniCreate::Always);
  } catch (...) {
    // A folder that cannot be written keeps the setting for this run only.
  }
}

void TNotifyWin::NeedDispNotifyClick() { NeedDispNotify = NeedDispNotify == 1 ? 0 : 1; }

void TNotifyWin::PMNotifyPopup() { PMClearNotify->setEnabled(NotificationCount != 0); }

void TNotifyWin::PMClearNotifyClick() {
  if (MessageBox(0, "Are you sure to clear notify info?", "", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  NotifyList->clear();
  NotificationCount = 0;
  Notifications.clear();
}

void TNotifyWin::NotifyListSelectItem() {
  const bool any = !NotifyList->selectedItems().isEmpty();
  PMCopyNotify->setEnabled(any);
  PMDownload->setEnabled(any);
}

void TNotifyWin::NotifyListDblClick() {
  const QList<QTreeWidgetItem*> selected = NotifyList->selectedItems();
  if (selected.isEmpty()) return;
  try {
    int n = 0;
    if (TryStrToInt(selected.front()->text(colTask).toStdString(), n) && n > 0 && ValidTaskIndex(n) && n <= TaskCount) {
      const std::string key = Task(n).CategoryText;
      if (!key.empty() && key[0] == '!') {
        if (ShowLiveBroadcastItem) ShowLiveBroadcastItem(LiveBroadcastIndexById(StrToIntDef(key.substr(1), 0)), n);
      } else if (key == "16") {
        if (ShowTaskInPodcastPage) ShowTaskInPodcastPage(n);
      } else if (LocateTask) {
        LocateTask(n);
      }
    }
  } catch (...) {
  }
  reject();
}

namespace {

// The selected rows in list order.
std::vector<QTreeWidgetItem*> SelectedInOrder(QTreeWidget* list) {
  std::vector<QTreeWidgetItem*> out;
  for (int k = 0; k < list->topLevelItemCount(); ++k)
    if (list->topLevelItem(k)->isSelected()) out.push_back(list->topLevelItem(k));
  return out;
}

}  // namespace

void TNotifyWin::PMCopyNotifyClick() {
  const std::vector<QTreeWidgetItem*> rows = SelectedInOrder(NotifyList);
  if (rows.empty()) return;
  std::string text;
  for (QTreeWidgetItem* r : rows) text += Trim(r->text(colMessage).toStdString()) + "\r\n";
  text.resize(text.size() - 2);
  SetClipboardText(text);
}

void TNotifyWin::PMDownloadClick() {
  PendingUrls.clear();
  PendingUrlCount = 0;
  for (QTreeWidgetItem* r : SelectedInOrder(NotifyList)) {
    const std::string text = r->text(colMessage).toStdString();
    if (!IsDownloadableUrl(text)) continue;
    NotifyWinInfo n;
    n.Text1 = text;
    PendingUrls.push_back(n);
  }
  PendingUrlCount = static_cast<int32_t>(PendingUrls.size());
  PostMessage(MainWindowHandle, WM_SHOW_ADD_TASK_WIN, 0, 0);
  reject();
}
