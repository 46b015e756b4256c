// Small file, path and network utilities that the download driver, the protocol handlers, the
// main window and the dialogs share. None of them raises: bad input shows in the result.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Returns stream set 2 of the task to its empty state (sizes, counters, range table, names) and
// marks a fresh start (restart byte 1, StreamSet 1). Stream set 1 is not touched.
void ResetTaskProgress(int taskIndex);

// The first IPv4 address of a local interface that is up and not a loopback, as dotted decimal
// text; empty when the machine has none (only 127.0.0.1). Enumerates the interfaces only: no
// name look-up, nothing is contacted.
std::string GetLocalIPAddress();

// Creates the folder path (ending in "/") with every missing parent, outermost first. True when
// the folder exists afterwards; folders made before a failure stay.
bool ForceFolder(const std::string& folder);

// The browser's cookies for url. This platform has no browser cookie store to read: the result
// is always empty.
void GetBrowserCookie(const std::string& url, std::string& cookie);

// A file name from a server-given text: cut before the first "?", then every one of
// \ / : * ? " < > | ; dropped. Control characters, bytes that are no UTF-8 text and leading
// dots are dropped (a name of dots alone is empty), and an overlong name is cut to 255 bytes, so
// that the name stays one visible name of this platform.
std::string CleanFileName(std::string_view text);

// Percent-escapes url for a request line. For "gb2312" every byte 129-255 becomes "%XX" in
// escaped and "%25XX" in doublyEscaped, a space "%20" in both, every other byte stays; the bytes
// are escaped as they stand. "iso-8859-1" copies url to escaped. Any other code page changes
// nothing. An empty url empties escaped only.
void EncodeUrlForCodePage(const std::string& url, const std::string& codePage, std::string& doublyEscaped,
                          std::string& escaped);

// One line of a Unix long listing ("-rw-r--r-- 1 owner group 1234 Jan 15 10:30 name"). True for
// a file or folder line whose size is a whole number (64-bit); the name keeps inner spaces. Names
// that are not a single entry of the listed folder (".", "..", empty, holding "/" or NUL) give
// false. Outputs are written only on success.
bool ParseFtpUnixListLine(std::string_view line, std::string& name, std::string& sizeText, std::string& dateText,
                          std::string& permissions, std::string& group);

// One line of a DOS/IIS listing ("2019-01-15 10:30 <DIR> name"): the first field must be a date
// in the process-wide format. sizeText is "<DIR>" for a folder. Names that are not a single entry
// (".", "..", empty, holding "/", "\" or NUL) give false. Outputs are written only on success.
bool ParseFtpDosListLine(std::string_view line, std::string& name, std::string& sizeText, std::string& dateText);

// Minutes from stamp b to stamp a ("yyyymmddhhnn"), counting every year as 365 days and every
// month as 30. False (minutes untouched) when a part is missing or not a number.
bool MinutesBetweenStamps(std::string_view a, std::string_view b, int64_t& minutes);

// Moves url to the top of the URL history, dropping an earlier equal entry (compared with case).
void AddToUrlHistory(const std::string& url);

// True when the lower-cased extension followed by a blank occurs in the blank-separated list of
// the VirusCheckFilesExtName setting (a plain substring test: "xe" matches ".exe").
bool IsVirusCheckFileType(const std::string& ext);

// True when the file exists and holds no byte below 32 other than tab, LF, CR and 26 (an empty
// file is text). Read in blocks of 2048 bytes.
bool IsTextFile(const std::string& fileName);
