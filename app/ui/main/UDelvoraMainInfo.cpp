// The main window's information area below the task list: the information rows of the selected
// task, the logs of its connections, its mirror URLs and the tracks split from its MP3 stream.
// The statistics timer refreshes it every tick (ShowTaskInfo), so a refresh redraws only what
// changed: the rows whose text changed, the log lines added since the last tick, the mirror rows
// that differ. The download's own notices (mirrors found, tracks added, finished and grown) come
// to the main thread and change the rows they concern.
//
// Text fields of a task record are written by its connection threads under EngineLock; the main
// thread never waits for that lock: when it is taken, the refresh is left to the next tick.
#include <QAction>
#include <QHeaderView>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>

#include "app/core/InterfaceTexts.h"
#include "app/core/LogMask.h"
#include "app/core/ProgramStart.h"
#include "app/core/TaskStore.h"
#include "app/engine/PageParsers.h"
#include "app/protocols/http/HttpPaneHooks.h"
#include "app/protocols/http/IcyStream.h"
#include "app/ui/main/TaskInfoTexts.h"
#include "app/ui/main/UDelvoraMain.h"
#include "platform/Messages.h"
#include "platform/Strings.h"
#include "platform/Sync.h"

namespace {

// The page code of each sheet, in tab order (code 1 is not used).
constexpr int kSheetCodes[] = {0, 2, 4, 5, 3};

// Mirror states that the download no longer tries.
constexpr int32_t kMirrorFailed = 3;
constexpr int32_t kMirrorNotUsable = 4;

QString Q(const std::string& s) { return QString::fromStdString(s); }

QTreeWidget* NewList(QWidget* parent, const char* name, const QStringList& headers) {
  auto* list = new QTreeWidget(parent);
  list->setObjectName(name);
  list->setRootIsDecorated(false);
  list->setUniformRowHeights(true);
  list->setColumnCount(static_cast<int>(headers.size()));
  list->setHeaderLabels(headers);
  list->header()->setStretchLastSection(true);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  return list;
}

QWidget* NewSheet(const char* name) {
  auto* sheet = new QWidget;
  sheet->setObjectName(name);
  return sheet;
}

QVBoxLayout* SheetLayout(QWidget* sheet) {
  auto* l = new QVBoxLayout(sheet);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  return l;
}

void AppendLogLines(QTreeWidget* list, const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  QList<QTreeWidgetItem*> items;
  items.reserve(static_cast<qsizetype>(lines.size()));
  std::string time, text;
  for (const std::string& line : lines) {
    SplitLogLine(line, time, text);
    auto* item = new QTreeWidgetItem({Q(time), Q(text)});
    item->setToolTip(1, Q(text));
    items.append(item);
  }
  list->addTopLevelItems(items);
}

// Sets a cell's text (and its hint, for texts too long for the column) when it differs.
void SetCell(QTreeWidgetItem* item, int column, const std::string& text) {
  const QString q = Q(text);
  if (item->text(column) == q) return;
  item->setText(column, q);
  item->setToolTip(column, q);
}

struct TTrackCells {
  std::string Title, Size, Folder, FileName;
  int TrackNo = 0;
  bool Finished = false;
  bool Deleted = false;
};

}  // namespace

int TDelvoramain::InfoPageCode(int tabIndex) {
  if (tabIndex < 0 || tabIndex >= static_cast<int>(std::size(kSheetCodes))) return -1;
  return kSheetCodes[tabIndex];
}

