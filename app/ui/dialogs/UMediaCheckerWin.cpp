/*
 * Probes a stream URL by adding a special task, shows the facts the probe reports, and turns
 * chosen time ranges into clip download tasks. StartProbe adds the probe task; the task driver
 * answers through the hooks of InstallMediaCheckerHooks, which pass each report to the main thread
 * and on to the window held in Checker. ShowFacts remembers the number of the reported entry, and
 * the range and multi-file buttons do nothing until one is known. Ranges live only as text rows in
 * RangeList, which ButtDownloadSelectedRangeClick reads back. If the URL leads to a metafile, a
 * second window lists the addresses in it and can start a new probe with one of them.
 */
#include "app/ui/dialogs/UMediaCheckerWin.h"

#include <QApplication>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QShowEvent>
#include <QVBoxLayout>

#include "app/core/CheckMediaInfos.h"
#include "app/core/InterfaceTexts.h"
#include "app/core/ProgramStart.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/engine/TaskDriver.h"
#include "app/ui/dialogs/MediaCheckerLogic.h"
#include "platform/Files.h"
#include "platform/Messages.h"
#include "platform/Strings.h"
#include "platform/UiHooks.h"

namespace {

// The window that receives the driver's reports. The constructor sets it and the destructor clears
// it, so the hooks have to test it before use.
TMediaCheckerWin* Checker = nullptr;

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// Returns the pointer it was given, so a control can be created, named and stored in one
// expression with its own type.
template <class W>
W* Named(W* w, const char* name) {
  w->setObjectName(name);
  return w;
}

const char* const kLiveRefusal = "The URL is Live stream, can not download clip of range";

// Uses hours, minutes and seconds only; a millisecond part of the control's time is left out.
int64_t TimeEditMs(const QTimeEdit* e) {
  const QTime t = e->time();
  return DayTimeMs(t.hour(), t.minute(), t.second());
}

}  // namespace

TMediaCheckerWin::~TMediaCheckerWin() {
  // An older window that is destroyed must not clear the pointer when a newer one has already
  // taken its place.
  if (Checker == this) Checker = nullptr;
}

