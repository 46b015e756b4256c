// The window messages of the sniffer program: what the capture thread, the rebuild workers, the
// tools and a second copy of the program send or post to the main dialog. The numbers are the
// program's own; other programs use some of them for other things.
#pragma once

#include "platform/Types.h"

namespace sniffer {

constexpr UINT WM_CAPTURE_ENDED = 32769;      // posted by the capture thread at its end
constexpr UINT WM_START_GRABBING = 32770;     // posted by Start
constexpr UINT WM_STOP_GRABBING = 32771;      // wParam 0: stop grabbing; wParam = index: stop that stream
constexpr UINT WM_STREAM_FOUND = 32772;       // wParam = record index: add its grabbing-list row
constexpr UINT WM_ENGINE_NOTICE = 32773;      // no action
constexpr UINT WM_STREAM_STOPPED = 32774;     // start RebuildThread unless one runs
constexpr UINT WM_RECORD_DONE = 32775;        // wParam = record index, after each rebuilt or failed record
constexpr UINT WM_URL_SEEN = 32777;           // a request's URL was seen
constexpr UINT WM_UPDATE_CHECKED = 32778;     // wParam 1: a newer version is known
constexpr UINT WM_STOP_ITEM = 32798;          // lParam = row: stop one item
constexpr UINT WM_DELETE_ITEM = 32799;        // lParam = row
constexpr UINT WM_ITEM_PROPERTIES = 32849;    // lParam = row
constexpr UINT WM_ITEM_TO_PLAYLIST = 32850;   // lParam = row
constexpr UINT WM_OPEN_ITEM_FOLDER = 32851;   // lParam = row
constexpr UINT WM_RECORD_FINISHED = 32852;    // wParam = record index: its file is finished
constexpr UINT WM_RECORD_RENAMED = 32853;     // wParam = record index
constexpr UINT WM_RENAME_ITEM = 32854;        // lParam = row
constexpr UINT WM_REPAIR_FLV = 32855;         // choose an FLV file and repair it
constexpr UINT WM_IMPORT_REBUILD = 32858;     // start RebuildThread unless one runs
constexpr UINT WM_REBUILD_OWN_PARSER = 32859; // start RebuildThreadOwnParser unless one runs
constexpr UINT WM_REBUILD_EXTERNAL = 32860;   // start ExternalRebuildThread unless one runs
constexpr UINT WM_TRAY_CALLBACK = 33768;      // the tray icon's callback message
constexpr UINT WM_SECOND_INSTANCE = 33771;    // posted by a second copy of the program

}  // namespace sniffer
