/*
 * Builds the program's small dialogs in code and gives them the little behaviour they have. Each
 * constructor names its controls, lays them out and connects its buttons to handler methods. Two
 * of the dialogs also work when they appear: showEvent calls FormShow, which in one fills the
 * fields from a task of the shared task table under EngineLock, and in the other posts a message
 * to the main window. The opener therefore has to set TaskIndex or MainWindow before it shows the
 * dialog.
 */
#include "app/ui/dialogs/USmallForms.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <mutex>

#include "app/core/LogMask.h"
#include "app/core/TaskStore.h"
#include "app/core/WindowMessages.h"
#include "app/ui/dialogs/DialogButtons.h"
#include "platform/Messages.h"
#include "platform/Strings.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Makes a flat list out of a tree widget by dropping the root decoration. The parent owns the
// result, so callers keep the pointer but do not delete it.
QTreeWidget* List(QWidget* parent, const char* name, const QStringList& columns) {
  auto* l = new QTreeWidget(parent);
  l->setObjectName(name);
  l->setRootIsDecorated(false);
  l->setHeaderLabels(columns);
  return l;
}

}  // namespace

// --- THistoryPropertiesWin ------------------------------------------------------------------------

THistoryPropertiesWin::THistoryPropertiesWin(QWidget* parent) : QDialog(parent) {
  setObjectName("HistoryPropertiesWin");
  setWindowTitle("Properties");
  auto* form = new QFormLayout;
  EditFileName = ReadOnlyLine(this, form, "EditFileName", "File Name");
  EditDate = ReadOnlyLine(this, form, "EditDate", "Date");
  EditFolder = ReadOnlyLine(this, form, "EditFolder", "Folder");
  EditSize = ReadOnlyLine(this, form, "EditSize", "Size");
  EditTimeLength = ReadOnlyLine(this, form, "EditTimeLength", "Time Length");
  EditURL = ReadOnlyLine(this, form, "EditURL", "URL");
  EditComment = ReadOnlyMemo(this, "EditComment");
  form->addRow("Comment", EditComment);
  auto* l = new QVBoxLayout(this);
  l->addLayout(form);
  l->addLayout(CloseRow(this));
  resize(460, 320);
}

// The fields are filled before the base class handles the event. As this runs on each show event,
// a dialog that is hidden and shown again reads the task anew instead of keeping old texts.
void THistoryPropertiesWin::showEvent(QShowEvent* e) {
  FormShow();
  QDialog::showEvent(e);
}

void THistoryPropertiesWin::FormShow() {
  // Clearing comes before both early returns, so an index of 0 or a busy lock leaves blank fields
  // and not the texts of the entry shown last time.
  for (QLineEdit* e : {EditFileName, EditDate, EditFolder, EditSize, EditTimeLength, EditURL}) e->clear();
  EditComment->clear();
  if (TaskIndex <= 0 || !ValidTaskIndex(TaskIndex)) return;
  // The texts of a task that still downloads are written by its threads under the engine's
  // lock; while a thread holds it the fields stay empty rather than the window waiting.
  std::unique_lock<TCriticalSection> lock(EngineLock, std::try_to_lock);
  if (!lock.owns_lock()) return;
  // The reference is used only while lock is held, which lasts to the end of the function, so the
  // texts below belong to one state of the task.
  const DownTaskInfo& t = Task(TaskIndex);
  EditFileName->setText(Q(t.SaveName));
  EditDate->setText(Q(t.AddedTime));
  EditFolder->setText(Q(t.SaveDir));
  // Size and length appear as plain integers without a unit: a stored 1048576 is shown as 1048576.
  EditSize->setText(Q(IntToStr(t.FileSize.Load())));
  EditTimeLength->setText(Q(IntToStr(t.TimeLength.Load())));
  // The address goes through MaskUrlPassword instead of being shown as stored; keep that step if
  // this line changes, or a password written inside the URL becomes readable here.
  EditURL->setText(Q(MaskUrlPassword(t.URL)));
  EditComment->setPlainText(Q(t.Memo));
}

