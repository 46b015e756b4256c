// Text helpers in the class library's style (see Strings.h).
#include "platform/Strings.h"

#include <time.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

// Converts between text and numbers, dates and file name parts. The Copy and Pos family counts
// bytes from 1, with 0 meaning not found. Parsing sits in Try functions that return false and
// leave their output alone on bad input; the raising and Def variants wrap them. Floating point
// output goes through a 15-digit decimal record that is rounded and then laid out as text, and
// date arithmetic goes through whole milliseconds. The object defined here supplies separators and
// date patterns, read at the moment of a call, so a change affects later parsing as well as later
// printing.
TFormatSettings FormatSettings;

namespace {

// Plain char may be signed, so bytes from 0x80 up would compare as negative numbers; going through
// unsigned char keeps them above ASCII.
inline unsigned char UC(char c) { return static_cast<unsigned char>(c); }
// Changes ASCII letters alone. Bytes of multi-byte UTF-8 characters lie outside the tested range
// and pass through, so folding case cannot damage them, and the C locale plays no part.
inline char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
inline char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
// Counts space and the control characters below it as blank. Without UC, UTF-8 bytes could be
// negative and would be trimmed away as blanks.
inline bool IsBlank(char c) { return UC(c) <= ' '; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Case-insensitive (ASCII) search for pat in s from byte offset from; npos when absent.
size_t FindNoCase(std::string_view s, std::string_view pat, size_t from) {
  // The size test also keeps a pattern longer than the text from entering the loop. An empty
  // pattern counts as absent here, unlike in string_view::find, which would report a match at
  // once.
  if (pat.empty() || pat.size() > s.size()) return std::string_view::npos;
  for (size_t i = from; i + pat.size() <= s.size(); ++i) {
    size_t k = 0;
    while (k < pat.size() && LowerAscii(s[i + k]) == LowerAscii(pat[k])) ++k;
    if (k == pat.size()) return i;
  }
  return std::string_view::npos;
}

// Returns a view into the caller's text, so it costs no allocation but is valid only while that
// text lives. Text made of blanks gives an empty view.
std::string_view TrimView(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

}  // namespace

// --- Positions and pieces -----------------------------------------------------------------

std::string Copy(std::string_view s, int64_t index, int64_t count) {
  // A start before the text moves to 1 while count stays as given, so Copy("abcdef", 0, 3) gives
  // "abc".
  if (index < 1) index = 1;
  const int64_t len = static_cast<int64_t>(s.size());
  if (index > len || count <= 0) return {};
  // Bytes from index to the end, both included: for length 5 and index 4 that is 2. Comparing
  // count with this, rather than computing index + count, lets a caller pass a huge count to mean
  // the rest without overflow.
  const int64_t avail = len - index + 1;
  if (count > avail) count = avail;
  return std::string(s.substr(static_cast<size_t>(index - 1), static_cast<size_t>(count)));
}

int Pos(std::string_view sub, std::string_view s) { return PosEx(sub, s, 1); }

// The offset is 1-based and so is the result, which counts from the start of s and not from the
// offset: PosEx("a", "banana", 3) is 4. An empty sub or an offset outside the text gives 0.
int PosEx(std::string_view sub, std::string_view s, int offset) {
  if (sub.empty() || offset < 1 || static_cast<size_t>(offset) > s.size()) return 0;
  const size_t p = s.find(sub, static_cast<size_t>(offset - 1));
  return p == std::string_view::npos ? 0 : static_cast<int>(p + 1);
}

void Delete(std::string& s, int64_t index, int64_t count) {
  const int64_t len = static_cast<int64_t>(s.size());
  // An index outside the text leaves it untouched, whereas Copy moves a low index up to 1.
  if (index < 1 || index > len || count <= 0) return;
  const int64_t avail = len - index + 1;
  if (count > avail) count = avail;
  s.erase(static_cast<size_t>(index - 1), static_cast<size_t>(count));
}

void Insert(std::string_view sub, std::string& s, int64_t index) {
  if (index < 1) index = 1;
  const int64_t len = static_cast<int64_t>(s.size());
  // Position len + 1 is just behind the last byte, so larger indexes append instead of making
  // std::string::insert throw.
  if (index > len + 1) index = len + 1;
  s.insert(static_cast<size_t>(index - 1), sub);
}

// Scans backwards and treats delimiters as a set of single bytes, not as a word. The loop variable
// is already the 1-based position, which is why s is read at i - 1.
int LastDelimiter(std::string_view delimiters, std::string_view s) {
  for (size_t i = s.size(); i > 0; --i)
    if (delimiters.find(s[i - 1]) != std::string_view::npos) return static_cast<int>(i);
  return 0;
}

std::string StringOfChar(char c, int count) { return count > 0 ? std::string(static_cast<size_t>(count), c) : std::string(); }

// --- Case and trimming --------------------------------------------------------------------

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = UpperAscii(c);
  return r;
}

std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = LowerAscii(c);
  return r;
}

std::string Trim(std::string_view s) { return std::string(TrimView(s)); }

std::string TrimLeft(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && IsBlank(s[b])) ++b;
  return std::string(s.substr(b));
}

// Picks the sequence length from the size of the code point and spreads its bits, six to a
// continuation byte. U+20AC falls in the three-byte branch: 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C
// give E2 82 AC.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Finds the longest prefix of at most n bytes that does not end inside a character. It steps back
// while the first byte to be cut off is a continuation byte (10xxxxxx). For "aé", bytes 61 C3 A9,
// and n = 2, the next byte A9 is a continuation, so the result is 1. A limit at or past the end
// keeps the whole text.
size_t Utf8CutLength(std::string_view s, size_t n) {
  n = std::min(n, s.size());
  while (n > 0 && n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return n;
}

std::string TrimRight(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && IsBlank(s[e - 1])) --e;
  return std::string(s.substr(0, e));
}

// Comparing sizes first settles most unequal pairs without reading the text. This works because
// ASCII folding does not change a length.
bool SameText(std::string_view a, std::string_view b) { return a.size() == b.size() && CompareText(a, b) == 0; }

