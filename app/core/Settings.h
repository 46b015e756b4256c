// The program's settings: one global per setting, named after its key in "vk.ini", all driven
// by the one table below. The table gives, for every key, its section, the type of its global,
// its start value, the form in which it is written and the range its value is kept in. The
// globals, the reader of "vk.ini", the writer and the start values are all generated from it,
// so a key is spelled exactly once.
//
// The options dialog and the other settings writers change the globals in place on the main
// thread; worker threads read them without a lock.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TCustomIniFile;

// A colour as the class library keeps it: 0x00BBGGRR for plain colours.
using TColor = int32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;

// Upper bound of `MaxDownTaskQuan`; the loader starts `MaxDownTaskQuan` at this value.
constexpr int32_t MaxDownTaskLimit = 5;

// Types of the globals.
enum class SettingKind : uint8_t {
  Int,     // Integer (int32_t)
  Byte,    // Byte or flag (uint8_t)
  Text,    // std::string
  Colour,  // TColor
};
using SettingCType_Int = int32_t;
using SettingCType_Byte = uint8_t;
using SettingCType_Text = std::string;
using SettingCType_Colour = TColor;

// How a value is written to (and read back from) "vk.ini".
enum class SettingForm : uint8_t {
  Flag,           // "1" or "0"
  Integer,        // decimal digits, "-" for negative numbers
  Text,           // the text as it stands
  Trimmed,        // the text trimmed of leading and trailing blanks
  Program,        // trimmed, every double quote removed (program paths)
  Folder,         // trimmed, ending in "/" (an empty folder is written as "/")
  Category,       // a category id in decimal; "30" when empty
  Colour,         // "clBlack"-style identifier, else "$" + eight hex digits 00BBGGRR
  Time,           // six digits "hhmmss"
  WMOrder,        // three digits, a permutation of 1 HTTP, 2 MMS, 3 RTSP
  RMOrder,        // three digits, a permutation of 1 HTTP, 3 RTSP, 4 PNM
  ProtocolUse,    // three flags "1"/"0"
  Password,       // the protected form of the secret store; the global holds the plain text
  SearchSites,    // integer; a value above 8 or below 1 is stored and written as 8
  SearchRecords,  // integer; below 0 becomes 10, above 1000 becomes 1000
};

constexpr int32_t kSettingNoMin = INT32_MIN;
constexpr int32_t kSettingNoMax = INT32_MAX;

