#include "app/ui/main/SnifferPage.h"

#include "app/ui/dialogs/UInfoWins.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/core/CaptureFilters.h"
#include "app/core/ProgramStart.h"
#include "app/core/Settings.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/core/TaskView.h"
#include "app/core/WindowMessages.h"
#include "app/engine/PageParsers.h"
#include "app/engine/UrlSplit.h"
#include "app/ui/main/CaptureControl.h"
#include "platform/Files.h"
#include "platform/Messages.h"
#include "platform/Process.h"
#include "platform/Strings.h"
#include "platform/UiHooks.h"

TSnifferPageHooks SnifferPageHooks;

TSnifferPopupEnabling SnifferPopupEnabling(int rowCount, int selectedCount) {
  TSnifferPopupEnabling e;
  if (rowCount <= 0) return e;
  e.Copy = e.Download = e.Delete = e.GotoTask = e.IgnoreSites = true;
  e.Properties = selectedCount == 1;
  return e;
}

std::string SnifferCopyText(const std::vector<TSnifferRow>& rows) {
  std::string text;
  for (const TSnifferRow& r : rows) text += r.Url + "\r\n";
  return text;
}

int AddSnifferRowTasks(const std::vector<TSnifferRow>& rows) {
  int added = 0;
  for (const TSnifferRow& r : rows) {
    TAddTaskParams p;
    p.URL = r.Url;
    p.CategoryKey = DefaultCategoryTree;
    p.Referer = Trim(r.Referer);
    if (UpperCase(r.ContentType) == "ICY")
      p.UserAgent = "WinampMPEG/5.0";
    else
      p.Cookie = Trim(r.Cookie);
    if (AddTask(p)) ++added;
  }
  return added;
}

int IgnoreSitesOfRows(const std::vector<TSnifferRow>& rows) {
  int added = 0;
  for (const TSnifferRow& r : rows) {
    std::string protocol, user, password, host, port, path;
    SplitUrl(r.Url, protocol, user, password, host, port, path);
    host = Trim(LowerCase(host));
    if (host.empty()) continue;
    bool listed = false;
    for (int k = 0; k < IgnoredWebsites.Count() && !listed; ++k) listed = LowerCase(IgnoredWebsites[k]) == host;
    if (listed) continue;
    IgnoredWebsites.Add(host);
    ++added;
  }
  if (added > 0) SaveIgnoredWebsites();
  return added;
}

void SetIgnoreSwf(bool on) {
  ignoreswf = on ? 1 : 0;
  WriteSettingsIni({SettingId::ignoreswf}, IniCreate::OnlyIfExists);
}

std::string OnlineModeProgram() { return IncludeTrailingPathDelimiter(AppDir()) + "StrevantOnline"; }

bool SwitchToOnlineMode() {
  const int busy = RunningTaskCount + RecordingTaskCount;
  if (busy != 0) {
    ShowMessage(IntToStr(busy) + " link(s) are grabbing, can not change the grabber mode.");
    return false;
  }
  if (MessageBox(0, "Are you sure to switch to <Online> mode", "", MB_YESNO | MB_ICONQUESTION) != IDYES) return false;
  if (SnifferRunning)
    PostMessage(MainWindowHandle, WM_STOP_SNIFFER, 0, 0);
  const std::string program = OnlineModeProgram();
  if (!FileExists(program)) {
    ShowMessage("Error occured, failed to switch to <Online> mode");
    return false;
  }
  if (SnifferPageHooks.HideMainWindow) SnifferPageHooks.HideMainWindow();
  if (SnifferPageHooks.RunExitPath) SnifferPageHooks.RunExitPath();
  // The program and its argument go to the system as they are, no shell in between.
  const TProcessResult r = StartProcess(program, {"3.29"});
  if (!r.Started) {
    ShowMessage("Error occured, failed to switch to <Online> mode");
    return false;
  }
  ReleaseProcess(r.Pid);
  return true;
}

// --- The page ---------------------------------------------------------------------------------------