// Orders by lower-cased bytes, then puts the shorter text first when one is a prefix of the other.
// Callers should look at the sign alone, since the value may be a byte difference. Folding to
// lower case also decides where punctuation goes: '_' sorts before letters here, but after
// capitals in CompareStr.
int CompareText(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int ca = UC(LowerAscii(a[i])), cb = UC(LowerAscii(b[i]));
    if (ca != cb) return ca - cb;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

int CompareStr(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int ca = UC(a[i]), cb = UC(b[i]);
    if (ca != cb) return ca - cb;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

bool StartsText(std::string_view prefix, std::string_view s) {
  return prefix.size() <= s.size() && CompareText(s.substr(0, prefix.size()), prefix) == 0;
}

// The size test has to come first: without it the subtraction would wrap around and substr would
// throw.
bool EndsText(std::string_view suffix, std::string_view s) {
  return suffix.size() <= s.size() && CompareText(s.substr(s.size() - suffix.size()), suffix) == 0;
}

std::string StringReplace(std::string_view s, std::string_view oldPattern, std::string_view newPattern, unsigned flags) {
  // An empty pattern would match at the same place again and again without moving forward, so the
  // text is returned as it is.
  if (oldPattern.empty()) return std::string(s);
  const bool all = flags & rfReplaceAll;
  const bool nocase = flags & rfIgnoreCase;
  std::string r;
  r.reserve(s.size());
  size_t from = 0;
  while (from <= s.size()) {
    const size_t p = nocase ? FindNoCase(s, oldPattern, from) : s.find(oldPattern, from);
    if (p == std::string_view::npos) break;
    r.append(s.substr(from, p - from));
    r.append(newPattern);
    // Searching resumes behind the match in the source, so inserted text is not searched again and
    // the loop ends even if newPattern contains oldPattern. Replacing "aa" by "a" throughout "aaa"
    // gives "aa": one match, then the left-over "a".
    from = p + oldPattern.size();
    if (!all) break;
  }
  if (from < s.size()) r.append(s.substr(from));
  return r;
}

// Wraps the text in single quotes and doubles those inside, so it's becomes 'it''s'. Empty text
// becomes a pair of quotes.
std::string QuotedStr(std::string_view s) {
  std::string r = "'";
  for (char c : s) {
    r += c;
    if (c == '\'') r += '\'';
  }
  r += '\'';
  return r;
}

// Decodes %XX escapes into raw bytes, with hex digits in either case; a '+' stays a '+'. The
// result may hold zero bytes or invalid UTF-8, as nothing is checked beyond the escapes. On false,
// out holds what was decoded before the bad escape, so it should not be used.
bool PercentUnescaped(std::string_view text, std::string& out) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  out.clear();
  out.reserve(text.size());
  for (size_t k = 0; k < text.size(); ++k) {
    if (text[k] != '%') {
      out += text[k];
      continue;
    }
    // Both digits must exist before they are read: "%41" passes with k + 2 = 2 and size 3, while
    // "%4" fails.
    if (k + 2 >= text.size()) return false;
    const int hi = digit(text[k + 1]), lo = digit(text[k + 2]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    // Skips the two digits; the loop's own increment then passes the second one.
    k += 2;
  }
  return true;
}

// --- Numbers --------------------------------------------------------------------------------

std::string IntToStr(int64_t v) { return std::to_string(v); }

// Produces digits from the lowest upwards and reverses them at the end, which is why padding zeros
// are appended rather than put in front. The do loop runs at least once, so 0 gives "0". The
// digits argument is a minimum: 255 with 4 gives "00FF", and longer values are not cut.
std::string IntToHex(uint64_t v, int digits) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string r;
  do {
    r += kHex[v & 15];
    v >>= 4;
  } while (v);
  while (static_cast<int>(r.size()) < digits) r += '0';
  std::reverse(r.begin(), r.end());
  return r;
}

namespace {

// Reads an integer the way the class library's conversion does: blanks around it, an optional
// sign, decimal digits or "$"/"0x"/"x" hexadecimal. Hexadecimal values may use every bit of the
// target width (so "$FFFFFFFF" is -1 for 32 bits); decimal values must fit the signed range.
bool ParseInteger(std::string_view s, int bits, int64_t& out) {
  // Blanks are dropped at the ends only; one between the sign and the digits fails later as a
  // character that is not a digit.
  std::string_view t = TrimView(s);
  if (t.empty()) return false;
  bool neg = false;
  size_t i = 0;
  if (t[i] == '+' || t[i] == '-') {
    neg = t[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < t.size() && t[i] == '$') {
    hex = true;
    ++i;
  } else if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
    // The leading 0 needs an 'x' behind it to count as a prefix; otherwise it is an ordinary
    // decimal digit, so "010" is ten.
    hex = true;
    i += 2;
  } else if (i < t.size() && (t[i] == 'x' || t[i] == 'X')) {
    hex = true;
    ++i;
  }
  // Rejects a sign or a hexadecimal prefix with no digits behind it, such as "-", "$" or "0x".
  if (i >= t.size()) return false;
  uint64_t mag = 0;
  if (hex) {
    const uint64_t limit = bits == 64 ? UINT64_MAX : 0xFFFFFFFFull;
    for (; i < t.size(); ++i) {
      const char c = t[i];
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else return false;
      // Tests before shifting that four more bits still fit. For 32 bits the largest value allowed
      // here is 0x0FFFFFFF, which leaves room for one more digit. Leading zeros do not count
      // against the width.
      if (mag > (limit >> 4)) return false;
      mag = (mag << 4) | static_cast<uint64_t>(d);
    }
    // The bits are the value (two's complement at the target width).
    int64_t v = bits == 64 ? static_cast<int64_t>(mag) : static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(mag)));
    // Negates in unsigned arithmetic, where wrapping is defined; negating the lowest int64_t
    // directly would overflow.
    if (neg) v = static_cast<int64_t>(0ull - static_cast<uint64_t>(v));
    // Negating can leave the 32-bit range, so the value is wrapped again: "-$80000000" becomes
    // 2147483648 above and returns to -2147483648 here. "-$FFFFFFFF" is 1.
    if (bits == 32) v = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
    out = v;
    return true;
  }
  // The negative side reaches one further, so "-2147483648" is accepted for 32 bits while
  // "2147483648" is not.
  const uint64_t limit = bits == 64 ? (neg ? 0x8000000000000000ull : 0x7FFFFFFFFFFFFFFFull)
                                    : (neg ? 0x80000000ull : 0x7FFFFFFFull);
  for (; i < t.size(); ++i) {
    const char c = t[i];
    if (!IsDigit(c)) return false;
    const uint64_t d = static_cast<uint64_t>(c - '0');
    // Asks whether mag * 10 + d would pass the limit without computing it. With limit 2147483647
    // and mag 214748364, a 7 gives (limit - 7) / 10 = 214748364 and passes; an 8 gives 214748363
    // and fails.
    if (mag > (limit - d) / 10) return false;
    mag = mag * 10 + d;
  }
  // Subtracting from unsigned zero also yields the lowest value, whose magnitude has no positive
  // int64_t counterpart.
  out = neg ? static_cast<int64_t>(0ull - mag) : static_cast<int64_t>(mag);
  return true;
}

// Marked noreturn so that callers may return their variable afterwards without it counting as
// possibly unset.
[[noreturn]] void RaiseInteger(std::string_view s) {
  throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
}

}  // namespace

bool TryStrToInt(std::string_view s, int32_t& out) {
  int64_t v;
  if (!ParseInteger(s, 32, v)) return false;
  // The narrowing loses nothing, because ParseInteger with 32 bits yields values in the int32_t
  // range.
  out = static_cast<int32_t>(v);
  return true;
}

bool TryStrToInt64(std::string_view s, int64_t& out) { return ParseInteger(s, 64, out); }

int32_t StrToInt(std::string_view s) {
  int32_t v;
  if (!TryStrToInt(s, v)) RaiseInteger(s);
  return v;
}

