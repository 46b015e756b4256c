// The main window's side of the add-task dialog: the commands and messages that open it, what the
// window lends it (AddDialogHooks) and the folder chooser it asks through the task view.
#include <QItemSelectionModel>
#include <QTreeView>

#include <algorithm>

#include "app/core/ProgramStart.h"
#include "app/core/Settings.h"
#include "app/core/TaskStore.h"
#include "app/core/TaskView.h"
#include "app/core/WindowMessages.h"
#include "app/engine/UrlSplit.h"
#include "app/engine/WorkerHooks.h"
#include "app/protocols/http/HttpDownload.h"
#include "app/protocols/http/ZipPreview.h"
#include "app/ui/adddlg/AddDlgLogic.h"
#include "app/ui/adddlg/UAddDownTaskWin.h"
#include "app/ui/dialogs/USiteWin.h"
#include "app/ui/dialogs/UVKPropertiesWin.h"
#include "app/ui/main/UDelvoraMain.h"

#include "app/ui/feeds/LiveBroadcastPage.h"
#include "app/ui/feeds/PodcastPage.h"
#include "app/ui/feeds/ULiveRecordWins.h"
#include "platform/Messages.h"
#include "platform/Strings.h"
#include "platform/UiHooks.h"

void TDelvoramain::RegisterDialogMessages() {
  engine_->Table().Register(WM_DRAWCLIPBOARD, [this](WPARAM, LPARAM) -> LRESULT {
    WMDrawClipboard();
    return 0;
  });
  engine_->Table().Register(WM_ADD_CAUGHT_URL, [this](WPARAM, LPARAM l) -> LRESULT {
    WMAddCaughtUrl(l);
    return 0;
  });
  engine_->Table().Register(WM_SHOW_SITE_WIN, [this](WPARAM, LPARAM) -> LRESULT {
    WMShowSiteWin();
    return 0;
  });
  // The live-broadcast manager's group and entry dialogs, for a new entry.
  engine_->Table().Register(WM_SHOW_LIVE_BROADCAST_GROUP_WIN, [this](WPARAM, LPARAM) -> LRESULT {
    LiveBroadcastPage->TButAddLiveGroupClick();
    return 0;
  });
  engine_->Table().Register(WM_SHOW_LIVE_BROADCAST_INFO_WIN, [this](WPARAM, LPARAM) -> LRESULT {
    LiveBroadcastPage->TButAddLiveClick();
    return 0;
  });
}

// --- The options dialog --------------------------------------------------------------------------

void TDelvoramain::PMenuOptionsClick() {
  int page = 0;
  switch (CurrentPage) {
    case 2: page = 4; break;  // Podcast
    case 1: page = 5; break;  // Harvo
    case 4: page = 6; break;  // Search
    case 5: page = 7; break;  // Sniffer
    default: break;
  }
  ::ShowOptionsDialog(page);
}

void TDelvoramain::WMShowSiteWin() {
  // The site dialog opens over the options dialog, which lists the new row.
  ShowSiteDialog(0, VKPropertiesWin && VKPropertiesWin->isVisible() ? VKPropertiesWin->SiteList : nullptr);
}

void TDelvoramain::InstallAddDialogHooks() {
  AddDialogHooks.SetClipboardWatch = [](bool on) { ClipboardWatchEnabled = on ? 1 : 0; };
  // The information pane refills its mirror list, connection buttons and log list when it shows
  // the task the dialog made or changed. (The task list's own refresh, which the dialog calls,
  // drops a node whose task left the category shown.)
  AddDialogHooks.TaskChanged = [](int taskIndex, bool) {
    if (taskIndex > 0 && taskIndex == InfoPaneTask) ::ShowTaskInfo(taskIndex);
  };
  AddDialogHooks.ConnectionLogsCleared = [](int taskIndex) {
    if (taskIndex > 0 && taskIndex == InfoPaneTask && InfoPaneTab == 2) ::ShowTaskInfo(taskIndex);
  };
}

// --- Add and Properties --------------------------------------------------------------------------

void TDelvoramain::DownButAddTaskClick() { ShowAddTaskDialog(); }

void TDelvoramain::PMAddNewTaskClick() { DownButAddTaskClick(); }

void TDelvoramain::ButtPropertiesClick() { PMenuPropertiesClick(); }

int TDelvoramain::FirstSelectedTaskIndex() const {
  QItemSelectionModel* sel = PelloryTaskVST->selectionModel();
  if (!sel) return 0;
  QModelIndexList rows = sel->selectedRows(0);
  if (rows.isEmpty()) return 0;
  std::sort(rows.begin(), rows.end());
  return rows.first().data(kTaskIndexRole).toInt();
}

void TDelvoramain::PMenuPropertiesClick() {
  // The podcast and live-broadcast pages edit their own records.
  if (CurrentPage == 2) PodcastPage->PMenuPodcastPropertiesClick();
  if (CurrentPage == 3) LiveBroadcastPage->TButLiveUpdateClick();
  if (CurrentPage == 2 || CurrentPage == 3) return;
  const int i = FirstSelectedTaskIndex();
  if (i <= 0 || !ValidTaskIndex(i)) return;
  ShowPropertiesOfTask(i);
}