TSnifferPage::TSnifferPage(QWidget* parent) : QWidget(parent) {
  setObjectName("SnifferPage");
  auto* layout = new QVBoxLayout(this);
  auto* buttons = new QHBoxLayout;
  auto button = [&](const char* name, const char* caption, void (TSnifferPage::*fn)()) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    connect(b, &QPushButton::clicked, this, fn);
    buttons->addWidget(b);
    return b;
  };
  button("ButtSnifferDownload", "Download", &TSnifferPage::PMSnifferDownloadURLsClick);
  button("ButtSnifferCopy", "Copy", &TSnifferPage::PMSnifferCopyURLsClick);
  button("ButtSnifferClear", "Clear", &TSnifferPage::PMSnifferClearURLsClick);
  button("Image_StopButton", "Stop Capture", &TSnifferPage::Image_StopButtonClick);
  button("Image_SaveModebutton", "Online Mode", &TSnifferPage::Image_SaveModebuttonClick);
  CBoxIgnoreswf = new QCheckBox("Ignore swf", this);
  CBoxIgnoreswf->setObjectName("CBoxIgnoreswf");
  CBoxIgnoreswf->setChecked(ignoreswf != 0);
  connect(CBoxIgnoreswf, &QCheckBox::clicked, this, [this] { CBoxIgnoreswfClick(); });
  buttons->addWidget(CBoxIgnoreswf);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  CaptureStatusLabel = new QLabel(QString::fromStdString(CaptureStatusText()), this);
  CaptureStatusLabel->setObjectName("CaptureStatusLabel");
  layout->addWidget(CaptureStatusLabel);

  AllUrlsList = new QTreeWidget(this);
  AllUrlsList->setObjectName("AllUrlsList");
  AllUrlsList->setRootIsDecorated(false);
  AllUrlsList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  AllUrlsList->setSelectionBehavior(QAbstractItemView::SelectRows);
  AllUrlsList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  AllUrlsList->setHeaderLabels({"", "URLs", "Content Type", "Status", "Referer", "Location", "Cookie"});
  AllUrlsList->setContextMenuPolicy(Qt::CustomContextMenu);
  layout->addWidget(AllUrlsList, 1);

  PMSniffer = new QMenu(this);
  PMSniffer->setObjectName("PMSniffer");
  auto item = [this](const char* name, const char* caption, void (TSnifferPage::*fn)()) {
    QAction* a = PMSniffer->addAction(caption);
    a->setObjectName(name);
    if (fn) connect(a, &QAction::triggered, this, fn);
    return a;
  };
  PMSnifferDownloadURLs = item("PMSnifferDownloadURLs", "Download", &TSnifferPage::PMSnifferDownloadURLsClick);
  PMSnifferCopyURLs = item("PMSnifferCopyURLs", "Copy", &TSnifferPage::PMSnifferCopyURLsClick);
  PMGotodownloadlist = item("PMGotodownloadlist", "Go to download list", &TSnifferPage::PMGotodownloadlistClick);
  PMenuUrlProperties = item("PMenuUrlProperties", "Properties", &TSnifferPage::PMenuUrlPropertiesClick);
  PMSniffer->addSeparator();
  PMSnifferDeleteselecteditems =
      item("PMSnifferDeleteselecteditems", "Delete selected items", &TSnifferPage::PMSnifferDeleteselecteditemsClick);
  PMSnifferClearURLs = item("PMSnifferClearURLs", "Clear", &TSnifferPage::PMSnifferClearURLsClick);
  AddIgnoredwebsiteslist =
      item("AddIgnoredwebsiteslist", "Ignore the URL(s) from the websites", &TSnifferPage::AddIgnoredwebsiteslistClick);
  PMSniffer->addSeparator();
  PMenuStartMonitor = item("PMenuStartMonitor", "Start Capture", &TSnifferPage::PMenuStartMonitorClick);
  PMenuStopMonitor = item("PMenuStopMonitor", "Stop Capture", &TSnifferPage::PMenuStopMonitorClick);
  connect(PMSniffer, &QMenu::aboutToShow, this, [this] { PMSnifferPopup(); });
  connect(AllUrlsList, &QTreeWidget::itemDoubleClicked, this, [this] { AllUrlsListDblClick(); });
  connect(AllUrlsList, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PMSniffer->popup(AllUrlsList->viewport()->mapToGlobal(at)); });
}

void TSnifferPage::ShowCaptureStatus(const std::string& text) {
  const QString q = QString::fromStdString(text);
  if (CaptureStatusLabel->text() != q) CaptureStatusLabel->setText(q);
}

void TSnifferPage::AddRow(const TSnifferRow& row) {
  auto* item = new QTreeWidgetItem(AllUrlsList);
  const std::string cells[] = {row.Caption, row.Url, row.ContentType, row.Status, row.Referer, row.Location, row.Cookie};
  for (int c = 0; c < 7; ++c) item->setText(c, QString::fromStdString(cells[c]));
}

void TSnifferPage::AddFoundStream(const TSnifferRow& row) {
  const QString url = QString::fromStdString(row.Url);
  for (int k = 0; k < AllUrlsList->topLevelItemCount(); ++k) {
    QTreeWidgetItem* it = AllUrlsList->topLevelItem(k);
    if (it->text(1) != url) continue;
    it->setText(3, QString::fromStdString(row.Status));
    return;
  }
  AddRow(row);
}