void TDelvoramain::BuildInfoArea() {
  InfoPageControl = new QTabWidget(TaskInfoSplitter);
  InfoPageControl->setObjectName("InfoPageControl");
  InfoPageControl->setDocumentMode(true);

  // The information rows: caption and value.
  InfoSheet = NewSheet("InfoSheet");
  InfoListView = NewList(InfoSheet, "InfoListView", {"", ""});
  InfoListView->setHeaderHidden(true);
  InfoListView->setColumnWidth(0, 90);
  InfoListView->setSelectionMode(QAbstractItemView::SingleSelection);
  InfoListView->setAlternatingRowColors(true);
  SheetLayout(InfoSheet)->addWidget(InfoListView);

  // The connection logs: a button per connection above the chosen connection's lines.
  LogSheet = NewSheet("LogSheet");
  LogsToolBar = new QToolBar(LogSheet);
  LogsToolBar->setObjectName("LogsToolBar");
  LogsToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  LogsToolBar->setMovable(false);
  LogListView = NewList(LogSheet, "LogListView", {Q(TxtLogTime), Q(TxtLogInfo)});
  LogListView->setColumnWidth(0, 70);
  QVBoxLayout* ll = SheetLayout(LogSheet);
  ll->addWidget(LogsToolBar);
  ll->addWidget(LogListView, 1);
  SetLogButtonCount(1);

  MirrorSheet = NewSheet("MirrorSheet");
  MirrorURLList = NewList(MirrorSheet, "MirrorURLList", {Q(TxtUrl)});
  SheetLayout(MirrorSheet)->addWidget(MirrorURLList);

  Mp3StreamsSheet = NewSheet("Mp3StreamsSheet");
  Mp3StreamsList = NewList(Mp3StreamsSheet, "Mp3StreamsList",
                           {Q(TxtTrackTitle), Q(TxtSize), Q(TxtTrackFolder), Q(TxtInfoFileName), Q(TxtTrackNumber)});
  Mp3StreamsList->setColumnWidth(0, 200);
  Mp3StreamsList->setColumnWidth(1, 70);
  Mp3StreamsList->setColumnWidth(2, 160);
  Mp3StreamsList->setColumnWidth(3, 160);
  // The list starts with one empty row (caption and four empty columns).
  Mp3StreamsList->addTopLevelItem(new QTreeWidgetItem({"", "", "", "", ""}));
  SheetLayout(Mp3StreamsSheet)->addWidget(Mp3StreamsList);

  // In the order of kSheetCodes; the information sheet is the one shown first.
  InfoPageControl->addTab(InfoSheet, Q(TxtInfoSheet));
  InfoPageControl->addTab(LogSheet, Q(TxtLogSheet));
  InfoPageControl->addTab(MirrorSheet, Q(TxtMirrorSheet));
  InfoPageControl->addTab(Mp3StreamsSheet, Q(TxtMp3StreamsSheet));
  BuildZipPreviewSheet();
  InfoPageControl->addTab(ZipPreviewSheet, "Zip Preview");
  InfoPageControl->setCurrentIndex(0);
  InfoPaneTab = 0;
  InitTaskInfoRows();
  connect(InfoPageControl, &QTabWidget::currentChanged, this, &TDelvoramain::InfoPageControlChange);
  InstallInfoPaneHooks();
}

void TDelvoramain::InstallInfoPaneHooks() {
  // The notices may arrive after this window is gone: they reach the window that exists then.
  THttpPaneHooks h;
  h.MirrorsCleared = [](int task) {
    if (Delvoramain) Delvoramain->InfoPaneMirrorsChanged(task);
  };
  h.MirrorAdded = [](int task, const std::string&) {
    if (Delvoramain) Delvoramain->InfoPaneMirrorsChanged(task);
  };
  auto track = [](const TSplitTrackRow& row) {
    if (Delvoramain) Delvoramain->InfoPaneTrackRow(row);
  };
  h.TrackAdded = track;
  h.TrackFinished = track;
  h.TrackSizeChanged = track;
  SetHttpPaneHooks(std::move(h));
  // The video page resolver finds its mirrors on a connection thread.
  OnVideoPageMirror = [](int task, const std::string&) {
    RunOnMainThread([task] {
      if (Delvoramain) Delvoramain->InfoPaneMirrorsChanged(task);
    });
  };
}

void TDelvoramain::InitTaskInfoRows() {
  while (InfoListView->topLevelItemCount() < kTaskInfoRowCount) InfoListView->addTopLevelItem(new QTreeWidgetItem);
  for (int r = 0; r < kTaskInfoRowCount; ++r) {
    QTreeWidgetItem* item = InfoListView->topLevelItem(r);
    SetCell(item, 0, TaskInfoCaption(r));
    SetCell(item, 1, "");
  }
  infoValues_.assign(kTaskInfoRowCount, "");
}

void TDelvoramain::InfoPageControlChange(int tabIndex) {
  InfoPaneTab = InfoPageCode(tabIndex);
  RefreshInfoPage(true);
}

void TDelvoramain::ShowTaskInfo(int taskIndex) {
  if (!InfoPageControl || ExitInProgress == 1) return;
  const int i = taskIndex > 0 && ValidTaskIndex(taskIndex) ? taskIndex : 0;
  const bool changed = i != InfoPaneTask;
  if (changed) {
    InfoPaneTask = i;
    InfoPaneConnection = 1;
  }
  RefreshInfoPage(changed);
}

