// The numbers of the main window's message table: what worker threads, dialogs, timers and the
// system's libraries post or send to MainWindowHandle. Every sender builds against these names;
// the main window registers one handler per number (app/ui/main/MainMessageTable.h).
//
// wParam and lParam: "task" is a 1-based task index, "connection" a 1-based connection number of
// that task. Where lParam packs a connection and a start mode it is connection * 10 + mode, read
// back with div and mod (so connection 10 is 101..103).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/Types.h"

// Standard messages of the main window that are not in platform/Types.h.
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_DRAWCLIPBOARD = 0x0308;

// Posted unless marked "sent".
constexpr UINT WM_ADD_CAUGHT_URL = WM_USER + 1;             // lParam: record of two 500-char texts
constexpr UINT WM_STORE_URL_PAIR = WM_USER + 2;             // lParam: the same record
constexpr UINT WM_START_QUEUED_TASKS = WM_USER + 3;         // start waiting tasks up to the job limit
constexpr UINT WM_START_MERGE_DATA = WM_USER + 5;           // wParam low byte: merge mode
constexpr UINT WM_DEBUG_NOTICE = WM_USER + 6;               // the browser plug-in's notice: no effect
constexpr UINT WM_SHOW_URLS_IN_META_FILE = WM_USER + 7;     // sent: list of the URLs of a metafile
constexpr UINT WM_DOWNLOADS_IDLE = WM_USER + 8;             // sent by the last download thread
constexpr UINT WM_STOP_TASK = WM_USER + 11;                 // wParam task, lParam connection (0 = all)
constexpr UINT WM_START_CONNECTION = WM_USER + 12;          // wParam task, lParam connection * 10 + mode
constexpr UINT WM_SHOW_NOTIFY_WIN = WM_USER + 14;
constexpr UINT WM_SHOW_SHUTDOWN_WIN = WM_USER + 15;         // all downloads done: shutdown count-down
constexpr UINT WM_SHOW_ADD_TASK_WIN = WM_USER + 17;         // the add dialog for the prepared URL list
constexpr UINT WM_CHECK_NEW_VERSION = WM_USER + 18;         // wParam low byte 1: the automatic daily check
constexpr UINT WM_SHOW_NEW_VERSION_WIN = WM_USER + 20;
constexpr UINT WM_SHOW_ADD_TASK_WIN_ALT = WM_USER + 23;     // as +17 with the dialog's flag byte 1
constexpr UINT WM_BRING_TO_FRONT = WM_USER + 24;
constexpr UINT WM_START_ZIP_PREVIEW = WM_USER + 27;         // lParam: COPYDATASTRUCT, data starts with the task
constexpr UINT WM_CANCEL_ZIP_PREVIEW = WM_USER + 28;        // wParam task
constexpr UINT WM_SHOW_LIVE_BROADCAST_GROUP_WIN = WM_USER + 29;
constexpr UINT WM_SHOW_LIVE_BROADCAST_INFO_WIN = WM_USER + 30;
constexpr UINT WM_SHOW_ABOUT_WIN = WM_USER + 31;
constexpr UINT WM_QUIT_CONNECTION_THREAD = WM_USER + 33;    // wParam task, lParam connection
constexpr UINT WM_CONNECTION_LOG_LINE = WM_USER + 38;       // wParam task, lParam connection * 10 + mode
constexpr UINT WM_CONNECTION_LOG_LINE_TWIN = WM_USER + 39;  // the same, other icon for unknown levels
constexpr UINT WM_SAVE_TASK_LIST = WM_USER + 40;
constexpr UINT WM_RECREATE_TASK = WM_USER + 41;             // wParam task
constexpr UINT WM_BUILD_MOVIES = WM_USER + 42;
constexpr UINT WM_NEW_VERSION_FOUND = WM_USER + 43;
constexpr UINT WM_SHOW_SITE_WIN = WM_USER + 44;
constexpr UINT WM_CHECK_PODCAST_UPDATES = WM_USER + 45;
constexpr UINT WM_VIRUS_CHECK_FILE = WM_USER + 46;          // wParam task
constexpr UINT WM_START_HARVO_CRAWL = WM_USER + 47;
constexpr UINT WM_START_HARVO_PARSE = WM_USER + 48;
constexpr UINT WM_STOP_HARVO_PARSE = WM_USER + 49;
constexpr UINT WM_START_SEARCH = WM_USER + 50;
constexpr UINT WM_SHOW_INFO_NOTICE = WM_USER + 52;
constexpr UINT WM_CONVERT_TASK = WM_USER + 56;              // sent, wParam task
constexpr UINT WM_CAPTURE_STOPPED = WM_USER + 57;
constexpr UINT WM_RECORD_FINISHED = WM_USER + 58;           // wParam library task id, lParam library state
constexpr UINT WM_CANCEL_RECORDING = WM_USER + 59;          // wParam task: cancel a library recording
constexpr UINT WM_RECEIVE_TEXT = WM_USER + 60;              // lParam: record with a 1000-char text
constexpr UINT WM_START_SNIFFER = WM_USER + 61;
constexpr UINT WM_PROCESS_RECORDED_DATA = WM_USER + 62;     // wParam task
constexpr UINT WM_STOP_SNIFFER = WM_USER + 63;              // wParam 1: start again afterwards
constexpr UINT WM_SHOW_AGENT_DEBUG = WM_USER + 1068;        // lParam: record of two 500-char texts
// From the recording library's workers (recording failed): not handled, default handling.
constexpr UINT WM_RECORDING_FAILED = WM_APP + 7;

