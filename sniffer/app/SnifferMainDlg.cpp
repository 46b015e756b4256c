#include "sniffer/app/SnifferMainDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QUrl>
#include <QWindow>

#include <cstring>

#include "app/ui/main/QtMessagePump.h"
#include "libs/rtmprecord/RecordTexts.h"
#include "platform/Files.h"
#include "platform/IniFiles.h"
#include "platform/Messages.h"
#include "platform/Modules.h"
#include "platform/Process.h"
#include "platform/Strings.h"
#include "platform/UiHooks.h"
#include "sniffer/app/SnifferDialogs.h"
#include "sniffer/app/SnifferProgram.h"
#include "sniffer/app/SnifferSettings.h"
#include "sniffer/app/SnifferTools.h"
#include "sniffer/controls/MpvPlayerEngine.h"
#include "sniffer/controls/SkinImages.h"
#include "sniffer/core/SnifferEngine.h"
#include "sniffer/core/SnifferMessages.h"
#include "sniffer/core/SnifferTexts.h"

namespace sniffer {

namespace {

constexpr int kWidth = 560, kHeight = 390;
constexpr UINT_PTR kTimerId = 1;
constexpr UINT kTimerMs = 500;
constexpr int kIdleTicksToStop = 121;
constexpr const char* kCaption = "Strevant";
// How long the end waits for a rebuild or capture thread that still runs.
constexpr uint32_t kLastWorkersWaitMs = 10000;

struct TButtonSpec {
  int Id;
  int X, Y, W, H;
  int Normal, Hover, Pressed, Disabled, Mask;  // skin pictures (0: none)
  const char* Tooltip;
  bool Visible, Enabled;
};
const TButtonSpec kButtons[] = {
    {kCmdStart, 72, 326, 42, 42, 281, 282, 283, 284, 285, "Start", true, true},
    {kCmdStop, 115, 326, 42, 42, 291, 294, 293, 292, 285, "Stop", true, false},
    {kCmdAddUrls, 125, 410, 29, 28, 145, 147, 146, 144, 134, "Add URLs", false, false},
    {kCmdAddFiles, 155, 410, 29, 29, 152, 183, 153, 151, 134, "Add files to playlist", false, true},
    {kCmdSettings, 189, 326, 42, 42, 286, 287, 289, 290, 285, "Settings", true, true},
    {kCmdAbout, 231, 326, 42, 42, 295, 297, 296, 0, 285, "About", true, true},
    {kCmdMenu, 26, 2, 19, 19, 298, 300, 299, 0, 0, "Show menu", true, true},
    {kCmdMinimize, 499, 2, 19, 19, 301, 303, 302, 0, 0, "Minimize", true, true},
    {kCmdExit, 521, 2, 19, 19, 304, 306, 305, 0, 0, "Exit", true, true},
    {kCmdSwitch, 478, 2, 19, 19, 419, 421, 420, 0, 0, "Switch to <DOWNLOAD> Mode", true, true},
    {kCmdPlayerToggle, 338, 209, 8, 41, 177, 179, 178, 0, 0, nullptr, false, true},
    // The two tabs between the lists: shown, and raised from y 380 to 372 so that they lie
    // whole inside the 390-pixel window (the playlist and its player are reached through them).
    {kCmdShowPlaylist, 29, 372, 76, 14, 163, 166, 164, 166, 187, nullptr, true, true},
    {kCmdShowGrabbingList, 108, 372, 90, 14, 168, 160, 167, 160, 186, nullptr, true, false},
};

// The maker's pages: the host is this installation's to choose; none is built in.
const char* const kHomePage = "";
const char* const kContactPage = "";

// Today's date in the short date format, "/" and ":" as "-".
std::string TodayPrefix() {
  std::string s = Trim(DateToStr(Now()));
  for (char& c : s)
    if (c == '/' || c == ':') c = '-';
  return s;
}

}  // namespace

TSnifferMainDlg::TSnifferMainDlg(TSnifferEngine* engine, QWidget* parent, PlayerEngineFactory player)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::Window),
      engine_(engine ? engine : &Sniffer()),
      player_(player ? std::move(player) : MpvPlayerEngine::Factory()),
      map_(kInstanceMapName, sizeof(TInstanceMapRecord)) {
  handle_ = AllocateHWnd([this](HWND, UINT m, WPARAM w, LPARAM l) { return WindowProc(m, w, l); });
  Initialise();
}