int64_t StrToInt64(std::string_view s) {
  int64_t v;
  if (!TryStrToInt64(s, v)) RaiseInteger(s);
  return v;
}

// Gives def for text that does not parse, and that includes values out of range: nothing is
// clamped to the nearest limit.
int32_t StrToIntDef(std::string_view s, int32_t def) {
  int32_t v;
  return TryStrToInt(s, v) ? v : def;
}

int64_t StrToInt64Def(std::string_view s, int64_t def) {
  int64_t v;
  return TryStrToInt64(s, v) ? v : def;
}

bool TryStrToFloat(std::string_view s, double& out) {
  std::string_view t = TrimView(s);
  if (t.empty()) return false;
  // Rewrite into the C form ('.' as the separator) after checking the shape ourselves, so that
  // neither the C locale nor words like "inf" and "nan" are accepted.
  std::string c;
  c.reserve(t.size());
  size_t i = 0;
  // A plus sign is accepted but not copied, since std::from_chars does not take one in front of a
  // number.
  if (t[i] == '+' || t[i] == '-') {
    if (t[i] == '-') c += '-';
    ++i;
  }
  // Counts digits on both sides of the separator together, so "5." and ".5" are valid while a
  // separator alone is not.
  int digits = 0;
  while (i < t.size() && IsDigit(t[i])) {
    c += t[i++];
    ++digits;
  }
  // The separator comes from the settings: when it is ',', a text such as "1.5" stops here and
  // fails at the check that the whole text was used.
  if (i < t.size() && t[i] == FormatSettings.DecimalSeparator) {
    c += '.';
    ++i;
    while (i < t.size() && IsDigit(t[i])) {
      c += t[i++];
      ++digits;
    }
  }
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    c += 'e';
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) c += t[i++];
    int ed = 0;
    while (i < t.size() && IsDigit(t[i])) {
      c += t[i++];
      ++ed;
    }
    // An exponent marker needs at least one digit behind it, so "1e" and "1e+" fail rather than
    // being read as 1.
    if (ed == 0) return false;
  }
  if (i != t.size()) return false;
  double v = 0;
  // std::from_chars does not consult the C locale, so the '.' written above is understood whatever
  // locale the process runs in.
  auto res = std::from_chars(c.data(), c.data() + c.size(), v, std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range) {
    // Underflow reads as 0, overflow fails.
    double probe = std::strtod(c.c_str(), nullptr);
    if (std::isinf(probe)) return false;
    v = probe;
  } else if (res.ec != std::errc() || res.ptr != c.data() + c.size()) {
    return false;
  }
  if (!std::isfinite(v)) return false;
  out = v;
  return true;
}

double StrToFloat(std::string_view s) {
  double v;
  if (!TryStrToFloat(s, v)) throw EConvertError("'" + std::string(s) + "' is not a valid floating point value");
  return v;
}

double StrToFloatDef(std::string_view s, double def) {
  double v;
  return TryStrToFloat(s, v) ? v : def;
}

namespace {

// The decimal digits of |v| rounded to 15 significant digits: digits "d1d2..." (no leading
// zeros, trailing zeros removed; "" for zero) and exp such that |v| = 0.d1d2... * 10^exp.
struct Decimal {
  std::string digits;
  int exp = 0;
};

Decimal ToDecimal15(double v) {
  Decimal d;
  v = std::fabs(v);
  if (v == 0) return d;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14e", v);
  // buf: "d.dddddddddddddde[+-]xx"
  const char* e = std::strchr(buf, 'e');
  d.digits += buf[0];
  // Starts at buf + 2 to step over the first digit and the separator, whatever character the C
  // locale uses for it.
  for (const char* p = buf + 2; p < e; ++p) d.digits += *p;
  // snprintf puts one digit before the point and the record puts none, hence the + 1: 0.05 prints
  // as 5.0...e-02 and becomes "5" with exp -1, meaning 0.5 * 10^-1.
  d.exp = std::atoi(e + 1) + 1;
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

// Rounds the decimal half away from zero so that it keeps no digit below 10^-decimals.
void RoundDecimal(Decimal& d, int decimals) {
  // 12.345 has exp 2, so two decimals keep 4 digits. The count can be 0, as for 0.6 with no
  // decimals, where the first digit still decides whether the result is 1 or 0.
  const int keep = d.exp + decimals;  // digits to keep
  if (static_cast<int>(d.digits.size()) <= keep) return;
  // The first digit lies at least one place below the rounding digit, so the value is less than
  // half a unit and becomes zero: 0.004 to one decimal has exp -2 and keep -1.
  if (keep < 0) {
    d.digits.clear();
    d.exp = 0;
    return;
  }
  const bool up = d.digits[static_cast<size_t>(keep)] >= '5';
  d.digits.resize(static_cast<size_t>(keep));
  if (up) {
    int i = keep - 1;
    while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9') {
      d.digits[static_cast<size_t>(i)] = '0';
      --i;
    }
    if (i < 0) {
      // The carry ran through all kept digits, or none were kept. 9.996 to two decimals goes from
      // "999" to "000", then to "1000" with exp 2; stripping zeros leaves "1", which is 10.
      d.digits.insert(d.digits.begin(), '1');
      ++d.exp;
    } else {
      ++d.digits[static_cast<size_t>(i)];
    }
  }
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  if (d.digits.empty()) d.exp = 0;
}

}  // namespace

// Gives the shortest plain form of the value at 15 significant digits, without thousand
// separators. Text made this way does not bring back the exact double in general, since that can
// take 17 digits. Not-a-number and the infinities give words that TryStrToFloat rejects.
std::string FloatToStr(double v) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
  Decimal d = ToDecimal15(v);
  if (d.digits.empty()) return "0";
  std::string r;
  if (v < 0) r += '-';
  const char sep = FormatSettings.DecimalSeparator;
  // Plain notation runs from 0.0001 (exp -3) up to 15 integer digits. 0.00001 has exp -4 and
  // prints as "1E-5"; 10^15 has exp 16 and prints as "1E15".
  if (d.exp > 15 || d.exp < -3) {
    // Scientific: "1.5E20", "1E-5".
    r += d.digits[0];
    if (d.digits.size() > 1) {
      r += sep;
      r.append(d.digits, 1, std::string::npos);
    }
    r += 'E';
    // The record has its point before the first digit and the printed form has it after that
    // digit, so the exponent drops by one.
    const int e = d.exp - 1;
    if (e < 0) r += '-';
    r += std::to_string(std::abs(e));
    return r;
  }
  if (d.exp <= 0) {
    r += '0';
    r += sep;
    // A non-positive exp is the number of zeros behind the point: 0.05 has exp -1, giving "0."
    // then "0" then "5".
    r.append(static_cast<size_t>(-d.exp), '0');
    r += d.digits;
    return r;
  }
  const size_t ip = static_cast<size_t>(d.exp);
  // Fewer digits than integer places means trailing zeros were stripped; 1200 is held as "12" with
  // exp 4 and gets two zeros back.
  if (d.digits.size() <= ip) {
    r += d.digits;
    r.append(ip - d.digits.size(), '0');
  } else {
    r.append(d.digits, 0, ip);
    r += sep;
    r.append(d.digits, ip, std::string::npos);
  }
  return r;
}

