/*
 * Runs two dialogs about one recording, picked by TaskIndex, which has to be set before ShowModal.
 * ShowModal refills the controls from the task and then enters the dialog's event loop. In the
 * first dialog a chosen download mode is checked at once against the URL and put back when
 * refused, and the task stays unchanged until OK. The second dialog fills a list with log lines
 * and copies the selected ones to the clipboard as text.
 */
#include "app/ui/feeds/ULiveRecordWins.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/core/ProgramStart.h"
#include "app/core/TaskStore.h"
#include "app/core/TaskView.h"
#include "platform/Strings.h"
#include "platform/UiHooks.h"

namespace {

// Both helpers treat std::string as UTF-8, so text outside ASCII survives the trip through the
// controls.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// The leading stretch pushes the buttons to the right edge. The row has no parent yet; the
// caller's addLayout gives it an owner.
QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons) {
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  for (QPushButton* b : buttons) row->addWidget(b);
  return row;
}

}  // namespace

std::string RecordedFileModeRefusal(const std::string& url, int mode) {
  if (mode == 4) return "You can not select the <SHOUTcast Streaming audio> in current version";
  const std::string u = UpperCase(Trim(url));
  if (mode == 0 && u.rfind("HTTP://", 0) != 0 && u.rfind("FTP://", 0) != 0)
    return "Error: This URL can not select <General File Download>";
  return "";
}

// --- Properties ------------------------------------------------------------------------------------

TUpdateLBRecordedFilesMemo::TUpdateLBRecordedFilesMemo(QWidget* parent) : QDialog(parent) {
  setObjectName("UpdateLBRecordedFilesMemo");
  setWindowTitle("Properties");
  setModal(true);
  auto* root = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  LiveBroadcaseLocation = new QLineEdit(this);
  LiveBroadcaseLocation->setReadOnly(true);
  DownloadStreamFlag = new QComboBox(this);
  DownloadStreamFlag->addItems({"General File Download", "Windows Media Streaming", "RealMedia Streaming",
                                "Apple QuickTime Streaming", "MP3 Streaming (SHOUTCast, IceCast)",
                                "Flash Video Streaming", "Flash Video Streaming(RTMP)"});
  // The combo has no signal for gaining focus, so eventFilter watches for it to remember the row
  // in force before a choice.
  DownloadStreamFlag->installEventFilter(this);
  LBThreads = new QSpinBox(this);
  LBThreads->setRange(0, 99);
  Memo1 = new QPlainTextEdit(this);
  form->addRow("URL", LiveBroadcaseLocation);
  form->addRow("Download Mode", DownloadStreamFlag);
  form->addRow("Threads", LBThreads);
  form->addRow("Memo", Memo1);
  root->addLayout(form);
  ButtOK = new QPushButton("OK", this);
  ButtOK->setDefault(true);
  ButtCancel = new QPushButton("Cancel", this);
  root->addLayout(ButtonRow({ButtOK, ButtCancel}));
  connect(ButtOK, &QPushButton::clicked, this, &TUpdateLBRecordedFilesMemo::ButtOKClick);
  connect(ButtCancel, &QPushButton::clicked, this, &TUpdateLBRecordedFilesMemo::ButtCancelClick);
  // Clamping calls setValue, which fires valueChanged again; the nested call finds a value in
  // range and stops there.
  connect(LBThreads, qOverload<int>(&QSpinBox::valueChanged), this, [this](int) { LBThreadsChange(); });
  connect(LBThreads, &QSpinBox::editingFinished, this, &TUpdateLBRecordedFilesMemo::LBThreadsChange);
  // activated fires only for a choice by the user, so the setCurrentIndex calls in FormShow and
  // DownloadStreamFlagChange do not start another check.
  connect(DownloadStreamFlag, qOverload<int>(&QComboBox::activated), this,
          [this](int row) { DownloadStreamFlagChange(row); });
}

// The event is only observed: passing it on to QDialog lets the combo still handle its own focus
// change.
bool TUpdateLBRecordedFilesMemo::eventFilter(QObject* watched, QEvent* e) {
  if (watched == DownloadStreamFlag && e->type() == QEvent::FocusIn) DownloadStreamFlagEnter();
  return QDialog::eventFilter(watched, e);
}

int TUpdateLBRecordedFilesMemo::ShowModal() {
  FormShow();
  return exec();
}

// An index of 0 or below, or one the task store does not know, leaves the controls as they were.
void TUpdateLBRecordedFilesMemo::FormShow() {
  if (TaskIndex <= 0 || !ValidTaskIndex(TaskIndex)) return;
  const DownTaskInfo& t = Task(TaskIndex);
  LiveBroadcaseLocation->setText(Q(t.URL));
  // A stored kind past the last row is shown as the last one: with seven rows, 9 selects row 6.
  DownloadStreamFlag->setCurrentIndex(std::min<int>(t.StreamKind, DownloadStreamFlag->count() - 1));
  LBThreads->setValue(t.ThreadCount);
  Memo1->setPlainText(Q(t.Memo));
  // Has to follow the setCurrentIndex above, so that a refused first choice returns to this task's
  // mode and not to that of an earlier showing.
  DownloadStreamFlagEnter();
}