TMediaCheckerWin::TMediaCheckerWin(QWidget* parent) : QDialog(parent) {
  // The probe's reports go to the newest checker window.
  Checker = this;
  setObjectName("MediaCheckerWin");
  setWindowTitle("Streaming Checker");
  auto* top = new QVBoxLayout(this);

  auto* urlBox = new QGroupBox("URL", this);
  auto* urlRow = new QHBoxLayout(urlBox);
  DownURL = Named(new QLineEdit(urlBox), "DownURL");
  ButtCheck = Named(new QPushButton(Q(TxtCheck), urlBox), "ButtCheck");
  urlRow->addWidget(DownURL, 1);
  urlRow->addWidget(ButtCheck);
  top->addWidget(urlBox);

  BGoxStatus = Named(new QGroupBox("Status", this), "BGoxStatus");
  auto* statusRow = new QHBoxLayout(BGoxStatus);
  LabelStatusInfo = Named(new QLabel(BGoxStatus), "LabelStatusInfo");
  QFont bold = LabelStatusInfo->font();
  bold.setBold(true);
  LabelStatusInfo->setFont(bold);
  ButtDispURLsinMetaFile = Named(new QPushButton("URLs", BGoxStatus), "ButtDispURLsinMetaFile");
  statusRow->addWidget(LabelStatusInfo, 1);
  statusRow->addWidget(ButtDispURLsinMetaFile);
  top->addWidget(BGoxStatus);

  GBoxInfo = Named(new QGroupBox("Information", this), "GBoxInfo");
  auto* info = new QGridLayout(GBoxInfo);
  LabelTimeLength = Named(new QLabel("Time Length:", GBoxInfo), "LabelTimeLength");
  LabelSize = Named(new QLabel("Size:", GBoxInfo), "LabelSize");
  LabelLive = Named(new QLabel("Live Stream:", GBoxInfo), "LabelLive");
  info->addWidget(LabelTimeLength, 0, 0);
  info->addWidget(LabelSize, 0, 1);
  info->addWidget(LabelLive, 0, 2);
  SelDownloadFileCountPanel = Named(new QWidget(GBoxInfo), "SelDownloadFileCountPanel");
  auto* panel = new QHBoxLayout(SelDownloadFileCountPanel);
  panel->setContentsMargins(0, 0, 0, 0);
  LabelFilesCount = Named(new QLabel("File Count", SelDownloadFileCountPanel), "LabelFilesCount");
  FilesCount = Named(new QSpinBox(SelDownloadFileCountPanel), "FilesCount");
  FilesCount->setRange(1, 1000);
  FilesCount->setValue(1);
  LabelAverageTimeLength =
      Named(new QLabel("Average time length:", SelDownloadFileCountPanel), "LabelAverageTimeLength");
  ButtDownloadToMultiFile =
      Named(new QPushButton("Download to multi-files", SelDownloadFileCountPanel), "ButtDownloadToMultiFile");
  panel->addWidget(LabelFilesCount);
  panel->addWidget(FilesCount);
  panel->addWidget(LabelAverageTimeLength, 1);
  panel->addWidget(ButtDownloadToMultiFile);
  info->addWidget(SelDownloadFileCountPanel, 1, 0, 1, 3);
  top->addWidget(GBoxInfo);

  GBoxRange = Named(new QGroupBox(Q(TxtDownloadRange), this), "GBoxRange");
  auto* range = new QHBoxLayout(GBoxRange);
  StartTime = Named(new QTimeEdit(GBoxRange), "StartTime");
  EndTime = Named(new QTimeEdit(GBoxRange), "EndTime");
  // The same format is used when a range is written to the list, so a row shows just what the two
  // controls showed.
  for (QTimeEdit* e : {StartTime, EndTime}) e->setDisplayFormat("HH:mm:ss");
  ButtAdd = Named(new QPushButton("Add", GBoxRange), "ButtAdd");
  ButtAdd->setEnabled(false);
  range->addWidget(new QLabel("From", GBoxRange));
  range->addWidget(StartTime);
  range->addWidget(new QLabel("To", GBoxRange));
  range->addWidget(EndTime);
  range->addWidget(ButtAdd);
  top->addWidget(GBoxRange);

  RangeList = Named(new QTreeWidget(this), "RangeList");
  RangeList->setColumnCount(2);
  RangeList->setHeaderLabels({"From", "To"});
  RangeList->setRootIsDecorated(false);
  // Selection and check marks do different jobs in this list: Delete removes the selected rows,
  // while the download takes the checked ones.
  RangeList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  top->addWidget(RangeList, 1);

  auto* foot = new QHBoxLayout;
  ButtDelete = Named(new QPushButton("Delete", this), "ButtDelete");
  ButtDownloadSelectedRange =
      Named(new QPushButton("Add the selected range to download", this), "ButtDownloadSelectedRange");
  CBoxDownloadImmediately = Named(new QCheckBox("Download immediately", this), "CBoxDownloadImmediately");
  ButtHelp = Named(new QPushButton("Help", this), "ButtHelp");
  // The product's help pages have no address on this platform.
  ButtHelp->setEnabled(false);
  foot->addWidget(ButtDelete);
  foot->addWidget(ButtDownloadSelectedRange);
  foot->addWidget(CBoxDownloadImmediately);
  foot->addStretch();
  foot->addWidget(ButtHelp);
  top->addLayout(foot);

  // The signals are connected after the controls have their first values, so building the window
  // runs none of these handlers.
  connect(ButtCheck, &QPushButton::clicked, this, [this] { ButtCheckClick(); });
  connect(ButtDispURLsinMetaFile, &QPushButton::clicked, this, [this] { ButtDispURLsinMetaFileClick(); });
  connect(StartTime, &QTimeEdit::timeChanged, this, [this] { StartTimeChange(); });
  connect(EndTime, &QTimeEdit::timeChanged, this, [this] { StartTimeChange(); });
  connect(ButtAdd, &QPushButton::clicked, this, [this] { ButtAddClick(); });
  connect(ButtDelete, &QPushButton::clicked, this, [this] { ButtDeleteClick(); });
  connect(FilesCount, qOverload<int>(&QSpinBox::valueChanged), this, [this] { FilesCountChange(); });
  connect(ButtDownloadToMultiFile, &QPushButton::clicked, this, [this] { ButtDownloadToMultiFileClick(); });
  connect(ButtDownloadSelectedRange, &QPushButton::clicked, this, [this] { ButtDownloadSelectedRangeClick(); });
}

// A spontaneous event comes from the window system, for example when a minimized window is
// restored. Calling FormShow then would drop the listed ranges and start the probe again.
void TMediaCheckerWin::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!e->spontaneous()) FormShow();
}

// Accepting and rejecting a QDialog both end in done(), so the cleanup in FormClose runs on either
// way out.
void TMediaCheckerWin::done(int r) {
  FormClose();
  QDialog::done(r);
}

