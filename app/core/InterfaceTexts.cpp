/*
 * Expands the text table twice: into the string globals, and into an array of descriptors that
 * pair each default with the address of its global. Resetting and loading walk that array, so a
 * new table row needs no change here. The globals are overwritten in place, and the second names,
 * being references, show the new text at once.
 */
#include "app/core/InterfaceTexts.h"

#include "app/core/Settings.h"
#include "platform/Files.h"
#include "platform/IniFiles.h"
#include "platform/Strings.h"

#define STREVANT_DEFINE_TEXT(n, name, text) std::string String_##n = text;
STREVANT_INTERFACE_TEXTS(STREVANT_DEFINE_TEXT)
#undef STREVANT_DEFINE_TEXT

const InterfaceTextDesc InterfaceTexts[] = {
#define STREVANT_TEXT_DESC(n, name, text) {n, #name, text, &String_##n},
    STREVANT_INTERFACE_TEXTS(STREVANT_TEXT_DESC)
#undef STREVANT_TEXT_DESC
};
const int InterfaceTextCount = static_cast<int>(sizeof(InterfaceTexts) / sizeof(InterfaceTexts[0]));

void ResetInterfaceTexts() {
  for (const InterfaceTextDesc& t : InterfaceTexts) *t.Global = t.Default;
}

std::string LanguageFolder() { return IncludeTrailingPathDelimiter(AppDir()) + "Language/"; }

std::string LanguageFilePath() {
  std::string name = Trim(Language);
  // Any extension other than ".ini" counts as part of the name: "pt.br" becomes "pt.br.ini".
  if (!SameText(ExtractFileExt(name), ".ini")) name += ".ini";
  return LanguageFolder() + name;
}

bool LoadLanguageFile(const std::string& path) {
  // Comes before the file check, so a missing file, or a key the new file lacks, does not leave
  // the previous language's text behind.
  ResetInterfaceTexts();
  if (!FileExists(path)) return false;
  TMemIniFile ini(path);
  for (const InterfaceTextDesc& t : InterfaceTexts) {
    std::string key = "String_" + IntToStr(t.Number);
    std::string text = ini.ReadString("AllStrings", key, "");
    if (!text.empty()) *t.Global = text;  // a text left empty keeps its default
  }
  return true;
}

std::string LanguageDisplayName(const std::string& path) {
  if (!FileExists(path)) return std::string();
  TMemIniFile ini(path);
  return Trim(ini.ReadString("info", "Language", ""));
}

std::vector<std::string> ListLanguageFiles() {
  std::vector<std::string> names;
  for (const std::string& file : FindFiles(LanguageFolder(), "*.ini")) names.push_back(ChangeFileExt(file, ""));
  return names;
}