// Brings the count into 1 to 10 although the spin box itself takes 0 to 99: 0 becomes 1 and 25
// becomes 10.
void TUpdateLBRecordedFilesMemo::LBThreadsChange() {
  if (LBThreads->value() < 1) LBThreads->setValue(1);
  if (LBThreads->value() > 10) LBThreads->setValue(10);
}

// With no row selected currentIndex is -1, which is remembered as row 0.
void TUpdateLBRecordedFilesMemo::DownloadStreamFlagEnter() {
  previousMode_ = static_cast<uint8_t>(std::max(0, DownloadStreamFlag->currentIndex()));
}

// A refused row is replaced by previousMode_; an accepted one becomes the new previousMode_, so a
// later refusal in the same showing returns to it.
void TUpdateLBRecordedFilesMemo::DownloadStreamFlagChange(int row) {
  const std::string refusal = RecordedFileModeRefusal(S(LiveBroadcaseLocation->text()), row);
  if (!refusal.empty()) {
    ShowMessage(refusal);
    DownloadStreamFlag->setCurrentIndex(previousMode_);
    return;
  }
  DownloadStreamFlag->setCurrentIndex(row);
  previousMode_ = static_cast<uint8_t>(row);
}

void TUpdateLBRecordedFilesMemo::ButtOKClick() {
  // With an invalid index nothing is written, yet the dialog still closes as accepted.
  if (TaskIndex > 0 && ValidTaskIndex(TaskIndex)) {
    DownTaskInfo& t = Task(TaskIndex);
    t.StreamKind = static_cast<uint8_t>(DownloadStreamFlag->currentIndex());
    t.Memo = S(Memo1->toPlainText());
    if (t.ThreadCount != LBThreads->value()) t.ThreadCount = LBThreads->value();
    SavePending = 1;
  }
  accept();
}

void TUpdateLBRecordedFilesMemo::ButtCancelClick() { reject(); }

// --- Log ---------------------------------------------------------------------------------------------

std::string LiveLogCopyText(const std::vector<std::pair<std::string, std::string>>& lines) {
  // Each line ends in CRLF, the last one too: ("10:05", "ok") gives "10:05    ok" and a line end.
  // No lines give an empty string.
  std::string r;
  for (const auto& [time, text] : lines) r += time + "    " + text + "\r\n";
  return r;
}

TShowLiveBroadcastLogWin::TShowLiveBroadcastLogWin(QWidget* parent) : QDialog(parent) {
  setObjectName("ShowLiveBroadcastLogWin");
  setWindowTitle("Show Log of Download Live broadcast");
  setSizeGripEnabled(true);
  auto* root = new QVBoxLayout(this);
  LogList = new QTreeWidget(this);
  LogList->setObjectName("LogList");
  LogList->setRootIsDecorated(false);
  LogList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  LogList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  LogList->setHeaderLabels({"Time", "Log Info"});
  LogList->setColumnWidth(0, 80);
  LogList->setColumnWidth(1, 200);
  root->addWidget(LogList, 1);
  ButtCopyLog = new QPushButton("Copy Selected Log", this);
  Button1 = new QPushButton("Close", this);
  root->addLayout(ButtonRow({ButtCopyLog, Button1}));
  connect(ButtCopyLog, &QPushButton::clicked, this, &TShowLiveBroadcastLogWin::ButtCopyLogClick);
  connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
  resize(520, 360);
}

int TShowLiveBroadcastLogWin::ShowModal() {
  FormShow();
  return exec();
}

void TShowLiveBroadcastLogWin::FormShow() {
  // Drops the rows of an earlier showing before the log of the current TaskIndex is put in.
  LogList->clear();
  ShowConnectionLog(TaskIndex, 1, LogList);
}

void TShowLiveBroadcastLogWin::ButtCopyLogClick() {
  std::vector<std::pair<std::string, std::string>> lines;
  // Walks the rows from the top instead of asking for selectedItems, whose order need not be that
  // of the list.
  for (int k = 0; k < LogList->topLevelItemCount(); ++k) {
    const QTreeWidgetItem* item = LogList->topLevelItem(k);
    if (item->isSelected()) lines.emplace_back(S(item->text(0)), S(item->text(1)));
  }
  // The watch flag is down while the program writes the clipboard itself, and it goes up again
  // only after the text is set.
  ClipboardWatchEnabled = 0;
  SetClipboardText(LiveLogCopyText(lines));
  ClipboardWatchEnabled = 1;
}
