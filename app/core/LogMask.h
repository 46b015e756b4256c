// Masks the secrets a log line or a shown text may carry: the password of a URL's user part, the
// argument of an FTP PASS command, and the values of the Authorization, Proxy-Authorization and
// Cookie headers. Logs write "******" in their place.
#pragma once

#include <string>
#include <string_view>

// The URL with the password of its user part masked ("ftp://user:******@host/").
std::string MaskUrlPassword(std::string_view url);
// Every secret of the kinds above in text masked.
std::string MaskSecretsInText(std::string_view text);
