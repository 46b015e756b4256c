#include "app/core/LogMask.h"

#include "platform/Strings.h"

namespace {

constexpr const char* kMask = "******";

// Masks the password of the URL whose "://" stands at pos; returns where the authority ends.
size_t MaskAuthorityAt(std::string& s, size_t pos) {
  const TUrlPasswordSpan span = FindUrlPassword(s, pos);
  if (span.at == std::string::npos) return span.authorityEnd;
  s.replace(span.at, span.length, kMask);
  return span.authorityEnd - span.length + 6;
}

}  // namespace

TUrlPasswordSpan FindUrlPassword(std::string_view s, size_t schemePos) {
  TUrlPasswordSpan span;
  const size_t hostStart = schemePos + 3;
  size_t hostEnd = s.find_first_of("/?# \t\r\n\"'<>", hostStart);
  if (hostEnd == std::string::npos) hostEnd = s.size();
  span.authorityEnd = hostEnd;
  const size_t at = s.rfind('@', hostEnd == 0 ? 0 : hostEnd - 1);
  if (at == std::string::npos || at < hostStart) return span;
  const size_t colon = s.find(':', hostStart);
  if (colon == std::string::npos || colon > at) return span;
  span.at = colon + 1;
  span.length = at - colon - 1;
  return span;
}

std::string MaskUrlPassword(std::string_view url) {
  std::string s(url);
  const size_t p = s.find("://");
  if (p != std::string::npos) MaskAuthorityAt(s, p);
  return s;
}

std::string MaskSecretsInText(std::string_view text) {
  std::string s(text);
  // URLs anywhere in the text.
  size_t from = 0;
  while ((from = s.find("://", from)) != std::string::npos) from = MaskAuthorityAt(s, from);
  // Line by line: an FTP password command and secret-bearing headers.
  size_t lineStart = 0;
  while (lineStart < s.size()) {
    size_t lineEnd = s.find_first_of("\r\n", lineStart);
    if (lineEnd == std::string::npos) lineEnd = s.size();
    size_t k = lineStart;
    while (k < lineEnd && (s[k] == ' ' || s[k] == '\t')) ++k;
    // A line may carry a "time|" prefix of the connection log.
    const size_t bar = s.find('|', k);
    if (bar != std::string::npos && bar < lineEnd && bar - k <= 12) k = bar + 1;
    size_t valueStart = std::string::npos;
    const std::string_view rest = std::string_view(s).substr(k);
    if (StartsText("PASS ", rest)) {
      valueStart = k + 5;
    } else {
      for (std::string_view h : {"Authorization:", "Proxy-Authorization:", "Cookie:"}) {
        if (StartsText(h, rest)) {
          valueStart = k + h.size();
          while (valueStart < lineEnd && s[valueStart] == ' ') ++valueStart;
          break;
        }
      }
    }
    // A value that is already nothing but asterisks ("PASS ********") shows no secret.
    if (valueStart != std::string::npos && valueStart < lineEnd &&
        s.find_first_not_of('*', valueStart) < lineEnd) {
      s.replace(valueStart, lineEnd - valueStart, kMask);
      lineEnd = valueStart + 6;
    }
    lineStart = lineEnd;
    while (lineStart < s.size() && (s[lineStart] == '\r' || s[lineStart] == '\n')) ++lineStart;
  }
  return s;
}

std::string UrlWithoutLogin(std::string_view url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return std::string(url);
  // The user part ends at the last "@" of the authority that FindUrlPassword delimits.
  const TUrlPasswordSpan span = FindUrlPassword(url, scheme);
  const size_t hostStart = scheme + 3;
  if (span.authorityEnd <= hostStart) return std::string(url);
  const size_t at = url.rfind('@', span.authorityEnd - 1);
  if (at == std::string::npos || at < hostStart) return std::string(url);
  std::string out(url.substr(0, hostStart));
  out += url.substr(at + 1);
  return out;
}