// The table. X(section, key, kind, start, form, min, max): min and max bound the integer a
// reader accepts (a value read outside them is brought into them, as the options dialog does
// after editing). The order is the order in which the options dialog writes its keys, followed
// by the keys that other commands write; writing the whole table into an empty file therefore
// gives the options dialog's section order.
//
// Start values the loader leaves unset in the original design (the display-module flags, the
// scheduler times, the program locations, the save-to flags ...) start at zero or empty, except
// the display-module flags: they start at 1, so that the first OK of the options dialog does not
// hide page buttons that it cannot show again.
#define STREVANT_SETTINGS(X)                                                              \
  /* [General] */                                                                          \
  X(General, Charset, Int, 0, Integer, kSettingNoMin, kSettingNoMax)                       \
  X(General, FontName, Text, "Arial", Text, 0, 0)                                          \
  X(General, FontSize, Int, 8, Integer, kSettingNoMin, kSettingNoMax)                      \
  X(General, MinDataBlock, Int, 200, Integer, kSettingNoMin, kSettingNoMax)                \
  X(General, DispSizeUnit, Int, 0, Flag, 0, 1)                                             \
  X(General, ConnectTimeout, Int, 60, Integer, 10, kSettingNoMax)                          \
  X(General, GetDataTimeOut, Int, 60, Integer, 20, kSettingNoMax)                          \
  X(General, RetryWaitTime, Int, 5, Integer, 1, kSettingNoMax)                             \
  X(General, NoLimitRetryQuan, Int, 1, Flag, 0, 1)                                         \
  X(General, MaxReConnQuan, Int, 10, Integer, 0, 99)                                       \
  X(General, MaxDownTaskQuan, Int, MaxDownTaskLimit, Integer, 0, MaxDownTaskLimit)         \
  X(General, StartVKWhenWindowsStart, Int, 0, Flag, 0, 1)                                  \
  X(General, ShowRealTimeMsg, Byte, 0, Flag, 0, 1)                                         \
  X(General, DispDownloadModule, Byte, 1, Flag, 0, 1)                                      \
  X(General, DispSnifferModule, Byte, 1, Flag, 0, 1)                                       \
  X(General, DispPodcastModule, Byte, 1, Flag, 0, 1)                                       \
  X(General, DispHistoryModule, Byte, 1, Flag, 0, 1)                                       \
  X(General, DispHarvoModule, Byte, 1, Flag, 0, 1)                                         \
  X(General, DispLiveManagerModule, Byte, 1, Flag, 0, 1)                                   \
  X(General, DispConverterModule, Byte, 1, Flag, 0, 1)                                     \
  X(General, DisableBalloon, Byte, 1, Flag, 0, 1)                                          \
  X(General, PreventStandby, Byte, 0, Flag, 0, 1)                                          \
  X(General, MinimizeAtStart, Byte, 0, Flag, 0, 1)                                         \
  X(General, ConfirmWhenDropURL, Byte, 1, Flag, 0, 1)                                      \
  X(General, Canceldiskspacemonitor, Byte, 0, Flag, 0, 1)                                  \
  X(General, DayOfWeekConstants, Int, 0, Flag, 0, 1)                                       \
  X(General, CreatelocalfolderrefertoURL, Byte, 0, Flag, 0, 1)                             \
  /* [Proxy]: five keys per protocol, in the order flag, server, port, user, password */  \
  X(Proxy, UseProxyInHTTP, Byte, 0, Flag, 0, 1)                                            \
  X(Proxy, HTTPProxyServer, Text, "", Trimmed, 0, 0)                                       \
  X(Proxy, HTTPProxyPort, Text, "", Trimmed, 0, 0)                                         \
  X(Proxy, HTTPProxyUser, Text, "", Trimmed, 0, 0)                                         \
  X(Proxy, HTTPProxyPass, Text, "", Password, 0, 0)                                        \
  X(Proxy, UseProxyInHTTPS, Byte, 0, Flag, 0, 1)                                           \
  X(Proxy, HTTPSProxyServer, Text, "", Trimmed, 0, 0)                                      \
  X(Proxy, HTTPSProxyPort, Text, "", Trimmed, 0, 0)                                        \
  X(Proxy, HTTPSProxyUser, Text, "", Trimmed, 0, 0)                                        \
  X(Proxy, HTTPSProxyPass, Text, "", Password, 0, 0)                                       \
  X(Proxy, UseProxyInFTP, Byte, 0, Flag, 0, 1)                                             \
  X(Proxy, FTPProxyServer, Text, "", Trimmed, 0, 0)                                        \
  X(Proxy, FTPProxyPort, Text, "", Trimmed, 0, 0)                                          \
  X(Proxy, FTPProxyUser, Text, "", Trimmed, 0, 0)                                          \
  X(Proxy, FTPProxyPass, Text, "", Password, 0, 0)                                         \
  X(Proxy, UseProxyInMMS, Byte, 0, Flag, 0, 1)                                             \
  X(Proxy, MMSProxyServer, Text, "", Trimmed, 0, 0)                                        \
  X(Proxy, MMSProxyPort, Text, "", Trimmed, 0, 0)                                          \
  X(Proxy, MMSProxyUser, Text, "", Trimmed, 0, 0)                                          \
  X(Proxy, MMSProxyPass, Text, "", Password, 0, 0)                                         \
  X(Proxy, UseProxyInRTSP, Byte, 0, Flag, 0, 1)                                            \
  X(Proxy, RTSPProxyServer, Text, "", Trimmed, 0, 0)                                       \
  X(Proxy, RTSPProxyPort, Text, "", Trimmed, 0, 0)                                         \
  X(Proxy, RTSPProxyUser, Text, "", Trimmed, 0, 0)                                         \
  X(Proxy, RTSPProxyPass, Text, "", Password, 0, 0)                                        \
  /* [Scheduler] */                                                                        \
  X(Scheduler, SchedulerStartTimer, Text, "", Time, 0, 0)                                  \
  X(Scheduler, SchedulerStopTimer, Text, "", Time, 0, 0)                                   \
  X(Scheduler, EnableScheStart, Byte, 0, Flag, 0, 1)                                       \
  X(Scheduler, ScheludeWeek1, Byte, 0, Flag, 0, 1)                                         \
  X(Scheduler, ScheludeWeek2, Byte, 0, Flag, 0, 1)                                         \
  X(Scheduler, ScheludeWeek3, Byte, 0, Flag, 0, 1)                                         \
  X(Scheduler, ScheludeWeek4, Byte, 0, Flag, 0, 1)                                         \
  X(Scheduler, ScheludeWeek5, Byte, 0, Flag, 0, 1)                                         \
  X(Scheduler, ScheludeWeek6, Byte, 0, Flag, 0, 1)                                         \
  X(Scheduler, ScheludeWeek7, Byte, 0, Flag, 0, 1)                                         \
  X(Scheduler, EnableScheStop, Byte, 0, Flag, 0, 1)                                        \
  /* [Display] */                                                                          \
  X(Display, MaxFluxValue, Int, 10, Integer, 1, kSettingNoMax)                             \
  X(Display, ClientCommColor, Colour, clBlack, Colour, 0, 0)                               \
  X(Display, ServerCommColor, Colour, clBlack, Colour, 0, 0)                               \
  X(Display, StatusColor, Colour, clBlack, Colour, 0, 0)                                   \
  X(Display, ErrorColor, Colour, clBlack, Colour, 0, 0)                                    \
  /* [Default]: presets of new tasks */                                                    \
  X(Default, DefaultCategoryTree, Text, "30", Category, 0, 0)                              \
  X(Default, DefaultDownToPath, Text, "", Folder, 0, 0)                                    \
  X(Default, DefaultPellsQuan, Int, 1, Integer, 1, 8)                                      \
  X(Default, Defaultauthentication, Int, 0, Flag, 0, 1)                                    \
  X(Default, DefaultAuthName, Text, "", Text, 0, 0)                                        \
  X(Default, DefaultAuthPassword, Text, "", Password, 0, 0)                                \
  X(Default, RButDefaultDown, Int, 1, Integer, 0, 2)                                       \
  X(Default, AutoDownloadRAMURLs, Byte, 0, Flag, 0, 1)                                     \
  X(Default, SplitTagSongs, Byte, 0, Flag, 0, 1)                                           \
  /* [Monitor] */                                                                          \
  X(Monitor, MonitorFile, Text, "", Trimmed, 0, 0)                                         \
  X(Monitor, MonitorIE, Int, 0, Flag, 0, 1)                                                \
  X(Monitor, UseFuncKey, Int, 0, Flag, 0, 1)                                               \
  X(Monitor, MonitorOpera, Int, 0, Flag, 0, 1)                                             \
  X(Monitor, MonitorNetscape, Int, 0, Flag, 0, 1)                                          \
  X(Monitor, MonitorFirefox, Byte, 0, Flag, 0, 1)                                          \
  X(Monitor, MonitorClip, Int, 0, Flag, 0, 1)                                              \
  /* [StreamMedia] */                                                                      \
  X(StreamMedia, StreamBandWidth, Int, 8, Integer, kSettingNoMin, kSettingNoMax)           \
  X(StreamMedia, WMProtocolList, Text, "231", WMOrder, 0, 0)                               \
  X(StreamMedia, WMProtocolUsed, Text, "111", ProtocolUse, 0, 0)                           \
  X(StreamMedia, RMProtocolList, Text, "314", RMOrder, 0, 0)                               \
  X(StreamMedia, RMProtocolUsed, Text, "111", ProtocolUse, 0, 0)                           \
  X(StreamMedia, MMSServerPort, Int, 1755, Integer, kSettingNoMin, kSettingNoMax)          \
  X(StreamMedia, RTSPServerPort, Int, 554, Integer, kSettingNoMin, kSettingNoMax)          \
  X(StreamMedia, StreamMediaFinishRate, Int, 97, Integer, kSettingNoMin, kSettingNoMax)    \
  X(StreamMedia, ReadCookie, Byte, 0, Flag, 0, 1)                                          \
  X(StreamMedia, DownloadYoutubeInHighQuality, Byte, 1, Flag, 0, 1)                        \
  /* [Protocol] */                                                                         \
  X(Protocol, AgentList, Int, 2, Integer, kSettingNoMin, kSettingNoMax)                    \
  X(Protocol, UserDefineAgent, Text, "", Trimmed, 0, 0)                                    \
  X(Protocol, Ftp_AsciiFileType, Text, "txt;htm;html;", Trimmed, 0, 0)                     \
  X(Protocol, FtpLoginEmail, Text, "anonymous@example.com", Trimmed, 0, 0)                 \
  X(Protocol, DownloadFTPEntireFolder, Int, 1, Flag, 0, 1)                                 \
  X(Protocol, PassiveMode, Int, 1, Flag, 0, 1)                                             \
  /* [ProgramLocations] */                                                                 \
  X(ProgramLocations, ScanProgram, Text, "", Program, 0, 0)                                \
  X(ProgramLocations, VirusCheckFilesExtName, Text, "", Trimmed, 0, 0)                     \
  X(ProgramLocations, ScanParameters, Text, "", Trimmed, 0, 0)                             \
  X(ProgramLocations, VirusCheckFiles, Byte, 0, Flag, 0, 1)                                \
  X(ProgramLocations, Viewerprogram, Text, "", Program, 0, 0)                              \
  X(ProgramLocations, Mmsplayerprogram, Text, "", Program, 0, 0)                           \
  X(ProgramLocations, Realplayerprogram, Text, "", Program, 0, 0)                          \
  X(ProgramLocations, Winampprogram, Text, "", Program, 0, 0)                              \
  X(ProgramLocations, QuickTimeprogram, Text, "", Program, 0, 0)                           \
  X(ProgramLocations, Pictureviewerprogram, Text, "", Program, 0, 0)                       \
  /* [Podcast] */                                                                          \
  X(Podcast, CheckNewEpisodes, Byte, 3, Integer, 0, 3)                                     \
  X(Podcast, DownloadMode, Byte, 1, Integer, 0, 2)                                         \
  /* [SaveTo] */                                                                           \
  X(SaveTo, CBoxCreateSaveToFolderMode, Byte, 0, Flag, 0, 1)                               \
  X(SaveTo, CBoxCreateSubFolder_1, Byte, 0, Flag, 0, 1)                                    \
  X(SaveTo, CBoxCreateSubFolder_2, Byte, 0, Flag, 0, 1)                                    \
  X(SaveTo, CBoxCreateSubFolder_3, Byte, 0, Flag, 0, 1)                                    \
  X(SaveTo, CBoxCreateSubFolder_4, Byte, 0, Flag, 0, 1)                                    \
  X(SaveTo, CustomFolderMacro, Text, "", Trimmed, 0, 0)                                    \
  X(SaveTo, CBoxAddDateToLocalFileName, Byte, 0, Flag, 0, 1)                               \
  X(SaveTo, CBoxAddTimeToLocalFileName, Byte, 0, Flag, 0, 1)                               \
  /* [Harvo] */                                                                            \
  X(Harvo, DownloadImmediately, Byte, 0, Flag, 0, 1)                                       \
  /* [Search] */                                                                           \
  X(Search, MaxWebsitesValue, Int, 0, SearchSites, kSettingNoMin, kSettingNoMax)           \
  X(Search, SearchAllRecords, Byte, 0, Flag, 0, 1)                                         \
  X(Search, MaxSearchRecords, Int, 0, SearchRecords, kSettingNoMin, kSettingNoMax)         \
  /* Keys that other commands write into the same file */                                  \
  X(General, DispCategoryInfo, Byte, 1, Flag, 0, 1)                                        \
  X(General, NeedDispNotify, Int, 0, Integer, kSettingNoMin, kSettingNoMax)                \
  X(General, AutoCheckNewVer, Byte, 1, Flag, 0, 1)                                         \
  X(Display, DispLogArea, Byte, 1, Flag, 0, 1)                                             \
  X(Display, DispGrid, Byte, 1, Flag, 0, 1)                                                \
  X(Display, ShowToolbar, Byte, 1, Flag, 0, 1)                                             \
  X(Display, ShowHint, Byte, 1, Flag, 0, 1)                                                \
  X(Display, DetailCategory, Byte, 0, Flag, 0, 1)                                          \
  X(Language, Language, Text, "sveng.ini", Text, 0, 0)                                     \
  X(Sniffer, AdapterName, Text, "", Text, 0, 0)                                            \
  X(Sniffer, AsktoStartSniffer, Byte, 1, Flag, 0, 1)                                       \
  X(Sniffer, ignoreswf, Byte, 0, Flag, 0, 1)                                               \
  X(Default, DefaultPlanDownDate, Text, "", Text, 0, 0)                                    \
  X(Default, DefaultPlanDownTime, Text, "", Text, 0, 0)                                    \
  X(Default, DefaultDownUseMultiProxyServer, Byte, 0, Flag, 0, 1)                         \
  /* The addresses of the video search services, by site kind 1..4 */                     \
  X(Search, GoogleVideoAddress, Text, "http://video.google.com/", Trimmed, 0, 0)           \
  X(Search, YouTubeAddress, Text, "http://www.youtube.com/", Trimmed, 0, 0)                \
  X(Search, LiveVideoAddress, Text, "http://www.livevideo.com/", Trimmed, 0, 0)            \
  X(Search, IfilmAddress, Text, "http://www.ifilm.com/", Trimmed, 0, 0)                  \
  /* The address of the video robot's category list (an OPML outline of its feeds) */      \
  X(Harvo, CategoryListAddress, Text, "", Trimmed, 0, 0)                                  \
  /* Hosts of the sites whose page layouts the engine and the add dialog know (lower-case; */ \
  /* an empty host switches its rules off). The second radio directory, the stream portal */  \
  /* and the music-sharing site have no host by default. */                                  \
  X(Sites, VideoHost, Text, "youtube.com", Trimmed, 0, 0)                                  \
  X(Sites, VideoShortHost, Text, "youtu.be", Trimmed, 0, 0)                                \
  X(Sites, RadioHost, Text, "shoutcast.com", Trimmed, 0, 0)                                \
  X(Sites, Radio2Host, Text, "", Trimmed, 0, 0)                                            \
  X(Sites, StreamPortalPath, Text, "", Trimmed, 0, 0)                                      \
  X(Sites, MusicHost, Text, "", Trimmed, 0, 0)                                             \
  X(Sites, BreakHost, Text, "break.com", Trimmed, 0, 0)                                    \
  X(Sites, BreakViewHost, Text, "view.break.com", Trimmed, 0, 0)                           \
  X(Sites, FilmHost, Text, "ifilm.com", Trimmed, 0, 0)                                     \
  X(Sites, LiveVideoHost, Text, "livevideo.com", Trimmed, 0, 0)                            \
  X(Sites, GoogleVideoHost, Text, "video.google.com", Trimmed, 0, 0)

