// The zip preview sheet of the information area: the entries that the preview thread listed for
// the task shown (ZipPreviewListView), the preview's status line, and the commands that start
// and stop a preview and hand the checked entries to the add-task dialog.
//
// The entries' byte ranges need each entry's local header (its name and extra field may differ
// from the central directory's): the Download command reads those headers on a thread of its
// own and opens the dialog when they are in.
#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>
#include <thread>

#include "app/core/ProgramStart.h"
#include "app/core/TaskStore.h"
#include "app/core/WindowMessages.h"
#include "app/protocols/http/ZipPreview.h"
#include "app/ui/adddlg/AddDlgLogic.h"
#include "app/ui/main/TaskPopupRules.h"
#include "app/ui/main/UDelvoraMain.h"
#include "platform/Messages.h"
#include "platform/Strings.h"
#include "platform/UiHooks.h"

namespace {

constexpr int kZipSheetCode = 3;

QString Q(const std::string& s) { return QString::fromStdString(s); }

QTreeWidgetItem* EntryRow(const TDispZipPriview& e, int item) {
  auto* row = new QTreeWidgetItem({Q(e.FileName), Q(e.OffsetText), Q(e.ModifiedText), QString::number(e.Size),
                                   QString::number(e.Ratio) + "%", QString::number(e.PackedSize),
                                   QString::number(e.ItemFlag), Q(ExtractFileExt(e.FileName))});
  row->setData(0, Qt::UserRole, item);
  // A folder entry has nothing to download.
  const bool folder = !e.FileName.empty() && e.FileName.back() == '/';
  if (!folder) row->setCheckState(0, Qt::Unchecked);
  return row;
}

}  // namespace

std::string ZipPreviewStatusText(const std::string& url, int state) {
  const std::string upper = UpperCase(url);
  // The preview reads HTTP servers only: an FTP archive's preview ends at once as failed.
  if ((state == 0 || state == 3) && upper.rfind("FTP://", 0) == 0)
    return "Zip preview reads zip files on HTTP servers only.";
  switch (state) {
    case 1: return "Zip Previewing...";
    case 2: return "Zip Preview success";
    case 3: return "Zip Preview Failed";
    case 5: return "User Cancel";
    default: return "";
  }
}

void TDelvoramain::BuildZipPreviewSheet() {
  ZipPreviewSheet = new QWidget;
  ZipPreviewSheet->setObjectName("ZipPreviewSheet");
  auto* bar = new QToolBar(ZipPreviewSheet);
  bar->setObjectName("ZipPreviewToolBar");
  bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  bar->setMovable(false);
  ButtStartZipPreview = bar->addAction("Start Zip Preview");
  ButtStartZipPreview->setObjectName("ButtStartZipPreview");
  ButtStopZipPreview = bar->addAction("Stop Zip Preview");
  ButtStopZipPreview->setObjectName("ButtStopZipPreview");
  PMZipPreviewDownload = bar->addAction("Download");
  PMZipPreviewDownload->setObjectName("PMZipPreviewDownload");
  connect(ButtStartZipPreview, &QAction::triggered, this, [this] { StartZipPreviewOf(InfoPaneTask); });
  connect(ButtStopZipPreview, &QAction::triggered, this, [this] {
    if (InfoPaneTask > 0 && Task(InfoPaneTask).ZipPreviewState == 1)
      PostMessage(Handle(), WM_CANCEL_ZIP_PREVIEW, WPARAM(InfoPaneTask), 0);
  });
  connect(PMZipPreviewDownload, &QAction::triggered, this, &TDelvoramain::PMZipPreviewDownloadClick);

  ZipPreviewStatus = new QLabel(ZipPreviewSheet);
  ZipPreviewStatus->setObjectName("ZipPreviewStatus");
  ZipPreviewListView = new QTreeWidget(ZipPreviewSheet);
  ZipPreviewListView->setObjectName("ZipPreviewListView");
  ZipPreviewListView->setRootIsDecorated(false);
  ZipPreviewListView->setUniformRowHeights(true);
  ZipPreviewListView->setHeaderLabels({"Name", "Offset", "Modified", "Size", "Ratio", "Packed", "Flag", "Type"});
  ZipPreviewListView->setColumnWidth(0, 220);
  ZipPreviewListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ZipPreviewListView->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* popup = new QMenu(ZipPreviewListView);
  popup->setObjectName("PMZipPreview");
  popup->addAction(PMZipPreviewDownload);
  connect(ZipPreviewListView, &QWidget::customContextMenuRequested, this,
          [this, popup](const QPoint& at) { popup->popup(ZipPreviewListView->viewport()->mapToGlobal(at)); });

  auto* l = new QVBoxLayout(ZipPreviewSheet);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  l->addWidget(bar);
  l->addWidget(ZipPreviewStatus);
  l->addWidget(ZipPreviewListView, 1);
}