std::vector<TSnifferRow> TSnifferPage::Rows(bool selectedOnly) const {
  std::vector<TSnifferRow> rows;
  for (int k = 0; k < AllUrlsList->topLevelItemCount(); ++k) {
    QTreeWidgetItem* it = AllUrlsList->topLevelItem(k);
    if (selectedOnly && !it->isSelected()) continue;
    auto t = [it](int c) { return it->text(c).toStdString(); };
    rows.push_back({t(0), t(1), t(2), t(3), t(4), t(5), t(6)});
  }
  return rows;
}

void TSnifferPage::PMSnifferPopup() {
  const TSnifferPopupEnabling e =
      SnifferPopupEnabling(AllUrlsList->topLevelItemCount(), static_cast<int>(AllUrlsList->selectedItems().size()));
  PMSnifferCopyURLs->setEnabled(e.Copy);
  PMSnifferDownloadURLs->setEnabled(e.Download);
  PMenuUrlProperties->setEnabled(e.Properties);
  PMSnifferDeleteselecteditems->setEnabled(e.Delete);
  PMGotodownloadlist->setEnabled(e.GotoTask);
  AddIgnoredwebsiteslist->setEnabled(e.IgnoreSites);
  PMSnifferClearURLs->setEnabled(e.Clear);
  PMenuStartMonitor->setEnabled(!SnifferRunning);
  PMenuStopMonitor->setEnabled(SnifferRunning != 0);
}

void TSnifferPage::PMSnifferCopyURLsClick() {
  // The clipboard monitor looks away from the program's own write; a failure is swallowed.
  ClipboardWatchEnabled = 0;
  try {
    SetClipboardText(SnifferCopyText(Rows(true)));
  } catch (...) {
  }
  ClipboardWatchEnabled = 1;
}

void TSnifferPage::PMSnifferClearURLsClick() {
  AllUrlsList->setUpdatesEnabled(false);
  AllUrlsList->clear();
  AllUrlsList->setUpdatesEnabled(true);
}

void TSnifferPage::PMSnifferDeleteselecteditemsClick() { qDeleteAll(AllUrlsList->selectedItems()); }

void TSnifferPage::PMSnifferDownloadURLsClick() { AddSnifferRowTasks(Rows(true)); }

void TSnifferPage::PMGotodownloadlistClick() {
  const std::vector<TSnifferRow> rows = Rows(true);
  if (rows.size() != 1) return;
  const int i = FindTaskByUrl(rows[0].Url, "");
  if (i > 0 && ValidTaskIndex(i) && Task(i).State != tsDeleted) ::LocateTask(i, 0, 0);
}

void TSnifferPage::AddIgnoredwebsiteslistClick() {
  if (MessageBox(0, "Are you sure to ignore the URL(s) from the websites?", "", MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  const int added = IgnoreSitesOfRows(Rows(true));
  if (added > 0)
    ShowMessage(IntToStr(added) + " website(s) have been added to the ignore websites list.\r\n" +
                "You can recover the websites by removing from \"Options -> Sniffer\"");
}

void TSnifferPage::CBoxIgnoreswfClick() { SetIgnoreSwf(CBoxIgnoreswf->isChecked()); }

void TSnifferPage::PMenuStartMonitorClick() { PostMessage(MainWindowHandle, WM_START_SNIFFER, 0, 0); }

void TSnifferPage::PMenuStopMonitorClick() { StopCapture(0, " links are grabbing, continue to stop?"); }

void TSnifferPage::Image_StopButtonClick() { PostMessage(MainWindowHandle, WM_STOP_SNIFFER, 0, 0); }

void TSnifferPage::Image_SaveModebuttonClick() { SwitchToOnlineMode(); }

void TSnifferPage::PMenuUrlPropertiesClick() {
  const std::vector<TSnifferRow> rows = Rows(true);
  if (rows.size() != 1) return;
  if (!URLPropertiesWin) URLPropertiesWin = new TURLPropertiesWin(this);
  URLPropertiesWin->ShowRow(rows[0]);
  URLPropertiesWin->exec();
}

void TSnifferPage::AllUrlsListDblClick() {
  const std::vector<TSnifferRow> rows = Rows(true);
  if (rows.size() != 1 || LowerCase(rows[0].Url).rfind("rtmpe://", 0) != 0) return;
  if (!HowDownloadRTMPEWin) HowDownloadRTMPEWin = new THowDownloadRTMPEWin(this);
  HowDownloadRTMPEWin->exec();
}