void TDelvoramain::RefreshInfoPage(bool refill) {
  const int i = InfoPaneTask;
  switch (InfoPaneTab) {
    case 0:
      if (refill || i == 0) {
        // The captions again (a language may have changed them), the values of the new task.
        InitTaskInfoRows();
      }
      UpdateInfoRows(i);
      break;
    case 2:
      UpdateLogSheet(i, refill);
      break;
    case 4:
      UpdateMirrorSheet(i);
      break;
    case 5:
      if (refill || mp3Pending_) FillMp3Sheet(i);
      break;
    case 3:
      UpdateZipPreviewSheet(i, refill);
      break;
    default:
      break;
  }
}

void TDelvoramain::UpdateInfoRows(int i) {
  if (i <= 0) return;
  TTaskInfoValues v;
  {
    const std::string last = LastConnFailureLine(i);
    std::unique_lock<TCriticalSection> lock(EngineLock, std::try_to_lock);
    if (!lock.owns_lock()) return;  // a connection writes the record now: the next tick shows it
    v = TaskInfoValues(Task(i), last);
  }
  for (int r = 0; r < kTaskInfoRowCount; ++r) {
    if (v[r] == infoValues_[r]) continue;
    SetCell(InfoListView->topLevelItem(r), 1, v[r]);
    infoValues_[r] = std::move(v[r]);
  }
}

void TDelvoramain::SetLogButtonCount(int count) {
  while (static_cast<int>(LogButtons.size()) < count) {
    const int conn = static_cast<int>(LogButtons.size()) + 1;
    QAction* a = LogsToolBar->addAction(QString::number(conn));
    a->setObjectName(QString("LogButton%1").arg(conn));
    a->setCheckable(true);
    a->setToolTip(Q(TxtInfoThreads) + " " + QString::number(conn));
    connect(a, &QAction::triggered, this, [this, conn] { LogsToolBarClick(conn); });
    LogButtons.push_back(a);
  }
  for (size_t k = 0; k < LogButtons.size(); ++k) LogButtons[k]->setVisible(static_cast<int>(k) < count);
}

void TDelvoramain::LogsToolBarClick(int conn) {
  InfoPaneConnection = conn;
  UpdateLogSheet(InfoPaneTask, true);
}

void TDelvoramain::UpdateLogSheet(int i, bool refill) {
  int count = 1;
  if (i > 0) {
    const DownTaskInfo& t = Task(i);
    count = std::max(1, std::min<int>(t.ThreadCount, static_cast<int>(t.ConnLogs.size())));
  }
  SetLogButtonCount(count);
  if (InfoPaneConnection < 1 || InfoPaneConnection > count) InfoPaneConnection = 1;
  const int c = InfoPaneConnection;
  for (size_t k = 0; k < LogButtons.size(); ++k) LogButtons[k]->setChecked(static_cast<int>(k) + 1 == c);

  const TConnLogMark mark = i > 0 ? ConnLogMarkOf(i, c) : TConnLogMark{};
  const bool follows = !refill && logTask_ == i && logConn_ == c && mark.Generation == logGeneration_ &&
                       mark.Count >= logCount_;
  if (follows && mark.Count == logCount_) return;
  QScrollBar* bar = LogListView->verticalScrollBar();
  const bool atEnd = bar->value() == bar->maximum();
  if (!follows) {
    LogListView->clear();
    logCount_ = 0;
  }
  const std::vector<std::string> lines = i > 0 ? ConnLogLines(i, c, logCount_) : std::vector<std::string>{};
  AppendLogLines(LogListView, lines);
  logTask_ = i;
  logConn_ = c;
  logGeneration_ = mark.Generation;
  logCount_ += lines.size();
  // The newest lines are the ones that tell what happened; a reader who scrolled up stays.
  if (!follows || atEnd) LogListView->scrollToBottom();
}

void TDelvoramain::ShowConnectionLog(int taskIndex, int conn, void* listView) {
  if (!listView || listView == LogListView) {
    if (taskIndex != InfoPaneTask) ShowTaskInfo(taskIndex);
    InfoPaneConnection = conn;
    if (InfoPaneTab == 2) UpdateLogSheet(InfoPaneTask, true);
    return;
  }
  auto* list = static_cast<QTreeWidget*>(listView);
  list->clear();
  AppendLogLines(list, ConnLogLines(taskIndex, conn));
}

