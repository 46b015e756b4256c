// Interface texts: global texts with English defaults that a language file replaces. A language
// file is an INI file in the folder "Language" of the program folder: section [info] holds the
// display name under "Language", section [AllStrings] the texts under "String_<n>".
//
// Each text has its number (its key in [AllStrings]), the global `String_<n>` and a second name
// that says what the text is. Numbers up to 58 are the ones the program has always used; the
// texts from 59 on were numbered here, in the order of this table. The texts hold no blanks at
// either end (a language file could not keep them); callers add the blanks they need.
#pragma once

#include <string>
#include <vector>

// X(number, name, default)
#define STREVANT_INTERFACE_TEXTS(X)                                                             \
  X(3, TxtTaskProperties, "Task Properties")                                                   \
  X(5, TxtCancel, "Cancel")                                                                    \
  X(21, TxtSize, "Size")                                                                       \
  X(22, TxtRipped, "Ripped")                                                                   \
  X(27, TxtSaveFolderEmpty, "<save files to > field can not be empty")                         \
  X(38, TxtVersion, "Version")                                                                 \
  X(46, TxtConnectingServer, "Connecting to server, please wait ...")                          \
  X(47, TxtLatestVersion, "You already have the latest version")                               \
  X(56, TxtContinueToExit, "Continue to Exit?")                                                \
  X(57, TxtRipAgain, "The local ripper files will be deleted, are you sure to rip again?")     \
  X(58, TxtPodcastFeed, "Podcast Feed")                                                        \
  /* connection log */                                                                         \
  X(59, TxtDnsFailure, "DNS failure. Error #")                                                 \
  X(60, TxtStartConnecting, "Start connecting host")                                           \
  X(61, TxtConnRefused, "Socket Error #10061, Connection refused by server")                   \
  X(62, TxtAddressInUse, "Socket Error #10048, address in used")                               \
  X(63, TxtConnectTimeout, "Socket Error #10060, connect timeout")                             \
  X(64, TxtSocketError, "Socket Error #")                                                      \
  X(65, TxtFailedConnectWait, "Failed to connect host, wait")                                  \
  X(66, TxtOptionsFailedWait, "Options command failed, wait")                                  \
  X(67, TxtSeconds, "seconds")                                                                 \
  X(68, TxtReconnect, "reconnect")                                                             \
  /* streaming checker */                                                                      \
  X(69, TxtCheck, "Check")                                                                     \
  X(70, TxtTimeLength, "Time Length")                                                          \
  X(71, TxtBytes, "Bytes")                                                                     \
  X(72, TxtLiveStream, "Live Stream")                                                          \
  X(73, TxtYes, "Yes")                                                                         \
  X(74, TxtNo, "No")                                                                           \
  X(75, TxtProbeSucceeded, "Succeed: Get the streaming media information")                     \
  X(76, TxtProbeFailed, "Failed to get the streaming media information")                       \
  X(77, TxtAverageTimeLength, "Average time length")                                           \
  X(78, TxtDownloadRange, "Download Range")                                                    \
  X(79, TxtMaxTime, "Max Time")                                                                \
  /* add-task dialog */                                                                        \
  X(80, TxtAddUrls, "Add URL(s) to download")                                                  \
  X(81, TxtDiskFreeSpace, "Disk Free Space")                                                   \
  X(82, TxtZipPreview, "Zip Preview")                                                          \
  X(83, TxtSelectFolder, "Select the Folder")                                                  \
  X(84, TxtUrlError, "URL error: now support HTTP/FTP/MMS/MMST/MMSU/RTSP/PNM")                 \
  X(85, TxtNone, "None")                                                                       \
  X(86, TxtSelectProgram, "You have not selected the program, do you wish to select it?")     \
  X(87, TxtHaveNotSelected, "have not selected")                                               \
  /* categories */                                                                             \
  X(88, TxtCategoryNameError, "Category name error")                                           \
  X(89, TxtCategoryFolderError, "Category folder error")                                       \
  X(90, TxtFailedCreateFolder, "Failed to create folder")                                      \
  X(91, TxtDiskNotExist, "disk does not exist")                                                \
  X(92, TxtCannotDeleteCategories, "Downloading, can not delete categories.")                  \
  X(93, TxtStopAll, "Stop All")                                                                \
  X(94, TxtScheduled, "Scheduled")                                                             \
  X(95, TxtProcessing, "Processing")                                                           \
  /* live broadcasts */                                                                        \
  X(96, TxtLiveBroadcastManager, "Live Broadcast Manager")                                     \
  X(97, TxtFavoriteBroadcasts, "Favorite Broadcasts")                                          \
  X(98, TxtName, "Name")                                                                       \
  X(99, TxtComment, "Comment")                                                                 \
  X(100, TxtUrl, "URL")                                                                        \
  X(101, TxtPleaseInputName, "Please input Name")                                              \
  X(102, TxtNotShoutcastUrl, "Error: This URL can not select <SHOUTcast streaming audio>")     \
  X(103, TxtNotGeneralFileUrl, "Error: This URL can not select <General File Download>")       \
  X(104, TxtCannotDeleteGroup, "Can not delete the Group")                                     \
  X(105, TxtAreYouSureDelete, "Are you sure to delete?")                                       \
  X(106, TxtBadRuleUrl, "Can not generate correct URL, please check the rule.")                \
  X(107, TxtAddedToFavorites, "Live broadcast(s) have added to Favorite Broadcasts")           \
  X(108, TxtFrom, "From")                                                                      \
  X(109, TxtTo, "To")                                                                          \
  X(110, TxtRepeating, "Repeating")                                                            \
  X(111, TxtRecordOnceOn, "Record Once On")                                                    \
  X(112, TxtMon, "Mon")                                                                        \
  X(113, TxtTue, "Tue")                                                                        \
  X(114, TxtWed, "Wed")                                                                        \
  X(115, TxtThu, "Thu")                                                                        \
  X(116, TxtFri, "Fri")                                                                        \
  X(117, TxtSat, "Sat")                                                                        \
  X(118, TxtSun, "Sun")                                                                        \
  X(119, TxtJan, "Jan")                                                                        \
  X(120, TxtFeb, "Feb")                                                                        \
  X(121, TxtMar, "Mar")                                                                        \
  X(122, TxtApr, "Apr")                                                                        \
  X(123, TxtMay, "May")                                                                        \
  X(124, TxtJun, "Jun")                                                                        \
  X(125, TxtJul, "Jul")                                                                        \
  X(126, TxtAug, "Aug")                                                                        \
  X(127, TxtSep, "Sep")                                                                        \
  X(128, TxtOct, "Oct")                                                                        \
  X(129, TxtNov, "Nov")                                                                        \
  X(130, TxtDec, "Dec")                                                                        \
  /* podcasts */                                                                               \
  X(131, TxtEpisode, "Episode")                                                                \
  X(132, TxtPubDate, "pubDate")                                                                \
  /* category tree hints */                                                                    \
  X(133, TxtCategoryHintName, "Category")                                                      \
  X(134, TxtCategoryHintFolder, "Save to")                                                   \
  /* information area below the task list */                                                 \
  X(135, TxtInfoSheet, "Information")                                                          \
  X(136, TxtLogSheet, "Logs")                                                                  \
  X(137, TxtMirrorSheet, "Mirror URLs")                                                        \
  X(138, TxtMp3StreamsSheet, "MP3 Streams")                                                    \
  X(139, TxtInfoFileName, "File Name")                                                         \
  X(140, TxtInfoSaveTo, "Save to")                                                             \
  X(141, TxtInfoStatus, "Status")                                                              \
  X(142, TxtInfoSpeed, "Speed")                                                                \
  X(143, TxtInfoUsedTime, "Used Time")                                                         \
  X(144, TxtInfoNeedTime, "Need Time")                                                         \
  X(145, TxtInfoThreads, "Threads")                                                            \
  X(146, TxtInfoResumable, "Resumable")                                                        \
  X(147, TxtInfoLastError, "Last Error")                                                       \
  X(148, TxtInfoStopped, "Stopped")                                                            \
  X(149, TxtUnknown, "Unknown")                                                                \
  X(150, TxtLogTime, "Time")                                                                   \
  X(151, TxtLogInfo, "Log Info")                                                               \
  X(152, TxtTrackTitle, "Title")                                                               \
  X(153, TxtTrackFolder, "Folder")                                                             \
  X(154, TxtTrackNumber, "Track")                                                              \
  /* task list headers of this edition */                                                    \
  X(155, TxtColumnFile, "File")                                                                \
  X(156, TxtColumnConvert, "Convert")

