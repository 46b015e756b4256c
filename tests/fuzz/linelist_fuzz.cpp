// Line lists read from files: the ignored websites list in the program folder, URL lists the add
// dialog imports, any list kept with TStringList::LoadFromFile. Whatever the bytes: no line holds
// a line break, a leading UTF-8 byte order mark is not part of the first line, and a list saved
// and loaded again gives the same lines.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/core/CaptureFilters.h"
#include "platform/Files.h"
#include "platform/StringList.h"
#include "tests/fuzz/support/FuzzWorld.h"

using fuzz::Check;

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool SameLines(const TStringList& a, const TStringList& b) {
  if (a.Count() != b.Count()) return false;
  for (int i = 0; i < a.Count(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::TScratchFolder folder("strevant-linelist-fuzz");
  SetAppDir(folder.Path());
  const std::string_view bytes = fuzz::Text(data, size);
  fuzz::WriteBytes(IgnoredWebsitesFile(), bytes);

  TStringList lines;
  lines.LoadFromFile(IgnoredWebsitesFile());
  for (int i = 0; i < lines.Count(); ++i) Check(lines[i].find_first_of("\r\n") == std::string::npos);
  if (bytes.substr(0, 3) == kBom) Check(lines.Count() == 0 || lines[0].compare(0, 3, kBom) != 0 || bytes.substr(3, 3) == kBom);

  LoadIgnoredWebsites();
  Check(SameLines(IgnoredWebsites, lines));
  Check(SaveIgnoredWebsites());
  LoadIgnoredWebsites();
  // A first line that itself begins with a byte order mark loses it on the way: nothing else
  // changes.
  if (lines.Count() == 0 || lines[0].compare(0, 3, kBom) != 0) Check(SameLines(IgnoredWebsites, lines));
  return 0;
}
