// The add-task dialog's rules without its widgets: the texts it shows, the cleaning of folder
// and name texts, the stream-kind check, the rows of the URL list, and what OK does with the
// values gathered from the controls (new task, edited task, one task per listed URL). The form
// (UAddDownTaskWin) reads its controls into a TAddDialogInput and calls AcceptAddDialog; tests
// drive both.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/Settings.h"

// --- Texts ------------------------------------------------------------------------------------
// The characters after the last "." of the last "/"-separated segment; empty when a "/" comes
// before any "." (scanning from the end) or when the text begins with "/".
std::string ListRowExtension(std::string_view text);

// "Disk Free Space: " and the amount: below 1024 "<n>Bytes", then "%0.2f" with "K", "M", "G".
std::string FreeSpaceText(int64_t freeBytes);
// The free-space label of a folder box: false (label to stay as it is) when the volume of the
// folder reports no free bytes; "Disk Free Space: Error!!!" when the probe fails.
bool FreeSpaceLabelOf(const std::string& folderText, std::string& label);

// A folder box's text when it loses focus (empty stays empty): trimmed, ending in "/", without
// the characters a path cannot hold here (NUL and the other control characters), and every
// doubled "/" collapsed. Names such as "my-files" or "a=b" are kept as they are.
std::string CleanFolderText(std::string_view text);
// The name box's text when it loses focus: trimmed, without \ / : * ? " < > |.
std::string CleanSaveAsName(std::string_view text);

// Clip times: milliseconds of a time of day and back (h, m, s of ms div 1000).
int64_t ClipTimeMs(int hour, int minute, int second);
void ClipMsToHms(int64_t ms, int& hour, int& minute, int& second);
// The clip picker text of a stored time: "h:m:s" in decimal without leading zeros ("1:2:5").
std::string ClipMsText(int64_t ms);
// The schedule text "yyyymmdd" (month and day zero-padded).
std::string ScheduleDateText(int year, int month, int day);

// Captions and images of the stream-kind list (index = StreamKind 0..6).
extern const char* const kStreamKindCaptions[7];
extern const int kStreamKindImages[7];
// The stream kind (0..6) ClassifyUrl gives the address; 0 when it gives none of them or fails.
int StreamKindOfUrl(const std::string& url);
// Row image of a URL list row by ClassifyUrl: 33, 39, 40, 31, 41, 66; -1 (none) for RTMP.
int RowImageOfUrl(const std::string& url);
// Stream kind of a row image (33 -> 0 ... 66 -> 5, anything else 0).
int StreamKindOfRowImage(int image);

// --- Stream-kind check ------------------------------------------------------------------------
// Hosts of the video pages for which "Flash Video Streaming" may be chosen, besides the video
// site of KnownSites (VideoHost): the settings of the same names in [Sites] of "vk.ini".
// Lower-case; an empty host switches its patterns off.
struct TFlashVideoPageHosts {
  std::string& BreakHost = ::BreakHost;              // host + "/index/"
  std::string& BreakViewHost = ::BreakViewHost;      // any address on it
  std::string& FilmHost = ::FilmHost;                // host + "/video/"
  std::string& LiveVideoHost = ::LiveVideoHost;      // host + "/video/"
  std::string& GoogleVideoHost = ::GoogleVideoHost;  // host + "/url?"
  TFlashVideoPageHosts() = default;
  TFlashVideoPageHosts(const TFlashVideoPageHosts&) = delete;
  TFlashVideoPageHosts& operator=(const TFlashVideoPageHosts&) = delete;
};
extern TFlashVideoPageHosts FlashVideoPageHosts;
// The help pages of the dialog (the implementer's choice; empty: none).
extern std::string AddDialogHelpUrl;
extern std::string FlvHelpUrl;
// The download address of the companion converter, whose task runs on one connection
// (empty: none).
extern std::string ConverterDownloadUrl;

bool IsFlashVideoPage(const std::string& url);

enum class TKindCheck {
  Accepted,
  FlvPrompt,   // show the prompt window with the text below and its help page
  Message,     // show the message text
};
struct TKindCheckResult {
  TKindCheck Result = TKindCheck::Accepted;
  std::string Text;
  bool SetWinampAgent = false;  // kind 4 accepted: the agent becomes "WinampMPEG/5.0"
};
// Checks the choice of stream kind `kind` for `url`.
TKindCheckResult CheckStreamKindChoice(int kind, const std::string& url);

// The texts of this check and of OK.
extern const char* const kFlvNotAllowedText;
extern const char* const kRtmpOnlyText;
extern const char* const kWinampAgent;
extern const char* const kDefaultUserAgent;

// --- URL list rows -----------------------------------------------------------------------------
struct TUrlListRow {
  bool Checked = true;
  std::string Url;
  std::string Extension;
  std::string Information;
  std::string Name;
  std::string ZipName;       // "File Name in Zip File"
  int Image = -1;            // row image (33 ...), -1 none
  // The row's own byte range in the archive (a zip entry), 1-based first byte and last byte;
  // used for that row instead of the dialog's range when set.
  bool HasRange = false;
  int64_t RangeStart = 0;
  int64_t RangeEnd = 0;
};
// Rows of the pending URLs (the first PendingUrlCount entries of PendingUrls): text 1 the URL,
// 2 the zip entry, 4 the information, 7 the name; texts 5 and 6, when both are numbers, the
// entry's byte range.
std::vector<TUrlListRow> UrlRowsFromPending();
// Rows of a URL list file, one per line. False with the message ("Can not find file: " or
// "Error file: " + path) when the file is missing or not a text file.
bool UrlRowsFromFile(const std::string& path, std::vector<TUrlListRow>& rows, std::string& message);
int CheckedUrlCount(const std::vector<TUrlListRow>& rows);

