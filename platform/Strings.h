// Text helpers in the class library's style: 1-based positions, so that the download engine's
// text handling reads as it was designed. std::string holds 8-bit text (UTF-8 on this platform);
// case folding is ASCII-only unless a helper says otherwise.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Exceptions.h"

// --- Positions and pieces (1-based) --------------------------------------------------------
// Copy(s, index, count): count characters from position index; out-of-range parts are clipped
// (index < 1 counts as 1; past the end gives "").
std::string Copy(std::string_view s, int64_t index, int64_t count = INT32_MAX);
// Position of the first occurrence of sub in s, 1-based; 0 when absent or sub is empty.
int Pos(std::string_view sub, std::string_view s);
// As Pos, starting the search at position offset (1-based); 0 when offset is out of range.
int PosEx(std::string_view sub, std::string_view s, int offset = 1);
// Removes count characters from position index (count clipped at the end); an index below 1
// or past the end removes nothing, so Delete(s, Pos(x, s), n) leaves s alone when x is absent.
void Delete(std::string& s, int64_t index, int64_t count);
// Inserts sub before position index (index past the end appends; below 1 prepends).
void Insert(std::string_view sub, std::string& s, int64_t index);
// Position of the last character of s that is one of delimiters; 0 when none.
int LastDelimiter(std::string_view delimiters, std::string_view s);
std::string StringOfChar(char c, int count);

// --- Case and trimming ---------------------------------------------------------------------
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
// Trim removes characters <= ' ' (spaces and control characters) from both ends.
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
// The longest length up to n (and up to s's size) at which s can be cut without splitting a
// UTF-8 sequence.
size_t Utf8CutLength(std::string_view s, size_t n);
// Appends the UTF-8 bytes of a code point (below 0x110000).
void AppendUtf8(std::string& out, uint32_t cp);
bool SameText(std::string_view a, std::string_view b);
// <0, 0, >0 like strcmp: CompareText ignores ASCII case, CompareStr does not.
int CompareText(std::string_view a, std::string_view b);
int CompareStr(std::string_view a, std::string_view b);
bool StartsText(std::string_view prefix, std::string_view s);  // case-insensitive
bool EndsText(std::string_view suffix, std::string_view s);     // case-insensitive

enum TReplaceFlags : unsigned { rfNone = 0, rfReplaceAll = 1, rfIgnoreCase = 2 };
std::string StringReplace(std::string_view s, std::string_view oldPattern, std::string_view newPattern, unsigned flags);
std::string QuotedStr(std::string_view s);  // 'it''s'
// Every "%XX" escape (hex digits of either case) turned back into its byte; false, with out
// unspecified, for a "%" that is not followed by two hex digits.
bool PercentUnescaped(std::string_view text, std::string& out);

// --- Numbers --------------------------------------------------------------------------------
std::string IntToStr(int64_t v);
std::string IntToHex(uint64_t v, int digits);  // upper-case, at least digits wide
// Decimal (optionally signed, surrounding blanks allowed) or "$"/"0x" hexadecimal.
// StrToInt and StrToInt64 raise EConvertError ("'<s>' is not a valid integer value");
// StrToInt also raises when the value does not fit 32 bits.
int32_t StrToInt(std::string_view s);
int64_t StrToInt64(std::string_view s);
int32_t StrToIntDef(std::string_view s, int32_t def);
int64_t StrToInt64Def(std::string_view s, int64_t def);
bool TryStrToInt(std::string_view s, int32_t& out);
bool TryStrToInt64(std::string_view s, int64_t& out);
// Floats use the process-wide decimal separator; no thousand separators.
double StrToFloat(std::string_view s);
double StrToFloatDef(std::string_view s, double def);
bool TryStrToFloat(std::string_view s, double& out);
// Shortest text that reads back as the same value with 15 significant digits ("1.5", "100");
// very large or small values in scientific form ("1E20", "1E-5").
std::string FloatToStr(double v);
// The class library's picture formats: "0", "0.00", "#,##0", "#,##0.00", "0.#", "#.##" ...
// ("0" forces a digit, "#" an optional one, "," in the integer part groups thousands with the
// process-wide separator, "." places the decimal separator); rounding is half away from zero.
std::string FormatFloat(std::string_view format, double v);
// printf-style formatting into a std::string (pass std::string arguments with c_str()).
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* fmt, va_list ap);
std::string BoolToStr(bool b, bool useBoolStrs = false);  // "-1"/"0", or "True"/"False"