// Numbers that are accepted and do nothing; they stay reserved.
constexpr UINT kEmptyMainMessages[] = {WM_USER + 4,  WM_USER + 10, WM_USER + 13, WM_USER + 16,
                                       WM_USER + 22, WM_USER + 25, WM_USER + 32, WM_USER + 51,
                                       WM_USER + 54, WM_USER + 64, WM_USER + 105, WM_USER + 200};

// Every number of the table with its handler's name on the main window.
struct TMainMessageInfo {
  UINT Number;
  const char* Handler;
};
constexpr TMainMessageInfo kMainWindowMessages[] = {
    {WM_ADD_CAUGHT_URL, "WMAddCaughtUrl"},
    {WM_STORE_URL_PAIR, "WMStoreUrlPair"},
    {WM_START_QUEUED_TASKS, "WMStartQueuedTasks"},
    {WM_START_MERGE_DATA, "WMStartMergeData"},
    {WM_DEBUG_NOTICE, "WMDebugNotice"},
    {WM_SHOW_URLS_IN_META_FILE, "WMShowUrlsInMetaFile"},
    {WM_DOWNLOADS_IDLE, "WMDownloadsIdle"},
    {WM_STOP_TASK, "WMStopTask"},
    {WM_START_CONNECTION, "WMStartConnection"},
    {WM_SHOW_NOTIFY_WIN, "WMShowNotifyWin"},
    {WM_SHOW_SHUTDOWN_WIN, "WMShowShutdownWin"},
    {WM_SHOW_ADD_TASK_WIN, "WMShowAddTaskWin"},
    {WM_CHECK_NEW_VERSION, "WMCheckNewVersion"},
    {WM_SHOW_NEW_VERSION_WIN, "WMShowNewVersionWin"},
    {WM_SHOW_ADD_TASK_WIN_ALT, "WMShowAddTaskWinAlt"},
    {WM_BRING_TO_FRONT, "WMBringToFront"},
    {WM_START_ZIP_PREVIEW, "WMStartZipPreview"},
    {WM_CANCEL_ZIP_PREVIEW, "WMCancelZipPreview"},
    {WM_SHOW_LIVE_BROADCAST_GROUP_WIN, "WMShowLiveBroadcastGroupWin"},
    {WM_SHOW_LIVE_BROADCAST_INFO_WIN, "WMShowLiveBroadcastInfoWin"},
    {WM_SHOW_ABOUT_WIN, "WMShowAboutWin"},
    {WM_QUIT_CONNECTION_THREAD, "WMQuitConnectionThread"},
    {WM_CONNECTION_LOG_LINE, "WMConnectionLogLine"},
    {WM_CONNECTION_LOG_LINE_TWIN, "WMConnectionLogLineTwin"},
    {WM_SAVE_TASK_LIST, "WMSaveTaskList"},
    {WM_RECREATE_TASK, "WMRecreateTask"},
    {WM_BUILD_MOVIES, "WMBuildMovies"},
    {WM_NEW_VERSION_FOUND, "WMNewVersionFound"},
    {WM_SHOW_SITE_WIN, "WMShowSiteWin"},
    {WM_CHECK_PODCAST_UPDATES, "WMCheckPodcastUpdates"},
    {WM_VIRUS_CHECK_FILE, "WMVirusCheckFile"},
    {WM_START_HARVO_CRAWL, "WMStartHarvoCrawl"},
    {WM_START_HARVO_PARSE, "WMStartHarvoParse"},
    {WM_STOP_HARVO_PARSE, "WMStopHarvoParse"},
    {WM_START_SEARCH, "WMStartSearch"},
    {WM_SHOW_INFO_NOTICE, "WMShowInfoNotice"},
    {WM_CONVERT_TASK, "WMConvertTask"},
    {WM_CAPTURE_STOPPED, "WMCaptureStopped"},
    {WM_RECORD_FINISHED, "WMRecordFinished"},
    {WM_CANCEL_RECORDING, "WMCancelRecording"},
    {WM_RECEIVE_TEXT, "WMReceiveText"},
    {WM_START_SNIFFER, "WMStartSniffer"},
    {WM_PROCESS_RECORDED_DATA, "WMProcessRecordedData"},
    {WM_STOP_SNIFFER, "WMStopSniffer"},
    {WM_SHOW_AGENT_DEBUG, "WMShowAgentDebug"},
};

// --- Connection and start mode in one lParam (WM_USER+12, +38, +39) ------------------------------
// Start modes (the low decimal digit).
constexpr int kStartNew = 1;         // a new download
constexpr int kStartResume = 2;      // resume what was received
constexpr int kStartAddedRange = 3;  // a range added after the first reply
inline LPARAM MakeConnectionParam(int conn, int mode) { return static_cast<LPARAM>(conn) * 10 + mode; }
inline int ConnectionOfParam(LPARAM l) { return static_cast<int>(l / 10); }
inline int StartModeOfParam(LPARAM l) { return static_cast<int>(l % 10); }

// --- Records that messages point to (sender and main window share the process) -------------------
// WM_USER+1, +2 and +1068: two texts of 500 characters each, NUL-padded.
struct TCaughtUrlRecord {
  char Url[500];
  char Text2[500];
};
// WM_USER+60: a 4-byte field, then a text of 1000 characters.
struct TReceiveTextRecord {
  int32_t Field;
  char Text[1000];
};
// The text of a fixed-size character field: up to its first NUL, never past its end.
inline std::string FixedFieldText(const char* field, size_t size) {
  const void* nul = memchr(field, 0, size);
  return std::string(field, nul ? static_cast<const char*>(nul) - field : size);
}
