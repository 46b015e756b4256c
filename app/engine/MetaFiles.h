// Metafile expansion: after a download the driver asks these readers what the downloaded text
// (the task's LocalFile) is. Two of them collect addresses into the connection thread's list of
// metafile addresses; the other two only answer yes or no. All return false for a task index
// below 1 or a LocalFile that does not exist; a read error ends a reader with what it found.
#pragma once

#include <string>
#include <string_view>

#include "platform/StringList.h"

class TTextLines;

// At most this many references are taken from one ASX file.
constexpr int kMaxAsxReferences = 199;

// An ASX playlist (its first non-empty line holds the version tag): adds the addresses of its
// REF and ENTRYREF tags to metaUrls, each once; a relative one is made absolute with the scheme,
// host and port of the task's URL (an address that names another scheme is not relative).
bool ParseAsxFile(TStringList& metaUrls, int taskIndex);
// A page of the music-sharing site: one entry address + "<NAME>" + title per line that holds a
// "streamurl" key, each address once. True when the file exists.
bool ParseStreamUrlList(TStringList& metaUrls, int taskIndex);
// The first non-empty line is "[playlist]", the "#EXTM3U" header of an extended list of
// addresses, or begins with "http://" (without regard to case).
bool IsPlaylistFile(int taskIndex);
// A line holds the title of a SHOUTcast server's administrator page.
bool IsShoutcastAdminPage(int taskIndex);
// The addresses a playlist of that kind lists: in a "[playlist]" file the values of its "FileN="
// lines, in an extended M3U list ("#EXTM3U" first) each line that is not a "#" line, else each
// line that begins with "http://" (without regard to case); each once, at most
// kMaxAsxReferences. True when the file is such a playlist.
bool ParsePlaylistFile(TStringList& urls, int taskIndex);

// A line of a music-sharing page that holds a "streamurl" key in JSON form (the key in double
// quotes, a colon and the value's opening quote, in any letter case): the trimmed line and the
// 1-based places where the address and the name (after "name" in the same form; 0 when the line
// has none) begin.
struct TStreamUrlLine {
  std::string Text;
  int UrlAt = 0;
  int NameAt = 0;
};
// Reads on to the next such line, skipping empty and other lines; false at the end.
bool NextStreamUrlLine(TTextLines& lines, TStreamUrlLine& found);

// The readers over any line source, for a known base URL (tests and fuzz targets use these).
bool ReadAsxReferences(TTextLines& lines, const std::string& baseUrl, TStringList& metaUrls);
void ReadStreamUrlList(TTextLines& lines, TStringList& metaUrls);
bool ReadIsPlaylist(TTextLines& lines);
bool ReadIsShoutcastAdminPage(TTextLines& lines);
bool ReadPlaylistAddresses(TTextLines& lines, TStringList& urls);

// An ASX reference made absolute against the URL the playlist came from.
std::string AbsoluteAsxReference(const std::string& reference, const std::string& baseUrl);