void TDelvoramain::UpdateMirrorSheet(int i) {
  std::vector<std::pair<std::string, int32_t>> mirrors;
  if (i > 0) {
    std::unique_lock<TCriticalSection> lock(EngineLock, std::try_to_lock);
    if (!lock.owns_lock()) return;
    const DownTaskInfo& t = Task(i);
    const int n = std::clamp<int>(t.MirrorCount, 0, static_cast<int>(t.Mirrors.size()));
    for (int k = 0; k < n; ++k) mirrors.emplace_back(t.Mirrors[static_cast<size_t>(k)].MirrorUrl, t.Mirrors[k].MirrorState);
  }
  const int n = static_cast<int>(mirrors.size());
  while (MirrorURLList->topLevelItemCount() > n) delete MirrorURLList->takeTopLevelItem(MirrorURLList->topLevelItemCount() - 1);
  while (MirrorURLList->topLevelItemCount() < n) MirrorURLList->addTopLevelItem(new QTreeWidgetItem);
  for (int k = 0; k < n; ++k) {
    QTreeWidgetItem* item = MirrorURLList->topLevelItem(k);
    SetCell(item, 0, MaskUrlPassword(mirrors[k].first));
    // A mirror the download gave up on is shown greyed.
    const bool failed = mirrors[k].second == kMirrorFailed || mirrors[k].second == kMirrorNotUsable;
    if (item->isDisabled() != failed) item->setDisabled(failed);
  }
}

void TDelvoramain::InfoPaneMirrorsChanged(int taskIndex) {
  if (taskIndex > 0 && taskIndex == InfoPaneTask && InfoPaneTab == 4) UpdateMirrorSheet(taskIndex);
}

void TDelvoramain::FillMp3Sheet(int i) {
  Mp3StreamsList->clear();
  mp3Pending_ = false;
  if (i <= 0) return;
  std::vector<TTrackCells> tracks;
  {
    std::unique_lock<TCriticalSection> lock(EngineLock, std::try_to_lock);
    if (!lock.owns_lock()) {
      mp3Pending_ = true;
      return;
    }
    const DownTaskInfo& t = Task(i);
    const int n = std::clamp<int>(t.Mp3TrackCount, 0, static_cast<int>(t.Mp3Tracks.size()));
    for (int k = 0; k < n; ++k) {
      const TMP3StreamingLocalInfo& m = t.Mp3Tracks[static_cast<size_t>(k)];
      tracks.push_back({m.TrackTitle, TrackSizeText(static_cast<uint32_t>(m.TrackSize)), m.TrackFolder,
                        m.TrackFileName, k + 1, m.TrackState == 2, m.TrackState == 4});
    }
  }
  QList<QTreeWidgetItem*> items;
  for (const TTrackCells& c : tracks) {
    auto* item = new QTreeWidgetItem({Q(c.Title), Q(c.Size), Q(c.Folder), Q(c.FileName), QString::number(c.TrackNo)});
    item->setIcon(0, TaskStateImages[c.Finished ? 2 : 1]);
    items.append(item);
  }
  Mp3StreamsList->addTopLevelItems(items);
  // A deleted track keeps its row, so that rows stay at their track numbers.
  for (int k = 0; k < static_cast<int>(tracks.size()); ++k)
    if (tracks[static_cast<size_t>(k)].Deleted) items[k]->setHidden(true);
}

void TDelvoramain::InfoPaneTrackRow(const TSplitTrackRow& row) {
  if (row.TaskIndex <= 0 || row.TaskIndex != InfoPaneTask || InfoPaneTab != 5 || mp3Pending_ || row.TrackNo < 1) return;
  while (Mp3StreamsList->topLevelItemCount() < row.TrackNo) {
    auto* item = new QTreeWidgetItem;
    item->setText(4, QString::number(Mp3StreamsList->topLevelItemCount() + 1));
    Mp3StreamsList->addTopLevelItem(item);
  }
  QTreeWidgetItem* item = Mp3StreamsList->topLevelItem(row.TrackNo - 1);
  SetCell(item, 0, row.Title);
  SetCell(item, 1, row.SizeText);
  SetCell(item, 2, row.Folder);
  SetCell(item, 3, row.FileName);
  SetCell(item, 4, IntToStr(row.TrackNo));
  item->setIcon(0, TaskStateImages[row.Image == 2 ? 2 : 1]);
}