TSnifferMainDlg::~TSnifferMainDlg() {
  KillTimer(handle_, kTimerId);
  engine_->StopCapture();
  WaitForWorkers(kLastWorkersWaitMs);
  // A rebuild that still runs is let finish (its stream would be lost otherwise); what it sends
  // to the dialog from now on goes nowhere, and the wait goes on handling those sends.
  DeallocateHWnd(handle_);
  while (!WaitForWorkers(kLastWorkersWaitMs)) {
  }
}

bool TSnifferMainDlg::WaitForWorkers(uint32_t ms) {
  // The workers send to this dialog while they run: their messages are handled while waiting.
  const bool ended = PumpMessagesUntil([this] { return !engine_->RebuildRunning && !engine_->CaptureThreadRunning(); }, ms);
  if (ended) {
    engine_->JoinCaptureThread();
    engine_->WaitForRebuild();
  }
  return ended;
}

void TSnifferMainDlg::Initialise() {
  setObjectName("SnifferMainDlg");
  setWindowTitle(kCaption);
  // The window's shape: its picture without the pixels the skin leaves black.
  setFixedSize(kWidth, kHeight);
  setMask(RegionFromImage(SkinBitmap(IDB_MAIN_SHAPE).toImage(), qRgb(0, 0, 0)));
  CreateGrabbingList();
  CreatePlaylist();
  CreateButtons();
  CreatePlayerPanel();
  CreateTrayIcon();
  SetTimer(handle_, kTimerId, kTimerMs);
  TInstanceMapRecord record;
  record.Present = 1;
  record.MainWindow = int32_t(handle_);
  map_.Write(&record, sizeof record);
  // Each start numbers its files from 1 again (the date it remembers starts empty); numbers
  // whose files exist are skipped, so no file of an earlier run is ever replaced.
  engine_->DatePrefix = TodayPrefix();
  engine_->RecordSerial = 0;
  engine_->Streams.Reset();
  if (const QScreen* screen = QApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

// --- The self-painting controls ------------------------------------------------------------------

void TSnifferMainDlg::CreateButtons() {
  for (const TButtonSpec& b : kButtons) {
    auto* button = new CSkinButton(this, b.Id);
    button->setObjectName(QString("Button%1").arg(b.Id));
    button->setGeometry(b.X, b.Y, b.W, b.H);
    button->SetSkin(b.Normal, b.Pressed, b.Hover, b.Disabled, 0, b.Mask, 1, false, 0);
    if (b.Tooltip) button->setToolTip(b.Tooltip);
    button->setVisible(b.Visible);
    button->setEnabled(b.Enabled);
    button->setFocusPolicy(Qt::NoFocus);
    const int id = b.Id;
    connect(button, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
    buttons_[b.Id] = button;
  }
}

void TSnifferMainDlg::CreateGrabbingList() {
  grabbingList_ = new CGrabbingListCtrl(this);
  grabbingList_->Create(QRect(15, 32, 545 - 30, 305 - 15), this, 1);
  grabbingList_->setObjectName("GrabbingList");
  grabbingList_->SetImageList(ListImages());
  grabbingList_->SetExtendedStyle(HLS_IMAGES | HLS_FLATEDGE);
  grabbingList_->SetStreamSource([this](int index, GrabStreamInfo& info) { return ReadStream(index, info); });
  // The list's commands arrive as the dialog's own messages (row in lParam).
  connect(grabbingList_, &CGrabbingListCtrl::ParentMessage, this,
          [this](UINT m, WPARAM w, LPARAM l) { WindowProc(m, w, l); });
  // Rows dragged to a new place keep their records.
  connect(grabbingList_, &CGrabbingListCtrl::RowsMoved, this, [this] {
    for (size_t i = 0; i < rows_.size(); ++i)
      if (const GrabItemRecord* r = grabbingList_->RowRecord(int(i))) rows_[i] = r->streamIndex;
  });
}

void TSnifferMainDlg::CreatePlaylist() {
  playlist_ = new CPlaylistCtrl(this);
  playlist_->Create(QRect(15, 32, 545 - 30, 305 - 15), this, 2);
  playlist_->setObjectName("Playlist");
  playlist_->SetImageList(ListImages());
  playlist_->SetExtendedStyle(HLS_IMAGES | HLS_FLATEDGE);
  playlist_->SetPlaylistPath(PlaylistPath);
  if (!PlaylistPath.empty()) playlist_->LoadPlaylist(PlaylistPath);
  playlist_->SetPlayer([this](const std::string& path) { Play(path); });
  connect(playlist_, &CPlaylistCtrl::ParentCommand, this, [this](int id) { OnCommand(id); });
  playlist_->hide();
}

void TSnifferMainDlg::CreatePlayerPanel() {
  // Docked beside the dialog at x + 560 once shown; hidden at start. The picture goes through
  // libmpv.
  playerPanel_ = new CPlayerPanel(player_, this);
  playerPanel_->hide();
  connect(playerPanel_, &CPlayerPanel::DragRequested, this, [this] {
    if (QWindow* w = windowHandle()) w->startSystemMove();
  });
}

void TSnifferMainDlg::CreateTrayIcon() {
  trayIcon_ = new CSystemTray(this);
  trayIcon_->Create(this, kCaption, QIcon(SkinBitmap(IDI_TRAY)), 239, !QSystemTrayIcon::isSystemTrayAvailable());
  connect(trayIcon_, &CSystemTray::Command, this, [this](int id) { OnCommand(id); });
}

// --- Grabbing list --------------------------------------------------------------------------------

int TSnifferMainDlg::RowOfRecord(int index) const {
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i] == index) return int(i);
  return -1;
}

void TSnifferMainDlg::AddGrabbingRow(int index) {
  if (!engine_->Streams.Valid(index) || RowOfRecord(index) >= 0) return;
  rows_.push_back(index);
  grabbingList_->AddStreamItem(grabbingList_->GetItemCount(), GrabItemRecord{1, 0, index}, 0, HLK_HTML, 0);
  rowStatus_[index] = kRowGrabbing;
}

void TSnifferMainDlg::RedrawGrabbingRow(int index, int status) {
  const int row = RowOfRecord(index);
  if (row < 0) return;
  rowStatus_[index] = status;
  grabbingList_->UpdateStreamItem(row, index);
}

bool TSnifferMainDlg::ReadStream(int index, GrabStreamInfo& info) const {
  if (!engine_->Streams.Valid(index)) return false;
  const TStreamRecord& r = engine_->Streams.Record(index);
  info.state = r.State;
  info.storedBytes = r.StoredBytes;
  info.expectedSize = r.ExpectedSize;
  info.writtenBytes = r.WrittenBytes;
  info.url = r.Url;
  std::lock_guard<std::mutex> names(r.NameLock);
  info.title = r.Title;
  info.titleLength = r.TitleLength;
  info.outputName = r.OutputName;
  // Until the rebuild gives it its folder, the file goes to the save folder.
  info.outputFolder = r.OutputFolder[0] ? r.OutputFolder : engine_->SaveFolder();
  return true;
}

void TSnifferMainDlg::RemoveGrabbingRow(int row) {
  if (row < 0 || row >= int(rows_.size())) return;
  rowStatus_.erase(rows_[size_t(row)]);
  rows_.erase(rows_.begin() + row);
  grabbingList_->DeleteItem(row);
}

void TSnifferMainDlg::ShowGrabbingList(bool on) {
  grabbingList_->setVisible(on);
  playlist_->setVisible(!on);
  SetButtonEnabled(kCmdShowPlaylist, on);
  SetButtonEnabled(kCmdShowGrabbingList, !on);
}

// --- Playlist and player ----------------------------------------------------------------------

void TSnifferMainDlg::AddFilesToPlaylist() {
  const QStringList files =
      QFileDialog::getOpenFileNames(this, QString(), QString::fromStdString(engine_->SaveFolder()), "Flash Video(*.flv)");
  if (files.isEmpty()) return;
  playlist_->ClearSelection();
  int last = -1;
  for (const QString& f : files) {
    last = playlist_->AddFile(f.toStdString());
    playlist_->SelectRange(last, last, 1);
  }
  playlist_->EnsureVisible(last);
  playlist_->SavePlaylist();
}

void TSnifferMainDlg::AddRowToPlaylist(int row) {
  if (row < 0 || size_t(row) >= rows_.size()) return;
  GrabStreamInfo info;
  if (!ReadStream(rows_[size_t(row)], info) || info.state != kStreamRebuilt) return;
  playlist_->AddFile(info.FullPath());
  playlist_->SavePlaylist();
}

void TSnifferMainDlg::Play(const std::string& path) {
  if (!playerPanel_->isVisible()) {
    playerPanel_->move(x() + kWidth, y());
    playerPanel_->show();
  }
  playerPanel_->PlayFile(path);
}

// --- Commands ---------------------------------------------------------------------------------

CSkinButton* TSnifferMainDlg::Button(int id) const {
  auto it = buttons_.find(id);
  return it == buttons_.end() ? nullptr : it->second;
}

void TSnifferMainDlg::SetButtonEnabled(int id, bool on) {
  if (CSkinButton* b = Button(id)) b->setEnabled(on);
}

bool TSnifferMainDlg::StartEnabled() const { return Button(kCmdStart)->isEnabled(); }
bool TSnifferMainDlg::StopEnabled() const { return Button(kCmdStop)->isEnabled(); }

void TSnifferMainDlg::OnCommand(int id) {
  switch (id) {
    case kCmdStart:
    case kCmdMenuStart:
      if (!StartEnabled()) return;
      if (engine_->CaptureRunning)
        PostMessage(handle_, WM_STOP_GRABBING, 0, 0);
      else if (engine_->AdapterStopping)
        MessageBox(handle_, "Stopping the adapter, please wait.", kCaption, MB_OK | MB_ICONINFORMATION);
      else
        PostMessage(handle_, WM_START_GRABBING, 0, 0);
      return;
    case kCmdStop:
    case kCmdMenuStop:
      if (!StopEnabled()) return;
      PostMessage(handle_, WM_STOP_GRABBING, 0, 0);
      SetButtonEnabled(kCmdStart, true);
      SetButtonEnabled(kCmdStop, false);
      SetButtonEnabled(kCmdAddUrls, false);
      return;
    case kCmdAddFiles:
    case kCmdMenuAddFiles: AddFilesToPlaylist(); return;
    case kCmdSettings:
    case kCmdMenuOptions: {
      TSettingsDlg dlg(*engine_, !StartEnabled(), this);
      dlg.exec();
      return;
    }
    case kCmdAbout:
    case kCmdMenuAbout:
    case kCmdMenuAbout2: {
      TAboutDlg dlg(this);
      dlg.exec();
      return;
    }
    case kCmdMenu: {
      QMenu menu(this);
      QAction* options = menu.addAction("&Options", this, [this] { OnCommand(kCmdMenuOptions); });
      options->setEnabled(StartEnabled());
      menu.addAction("&Report bugs and suggest the features", this, [this] { OnCommand(kCmdMenuContact); });
      menu.addAction("&Home page", this, [this] { OnCommand(kCmdMenuHomePage); });
      menu.addAction("&About Strevant", this, [this] { OnCommand(kCmdMenuAbout2); });
      menu.addSeparator();
      menu.addAction("E&xit", this, [this] { OnCommand(kCmdMenuExit2); });
      menu.exec(QCursor::pos());
      return;
    }
    case kCmdMinimize:
    case kCmdMenuRestore: ShowOrHide(); return;
    case kCmdExit:
    case kCmdMenuExit:
    case kCmdMenuExit2: Exit(); return;
    case kCmdPlayerToggle: playerPanel_->hide(); return;
    case kCmdShowPlaylist: ShowGrabbingList(false); return;
    case kCmdShowGrabbingList: ShowGrabbingList(true); return;
    case kCmdSwitch: SwitchToDownloadMode(); return;
    case kCmdMenuHomePage:
      if (*kHomePage) ShellOpen(kHomePage);
      return;
    case kCmdMenuContact:
      if (*kContactPage) ShellOpen(kContactPage);
      return;
    case kCmdMenuRepair: RepairFlvFileChosen(this); return;
    case kCmdMenuImport: ImportDataFileChosen(*engine_, handle_, this); return;
    case kCmdMenuNothing:
    default: return;
  }
}

// --- Messages ---------------------------------------------------------------------------------

LRESULT TSnifferMainDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  TSnifferEngine& e = *engine_;
  switch (msg) {
    case WM_TIMER:
      if (wParam == kTimerId) OnTimer();
      return 0;
    case WM_CAPTURE_ENDED: CaptureEnded(wParam); return 0;
    case WM_START_GRABBING: StartGrabbing(); return 0;
    case WM_STOP_GRABBING:
      if (wParam == 0)
        StopGrabbing();
      else if (int(wParam) <= e.Streams.Count())
        e.StopStream(int(wParam));
      return 0;
    case WM_STREAM_FOUND: AddGrabbingRow(int(wParam)); return 0;
    case WM_STREAM_STOPPED:
    case WM_IMPORT_REBUILD: StartRebuild(); return 0;
    case WM_REBUILD_OWN_PARSER: e.StartRebuild(handle_, TRebuildKind::OwnParser); return 0;
    case WM_REBUILD_EXTERNAL: e.StartRebuild(handle_, TRebuildKind::External); return 0;
    case WM_RECORD_FINISHED: RedrawGrabbingRow(int(wParam), kRowFinished); return 0;
    case WM_RECORD_RENAMED: {
      auto it = rowStatus_.find(int(wParam));
      RedrawGrabbingRow(int(wParam), it == rowStatus_.end() ? kRowGrabbing : it->second);
      return 0;
    }
    case WM_RECORD_DONE: {
      auto it = rowStatus_.find(int(wParam));
      if (it != rowStatus_.end()) RedrawGrabbingRow(int(wParam), it->second);
      return 0;
    }
    case WM_STOP_ITEM: StopItem(int(lParam)); return 0;
    case WM_DELETE_ITEM: DeleteItem(int(lParam)); return 0;
    case WM_ITEM_PROPERTIES: {
      GrabStreamInfo info;
      if (lParam < 0 || size_t(lParam) >= rows_.size() || !ReadStream(rows_[size_t(lParam)], info)) return 0;
      CStreamPropertiesDlg dlg(info, this);
      dlg.exec();
      return 0;
    }
    case WM_ITEM_TO_PLAYLIST: AddRowToPlaylist(int(lParam)); return 0;
    case WM_OPEN_ITEM_FOLDER: OpenItemFolder(int(lParam)); return 0;
    case WM_RENAME_ITEM: {
      if (lParam < 0 || size_t(lParam) >= rows_.size()) return 0;
      TRenameDlg dlg(e, rows_[size_t(lParam)], handle_, this);
      dlg.exec();
      return 0;
    }
    case WM_REPAIR_FLV: RepairFlvFileChosen(this); return 0;
    case WM_SECOND_INSTANCE: Activate(); return 0;
    default: return 0;
  }
}

