// The numbers by which the sniffer's controls talk to the windows that hold them: notification
// codes of the HTML list, the messages and commands they send or post to their parent, and the
// text-drawing flags that DrawHtmlText and the lists share.
#pragma once

#include "platform/Types.h"

namespace sniffer {

// Notification codes of the HTML list (the code of its notification record).
constexpr int HLN_SELCHANGED = 1;   // selection or focus changed
constexpr int HLN_LBUTTONDOWN = 2;  // left button pressed (row -1)
constexpr int HLN_RBUTTONDOWN = 3;  // right button pressed (row -1)
constexpr int HLN_DBLCLK = 4;       // double click
constexpr int HLN_CHECKCHANGED = 5; // check box toggled

// Text-drawing flags (the values of the platform's text drawing call).
constexpr unsigned DT_TOP = 0x0000;
constexpr unsigned DT_CENTER = 0x0001;
constexpr unsigned DT_RIGHT = 0x0002;
constexpr unsigned DT_VCENTER = 0x0004;
constexpr unsigned DT_BOTTOM = 0x0008;
constexpr unsigned DT_WORDBREAK = 0x0010;
constexpr unsigned DT_SINGLELINE = 0x0020;
constexpr unsigned DT_TABSTOP = 0x0080;
constexpr unsigned DT_EXTERNALLEADING = 0x0200;
constexpr unsigned DT_CALCRECT = 0x0400;
constexpr unsigned DT_NOPREFIX = 0x0800;

// Extended styles of the HTML list.
constexpr unsigned HLS_CHECKBOXES = 1;
constexpr unsigned HLS_FLATEDGE = 2;
constexpr unsigned HLS_IMAGES = 4;

// Skinned slider messages to the parent: wParam the control id, lParam the position.
constexpr UINT WM_SLIDER_MOVING = WM_USER + 9425;  // 10449
constexpr UINT WM_SLIDER_MOVED = WM_USER + 9426;   // 10450
// Skinned button: unchecks a radio button of the same group.
constexpr UINT WM_SKIN_UNCHECK = WM_USER + 0x100;  // 1280
// Video adjust panel to player panel.
constexpr UINT WM_VIDEO_FILTER_CHANGED = WM_APP + 1001;  // 33769
constexpr UINT WM_VIDEO_SMOOTH_CHANGED = WM_APP + 1002;  // 33770

// Grabbing list menu commands and the messages it sends to the main dialog (lParam = row).
constexpr int ID_GRAB_STOP = 32784;
constexpr int ID_GRAB_DELETE = 32786;
constexpr int ID_GRAB_PROPERTIES = 32798;
constexpr int ID_GRAB_RENAME = 32802;
constexpr int ID_GRAB_ADD_TO_PLAYLIST = 32799;
constexpr int ID_GRAB_OPEN_FOLDER = 32800;
constexpr UINT MSG_GRAB_STOP_ITEM = 32798;
constexpr UINT MSG_GRAB_DELETE_ITEM = 32799;
constexpr UINT MSG_GRAB_PROPERTIES = 32849;
constexpr UINT MSG_GRAB_ADD_TO_PLAYLIST = 32850;
constexpr UINT MSG_GRAB_OPEN_FOLDER = 32851;
constexpr UINT MSG_GRAB_RENAME = 32854;

// Playlist menu commands; the add-files command it sends to the main dialog.
constexpr int ID_PL_PLAY = 33776;
constexpr int ID_PL_OPEN_FOLDER = 32794;
constexpr int ID_PL_ADD_FILES = 33781;
constexpr int ID_PL_DELETE = 33777;
constexpr int ID_PL_CLEAN = 33782;
constexpr int ID_MAIN_ADD_FILES = 1003;

// Tray menu commands.
constexpr int ID_TRAY_SHOWHIDE = 32771;
constexpr int ID_TRAY_ABOUT = 32772;
constexpr int ID_TRAY_STOP = 32773;
constexpr int ID_TRAY_START = 32774;
constexpr int ID_TRAY_EXIT = 32775;

// Player panel open menu.
constexpr int ID_PLAYER_OPEN_FILE = 32795;
constexpr int ID_PLAYER_OPEN_URL = 32796;

}  // namespace sniffer