// The globals, one per key.
#define STREVANT_DECLARE_SETTING(section, key, kind, start, form, lo, hi) extern SettingCType_##kind key;
STREVANT_SETTINGS(STREVANT_DECLARE_SETTING)
#undef STREVANT_DECLARE_SETTING

// The video robot names its global after its own page.
inline uint8_t& HarvoDownloadImmediately = DownloadImmediately;

// Names every setting of the table.
enum class SettingId : int {
#define STREVANT_SETTING_ID(section, key, kind, start, form, lo, hi) key,
  STREVANT_SETTINGS(STREVANT_SETTING_ID)
#undef STREVANT_SETTING_ID
};

struct SettingDesc {
  const char* Section;
  const char* Key;
  SettingKind Kind;
  SettingForm Form;
  int32_t StartInt;        // start value of a numeric setting
  const char* StartText;   // start value of a text setting
  int32_t Min, Max;        // accepted range of an integer read back
  void* Global;            // the global: int32_t*, uint8_t*, std::string* or TColor*
};

extern const SettingDesc SettingsTable[];
extern const int SettingCount;
inline const SettingDesc& SettingInfo(SettingId id) { return SettingsTable[static_cast<int>(id)]; }
// The setting of a section and key (both compared without regard to case); nullptr when none.
const SettingDesc* FindSetting(std::string_view section, std::string_view key);