namespace {

// One section of a picture format, scanned.
struct Picture {
  int intPlaces = 0;      // '0'/'#' before the decimal point
  int intRequired = 0;    // from the first '0' before the point
  int decPlaces = 0;      // '0'/'#' after the point
  int decRequired = 0;    // up to the last '0' after the point
  bool hasPoint = false;
  bool thousands = false;
  bool scientific = false;
  bool expSignAlways = false;  // "E+" rather than "E-"
  int expDigits = 0;
};

// Counts the placeholders of one section before anything is printed, because rounding, padding and
// right alignment need the totals. Quoted text is passed over, as in SplitSections and Render; the
// three must agree on quoting, or counts and output would drift apart.
Picture ScanPicture(std::string_view f) {
  Picture p;
  int firstZero = -1;
  for (size_t i = 0; i < f.size(); ++i) {
    const char c = f[i];
    if (c == '\'' || c == '"') {
      const size_t close = f.find(c, i + 1);
      i = close == std::string_view::npos ? f.size() : close;
    } else if (p.scientific) {
      // after the exponent marker, only its digits count
      if (c == '0' || c == '#') ++p.expDigits;
      else break;
    } else if (c == '0' || c == '#') {
      if (p.hasPoint) {
        ++p.decPlaces;
        // Overwrites the count at each '0', so the last one wins: ".0#0#" requires three decimals
        // and allows four.
        if (c == '0') p.decRequired = p.decPlaces;
      } else {
        if (c == '0' && firstZero < 0) firstZero = p.intPlaces;
        ++p.intPlaces;
      }
    } else if (c == '.') {
      p.hasPoint = true;
    } else if (c == ',') {
      // A comma anywhere outside quotes and before an exponent turns grouping on; its place does
      // not matter, and Render prints nothing for it.
      p.thousands = true;
    } else if ((c == 'E' || c == 'e') && i + 1 < f.size() && (f[i + 1] == '+' || f[i + 1] == '-')) {
      p.scientific = true;
      p.expSignAlways = f[i + 1] == '+';
      ++i;
    }
  }
  // From the first '0' on, later '#' places are required too: "#,##0" has 4 places with the first
  // zero at index 3 and needs one digit, while "0###" needs four.
  p.intRequired = firstZero < 0 ? 0 : p.intPlaces - firstZero;
  return p;
}

// Splits a picture into its ';' sections (quoted text may hold ';').
std::vector<std::string_view> SplitSections(std::string_view f) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (size_t i = 0; i < f.size(); ++i) {
    const char c = f[i];
    if (c == '\'' || c == '"') {
      const size_t close = f.find(c, i + 1);
      // An unclosed quote runs to the end of the picture, so a ';' behind it does not split.
      i = close == std::string_view::npos ? f.size() - 1 : close;
    } else if (c == ';') {
      out.push_back(f.substr(start, i - start));
      start = i + 1;
    }
  }
  // Adds the last section even when it is empty, so the result has at least one element and
  // FormatFloat may read the first without a check.
  out.push_back(f.substr(start));
  return out;
}

// Walks the picture and swaps placeholders for digits that FormatFloat has already rounded and
// padded; no rounding happens here. Quoted text and other characters are copied as they stand. The
// Picture passed in must come from scanning this same section, since placeholders are matched to
// digits by their counts.
std::string Render(std::string_view f, const Picture& p, const std::string& intDigits, const std::string& decDigits,
                   const std::string& expText) {
  std::string r;
  const int nInt = static_cast<int>(intDigits.size());
  int intSeen = 0, decSeen = 0;
  bool inExp = false, expDone = false, pointSeen = false, intShown = false;
  auto emitIntDigit = [&](int posFromLeft) {
    // posFromLeft indexes into intDigits; group separators after each digit whose place is a
    // multiple of three (counted from the right).
    const char d = intDigits[static_cast<size_t>(posFromLeft)];
    r += d;
    // For "1234567" the digit 1 has place 6 and 4 has place 3, so both are followed by a
    // separator: "1,234,567". The last digit has place 0 and gets none. A zero character as
    // separator switches grouping off.
    const int place = nInt - 1 - posFromLeft;
    if (p.thousands && place > 0 && place % 3 == 0 && FormatSettings.ThousandSeparator) r += FormatSettings.ThousandSeparator;
  };
  for (size_t i = 0; i < f.size(); ++i) {
    const char c = f[i];
    if (c == '\'' || c == '"') {
      const size_t close = f.find(c, i + 1);
      const size_t end = close == std::string_view::npos ? f.size() : close;
      r.append(f.substr(i + 1, end - i - 1));
      i = end;
      continue;
    }
    if (inExp) {
      if (c == '0' || c == '#') {
        // The whole exponent text appears at its first placeholder and the others are swallowed,
        // since FormatFloat has already padded it.
        if (!expDone) {
          r += expText;
          expDone = true;
        }
        continue;
      }
      inExp = false;
    }
    if (c == '0' || c == '#') {
      if (!p.hasPoint || intSeen < p.intPlaces) {
        // integer placeholder k of intPlaces, aligned from the right with the digits
        const int k = intSeen++;
        // With 5 digits and one placeholder the offset is 4: the first placeholder prints digits 0
        // to 3 and then its own. With 2 digits and 4 placeholders it is -2, so the first two print
        // nothing.
        const int offset = nInt - p.intPlaces;  // digits beyond the placeholders go at the first
        if (k == 0)
          for (int j = 0; j < offset; ++j) emitIntDigit(j);
        const int idx = offset + k;
        if (idx >= 0) emitIntDigit(idx);
      } else {
        if (p.intPlaces == 0 && !intShown) {
          // No integer placeholders (".00"): the integer digits stand before the point.
          for (int j = 0; j < nInt; ++j) emitIntDigit(j);
          intShown = true;
        }
        const int k = decSeen++;
        if (k < static_cast<int>(decDigits.size())) r += decDigits[static_cast<size_t>(k)];
      }
      continue;
    }
    if (c == '.') {
      if (!pointSeen && p.intPlaces == 0 && !intShown) {
        // A picture like ".00" has no integer placeholder to carry the integer digits, so they go
        // out just before the point; 12.5 becomes "12.50".
        for (int j = 0; j < nInt; ++j) emitIntDigit(j);
        intShown = true;
      }
      // The separator appears only when decimals follow, so "0.##" prints 5 as "5" and not as
      // "5.".
      if (!pointSeen && !decDigits.empty()) r += FormatSettings.DecimalSeparator;
      pointSeen = true;
      continue;
    }
    if (c == ',') continue;
    if ((c == 'E' || c == 'e') && p.scientific && i + 1 < f.size() && (f[i + 1] == '+' || f[i + 1] == '-') && !expDone) {
      r += c;
      ++i;
      inExp = true;
      continue;
    }
    r += c;
  }
  // A picture may end right after "E+" with no digit places; the exponent is still printed,
  // without padding.
  if (inExp && !expDone) r += expText;
  return r;
}

}  // namespace

