// Description files of the program folder are rich-text documents that anyone may replace.
// Whatever the file: reading it ends, the text is no longer than its bound, a document that is
// rich text gives well-formed UTF-8, and a bound of a few bytes gives the start of the text
// that the full bound gives.
#include <cstdint>
#include <string>
#include <string_view>

#include "app/core/RtfText.h"
#include "platform/CodePage.h"
#include "tests/fuzz/support/FuzzWorld.h"

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const bool rich = in.substr(0, 5) == "{\\rtf";
  const std::string full = RtfPlainText(in, 4096);
  Check(full.size() <= 4096);
  if (rich) Check(IsValidUtf8(full));
  const std::string cut = RtfPlainText(in, 7);
  Check(cut.size() <= 7);
  Check(full.compare(0, cut.size(), cut) == 0);
  return 0;
}