// --- Zip entries ---------------------------------------------------------------------------------
struct DownTaskInfo;
struct TDispZipPriview;
// The bytes of a zip entry in its archive, its local header with them: first = local header
// offset + 1 (1-based), last = offset + the data's distance from the local header (30 + the
// local header's own name and extra lengths, LocalDataOffset) + packed size.
void ZipEntryRange(const TDispZipPriview& entry, int64_t localDataOffset, int64_t& first, int64_t& last);
// The entries of `items` (0-based indexes into the archive task's ZipPreviewItems) that are files,
// in order: a name ending in "/" is a folder, an index out of range no entry.
std::vector<int> ZipFileItems(const DownTaskInfo& archive, const std::vector<int>& items);
// Fills PendingUrls with those file entries whose local data offset localDataOffsets holds (an
// entry whose local header could not be read is left out): text 1 the archive's URL, texts 2
// and 4 the entry's name, text 7 the name to save it under (the task store makes it a safe file
// name), texts 5 and 6 the entry's own byte range. Returns PendingUrlCount.
int ZipEntriesToPending(const DownTaskInfo& archive, const std::vector<int>& items,
                        const std::map<int, int64_t>& localDataOffsets);

// --- OK ----------------------------------------------------------------------------------------
// What the form's controls hold when OK is pressed.
struct TAddDialogInput {
  int OpenMode = 0;               // 0 single task, 2 URL list, else OK only closes
  int EditMode = 0;               // 1: edit EditTaskIndex
  int EditTaskIndex = 0;
  bool Modified = false;
  bool NameTyped = false;

  // Single page.
  int StreamKind = 0;             // DownloadStreamFlag item index (-1: none)
  std::string Url;                // DownURL text
  int CategoryItem = -1;          // CategoryComboBox / MultiURLsCategoryComboBox item index
  std::string Folder;             // DownToPathList / MultiDownToPathList text
  std::string SaveAsName;
  std::string Memo;
  int PellsQuan = 1;
  bool Authentication = false;
  std::string AuthName, AuthPassword;
  bool Scheduler = false;
  int PlanYear = 0, PlanMonth = 0, PlanDay = 0;
  std::string Referer;
  std::string UserAgent;          // AgentList text
  bool SaveClip = false;
  int64_t ClipStartMs = 0, ClipEndMs = 0;
  std::string ZipPassword;
  bool FromTrevisk = false;
  bool AtOnce = false;            // CheckAtOnceDownload
  bool AutoDownloadUrls = false;
  bool SplitTagSongs = false;
  bool OptimalImageQuality = false;
  bool RealMediaStreamingResponse = false;
  std::vector<std::string> Mirrors;  // rows of MirrorURLList

  // Captured request headers (CapturedHeaderState 0: use them).
  int CapturedHeaderState = -1;
  std::string CapturedUserAgent, CapturedAccept, CapturedAcceptLanguage, CapturedAcceptEncoding,
      CapturedAcceptCharset, CapturedKeepAlive, CapturedCookie, CapturedConnection, CapturedReferer;

  // List page.
  std::vector<TUrlListRow> Rows;
  int64_t ZipRangeStart = 0, ZipRangeEnd = 0;
};

enum class TOkFocus { None, Url, ClipPage };
struct TOkResult {
  bool Close = false;             // the dialog closes (else it stays open with its input)
  TOkFocus Focus = TOkFocus::None;
  std::vector<int> Tasks;         // 1-based indexes of the tasks made or edited
};

// The progress of a long list: show (rows > 50), position (percent), close.
struct TListProgress {
  std::function<void()> Show;
  std::function<void(int percent)> Position;
  std::function<void()> Close;
  std::function<void()> HideDialog;  // the dialog hides before the list is worked through
  std::function<void()> ProcessMessages;
};

// What the main window lends the dialog. Each hook may stay empty.
struct TAddDialogHooks {
  // The clipboard monitor's switch: off while the dialog is up, on again when it closes.
  std::function<void(bool on)> SetClipboardWatch;
  // A new task was made (newTask) or a task was edited: the information pane refills its mirror
  // list, connection buttons and log list when it shows them for that task; after an edit the
  // task list drops the task's node when it left the user category shown.
  std::function<void(int taskIndex, bool newTask)> TaskChanged;
  // After a fresh restart of an edited task its connection logs were emptied: the pane's log
  // list is emptied when it shows one of them.
  std::function<void(int taskIndex)> ConnectionLogsCleared;
};
extern TAddDialogHooks AddDialogHooks;

// Builds the new task of the single page (with OpenMode 0 or 2 its start choice: queued with
// state 6, or listed in ScheduledTasks). Returns the 0-based index of the record, -1 when no
// task could be made.
int AddTaskFromDialog(const TAddDialogInput& in, int categoryId, int connections, const std::string& scheduleText);

// OK of the dialog: the checks and their messages, then the road of OpenMode.
TOkResult AcceptAddDialog(const TAddDialogInput& in, const TListProgress& progress = {});

// Category id of a combo item (through CategoryComboMap); 30 when none or not found.
int CategoryIdOfComboItem(int item);
// The combo item whose category id, as decimal text, equals key; -1 when none.
int ComboItemOfCategoryKey(const std::string& key);

// The schemes the site button takes (any letter case): HTTP, HTTPS, FTP, MMS, MMST, MMSU, RTSP,
// RTMP and PNM; the streaming checker's button takes the same without RTMP.
bool SiteButtonAcceptsUrl(const std::string& url);
bool CheckerButtonAcceptsUrl(const std::string& url);