// Sections are divided by ';' for positive, negative and zero values. An empty picture, an
// infinity or not-a-number falls back to FloatToStr. The chosen section is scanned, the decimal
// rounded to its places, digit strings padded to the required counts, and Render puts them into
// the picture. The sign is added last, unless the section is expected to show it itself.
std::string FormatFloat(std::string_view format, double v) {
  if (format.empty() || !std::isfinite(v)) return FloatToStr(v);
  const std::vector<std::string_view> sections = SplitSections(format);
  std::string_view sec = sections[0];
  bool ownSign = false;  // the section shows the sign itself (negative section)
  // A missing or empty negative section falls back to the first one, and then the minus sign is
  // added at the end.
  if (v < 0 && sections.size() > 1 && !sections[1].empty()) {
    sec = sections[1];
    ownSign = true;
  }
  Picture p = ScanPicture(sec);
  Decimal d = ToDecimal15(v);

  std::string intDigits, decDigits, expText;
  if (p.scientific) {
    const int intPlaces = std::max(1, p.intPlaces);
    int exp10 = 0;
    if (!d.digits.empty()) {
      // mantissa with intPlaces digits before the point
      exp10 = d.exp - intPlaces;
      d.exp = intPlaces;
      RoundDecimal(d, p.decPlaces);
      if (d.exp > intPlaces) {  // rounding carried into a new digit
        // Rounding 9.996 to two decimals gives 10 with exp 2; putting the point back to one place
        // and raising the exponent yields "1.00E+1" rather than "10.00E+0".
        ++exp10;
        d.exp = intPlaces;
      }
    }
    for (int i = 0; i < intPlaces; ++i)
      intDigits += i < static_cast<int>(d.digits.size()) && !d.digits.empty() ? d.digits[static_cast<size_t>(i)] : '0';
    if (d.digits.empty()) intDigits = std::string(static_cast<size_t>(intPlaces), '0');
    for (int i = intPlaces; i < static_cast<int>(d.digits.size()); ++i) decDigits += d.digits[static_cast<size_t>(i)];
    while (static_cast<int>(decDigits.size()) < p.decRequired) decDigits += '0';
    std::string e = std::to_string(std::abs(exp10));
    while (static_cast<int>(e.size()) < p.expDigits) e.insert(e.begin(), '0');
    expText = (exp10 < 0 ? "-" : (p.expSignAlways ? "+" : "")) + e;
    if (intDigits.find_first_not_of('0') == std::string::npos && decDigits.find_first_not_of('0') == std::string::npos)
      v = 0;
  } else {
    RoundDecimal(d, p.decPlaces);
    // The zero section is chosen after rounding, so 0.001 under a two-decimal picture counts as
    // zero. The new section has its own places, hence the second scan.
    if (d.digits.empty() && sections.size() > 2 && !sections[2].empty()) {
      sec = sections[2];
      p = ScanPicture(sec);
      ownSign = true;
    }
    if (!d.digits.empty()) {
      for (int i = 0; i < d.exp; ++i) intDigits += i < static_cast<int>(d.digits.size()) ? d.digits[static_cast<size_t>(i)] : '0';
      for (int i = std::max(0, d.exp); i < static_cast<int>(d.digits.size()); ++i) decDigits += d.digits[static_cast<size_t>(i)];
      // Digits that begin below the first decimal need their zeros back: 0.05 has exp -1, and "5"
      // becomes "05".
      if (d.exp < 0) decDigits.insert(0, static_cast<size_t>(-d.exp), '0');
    }
    while (static_cast<int>(intDigits.size()) < p.intRequired) intDigits.insert(intDigits.begin(), '0');
    while (static_cast<int>(decDigits.size()) < p.decRequired) decDigits += '0';
    if (!p.hasPoint) decDigits.clear();
    if (d.digits.empty()) v = 0;  // nothing left after rounding: no sign
  }
  std::string body = Render(sec, p, intDigits, decDigits, expText);
  if (v < 0 && !ownSign) body.insert(body.begin(), '-');
  return body;
}

// Formats into a stack buffer first and allocates an exact string only if the text does not fit.
// The arguments are walked through a copy, because vsnprintf uses up the list it is given and the
// long case needs it again. A formatting error gives empty text.
std::string FormatV(const char* fmt, va_list ap) {
  va_list copy;
  va_copy(copy, ap);
  char buf[256];
  const int n = std::vsnprintf(buf, sizeof buf, fmt, copy);
  va_end(copy);
  if (n < 0) return {};
  if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
  // One byte more than the text, because vsnprintf also writes a terminating zero; the resize
  // below takes it off again.
  std::string r(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(r.data(), r.size(), fmt, ap);
  r.resize(static_cast<size_t>(n));
  return r;
}

std::string Format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string r = FormatV(fmt, ap);
  va_end(ap);
  return r;
}

std::string BoolToStr(bool b, bool useBoolStrs) {
  if (useBoolStrs) return b ? "True" : "False";
  return b ? "-1" : "0";
}

// --- Dates and times --------------------------------------------------------------------------

namespace {

constexpr int64_t kMsPerDay = 86400000;
constexpr int64_t kUnixDateDelta = 25569;  // days from 1899-12-30 to 1970-01-01

// Centuries are leap years only when divisible by 400: 1900 is not, 2000 is.
bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Counts years from March, so January and February belong to the year before. The leap day then
  // comes last in the year and shifts no other month.
  y -= m <= 2;
  // An era is 400 years, after which the calendar repeats, at 146097 days. The adjustment makes
  // the division round down for negative years, so yoe stays within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // The subtraction moves day zero to 1970-01-01. That date gives year 1969, era 4, yoe 369, doy
  // 306 and doe 135080; 4 * 146097 + 135080 is 719468, so the result is 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days counted so far before dividing by 365, which gives the year within the
  // era without a loop.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Month index with March as 0; the lines below turn it back into January-based months and move
  // January and February into the next calendar year.
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

// A date-time as milliseconds on a straight time line from 1899-12-30 00:00. The date-time
// value keeps the time of day as the absolute fraction, also before 1899-12-30 (-1.25 is
// 1899-12-29 06:00), so the day and the time are taken apart before they are combined.
int64_t ToMs(TDateTime dt) {
  if (!std::isfinite(dt)) return 0;
  dt = std::clamp(dt, -1e9, 1e9);
  const double day = std::trunc(dt);
  const double frac = std::fabs(dt - day);
  return static_cast<int64_t>(day) * kMsPerDay + std::llround(frac * kMsPerDay);
}

TDateTime FromMs(int64_t ms) {
  int64_t day = ms / kMsPerDay;
  int64_t rem = ms % kMsPerDay;
  // C++ division rounds toward zero, so a negative remainder must borrow a day. For -64800000, day
  // 0 becomes -1 and rem becomes 21600000.
  if (rem < 0) {
    rem += kMsPerDay;
    --day;
  }
  const double frac = static_cast<double>(rem) / kMsPerDay;
  // Before day zero the fraction is subtracted, to match how ToMs reads it: day -1 at 06:00 is
  // -1.25, not -0.75.
  return day >= 0 ? static_cast<double>(day) + frac : static_cast<double>(day) - frac;
}

// Day number (days since 1899-12-30) and the time of day in ms of a date-time value.
void SplitMs(TDateTime dt, int64_t& day, int64_t& msOfDay) {
  const int64_t ms = ToMs(dt);
  day = ms / kMsPerDay;
  msOfDay = ms % kMsPerDay;
  if (msOfDay < 0) {
    msOfDay += kMsPerDay;
    --day;
  }
}

// Takes the system clock in local time, cut to whole milliseconds. The result carries no time
// zone, so differences between two readings include a change to or from summer time.
TDateTime LocalNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm lt{};
  const time_t secs = ts.tv_sec;
  localtime_r(&secs, &lt);
  const int64_t days = DaysFromCivil(lt.tm_year + 1900, static_cast<unsigned>(lt.tm_mon + 1), static_cast<unsigned>(lt.tm_mday)) + kUnixDateDelta;
  // Seconds are held at 59 because tm_sec may be 60 for a leap second, which would run over into
  // the next minute.
  const int64_t ms = days * kMsPerDay + (lt.tm_hour * 3600 + lt.tm_min * 60 + std::min(lt.tm_sec, 59)) * 1000LL + ts.tv_nsec / 1000000;
  return FromMs(ms);
}

}  // namespace

