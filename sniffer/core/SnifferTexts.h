// Text routines of the sniffer: what the packet parser derives from captured request and reply
// lines, and the sizes and durations the windows show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sniffer {

// The URL without trailing blanks, cut at the first "?", after its last "/", from its last "."
// on (dot included); "" without a dot. The caller upper-cases it.
std::string UrlExtension(std::string_view url);
// The extension a reply's Content-Type line names (compared case-sensitively at the line's
// start): ".FLV", ".SWF" (only with allowSwf), ".MP3", ".MP4"; "" for any other line.
std::string ContentTypeExtension(std::string_view line, bool allowSwf);
// The display title of a URL: a few percent codes decoded, trailing blanks trimmed, cut at "?",
// the part after the last "/", its last 30 characters, reserved characters blanked. The result
// is also a safe file name: "", "." and ".." come back empty (no title).
std::string MakeTitleFromUrl(std::string_view url);
// One more than the position of the first "onMetaData" in the bytes, 0 when absent.
int FindOnMetaData(const uint8_t* buffer, size_t length);
// "1024B", "1.00KB", "1.00MB": above 1048576 bytes in MB, up to 1024 in bytes, else in KB.
std::string FormatSize(int64_t bytes);
// "%02d:%02d:%02d" of hours, minutes and seconds.
std::string FormatDuration(int64_t seconds);

}  // namespace sniffer