void TSnifferMainDlg::OnTimer() {
  TSnifferEngine& e = *engine_;
  bool stopped = false;
  for (int index : rows_) {
    TStreamRecord& r = e.Streams.Record(index);
    const int state = r.State;
    if (state != kStreamCapturing && state != kStreamStopped && state != kStreamRebuilding) continue;
    auto it = rowStatus_.find(index);
    RedrawGrabbingRow(index, it == rowStatus_.end() ? kRowGrabbing : it->second);
    if (state != kStreamCapturing) continue;
    if (++r.IdleTicks >= kIdleTicksToStop && e.StopStream(index)) stopped = true;
  }
  if (stopped) StartRebuild();
}

void TSnifferMainDlg::StartRebuild() { engine_->StartRebuild(handle_, TRebuildKind::Standard); }

// --- Grabbing ---------------------------------------------------------------------------------

void TSnifferMainDlg::StartGrabbing() {
  TSnifferEngine& e = *engine_;
  if (!RecordLibrary) {
    MessageBox(handle_, "can not find Ravelin.dll file", kCaption, MB_OK | MB_ICONWARNING);
    return;
  }
  TSnifferSettings s = e.Settings();
  std::string usable;
  if (auto get = GetProc<const char* (*)()>(RecordLibrary, "GetUsableIPInfo")) {
    const char* t = get();
    usable = t ? t : "";
  }
  s.Adapter.clear();
  if (!usable.empty()) {
    std::string address = usable.substr(1);
    if (address.find('|') != std::string::npos) {
      TIpAddressDlg dlg(address, this);
      address = dlg.exec() == QDialog::Accepted ? dlg.Chosen() : "";
    }
    if (!address.empty()) {
      address += "|";
      std::string list;
      if (auto get = GetProc<const char* (*)(HWND)>(RecordLibrary, "GetAdapterList")) {
        const char* t = get(handle_);
        list = t ? t : "";
      }
      size_t from = 0;
      for (int n = 0; n < 20 && from < list.size(); ++n) {
        size_t end = list.find("<|>", from);
        if (end == std::string::npos) end = list.size();
        const std::string entry = list.substr(from, end - from);
        from = end + 3;
        if ((entry + "|").find(address) != std::string::npos) {
          s.Adapter = entry.substr(0, entry.find('|'));
          break;
        }
      }
    }
  } else {
    TAdapterDlg dlg(this);
    if (dlg.exec() == QDialog::Accepted) {
      s.Adapter = dlg.Adapter();
      s.AdapterDescription = dlg.Description();
    }
  }
  if (s.Adapter.empty()) {
    MessageBox(handle_, "No selected network adapter, can not startup grabber", kCaption, MB_OK | MB_ICONWARNING);
    return;
  }
  e.SetSettings(s);
  ForceDirectories(e.SaveFolder());
  ForceDirectories(e.TempFolder());
  if (!e.StartCaptureThread(handle_)) return;
  ShowGrabbingList(true);
  SetButtonEnabled(kCmdStart, false);
  SetButtonEnabled(kCmdStop, true);
}

