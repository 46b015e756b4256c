/*
 * Builds a list of URLs, either by counting a number or letter between two fixed texts or by
 * filtering pasted lines, and passes it on for adding as tasks. Generation runs in the click
 * handler on the interface thread and handles pending events at each step, so other handlers can
 * run in the middle of it; StopGenerating is how they tell the loop to end. Accepting fills the
 * shared PendingUrls and PendingUrlCount first and then posts a message to the main window, whose
 * receiver finds the URLs there.
 */
#include "app/ui/dialogs/UAddPatchTasksWin.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

#include "app/core/InterfaceTexts.h"
#include "app/core/TaskStore.h"
#include "app/core/WindowMessages.h"
#include "platform/Messages.h"
#include "platform/Strings.h"
#include "platform/UiHooks.h"

TAddPatchTasksWin* AddPatchTasksWin = nullptr;

namespace {

// Only s is raised to upper case, so prefix must be given in capitals.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

constexpr const char* kFromBiggerThanTo = "From can not be bigger than To";

}  // namespace

bool BatchUrlSchemeOk(std::string_view url) {
  for (const char* scheme : {"HTTP://", "FTP://", "RTSP://", "PNM://", "MMS://", "MMST://", "MMSU://"})
    if (StartsWithNoCase(url, scheme)) return true;
  return false;
}

std::string BatchNumberPiece(int64_t v, int digits) {
  std::string s = std::to_string(v);
  // Comparing first keeps the unsigned subtraction from wrapping when the number is already long
  // enough. With 3 digits, 7 becomes "007" and 1234 stays "1234".
  if (static_cast<int>(s.size()) < digits) s.insert(0, static_cast<size_t>(digits) - s.size(), '0');
  return s;
}

std::string BatchRateText(int64_t k, int64_t n) {
  // Integer division drops the fraction, so 1 of 3 shows 33%. An n of zero or less gives 0 instead
  // of a division by zero.
  const int64_t p = n > 0 ? k * 100 / n : 0;
  return std::to_string(k) + "/" + std::to_string(n) + " (" + std::to_string(p) + "%)";
}

std::vector<std::string> BatchListUrls(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  // The last line needs no newline: its end is set to the text size, which moves start one past it
  // and ends the loop. A text that ends in a newline gives one more empty line, and the scheme
  // test drops it.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // Lines ending in CR LF keep the CR after the split, and it would become part of the URL.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (BatchUrlSchemeOk(line)) out.push_back(line);
    start = end + 1;
  }
  return out;
}

