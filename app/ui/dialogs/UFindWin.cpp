/*
 * Walks the task records for a typed text and lists the matches as pairs of task and episode
 * numbers, not as copies of the records. ButtOKClick passes the trimmed text and the ticked fields
 * to FindTasks, which reports back through a callback after each record, and then hands the hits
 * to TFindResultModel. The model looks the texts up in the task store whenever the view asks for a
 * cell. Mode has to be set before the window is shown, because FormShow derives the captions, the
 * visible columns and the model's mode from it. Double-click and copy both go through
 * SelectedHits, which turns selected rows back into hits.
 */
#include "app/ui/dialogs/UFindWin.h"

#include "app/ui/main/TaskPopupRules.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "app/core/Categories.h"
#include "app/core/ProgramStart.h"
#include "app/core/Settings.h"
#include "app/core/TaskStore.h"
#include "app/core/TaskView.h"
#include "platform/Strings.h"
#include "platform/UiHooks.h"

// Rewritten by the progress callback after each record, so it can be read while a search is still
// running; ButtOKClick sets it to 0 first.
int32_t FoundCount = 0;
TFindWin* FindWin = nullptr;

namespace {

// Bytes outside A to Z are copied unchanged, so the sequences of a UTF-8 text stay intact and the
// length never changes. Accented letters therefore match only in the same case.
std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Lowers the field only; the search text must arrive already lowered, or a capital in it could
// never match.
bool Contains(const std::string& field, const std::string& lowered) {
  return AsciiLower(field).find(lowered) != std::string::npos;
}

// The texts a, b and c pair with the Url, FileName and Memo switches in that order. With all three
// switches off nothing matches, whatever the text.
bool Matches(const TFindFields& f, const std::string& lowered, const std::string& a, const std::string& b,
             const std::string& c) {
  return (f.Url && Contains(a, lowered)) || (f.FileName && Contains(b, lowered)) || (f.Memo && Contains(c, lowered));
}

constexpr const char* kEmpty = "Empty";

}  // namespace

std::string FindProgressText(int visited, int total, int found) {
  // The product is taken in 64 bits, since visited * 100 would leave the int range above 21474836
  // records. The division rounds down: 1 of 3 gives 33. A total of 0 gives 0 instead of a division
  // by zero.
  const int p = total > 0 ? static_cast<int>(static_cast<int64_t>(visited) * 100 / total) : 0;
  return std::to_string(p) + " % Find: " + std::to_string(found);
}

std::vector<TFindHit> FindTasks(const std::string& text, const TFindFields& fields, bool podcastMode,
                                const std::function<void(int, int, int)>& progress) {
  std::vector<TFindHit> hits;
  const std::string lowered = AsciiLower(Trim(text));
  // The count is read once, so a task appended while the callback handles events is not visited by
  // this search.
  const int n = TaskCount;
  for (int i = 1; i <= n; ++i) {
    const DownTaskInfo& t = Task(i);
    const bool deleted = t.State == tsDeleted;
    const bool feed = t.CategoryText == "16";
    // An empty text still walks the records, so the progress callback runs the same number of
    // times as for a real search.
    if (lowered.empty()) {
      // nothing matches
    } else if (!podcastMode) {
      // Episode 0 marks the task's own row. The folder in SaveDir stands in for the file name
      // here, while the podcast branch puts a title in the same place.
      if (!deleted && !feed && Matches(fields, lowered, t.URL, t.SaveDir, t.Memo)) hits.push_back({i, 0});
    } else if (!deleted && feed && t.SourceTaskId == 0) {
      // The feed and its episodes are tested separately: a feed may be listed without any episode,
      // and an episode without its feed. The feed's hit goes in first, which keeps the list
      // ordered by task and then by episode.
      if (Matches(fields, lowered, t.URL, t.PodcastTitle, t.Memo)) hits.push_back({i, 0});
      // Episodes are stored from 0 but numbered from 1 in a hit, because 0 already means the feed:
      // e = 0 of task 5 becomes {5, 1}.
      for (size_t e = 0; e < t.Episodes.size(); ++e) {
        const TPodcastItemInfo& ep = t.Episodes[e];
        if (Matches(fields, lowered, ep.ItemUrl, ep.ItemTitle, ep.ItemDescription))
          hits.push_back({i, static_cast<int32_t>(e + 1)});
      }
    }
    if (progress) progress(i, n, CountedFindHits(hits));
  }
  return hits;
}

