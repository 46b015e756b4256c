/*
 * Applies a new connection count, a new URL scheme or both to a set of tasks. The opener fills
 * Tasks before showing the dialog; the check boxes decide which fields are enabled and whether OK
 * can be pressed. On OK, an unchecked option is passed on as 0 or as an empty string, which
 * BatchUpdateTasks takes as leaving that part alone. The update works directly on the stored tasks
 * and requests a save through SavePending.
 */
#include "app/ui/dialogs/UBatchUpdateWin.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "platform/Strings.h"
#include "platform/UiHooks.h"

TBatchUpdateWin* BatchUpdateWin = nullptr;

std::string ReplaceUrlScheme(const std::string& url, const std::string& scheme) {
  const size_t p = url.find("://");
  return scheme + (p == std::string::npos ? url : url.substr(p));
}

int BatchUpdateTasks(const std::vector<int>& tasks, int threads, const std::string& scheme) {
  int changed = 0;
  for (int i : tasks) {
    // Index 0 and below are dropped, as are indexes that are no longer valid; they do not count as
    // changed.
    if (i <= 0 || !ValidTaskIndex(i)) continue;
    DownTaskInfo& t = Task(i);
    const int32_t s = t.State;
    // Running, converting (8, 9) and being joined.
    if (s == tsRunning || s == 8 || s == 9 || s == tsMerging) continue;
    if (threads > 0) {
      t.ThreadCount = ClampThreadCount(threads);
      // The logs are sized by the clamped count stored above, not by the requested one, so the two
      // stay equal.
      ResizeConnLogs(t, static_cast<size_t>(t.ThreadCount));
    }
    if (!scheme.empty()) {
      t.URL = ReplaceUrlScheme(t.URL, scheme);
      // The kind is derived from the URL, so it has to be set after the scheme is replaced.
      t.ProtocolKind = ProtocolOfUrl(t.URL);
    }
    // A task that got past the checks counts even if its new values equal the old ones.
    ++changed;
  }
  if (changed > 0) SavePending = 1;
  return changed;
}

TBatchUpdateWin::TBatchUpdateWin(QWidget* parent) : QDialog(parent) {
  setObjectName("BatchUpdateWin");
  setWindowTitle("Update Batch URLs");
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  ChkThreads = new QCheckBox("Threads", this);
  ChkThreads->setObjectName("ChkThreads");
  ThreadsQuan = new QSpinBox(this);
  ThreadsQuan->setObjectName("ThreadsQuan");
  // The box accepts up to 100, but ThreadsQuanChange pulls anything above 8 back, so typing 12
  // ends as 8.
  ThreadsQuan->setRange(1, 100);
  ThreadsQuan->setValue(1);
  ChkProtocol = new QCheckBox("Protocol", this);
  ChkProtocol->setObjectName("ChkProtocol");
  ProtocolList = new QComboBox(this);
  ProtocolList->setObjectName("ProtocolList");
  ProtocolList->addItems({"HTTP", "FTP", "MMS", "MMSU", "MMST", "RTSP", "PNM"});
  // Starts with no entry chosen, which makes currentText empty; ButtOKClick relies on that to ask
  // for a protocol.
  ProtocolList->setCurrentIndex(-1);
  grid->addWidget(ChkThreads, 0, 0);
  grid->addWidget(new QLabel("Change to:", this), 0, 1);
  grid->addWidget(ThreadsQuan, 0, 2);
  grid->addWidget(ChkProtocol, 1, 0);
  grid->addWidget(new QLabel("Change to:", this), 1, 1);
  grid->addWidget(ProtocolList, 1, 2);
  ButtOK = new QPushButton("OK", this);
  ButtOK->setObjectName("ButtOK");
  ButtClose = new QPushButton("Cancel", this);
  ButtClose->setObjectName("ButtClose");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ButtOK);
  buttons->addWidget(ButtClose);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  connect(ChkThreads, &QCheckBox::clicked, this, [this] { ChkThreadsClick(); });
  connect(ChkProtocol, &QCheckBox::clicked, this, [this] { ChkProtocolClick(); });
  connect(ThreadsQuan, &QSpinBox::valueChanged, this, [this] { ThreadsQuanChange(); });
  connect(ThreadsQuan, &QSpinBox::editingFinished, this, [this] { ThreadsQuanChange(); });
  connect(ButtOK, &QPushButton::clicked, this, [this] { ButtOKClick(); });
  connect(ButtClose, &QPushButton::clicked, this, [this] { ButtCloseClick(); });
  // Must follow the filling of the layouts, as sizeHint is computed from them.
  setFixedSize(sizeHint());
}

void TBatchUpdateWin::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

// Only the check marks and enabled states are reset; the number and the protocol chosen last time
// remain. setChecked does not emit clicked, so the dependent fields are disabled here by hand.
void TBatchUpdateWin::FormShow() {
  ChkThreads->setChecked(false);
  ChkProtocol->setChecked(false);
  ThreadsQuan->setEnabled(false);
  ProtocolList->setEnabled(false);
  ButtOK->setEnabled(false);
}

void TBatchUpdateWin::UpdateOk() { ButtOK->setEnabled(ChkThreads->isChecked() || ChkProtocol->isChecked()); }

void TBatchUpdateWin::ChkThreadsClick() {
  ThreadsQuan->setEnabled(ChkThreads->isChecked());
  UpdateOk();
}

void TBatchUpdateWin::ChkProtocolClick() {
  ProtocolList->setEnabled(ChkProtocol->isChecked());
  UpdateOk();
}

// setValue emits valueChanged and so calls this method again; that ends at once because the new
// value is in range.
void TBatchUpdateWin::ThreadsQuanChange() {
  if (ThreadsQuan->value() > 8) ThreadsQuan->setValue(8);
  if (ThreadsQuan->value() < 1) ThreadsQuan->setValue(1);
}

void TBatchUpdateWin::ButtOKClick() {
  if (ChkThreads->isChecked() && ThreadsQuan->value() < 1) {
    ShowMessage("Threads value error");
    ChkThreads->setFocus();
    return;
  }
  // The entry goes into the URL as it is listed, in capitals.
  const std::string scheme = Trim(ProtocolList->currentText().toStdString());
  if (ChkProtocol->isChecked() && scheme.empty()) {
    ShowMessage("Please select Protocol type");
    ProtocolList->setFocus();
    return;
  }
  // Tasks changed before an exception keep their changes, as there is no rollback.
  try {
    BatchUpdateTasks(Tasks, ChkThreads->isChecked() ? ThreadsQuan->value() : 0,
                     ChkProtocol->isChecked() ? scheme : std::string());
  } catch (...) {
    // An error while the rows are processed ends the loop; the window closes all the same.
  }
  accept();
}

void TBatchUpdateWin::ButtCloseClick() { reject(); }
