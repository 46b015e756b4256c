#include "sniffer/app/SnifferSettings.h"

#include "platform/Files.h"
#include "platform/Registry.h"
#include "sniffer/core/SnifferEngine.h"

namespace sniffer {

std::string DefaultSaveFolder() { return DocumentsDir() + "Strevant/"; }

void LoadSettings() {
  TSnifferSettings s = Sniffer().Settings();
  std::string saveTo;
  try {
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (reg.OpenKey(kSettingsKey, true)) {
      if (reg.GetDataType("SaveTo") == rdString) saveTo = reg.ReadString("SaveTo");
      if (saveTo.size() > 199) saveTo.resize(199);  // a 200-byte read
      if (reg.GetDataType("AllowRipswf") == rdInteger) s.AllowRipswf = reg.ReadInteger("AllowRipswf");
      reg.CloseKey();
    }
  } catch (const ERegistryException&) {
    // An unreadable store leaves the defaults.
  }
  if (saveTo.empty() || saveTo == "/") saveTo = DefaultSaveFolder();
  if (saveTo.back() != '/') saveTo += '/';
  s.SaveFolder = saveTo;
  Sniffer().SetSettings(s);
}

void SaveSettings() {
  const TSnifferSettings s = Sniffer().Settings();
  try {
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (!reg.OpenKey(kSettingsKey, true)) return;
    reg.WriteString("SaveTo", s.SaveFolder);
    reg.WriteInteger("AllowRipswf", s.AllowRipswf);
  } catch (const ERegistryException&) {
  }
}

}  // namespace sniffer