void TSnifferMainDlg::StopGrabbing() {
  TSnifferEngine& e = *engine_;
  e.StopCapture();
  e.AdapterStopping = 1;
  for (size_t k = rows_.size(); k-- > 0;) {
    const int index = rows_[k];
    if (e.StopStream(index)) RedrawGrabbingRow(index, kRowStopped);
  }
  // Records not yet listed (under 2048 bytes) stop too, so that no file stays open.
  for (int i = 1; i <= e.Streams.Count(); ++i) e.StopStream(i);
  StartRebuild();
}

void TSnifferMainDlg::CaptureEnded(WPARAM failed) {
  engine_->AdapterStopping = 0;
  const int result = engine_->JoinCaptureThread();
  if (failed || result < 0) {
    // The adapter could not be opened: grabbing never ran.
    engine_->CaptureRunning = 0;
    SetButtonEnabled(kCmdStart, true);
    SetButtonEnabled(kCmdStop, false);
    MessageBox(handle_, "Failed to open the network adapter: " + engine_->CaptureError(), kCaption,
               MB_OK | MB_ICONWARNING);
  }
}

void TSnifferMainDlg::StopItem(int row) {
  if (row < 0 || size_t(row) >= rows_.size()) return;  // a row without a record: nothing to stop
  const int index = rows_[size_t(row)];
  if (engine_->StopStream(index)) {
    RedrawGrabbingRow(index, kRowStopped);
    StartRebuild();
  }
}