// The keys each writer puts into "vk.ini", in its order.
extern const std::span<const SettingId> OptionsDialogSettings;      // OK of the options dialog
extern const std::span<const SettingId> AddDialogDefaultSettings;   // add dialog "Save as default"
extern const std::span<const SettingId> LiveDialogDefaultSettings;  // live-broadcast "Save as default"

// --- Settings that do not live in "vk.ini" ---------------------------------------------------
// From the registry key `Software\Strevant\settings` (read by `LoadSettings`, written by the
// commands named at each).
extern std::string RipAutoFileExt;  // automatic-ripping extensions (ripper settings window)
extern int32_t AllowRipswf;         // 1 = ".swf" files are caught (ripper settings window)
extern std::string LastCheckDate;   // "yyyymmdd" of the last update check (update check)
extern int32_t ConvID;              // selected converter profile, 0 or less none (exit)
extern bool NeedConvert;            // convert finished tasks automatically (exit)
extern std::string ConvertOutputFolder;  // the converter's output folder ("<same as input>")
extern int32_t RunWindowsStats;     // non-zero: the main window starts maximised
extern int32_t MainWinWidth, MainWinHeight;  // below 1 at start: 700 and 450
extern int32_t Column1, Column2, Column3;     // task list column widths; below 1: 250, 400, 150
extern uint8_t SaveDataMode;        // the capture library records found streams itself (0)