// The globals: `String_<n>` holds the text, the second name refers to the same string.
#define STREVANT_DECLARE_TEXT(n, name, text) \
  extern std::string String_##n;             \
  inline std::string& name = String_##n;
STREVANT_INTERFACE_TEXTS(STREVANT_DECLARE_TEXT)
#undef STREVANT_DECLARE_TEXT

struct InterfaceTextDesc {
  int Number;           // the n of "String_<n>"
  const char* Name;     // the descriptive name
  const char* Default;  // the English text
  std::string* Global;
};
extern const InterfaceTextDesc InterfaceTexts[];
extern const int InterfaceTextCount;

// Puts every interface text back to its English default.
void ResetInterfaceTexts();

// The folder of the language files: AppDir + "Language/".
std::string LanguageFolder();
// The language file that start-up loads: the folder above + the `Language` setting, with
// ".ini" added when the setting has no extension.
std::string LanguageFilePath();

// Reads a language file: every text back to its default, then each text that section
// [AllStrings] holds under its key. False (texts at their defaults) when the file is missing.
bool LoadLanguageFile(const std::string& path);
// The display name of a language file: the trimmed [info] "Language" value; "" when missing.
std::string LanguageDisplayName(const std::string& path);
// The names, without ".ini", of the language files in the language folder, sorted.
std::vector<std::string> ListLanguageFiles();