// Setting the start to 0 can switch Add on for a moment: with 00:01 to 00:02 entered, the
// timeChanged handler sees 00:00 before 00:02. The last line leaves the button off whatever the
// handlers did in between.
void TMediaCheckerWin::ResetRangeControls() {
  RangeList->clear();
  ButtDownloadSelectedRange->setEnabled(false);
  ButtAdd->setEnabled(false);
  // Time-picker failures while resetting are of no matter.
  StartTime->setTime(QTime(0, 0, 0));
  EndTime->setTime(QTime(0, 0, 0));
  ButtAdd->setEnabled(false);
}

void TMediaCheckerWin::FormShow() {
  // No entry is known until the probe reports one; with 0 here, Add, the file count and the
  // multi-file button return at once.
  CurrentCheckInfo = 0;
  DownURL->setText(Q(CheckUrl));
  LabelStatusInfo->clear();
  ButtDispURLsinMetaFile->hide();
  SelDownloadFileCountPanel->hide();
  LabelTimeLength->setText(Q(TxtTimeLength + ": "));
  LabelSize->setText(Q(TxtSize + ": "));
  LabelLive->setText(Q(TxtLiveStream + ": "));
  ResetRangeControls();
  // With a URL from the opener the probe starts as soon as the window appears. Without one the
  // window waits for the user to type an address and press Check.
  if (!Trim(CheckUrl).empty()) {
    StartProbe(true);
  } else {
    BGoxStatus->setTitle("Status");
    ButtCheck->setText(Q(TxtCheck));
  }
}

// Forgets the opener's URL, so that a later showing without a new one does not probe the old
// address again.
void TMediaCheckerWin::FormClose() { CheckUrl.clear(); }

// Reads the address from the DownURL field, so callers must fill that first. With changeCaption
// the Check button becomes Cancel; the metafile window passes false and leaves the caption as it
// is.
void TMediaCheckerWin::StartProbe(bool changeCaption) {
  const std::string url = Trim(S(DownURL->text()));
  // Ranges listed so far belong to the previous address and go before the new probe starts.
  ResetRangeControls();
  GBoxRange->setTitle(Q(TxtDownloadRange));
  // Off until AddTaskIndex has returned, so that a click in between cannot start a second probe.
  ButtCheck->setEnabled(false);
  BGoxStatus->setTitle(Q("Status (" + url + ")"));
  ButtDispURLsinMetaFile->hide();
  SelDownloadFileCountPanel->hide();
  ShowStatus("Getting the information, wait ...");
  if (changeCaption) ButtCheck->setText(Q(TxtCancel));
  // This task differs from the clip tasks of ButtDownloadSelectedRangeClick: it sets CheckMode, is
  // queued regardless of the "Download immediately" box, and carries no clip range.
  TAddTaskParams p;
  p.CheckMode = 2;
  p.URL = url;
  p.CategoryKey = "30";
  p.Memo = "Check Media Infomation";
  p.QueuePlace = 1;
  p.Queue = true;
  p.CapturedHeadersMode = -1;
  // A probe keeps what it reads (a metafile) only until it has read it, in the data folder.
  p.SaveDir = IncludeTrailingPathDelimiter(DataDir()) + "probe/";
  AddTaskIndex(p);
  // The probe task exists (or was refused): the button can stop it, or start another.
  ButtCheck->setEnabled(true);
  // A ProbeTaskIndex of 0 means that no probe is active, so there is nothing to cancel and the
  // caption goes back to Check.
  if (ProbeTaskIndex == 0 && changeCaption) ButtCheck->setText(Q(TxtCheck));
}

// One button does two jobs, and ProbeTaskIndex rather than the caption decides which: with a probe
// active the click stops it, otherwise it starts one.
void TMediaCheckerWin::ButtCheckClick() {
  if (ProbeTaskIndex >= 1) {
    ShowStatus("Checking Stopped!");
    RequestStopTask(ProbeTaskIndex, 0);
    return;
  }
  // The refusal is the message to show; an empty text means that the address is accepted.
  const std::string refusal = CheckerUrlRefusal(S(DownURL->text()));
  if (!refusal.empty()) {
    ShowMessage(refusal);
    return;
  }
  StartProbe(true);
}

void TMediaCheckerWin::ShowStatus(const std::string& text) { LabelStatusInfo->setText(Q(text)); }