// --- Dates and times --------------------------------------------------------------------------
// Days since 1899-12-30, the fraction being the time of day (local time).
using TDateTime = double;

struct TFormatSettings {
  char ThousandSeparator = ',';
  char DecimalSeparator = '.';
  char DateSeparator = '-';
  char TimeSeparator = ':';
  std::string ShortDateFormat = "yyyy-mm-dd";
  std::string LongDateFormat = "yyyy-mm-dd";
  std::string ShortTimeFormat = "hh:mm";
  std::string LongTimeFormat = "hh:mm:ss";
};
// The process-wide formats; the program block fixes them at start-up.
extern TFormatSettings FormatSettings;

TDateTime Now();
TDateTime Date();
TDateTime Time();
TDateTime EncodeDate(int year, int month, int day);  // raises EConvertError when invalid
TDateTime EncodeTime(int hour, int min, int sec, int msec);
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& out);
void DecodeDate(TDateTime dt, int& year, int& month, int& day);
void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec);
// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime dt);
TDateTime IncDay(TDateTime dt, int days = 1);
int64_t DaysBetween(TDateTime a, TDateTime b);     // whole days, absolute
int64_t MinutesBetween(TDateTime a, TDateTime b);  // whole minutes, absolute
int64_t SecondsBetween(TDateTime a, TDateTime b);  // whole seconds, absolute
int64_t DateTimeToUnix(TDateTime dt);              // treats dt as UTC
TDateTime UnixToDateTime(int64_t seconds);
// The class library's format specifiers: yyyy yy m mm mmm mmmm d dd ddd dddd h hh n nn s ss z zzz
// am/pm, "c" (short date + long time), "ddddd" (short date), "tt" (long time), '/' and ':' as
// the process-wide separators, text in single or double quotes copied as it stands. "m" after
// "h"/"hh" means minutes.
std::string FormatDateTime(std::string_view format, TDateTime dt);
// Short date, short date + long time (time left out at midnight), long time.
std::string DateToStr(TDateTime dt);
std::string DateTimeToStr(TDateTime dt);
std::string TimeToStr(TDateTime dt);
// Reads texts in the process-wide formats ("yyyy-mm-dd", "yyyy-mm-dd hh:mm:ss", "hh:mm[:ss]").
// The raising forms raise EConvertError ("'<s>' is not a valid date and time").
TDateTime StrToDateTime(std::string_view s);
TDateTime StrToDateTimeDef(std::string_view s, TDateTime def);
bool TryStrToDateTime(std::string_view s, TDateTime& out);
TDateTime StrToDate(std::string_view s);
bool TryStrToDate(std::string_view s, TDateTime& out);
TDateTime StrToTime(std::string_view s);
bool TryStrToTime(std::string_view s, TDateTime& out);

// --- File names -----------------------------------------------------------------------------
// "/" is the path delimiter on this platform.
constexpr char PathDelim = '/';
std::string ExtractFileName(std::string_view path);  // after the last "/"
std::string ExtractFilePath(std::string_view path);  // up to and including the last "/"
std::string ExtractFileDir(std::string_view path);   // as ExtractFilePath without the final "/"
std::string ExtractFileExt(std::string_view path);   // from the last "." of the name, with "."
std::string ChangeFileExt(std::string_view path, std::string_view ext);
std::string IncludeTrailingPathDelimiter(std::string_view path);
std::string ExcludeTrailingPathDelimiter(std::string_view path);