// Both input modes are built into the same layout, and the mode handlers hide one or the other.
// The widgets get this dialog or its panel as parent, so Qt deletes them with it.
TAddPatchTasksWin::TAddPatchTasksWin(QWidget* parent) : QDialog(parent) {
  setObjectName("AddPatchTasksWin");
  setWindowTitle("Add batch URLs");
  auto named = [](QWidget* w, const char* name) {
    w->setObjectName(name);
    return w;
  };
  auto* layout = new QVBoxLayout(this);
  RButBatchMode1 = new QRadioButton("Generate Multi-URLs", this);
  named(RButBatchMode1, "RButBatchMode1");
  RButBatchMode2 = new QRadioButton("Input Multi-URLs", this);
  named(RButBatchMode2, "RButBatchMode2");
  auto* modes = new QHBoxLayout;
  modes->addWidget(RButBatchMode1);
  modes->addWidget(RButBatchMode2);
  layout->addLayout(modes);

  RuleBatchPanel = named(new QWidget(this), "RuleBatchPanel");
  auto* panel = new QGridLayout(RuleBatchPanel);
  FirstUrl = new QLineEdit(RuleBatchPanel);
  named(FirstUrl, "FirstUrl");
  EndUrl = new QLineEdit(RuleBatchPanel);
  named(EndUrl, "EndUrl");
  // The two halves of the pattern share the panel's width, whatever the columns below need.
  auto* pattern = new QHBoxLayout;
  pattern->addWidget(new QLabel("URL:", RuleBatchPanel));
  pattern->addWidget(FirstUrl, 3);
  pattern->addWidget(new QLabel("+ * +", RuleBatchPanel));
  pattern->addWidget(EndUrl, 1);
  panel->addLayout(pattern, 0, 0, 1, 7);
  // The two piece kinds are one choice: their own radio group inside the panel.
  RButtNumber = new QRadioButton("Digit", RuleBatchPanel);
  named(RButtNumber, "RButtNumber");
  RButtNumber->setChecked(true);
  StartNumber = new QSpinBox(RuleBatchPanel);
  named(StartNumber, "StartNumber");
  EndNumber = new QSpinBox(RuleBatchPanel);
  named(EndNumber, "EndNumber");
  for (QSpinBox* s : {StartNumber, EndNumber}) {
    // A QSpinBox covers only 0 to 99 unless it is given a range.
    s->setRange(INT_MIN, INT_MAX);
    s->setValue(0);
  }
  NumberLong = new QSpinBox(RuleBatchPanel);
  named(NumberLong, "NumberLong");
  // Ten digits are enough to pad up to the longest positive int.
  NumberLong->setRange(1, 10);
  NumberLong->setValue(1);
  panel->addWidget(RButtNumber, 1, 0);
  panel->addWidget(new QLabel("From", RuleBatchPanel), 1, 1);
  panel->addWidget(StartNumber, 1, 2);
  panel->addWidget(new QLabel("To", RuleBatchPanel), 1, 3);
  panel->addWidget(EndNumber, 1, 4);
  panel->addWidget(new QLabel("Digits count", RuleBatchPanel), 1, 5);
  panel->addWidget(NumberLong, 1, 6);
  RButtChar = new QRadioButton("Letter", RuleBatchPanel);
  named(RButtChar, "RButtChar");
  StartChar = new QLineEdit("a", RuleBatchPanel);
  named(StartChar, "StartChar");
  EndChar = new QLineEdit("a", RuleBatchPanel);
  named(EndChar, "EndChar");
  for (QLineEdit* e : {StartChar, EndChar}) e->setMaxLength(1);
  panel->addWidget(RButtChar, 2, 0);
  panel->addWidget(new QLabel("From", RuleBatchPanel), 2, 1);
  panel->addWidget(StartChar, 2, 2);
  panel->addWidget(new QLabel("To", RuleBatchPanel), 2, 3);
  panel->addWidget(EndChar, 2, 4);
  BatchUrlList = new QListWidget(RuleBatchPanel);
  named(BatchUrlList, "BatchUrlList");
  BatchUrlList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Sends the list's key presses through eventFilter, which handles Ctrl+A and Delete.
  BatchUrlList->installEventFilter(this);
  panel->addWidget(BatchUrlList, 3, 0, 1, 7);
  LabelRate = new QLabel(RuleBatchPanel);
  named(LabelRate, "LabelRate");
  panel->addWidget(LabelRate, 4, 0, 1, 7);
  layout->addWidget(RuleBatchPanel, 1);

  MultiURLs = new QPlainTextEdit(this);
  named(MultiURLs, "MultiURLs");
  MultiURLs->setLineWrapMode(QPlainTextEdit::NoWrap);
  layout->addWidget(MultiURLs, 1);

  auto* buttons = new QHBoxLayout;
  // Takes the member pointer by reference and adds the button to the row at once, so the order of
  // the calls is the order on screen.
  auto button = [&](QPushButton*& b, const char* name, const char* caption) {
    b = new QPushButton(caption, this);
    named(b, name);
    // Push buttons in a dialog are auto-default, so without this Enter in a text field could press
    // one of them.
    b->setAutoDefault(false);
    buttons->addWidget(b);
  };
  button(ButtStopGene, "ButtStopGene", "Stop");
  button(ButtGeneUrl, "ButtGeneUrl", "Generate");
  button(ButtDeleteUrl, "ButtDeleteUrl", "Delete");
  buttons->addStretch();
  button(ButtAddTasks, "ButtAddTasks", "Download");
  button(ButtCancel, "ButtCancel", "Cancel");
  layout->addLayout(buttons);

  // The clicked signal comes from the user and not from setChecked, which is why FormShow calls
  // the mode handler itself.
  connect(RButBatchMode1, &QRadioButton::clicked, this, [this] { RButBatchMode1Click(); });
  connect(RButBatchMode2, &QRadioButton::clicked, this, [this] { RButBatchMode2Click(); });
  connect(FirstUrl, &QLineEdit::textChanged, this, [this] { FirstUrlChange(); });
  connect(ButtGeneUrl, &QPushButton::clicked, this, [this] { ButtGeneUrlClick(); });
  connect(ButtStopGene, &QPushButton::clicked, this, [this] { ButtStopGeneClick(); });
  connect(BatchUrlList, &QListWidget::itemSelectionChanged, this, [this] { BatchUrlListSelectItem(); });
  connect(ButtDeleteUrl, &QPushButton::clicked, this, [this] { ButtDeleteUrlClick(); });
  connect(ButtAddTasks, &QPushButton::clicked, this, [this] { ButtAddTasksClick(); });
  connect(ButtCancel, &QPushButton::clicked, this, [this] { ButtCancelClick(); });
  resize(560, 420);
}