// Called through the driver's hook, which lets the caption change when the user has not clicked
// anything.
void TMediaCheckerWin::SetCheckCaption(const std::string& caption) { ButtCheck->setText(Q(caption)); }

void TMediaCheckerWin::ShowFacts(int index) {
  const TCheckMediaInfo e = CheckMediaInfoAt(index);
  // An entry without a name carries no facts: what the window shows, and the number it remembers,
  // stay as they were.
  if (e.Name.empty()) return;
  // Only the number is kept. The handlers below fetch the entry again when they run, so they work
  // with its present values.
  CurrentCheckInfo = index;
  const std::string time = CheckTimeText(e.TimeLength);
  // A length of 0 is shown as a blank after the label, not as a zero time.
  LabelTimeLength->setText(Q(TxtTimeLength + ": " + (e.TimeLength > 0 ? time : std::string())));
  LabelSize->setText(Q(TxtSize + ": " + CheckSizeText(e.FileSize)));
  LabelLive->setText(Q(TxtLiveStream + ": " + (e.LiveStream == 1 ? TxtYes : TxtNo)));
  ShowStatus(TxtProbeSucceeded);
  // Signals are held back so that setting the count to 1 does not run FilesCountChange; the
  // average label is set directly below.
  FilesCount->blockSignals(true);
  FilesCount->setValue(1);
  FilesCount->blockSignals(false);
  LabelAverageTimeLength->setText(Q(TxtAverageTimeLength + ":"));
  GBoxRange->setTitle(Q(TxtDownloadRange + " (" + TxtMaxTime + ": " + time + ")"));
  // A live stream cannot be cut into files, so the panel for that appears only for other streams.
  SelDownloadFileCountPanel->setVisible(e.LiveStream != 1);
}

// Equal times leave Add off, as such a range would be empty. Both controls call this, so the order
// in which they are edited does not matter.
void TMediaCheckerWin::StartTimeChange() { ButtAdd->setEnabled(StartTime->time() < EndTime->time()); }

void TMediaCheckerWin::ButtAddClick() {
  if (CurrentCheckInfo <= 0) return;
  const TCheckMediaInfo e = CheckMediaInfoAt(CurrentCheckInfo);
  if (e.LiveStream == 1) {
    ShowMessage(kLiveRefusal);
    return;
  }
  const int64_t from = TimeEditMs(StartTime), to = TimeEditMs(EndTime);
  // A range may end exactly at the length but not beyond it. The controls step in whole seconds:
  // with a length of 90500 ms, 00:01:30 passes and 00:01:31 is refused.
  if (from > e.TimeLength || to > e.TimeLength) {
    ShowMessage("Error: Download range can not bigger then <Time Length>");
    return;
  }
  // Tests the order again in the handler itself instead of relying on the button's state. New rows
  // are appended without a comparison with those already listed, so ranges may repeat or overlap.
  if (from < to) {
    auto* row = new QTreeWidgetItem(RangeList);
    row->setText(0, StartTime->time().toString("HH:mm:ss"));
    row->setText(1, EndTime->time().toString("HH:mm:ss"));
    // Setting a check state is what gives the row its check box; a new range counts as chosen for
    // download until the user clears it.
    row->setCheckState(0, Qt::Checked);
  }
  ButtDownloadSelectedRange->setEnabled(RangeList->topLevelItemCount() > 0);
}

void TMediaCheckerWin::ButtDeleteClick() {
  // selectedItems() returns a list of its own, so deleting rows during the loop does not disturb
  // it. Deleting an item also takes it out of the tree.
  for (QTreeWidgetItem* row : RangeList->selectedItems()) delete row;
  if (RangeList->topLevelItemCount() == 0) ButtDownloadSelectedRange->setEnabled(false);
}

void TMediaCheckerWin::FilesCountChange() {
  if (CurrentCheckInfo <= 0) return;
  const TCheckMediaInfo e = CheckMediaInfoAt(CurrentCheckInfo);
  const int n = FilesCount->value();
  // The average is shown from two files on, which also rules out a division by zero. The division
  // drops the remainder: 10000 ms in 3 files gives 3333 ms.
  if (e.LiveStream != 1 && n >= 2)
    LabelAverageTimeLength->setText(Q(TxtAverageTimeLength + ": " + CheckTimeText(e.TimeLength / n)));
  else
    LabelAverageTimeLength->setText(Q(TxtAverageTimeLength + ": "));
}

