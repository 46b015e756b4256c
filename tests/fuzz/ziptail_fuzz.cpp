// The tail of a zip archive is whatever the server sends. Whatever the bytes and the file size
// the server gave: the reader ends, reads nothing outside the tail, and every name it lists is
// safe (no "." or ".." level, no leading "/", no control character, no "\").
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/protocols/http/ZipPreview.h"
#include "tests/fuzz/support/FuzzWorld.h"

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first two bytes: how far before the tail the file is said to begin.
  const int64_t before = (static_cast<int64_t>(data[0]) << 8 | data[1]) * 37;
  const std::string_view tail(reinterpret_cast<const char*>(data) + 2, size - 2);
  std::vector<TDispZipPriview> entries;
  const bool ok = ReadZipTail(tail, static_cast<int64_t>(tail.size()) + before, entries);
  Check(ok || entries.empty());
  for (const TDispZipPriview& e : entries) {
    const std::string& n = e.FileName;
    Check(!n.empty() && n[0] != '/');
    Check(n.find('\\') == std::string::npos);
    for (unsigned char c : n) Check(c >= 0x20 && c != 0x7f);
    std::string_view rest(n);
    while (!rest.empty()) {
      const size_t cut = rest.find('/');
      const std::string_view part = rest.substr(0, cut);
      Check(part != "." && part != "..");
      if (cut == std::string_view::npos) break;
      rest.remove_prefix(cut + 1);
    }
    Check(e.OffsetText == std::to_string(e.LocalHeaderOffset));
    Check(e.Ratio <= 100);
  }
  return 0;
}
