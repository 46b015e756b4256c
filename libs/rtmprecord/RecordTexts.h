// Text routines of the recording library: names from captured URLs, extensions, addresses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ravelin {

// The text read as upper-case hexadecimal; any other character counts as a 0 digit.
int32_t HexTextToInt(std::string_view text);

// The file name offered for an HTTP task: a few percent codes decoded, the last path part (its
// last 100 characters), cut at ";" and "&", reserved characters blanked, "Media" when empty. The
// result then passes the system's one file-name sanitiser, so no captured text names a path.
std::string FileNameFromUrl(std::string_view url);

// The URL cut at "?", then after its last "/", then from its last "." on; "" without a dot.
// Letter case is kept.
std::string UrlExtension(std::string_view url);

// An IPv4 address (network order bytes) as dotted decimal.
std::string AddressText(const uint8_t address[4]);

// The adapter's own description: one in the form "Network adapter '" + own + "' on local host"
// gives what stands between the quotes; any other (libpcap gives the adapter's own, or none) is
// kept whole. Blanks around it are removed.
std::string AdapterOwnDescription(std::string_view text);

// Copies text into a fixed field of width bytes (NUL included), cut to width - 1.
void CopyField(char* field, size_t width, std::string_view text);

}  // namespace ravelin

namespace ravelin {
// path itself when no file of that name exists, else the first free stem + "(n)" + extension
// (n = 1, 2, ...; stem and extension split at the last "." of the name), so a result never
// replaces an earlier file.
std::string FreeFileName(const std::string& path);
}  // namespace ravelin