// Not kept anywhere; fixed at start.
extern int32_t LocalPortBase;          // first local port of RTSP sockets (5000)
extern int32_t ClearConnLogsOnStart;   // 1: the Start commands empty the connection logs
extern uint8_t AutoShutDown;           // shut the computer down when all downloads are done
extern std::string TaskListFile;       // AppDir + "/svdata"

// Gives every setting of the table and the values above their start values.
void ResetSettingsToStart();
// Gives one setting its start value.
void ResetSettingToStart(const SettingDesc& d);

// --- Value forms ------------------------------------------------------------------------------
// The class library's colour-to-text form: an identifier ("clBlack", "clBlue", "clBtnFace" ...)
// when the colour has one, else "$" and eight hexadecimal digits (00BBGGRR for plain colours).
std::string ColorToString(TColor color);
// Reads an identifier (any case), "$" hexadecimal or a decimal number; false when it is none.
bool TryStringToColor(std::string_view text, TColor& color);
// A time of day as six digits "hhmmss".
std::string FormatSettingTime(int hour, int minute, int second);

// The text a setting is written as (for a password: its plain text; the writer protects it).
std::string SettingWrittenText(const SettingDesc& d);
// Takes a value read from the file into the setting's global, in the setting's form (integers
// kept in their range). False, and the global unchanged, when the text is not of that form.
bool TakeSettingText(const SettingDesc& d, std::string_view text);

