// The sniffer page of the main window: the list of streams that live capture reports
// (`AllUrlsList`) and its commands, which turn rows into download tasks, copy their URLs, add
// their hosts to the ignored sites, and the switch to the separate sniffer program
// `StrevantOnline`.
//
// The rules are plain functions over the rows; TSnifferPage is the page's widget.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QWidget>

#include "app/ui/main/CaptureControl.h"

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QTreeWidget;

// One row of AllUrlsList: the caption and the six sub-items, as capture reports them.
using TSnifferRow = TFoundStream;

// The popup's items by the rows listed and selected.
struct TSnifferPopupEnabling {
  bool Copy = false, Download = false, Properties = false, Delete = false, GotoTask = false, IgnoreSites = false,
       Clear = true;
  bool operator==(const TSnifferPopupEnabling&) const = default;
};
TSnifferPopupEnabling SnifferPopupEnabling(int rowCount, int selectedCount);

// The URLs of the rows, each followed by CR LF.
std::string SnifferCopyText(const std::vector<TSnifferRow>& rows);
// Adds one task per row in order (an "ICY" stream as a Winamp player asks for it); returns how
// many were added.
int AddSnifferRowTasks(const std::vector<TSnifferRow>& rows);
// Appends the hosts of the rows that are not listed yet to IgnoredWebsites (in lower case) and
// stores the list when any was added; returns how many were added.
int IgnoreSitesOfRows(const std::vector<TSnifferRow>& rows);
// The ignore-swf check box: the global, and "vk.ini" when it exists.
void SetIgnoreSwf(bool on);

// What the mode switch needs of the window; each may stay empty.
struct TSnifferPageHooks {
  std::function<void()> HideMainWindow;
  std::function<void()> RunExitPath;     // the main window's exit path
};
extern TSnifferPageHooks SnifferPageHooks;

// The sniffer program's file in the program folder.
std::string OnlineModeProgram();
// Image_SaveModebuttonClick: refused while tasks download or record, asks, stops capture, then
// hands over to the sniffer program ("3.29" as its one argument) and runs the exit path. True when
// the program was started.
bool SwitchToOnlineMode();

class TSnifferPage : public QWidget {
 public:
  explicit TSnifferPage(QWidget* parent = nullptr);

  void AddRow(const TSnifferRow& row);
  // A stream capture reported: listed once per URL (a second report of it changes its status).
  void AddFoundStream(const TSnifferRow& row);
  std::vector<TSnifferRow> Rows(bool selectedOnly) const;

  void PMSnifferPopup();
  void PMSnifferCopyURLsClick();
  void PMSnifferClearURLsClick();
  void PMSnifferDeleteselecteditemsClick();
  void PMSnifferDownloadURLsClick();
  void PMGotodownloadlistClick();
  void AddIgnoredwebsiteslistClick();
  void CBoxIgnoreswfClick();
  void PMenuStartMonitorClick();
  // Stops capture at once (asking first while recordings run).
  void PMenuStopMonitorClick();
  void Image_StopButtonClick();
  void Image_SaveModebuttonClick();
  // With exactly one row selected: its properties; an rtmpe:// row's double click: the help on
  // encrypted streams.
  void PMenuUrlPropertiesClick();
  void AllUrlsListDblClick();
  class TURLPropertiesWin* URLPropertiesWin = nullptr;
  class THowDownloadRTMPEWin* HowDownloadRTMPEWin = nullptr;

  // The status line above the list: whether and where capture runs, animated while it does.
  void ShowCaptureStatus(const std::string& text);

  QTreeWidget* AllUrlsList = nullptr;
  QLabel* CaptureStatusLabel = nullptr;
  QCheckBox* CBoxIgnoreswf = nullptr;
  QMenu* PMSniffer = nullptr;
  QAction* PMSnifferCopyURLs = nullptr;
  QAction* PMSnifferDownloadURLs = nullptr;
  QAction* PMenuUrlProperties = nullptr;
  QAction* PMSnifferDeleteselecteditems = nullptr;
  QAction* PMGotodownloadlist = nullptr;
  QAction* AddIgnoredwebsiteslist = nullptr;
  QAction* PMSnifferClearURLs = nullptr;
  QAction* PMenuStartMonitor = nullptr;
  QAction* PMenuStopMonitor = nullptr;
};