void TDelvoramain::UpdateZipPreviewSheet(int taskIndex, bool refill) {
  const bool task = taskIndex > 0 && ValidTaskIndex(taskIndex);
  const int state = task ? Task(taskIndex).ZipPreviewState.Load() : 0;
  const TTaskPopupEnabling e = TaskPopupEnablingForTask(task ? 1 : 0, taskIndex);
  ButtStartZipPreview->setEnabled(e.StartZipPreview);
  ButtStopZipPreview->setEnabled(e.StopZipPreview);
  const QString status = task ? Q(ZipPreviewStatusText(Task(taskIndex).URL, state)) : QString();
  if (ZipPreviewStatus->text() != status) ZipPreviewStatus->setText(status);
  // The rows follow the record: refilled when the task changed or its listing did.
  if (refill || zipListed_ != (task ? Task(taskIndex).ZipPreviewItems.size() : 0)) ShowZipPreviewItem(taskIndex, 0);
  PMZipPreviewDownload->setEnabled(ZipPreviewListView->topLevelItemCount() > 0);
}

void TDelvoramain::ShowZipPreviewItem(int taskIndex, int item) {
  if (!ZipPreviewListView || taskIndex != InfoPaneTask) return;
  const bool task = taskIndex > 0 && ValidTaskIndex(taskIndex);
  const std::vector<TDispZipPriview> none;
  const std::vector<TDispZipPriview>& entries = task ? Task(taskIndex).ZipPreviewItems : none;
  if (item > 0) {
    if (item <= static_cast<int>(entries.size())) ZipPreviewListView->addTopLevelItem(EntryRow(entries[item - 1], item - 1));
    return;
  }
  ZipPreviewListView->clear();
  QList<QTreeWidgetItem*> rows;
  rows.reserve(static_cast<qsizetype>(entries.size()));
  for (size_t k = 0; k < entries.size(); ++k) rows.append(EntryRow(entries[k], static_cast<int>(k)));
  ZipPreviewListView->addTopLevelItems(rows);
  zipListed_ = entries.size();
  if (task && InfoPaneTab == kZipSheetCode) ZipPreviewStatus->setText(Q(ZipPreviewStatusText(Task(taskIndex).URL, Task(taskIndex).ZipPreviewState)));
}

void TDelvoramain::ZipPreviewCancelled(int taskIndex) {
  if (taskIndex == InfoPaneTask && InfoPaneTab == kZipSheetCode && ZipPreviewStatus) ZipPreviewStatus->setText("User Cancel");
}

void TDelvoramain::ShowZipPreviewSheet(int taskIndex) {
  for (int k = 0; k < InfoPageControl->count(); ++k)
    if (InfoPageCode(k) == kZipSheetCode) InfoPageControl->setCurrentIndex(k);
  ShowTaskInfo(taskIndex);
}

void TDelvoramain::StartZipPreviewOf(int taskIndex) {
  if (taskIndex <= 0 || !ValidTaskIndex(taskIndex)) return;
  if (!TaskPopupEnablingForTask(1, taskIndex).StartZipPreview) return;
  // The record is read during the call: the message is sent, not posted.
  const int32_t data[3] = {taskIndex, 0, 0};
  COPYDATASTRUCT cds{};
  cds.cbData = sizeof data;
  cds.lpData = const_cast<int32_t*>(data);
  SendMessage(Handle(), WM_START_ZIP_PREVIEW, 0, reinterpret_cast<LPARAM>(&cds));
  ShowZipPreviewSheet(taskIndex);
}

void TDelvoramain::PMZipPreviewDownloadClick() {
  const int i = InfoPaneTask;
  if (i <= 0 || !ValidTaskIndex(i)) return;
  std::vector<int> checked;
  for (int k = 0; k < ZipPreviewListView->topLevelItemCount(); ++k) {
    QTreeWidgetItem* row = ZipPreviewListView->topLevelItem(k);
    if (row->checkState(0) == Qt::Checked) checked.push_back(row->data(0, Qt::UserRole).toInt());
  }
  QTreeWidgetItem* current = ZipPreviewListView->currentItem();
  const int focused = current ? current->data(0, Qt::UserRole).toInt() : -1;
  ZipPreviewDownload(i, checked, focused);
}
