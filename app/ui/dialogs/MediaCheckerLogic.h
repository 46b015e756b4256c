// The streaming checker's rules that need no window: which addresses it probes, how it writes a
// time length and a size, and how it cuts a stream into time ranges.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The checker's address test: "" when url (trimmed) may be probed, else the message to show (the
// scheme refusal, or the stream-kind refusal; the add dialog's form of the latter lacks its
// second line).
std::string CheckerUrlRefusal(const std::string& url, bool longKindMessage = true);
// The scheme test alone (http, ftp, mms, mmst, mmsu, rtsp, pnm, https; no rtmp).
bool CheckerSchemeAllowed(const std::string& url);

// "h:m:r" of a time length in milliseconds, unpadded (1 hour 5 minutes 3 seconds: "1:5:3").
std::string CheckTimeText(int64_t ms);
// "" for 0, else "<n>Bytes" below 1024 and two decimals of K, M or G above ("1.50M").
std::string CheckSizeText(int64_t size);
// Milliseconds of a time of day written "h:m:s" (unpadded or padded); -1 when it is none.
int64_t CheckTimeMs(const std::string& text);
inline int64_t DayTimeMs(int h, int m, int s) { return (int64_t(h) * 3600 + int64_t(m) * 60 + s) * 1000; }

// The rows of "Download to multi-files": a time length cut into files pieces of length / files
// ms, the last one taking a rest of at most one more second.
struct TCheckRange {
  int64_t StartMs = 0, EndMs = 0;
};
std::vector<TCheckRange> SplitCheckRanges(int64_t timeLengthMs, int files);