void TSnifferMainDlg::DeleteItem(int row) {
  if (row < 0 || size_t(row) >= rows_.size()) return;
  TStreamRecord& r = engine_->Streams.Record(rows_[size_t(row)]);
  const int state = r.State;
  if (state != 0 && state != kStreamRebuilt && state != kStreamFailed && state != 4) return;
  r.State = kStreamDeleted;
  RemoveGrabbingRow(row);
}

void TSnifferMainDlg::OpenItemFolder(int row) {
  if (row < 0 || size_t(row) >= rows_.size()) return;
  GrabStreamInfo info;
  if (!ReadStream(rows_[size_t(row)], info)) return;
  // The file manager gets the folder as a file URL, one argument: no captured text reaches a
  // command line.
  const std::string folder = info.state == kStreamRebuilt ? info.outputFolder : engine_->SaveFolder();
  ShellOpen(QUrl::fromLocalFile(QString::fromStdString(folder)).toString().toStdString());
}

// --- Exit and switch --------------------------------------------------------------------------

void TSnifferMainDlg::Exit() {
  if (!StartEnabled()) {
    if (MessageBox(handle_, "Grabbing, want to exit?", kCaption, MB_YESNO | MB_ICONWARNING) != IDYES) return;
    // Stopped here and now rather than by a posted message that the closing dialog would never
    // see: every stream is stopped and rebuilt before the program ends.
    StopGrabbing();
    SetButtonEnabled(kCmdStart, true);
    SetButtonEnabled(kCmdStop, false);
    SetButtonEnabled(kCmdAddUrls, false);
  }
  CloseDialog(true);
}