TDateTime Now() { return LocalNow(); }
TDateTime Date() { return std::floor(LocalNow()); }
TDateTime Time() {
  const TDateTime n = LocalNow();
  return n - std::floor(n);
}

bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
  // The month is checked before DaysInMonth is reached, as that function uses it as an array
  // index.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
  out = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + kUnixDateDelta);
  return true;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& out) {
  // Hour 24 and second 60 are refused, so the result stays below one full day.
  if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999) return false;
  out = static_cast<double>(((hour * 60 + min) * 60 + sec) * 1000LL + msec) / kMsPerDay;
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime r;
  if (!TryEncodeDate(year, month, day, r)) throw EConvertError("Invalid argument to date encode");
  return r;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
  TDateTime r;
  if (!TryEncodeTime(hour, min, sec, msec, r)) throw EConvertError("Invalid argument to time encode");
  return r;
}

// Splits through rounded milliseconds, as DecodeTime does, so both agree on the day even when a
// value lies a hair before midnight. Truncating the double here instead could pair yesterday's
// date with 00:00.
void DecodeDate(TDateTime dt, int& year, int& month, int& day) {
  int64_t d, ms;
  SplitMs(dt, d, ms);
  CivilFromDays(d - kUnixDateDelta, year, month, day);
}

void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec) {
  int64_t d, ms;
  SplitMs(dt, d, ms);
  hour = static_cast<int>(ms / 3600000);
  min = static_cast<int>(ms / 60000 % 60);
  sec = static_cast<int>(ms / 1000 % 60);
  msec = static_cast<int>(ms % 1000);
}

// Sunday is 1 and Saturday 7. Adding 7 after the first remainder keeps days before the starting
// date positive; day 0 gives 6 and then 7.
int DayOfWeek(TDateTime dt) {
  int64_t d, ms;
  SplitMs(dt, d, ms);
  // Day 0 (1899-12-30) was a Saturday.
  return static_cast<int>(((d + 6) % 7 + 7) % 7) + 1;
}

// Goes through the straight time line because adding to the double goes wrong across day zero:
// -1.25 plus 2 days is 1.25 here, with the time still 06:00. The result is rounded to the
// millisecond.
TDateTime IncDay(TDateTime dt, int days) { return FromMs(ToMs(dt) + static_cast<int64_t>(days) * kMsPerDay); }

// Counts complete 24-hour spans, not calendar days, and ignores the order of the arguments: from
// 23:00 to 01:00 the next day is 0.
int64_t DaysBetween(TDateTime a, TDateTime b) {
  const int64_t d = ToMs(a) - ToMs(b);
  return (d < 0 ? -d : d) / kMsPerDay;
}

int64_t MinutesBetween(TDateTime a, TDateTime b) {
  const int64_t d = ToMs(a) - ToMs(b);
  return (d < 0 ? -d : d) / 60000;
}

int64_t SecondsBetween(TDateTime a, TDateTime b) {
  const int64_t d = ToMs(a) - ToMs(b);
  return (d < 0 ? -d : d) / 1000;
}

// No time zone is applied: the value is taken as it stands, so a local time must be converted
// first if true Unix time is wanted.
int64_t DateTimeToUnix(TDateTime dt) {
  const int64_t ms = ToMs(dt) - kUnixDateDelta * kMsPerDay;
  // nearest second, halves away from zero
  return ms >= 0 ? (ms + 500) / 1000 : -((-ms + 500) / 1000);
}

TDateTime UnixToDateTime(int64_t seconds) {
  // Limits the input so that the addition and the multiplication by 1000 cannot overflow 64 bits.
  seconds = std::clamp<int64_t>(seconds, -int64_t{1} << 40, int64_t{1} << 40);
  return FromMs((seconds + kUnixDateDelta * 86400) * 1000);
}