void TMediaCheckerWin::ButtDownloadToMultiFileClick() {
  if (CurrentCheckInfo <= 0) return;
  const TCheckMediaInfo e = CheckMediaInfoAt(CurrentCheckInfo);
  if (e.LiveStream == 1) {
    ShowMessage(kLiveRefusal);
    return;
  }
  // The spin box allows 1, its value after each probe, so the user has to raise it before a split
  // makes sense.
  if (FilesCount->value() < 2) {
    ShowMessage("<File Count> must be bigger than 1");
    return;
  }
  // The split replaces ranges entered by hand, whereas Add appends to them.
  RangeList->clear();
  // The pieces are stored as text and read back later, so a download starts from the precision
  // that CheckTimeText writes.
  for (const TCheckRange& r : SplitCheckRanges(e.TimeLength, FilesCount->value())) {
    auto* row = new QTreeWidgetItem(RangeList);
    row->setText(0, Q(CheckTimeText(r.StartMs)));
    row->setText(1, Q(CheckTimeText(r.EndMs)));
    row->setCheckState(0, Qt::Checked);
  }
  ButtDownloadSelectedRange->setEnabled(RangeList->topLevelItemCount() > 0);
}

// Adds one clip task for each checked row, all for the address in DownURL, and then closes the
// window, even if no row was checked.
void TMediaCheckerWin::ButtDownloadSelectedRangeClick() {
  const std::string url = Trim(S(DownURL->text()));
  for (int k = 0; k < RangeList->topLevelItemCount(); ++k) {
    const QTreeWidgetItem* row = RangeList->topLevelItem(k);
    if (row->checkState(0) != Qt::Checked) continue;
    const int64_t from = CheckTimeMs(S(row->text(0))), to = CheckTimeMs(S(row->text(1)));
    // A negative value stands for a time text that could not be read; that row is left out and the
    // others go on.
    if (from < 0 || to < 0) continue;
    // The parameters are built anew for each row, so no value carries over from the previous clip.
    TAddTaskParams p;
    p.URL = url;
    p.CategoryKey = "30";
    p.QueuePlace = 1;
    // Here the check box decides whether the task is queued at once; the task is added in either
    // case.
    p.Queue = CBoxDownloadImmediately->isChecked();
    p.SaveClip = 1;
    p.ClipStartMs = from;
    p.ClipEndMs = to;
    p.CapturedHeadersMode = -1;
    AddTaskIndex(p);
  }
  close();
}

// Created at first use and then reused. It is a child of the checker and is destroyed with it, and
// its list is filled again at each showing.
TDispURLinMetaFilesWin* TMediaCheckerWin::MetaFilesWin() {
  if (!metaWin_) metaWin_ = new TDispURLinMetaFilesWin(this);
  return metaWin_;
}

void TMediaCheckerWin::ShowMetaFileUrls() {
  // The button stays visible after the list is closed, so the user can open it again until the
  // next probe hides it.
  ButtDispURLsinMetaFile->show();
  // Window-modal without a nested loop: the probe's report returns at once.
  MetaFilesWin()->open();
}

void TMediaCheckerWin::ButtDispURLsinMetaFileClick() { MetaFilesWin()->open(); }

// The checker is also the parent, so it outlives this window and the stored pointer stays valid.
TDispURLinMetaFilesWin::TDispURLinMetaFilesWin(TMediaCheckerWin* checker) : QDialog(checker), checker_(checker) {
  setObjectName("DispURLinMetaFilesWin");
  setWindowTitle("URL in Meta-File");
  auto* top = new QVBoxLayout(this);
  URLsList = Named(new QTreeWidget(this), "URLsList");
  URLsList->setColumnCount(1);
  URLsList->setHeaderLabels({"URL"});
  URLsList->setRootIsDecorated(false);
  // Several rows can be selected for copying, while "Continue to Check" needs exactly one.
  URLsList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  URLsList->setContextMenuPolicy(Qt::CustomContextMenu);
  top->addWidget(URLsList, 1);
  auto* foot = new QHBoxLayout;
  ButtCheck = Named(new QPushButton("Continue to Check", this), "ButtCheck");
  ButtHelp = Named(new QPushButton("Help", this), "ButtHelp");
  ButtHelp->setEnabled(false);
  foot->addStretch();
  foot->addWidget(ButtCheck);
  foot->addWidget(ButtHelp);
  top->addLayout(foot);
  connect(URLsList, &QTreeWidget::itemSelectionChanged, this, [this] { URLsListChange(); });
  connect(ButtCheck, &QPushButton::clicked, this, [this] { ButtCheckClick(); });
  connect(URLsList, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // The menu lives on the stack. exec() returns only after it has closed, so the copy action
    // runs while the menu still exists.
    QMenu menu(this);
    QAction* copy = menu.addAction("Copy");
    copy->setObjectName("PMenuCopyURL");
    connect(copy, &QAction::triggered, this, [this] { PMenuCopyURLClick(); });
    menu.exec(URLsList->viewport()->mapToGlobal(at));
  });
}