void TSnifferMainDlg::CloseDialog(bool writeSettings) {
  if (writeSettings && !SettingsIniPath.empty()) {
    TIniFile settings(SettingsIniPath);
    settings.WriteString("Normal", "TotalRecordCount", std::to_string(engine_->RecordSerial.load()));
    settings.WriteString("Normal", "PrevDate", engine_->DatePrefix);
  }
  if (trayIcon_) trayIcon_->RemoveIcon();
  KillTimer(handle_, kTimerId);
  closing_ = true;
  close();
  QApplication::exit(0);
}

void TSnifferMainDlg::SwitchToDownloadMode() {
  if (MessageBox(handle_, "Are you sure to switch to <DOWNLOAD> mode?", kCaption, MB_YESNO | MB_ICONWARNING) != IDYES)
    return;
  const std::string program = ProgramFolder + "Strevant";
  if (!FileExists(program) || !StartProcess(program, {}).Started) {
    MessageBox(handle_, "Error occured, failed to switch to <DOWNLOAD> Mode", kCaption, MB_OK | MB_ICONWARNING);
    return;
  }
  if (!StartEnabled()) StopGrabbing();
  CloseDialog(false);
}

void TSnifferMainDlg::ShowOrHide() {
  if (isMinimized() || !isVisible()) {
    showNormal();
    activateWindow();
  } else {
    hide();
  }
}

