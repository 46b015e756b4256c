// Masks the secrets a log line or a shown text may carry: the password of a URL's user part, the
// argument of an FTP PASS command, and the values of the Authorization, Proxy-Authorization and
// Cookie headers. Logs write "******" in their place.
#pragma once

#include <string>
#include <string_view>

// Where the password of the URL whose "://" stands at schemePos lies: after the first ":" of the
// user part, which ends at the last "@" of the authority (up to the first "/", "?", "#", blank or
// quote). at is npos when the URL carries no password part; authorityEnd is where the
// authority ends either way.
struct TUrlPasswordSpan {
  size_t at = std::string::npos;  // first character of the password
  size_t length = 0;              // up to (not including) the "@"
  size_t authorityEnd = 0;
};
TUrlPasswordSpan FindUrlPassword(std::string_view s, size_t schemePos);

// The URL with the password of its user part masked ("ftp://user:******@host/").
std::string MaskUrlPassword(std::string_view url);
// Every secret of the kinds above in text masked.
std::string MaskSecretsInText(std::string_view text);

// The URL without the login of its user part ("ftp://user:pass@host/x" -> "ftp://host/x"): the
// form in which an address leaves the program (the clipboard). A text without "://" stays as it is.
std::string UrlWithoutLogin(std::string_view url);
