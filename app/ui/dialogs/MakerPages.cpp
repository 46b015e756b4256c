/*
 * Looks up a web address in the settings file on each call and opens it; a failed read counts as
 * an unset address.
 */
#include "app/ui/dialogs/MakerPages.h"

#include "app/core/Settings.h"
#include "platform/Files.h"
#include "platform/IniFiles.h"
#include "platform/Process.h"
#include "platform/Strings.h"

std::string MakerPageAddress(const char* key) {
  try {
    return Trim(TIniFile(SettingsIniPath()).ReadString("General", key, ""));
  } catch (...) {
    return "";
  }
}

bool OpenMakerPage(const char* key) {
  const std::string url = MakerPageAddress(key);
  return !url.empty() && ShellOpen(url);
}
