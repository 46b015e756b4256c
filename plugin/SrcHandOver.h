// Hands addresses that a page embeds to the main program: each "src" attribute of an embed is
// started as the program's one command-line argument, then the program's window is told by the
// plug-in's notice message.
#pragma once

#include <string>
#include <string_view>

// The folder of the main program ("Install Dir" of the local machine's "SOFTWARE\Varnock" key),
// ending in "/"; "" when the value is missing, empty or not an absolute folder.
std::string MainProgramFolder();

// True for an address the main program may be started with: an http, https, ftp, mms, rtsp or
// rtmp address (scheme in any case, then "://" and a host) without control characters or
// double quotes.
bool IsHandOverAddress(std::string_view url);

// The address a "src" value hands over: cut to the plug-in's buffer of 511 bytes (at a character
// boundary); "" when IsHandOverAddress refuses the cut address.
std::string HandOverAddress(std::string_view src);

// Opens the plug-in's page "back.html" of the program folder (folder as MainProgramFolder gives
// it) when that file is there.
void OpenBackPage(const std::string& folder);

// For each attribute named "src": starts the main program with the address and posts the notice
// to its window, with the retries and the final "-.-" box when no window turns up. Stops at once
// when folder is empty; skips addresses IsHandOverAddress refuses.
void HandOverSrcUrl(const std::string& folder, int argc, const char* const* argn, const char* const* argv);
