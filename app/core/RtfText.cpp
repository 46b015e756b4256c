#include "app/core/RtfText.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Strings.h"

namespace {

// The outermost entry counts too, so 255 braces can be open; the next one ends the reading, and
// the text gathered so far is returned.
constexpr int kMaxDepth = 256;

// Destinations whose contents are not text.
bool SkippedDestination(std::string_view word) {
  static const char* const kSkipped[] = {"fonttbl", "colortbl", "stylesheet", "info",     "pict",
                                         "object",  "fldinst",  "header",     "footer",   "listtable",
                                         "listoverridetable",   "rsidtbl",    "generator", "themedata",
                                         "datastore", "latentstyles", "xmlnstbl", "filetbl"};
  for (const char* s : kSkipped)
    if (word == s) return true;
  return false;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string RtfPlainText(std::string_view rtf, size_t maxBytes) {
  if (rtf.substr(0, 5) != "{\\rtf") return std::string(rtf.substr(0, maxBytes));
  std::string out;
  // Per open group: whether its text is skipped, and how many characters follow a \uN.
  struct TGroup {
    bool Skip = false;
    int UnicodeSkip = 1;
  };
  // This entry exists before the first brace and is never popped, so groups.back() is valid
  // throughout.
  std::vector<TGroup> groups{TGroup{}};
  int pendingSkip = 0;  // fallback characters still to drop after a \uN
  size_t i = 0;
  const size_t n = rtf.size();
  bool full = false;  // the bound was reached: nothing more is read
  auto emit = [&](std::string_view text) {
    if (groups.back().Skip || full) return;
    const size_t room = maxBytes - out.size();
    // A text that just fills the room also ends the reading: with 3 bytes left, a 3-byte text
    // already sets full.
    if (text.size() >= room) {
      full = true;
      out.append(text.substr(0, Utf8CutLength(text, room)));
      return;
    }
    out.append(text);
  };
  // A byte of the document's code page (Windows-1252, the default of RTF) as UTF-8.
  auto emitByte = [&](char byte) {
    if (static_cast<unsigned char>(byte) < 0x80) emit(std::string_view(&byte, 1));
    else emit(ToUtf8(std::string_view(&byte, 1), "CP1252"));
  };
  while (i < n && !full) {
    const char c = rtf[i];
    if (c == '{') {
      ++i;
      if (groups.size() >= kMaxDepth) break;
      // The copy hands Skip down: in {\fonttbl{\f0 Arial;}} the inner group is skipped as well.
      groups.push_back(groups.back());
      // A brace ends the run of fallback characters, so none are dropped beyond it.
      pendingSkip = 0;
      continue;
    }
    if (c == '}') {
      ++i;
      // A surplus closing brace is ignored.
      if (groups.size() > 1) groups.pop_back();
      pendingSkip = 0;
      continue;
    }
    // Bare line ends are only the file's layout in RTF; they neither give text nor count as
    // fallback characters.
    if (c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    if (c != '\\') {
      ++i;
      if (pendingSkip > 0) {
        --pendingSkip;
        continue;
      }
      emitByte(c);
      continue;
    }
    // A control symbol or word.
    ++i;
    if (i >= n) break;
    const char s = rtf[i];
    if (!std::isalpha(static_cast<unsigned char>(s))) {
      ++i;
      if (s == '\'') {
        const int hi = i < n ? HexValue(rtf[i]) : -1;
        const int lo = i + 1 < n ? HexValue(rtf[i + 1]) : -1;
        // Without two hex digits only the \' is dropped, and what follows is read as ordinary
        // text.
        if (hi < 0 || lo < 0) continue;
        i += 2;
        if (pendingSkip > 0) {
          --pendingSkip;
          continue;
        }
        // For \'e9 this is 14 * 16 + 9 = 233, which is é in Windows-1252.
        emitByte(static_cast<char>(hi * 16 + lo));
      } else if (s == '*') {
        groups.back().Skip = true;
      } else if (s == '\\' || s == '{' || s == '}') {
        emit(std::string_view(&rtf[i - 1], 1));
      } else if (s == '~') {
        emit("\xC2\xA0");
      } else if (s == '\n' || s == '\r') {
        // With "\r\n" after the backslash, the first character gives the line feed and the second
        // is passed over as a bare line end.
        emit("\n");
      }
      continue;
    }
    size_t start = i;
    while (i < n && i - start < 32 && std::isalpha(static_cast<unsigned char>(rtf[i]))) ++i;
    const std::string_view word = rtf.substr(start, i - start);
    bool hasNumber = false;
    long number = 0;
    bool negative = false;
    if (i < n && rtf[i] == '-') {
      negative = true;
      ++i;
    }
    size_t digits = 0;
    while (i < n && std::isdigit(static_cast<unsigned char>(rtf[i]))) {
      // Only nine digits count, which keeps the number within a 32-bit long; the others are still
      // consumed.
      if (digits++ < 9) number = number * 10 + (rtf[i] - '0');
      hasNumber = true;
      ++i;
    }
    if (negative) number = -number;
    if (i < n && rtf[i] == ' ') ++i;  // the delimiter belongs to the word
    if (SkippedDestination(word)) {
      groups.back().Skip = true;
    } else if (word == "par" || word == "line" || word == "sect" || word == "page") {
      emit("\n");
    } else if (word == "tab") {
      emit("\t");
    } else if (word == "uc" && hasNumber) {
      groups.back().UnicodeSkip = number < 0 ? 0 : static_cast<int>(std::min(number, 8L));
    } else if (word == "u" && hasNumber) {
      long cp = number < 0 ? number + 65536 : number;
      if (cp < 0 || cp > 0xFFFF) cp = 0xFFFD;
      // One UTF-16 unit; a lone surrogate half becomes the replacement character.
      const char16_t unit = static_cast<char16_t>(cp);
      emit(Utf16ToUtf8(std::u16string_view(&unit, 1)));
      pendingSkip = groups.back().UnicodeSkip;
    } else if (word == "emdash") {
      emit("\xE2\x80\x94");
    } else if (word == "endash") {
      emit("\xE2\x80\x93");
    } else if (word == "bullet") {
      emit("\xE2\x80\xA2");
    } else if (word == "lquote" || word == "rquote") {
      emit("'");
    } else if (word == "ldblquote" || word == "rdblquote") {
      emit("\"");
    }
  }
  return out;
}