// --- "vk.ini" ---------------------------------------------------------------------------------
// "vk.ini" in the folder of the program's writable files (DataDir: the program folder when it
// may be written, else the user's data folder). Every reader and writer of the file uses it.
std::string SettingsIniPath();

// Reads every key of the table that the file holds into its global; a value that is not of its
// key's form gives that setting its start value. False when the file does not exist.
bool ReadSettingsIni(const std::string& path);

// Whether a writer may create a missing "vk.ini": the capture-adapter window and the main
// window's toggles write only into an existing file; the options dialog's OK, the add dialogs'
// "Save as default", the notification window and the language window create it.
enum class IniCreate { OnlyIfExists, Always };

// Writes the given keys one after the other from their globals, each in its form. Returns
// false (and writes nothing) when the file is missing and the writer may not create it. A key
// that cannot be written raises EIniFileException ("Unable to write to <file>") and the keys
// after it are not written.
bool WriteSettingsIni(std::span<const SettingId> ids, IniCreate create);
bool WriteSettingsIni(std::initializer_list<SettingId> ids, IniCreate create);
// The same into a file of the caller's choosing (tests, and the writers above).
bool WriteSettingsIniTo(const std::string& path, std::span<const SettingId> ids, IniCreate create);
// The same into an INI file the caller holds, in the same forms: a TIniFile writes each key at
// once, a TMemIniFile keeps them until its UpdateFile (one rewrite for all of them).
void WriteSettingsInto(TCustomIniFile& ini, std::span<const SettingId> ids);
// The dialogs' "Save as default": each step sets its setting's global, then its key is written
// to "vk.ini" (made when missing), one after the other. A file that cannot be written is
// reported in a message box and ends the pass; the settings set before it keep their values.
void SetAndWriteSettings(const std::vector<std::pair<SettingId, std::function<void()>>>& steps);

// --- Start-up ---------------------------------------------------------------------------------
// The save folder used when no setting names one: the documents folder + "Strevant/".
std::string DefaultSaveFolder();

// Gives every setting its start value, then takes the values of "vk.ini" when the file exists
// (so that what the user saved survives a restart), then the values of the registry key
// `Software\Strevant\settings`. Sets `TaskListFile` and the language-file name as well.
void LoadSettings();

// --- Registry values written by later commands --------------------------------------------------
// The update check: `LastCheckDate` := date ("yyyymmdd"), in memory and in the registry.
void SaveLastCheckDate(const std::string& date);
// Exit: `ConvID` and `NeedConvert`.
void SaveConverterSettings();
// Exit: the main window's size (`MainWinWidth`, `MainWinHeight`, its size when not maximised)
// and whether it was maximised (`RunWindowsStats`), which the next start opens it with.
void SaveMainWindowSize(int32_t width, int32_t height, bool maximised);
// The ripper-edition settings windows: "SaveTo" (`DefaultDownToPath`), "MaxJobs"
// (`MaxDownTaskQuan`) and, with fullSet, "SaveDataMode" and "RipAutoFileExt", then
// "AllowRipswf", in this order.
void SaveRipperSettings(bool fullSet);
