/*
 * Decides whether a URL may go to the streaming checker, converts between milliseconds and time
 * text, and cuts a clip's length into consecutive ranges. The functions hold no state; bad input
 * comes back as a message, -1 or an empty list.
 */
#include "app/ui/dialogs/MediaCheckerLogic.h"

#include <algorithm>

#include "app/core/SizeTexts.h"
#include "app/core/InterfaceTexts.h"
#include "app/engine/UrlKinds.h"
#include "platform/Strings.h"

bool CheckerSchemeAllowed(const std::string& url) {
  const std::string u = UpperCase(Trim(url));
  for (const char* s : {"HTTP://", "FTP://", "MMST://", "MMSU://", "MMS://", "RTSP://", "PNM://", "HTTPS://"})
    if (u.rfind(s, 0) == 0) return true;
  return false;
}

std::string CheckerUrlRefusal(const std::string& url, bool longKindMessage) {
  const std::string u = Trim(url);
  if (!CheckerSchemeAllowed(u)) return TxtUrlError;
  // Classified only after the scheme test, so a wrong scheme gets the URL error first.
  const int kind = ClassifyUrl(u);
  if (kind != 0 && kind != 2) {
    std::string m = "In current version, <Streaming Checker> only support RealMedia Streaming.";
    if (longKindMessage) m += "\r\nWe will support other streaming media in next version.";
    return m;
  }
  return "";
}

// Parts are not zero-padded: 3723000 gives "1:2:3". Negative times count as 0, and fractions of a
// second are dropped.
std::string CheckTimeText(int64_t ms) {
  const int64_t s = std::max<int64_t>(ms, 0) / 1000;
  const int64_t h = s / 3600;
  const int64_t m = (s - 3600 * h) / 60;
  const int64_t r = s - 3600 * h - 60 * m;
  return IntToStr(h) + ":" + IntToStr(m) + ":" + IntToStr(r);
}

std::string CheckSizeText(int64_t size) { return size == 0 ? std::string() : ByteAmountText(size, ""); }

// Needs exactly three non-negative parts: "1:02:03" gives 3723000, while "02:03" gives -1.
int64_t CheckTimeMs(const std::string& text) {
  const std::string t = Trim(text);
  int64_t parts[3] = {0, 0, 0};
  int n = 0;
  size_t at = 0;
  while (n < 3) {
    const size_t colon = t.find(':', at);
    const std::string piece = t.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
    int64_t v = 0;
    if (piece.empty() || !TryStrToInt64(piece, v) || v < 0) return -1;
    parts[n++] = v;
    if (colon == std::string::npos) break;
    // A colon after the third part means a fourth one follows.
    if (n == 3) return -1;
    at = colon + 1;
  }
  if (n != 3 || parts[1] > 59 || parts[2] > 59) return -1;
  return (parts[0] * 3600 + parts[1] * 60 + parts[2]) * 1000;
}

std::vector<TCheckRange> SplitCheckRanges(int64_t timeLengthMs, int files) {
  std::vector<TCheckRange> rows;
  if (files < 2 || timeLengthMs <= 0) return rows;
  const int64_t L = timeLengthMs;
  const int64_t p = L / files;
  if (p <= 0) return rows;
  int64_t position = 0;
  while (L - position > p) {
    rows.push_back({position, position + p});
    position += p;
    // The last range takes the division's remainder: 10000 ms in 3 files gives 0-3333, 3333-6666
    // and 6666-10000. The extra 1000 ms avoids a tiny tail, but short clips can get fewer rows
    // than files: 3000 ms in 3 gives 0-1000 and 1000-3000.
    if (L - position <= p + 1000) {
      rows.push_back({position, L});
      position = L;
    }
  }
  return rows;
}