namespace {

const char* const kShortMonth[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kLongMonth[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};
const char* const kShortDay[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kLongDay[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Pads with zeros up to width but does not cut longer numbers, so one letter in a pattern means
// "as many digits as needed".
void AppendNumber(std::string& r, int v, int width) {
  std::string n = std::to_string(v);
  if (static_cast<int>(n.size()) < width) r.append(static_cast<size_t>(width) - n.size(), '0');
  r += n;
}

// Tests the length before taking the piece, so a word running past the end is no match.
bool MatchNoCase(std::string_view f, size_t i, std::string_view word) {
  return i + word.size() <= f.size() && CompareText(f.substr(i, word.size()), word) == 0;
}

// Whether an am/pm marker follows in the format (outside quotes): the hour then uses 12 hours.
bool HasAmPmAhead(std::string_view f, size_t from) {
  char quote = 0;
  for (size_t i = from; i < f.size(); ++i) {
    const char c = f[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (MatchNoCase(f, i, "am/pm") || MatchNoCase(f, i, "a/p") || MatchNoCase(f, i, "ampm")) {
      return true;
    }
  }
  return false;
}

// Reads the pattern in runs of the same letter and appends the result to r. Codes that stand for a
// whole stored pattern call this function again, and the level limit ends the recursion if such a
// pattern refers to itself; what lies deeper adds nothing.
void AppendFormat(std::string& r, std::string_view f, TDateTime dt, int level) {
  if (level > 2) return;
  int year, month, day, hour, min, sec, msec;
  DecodeDate(dt, year, month, day);
  DecodeTime(dt, hour, min, sec, msec);
  const int dow = DayOfWeek(dt) - 1;
  char lastToken = ' ';
  bool use12 = false;
  size_t i = 0;
  while (i < f.size()) {
    const char starter = f[i];
    char token = UpperAscii(starter);
    if (token >= 'A' && token <= 'Z') {
      // An M run means minutes when the last letter code was an hour, as in "hh:mm". The token is
      // stored as N, so a further M run is a month again. Separators and quoted text do not
      // disturb this.
      if (token == 'M' && (lastToken == 'H')) token = 'N';
      lastToken = token;
    }
    size_t count = 1;
    auto takeCount = [&] {
      count = 1;
      while (i + count < f.size() && f[i + count] == starter) ++count;
      i += count;
    };
    switch (token) {
      case 'Y':
        takeCount();
        if (count <= 2) AppendNumber(r, year % 100, 2);
        else AppendNumber(r, year, 4);
        break;
      case 'M':
        takeCount();
        if (count <= 2) AppendNumber(r, month, static_cast<int>(count));
        else if (count == 3) r += kShortMonth[month - 1];
        else r += kLongMonth[month - 1];
        break;
      case 'D':
        takeCount();
        if (count <= 2) AppendNumber(r, day, static_cast<int>(count));
        else if (count == 3) r += kShortDay[dow];
        else if (count == 4) r += kLongDay[dow];
        else if (count == 5) AppendFormat(r, FormatSettings.ShortDateFormat, dt, level + 1);
        else AppendFormat(r, FormatSettings.LongDateFormat, dt, level + 1);
        break;
      case 'H': {
        takeCount();
        // Looks ahead from behind the hour because the am/pm marker usually follows it, and the
        // hour must be known before it is printed.
        use12 = HasAmPmAhead(f, i);
        int h = hour;
        if (use12) {
          h %= 12;
          // On a 12-hour clock both midnight and noon read 12, while the remainder gives 0.
          if (h == 0) h = 12;
        }
        AppendNumber(r, h, count > 2 ? 2 : static_cast<int>(count));
        break;
      }
      case 'N':
        takeCount();
        AppendNumber(r, min, count > 2 ? 2 : static_cast<int>(count));
        break;
      case 'S':
        takeCount();
        AppendNumber(r, sec, count > 2 ? 2 : static_cast<int>(count));
        break;
      case 'Z':
        takeCount();
        // Z pads without scaling: 7 milliseconds are "7" with one letter and "007" with three.
        AppendNumber(r, msec, count > 3 ? 3 : static_cast<int>(count));
        break;
      case 'T':
        takeCount();
        AppendFormat(r, count == 1 ? FormatSettings.ShortTimeFormat : FormatSettings.LongTimeFormat, dt, level + 1);
        break;
      case 'C':
        takeCount();
        AppendFormat(r, FormatSettings.ShortDateFormat, dt, level + 1);
        // At exactly midnight the date stands alone, so a pure date does not print a row of zeros.
        if (hour || min || sec || msec) {
          r += ' ';
          AppendFormat(r, FormatSettings.LongTimeFormat, dt, level + 1);
        }
        break;
      case 'A': {
        const bool pm = hour >= 12;
        if (MatchNoCase(f, i, "am/pm")) {
          // the case of the marker as written
          const std::string_view w = f.substr(pm ? i + 3 : i, 2);
          r += w;
          i += 5;
        } else if (MatchNoCase(f, i, "a/p")) {
          r += f[pm ? i + 2 : i];
          i += 3;
        } else if (MatchNoCase(f, i, "ampm")) {
          r += pm ? "PM" : "AM";
          i += 4;
        } else {
          // An A that begins no marker is ordinary text and is copied.
          r += starter;
          ++i;
        }
        break;
      }
      case '/':
        // A slash or colon in a pattern is a placeholder for the configured separator; quoting it
        // in the pattern gives the literal character.
        r += FormatSettings.DateSeparator;
        ++i;
        break;
      case ':':
        r += FormatSettings.TimeSeparator;
        ++i;
        break;
      case '\'':
      case '"': {
        const size_t close = f.find(starter, i + 1);
        const size_t end = close == std::string_view::npos ? f.size() : close;
        r.append(f.substr(i + 1, end - i - 1));
        // Steps over the closing quote. An unclosed quote takes the rest of the pattern, and i
        // then lies past the end, which stops the loop.
        i = end + 1;
        break;
      }
      default:
        r += starter;
        ++i;
        break;
    }
  }
  (void)use12;
}

}  // namespace

std::string FormatDateTime(std::string_view format, TDateTime dt) {
  std::string r;
  // An empty pattern means "c", the short date with the time when there is one.
  AppendFormat(r, format.empty() ? std::string_view("c") : format, dt, 0);
  return r;
}

std::string DateToStr(TDateTime dt) { return FormatDateTime(FormatSettings.ShortDateFormat, dt); }
std::string DateTimeToStr(TDateTime dt) { return FormatDateTime("c", dt); }
std::string TimeToStr(TDateTime dt) { return FormatDateTime(FormatSettings.LongTimeFormat, dt); }

namespace {

// A small reader over the text being converted.
struct Scanner {
  std::string_view s;
  size_t i = 0;
  void SkipBlanks() {
    while (i < s.size() && s[i] == ' ') ++i;
  }
  bool AtEnd() const { return i >= s.size(); }
  // Reads at most nine digits, which fit an int; a tenth makes it fail instead of overflowing. The
  // digit count goes back too, because date and time parsing treat "5" and "05" differently from
  // longer forms. On failure the position may already have moved.
  bool Number(int& v, int& digits) {
    digits = 0;
    int64_t n = 0;
    while (i < s.size() && IsDigit(s[i]) && digits < 9) {
      n = n * 10 + (s[i] - '0');
      ++i;
      ++digits;
    }
    if (digits == 0 || (i < s.size() && IsDigit(s[i]))) return false;
    v = static_cast<int>(n);
    return true;
  }
  bool Char(char c) {
    if (i < s.size() && s[i] == c) {
      ++i;
      return true;
    }
    return false;
  }
};

// The order of year, month and day in the short date format: "YMD", "MDY" or "DMY".
std::string DateOrder() {
  std::string order;
  const std::string& f = FormatSettings.ShortDateFormat;
  char quote = 0;
  for (char c : f) {
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      continue;
    }
    const char u = UpperAscii(c);
    if ((u == 'Y' || u == 'M' || u == 'D') && order.find(u) == std::string::npos) order += u;
  }
  if (order.size() != 3) order = "YMD";
  return order;
}

int CurrentYear() {
  int y, m, d;
  DecodeDate(Now(), y, m, d);
  return y;
}

// Reads two or three numbers joined by the date separator and assigns them by DateOrder. With two,
// the year is the current one, so 29 February is accepted only in a leap year. It stops behind the
// date and leaves the rest to the caller.
bool ScanDate(Scanner& sc, TDateTime& out) {
  sc.SkipBlanks();
  int n[3], dg[3];
  int count = 0;
  for (; count < 3; ++count) {
    if (count > 0 && !sc.Char(FormatSettings.DateSeparator)) break;
    if (!sc.Number(n[count], dg[count])) return false;
  }
  if (count < 2) return false;
  const std::string order = DateOrder();
  int y = 0, m = 0, d = 0;
  bool yearGiven = count == 3;
  if (yearGiven) {
    for (int k = 0; k < 3; ++k) {
      if (order[static_cast<size_t>(k)] == 'Y') {
        y = n[k];
        if (dg[k] <= 2) {
          // Two-digit years fall within 50 years of now.
          const int window = CurrentYear() - 50;
          // Takes the century of the window's first year, then moves on by 100 if that is too
          // early. If the current year were 2024, the window would start at 1974: 80 becomes 1980,
          // while 30 becomes 1930 and then 2030.
          y += window / 100 * 100;
          if (y < window) y += 100;
        }
      } else if (order[static_cast<size_t>(k)] == 'M') {
        m = n[k];
      } else {
        d = n[k];
      }
    }
  } else {
    y = CurrentYear();
    std::string md;
    for (char c : order)
      if (c != 'Y') md += c;
    // Removing Y leaves "MD" or "DM", which tells which of the two numbers is the month.
    m = md[0] == 'M' ? n[0] : n[1];
    d = md[0] == 'M' ? n[1] : n[0];
  }
  return TryEncodeDate(y, m, d, out);
}

// Needs hours and minutes; seconds and a fraction of up to three digits are optional. Ranges are
// left to TryEncodeTime at the end, once an am/pm marker has been applied.
bool ScanTime(Scanner& sc, TDateTime& out) {
  sc.SkipBlanks();
  int h, m = 0, s = 0, ms = 0, dg;
  if (!sc.Number(h, dg)) return false;
  if (!sc.Char(FormatSettings.TimeSeparator)) return false;
  if (!sc.Number(m, dg)) return false;
  if (sc.Char(FormatSettings.TimeSeparator)) {
    if (!sc.Number(s, dg)) return false;
    if (sc.Char(FormatSettings.DecimalSeparator)) {
      if (!sc.Number(ms, dg) || dg > 3) return false;
      while (dg++ < 3) ms *= 10;
    }
  }
  sc.SkipBlanks();
  if (sc.i + 2 <= sc.s.size()) {
    const std::string_view w = sc.s.substr(sc.i, 2);
    const bool am = CompareText(w, "am") == 0, pm = CompareText(w, "pm") == 0;
    if (am || pm) {
      // With a marker the hour must be 1 to 12. The remainder turns 12 into 0 before 12 is added
      // for pm, so 12 am is hour 0 and 12 pm is hour 12.
      if (h < 1 || h > 12) return false;
      h %= 12;
      if (pm) h += 12;
      sc.i += 2;
    }
  }
  return TryEncodeTime(h, m, s, ms, out);
}

}  // namespace

bool TryStrToDate(std::string_view s, TDateTime& out) {
  Scanner sc{s};
  TDateTime d;
  if (!ScanDate(sc, d)) return false;
  sc.SkipBlanks();
  // Left-over text fails the conversion, so a date followed by a time is refused here and belongs
  // to TryStrToDateTime.
  if (!sc.AtEnd()) return false;
  out = d;
  return true;
}

bool TryStrToTime(std::string_view s, TDateTime& out) {
  Scanner sc{s};
  TDateTime t;
  if (!ScanTime(sc, t)) return false;
  sc.SkipBlanks();
  if (!sc.AtEnd()) return false;
  out = t;
  return true;
}

// Accepts a date, a date with a time, or a time alone. Once a valid date was read, a bad rest
// fails the whole text.
bool TryStrToDateTime(std::string_view s, TDateTime& out) {
  Scanner sc{s};
  TDateTime d;
  if (ScanDate(sc, d)) {
    sc.SkipBlanks();
    if (sc.AtEnd()) {
      out = d;
      return true;
    }
    TDateTime t;
    if (!ScanTime(sc, t)) return false;
    sc.SkipBlanks();
    if (!sc.AtEnd()) return false;
    out = d + t;
    return true;
  }
  // Starts again from the beginning of s, because the failed date attempt has already moved its
  // scanner; "10:30" loses its first number that way. The result then has day 0.
  return TryStrToTime(s, out);
}

TDateTime StrToDateTime(std::string_view s) {
  TDateTime r;
  if (!TryStrToDateTime(s, r)) throw EConvertError("'" + std::string(s) + "' is not a valid date and time");
  return r;
}

TDateTime StrToDateTimeDef(std::string_view s, TDateTime def) {
  TDateTime r;
  return TryStrToDateTime(s, r) ? r : def;
}

TDateTime StrToDate(std::string_view s) {
  TDateTime r;
  if (!TryStrToDate(s, r)) throw EConvertError("'" + std::string(s) + "' is not a valid date");
  return r;
}

TDateTime StrToTime(std::string_view s) {
  TDateTime r;
  if (!TryStrToTime(s, r)) throw EConvertError("'" + std::string(s) + "' is not a valid time");
  return r;
}

// --- File names -----------------------------------------------------------------------------

std::string ExtractFileName(std::string_view path) {
  const size_t p = path.rfind(PathDelim);
  // A path ending in the delimiter gives an empty name.
  return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

std::string ExtractFilePath(std::string_view path) {
  const size_t p = path.rfind(PathDelim);
  // Keeps the trailing delimiter, so this and ExtractFileName join back into the original path;
  // ExtractFileDir drops it.
  return p == std::string_view::npos ? std::string() : std::string(path.substr(0, p + 1));
}

std::string ExtractFileDir(std::string_view path) {
  const size_t p = path.rfind(PathDelim);
  if (p == std::string_view::npos) return {};
  if (p == 0) return "/";  // the root keeps its delimiter
  return std::string(path.substr(0, p));
}

std::string ExtractFileExt(std::string_view path) {
  // Looks for whichever of the two characters comes last, so a dot in a folder name does not
  // count: "dir.d/file" has no extension. The result includes its dot, and "a.tar.gz" gives ".gz".
  const size_t p = path.find_last_of(".\x2F");
  if (p == std::string_view::npos || path[p] != '.') return {};
  return std::string(path.substr(p));
}

std::string ChangeFileExt(std::string_view path, std::string_view ext) {
  const size_t p = path.find_last_of(".\x2F");
  // Cuts at the same dot that ExtractFileExt finds. The new extension is appended as given, so it
  // must bring its own dot; an empty one removes the old extension.
  std::string r(p != std::string_view::npos && path[p] == '.' ? path.substr(0, p) : path);
  r += ext;
  return r;
}

std::string IncludeTrailingPathDelimiter(std::string_view path) {
  std::string r(path);
  // An empty path becomes the delimiter alone, which is the root rather than the current folder.
  if (r.empty() || r.back() != PathDelim) r += PathDelim;
  return r;
}

std::string ExcludeTrailingPathDelimiter(std::string_view path) {
  std::string r(path);
  // "/" stays the root rather than turning into "" (the current folder).
  if (r.size() > 1 && r.back() == PathDelim) r.pop_back();
  return r;
}