void TDispURLinMetaFilesWin::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Restoring a minimized window must not refill the list and lose the selection.
  if (!e->spontaneous()) FormShow();
}

void TDispURLinMetaFilesWin::FormShow() {
  URLsList->clear();
  // The rows are a copy of the addresses known at this moment; the list is not updated while the
  // window stays open.
  for (const std::string& u : MetaFileUrls()) {
    auto* row = new QTreeWidgetItem(URLsList);
    row->setText(0, Q(u));
  }
  ButtCheck->setEnabled(false);
}

void TDispURLinMetaFilesWin::URLsListChange() { ButtCheck->setEnabled(URLsList->selectedItems().size() == 1); }

void TDispURLinMetaFilesWin::PMenuCopyURLClick() {
  // Goes through the rows from top to bottom instead of using selectedItems(), so the text follows
  // the list order. Two selected rows give both addresses, each with a line end after it.
  std::string text;
  for (int k = 0; k < URLsList->topLevelItemCount(); ++k)
    if (URLsList->topLevelItem(k)->isSelected()) text += S(URLsList->topLevelItem(k)->text(0)) + "\r\n";
  // The program's own clipboard watcher ignores this change.
  ClipboardWatchEnabled = 0;
  SetClipboardText(text);
  ClipboardWatchEnabled = 1;
}

void TDispURLinMetaFilesWin::ButtCheckClick() {
  const QList<QTreeWidgetItem*> rows = URLsList->selectedItems();
  if (rows.size() != 1) return;
  const std::string url = Trim(S(rows.front()->text(0)));
  // The addresses come out of a metafile, so the scheme is tested before one of them is used for a
  // probe.
  if (!CheckerSchemeAllowed(url)) {
    ShowMessage(TxtUrlError);
    return;
  }
  // The field has to be set before StartProbe, which takes the address from it.
  checker_->DownURL->setText(Q(url));
  checker_->StartProbe(false);
  close();
}

// Creates the window on the first call and returns the same one afterwards. The result of new is
// not stored here because the constructor registers the window in Checker itself. The hooks are
// installed along with it, before a probe can report.
TMediaCheckerWin* MediaCheckerWin() {
  if (!Checker) {
    new TMediaCheckerWin(nullptr);
    InstallMediaCheckerHooks();
  }
  return Checker;
}

// When set, it replaces the built-in way of opening the checker completely and receives the owner
// and the URL just as the caller gave them.
std::function<void(QWidget* owner, const std::string& url)> MediaCheckerOpener;

void ShowMediaChecker(QWidget* parent, const std::string& url) {
  if (MediaCheckerOpener) {
    MediaCheckerOpener(parent, url);
    return;
  }
  TMediaCheckerWin* w = MediaCheckerWin();
  (void)parent;
  // Must be set before exec(), because showing the window runs FormShow, which reads it and starts
  // the probe.
  w->CheckUrl = Trim(url);
  w->exec();
}

void InstallMediaCheckerHooks() {
  // Starts from the hooks already installed and replaces only four of them, so the others stay in
  // force.
  TDriverHooks h = DriverHooks();
  h.ShowMediaCheckerStatus = [](const std::string& text) {
    // The text is captured by value, since the inner function may run after the hook has returned.
    // Checker is tested there, on the main thread, because the window may have gone in the
    // meantime.
    RunOnMainThread([text] {
      if (Checker) Checker->ShowStatus(text);
    });
  };
  h.SetCheckButtonCaption = [](const std::string& caption) {
    RunOnMainThread([caption] {
      if (Checker) Checker->SetCheckCaption(caption);
    });
  };
  // Only the entry's number travels to the main thread; ShowFacts fetches the entry there.
  h.ShowCheckMediaFacts = [](int index) {
    RunOnMainThread([index] {
      if (Checker) Checker->ShowFacts(index);
    });
  };
  h.ShowMetaFileUrls = [] {
    RunOnMainThread([] {
      if (Checker) Checker->ShowMetaFileUrls();
    });
  };
  InstallDriverHooks(h);
}