void TDelvoramain::ShowPropertiesOfTask(int i) {
  // A "!" task is a recording of the live-broadcast manager: its own properties window.
  if (!Task(i).CategoryText.empty() && Task(i).CategoryText[0] == '!') {
    TUpdateLBRecordedFilesMemo& w = LiveBroadcastPage->RecordPropertiesWin();
    w.TaskIndex = i;
    w.ShowModal();
    return;
  }
  ShowTaskPropertiesDialog(i);
}

// --- Clipboard monitor and caught URLs -------------------------------------------------------------

void TDelvoramain::WMDrawClipboard() {
  if (ClipboardWatchEnabled != 1 || MonitorClip != 1) return;
  const std::string text = GetClipboardText();
  if (text.size() < 7 || UrlSchemeCode(text) == 0) return;
  RestoreToFront();
  ShowClipboardDialog(text);
}

void TDelvoramain::WMAddCaughtUrl(LPARAM l) {
  if (l == 0) return;
  // The record is read before anything else runs: its sender may reuse it once this returns.
  const auto* rec = reinterpret_cast<const TCaughtUrlRecord*>(l);
  const std::string url = FixedFieldText(rec->Url, sizeof rec->Url);
  const std::string text = FixedFieldText(rec->Text2, sizeof rec->Text2);
  // The window comes to the front; unlike the tray's toggle it is never hidden here, even when
  // it is the top window already.
  RestoreToFront();
  if (ConfirmWhenDropURL != 1 && UrlSchemeCode(url) != 0) return;
  ShowCaughtUrlDialog(url, text);
}

// --- Zip entries -------------------------------------------------------------------------------------

void TDelvoramain::ZipPreviewDownload(int taskIndex, const std::vector<int>& checkedItems, int focusedItem) {
  if (!ValidTaskIndex(taskIndex) || zipHeaders_) return;  // one look-up at a time
  const DownTaskInfo& t = Task(taskIndex);
  std::vector<int> wanted = ZipFileItems(t, checkedItems);
  if (wanted.empty()) return;
  for (int k : ZipFileItems(t, {focusedItem}))
    if (std::find(wanted.begin(), wanted.end(), k) == wanted.end()) wanted.push_back(k);
  struct TWanted {
    int Item;
    int64_t Offset;
    std::string Name;
  };
  std::vector<TWanted> headers;
  for (int k : wanted) headers.push_back({k, t.ZipPreviewItems[k].LocalHeaderOffset, t.ZipPreviewItems[k].FileName});
  const std::string url = t.URL;
  const std::string referer = Trim(t.Referer).empty() ? RefererFromUrl(t.CurrentURL) : Trim(t.Referer);
  // The local headers are read off the main thread; the dialog opens when they are in.
  zipHeaders_ = std::make_unique<TZipHeaderLookup>();
  TAbortHook* hook = &zipHeaders_->Hook;
  std::atomic<bool>* stopping = &zipHeaders_->Stopping;
  zipHeaders_->Thread = std::thread([=] {
    std::map<int, int64_t> offsets;
    std::string failed;
    for (const TWanted& w : headers) {
      int64_t dataOffset = 0;
      std::string why;
      if (FetchZipLocalHeader(url, referer, *hook, w.Offset, dataOffset, why)) {
        offsets[w.Item] = dataOffset;
        continue;
      }
      if (failed.empty()) failed = w.Name + ": " + why;
      if (*stopping) return;  // the window is going
    }
    RunOnMainThread([=] {
      if (Delvoramain) Delvoramain->ZipHeadersRead(taskIndex, checkedItems, focusedItem, offsets, failed);
    });
  });
}

void TDelvoramain::ZipHeadersRead(int taskIndex, const std::vector<int>& checkedItems, int focusedItem,
                                  const std::map<int, int64_t>& localDataOffsets, const std::string& failed) {
  if (zipHeaders_) {
    zipHeaders_->Thread.join();
    zipHeaders_.reset();
  }
  if (!failed.empty()) ShowMessage("Can not read the zip entry " + failed);
  if (!ValidTaskIndex(taskIndex)) return;
  OpenZipEntriesDialog(taskIndex, checkedItems, focusedItem, localDataOffsets);
}

void TDelvoramain::OpenZipEntriesDialog(int taskIndex, const std::vector<int>& checkedItems, int focusedItem,
                                        const std::map<int, int64_t>& localDataOffsets) {
  const DownTaskInfo& t = Task(taskIndex);
  if (ZipEntriesToPending(t, checkedItems, localDataOffsets) == 0) return;
  std::string name;
  int64_t first = 0, last = 0;
  const auto focused = localDataOffsets.find(focusedItem);
  if (focused != localDataOffsets.end()) {
    const TDispZipPriview& e = t.ZipPreviewItems[focusedItem];
    name = e.FileName;
    ZipEntryRange(e, focused->second, first, last);
  }
  ShowZipEntriesDialog(name, t.ZipPassword, first, last);
}

void TDelvoramain::StopZipHeaderLookup() {
  if (!zipHeaders_) return;
  zipHeaders_->Stopping = true;
  zipHeaders_->Hook.Abort();
  zipHeaders_->Thread.join();
  zipHeaders_.reset();
}

// --- Folder chooser ------------------------------------------------------------------------------------

bool TDelvoramain::BrowseForFolder(void*, std::string& folder, const std::string& title, const std::string& root,
                                   int) {
  return ChooseFolder(Handle(), folder, title, root);
}
