// Taking URLs apart and undoing percent escapes: the one URL grammar of the transfer code
// (SplitUrl) and the small fixed replacement lists around it. Pure text routines: no state, no
// failures; every input gives a result. Positions are 1-based, as everywhere in the engine.
#pragma once

#include <string>
#include <string_view>

// Splits URL into its six parts. Path is in/out: its incoming value is the base path against
// which a leading "./" or "../" reference is resolved; every output is cleared first.
// No default port is filled in and the authority has no bracketed IPv6 form.
void SplitUrl(std::string_view url, std::string& protocol, std::string& user, std::string& password,
              std::string& host, std::string& port, std::string& path);

// Both URLs name the same host and protocol (compared without regard to case).
bool SameHostAndProtocol(std::string_view a, std::string_view b);

// Restores the doubly escaped forms ("%252F" ...) and then the single escapes of a fixed list,
// in a fixed order and regardless of the escapes' letter case.
std::string UnescapeUrl(std::string_view s);

// Restores the escapes of a fixed table, upper-case forms only ("%2f" stays); "%20" is not in it.
std::string PercentDecode(std::string_view s);

// Replaces each of \ / : * ? " < > | by repl.
std::string ReplaceFileNameChars(std::string_view repl, std::string_view s);

// 1 "http://", 2 "ftp://", 3 "mmst://", 4 "mmsu://", 5 "mms://", 6 "rtsp://", 7 "pnm://",
// anything else 0 (scheme letters compared without regard to case, "://" required).
int UrlSchemeCode(const char* url);
inline int UrlSchemeCode(const std::string& url) { return UrlSchemeCode(url.c_str()); }

// The scheme an address names, lower-cased ("file" of "file:///etc/passwd", "javascript" of
// "javascript:x"): letters, digits, "+", "-" and "." from a letter up to a ":". Empty for an
// address that names none (a relative one, "/a", "b.html", "?q").
std::string UrlSchemeName(std::string_view url);

// The HTTP client's own splitter: a scheme of letters, digits, "+", "-" and "." before "://";
// the path from the first "/" or "?"; user info up to the last "@"; the port after the last ":"
// behind it. No part is defaulted.
void SplitHttpUrl(std::string_view url, std::string& scheme, std::string& user, std::string& password,
                  std::string& host, std::string& port, std::string& path);

// N > 0: position of the N-th occurrence of sub from the left; when s holds fewer the result
// lies beyond the end of s (length + 1), which callers treat as not found.
// N < 0: position of the |N|-th occurrence counted from the right, 0 when there are fewer.
// N = 0: 0.
int NthPos(std::string_view sub, std::string_view s, int n);
