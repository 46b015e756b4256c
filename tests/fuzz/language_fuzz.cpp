// Language files are INI files that translators write and users copy into the Language folder.
// Whatever the file: it loads, every interface text is either its English default or the
// file's text under its key, none is empty or runs over more than one line of the file, the
// display name has no blanks at its ends, and a file that is gone afterwards puts every text back
// to its default.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/core/InterfaceTexts.h"
#include "platform/Files.h"
#include "platform/IniFiles.h"
#include "platform/Strings.h"
#include "tests/fuzz/support/FuzzWorld.h"

using fuzz::Check;

namespace {

// INI lines end at a line feed; a lone carriage return is part of a value.
bool HasLineBreak(const std::string& s) { return s.find('\n') != std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::TScratchFolder folder("strevant-language-fuzz");
  const std::string path = folder.Path() + "Fuzz.ini";
  fuzz::WriteBytes(path, fuzz::Text(data, size));
  Check(LoadLanguageFile(path));
  const TMemIniFile ini(path);
  for (int i = 0; i < InterfaceTextCount; ++i) {
    const InterfaceTextDesc& t = InterfaceTexts[i];
    const std::string& text = *t.Global;
    Check(!text.empty() && !HasLineBreak(text));
    Check(text == t.Default || text == ini.ReadString("AllStrings", "String_" + IntToStr(t.Number), ""));
  }
  const std::string name = LanguageDisplayName(path);
  Check(name == Trim(name) && !HasLineBreak(name));

  DeleteFile(path);
  Check(!LoadLanguageFile(path));
  for (int i = 0; i < InterfaceTextCount; ++i) Check(*InterfaceTexts[i].Global == InterfaceTexts[i].Default);
  return 0;
}