void TAddPatchTasksWin::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

// Returns the window to pattern mode with empty lists at each showing. The pattern texts and the
// ranges are not reset, so they carry over from the last use.
void TAddPatchTasksWin::FormShow() {
  RButBatchMode1->setChecked(true);
  RButBatchMode1Click();
  BatchUrlList->clear();
  MultiURLs->clear();
  LabelRate->clear();
  FirstUrl->setFocus();
  ButtStopGene->setEnabled(false);
  ButtGeneUrl->setEnabled(true);
  ButtDeleteUrl->setEnabled(true);
  // Enabled even though the list is empty, because the pasted-list mode uses the same button; in
  // pattern mode ButtAddTasksClick ignores an empty list.
  ButtAddTasks->setEnabled(true);
}

void TAddPatchTasksWin::RButBatchMode1Click() {
  MultiURLs->hide();
  RuleBatchPanel->show();
  ButtStopGene->show();
  ButtGeneUrl->show();
  ButtDeleteUrl->show();
}

void TAddPatchTasksWin::RButBatchMode2Click() {
  MultiURLs->show();
  RuleBatchPanel->hide();
  ButtStopGene->hide();
  ButtGeneUrl->hide();
  ButtDeleteUrl->hide();
}

void TAddPatchTasksWin::FirstUrlChange() { ButtGeneUrl->setEnabled(!Trim(FirstUrl->text().toStdString()).empty()); }

// The state after a generation, finished or stopped. It looks at the list count, so it has to run
// after the list is filled.
void TAddPatchTasksWin::SetIdle() {
  StopGenerating = true;
  ButtStopGene->setEnabled(false);
  ButtGeneUrl->setEnabled(true);
  ButtDeleteUrl->setEnabled(true);
  ButtAddTasks->setEnabled(BatchUrlList->count() > 0);
}

// Checks the start text, switches the buttons to running, works out the range, then fills the list
// one URL at a time and restores the buttons. Both ways of refusing input return before the old
// list is cleared.
void TAddPatchTasksWin::ButtGeneUrlClick() {
  // 1.
  const std::string first = Trim(FirstUrl->text().toStdString());
  // Tested before any button changes, so this refusal has nothing to restore.
  if (!BatchUrlSchemeOk(first)) {
    ShowMessage(TxtUrlError);
    FirstUrl->setFocus();
    return;
  }
  // 2.
  StopGenerating = false;
  // The loop below handles events, so a click on an enabled button would run in the middle of it.
  // Stop is switched on for that purpose and the others off.
  ButtStopGene->setEnabled(true);
  ButtGeneUrl->setEnabled(false);
  ButtDeleteUrl->setEnabled(false);
  ButtAddTasks->setEnabled(false);
  // 3.
  const bool number = RButtNumber->isChecked();
  int64_t from = 0, to = 0;
  if (number) {
    from = StartNumber->value();
    to = EndNumber->value();
  } else {
    // Letters are counted by character code in lower case, so "C" to "F" gives c, d, e, f.
    const std::string a = LowerCase(StartChar->text().toStdString());
    const std::string b = LowerCase(EndChar->text().toStdString());
    // An empty letter field is refused like a bad range.
    from = a.empty() ? 1 : static_cast<unsigned char>(a[0]);
    to = b.empty() ? 0 : static_cast<unsigned char>(b[0]);
  }
  // 4.
  if (from > to) {
    ShowMessage(kFromBiggerThanTo);
    (number ? static_cast<QWidget*>(StartNumber) : StartChar)->setFocus();
    // The buttons are restored here without SetIdle, which would make Download depend on the list
    // count.
    StopGenerating = true;
    ButtStopGene->setEnabled(false);
    ButtGeneUrl->setEnabled(true);
    ButtDeleteUrl->setEnabled(true);
    ButtAddTasks->setEnabled(true);
    return;
  }
  // 5.
  BatchUrlList->clear();
  // The inputs are copied before the loop, so text typed while it runs does not get into the URLs.
  const std::string end = Trim(EndUrl->text().toStdString());
  const int digits = NumberLong->value();
  // From 8 to 11 is 4 pieces, with two digits 08, 09, 10 and 11. The 64-bit type holds the count
  // of the full int range and lets v step past INT_MAX, which the loop needs in order to end.
  const int64_t n = to - from + 1;
  for (int64_t v = from; v <= to; ++v) {
    LabelRate->setText(QString::fromStdString(BatchRateText(v - from + 1, n)));
    // Lets the rate be painted and a click on Stop arrive; without it the window would freeze
    // until the loop ended.
    QApplication::processEvents();
    // Tested right after the events and before the URL is added, so a run stopped at "5/10" leaves
    // 4 URLs in the list.
    if (StopGenerating) break;
    const std::string piece = number ? BatchNumberPiece(v, digits) : std::string(1, static_cast<char>(v));
    BatchUrlList->addItem(QString::fromStdString(first + piece + end));
    BatchUrlList->scrollToBottom();
  }
  // 6.
  SetIdle();
}

