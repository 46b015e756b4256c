// Code-page conversion through iconv (see CodePage.h).
#include "platform/CodePage.h"

#include <errno.h>
#include <iconv.h>

#include <algorithm>
#include <cstring>

namespace {

std::string Lower(const char* s) {
  std::string r(s ? s : "");
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return r;
}

// iconv's name for a code page; decoding and encoding differ for gb2312 only.
std::string IconvName(const char* name, bool decoding) {
  const std::string n = Lower(name);
  if (n == "utf8" || n == "utf-8") return "UTF-8";
  if (n == "latin-1" || n == "latin1" || n == "iso-8859-1" || n == "iso8859-1") return "ISO-8859-1";
  if (n == "cp1252" || n == "windows-1252") return "CP1252";
  if (n == "gb2312") return decoding ? "GBK" : "GB2312";
  if (n == "gbk" || n == "cp936" || n == "windows-936") return "GBK";
  if (n == "utf-16le") return "UTF-16LE";
  if (n == "utf-16be") return "UTF-16BE";
  return name ? std::string(name) : std::string();
}

// The length of the well-formed UTF-8 sequence at p, or 0 when the bytes there are not one.
size_t Utf8SeqLen(const unsigned char* p, size_t left) {
  if (left == 0) return 0;
  const unsigned char c = p[0];
  if (c < 0x80) return 1;
  size_t len;
  unsigned lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;       // no overlong forms
    else if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    else if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (left < len) return 0;
  if (p[1] < lo || p[1] > hi) return 0;
  for (size_t k = 2; k < len; ++k)
    if (p[k] < 0x80 || p[k] > 0xBF) return 0;
  return len;
}

// How many input bytes to step over when a character does not convert.
size_t SkipUnit(const std::string& from, const unsigned char* p, size_t left) {
  const std::string n = Lower(from.c_str());
  if (n.rfind("utf-16", 0) == 0 || n.rfind("ucs-2", 0) == 0) return left < 2 ? left : 2;
  if (n.rfind("utf-32", 0) == 0 || n.rfind("ucs-4", 0) == 0) return left < 4 ? left : 4;
  if (n == "utf-8") {
    const size_t len = Utf8SeqLen(p, left);
    return len ? len : 1;
  }
  return 1;
}

class Iconv {
 public:
  Iconv(const std::string& to, const std::string& from) : cd_(iconv_open(to.c_str(), from.c_str())) {}
  ~Iconv() {
    if (valid()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

// Converts without replacing anything; false when a byte does not convert.
bool ConvertStrict(const Iconv& cd, std::string_view text, std::string& out) {
  out.assign(text.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* o = out.data();
  size_t oLeft = out.size();
  if (iconv(cd.get(), &in, &inLeft, &o, &oLeft) == static_cast<size_t>(-1)) return false;
  if (iconv(cd.get(), nullptr, nullptr, &o, &oLeft) == static_cast<size_t>(-1)) return false;
  out.resize(out.size() - oLeft);
  return true;
}

// The replacement character in the target code page: U+FFFD when it has one, else '?'.
std::string Replacement(const std::string& to) {
  const std::string n = Lower(to.c_str());
  // Code pages that put a byte order mark before the text get one from a fresh converter;
  // take the replacement in the plain byte order instead.
  std::string target = to;
  if (n == "utf-16" || n == "ucs-2") target = "UTF-16LE";
  if (n == "utf-32" || n == "ucs-4") target = "UTF-32LE";
  Iconv cd(target, "UTF-8");
  if (!cd.valid()) return "?";
  std::string out;
  if (ConvertStrict(cd, "\xEF\xBF\xBD", out)) return out;
  iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
  if (ConvertStrict(cd, "?", out)) return out;
  return "?";
}

}  // namespace

std::string ConvertCodePage(std::string_view text, const char* from, const char* to, bool* ok) {
  if (ok) *ok = false;
  const std::string fromName = IconvName(from, true);
  const std::string toName = IconvName(to, false);
  if (fromName.empty() || toName.empty()) return {};
  Iconv cd(toName, fromName);
  if (!cd.valid()) return {};

  std::string out(text.size() * 2 + 16, '\0');
  size_t used = 0;
  bool clean = true;
  std::string replacement;
  bool haveReplacement = false;
  auto ensure = [&](size_t extra) {
    if (out.size() - used < extra) out.resize(std::max(out.size() * 2, used + extra));
  };
  auto replace = [&] {
    clean = false;
    if (!haveReplacement) {
      replacement = Replacement(toName);
      haveReplacement = true;
    }
    ensure(replacement.size());
    std::memcpy(out.data() + used, replacement.data(), replacement.size());
    used += replacement.size();
  };

  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  while (inLeft > 0) {
    ensure(64);
    char* o = out.data() + used;
    size_t oLeft = out.size() - used;
    const size_t rc = iconv(cd.get(), &in, &inLeft, &o, &oLeft);
    used = static_cast<size_t>(o - out.data());
    if (rc != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
    } else if (errno == EILSEQ) {
      const size_t skip = SkipUnit(fromName, reinterpret_cast<const unsigned char*>(in), inLeft);
      in += skip;
      inLeft -= skip;
      replace();
    } else if (errno == EINVAL) {
      // An incomplete character at the end of the input.
      inLeft = 0;
      replace();
    } else {
      clean = false;
      break;
    }
  }
  // Shift sequences of stateful code pages.
  for (;;) {
    ensure(64);
    char* o = out.data() + used;
    size_t oLeft = out.size() - used;
    const size_t rc = iconv(cd.get(), nullptr, nullptr, &o, &oLeft);
    used = static_cast<size_t>(o - out.data());
    if (rc != static_cast<size_t>(-1)) break;
    if (errno != E2BIG) {
      clean = false;
      break;
    }
    out.resize(out.size() * 2);
  }
  out.resize(used);
  if (ok) *ok = clean;
  return out;
}

std::string ToUtf8(std::string_view text, const char* from, bool* ok) { return ConvertCodePage(text, from, "UTF-8", ok); }

std::string FromUtf8(std::string_view text, const char* to, bool* ok) { return ConvertCodePage(text, "UTF-8", to, ok); }

std::string Utf8ToUtf16LEBytes(std::string_view text, bool* ok) { return ConvertCodePage(text, "UTF-8", "UTF-16LE", ok); }

std::string Utf16LEBytesToUtf8(std::string_view bytes, bool* ok) { return ConvertCodePage(bytes, "UTF-16LE", "UTF-8", ok); }

std::u16string Utf8ToUtf16(std::string_view text, bool* ok) {
  const std::string bytes = Utf8ToUtf16LEBytes(text, ok);
  std::u16string r(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < r.size(); ++i)
    r[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) | (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  return r;
}

std::string Utf16ToUtf8(std::u16string_view text, bool* ok) {
  std::string bytes(text.size() * 2, '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  return Utf16LEBytesToUtf8(bytes, ok);
}

bool IsValidUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t left = text.size();
  while (left > 0) {
    const size_t len = Utf8SeqLen(p, left);
    if (len == 0) return false;
    p += len;
    left -= len;
  }
  return true;
}