// --- TSchedulerWin --------------------------------------------------------------------------------

TSchedulerWin::TSchedulerWin(QWidget* parent) : QDialog(parent) {
  setObjectName("SchedulerWin");
  setWindowTitle("Scheduler");
  GroupBox1 = new QGroupBox(this);
  GroupBox1->setObjectName("GroupBox1");
  auto* g = new QVBoxLayout(GroupBox1);
  ListView1 = List(GroupBox1, "ListView1", {"URL"});
  g->addWidget(ListView1);
  Button1 = NamedButton(this, "Button1", "Cancel");
  // With this as the context object, Qt drops the connection when the dialog is destroyed, so the
  // lambda cannot run on a dead pointer.
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  auto* l = new QVBoxLayout(this);
  l->addWidget(GroupBox1, 1);
  l->addWidget(Button1, 0, Qt::AlignRight);
}

void TSchedulerWin::Button1Click() { close(); }

// --- TReleaseResourceWin --------------------------------------------------------------------------

TReleaseResourceWin::TReleaseResourceWin(QWidget* parent) : QDialog(parent) {
  setObjectName("ReleaseResourceWin");
  setWindowTitle("Exiting");
  Button1 = NamedButton(this, "Button1", "Close");
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  auto* l = new QVBoxLayout(this);
  l->addWidget(Button1, 0, Qt::AlignRight);
}

void TReleaseResourceWin::showEvent(QShowEvent* e) {
  FormShow();
  QDialog::showEvent(e);
}

// Posting returns at once, so the dialog appears without waiting for the main window to act. With
// MainWindow still 0 nothing is sent, and each further show event posts again.
void TReleaseResourceWin::FormShow() {
  if (MainWindow != 0) PostMessage(MainWindow, WM_STOP_HARVO_PARSE, 0, 0);
}

void TReleaseResourceWin::Button1Click() { close(); }

// --- TClipvaneWin ---------------------------------------------------------------------------------

TClipvaneWin::TClipvaneWin(QWidget* parent) : QDialog(parent) {
  setObjectName("ClipvaneWin");
  setWindowTitle("Clipvane");
  Button1 = NamedButton(this, "Button1", "Video");
  Button2 = NamedButton(this, "Button2", "Category");
  Button3 = NamedButton(this, "Button3", "Channel");
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  ListView1 = List(this, "ListView1", {"File Name", "Size", "Status"});
  auto* row = new QHBoxLayout;
  row->addWidget(Button1);
  row->addWidget(Button2);
  row->addWidget(Button3);
  row->addStretch();
  auto* l = new QVBoxLayout(this);
  l->addLayout(row);
  l->addWidget(ListView1, 1);
  resize(480, 300);
}

void TClipvaneWin::Button1Click() {}

// --- TReadFileInformationWin ----------------------------------------------------------------------

TReadFileInformationWin::TReadFileInformationWin(QWidget* parent) : QDialog(parent) {
  setObjectName("ReadFileInformationWin");
  setWindowTitle("Read File Information");
  FileList = List(this, "FileList", {"File Name"});
  ButtAdd = NamedButton(this, "ButtAdd", "Add");
  ButtCancel = NamedButton(this, "ButtCancel", "Cancel");
  connect(ButtAdd, &QPushButton::clicked, this, [this] { ButtAddClick(); });
  connect(ButtCancel, &QPushButton::clicked, this, [this] { ButtCancelClick(); });
  auto* l = new QVBoxLayout(this);
  l->addWidget(FileList, 1);
  l->addLayout(ButtonRow({ButtAdd, ButtCancel}));
}

void TReadFileInformationWin::ButtAddClick() {}
void TReadFileInformationWin::ButtCancelClick() {}

// --- TInformationWin ------------------------------------------------------------------------------

TInformationWin::TInformationWin(QWidget* parent) : QDialog(parent) {
  setObjectName("InformationWin");
  setWindowTitle("Information");
}