// Sets the flag and nothing else: the loop sees it after its next processEvents, and SetIdle then
// restores the buttons.
void TAddPatchTasksWin::ButtStopGeneClick() { StopGenerating = true; }

void TAddPatchTasksWin::BatchUrlListSelectItem() {
  ButtDeleteUrl->setEnabled(!BatchUrlList->selectedItems().isEmpty());
}

bool TAddPatchTasksWin::eventFilter(QObject* watched, QEvent* e) {
  if (watched == BatchUrlList && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    // The modifiers must be exactly Ctrl, so Ctrl+Shift+A goes on to the list.
    if (k->key() == Qt::Key_A && k->modifiers() == Qt::ControlModifier) {
      BatchUrlList->selectAll();
      // Returning true ends the handling here, so the list does not see the key as well.
      return true;
    }
    if (k->key() == Qt::Key_Delete) {
      ButtDeleteUrlClick();
      return true;
    }
  }
  return QDialog::eventFilter(watched, e);
}

void TAddPatchTasksWin::ButtDeleteUrlClick() {
  std::vector<int> rows;
  for (QListWidgetItem* it : BatchUrlList->selectedItems()) rows.push_back(BatchUrlList->row(it));
  // The code below relies on at least one row when it takes rows.front().
  if (rows.empty()) return;
  std::sort(rows.begin(), rows.end());
  BatchUrlList->setUpdatesEnabled(false);
  // Rows go from the highest down, because removing one shifts those after it: with 1 and 3
  // selected, taking 1 first would turn 3 into 2. takeItem gives up ownership, so the item has to
  // be deleted here.
  for (auto r = rows.rbegin(); r != rows.rend(); ++r) delete BatchUrlList->takeItem(*r);
  BatchUrlList->setUpdatesEnabled(true);
  const int remain = BatchUrlList->count();
  // The current row moves to where the first deleted one was, or to the new last row. Deleting
  // rows 3 and 4 of five leaves 3, and min(3, 2) picks row 2.
  if (remain > 0) BatchUrlList->setCurrentRow(std::min(rows.front(), remain - 1));
  ButtAddTasks->setEnabled(remain > 0);
}

std::vector<std::string> TAddPatchTasksWin::ListedUrls() const {
  std::vector<std::string> out;
  for (int i = 0; i < BatchUrlList->count(); ++i) out.push_back(BatchUrlList->item(i)->text().toStdString());
  return out;
}

// Replaces whatever an earlier batch left in PendingUrls. The message itself carries no data, so
// the list and its count must be complete before it is posted.
void TAddPatchTasksWin::HandOver(const std::vector<std::string>& urls) {
  PendingUrls.assign(urls.size(), NotifyWinInfo{});
  for (size_t i = 0; i < urls.size(); ++i) PendingUrls[i].Text1 = urls[i];
  PendingUrlCount = static_cast<int32_t>(urls.size());
  PostMessage(MainWindowHandle, WM_SHOW_ADD_TASK_WIN, 0, 0);
}

void TAddPatchTasksWin::ButtAddTasksClick() {
  if (RButBatchMode1->isChecked()) {
    const std::vector<std::string> urls = ListedUrls();
    // In pattern mode an empty list leaves the window open, while the pasted list below closes it
    // even when no line qualifies.
    if (urls.empty()) return;
    HandOver(urls);
    accept();
    return;
  }
  const std::vector<std::string> urls = BatchListUrls(MultiURLs->toPlainText().toStdString());
  // Clears the count of an earlier batch, which would otherwise still stand when no pasted line
  // qualifies.
  PendingUrlCount = 0;
  if (!urls.empty()) HandOver(urls);
  accept();
}

void TAddPatchTasksWin::ButtCancelClick() { reject(); }

// Escape comes through here as well as the Cancel button. The flag is set first because a
// generation may still be running further down the call stack, and it must end once the window is
// closed.
void TAddPatchTasksWin::reject() {
  StopGenerating = true;
  QDialog::reject();
}
