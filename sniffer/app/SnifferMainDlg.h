// The sniffer's main dialog: a caption-less shaped window of 560 x 390 pixels with the grabbing
// list and the playlist, the player panel beside it, a tray icon and a row of buttons. It starts
// and stops grabbing, ages captured streams with its 500 ms timer, starts the rebuild workers,
// takes the engine's window messages (SnifferMessages.h) and switches to the main program.
//
// The self-painting controls (sniffer/controls) stand in one place each:
//   grabbing list  CreateGrabbingList + the "Grabbing list" section (rows of record indexes)
//   playlist       CreatePlaylist + the "Playlist" section
//   player panel   CreatePlayerPanel
//   tray icon      CreateTrayIcon
//   buttons        CreateButtons (ids, places, skin pictures and tooltips in kButtons)
// Everything else (commands, messages, timer) talks to them only through those sections.
#pragma once

#include <QPoint>
#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Types.h"
#include "sniffer/app/InstanceMap.h"
#include "sniffer/controls/GrabbingListCtrl.h"
#include "sniffer/controls/PlayerPanel.h"
#include "sniffer/controls/PlaylistCtrl.h"
#include "sniffer/controls/SkinControls.h"
#include "sniffer/controls/SystemTray.h"

namespace sniffer {

class TSnifferEngine;

// Command ids of the buttons, the menu and the tray.
enum TSnifferCommand : int {
  kCmdStart = 1000,
  kCmdStop = 1001,
  kCmdAddUrls = 1002,
  kCmdAddFiles = 1003,
  kCmdSettings = 1004,
  kCmdAbout = 1007,
  kCmdMenu = 1008,
  kCmdMinimize = 1009,
  kCmdExit = 1010,
  kCmdPlayerToggle = 1011,
  kCmdShowPlaylist = 1012,
  kCmdShowGrabbingList = 1013,
  kCmdSwitch = 1014,
  kCmdMenuAbout = 32772,
  kCmdMenuStop = 32773,
  kCmdMenuStart = 32774,
  kCmdMenuExit = 32775,
  kCmdMenuRestore = 32771,
  kCmdMenuAddFiles = 32785,
  kCmdMenuNothing = 32787,
  kCmdMenuOptions = 32788,
  kCmdMenuHomePage = 32791,
  kCmdMenuExit2 = 32792,
  kCmdMenuAbout2 = 32793,
  kCmdMenuContact = 32797,
  kCmdMenuUpdate = 32801,
  kCmdMenuRepair = 32805,
  kCmdMenuImport = 32806,
};

// Row status the grabbing list draws.
enum TRowStatus : int { kRowGrabbing = 0, kRowStopped = 1, kRowFinished = 5 };

class TSnifferMainDlg : public QWidget {
  Q_OBJECT
 public:
  // The dialog of an engine (the program's by default); player makes the player panel's engine
  // (empty: libmpv with the machine's own picture and sound outputs).
  explicit TSnifferMainDlg(TSnifferEngine* engine = nullptr, QWidget* parent = nullptr,
                           PlayerEngineFactory player = {});
  ~TSnifferMainDlg() override;

  HWND Handle() const { return handle_; }
  TSnifferEngine& Engine() { return *engine_; }

  // A command of a button, the menu or the tray.
  void OnCommand(int id);
  // The window messages (posted or sent to Handle()).
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  // Timer 1: redraws rows, ages capturing records, stops idle ones (121 ticks) and rebuilds.
  void OnTimer();

  // Handles messages until the rebuild worker and the capture thread have ended (at most ms);
  // true when they have.
  bool WaitForWorkers(uint32_t ms);

  // The buttons' state (Start enabled = idle).
  bool StartEnabled() const;
  bool StopEnabled() const;
  CSkinButton* Button(int id) const;

  // --- Grabbing list ---
  // The record index of each row, top to bottom.
  const std::vector<int>& GrabbingRows() const { return rows_; }
  // Row of a record index, -1 when it has none.
  int RowOfRecord(int index) const;
  CGrabbingListCtrl* GrabbingList() const { return grabbingList_; }
  CPlaylistCtrl* Playlist() const { return playlist_; }
  CPlayerPanel* PlayerPanel() const { return playerPanel_; }
  CSystemTray* TrayIcon() const { return trayIcon_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void closeEvent(QCloseEvent*) override;
  void moveEvent(QMoveEvent*) override;
  void changeEvent(QEvent*) override;

 private:
  void Initialise();
  void CreateButtons();
  void CreateGrabbingList();
  void CreatePlaylist();
  void CreatePlayerPanel();
  void CreateTrayIcon();
  void SetButtonEnabled(int id, bool on);

  // Grabbing.
  void StartGrabbing();
  void StopGrabbing();
  void StopItem(int row);
  void DeleteItem(int row);
  void OpenItemFolder(int row);
  void CaptureEnded(WPARAM failed);
  // Starts RebuildThread unless one runs.
  void StartRebuild();

  // Exit and switch.
  void Exit();
  // Closes the dialog (after the exit question); writeSettings as exit does.
  void CloseDialog(bool writeSettings);
  void SwitchToDownloadMode();
  void ShowOrHide();
  void Activate();

  // Grabbing list.
  void AddGrabbingRow(int index);
  void RedrawGrabbingRow(int index, int status);
  void RemoveGrabbingRow(int row);
  void ShowGrabbingList(bool on);
  // What the grabbing list shows of a record.
  bool ReadStream(int index, GrabStreamInfo& info) const;

  // Playlist and player.
  void AddFilesToPlaylist();
  void AddRowToPlaylist(int row);
  void Play(const std::string& path);

  TSnifferEngine* engine_;
  PlayerEngineFactory player_;
  HWND handle_ = 0;
  TSharedMemory map_;
  std::map<int, CSkinButton*> buttons_;
  CGrabbingListCtrl* grabbingList_ = nullptr;
  std::vector<int> rows_;
  std::map<int, int> rowStatus_;  // record index -> last status drawn
  CPlaylistCtrl* playlist_ = nullptr;
  CPlayerPanel* playerPanel_ = nullptr;
  CSystemTray* trayIcon_ = nullptr;
  QPoint dragFrom_;
  bool dragging_ = false;
  bool closing_ = false;
};

}  // namespace sniffer