void TSnifferMainDlg::Activate() {
  if (isMinimized() || !isVisible())
    showNormal();
  raise();
  activateWindow();
  TInstanceMapRecord record;
  map_.Read(&record, sizeof record);
}

// --- Window behaviour -------------------------------------------------------------------------

void TSnifferMainDlg::paintEvent(QPaintEvent*) {
  static const QPixmap background = SkinBitmap(IDB_MAIN_BACKGROUND);
  QPainter p(this);
  p.drawPixmap(0, 0, background);
}

void TSnifferMainDlg::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    dragging_ = true;
    dragFrom_ = e->globalPosition().toPoint() - frameGeometry().topLeft();
  }
}

void TSnifferMainDlg::mouseMoveEvent(QMouseEvent* e) {
  if (dragging_ && (e->buttons() & Qt::LeftButton)) move(e->globalPosition().toPoint() - dragFrom_);
  else dragging_ = false;
}

void TSnifferMainDlg::keyPressEvent(QKeyEvent* e) {
  // Enter and Escape do not close the dialog.
  if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return;
  QWidget::keyPressEvent(e);
}

void TSnifferMainDlg::closeEvent(QCloseEvent* e) {
  if (closing_) {
    e->accept();
    return;
  }
  // Closing from the window manager is the exit command.
  e->ignore();
  Exit();
}

void TSnifferMainDlg::moveEvent(QMoveEvent*) {
  if (playerPanel_ && playerPanel_->isVisible() && !playerPanel_->FullScreen()) {
    playerPanel_->move(x() + kWidth, y());
    playerPanel_->AdjustDialog()->move(x() + kWidth + 123, y() + 252);
  }
}

void TSnifferMainDlg::changeEvent(QEvent* e) {
  // Minimising hides the window to the tray.
  if (e->type() == QEvent::WindowStateChange && isMinimized() && trayIcon_ && trayIcon_->Visible()) hide();
  QWidget::changeEvent(e);
}

}  // namespace sniffer