// With task 3 a feed, the hits {3,0}, {3,1} and {3,2} count as 2. The order of the tests matters:
// Task() is reached only after ValidTaskIndex has accepted the number, and a hit whose task number
// is no longer valid is counted.
int CountedFindHits(const std::vector<TFindHit>& hits) {
  int n = 0;
  for (const TFindHit& h : hits)
    if (h.Episode > 0 || !ValidTaskIndex(h.Task) || Task(h.Task).CategoryText != "16") ++n;
  return n;
}

// The first rule that fits decides, so the order is part of the result: LengthMode comes before
// the schedule, and the schedule before the state. A running task with a schedule text shows 6,
// not 5.
int FindRowImage(const DownTaskInfo& t, int column) {
  const int32_t state = t.State;
  if (column == 1) return t.ZipMemberName.empty() ? -1 : 24;
  if (column != 0) return -1;
  if (t.LengthMode != 0) return state == tsError ? 14 : 12;  // an FTP folder task
  if (!t.ScheduleText.empty()) return 6;
  switch (state) {
    case tsStopped: return 9;
    case tsRunning:
    case 8:
    case 9: return 5;
    case tsFinished: return 8;
    case tsError: return 4;
    case tsWaiting:
    case tsQueued: return 30;
    case tsMerging: return 14;
    default: return -1;
  }
}

// A login (the task's or one the URL itself holds) never goes to the clipboard.
std::string FindCopyText(const std::vector<int>& tasks) { return CopyUrlsText(tasks); }

// --- Result list ------------------------------------------------------------------------------------

int TFindResultModel::rowCount(const QModelIndex& parent) const {
  // A valid parent means a cell, and cells have no children; answering 0 for it keeps the tree
  // view a flat list.
  return parent.isValid() ? 0 : static_cast<int>(hits_.size());
}

int TFindResultModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant TFindResultModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char* titles[] = {"", "URL", "Name", "Description"};
  return section >= 0 && section < 4 ? QString(titles[section]) : QVariant();
}

// Cells are read from the task store at the moment of the call, so a changed record shows its new
// texts at the next repaint. A hit whose task number has become invalid gives blank cells.
QVariant TFindResultModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(hits_.size())) return {};
  const TFindHit& h = hits_[index.row()];
  if (!ValidTaskIndex(h.Task)) return {};
  const DownTaskInfo& t = Task(h.Task);
  if (role == Qt::DecorationRole) {
    // Task rows only: podcast rows have no pictures.
    const int image = podcast_ ? -1 : FindRowImage(t, index.column());
    // The image list may be unset or shorter than the number asked for; both cases give no
    // picture.
    if (Images && image >= 0 && image < static_cast<int>(Images->size())) return (*Images)[static_cast<size_t>(image)];
    return {};
  }
  if (role != Qt::DisplayRole) return {};
  // Task mode fills the URL column alone; FormShow hides columns 2 and 3 in that mode.
  if (!podcast_) return index.column() == 1 ? QString::fromStdString(t.URL) : QString();
  // The episode number is tested against the present list, which may have changed since the
  // search. A number beyond its end falls through to the feed's own texts below.
  if (h.Episode > 0 && h.Episode <= static_cast<int>(t.Episodes.size())) {
    const TPodcastItemInfo& e = t.Episodes[h.Episode - 1];
    switch (index.column()) {
      case 1: return QString::fromStdString(e.ItemUrl);
      case 2: return QString::fromStdString(e.ItemTitle);
      case 3: return QString::fromStdString(e.ItemDescription);
      default: return QString();
    }
  }
  switch (index.column()) {
    case 1: return QString::fromStdString(t.URL);
    case 2:
      return QString::fromStdString(t.PodcastTitle.empty() ? std::string("[") + kEmpty + "]" : t.PodcastTitle.str());
    case 3: return QString::fromStdString(t.Memo);
    default: return QString();
  }
}

// Hits and mode change together between the two reset calls, so the view never reads new hits
// under the old mode. The reset also drops the view's selection, whose rows would no longer mean
// the same hits.
void TFindResultModel::SetHits(std::vector<TFindHit> hits, bool podcastMode) {
  beginResetModel();
  hits_ = std::move(hits);
  podcast_ = podcastMode;
  endResetModel();
}

