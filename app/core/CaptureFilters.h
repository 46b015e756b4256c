// The catch filters of the sniffer and the recording library's reports: which content types and
// file extensions mark a stream worth catching, which page extensions are never media, and which
// hosts (advertising servers and the sites the user chose to ignore) are passed over.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/StringList.h"

// The media extensions (with "."); the last entry is ".swf" when AllowRipswf is 1, else empty.
constexpr int kAllowFileTypeCount = 100;
extern std::array<std::string, kAllowFileTypeCount> TAllowFileType;
extern TStringList CatchContentTypes;      // lower case; an entry ending in "/" matches a whole type
extern TStringList IgnoredPageExtensions;  // lower case, with "."
extern TStringList IgnoredAdHosts;         // lower case host names
extern TStringList IgnoredWebsites;        // hosts the user chose to ignore (the sniffer page)

void InitCatchContentTypes();
void InitIgnoredPageExtensions();
void InitMediaExtensions();  // also applies AllowRipswf to the last entry
void InitIgnoredAdHosts();
// Sets the last TAllowFileType entry from AllowRipswf.
void ApplyAllowRipswf();

// The extension of a URL's path (query and fragment dropped) or of a file name, lower case with ".".
std::string UrlExtension(std::string_view url);
bool IsCatchContentType(std::string_view contentType);
bool IsMediaExtension(std::string_view urlOrName);
bool IsIgnoredPageExtension(std::string_view urlOrName);
// True when host is one of the ignored hosts or a sub-domain of one.
bool IsIgnoredHost(std::string_view host);
// The whole test: not from an ignored host, then by content type, then by extension.
bool ShouldCatchStream(std::string_view contentType, std::string_view url);

// The user's ignored sites live in the program folder, one host a line.
std::string IgnoredWebsitesFile();
bool SaveIgnoredWebsites();
void LoadIgnoredWebsites();
