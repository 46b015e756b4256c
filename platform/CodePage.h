// Conversion between our text (UTF-8 in std::string) and the code pages that peers and files
// use: "gb2312", "GBK"/"CP936", "UTF-16LE", "Latin-1"/"CP1252" and whatever else iconv knows.
// Bytes that do not convert are replaced (U+FFFD where the target has it, else '?'), never
// dropped silently and never a crash; *ok tells whether everything converted. Safe to call from
// any thread (every call opens its own converter).
#pragma once

#include <string>
#include <string_view>

// Converts text from code page `from` to code page `to`. Names are iconv's, plus "Latin-1",
// "gb2312" (decoded as GBK, its superset, as browsers do), "CP936". An unknown code page gives ""
// and *ok = false.
std::string ConvertCodePage(std::string_view text, const char* from, const char* to, bool* ok = nullptr);

// Shorthands for the usual directions.
std::string ToUtf8(std::string_view text, const char* from, bool* ok = nullptr);
std::string FromUtf8(std::string_view text, const char* to, bool* ok = nullptr);

std::u16string Utf8ToUtf16(std::string_view text, bool* ok = nullptr);
std::string Utf16ToUtf8(std::u16string_view text, bool* ok = nullptr);
// UTF-16 little-endian as bytes (as MMS carries it); an odd final byte converts to a replacement.
std::string Utf8ToUtf16LEBytes(std::string_view text, bool* ok = nullptr);
std::string Utf16LEBytesToUtf8(std::string_view bytes, bool* ok = nullptr);

// Whether text is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);