// --- The window -----------------------------------------------------------------------------------

TFindWin::TFindWin(QWidget* parent) : QDialog(parent) {
  setObjectName("FindWin");
  setWindowTitle("Find...");
  setSizeGripEnabled(true);
  auto* layout = new QVBoxLayout(this);
  SearchVKTaskBy = new QComboBox(this);
  SearchVKTaskBy->setObjectName("SearchVKTaskBy");
  SearchVKTaskBy->setEditable(true);
  // The filter lets this window see the combo box's key presses before the box does; eventFilter
  // turns Enter into a search.
  SearchVKTaskBy->installEventFilter(this);
  GBoxSearchFields = new QGroupBox("Search Fields", this);
  GBoxSearchFields->setObjectName("GBoxSearchFields");
  auto* fields = new QHBoxLayout(GBoxSearchFields);
  RButURL = new QCheckBox("URL", GBoxSearchFields);
  RButURL->setObjectName("RButURL");
  RButFileName = new QCheckBox("File Name", GBoxSearchFields);
  RButFileName->setObjectName("RButFileName");
  RButMemo = new QCheckBox("Comment", GBoxSearchFields);
  RButMemo->setObjectName("RButMemo");
  fields->addWidget(RButURL);
  fields->addWidget(RButFileName);
  fields->addWidget(RButMemo);
  ButtOK = new QPushButton("OK", this);
  ButtOK->setObjectName("ButtOK");
  // Push buttons in a dialog are auto-default unless told otherwise, and Enter would press one of
  // them. With this off for both buttons, Enter in the search box has one effect only, the one in
  // eventFilter.
  ButtOK->setAutoDefault(false);
  ButtCancel = new QPushButton("Cancel", this);
  ButtCancel->setObjectName("ButtCancel");
  ButtCancel->setAutoDefault(false);
  FindProgress = new QLabel(this);
  FindProgress->setObjectName("FindProgress");
  FindResultVST = new QTreeView(this);
  FindResultVST->setObjectName("FindResultVST");
  FindResultVST->setRootIsDecorated(false);
  FindResultVST->setSelectionBehavior(QAbstractItemView::SelectRows);
  FindResultVST->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FindResultModel = new TFindResultModel(this);
  FindResultVST->setModel(FindResultModel);
  // The widths are set after the model is attached, since the header has no sections to size
  // before that.
  FindResultVST->setColumnWidth(0, 26);
  FindResultVST->setColumnWidth(1, 200);
  FindResultVST->setColumnWidth(2, 100);
  FindResultVST->setColumnWidth(3, 120);
  FindResultVST->setContextMenuPolicy(Qt::CustomContextMenu);
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  Copy1 = PopupMenu1->addAction("Copy URLs to Clipbroad");
  Copy1->setObjectName("Copy1");
  auto* top = new QHBoxLayout;
  top->addWidget(SearchVKTaskBy, 1);
  top->addWidget(ButtOK);
  top->addWidget(ButtCancel);
  layout->addLayout(top);
  layout->addWidget(GBoxSearchFields);
  layout->addWidget(FindProgress);
  layout->addWidget(FindResultVST, 1);
  connect(ButtOK, &QPushButton::clicked, this, [this] { ButtOKClick(); });
  connect(ButtCancel, &QPushButton::clicked, this, [this] { ButtCancelClick(); });
  connect(FindResultVST, &QTreeView::doubleClicked, this, [this] { FindResultVSTDblClick(); });
  connect(FindResultVST, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu1->popup(FindResultVST->viewport()->mapToGlobal(at)); });
  connect(Copy1, &QAction::triggered, this, [this] { Copy1Click(); });
  resize(520, 400);
}

void TFindWin::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

// Takes both the main Enter key and the one on the keypad. Returning true ends the handling of the
// key, so neither the combo box nor the dialog acts on it again.
bool TFindWin::eventFilter(QObject* watched, QEvent* e) {
  if (watched == SearchVKTaskBy && e->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      ButtOKClick();
      return true;
    }
  }
  return QDialog::eventFilter(watched, e);
}

// Puts the window back to an empty search. The URL box is ticked each time, while the other two
// boxes keep the state they were left in.
void TFindWin::FormShow() {
  FindProgress->clear();
  FindProgress->setStyleSheet("");
  const bool podcast = Mode == ciPodcast;
  FindResultModel->SetHits({}, podcast);
  FindResultVST->setColumnHidden(2, !podcast);
  FindResultVST->setColumnHidden(3, !podcast);
  RButURL->setText(podcast ? "Podcast URL" : "URL");
  RButFileName->setText(podcast ? "Podcast Name" : "File Name");
  RButMemo->setText(podcast ? "Description" : "Comment");
  RButURL->setChecked(true);
  SearchVKTaskBy->setEditText("");
  SearchVKTaskBy->setFocus();
}

void TFindWin::ButtOKClick() {
  const std::string text = Trim(SearchVKTaskBy->currentText().toStdString());
  if (text.empty()) {
    FindProgress->setText("Please input search keywords");
    FindProgress->setStyleSheet("color: red");
    SearchVKTaskBy->setFocus();
    return;
  }
  const bool podcast = Mode == ciPodcast;
  // The old rows go before the search starts, because the callback lets the window repaint and
  // they would be shown as results of the new text.
  FindResultModel->SetHits({}, podcast);
  FoundCount = 0;
  FindProgress->clear();
  FindProgress->setStyleSheet("");
  const TFindFields fields{RButURL->isChecked(), RButFileName->isChecked(), RButMemo->isChecked()};
  // The label is redrawn and the program's messages handled as the search goes, but not after
  // every record: a long list would spend its time repainting.
  int lastPercent = -1;
  // The callback holds references to local variables. That works because FindTasks calls it only
  // while it runs and does not keep it.
  std::vector<TFindHit> hits = FindTasks(text, fields, podcast, [&](int visited, int total, int found) {
    FoundCount = found;
    // No test for a total of 0 is needed: the callback runs only from inside the record loop,
    // where there is at least one record.
    const int p = static_cast<int>(static_cast<int64_t>(visited) * 100 / total);
    // With 1000 records, visits 1 to 9 all give 0 percent and only the first redraws the label;
    // the whole search makes 101 redraws instead of 1000.
    if (p == lastPercent && visited != total) return;
    lastPercent = p;
    FindProgress->setText(QString::fromStdString(FindProgressText(visited, total, found)));
    QApplication::processEvents();
  });
  // Counted before the move on the next line, which leaves the local list without its hits.
  FoundCount = CountedFindHits(hits);
  FindResultModel->SetHits(std::move(hits), podcast);
}

void TFindWin::ButtCancelClick() { reject(); }

std::vector<TFindHit> TFindWin::SelectedHits() const {
  std::vector<TFindHit> out;
  if (!FindResultVST->selectionModel()) return out;
  QModelIndexList rows = FindResultVST->selectionModel()->selectedRows(0);
  // The selection model gives rows in no promised order; sorting the indexes puts them in row
  // order, which is the list order.
  std::sort(rows.begin(), rows.end());
  const auto& hits = FindResultModel->Hits();
  for (const QModelIndex& r : rows)
    if (r.row() < static_cast<int>(hits.size())) out.push_back(hits[r.row()]);
  return out;
}

void TFindWin::FindResultVSTDblClick() {
  const std::vector<TFindHit> sel = SelectedHits();
  if (sel.empty()) return;
  // Acts on the topmost selected row when several are selected.
  const TFindHit& h = sel.front();
  if (Mode == ciPodcast) {
    // An empty function must not be called, as that throws. Only the task number is passed, so a
    // double-click on an episode leads to its feed.
    if (ShowTaskInPodcastPage && h.Task > 0) ShowTaskInPodcastPage(h.Task);
    return;
  }
  if (h.Task > 0) ::LocateTask(h.Task, 0, 0);
}

void TFindWin::Copy1Click() {
  ClipboardWatchEnabled = 0;
  // MonitorClip gets its former value back after the copy, whereas ClipboardWatchEnabled ends at 1
  // whatever it was before. Both are 0 while the clipboard text is being set.
  const int32_t monitor = MonitorClip;
  MonitorClip = 0;
  std::vector<int> tasks;
  // Podcast rows have no copy: their text stays empty.
  if (Mode != ciPodcast)
    for (const TFindHit& h : SelectedHits()) tasks.push_back(h.Task);
  SetClipboardText(FindCopyText(tasks));
  MonitorClip = monitor;
  ClipboardWatchEnabled = 1;
}
